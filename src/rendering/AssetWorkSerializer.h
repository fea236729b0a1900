#pragma once

#include "rendering/BackgroundWorker.h"

#include <QHash>
#include <QMutex>
#include <QUuid>
#include <deque>
#include <functional>

namespace tavrin {

// Runs background work for one asset one item at a time, in the order it was submitted, while
// work for different assets stays parallel. Cache regenerations of an asset share its files
// (the full-definition file and its temporary name), so two of them must never overlap, and the
// newest request must be the one whose result remains. Waiting items hold no worker thread.
class AssetWorkSerializer final {
public:
    static AssetWorkSerializer& shared();

    // `work` handles its own errors; one that escapes is dropped like BackgroundWorker::submit.
    void submit(BackgroundWorker& worker, const QUuid& assetID, std::function<void()> work);

private:
    void runChain(BackgroundWorker* worker, QUuid assetID, std::function<void()> work);

    QMutex lock_;
    // Assets with an item running, and what waits behind it.
    QHash<QUuid, std::deque<std::function<void()>>> waiting_;
};

} // namespace tavrin
