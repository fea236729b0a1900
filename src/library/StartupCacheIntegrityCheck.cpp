#include "library/StartupCacheIntegrityCheck.h"

#include "catalog/CatalogStore.h"
#include "catalog/LibraryFilters.h"
#include "catalog/StorageLayout.h"
#include "core/Error.h"
#include "import/ImportService.h"
#include "import/PreviewCacheService.h"
#include "rendering/BackgroundWorker.h"
#include "rendering/FDGenerationService.h"

#include <QFile>
#include <QSet>
#include <sys/stat.h>

namespace tavrin {

namespace {

const QString kRepairingText = QStringLiteral("Repairing cached previews and full definitions...");
const QString kRepairCompletedText = QStringLiteral("Cache repair completed");

// Something exists at the path (a link counts when its target exists).
bool fileExists(const std::optional<QString>& path) {
    if (!path || path->isEmpty()) {
        return false;
    }
    struct stat info {};
    return ::stat(QFile::encodeName(*path).constData(), &info) == 0;
}

std::optional<QString> availableFullDefinitionFolder() {
    try {
        return fullDefinitionDirectory();
    } catch (...) {
        return std::nullopt;
    }
}

void scanAsset(const LibraryAsset& asset, const std::optional<QString>& fullDefinitionFolder,
               StartupCacheIntegrityReport& report) {
    const bool previewMissing = !fileExists(asset.previewPath);
    const bool thumbnailMissing = !fileExists(asset.thumbnailPath ? asset.thumbnailPath : asset.previewPath);
    const bool fullDefinitionMissing =
        !fullDefinitionFolder ||
        !fileExists(StartupCacheIntegrityCheck::fullDefinitionFilePath(asset, *fullDefinitionFolder));
    if (previewMissing || thumbnailMissing) {
        report.previewRecoveryAssets.append(asset);
    }
    if (fullDefinitionMissing) {
        report.fullDefinitionRecoveryAssets.append(asset);
    }
}

std::optional<StartupCacheIntegrityReport> nonEmpty(StartupCacheIntegrityReport report) {
    if (report.isEmpty()) {
        return std::nullopt;
    }
    return report;
}

// A regeneration that reports through a completion, as a future that finishes exactly once with
// the written path or the error.
template <typename Schedule>
QFuture<QString> regenerationFuture(Schedule schedule) {
    auto promise = std::make_shared<QPromise<QString>>();
    promise->start();
    QFuture<QString> future = promise->future();
    schedule([promise](WorkResult<QString> result) {
        if (result.isSuccess()) {
            promise->addResult(result.value());
        } else {
            promise->setException(result.error());
        }
        promise->finish();
    });
    return future;
}

} // namespace

// One repair in progress: which list, which asset, and whether anything was rewritten.
struct StartupCacheIntegrityCheck::Repair {
    StartupCacheIntegrityReport report;
    bool fullDefinitionPhase = false;
    qsizetype index = 0;
    bool refresh = false;
    std::shared_ptr<QPromise<void>> done;
};

StartupCacheIntegrityCheck::StartupCacheIntegrityCheck(Services services, Hooks hooks, QObject* parent)
    : QObject(parent), services_(std::move(services)), hooks_(std::move(hooks)) {}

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
    return datedCacheFilePath(asset, fullDefinitionFolder, false, QStringLiteral("fd"));
}

std::optional<StartupCacheIntegrityReport> StartupCacheIntegrityCheck::scanCacheIntegrity(const QList<LibraryAsset>& assets) {
    const std::optional<QString> folder = availableFullDefinitionFolder();
    StartupCacheIntegrityReport report;
    for (const LibraryAsset& asset : assets) {
        scanAsset(asset, folder, report);
    }
    return nonEmpty(std::move(report));
}

std::optional<StartupCacheIntegrityReport> StartupCacheIntegrityCheck::scanCatalogCacheIntegrity(CatalogStore& catalog) {
    const std::optional<QString> folder = availableFullDefinitionFolder();
    const LibrarySearchState everything;
    StartupCacheIntegrityReport report;
    // A row written between two pages can shift the next page by one; an asset seen twice is
    // reported once.
    QSet<QUuid> seen;
    for (qint64 offset = 0;; offset += scanPageSize) {
        const QList<LibraryAsset> page = catalog.searchAssets(everything, scanPageSize, offset);
        for (const LibraryAsset& asset : page) {
            if (seen.contains(asset.id)) {
                continue;
            }
            seen.insert(asset.id);
            scanAsset(asset, folder, report);
        }
        if (page.size() < scanPageSize) {
            break;
        }
    }
    return nonEmpty(std::move(report));
}

QString StartupCacheIntegrityCheck::makeStartupIntegrityMessage(const QList<LibraryAsset>& previewRecoveryAssets,
                                                                const QList<LibraryAsset>& fullDefinitionRecoveryAssets) {
    QStringList sentences;
    if (!previewRecoveryAssets.isEmpty()) {
        sentences.append(QString::number(previewRecoveryAssets.size()) +
                         QStringLiteral(" asset(s) are missing preview or thumbnail caches."));
    }
    if (!fullDefinitionRecoveryAssets.isEmpty()) {
        sentences.append(QString::number(fullDefinitionRecoveryAssets.size()) +
                         QStringLiteral(" asset(s) are missing full-definition caches."));
    }
    return sentences.join(QLatin1Char(' '));
}

