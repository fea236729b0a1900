#pragma once

#include "import/ImportService.h"

#include <QHash>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace tavrin {

// The full-definition files one import left for after every thumbnail and preview, in the order
// they were queued. A file asked for first (a photo opened meanwhile) is taken before the rest;
// the latest asked for goes first, as that is the one on screen.
class FullDefinitionQueue {
public:
    using FullDefinitionWritten = ImportService::FullDefinitionWritten;
    // Which files a writer takes: the latest asked for first, only those, or only the others.
    enum class Take { any, askedFor, notAskedFor };

    void add(const LibraryAsset& asset);
    size_t size();

    // Moves the asset ahead of the others; false when it is not queued or already written.
    bool askFirst(const QUuid& assetID, FullDefinitionWritten done);

    // The next file to write and its place, taken; nothing when every file of the kind is taken.
    std::optional<std::pair<size_t, LibraryAsset>> take(Take kind);
    void finish(size_t index, std::exception_ptr error);
    // Takes the next file of the kind, writes it with `write` and finishes it with the outcome;
    // false when none is left.
    bool writeNext(Take kind, const std::function<void(const LibraryAsset&)>& write);

    // Takes back the files of a report that failed: those not taken yet are never written (a
    // caller waiting for one hears false), those being written are waited for, so that the
    // caller may then remove what they wrote.
    void withdraw(const QSet<QUuid>& assetIDs);

    // Waits until every taken file is finished; then the assets with their outcomes, in order.
    std::vector<std::pair<LibraryAsset, std::exception_ptr>> waitForTaken();

private:
    struct Entry {
        LibraryAsset asset;
        quint64 askedOrder = 0;
        bool taken = false;
        bool finished = false;
        std::exception_ptr error;
        std::vector<FullDefinitionWritten> waiters;
    };
    std::mutex mutex_;
    std::condition_variable finished_;
    std::vector<Entry> entries_;
    QHash<QUuid, size_t> indexes_;
    quint64 asked_ = 0;
};

// The queues of the running imports.
class FullDefinitionQueues {
public:
    void insert(const std::shared_ptr<FullDefinitionQueue>& queue);
    void remove(const std::shared_ptr<FullDefinitionQueue>& queue);

    // The queue that holds the asset, now asked to write it first.
    std::shared_ptr<FullDefinitionQueue> askFirst(const QUuid& assetID,
                                                  const FullDefinitionQueue::FullDefinitionWritten& done);

private:
    std::mutex mutex_;
    std::vector<std::shared_ptr<FullDefinitionQueue>> queues_;
};

} // namespace tavrin
