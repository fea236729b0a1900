#include "rendering/AssetWorkSerializer.h"

#include <QDebug>

namespace tavrin {

AssetWorkSerializer& AssetWorkSerializer::shared() {
    static auto* instance = new AssetWorkSerializer();
    return *instance;
}

void AssetWorkSerializer::submit(BackgroundWorker& worker, const QUuid& assetID, std::function<void()> work) {
    {
        QMutexLocker locker(&lock_);
        const auto it = waiting_.find(assetID);
        if (it != waiting_.end()) {
            it->push_back(std::move(work));
            return;
        }
        waiting_.insert(assetID, {});
    }
    worker.submit([this, w = &worker, assetID, work = std::move(work)]() mutable { runChain(w, assetID, std::move(work)); });
}

void AssetWorkSerializer::runChain(BackgroundWorker* worker, QUuid assetID, std::function<void()> work) {
    try {
        work();
    } catch (...) {
        qWarning("Background work for an asset ended with an unhandled error");
    }
    std::function<void()> next;
    {
        QMutexLocker locker(&lock_);
        auto it = waiting_.find(assetID);
        if (it == waiting_.end() || it->empty()) {
            waiting_.remove(assetID);
            return;
        }
        next = std::move(it->front());
        it->pop_front();
    }
    // Resubmit rather than loop, so a long queue for one asset does not starve the others.
    worker->submit([this, worker, assetID, next = std::move(next)]() mutable { runChain(worker, assetID, std::move(next)); });
}

} // namespace tavrin
