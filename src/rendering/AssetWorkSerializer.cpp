#include "rendering/AssetWorkSerializer.h"

#include <QDebug>

namespace tavrin {

AssetWorkSerializer& AssetWorkSerializer::shared() {
    static auto* instance = new AssetWorkSerializer();
    return *instance;
}

void AssetWorkSerializer::dropEscapedError() {
    qWarning("Background work for an asset ended with an unhandled error");
}

void AssetWorkSerializer::submitItem(BackgroundWorker& worker, const QUuid& assetID, std::unique_ptr<Item> item) {
    std::shared_ptr<Item> shared(std::move(item));
    {
        QMutexLocker locker(&lock_);
        const auto it = waiting_.find(assetID);
        if (it != waiting_.end()) {
            auto& line = it->second;
            for (auto pending = line.begin(); pending != line.end();) {
                if ((*pending)->kind == shared->kind && shared->absorb(**pending)) {
                    pending = line.erase(pending);
                } else {
                    ++pending;
                }
            }
            line.push_back(std::move(shared));
            return;
        }
        waiting_.emplace(assetID, std::deque<std::shared_ptr<Item>>());
    }
    worker.submit([this, w = &worker, assetID, shared]() mutable { runChain(w, assetID, std::move(shared)); });
}

void AssetWorkSerializer::runChain(BackgroundWorker* worker, QUuid assetID, std::shared_ptr<Item> item) {
    try {
        item->run();
    } catch (...) {
        dropEscapedError();
    }
    item.reset();
    std::shared_ptr<Item> next;
    {
        QMutexLocker locker(&lock_);
        auto it = waiting_.find(assetID);
        if (it == waiting_.end() || it->second.empty()) {
            waiting_.erase(assetID);
            return;
        }
        next = std::move(it->second.front());
        it->second.pop_front();
    }
    // Resubmit rather than loop, so a long queue for one asset does not starve the others.
    worker->submit([this, worker, assetID, next = std::move(next)]() mutable { runChain(worker, assetID, std::move(next)); });
}

} // namespace tavrin
