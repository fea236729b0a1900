#include "develop/DevelopAdjustmentQueue.h"

#include "catalog/CatalogStore.h"
#include "core/Async.h"
#include "import/DerivedImageRegenerator.h"
#include "import/PreviewCacheService.h"
#include "rendering/BackgroundWorker.h"

#include <QHash>
#include <QList>
#include <QDeadlineTimer>
#include <QMutex>
#include <QPromise>
#include <QWaitCondition>
#include <atomic>
#include <exception>
#include <functional>
#include <utility>

namespace tavrin {

// The number of each asset's latest write, so that an older regeneration still waiting can
// tell that it has been overtaken; and the regenerations held back while the canvas needs the
// cores.
struct DevelopAdjustmentQueue::Ledger {
    QMutex lock;
    quint64 lastNumber = 0;
    QHash<QUuid, quint64> latest;
    bool held = false;
    // Per asset, its latest regeneration waiting for the hold to end.
    QHash<QUuid, std::function<void()>> waiting;
    QList<QUuid> waitingOrder;
    // Regenerations started (not superseded before they ran).
    std::atomic<int> started{0};
    // Writes that have not ended their regeneration, and who waits for none to be left.
    int outstanding = 0;
    QWaitCondition idle;
    QList<std::shared_ptr<QPromise<void>>> idleWaiters;

    void beginWrite() {
        QMutexLocker locker(&lock);
        ++outstanding;
    }
    void endWrite() {
        QList<std::shared_ptr<QPromise<void>>> waiters;
        {
            QMutexLocker locker(&lock);
            if (--outstanding > 0) {
                return;
            }
            waiters.swap(idleWaiters);
            idle.wakeAll();
        }
        for (const auto& waiter : std::as_const(waiters)) {
            waiter->finish();
        }
    }

    // Starts the regeneration now, or keeps it (in place of the asset's earlier one, which then
    // reports itself superseded when released) while regenerations are held.
    void startOrHold(const QUuid& assetID, std::function<void()> start) {
        std::function<void()> replaced;
        bool kept = false;
        {
            QMutexLocker locker(&lock);
            if (held) {
                if (!waiting.contains(assetID)) {
                    waitingOrder.append(assetID);
                }
                replaced = std::exchange(waiting[assetID], std::move(start));
                kept = true;
            }
        }
        if (!kept) {
            start();
        } else if (replaced) {
            replaced(); // no longer the asset's latest: it reports itself superseded
        }
    }

