#pragma once

#include "access/AIAnalysisBatchOutcome.h"
#include "catalog/LibraryAsset.h"
#include "core/Async.h"
#include "import/ImportService.h"
#include "library/LibraryServices.h"

#include <QFuture>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

namespace tavrin {

class AIAnalysisStore;
class AssetsStore;
class LibraryStore;

// Progress of the running imports: `current` of `total` files.
struct ImportProgressState {
    int current = 0;
    int total = 0;

    bool operator==(const ImportProgressState& other) const = default;
};

// Runs folder imports for the main window, and the two catalog maintenance operations (the folder
// reload and the catalog reset).
//
// The road of one import: the folder's sub-folders are collected off the main thread; the assets
// filter points at the folder and the window reloads; the folder, its ancestors and its
// sub-folders join the tree and the folder joins the import roots; the supported files are counted
// on the background pool; then the import service runs on a thread of its own. After each phase of
// a batch the batch handler writes the catalog there (see ImportBatchWriter); the placeholder phase
// then merges the new assets into the tree and advances the progress, the previews phase reloads
// the window and hands the batch to automatic AI analysis (both on the main thread). Files the
// import cannot read are skipped: the rows this import made for them are deleted again and leave
// the folder counts. An import that ends without a photo of its folder in the catalog (it
// failed, or found nothing to import) gives the view back the folder filter it had before: the
// folder leaves the tree when its import ends, and a view filtered on it would show an empty
// library with nothing to clear. At the end the AI queue is flushed, the window reloads in place and
// "Imported <n> assets" is posted (n counts the assets the catalog holds for the folder's files),
// followed by the number of files whose content was already catalogued under another path (they
// are not catalogued again), the number and first names of the skipped files and of the folders
// that could not be read, and the report file that lists them all with the paths and reasons.
//
// Imports may run side by side; the session counters add up over all imports since the last
// catalog reset. A failed count ends only its own import: it leaves the import roots and posts its
// error, without touching another import's session or progress.
//
// Main thread only; every published field notifies on every assignment. Background work holds
// the store weakly.
class ImportStore final : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool showingResetCatalogConfirmation READ showingResetCatalogConfirmation WRITE
                   setShowingResetCatalogConfirmation NOTIFY showingResetCatalogConfirmationChanged)
    Q_PROPERTY(std::optional<tavrin::ImportProgressState> importProgress READ importProgress WRITE setImportProgress
                   NOTIFY importProgressChanged)
    Q_PROPERTY(int activeImportSessions READ activeImportSessions WRITE setActiveImportSessions NOTIFY
                   activeImportSessionsChanged)
    Q_PROPERTY(int importedPhotosInSession READ importedPhotosInSession WRITE setImportedPhotosInSession NOTIFY
                   importedPhotosInSessionChanged)
    Q_PROPERTY(int totalPhotosToImportInSession READ totalPhotosToImportInSession WRITE
                   setTotalPhotosToImportInSession NOTIFY totalPhotosToImportInSessionChanged)

