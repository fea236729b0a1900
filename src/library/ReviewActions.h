#pragma once

#include "library/AIAnalysisStore.h"
#include "catalog/LibraryAsset.h"
#include "library/LibraryServices.h"

#include <QFuture>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUuid>
#include <functional>
#include <optional>

namespace tavrin {

class AssetsStore;
class DevelopPreviewStore;
class ReviewPreviewStore;
class ReviewStore;

// The actions on the review selection's photos: export of the primary asset's own file, confirmed
// deletion, regeneration of an asset's cache files, and a manual AI analysis. Each validates here,
// works in the background, and reports one status text. Results are written to the catalog's
// current row of the asset, changing only their own fields, so a pick or a tag edit made meanwhile
// survives. Which asset an action is about is the review store's `selectedAsset`.
//
// Main thread only. Every published field notifies on every assignment, also of an equal value.
class ReviewActions final : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool showingDeleteAssetsConfirmation READ showingDeleteAssetsConfirmation WRITE
                   setShowingDeleteAssetsConfirmation NOTIFY showingDeleteAssetsConfirmationChanged)
    Q_PROPERTY(QList<tavrin::LibraryAsset> pendingDeletionAssets READ pendingDeletionAssets WRITE
                   setPendingDeletionAssets NOTIFY pendingDeletionAssetsChanged)

public:
    // Asks where to save an export, offering the file name; none when the user cancels. The view
    // layer supplies a save dialog; without one, export does nothing.
    using ExportDestinationChooser = std::function<std::optional<QString>(const QString& suggestedFileName)>;

    // Uses the services' catalog store, cache regenerator, preview cache, background worker, AI
    // analysis service and account session store. The linked stores are owned by the caller and
    // outlive this one (the composition root owns them all); absent ones are skipped.
    ReviewActions(LibraryServices services, ReviewStore* reviewStore, AssetsStore* assetsStore,
                  AIAnalysisStore* aiAnalysisStore, ReviewPreviewStore* reviewPreviewStore,
                  DevelopPreviewStore* developPreviewStore, AIAnalysisStore::SettingsProvider aiAnalysisSettingsProvider,
                  QObject* parent = nullptr);
    ~ReviewActions() override;

    // Set by the composition root; the default drops the text.
    void setStatusMessageSink(StatusMessageSink sink);
    void setExportDestinationChooser(ExportDestinationChooser chooser);

    // The delete confirmation is bound to this flag; dismissing it writes false. The context
    // menus' delete items set the pending list and raise the flag themselves.
    bool showingDeleteAssetsConfirmation() const { return showingDeleteAssetsConfirmation_; }
    void setShowingDeleteAssetsConfirmation(bool showing);
    const QList<LibraryAsset>& pendingDeletionAssets() const { return pendingDeletionAssets_; }
    void setPendingDeletionAssets(const QList<LibraryAsset>& assets);

    // Each returned future finishes once the outcome (status text, state changes) is on the main
    // thread, or at once when the action stopped before starting work; it ends cancelled when the
    // store is gone before the outcome. Each takes the list the caller shows (normally the assets
    // store's window).

    // Offers the selected asset's file name in the save dialog and copies the asset's own file to
    // the chosen place. "Select an asset to export." for an empty list; a cancelled dialog posts
    // nothing.
    QFuture<void> exportSelectedAsset(const QList<LibraryAsset>& assets);
    // The selected assets (the listed ones in list order, then those the window has moved away
    // from) become the pending deletion and the confirmation is raised; "Select an asset to
    // delete." when there are none.
    void requestDeleteSelectedAssets(const QList<LibraryAsset>& assets);
    // The context menus' delete: the assets become the pending deletion and the confirmation is
    // raised, whatever is selected.
    void requestDeletion(const QList<LibraryAsset>& assets);
    // Takes the pending assets, lowers the confirmation and deletes them.
    QFuture<void> confirmPendingDeletion();
    // Deletes the assets' catalog rows and cache files, cleans the selection up, then posts
    // "Deleted <file name>" for one asset, "Deleted <n> assets" otherwise. Once the window after
    // it is out, the grid is told to scroll to the selection. The future finishes then.
    QFuture<void> deleteAssets(const QList<LibraryAsset>& assets);
    // Rewrites the asset's full-definition, preview and thumbnail files and stores their paths;
    // the preview stores then reload their images. "Preview regenerated" on success.
    QFuture<void> requestPreviewRegeneration(const LibraryAsset& asset);
    // The background work of the above: the asset as stored afterwards, none when it was
    // deleted meanwhile (its files are written, nothing is stored).
    QFuture<std::optional<LibraryAsset>> regeneratePreview(const LibraryAsset& asset);
    // Manual AI analysis of the selected asset.
    QFuture<void> analyzeSelection(const QList<LibraryAsset>& assets);
    // Refused with a status text while analysis is off, while the asset is being analysed, or
    // without an account session; otherwise marks the asset in progress and analyses it. With
    // `showStatus` the start, the completion and a failure are posted.
    QFuture<void> startAIAnalysis(const LibraryAsset& asset, bool showStatus);
    // The background work of the analysis: when the asset's thumbnail (else preview) file is
    // missing its cache files are regenerated first; the result's tags and caption (and a new
    // thumbnail path) are stored on the current row.
    QFuture<AIAnalysisResult> analyzeSelectedAsset(const LibraryAsset& asset, const AIAnalysisSettings& settings,
                                                   const QString& token);
    // Posts a text to the status line (the menus' "Copied file path").
    void post(const QString& text) const;

signals:
    void showingDeleteAssetsConfirmationChanged();
    void pendingDeletionAssetsChanged();

private:
    BackgroundWorker& worker() const;
    void markFullDefinitionGeneration(const QUuid& assetID, bool inProgress) const;
    std::optional<LibraryAsset> selectedAsset(const QList<LibraryAsset>& assets) const;

    LibraryServices services_;
    QPointer<ReviewStore> reviewStore_;
    QPointer<AssetsStore> assetsStore_;
    QPointer<AIAnalysisStore> aiAnalysisStore_;
    QPointer<ReviewPreviewStore> reviewPreviewStore_;
    QPointer<DevelopPreviewStore> developPreviewStore_;
    AIAnalysisStore::SettingsProvider aiAnalysisSettingsProvider_;
    StatusMessageSink statusMessageSink_;
    ExportDestinationChooser exportDestinationChooser_;
    bool showingDeleteAssetsConfirmation_ = false;
    QList<LibraryAsset> pendingDeletionAssets_;
};

} // namespace tavrin