QFuture<void> StartupCacheIntegrityCheck::runStartupIntegrityCheckIfNeeded() {
    if (didRunStartupIntegrityCheck_) {
        return async::ready();
    }
    setDidRunStartupIntegrityCheck(true);
    return async::publish(
        async::waitingPool(), this, [catalog = services_.catalogStore] { return scanCatalogCacheIntegrity(*catalog); },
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
            check.setStartupIntegrityMessage(
                makeStartupIntegrityMessage(report->previewRecoveryAssets, report->fullDefinitionRecoveryAssets));
            check.setShowingStartupIntegrityAlert(true);
        });
}

QFuture<void> StartupCacheIntegrityCheck::beginStartupIntegrityRepair() {
    const std::optional<StartupCacheIntegrityReport> report = startupIntegrityReport_;
    setShowingStartupIntegrityAlert(false);
    if (!report || report->isEmpty() || repairRunning_) {
        return async::ready();
    }
    post(kRepairingText);
    repairRunning_ = true;
    auto done = std::make_shared<QPromise<void>>();
    done->start();
    QFuture<void> finished = done->future();
    async::whenFinished(repairStartupIntegrityCaches(*report), this,
                        [done](StartupCacheIntegrityCheck& check, WorkResult<Done> outcome) {
                            check.finishRepair(std::move(outcome), done);
                        });
    return finished;
}

void StartupCacheIntegrityCheck::finishRepair(WorkResult<Done> outcome, const std::shared_ptr<QPromise<void>>& done) {
    if (!outcome.isSuccess()) {
        repairRunning_ = false;
        post(describeException(outcome.error()));
        done->finish();
        return;
    }
    // The window first, then the tree; the report is cleared and the completion announced only
    // when both are on screen.
    const QFuture<void> assets = hooks_.reloadAssets ? hooks_.reloadAssets() : async::ready();
    async::whenFinished(assets, this, [done](StartupCacheIntegrityCheck& check, WorkResult<Done>) {
        const QFuture<void> folders =
            check.hooks_.reloadImportedFolders ? check.hooks_.reloadImportedFolders() : async::ready();
        async::whenFinished(folders, &check, [done](StartupCacheIntegrityCheck& repaired, WorkResult<Done>) {
            repaired.repairRunning_ = false;
            repaired.setStartupIntegrityReport(std::nullopt);
            repaired.setStartupIntegrityMessage(QString());
            repaired.post(kRepairCompletedText);
            done->finish();
        });
    });
}

QFuture<void> StartupCacheIntegrityCheck::repairStartupIntegrityCaches(const StartupCacheIntegrityReport& report) {
    auto repair = std::make_shared<Repair>();
    repair->report = report;
    repair->done = std::make_shared<QPromise<void>>();
    repair->done->start();
    QFuture<void> finished = repair->done->future();
    if (report.isEmpty()) {
        repair->done->finish();
        return finished;
    }
    repairNext(repair);
    return finished;
}

// One asset per call: the next regeneration is scheduled only when the previous one has ended,
// so the repair keeps at most one in flight.
void StartupCacheIntegrityCheck::repairNext(const std::shared_ptr<Repair>& repair) {
    const QList<LibraryAsset>& previews = repair->report.previewRecoveryAssets;
    const QList<LibraryAsset>& fullDefinitions = repair->report.fullDefinitionRecoveryAssets;
    const auto fail = [repair](std::exception_ptr error) {
        repair->done->setException(std::move(error));
        repair->done->finish();
    };

    if (!repair->fullDefinitionPhase) {
        if (repair->index < previews.size()) {
            const LibraryAsset asset = previews[repair->index];
            markFullDefinitionGeneration(asset.id, true);
            const QFuture<QString> written = regenerationFuture([&](ImportService::PathCompletion completion) {
                services_.importService->scheduleDerivedImageRegeneration(asset, worker(), std::move(completion));
            });
            async::whenFinished(written, this,
                                [repair, asset, fail](StartupCacheIntegrityCheck& check, WorkResult<QString> path) {
                                    check.markFullDefinitionGeneration(asset.id, false);
                                    if (!path.isSuccess()) {
                                        fail(path.error());
                                        return;
                                    }
                                    if (!path.value().isEmpty()) {
                                        if (check.services_.previewCache != nullptr) {
                                            check.services_.previewCache->evictCachedImages(asset);
                                        }
                                        repair->refresh = true;
                                    }
                                    ++repair->index;
                                    check.repairNext(repair);
                                });
            return;
        }
        if (fullDefinitions.isEmpty()) {
            if (repair->refresh && hooks_.previewRefresh) {
                hooks_.previewRefresh();
            }
            repair->done->finish();
            return;
        }
        repair->fullDefinitionPhase = true;
        repair->index = 0;
    }

    if (repair->index < fullDefinitions.size()) {
        const LibraryAsset asset = fullDefinitions[repair->index];
        markFullDefinitionGeneration(asset.id, true);
        const QFuture<QString> written = regenerationFuture([&](FDGenerationService::Completion completion) {
            services_.fdGenerationService->scheduleFullDefinitionRegeneration(asset, worker(), std::move(completion));
        });
        async::whenFinished(written, this,
                            [repair, asset, fail](StartupCacheIntegrityCheck& check, WorkResult<QString> path) {
                                check.markFullDefinitionGeneration(asset.id, false);
                                if (!path.isSuccess()) {
                                    fail(path.error());
                                    return;
                                }
                                if (check.services_.previewCache != nullptr) {
                                    check.services_.previewCache->evictCachedImages(asset);
                                }
                                ++repair->index;
                                check.repairNext(repair);
                            });
        return;
    }
    if (hooks_.previewRefresh) {
        hooks_.previewRefresh();
    }
    repair->done->finish();
}

} // namespace tavrin
