#pragma once

#include "catalog/LibraryAsset.h"

#include <QList>
#include <QMenu>
#include <QPointer>
#include <QSet>
#include <QUuid>
#include <functional>

class QClipboard;

namespace tavrin {

class AIAnalysisStore;
class AssetsStore;

// What the asset menus need of the review store (selection, analysis, regeneration, deletion,
// status text), and the file-manager reveal and clipboard, which tests replace.
struct AssetContextMenuActions {
    std::function<void(const LibraryAsset& asset)> requestPreviewRegeneration;
    // Makes the asset the only selection (primary and anchor), within the list.
    std::function<void(const QUuid& assetID, const QList<LibraryAsset>& assets)> selectAsset;
    std::function<void(const QList<LibraryAsset>& assets)> analyzeSelection;
    // Sets the assets pending deletion and raises the delete confirmation.
    std::function<void(const QList<LibraryAsset>& assets)> requestDeletion;
    // The selected identifiers, in the set's own order.
    std::function<QList<QUuid>()> selectedAssetIDs;
    std::function<void(const QString& text)> postStatus;
    // Shows the file in the file manager; FileManagerReveal::reveal when absent.
    std::function<void(const QString& filePath)> revealInFileManager;
    // The clipboard the path goes to; the application's when absent.
    QClipboard* clipboard = nullptr;
};

// Fills the "Apply AI profile" submenu for the target assets. Develop hands it in, so the
// Review menus never depend on Develop.
using AIProfilesMenuHook = std::function<void(QMenu* submenu, const QList<QUuid>& targetAssetIDs)>;

// The context menu of one asset: "Regenerate preview", "AI analysis", the pick and reject
// flags, "Reveal in File Manager", "Copy File Path" and "Delete", each acting on that asset
// alone; opening it leaves the selection as it is. The grid cells, the preview and the
// filmstrip cards use the asset form (groups divided, "AI analysis" within the visible window,
// the AI-profile submenu on top when a hook is given); the thumbnail uses the thumbnail form
// (no dividers, no submenu, "AI analysis" within a list of the asset alone).
class AssetContextMenuView : public QMenu {
    Q_OBJECT
public:
    enum class Form { asset, thumbnail };

    AssetContextMenuView(AssetsStore* assetsStore, AIAnalysisStore* aiAnalysisStore, AssetContextMenuActions actions,
                         const LibraryAsset& asset, AIProfilesMenuHook aiProfilesMenuHook = {},
                         Form form = Form::asset, QWidget* parent = nullptr);

    const LibraryAsset& asset() const { return asset_; }
    Form form() const { return form_; }

    // Null unless the submenu is shown.
    QMenu* aiProfilesMenu() const { return aiProfilesMenu_; }
    QAction* regenerateAction() const { return regenerate_; }
    QAction* analyzeAction() const { return analyze_; }
    QAction* pickAction() const { return pick_; }
    QAction* rejectAction() const { return reject_; }
    QAction* revealAction() const { return reveal_; }
    QAction* copyPathAction() const { return copyPath_; }
    QAction* deleteAction() const { return delete_; }

    // The submenu's targets: every selected asset when the asset is selected, else the asset.
    QList<QUuid> aiProfileTargetAssetIDs() const;
    // Selects the asset alone, then analyses the selection within the list the form uses.
    void analyzeAsset();
    void revealInFileManager();
    void copyFilePath();
    void requestDelete();

private:
    QList<LibraryAsset> analysisList() const;

    QPointer<AssetsStore> assetsStore_;
    QPointer<AIAnalysisStore> aiAnalysisStore_;
    AssetContextMenuActions actions_;
    LibraryAsset asset_;
    Form form_;
    QMenu* aiProfilesMenu_ = nullptr;
    QAction* regenerate_ = nullptr;
    QAction* analyze_ = nullptr;
    QAction* pick_ = nullptr;
    QAction* reject_ = nullptr;
    QAction* reveal_ = nullptr;
    QAction* copyPath_ = nullptr;
    QAction* delete_ = nullptr;
};

} // namespace tavrin
