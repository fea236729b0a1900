// The full-definition files an import leaves for after every thumbnail and preview: the writers
// that make them at the end, and a photo opened meanwhile written first.
#include "import/ImportService.h"

#include "import/FullDefinitionQueue.h"
#include "import/ImportServiceInternal.h"

#include <QThread>
#include <algorithm>
#include <chrono>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace tavrin {

namespace {

// The calling thread's share of the processor goes below every ordinary thread's (the highest
// nice value, which an unprivileged process may set for a thread of its own).
void lowerCurrentThreadPriority() {
    ::setpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)), 19);
}

} // namespace

void ImportService::finishFullDefinitions(const std::shared_ptr<FullDefinitionQueue>& queue,
                                          const ImportBatchHandler& handler, ImportFolderResult* result) const {
    const size_t count = queue->size();
    if (count == 0) {
        return;
    }
    // Threads of their own at the lowest priority, never the shared worker: the screen's decodes
    // and a photo asked for first run there and must not queue behind this phase, and the phase
    // takes only the time the screen leaves. Each writer keeps its turn buffers from one file to
    // the next and gives them back when the phase ends.
    const size_t writerCount = std::min(count, size_t(fullDefinitionWriterCount()));
    std::vector<std::thread> writers;
    writers.reserve(writerCount);
    for (size_t i = 0; i < writerCount; ++i) {
        writers.emplace_back([service = *this, queue] {
            lowerCurrentThreadPriority();
            try {
                LosslessJPEGTurn workspace;
                for (;;) {
                    service.waitWhileScreenIsBusy();
                    if (!queue->writeNext(FullDefinitionQueue::Take::notAskedFor, [&](const LibraryAsset& asset) {
                            service.writeFullDefinition(asset, &workspace);
                        })) {
                        break;
                    }
                }
            } catch (...) {
                // Out of memory for the workspace: the files left are written below.
            }
        });
    }
    for (std::thread& writer : writers) {
        writer.join();
    }
    // What is left was asked for first and has not been started by its own task yet.
    {
        LosslessJPEGTurn workspace;
        while (queue->writeNext(FullDefinitionQueue::Take::any,
                                [&](const LibraryAsset& asset) { writeFullDefinition(asset, &workspace); })) {
        }
    }
    QList<LibraryAsset> unreadable;
    std::exception_ptr failure;
    for (const auto& [asset, error] : queue->waitForTaken()) {
        if (!error) {
            continue;
        }
        if (importing::isUnreadableOriginal(error, asset)) {
            unreadable.append(asset);
        } else if (!failure) {
            failure = error;
        }
    }
    if (!unreadable.isEmpty()) {
        // The original changed or went since its thumbnail was made: it leaves the import as
        // any unreadable file does.
        for (const LibraryAsset& asset : unreadable) {
            importing::removeCacheFiles(asset);
        }
        if (handler) {
            handler(unreadable, ImportBatchPhase::unreadable);
        }
        if (result != nullptr) {
            for (const LibraryAsset& asset : unreadable) {
                importing::nameUnreadable(*result, asset);
                --result->importedCount;
            }
        }
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
}

bool ImportService::writeFullDefinitionFirst(const QUuid& assetID, FullDefinitionWritten done) const {
    const std::shared_ptr<FullDefinitionQueue> queue = fullDefinitionQueues_->askFirst(assetID, done);
    if (!queue) {
        return false;
    }
    // Written now, beside the import's own work, rather than after every thumbnail still to come.
    // The task holds the queue, so it may run after the import ended; the import has then taken
    // every file and the task finds none.
    worker_->submit([service = *this, queue] {
        queue->writeNext(FullDefinitionQueue::Take::askedFor,
                         [&](const LibraryAsset& asset) { service.writeFullDefinition(asset, nullptr); });
    });
    return true;
}

void ImportService::setScreenWorkPending(std::function<bool()> pending) {
    screenWorkPending_ = std::make_shared<const std::function<bool()>>(std::move(pending));
}

int ImportService::fullDefinitionWriterCount() {
    // As many as there are cores, up to four: each holds a picture's coded blocks.
    return std::clamp(QThread::idealThreadCount(), 1, 4);
}

void ImportService::waitWhileScreenIsBusy() const {
    if (!screenWorkPending_ || !*screenWorkPending_) {
        return;
    }
    // Bounded, so that a screen that keeps decoding (a held key) still lets the phase on.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while ((*screenWorkPending_)() && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

} // namespace tavrin