public:
    // The first batch holds one file so that its thumbnail shows at once; later batches hold ten,
    // so catalog writes and window reloads are paid per ten files.
    static constexpr int firstImportBatchSize = 1;
    static constexpr int importBatchSize = 10;

    // The folder panel: a folder chosen by the user, or none when cancelled. The view layer
    // supplies it (a directory-only QFileDialog with the accept button "Import", no multiple
    // selection, no folder creation); without one, `presentImportPanel` does nothing.
    using FolderChooser = std::function<std::optional<QString>()>;
    // Counts the supported files below a folder, off the main thread.
    using FileCounter = std::function<QFuture<int>(const QString& folder)>;
    // Runs the import of a folder on the calling thread (a background thread), calling the batch
    // handler after each phase of each batch and once for the files of a phase it could not read.
    using ImportRunner = std::function<ImportFolderResult(const QString& folder, const ImportBatchHandler& handler)>;

    // Uses the services' catalog store, import service, preview cache, background pool and AI
    // analysis queue. The three stores are held weakly; each step skips a store that is gone.
    ImportStore(LibraryServices services, AssetsStore* assetsStore, AIAnalysisStore* aiAnalysisStore,
                LibraryStore* libraryStore, QObject* parent = nullptr);
    ~ImportStore() override;

    void setStatusMessageSink(StatusMessageSink sink);
    void setFolderChooser(FolderChooser chooser);
    // Replace the service calls (tests; the defaults use the import service).
    void setFileCounter(FileCounter counter);
    void setImportRunner(ImportRunner runner);

    bool showingResetCatalogConfirmation() const { return showingResetCatalogConfirmation_; }
    void setShowingResetCatalogConfirmation(bool showing);
    // Present exactly while at least one import runs.
    const std::optional<ImportProgressState>& importProgress() const { return importProgress_; }
    void setImportProgress(const std::optional<ImportProgressState>& progress);
    int activeImportSessions() const { return activeImportSessions_; }
    void setActiveImportSessions(int count);
    // Files whose placeholder is catalogued, summed over the imports.
    int importedPhotosInSession() const { return importedPhotosInSession_; }
    void setImportedPhotosInSession(int count);
    // Files counted before the imports, summed over them.
    int totalPhotosToImportInSession() const { return totalPhotosToImportInSession_; }
    void setTotalPhotosToImportInSession(int count);

    // Blocks until every import running in the process has ended: the end of the process waits
    // for them, with or without a window. Any thread.
    static void waitForRunningImports();

    // Asks the folder chooser and imports the chosen folder; returns at once.
    void presentImportPanel();
    // Imports the folder; the future finishes when the import has ended, successfully or not (the
    // outcome is a status text: after a failure "The import of <folder name> did not start: <why>"
    // when the files could not be counted, else "… did not finish: <why>"). Never fails.
    QFuture<void> importFolder(const QString& folder);

    // The preview could not load the asset's full-definition image. When a running import still
    // has that file to write, it writes it next: the asset is marked as being generated
    // (`setFullDefinitionGenerationSink`) until the file is there, then the previews are
    // refreshed (`setPreviewRefreshSink`) so the preview shows it. True when an import will write
    // it; outside an import, or for a file no import holds, nothing happens.
    bool writeFullDefinitionFirst(const LibraryAsset& asset);
    // Marks (true) and unmarks (false) an asset whose full-definition file is being written.
    void setFullDefinitionGenerationSink(std::function<void(const QUuid& assetID, bool inProgress)> sink);
    // Tells the image views that cached files on disk have changed.
    void setPreviewRefreshSink(std::function<void()> sink);

    // Progress bookkeeping.
    void beginImportSession(int fileCount);
    void updateImportProgress();
    // The folder leaves the import roots and one session ends (never below 0).
    void endImportSession(const QString& folder);

    // Writes the analysis results to the catalog (tags, state, and the caption when the result
    // has one), then on the main thread replaces the asset in the window, publishes the result and
    // clears the in-progress mark; an asset deleted meanwhile gets nothing and posts nothing.
    // Failures clear their marks and the published result; a write the catalog refuses posts
    // "The AI analysis of <file> was not saved: <why>". The future finishes when all is shown.
    QFuture<void> applyAnalysisOutcome(const AIAnalysisBatchOutcome& outcome);
    // The outcome callback handed to automatic analysis: callable from the queue's thread, it
    // applies the outcome on the main thread while the store lives.
    std::function<QFuture<void>(const AIAnalysisBatchOutcome&)> analysisOutcomeHandler();

    // Rebuilds the folder tree from the whole catalog and the running imports' roots, and sets the
    // assets store's total to the whole catalog's count. Finishes once published or the error text
    // posted; a newer reload or a catalog reset overtakes it (it then publishes nothing).
    QFuture<void> reloadImportedFolders();
    // Empties the catalog, then the image caches; on success clears the window, the tree, the
    // expanded folders, the import roots, the counts and the import progress, and posts
    // "Catalog and caches reset". A failure posts "The catalog was not reset: <why>" and touches
    // nothing else. Returns at once.
    void resetCatalog();
    // No progress, and the three counters at 0.
    void resetImportProgress();

    // "Imported 4 assets", then for files whose content the library already held under another
    // path ". 2 files were already in the library" (". 1 file was …"), for files that could not be read
    // ". 2 files could not be read: a.NEF, b.NEF" (at most three names, then "…"; a single one with
    // its reason: ". 1 file could not be read: DSC_0042.NEF (Permission denied)"), the same for
    // folders whose content could not be listed or entered (". 1 folder could not be read:
    // /Card/private (Permission denied)"), and where the whole list with the reasons was written
    // (". The full list is in <path>").
    static QString importedStatusText(const ImportFolderResult& result, const std::optional<QString>& reportPath = {});
    // Writes every file that was already in the library (with the path it is catalogued under)
    // and every file and folder the import could not take (with the reason) to a new text file in
    // the "Import reports" folder of the application folder; returns its path. Nothing (and no
    // file) when there is nothing to list or the file cannot be written.
    static std::optional<QString> writeImportReport(const QString& folder, const ImportFolderResult& result);
    // The standardized folder and every folder below it (hidden ones and links not entered).
    static QSet<QString> collectFolderPaths(const QString& folder);

