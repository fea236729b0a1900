#pragma once

#include "catalog/LibraryAsset.h"
#include "core/Async.h"
#include "core/SerialLane.h"
#include "import/DerivedImageRegenerator.h"
#include "import/ImportService.h"
#include "library/StartupCacheIntegrityReport.h"

#include <QDateTime>
#include <QFuture>
#include <QObject>
#include <QPromise>
#include <QString>
#include <QUuid>
#include <functional>
#include <memory>
#include <optional>

namespace tavrin {

class BackgroundWorker;
class CatalogStore;
class FullDefinitionFileWriter;
class PreviewCacheService;

// The once-per-launch check that every catalogued asset still has its preview, thumbnail and
// full-definition files on disk, and the repair that regenerates the missing ones.
//
// The check first removes the temporary cache files an earlier run left behind (a kill while a
// file was written), then reads the catalog and tests the files in the background; when something
// is missing, or an edit's files were never written (its mark is still there, see
// DerivedImageRegenerator::markEditPending), it publishes the report, a message counting the
// affected assets, and raises the alert flag. The repair regenerates the files one asset at a time on the background worker and
// stores the paths it wrote in the asset's row (a row an interrupted import left without its
// metadata gets that first, as the import would have), drops stale decoded images from the preview
// cache, asks the preview stores to refresh, reloads the asset window and the folder tree, and
// only then reports "Cache repair completed", naming the assets it could not repair (an original
// that is gone or cannot be read) and why; those do not stop it.
//
// Main thread only. Every published field notifies on every assignment, also of an equal value.
class StartupCacheIntegrityCheck final : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool showingStartupIntegrityAlert READ showingStartupIntegrityAlert WRITE
                   setShowingStartupIntegrityAlert NOTIFY showingStartupIntegrityAlertChanged)
    Q_PROPERTY(QString startupIntegrityMessage READ startupIntegrityMessage WRITE setStartupIntegrityMessage NOTIFY
                   startupIntegrityMessageChanged)
    Q_PROPERTY(std::optional<tavrin::StartupCacheIntegrityReport> startupIntegrityReport READ startupIntegrityReport
                   WRITE setStartupIntegrityReport NOTIFY startupIntegrityReportChanged)
    Q_PROPERTY(bool didRunStartupIntegrityCheck READ didRunStartupIntegrityCheck WRITE setDidRunStartupIntegrityCheck
                   NOTIFY didRunStartupIntegrityCheckChanged)