    quint64 record(const QUuid& assetID) {
        QMutexLocker locker(&lock);
        latest.insert(assetID, ++lastNumber);
        return lastNumber;
    }
    bool isLatest(const QUuid& assetID, quint64 number) {
        QMutexLocker locker(&lock);
        return latest.value(assetID) == number;
    }
    // Once the latest write's files are done, the asset needs no entry.
    void forget(const QUuid& assetID, quint64 number) {
        QMutexLocker locker(&lock);
        if (latest.value(assetID) == number) {
            latest.remove(assetID);
        }
    }
};

DevelopAdjustmentQueue::DevelopAdjustmentQueue(DevelopServices services)
    : services_(std::move(services)), ledger_(std::make_shared<Ledger>()), queue_(std::make_unique<QThreadPool>()) {
    queue_->setMaxThreadCount(1);
}

DevelopAdjustmentQueue::~DevelopAdjustmentQueue() { queue_->waitForDone(); }

QFuture<std::optional<DevelopAdjustments>> DevelopAdjustmentQueue::read(const QUuid& assetID) {
    return async::run(*queue_, [catalog = services_.catalogStore, assetID] { return catalog->developAdjustments(assetID); });
}

DevelopAdjustmentQueue::Write DevelopAdjustmentQueue::save(const QUuid& assetID, const DevelopAdjustments& adjustments) {
    return write(assetID, adjustments);
}

DevelopAdjustmentQueue::Write DevelopAdjustmentQueue::remove(const QUuid& assetID) { return write(assetID, std::nullopt); }

DevelopAdjustmentQueue::Write DevelopAdjustmentQueue::write(const QUuid& assetID,
                                                            const std::optional<DevelopAdjustments>& adjustments) {
    auto stored = std::make_shared<QPromise<void>>();
    auto regenerated = std::make_shared<QPromise<DevelopRegeneration>>();
    stored->start();
    regenerated->start();
    Write handles{stored->future(), regenerated->future()};
    ledger_->beginWrite();
    // Each write ends exactly once, through one of these two.
    auto fail = [ledger = ledger_](const std::shared_ptr<QPromise<DevelopRegeneration>>& promise,
                                   std::exception_ptr error) {
        promise->setException(error);
        promise->finish();
        ledger->endWrite();
    };
    auto conclude = [ledger = ledger_](const std::shared_ptr<QPromise<DevelopRegeneration>>& promise,
                                       DevelopRegeneration outcome) {
        promise->addResult(outcome);
        promise->finish();
        ledger->endWrite();
    };

    queue_->start([services = services_, ledger = ledger_, assetID, adjustments, stored, regenerated, fail, conclude] {
        std::optional<LibraryAsset> asset;
        // Before the row changes: from now until the files show the latest edit, a start after a
        // kill finds the asset marked.
        DerivedImageRegenerator::markEditPending(assetID);
        try {
            CatalogStore& catalog = *services.catalogStore;
            if (adjustments) {
                // A deleted asset gets no row back.
                asset = catalog.assetByID(assetID);
                if (asset) {
                    catalog.saveDevelopAdjustments(*adjustments, assetID);
                }
            } else {
                catalog.deleteDevelopAdjustments(assetID);
            }
        } catch (...) {
            stored->setException(std::current_exception());
            stored->finish();
            fail(regenerated, std::current_exception());
            return;
        }
        stored->finish();
        if (!adjustments) {
            try {
                asset = services.catalogStore->assetByID(assetID);
            } catch (...) {
                fail(regenerated, std::current_exception());
                return;
            }
        }
        if (!asset) {
            DerivedImageRegenerator::clearEditPending(assetID);
            conclude(regenerated, DevelopRegeneration::assetMissing);
            return;
        }

        // Handed on before the next catalog item runs, so the asset's regenerations follow the
        // order of its writes. Regenerations still waiting when a newer one comes are rendered
        // once, by the newest, and complete with its outcome.
        const quint64 number = ledger->record(assetID);
        BackgroundWorker& worker =
            services.backgroundTaskPool != nullptr ? *services.backgroundTaskPool : BackgroundWorker::shared();
        // A regeneration held back and then replaced by a newer one reports itself superseded
        // when the hold ends, without rendering.
        auto start = [services, worker = &worker, ledger, asset = *asset, adjustments, number, regenerated, fail, conclude] {
            if (!ledger->isLatest(asset.id, number)) {
                conclude(regenerated, DevelopRegeneration::superseded);
                return;
            }
            ++ledger->started;
            services.derivedImageRegenerator->rerenderDevelopedAsset(
            asset, adjustments.value_or(DevelopAdjustments::defaults()), *worker,
            [previewCache = services.previewCache, ledger, asset, number, regenerated, fail,
             conclude](std::exception_ptr error) {
                // Also after a failure: some of the files may have been replaced already.
                if (previewCache != nullptr) {
                    previewCache->evictCachedImages(asset);
                }
                if (!ledger->isLatest(asset.id, number)) {
                    // A later write of the asset follows (or has just been rendered in its place).
                    conclude(regenerated, DevelopRegeneration::superseded);
                    return;
                }
                if (error) {
                    fail(regenerated, error);
                    return;
                }
                ledger->forget(asset.id, number);
                DerivedImageRegenerator::clearEditPending(asset.id);
                conclude(regenerated, DevelopRegeneration::finished);
            });
        };
        ledger->startOrHold(assetID, std::move(start));
    });
    return handles;
}

void DevelopAdjustmentQueue::setRegenerationsHeld(bool held) {
    QList<std::function<void()>> released;
    {
        QMutexLocker locker(&ledger_->lock);
        if (ledger_->held == held) {
            return;
        }
        ledger_->held = held;
        if (held) {
            return;
        }
        for (const QUuid& assetID : std::as_const(ledger_->waitingOrder)) {
            released.append(ledger_->waiting.take(assetID));
        }
        ledger_->waitingOrder.clear();
    }
    for (const std::function<void()>& start : std::as_const(released)) {
        start();
    }
}

QFuture<void> DevelopAdjustmentQueue::whenIdle() {
    auto waiter = std::make_shared<QPromise<void>>();
    waiter->start();
    QFuture<void> future = waiter->future();
    {
        QMutexLocker locker(&ledger_->lock);
        if (ledger_->outstanding > 0) {
            ledger_->idleWaiters.append(waiter);
            return future;
        }
    }
    waiter->finish();
    return future;
}

bool DevelopAdjustmentQueue::waitUntilIdle(std::chrono::milliseconds timeout) {
    QDeadlineTimer deadline(timeout);
    QMutexLocker locker(&ledger_->lock);
    while (ledger_->outstanding > 0) {
        if (!ledger_->idle.wait(&ledger_->lock, deadline)) {
            return ledger_->outstanding == 0;
        }
    }
    return true;
}

int DevelopAdjustmentQueue::startedRegenerationCount() const { return ledger_->started.load(); }

bool DevelopAdjustmentQueue::isBusy() const {
    QMutexLocker locker(&ledger_->lock);
    return ledger_->outstanding > 0;
}

} // namespace tavrin