signals:
    void showingResetCatalogConfirmationChanged();
    void importProgressChanged();
    void activeImportSessionsChanged();
    void importedPhotosInSessionChanged();
    void totalPhotosToImportInSessionChanged();

private:
    struct ImportRun;

    void registerImportFolder(const std::shared_ptr<ImportRun>& run, const QSet<QString>& folderPaths);
    void countFiles(const std::shared_ptr<ImportRun>& run);
    void runImport(const std::shared_ptr<ImportRun>& run);
    void finishImport(const std::shared_ptr<ImportRun>& run, const ImportFolderResult& result,
                      const std::optional<QString>& reportPath);
    void failImport(const std::shared_ptr<ImportRun>& run, const std::exception_ptr& error);
    // The end steps of a failed import: its session or root, then its text.
    void endFailedImport(const std::shared_ptr<ImportRun>& run, const std::exception_ptr& error);
    ImportBatchHandler makeBatchHandler(const std::shared_ptr<ImportRun>& run);
    QFuture<void> rebuildFolderTreeAfterMoves(const std::shared_ptr<ImportRun>& run);
    // When the assets filter still points at the run's folder and the catalog holds no photo of
    // that folder, the filter goes back to the folder it had before the import. The future
    // carries whether it did; a count the catalog refuses keeps the filter.
    QFuture<bool> restoreFolderFilterIfNothingCatalogued(const std::shared_ptr<ImportRun>& run);
    QFuture<void> flushAnalysisQueue() const;
    void clearBrowsingStateAfterReset();
    void post(const QString& text) const;
    // The asset's file name as the window shows it, "a photo" when the window does not hold it.
    QString fileNameShown(const QUuid& assetID) const;

    LibraryServices services_;
    QPointer<AssetsStore> assetsStore_;
    QPointer<AIAnalysisStore> aiAnalysisStore_;
    QPointer<LibraryStore> libraryStore_;
    StatusMessageSink statusMessageSink_;
    std::function<void(const QUuid&, bool)> fullDefinitionGenerationSink_;
    std::function<void()> previewRefreshSink_;
    FolderChooser folderChooser_;
    FileCounter fileCounter_;
    ImportRunner importRunner_;

    bool showingResetCatalogConfirmation_ = false;
    std::optional<ImportProgressState> importProgress_;
    int activeImportSessions_ = 0;
    int importedPhotosInSession_ = 0;
    int totalPhotosToImportInSession_ = 0;

    LatestRequest folderReloads_;
    // The imports between their start and their end, oldest first.
    QList<std::shared_ptr<ImportRun>> runningImports_;
};

} // namespace tavrin
