#pragma once

#include "catalog/LibraryAsset.h"
#include "widgets/FileManagerReveal.h"

#include <QList>
#include <QMenu>
#include <QUuid>
#include <functional>

class QClipboard;

namespace tavrin {

class AIAnalysisStore;
class AssetsStore;
class ReviewActions;
class ReviewStore;

// Fills the "Apply AI profile" submenu for the target assets. Develop hands it in, so the
// Review menus never depend on Develop.
using AIProfilesMenuHook = std::function<void(QMenu* submenu, const QList<QUuid>& targetAssetIDs)>;

// The context menu of one asset: "Regenerate preview", "AI analysis", the pick and reject
// flags, "Reveal in file manager", "Copy File Path" and "Delete", each acting on that asset
// alone; opening it leaves the selection as it is. The grid cells, the preview and the
// filmstrip cards use the asset form (groups divided, "AI analysis" within the visible window,
// the AI-profile submenu on top when a hook is given); the thumbnail uses the thumbnail form
// (no dividers, no submenu, "AI analysis" within a list of the asset alone).
class AssetContextMenuView : public QMenu {
    Q_OBJECT
public:
    enum class Form { asset, thumbnail };

    // The stores are the composition root's and outlive the menu.
    AssetContextMenuView(AssetsStore& assetsStore, AIAnalysisStore& aiAnalysisStore, ReviewStore& reviewStore,
                         ReviewActions& reviewActions, const LibraryAsset& asset, AIProfilesMenuHook aiProfilesMenuHook = {},
                         Form form = Form::asset, QWidget* parent = nullptr);

    const LibraryAsset& asset() const { return asset_; }
    Form form() const { return form_; }
    // Where "Reveal in file manager" and "Copy File Path" go (the desktop's file manager and the
    // application's clipboard unless replaced, as tests do).
    // A revealer that answers false makes the menu post that no file manager could show the file.
    void setFileRevealer(CheckedFileRevealer revealer) { revealer_ = std::move(revealer); }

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

    AssetsStore& assetsStore_;
    AIAnalysisStore& aiAnalysisStore_;
    ReviewStore& reviewStore_;
    ReviewActions& reviewActions_;
    LibraryAsset asset_;
    Form form_;
    CheckedFileRevealer revealer_;
    QClipboard* clipboard_ = nullptr;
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
