#include "library/StartupCacheIntegrityCheck.h"

#include "catalog/CatalogStore.h"
#include "catalog/LibraryFilters.h"
#include "catalog/StorageLayout.h"
#include "core/Error.h"
#include "core/Identifiers.h"
#include "import/DerivedImageRegenerator.h"
#include "import/ImportService.h"
#include "import/PreviewCacheService.h"
#include "library/ImportBatchWriter.h"
#include "library/RegenerationFuture.h"
#include "rendering/BackgroundWorker.h"
#include "rendering/FullDefinitionFileWriter.h"
#include "rendering/NativeExportServiceError.h"

#include <QDateTime>
#include <QDirIterator>
#include <QPromise>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <algorithm>
#include <QHash>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tavrin {

namespace {

const QString kRepairingText = QStringLiteral("Repairing cached previews and full definitions...");
const QString kRepairCompletedText = QStringLiteral("Cache repair completed");

// Tests whether something exists at a path (a link counts when its target exists). The cache
// files of neighbouring assets share their dated folders, so each folder is opened once and the
// files are looked up in it by name: the kernel then walks one path component instead of the
// whole path, three times per asset. Not shared between threads.
class FileProbe {
public:
    FileProbe() = default;
    FileProbe(const FileProbe&) = delete;
    FileProbe& operator=(const FileProbe&) = delete;
    ~FileProbe() {
        for (const int fd : std::as_const(folders_)) {
            if (fd >= 0) {
                ::close(fd);
            }
        }
    }

    bool exists(const std::optional<QString>& path) {
        if (!path || path->isEmpty()) {
            return false;
        }
        const QByteArray encoded = QFile::encodeName(*path);
        const qsizetype slash = encoded.lastIndexOf('/');
        struct stat info {};
        if (slash <= 0 || slash == encoded.size() - 1) {
            return ::stat(encoded.constData(), &info) == 0;
        }
        const QByteArray folder = encoded.left(slash);
        auto found = folders_.constFind(folder);
        if (found == folders_.constEnd()) {
            if (folders_.size() >= kMaximumOpenFolders) {
                closeAll();
            }
            found = folders_.insert(folder, ::open(folder.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        }
        if (*found < 0) {
            // A folder that cannot be opened: the plain test decides.
            return ::stat(encoded.constData(), &info) == 0;
        }
        return ::fstatat(*found, encoded.constData() + slash + 1, &info, 0) == 0;
    }

private:
    static constexpr qsizetype kMaximumOpenFolders = 64;

    void closeAll() {
        for (const int fd : std::as_const(folders_)) {
            if (fd >= 0) {
                ::close(fd);
            }
        }
        folders_.clear();
    }

    QHash<QByteArray, int> folders_;
};

std::optional<QString> availableFullDefinitionFolder() {
    try {
        return fullDefinitionDirectory();
    } catch (...) {
        return std::nullopt;
    }
}

void scanAsset(const LibraryAsset& asset, const std::optional<QString>& fullDefinitionFolder, FileProbe& files,
               StartupCacheIntegrityReport& report) {
    const bool previewMissing = !files.exists(asset.previewPath);
    const bool thumbnailMissing = !files.exists(asset.thumbnailPath ? asset.thumbnailPath : asset.previewPath);
    const bool fullDefinitionMissing =
        !fullDefinitionFolder ||
        !files.exists(StartupCacheIntegrityCheck::fullDefinitionFilePath(asset, *fullDefinitionFolder));
    if (previewMissing || thumbnailMissing) {
        report.previewRecoveryAssets.append(asset);
    }
    if (fullDefinitionMissing) {
        report.fullDefinitionRecoveryAssets.append(asset);
    }
}

// The assets among `assets` whose files are older than their latest edit, in that order.
QList<LibraryAsset> staleEditAssetsAmong(const QList<LibraryAsset>& assets, const QSet<QUuid>& marked) {
    QList<LibraryAsset> stale;
    if (marked.isEmpty()) {
        return stale;
    }
    for (const LibraryAsset& asset : assets) {
        if (marked.contains(asset.id)) {
            stale.append(asset);
        }
    }
    return stale;
}

std::optional<StartupCacheIntegrityReport> nonEmpty(StartupCacheIntegrityReport report) {
    if (report.isEmpty()) {
        return std::nullopt;
    }
    return report;
}

} // namespace

// The lists of a report, in the order the repair works through them.
enum class StartupCacheIntegrityCheck::RepairPhase { previews, fullDefinitions, staleEdits };

// One repair in progress: which list, which asset, whether anything was rewritten, and the
// assets that could not be repaired.
struct StartupCacheIntegrityCheck::Repair {
    StartupCacheIntegrityReport report;
    RepairPhase phase = RepairPhase::previews;
    qsizetype index = 0;
    bool refresh = false;
    QList<ImportProblem> unrepaired;
    QSet<QUuid> unrepairedIDs;
    // Assets whose three files were rendered with their edit already: a later list skips them.
    QSet<QUuid> renderedWithEditIDs;
    std::shared_ptr<QPromise<QList<ImportProblem>>> done;