public:
    // The services the check and the repair use. Background work keeps the shared ones alive.
    struct Services {
        std::shared_ptr<CatalogStore> catalogStore;
        // Reads the metadata of a row an import left unfinished; none: that step is skipped.
        std::shared_ptr<ImportService> importService;
        std::shared_ptr<DerivedImageRegenerator> derivedImageRegenerator;
        std::shared_ptr<FullDefinitionFileWriter> fullDefinitionFileWriter;
        PreviewCacheService* previewCache = nullptr;
        // The shared worker when null.
        BackgroundWorker* backgroundTaskPool = nullptr;
    };

    // What the check reaches outside itself; the owner forwards these to its own callbacks. Absent
    // ones are skipped (an absent reload counts as done at once).
    struct Hooks {
        std::function<void(const QString&)> statusMessage;
        // Cached files were rewritten: the preview stores reload their images.
        std::function<void()> previewRefresh;
        // The asset window reloads keeping its position; finishes once published.
        std::function<QFuture<void>()> reloadAssets;
        // The folder tree is rebuilt from the catalog; finishes once published.
        std::function<QFuture<void>()> reloadImportedFolders;
        // An asset's full-definition file starts (true) or stops (false) being written.
        std::function<void(const QUuid&, bool)> fullDefinitionGeneration;
    };

    // How many assets the check reads from the catalog at a time, so that a large catalog is
    // never held in memory whole.
    static constexpr int scanPageSize = 20000;

    StartupCacheIntegrityCheck(Services services, Hooks hooks, QObject* parent = nullptr);

    bool showingStartupIntegrityAlert() const { return showingStartupIntegrityAlert_; }
    // The root view lowers it when the alert is dismissed.
    void setShowingStartupIntegrityAlert(bool showing);
    const QString& startupIntegrityMessage() const { return startupIntegrityMessage_; }
    void setStartupIntegrityMessage(const QString& message);
    const std::optional<StartupCacheIntegrityReport>& startupIntegrityReport() const { return startupIntegrityReport_; }
    void setStartupIntegrityReport(const std::optional<StartupCacheIntegrityReport>& report);
    bool didRunStartupIntegrityCheck() const { return didRunStartupIntegrityCheck_; }
    void setDidRunStartupIntegrityCheck(bool didRun);

    // Starts the check on its first call and returns at once; every later call does nothing (also
    // after a failed check). The future finishes once the outcome is published.
    QFuture<void> runStartupIntegrityCheckIfNeeded();

    // The file check of the given assets; none when nothing is missing. Asks for the
    // full-definition folder once: when it cannot be made, every asset misses its full definition.
    static std::optional<StartupCacheIntegrityReport> scanCacheIntegrity(const QList<LibraryAsset>& assets);
    // Every catalogued asset, read page by page in the catalog's default order, its files tested on
    // the worker. Throws the catalog's error.
    static std::optional<StartupCacheIntegrityReport> scanCatalogCacheIntegrity(CatalogStore& catalog,
                                                                                BackgroundWorker& worker,
                                                                                int pageSize = scanPageSize);
    // "<n> asset(s) are missing preview or thumbnail caches.", "<m> asset(s) are missing
    // full-definition caches." and "<k> asset(s) have cached pictures older than their edits.",
    // each only when its count is above 0, joined by one space.
    static QString makeStartupIntegrityMessage(const QList<LibraryAsset>& previewRecoveryAssets,
                                               const QList<LibraryAsset>& fullDefinitionRecoveryAssets,
                                               const QList<LibraryAsset>& staleEditAssets = {});
    // The asset's full-definition file under the given folder.
    static QString fullDefinitionFilePath(const LibraryAsset& asset, const QString& fullDefinitionFolder);

    // The alert's "Repair now": lowers the alert and, when a report with missing files is
    // published, repairs and reloads in the background. The future finishes once the outcome
    // (the reloads and "Cache repair completed", see repairCompletedText) is published. A call
    // while a repair runs only lowers the alert.
    QFuture<void> beginStartupIntegrityRepair();
    // The repair itself: regenerates the previews and thumbnails of the first list (storing their
    // paths in each row), then the full-definition files of the second that are still missing,
    // then all three files of the stale edits, one asset after the other, evicting each repaired
    // asset's decoded images; refreshes the preview stores once at the end when anything was
    // rewritten. A photo with a stored edit gets all three files rendered with it, whichever list
    // names it (once). An asset that cannot be repaired is skipped; the future carries those,
    // with the reasons, in the order met.
    QFuture<QList<ImportProblem>> repairStartupIntegrityCaches(const StartupCacheIntegrityReport& report);
    // "Cache repair completed", then for assets not repaired
    // ". 1 asset could not be repaired: IMG_1.JPG (the original file is missing)" (three named).
    static QString repairCompletedText(const QList<ImportProblem>& unrepaired);

    // Removes the temporary files of the cache folders last written before `before`: what a kill
    // left half-written. Returns how many were removed.
    static int removeStaleTemporaryFiles(const QDateTime& before);

signals:
    void showingStartupIntegrityAlertChanged();
    void startupIntegrityMessageChanged();
    void startupIntegrityReportChanged();
    void didRunStartupIntegrityCheckChanged();

private:
    enum class RepairPhase;
    struct Repair;
    struct AssetRepair;

    void post(const QString& text) const;
    void repairNext(const std::shared_ptr<Repair>& repair);
    // Repairs one asset, blocking: reads its current row, finishes an interrupted import's
    // metadata, regenerates and stores the paths written.
    static AssetRepair repairAsset(const Services& services, BackgroundWorker& worker, const LibraryAsset& asset,
                                   RepairPhase phase);
    void finishRepair(WorkResult<QList<ImportProblem>> outcome, const std::shared_ptr<QPromise<void>>& done,
                      SerialLane::Done finished);
    void markFullDefinitionGeneration(const QUuid& id, bool inProgress) const;
    BackgroundWorker& worker() const;

    Services services_;
    Hooks hooks_;
    bool showingStartupIntegrityAlert_ = false;
    QString startupIntegrityMessage_;
    std::optional<StartupCacheIntegrityReport> startupIntegrityReport_;
    bool didRunStartupIntegrityCheck_ = false;
    // A repair asked for while one runs is refused.
    SerialLane repairs_{SerialLane::Backlog::none};
    // Temporary cache files older than this were left by an earlier run.
    QDateTime launchedAt_;
};

} // namespace tavrin