    const QList<LibraryAsset>& assets() const {
        switch (phase) {
        case RepairPhase::previews:
            return report.previewRecoveryAssets;
        case RepairPhase::fullDefinitions:
            return report.fullDefinitionRecoveryAssets;
        case RepairPhase::staleEdits:
            break;
        }
        return report.staleEditAssets;
    }
};

// What the repair of one asset came to.
struct StartupCacheIntegrityCheck::AssetRepair {
    // The catalog's current row (evicted from the memory caches when files were rewritten).
    std::optional<LibraryAsset> asset;
    bool rewritten = false;
    // All three files were rendered with the asset's stored edit.
    bool renderedWithEdit = false;
    // Why the asset could not be repaired.
    std::optional<QString> failure;
};

StartupCacheIntegrityCheck::StartupCacheIntegrityCheck(Services services, Hooks hooks, QObject* parent)
    : QObject(parent), services_(std::move(services)), hooks_(std::move(hooks)),
      launchedAt_(QDateTime::currentDateTimeUtc()) {}

namespace {

// The names the cache writers give a file until it is complete: "<name>.tmp.jpg" (with or
// without a random part before ".tmp") and ".<name>.<random>.tmp".
bool isTemporaryCacheFileName(const QString& name) {
    return name.endsWith(QStringLiteral(".tmp.jpg")) ||
           (name.startsWith(QLatin1Char('.')) && name.endsWith(QStringLiteral(".tmp")));
}

} // namespace

int StartupCacheIntegrityCheck::removeStaleTemporaryFiles(const QDateTime& before) {
    int removed = 0;
    for (const QString& folder : {QStringLiteral("Previews"), QStringLiteral("FullDefinition")}) {
        QString base;
        try {
            base = cacheSubdirectory(folder);
        } catch (...) {
            continue;
        }
        // Links are not followed: only the application's own dated folders are walked.
        QDirIterator it(base, QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            it.next();
            const QFileInfo info = it.fileInfo();
            // Written before this run started: whatever wrote it is gone (one program per data
            // folder), so it will never be completed.
            if (isTemporaryCacheFileName(info.fileName()) && info.lastModified() < before &&
                QFile::remove(info.filePath())) {
                ++removed;
            }
        }
    }
    return removed;
}

void StartupCacheIntegrityCheck::setShowingStartupIntegrityAlert(bool showing) {
    showingStartupIntegrityAlert_ = showing;
    emit showingStartupIntegrityAlertChanged();
}

void StartupCacheIntegrityCheck::setStartupIntegrityMessage(const QString& message) {
    startupIntegrityMessage_ = message;
    emit startupIntegrityMessageChanged();
}

void StartupCacheIntegrityCheck::setStartupIntegrityReport(const std::optional<StartupCacheIntegrityReport>& report) {
    startupIntegrityReport_ = report;
    emit startupIntegrityReportChanged();
}

void StartupCacheIntegrityCheck::setDidRunStartupIntegrityCheck(bool didRun) {
    didRunStartupIntegrityCheck_ = didRun;
    emit didRunStartupIntegrityCheckChanged();
}

void StartupCacheIntegrityCheck::post(const QString& text) const {
    if (hooks_.statusMessage) {
        hooks_.statusMessage(text);
    }
}

void StartupCacheIntegrityCheck::markFullDefinitionGeneration(const QUuid& id, bool inProgress) const {
    if (hooks_.fullDefinitionGeneration) {
        hooks_.fullDefinitionGeneration(id, inProgress);
    }
}

BackgroundWorker& StartupCacheIntegrityCheck::worker() const {
    return services_.backgroundTaskPool != nullptr ? *services_.backgroundTaskPool : BackgroundWorker::shared();
}

QString StartupCacheIntegrityCheck::fullDefinitionFilePath(const LibraryAsset& asset, const QString& fullDefinitionFolder) {
    // The storage layout's dated folders (year, year-month, year-month-day), from one conversion
    // to local time: the check builds this path for every catalogued asset.
    const QDate day = storageDateComponents(assetStorageDate(asset));
    return fullDefinitionFolder +
           QString::asprintf("/%04d/%04d-%02d/%04d-%02d-%02d/", day.year(), day.year(), day.month(), day.year(),
                             day.month(), day.day()) +
           uuidText(asset.id) + QStringLiteral("-fd.jpg");
}

std::optional<StartupCacheIntegrityReport> StartupCacheIntegrityCheck::scanCacheIntegrity(const QList<LibraryAsset>& assets) {
    const std::optional<QString> folder = availableFullDefinitionFolder();
    StartupCacheIntegrityReport report;
    FileProbe files;
    for (const LibraryAsset& asset : assets) {
        scanAsset(asset, folder, files, report);
    }
    report.staleEditAssets = staleEditAssetsAmong(assets, DerivedImageRegenerator::assetIDsWithPendingEdits());
    return nonEmpty(std::move(report));
}

std::optional<StartupCacheIntegrityReport> StartupCacheIntegrityCheck::scanCatalogCacheIntegrity(CatalogStore& catalog,
                                                                                              BackgroundWorker& worker,
                                                                                              int pageSize) {
    const std::optional<QString> folder = availableFullDefinitionFolder();
    // The catalog reads only where each asset's files are; while it reads a page, the worker
    // tests the files of the page before it, in parallel chunks. At most those two pages are
    // held, whatever the size of the catalog. Full rows are read only for the assets reported.
    constexpr int chunkSize = 2500;
    QList<QFuture<StartupCacheIntegrityReport>> scans;
    qsizetype previousPageScans = 0;
    pageSize = std::max(pageSize, 1);
    for (qint64 offset = 0;; offset += pageSize) {
        const auto page =
            std::make_shared<const QList<LibraryAsset>>(catalog.assetCacheLocations(pageSize, offset));
        for (qsizetype i = previousPageScans; i < scans.size(); ++i) {
            scans[i].waitForFinished();
        }
        previousPageScans = scans.size();
        for (qsizetype first = 0; first < page->size(); first += chunkSize) {
            const qsizetype end = std::min(first + chunkSize, page->size());
            scans.append(async::run(worker.queue(), [page, first, end, folder] {
                StartupCacheIntegrityReport found;
                FileProbe files;
                for (qsizetype i = first; i < end; ++i) {
                    scanAsset((*page)[i], folder, files, found);
                }
                return found;
            }));
        }
        if (page->size() < pageSize) {
            break;
        }
    }
    // A row written between two page reads can shift a page by one, so an asset may have been
    // read twice: it is reported once.
    QList<QUuid> previewIDs;
    QList<QUuid> fullDefinitionIDs;
    QSet<QUuid> seenPreviewIDs;
    QSet<QUuid> seenFullDefinitionIDs;
    const auto collect = [](const QList<LibraryAsset>& assets, QSet<QUuid>& seen, QList<QUuid>& ids) {
        for (const LibraryAsset& asset : assets) {
            if (!seen.contains(asset.id)) {
                seen.insert(asset.id);
                ids.append(asset.id);
            }
        }
    };
    for (const QFuture<StartupCacheIntegrityReport>& scan : scans) {
        const StartupCacheIntegrityReport found = scan.result();
        collect(found.previewRecoveryAssets, seenPreviewIDs, previewIDs);
        collect(found.fullDefinitionRecoveryAssets, seenFullDefinitionIDs, fullDefinitionIDs);
    }
    // The repair needs the whole record. An asset deleted since its page was read is left out.
    StartupCacheIntegrityReport report;
    report.previewRecoveryAssets = catalog.assetsWithIDs(previewIDs);
    report.fullDefinitionRecoveryAssets = catalog.assetsWithIDs(fullDefinitionIDs);
    // Edits whose files were not written before the program ended (or a full disk refused them).
    // The mark of an asset no longer catalogued has nothing left to say.
    const QSet<QUuid> marked = DerivedImageRegenerator::assetIDsWithPendingEdits();
    if (!marked.isEmpty()) {
        report.staleEditAssets = catalog.assetsWithIDs(QList<QUuid>(marked.begin(), marked.end()));
        QSet<QUuid> catalogued;
        for (const LibraryAsset& asset : std::as_const(report.staleEditAssets)) {
            catalogued.insert(asset.id);
        }
        for (const QUuid& id : marked) {
            if (!catalogued.contains(id)) {
                DerivedImageRegenerator::clearEditPending(id);
            }
        }
    }
    return nonEmpty(std::move(report));
}

QString StartupCacheIntegrityCheck::makeStartupIntegrityMessage(const QList<LibraryAsset>& previewRecoveryAssets,
                                                                const QList<LibraryAsset>& fullDefinitionRecoveryAssets,
                                                                const QList<LibraryAsset>& staleEditAssets) {
    QStringList sentences;
    if (!previewRecoveryAssets.isEmpty()) {
        sentences.append(QString::number(previewRecoveryAssets.size()) +
                         QStringLiteral(" asset(s) are missing preview or thumbnail caches."));
    }
    if (!fullDefinitionRecoveryAssets.isEmpty()) {
        sentences.append(QString::number(fullDefinitionRecoveryAssets.size()) +
                         QStringLiteral(" asset(s) are missing full-definition caches."));
    }
    if (!staleEditAssets.isEmpty()) {
        sentences.append(QString::number(staleEditAssets.size()) +
                         QStringLiteral(" asset(s) have cached pictures older than their edits."));
    }
    return sentences.join(QLatin1Char(' '));
}

QFuture<void> StartupCacheIntegrityCheck::runStartupIntegrityCheckIfNeeded() {
    if (didRunStartupIntegrityCheck_) {
        return async::ready();
    }
    setDidRunStartupIntegrityCheck(true);
    return async::publish(
        async::waitingPool(), this,
        [catalog = services_.catalogStore, &worker = worker(), launchedAt = launchedAt_] {
            removeStaleTemporaryFiles(launchedAt);
            return scanCatalogCacheIntegrity(*catalog, worker);
        },
        [](StartupCacheIntegrityCheck& check, WorkResult<std::optional<StartupCacheIntegrityReport>> outcome) {
            if (!outcome.isSuccess()) {
                check.post(describeException(outcome.error()));
                return;
            }
            const std::optional<StartupCacheIntegrityReport>& report = outcome.value();
            if (!report) {
                return;
            }
            check.setStartupIntegrityReport(report);
            check.setStartupIntegrityMessage(makeStartupIntegrityMessage(
                report->previewRecoveryAssets, report->fullDefinitionRecoveryAssets, report->staleEditAssets));
            check.setShowingStartupIntegrityAlert(true);
        });
}

QFuture<void> StartupCacheIntegrityCheck::beginStartupIntegrityRepair() {
    const std::optional<StartupCacheIntegrityReport> report = startupIntegrityReport_;
    setShowingStartupIntegrityAlert(false);
    if (!report || report->isEmpty() || repairs_.isRunning()) {
        return async::ready();
    }
    post(kRepairingText);
    auto done = std::make_shared<QPromise<void>>();
    done->start();
    QFuture<void> future = done->future();
    repairs_.submit([this, report = *report, done](SerialLane::Done finished) {
        async::whenFinished(repairStartupIntegrityCaches(report), this,
                            [done, finished](StartupCacheIntegrityCheck& check,
                                             WorkResult<QList<ImportProblem>> outcome) {
                                check.finishRepair(std::move(outcome), done, finished);
                            });
    });
    return future;
}

QString StartupCacheIntegrityCheck::repairCompletedText(const QList<ImportProblem>& unrepaired) {
    if (unrepaired.isEmpty()) {
        return kRepairCompletedText;
    }
    constexpr qsizetype shown = 3;
    QStringList named;
    for (qsizetype i = 0; i < unrepaired.size() && i < shown; ++i) {
        const QString& path = unrepaired[i].path;
        named.append(path.mid(path.lastIndexOf(QLatin1Char('/')) + 1) + QStringLiteral(" (") + unrepaired[i].reason +
                     QLatin1Char(')'));
    }
    if (unrepaired.size() > shown) {
        named.append(QStringLiteral("\u2026"));
    }
    return kRepairCompletedText + QStringLiteral(". %1 %2 could not be repaired: %3")
                                      .arg(unrepaired.size())
                                      .arg(unrepaired.size() == 1 ? QStringLiteral("asset") : QStringLiteral("assets"))
                                      .arg(named.join(QStringLiteral(", ")));
}

void StartupCacheIntegrityCheck::finishRepair(WorkResult<QList<ImportProblem>> outcome,
                                              const std::shared_ptr<QPromise<void>>& done, SerialLane::Done finished) {
    if (!outcome.isSuccess()) {
        finished();
        post(describeException(outcome.error()));
        done->finish();
        return;
    }
    const QList<ImportProblem> unrepaired = outcome.value();
    // The window first, then the tree; the report is cleared and the completion announced only
    // when both are on screen.
    const QFuture<void> assets = hooks_.reloadAssets ? hooks_.reloadAssets() : async::ready();
    async::whenFinished(assets, this, [done, unrepaired, finished](StartupCacheIntegrityCheck& check, WorkResult<Done>) {
        const QFuture<void> folders =
            check.hooks_.reloadImportedFolders ? check.hooks_.reloadImportedFolders() : async::ready();
        async::whenFinished(folders, &check, [done, unrepaired, finished](StartupCacheIntegrityCheck& repaired,
                                                                          WorkResult<Done>) {
            finished();
            repaired.setStartupIntegrityReport(std::nullopt);
            repaired.setStartupIntegrityMessage(QString());
            repaired.post(repairCompletedText(unrepaired));
            done->finish();
        });
    });
}

QFuture<QList<ImportProblem>> StartupCacheIntegrityCheck::repairStartupIntegrityCaches(
    const StartupCacheIntegrityReport& report) {
    auto repair = std::make_shared<Repair>();
    repair->report = report;
    repair->done = std::make_shared<QPromise<QList<ImportProblem>>>();
    repair->done->start();
    QFuture<QList<ImportProblem>> finished = repair->done->future();
    repairNext(repair);
    return finished;
}

// One asset per call: the next regeneration is scheduled only when the previous one has ended,
// so the repair keeps at most one in flight. The first list's assets get all three files anew, the
// second list's their full-definition file. An asset that cannot be repaired is named and the
// repair goes on with the others.
void StartupCacheIntegrityCheck::repairNext(const std::shared_ptr<Repair>& repair) {
    while (repair->index >= repair->assets().size() && repair->phase != RepairPhase::staleEdits) {
        repair->phase = repair->phase == RepairPhase::previews ? RepairPhase::fullDefinitions : RepairPhase::staleEdits;
        repair->index = 0;
    }
    const QList<LibraryAsset>& assets = repair->assets();
    if (repair->index >= assets.size()) {
        if (repair->refresh && hooks_.previewRefresh) {
            hooks_.previewRefresh();
        }
        repair->done->addResult(repair->unrepaired);
        repair->done->finish();
        return;
    }

    const LibraryAsset asset = assets[repair->index];
    const RepairPhase phase = repair->phase;
    // An asset already named as not repaired is not tried a second time, nor one whose files
    // were all rendered with its edit in an earlier list.
    if (repair->unrepairedIDs.contains(asset.id) || repair->renderedWithEditIDs.contains(asset.id)) {
        ++repair->index;
        repairNext(repair);
        return;
    }
    markFullDefinitionGeneration(asset.id, true);
    async::publish(
        async::waitingPool(), this,
        [services = services_, &worker = worker(), asset, phase] { return repairAsset(services, worker, asset, phase); },
        [repair, asset](StartupCacheIntegrityCheck& check, WorkResult<AssetRepair> outcome) {
            check.markFullDefinitionGeneration(asset.id, false);
            const AssetRepair repaired = outcome.isSuccess() ? outcome.value() : AssetRepair{};
            const std::optional<QString> failure =
                outcome.isSuccess() ? repaired.failure : std::optional(describeException(outcome.error()));
            if (failure) {
                repair->unrepaired.append(ImportProblem{asset.filePath, *failure});
                repair->unrepairedIDs.insert(asset.id);
            }
            if (repaired.renderedWithEdit) {
                repair->renderedWithEditIDs.insert(asset.id);
            }
            if (repaired.rewritten) {
                if (check.services_.previewCache != nullptr) {
                    check.services_.previewCache->evictCachedImages(asset);
                    if (repaired.asset) {
                        check.services_.previewCache->evictCachedImages(*repaired.asset);
                    }
                }
                repair->refresh = true;
            }
            ++repair->index;
            check.repairNext(repair);
        });
}

namespace {

// Why a regeneration failed, in the words of the file's owner.
QString repairFailureReason(const std::exception_ptr& error, const LibraryAsset& asset) {
    try {
        std::rethrow_exception(error);
    } catch (const NativeExportServiceError& failure) {
        using Case = NativeExportServiceError::Case;
        if ((failure.errorCase() == Case::rawFilterUnavailable || failure.errorCase() == Case::outputImageUnavailable) &&
            failure.path() == asset.filePath) {
            return QStringLiteral("the picture cannot be read");
        }
        return failure.description();
    } catch (...) {
        return describeException(std::current_exception());
    }
}

// A row an import stopped at before its metadata and cache files were stored (it was killed, or
// the disk was full): no cache paths and no pixel size.
bool isUnfinishedImport(const LibraryAsset& asset) {
    return !asset.previewPath && !asset.thumbnailPath && asset.width == 0 && asset.height == 0;
}

} // namespace

StartupCacheIntegrityCheck::AssetRepair StartupCacheIntegrityCheck::repairAsset(const Services& services,
                                                                             BackgroundWorker& worker,
                                                                             const LibraryAsset& asset,
                                                                             RepairPhase phase) {
    const bool fullDefinitionOnly = phase == RepairPhase::fullDefinitions;
    AssetRepair repair;
    // The row as it is now: the report was made at launch, and the first phase may have changed
    // the row since (its capture date, and with it where its files are filed).
    repair.asset = services.catalogStore->assetByID(asset.id);
    if (!repair.asset) {
        return repair; // deleted meanwhile: nothing to repair
    }
    LibraryAsset current = *repair.asset;
    if (!QFileInfo::exists(current.filePath)) {
        repair.failure = QStringLiteral("the original file is missing");
        return repair;
    }
    // An asset whose import ended before its metadata step gets that step first: the capture date
    // decides where the files go. False when the row is gone meanwhile.
    const auto finishImportMetadata = [&] {
        if (!isUnfinishedImport(current) || !services.importService) {
            return true;
        }
        const LibraryAsset read = ImportService::extractMetadata(current, services.importService->bridge().get());
        const std::optional<LibraryAsset> stored = services.catalogStore->updateAsset(
            current.id, [&](LibraryAsset& row) { ImportBatchWriter::applyMetadata(read, row); });
        if (!stored) {
            return false;
        }
        current = *stored;
        repair.asset = current;
        return true;
    };
    try {
        // An edited photo's files show its edit: all three are rendered with the stored
        // adjustments (a stale one without a stored row, after a reset, with the defaults).
        const QDateTime editReadAt = QDateTime::currentDateTimeUtc();
        const std::optional<DevelopAdjustments> edit = services.catalogStore->developAdjustments(current.id);
        if (edit || phase == RepairPhase::staleEdits) {
            if (!finishImportMetadata()) {
                return repair;
            }
            auto rendered = std::make_shared<QPromise<void>>();
            rendered->start();
            QFuture<void> written = rendered->future();
            services.derivedImageRegenerator->rerenderDevelopedAsset(
                current, edit.value_or(DevelopAdjustments::defaults()), worker, [rendered](std::exception_ptr error) {
                    if (error) {
                        rendered->setException(error);
                    }
                    rendered->finish();
                });
            written.waitForFinished(); // rethrows the render's error
            repair.rewritten = true;
            repair.renderedWithEdit = true;
            // An edit made meanwhile (the photo opened in Develop) keeps its own mark.
            DerivedImageRegenerator::clearEditPending(current.id, editReadAt);
            const QString thumbnail = thumbnailFilePath(current, std::nullopt, false);
            const QString preview = previewFilePath(current, std::nullopt, false);
            if (current.thumbnailPath != thumbnail || current.previewPath != preview) {
                repair.asset = services.catalogStore->updateAsset(current.id, [&](LibraryAsset& row) {
                    row.thumbnailPath = thumbnail;
                    row.previewPath = preview;
                });
            }
            return repair;
        }
        if (fullDefinitionOnly) {
            if (QFileInfo::exists(tavrin::fullDefinitionFilePath(current, false))) {
                return repair; // written by the first phase
            }
            regenerationFuture([&](FullDefinitionFileWriter::Completion completion) {
                services.fullDefinitionFileWriter->scheduleFullDefinitionRegeneration(current, worker, std::move(completion));
            }).waitForFinished();
            repair.rewritten = true;
            return repair;
        }
        if (!finishImportMetadata()) {
            return repair;
        }
        const QFuture<QString> written = regenerationFuture([&](DerivedImageRegenerator::PathCompletion completion) {
            services.derivedImageRegenerator->scheduleDerivedImageRegeneration(current, worker, std::move(completion));
        });
        const QString preview = written.result();
        repair.rewritten = true;
        if (!preview.isEmpty()) {
            // The row names the files it now has (a row an import left without them included).
            const QString thumbnail = thumbnailFilePath(current, std::nullopt, false);
            repair.asset = services.catalogStore->updateAsset(current.id, [&](LibraryAsset& row) {
                row.thumbnailPath = thumbnail;
                row.previewPath = preview;
            });
        }
    } catch (...) {
        repair.failure = repairFailureReason(std::current_exception(), current);
    }
    return repair;
}

} // namespace tavrin

#include "moc_StartupCacheIntegrityCheck.cpp"
