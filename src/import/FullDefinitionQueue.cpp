/*
 * Keeps one import's full-definition files still to write, each entry found by asset identifier
 * through `indexes_`, with one mutex over all state and a condition variable signalled whenever
 * entries finish. A writer loops on writeNext, which takes an entry, writes it and finishes it;
 * askFirst stamps an entry with a rising counter so that take prefers it. withdraw and
 * waitForTaken block until the entries being written are finished. FullDefinitionQueues lists the
 * running imports' queues and passes askFirst to the first queue that holds the asset.
 */
#include "import/FullDefinitionQueue.h"

#include <algorithm>
#include <iterator>

namespace tavrin {

void FullDefinitionQueue::add(const LibraryAsset& asset) {
    const std::lock_guard lock(mutex_);
    // A second add of the same asset is ignored. Entries are never removed, so a stored index
    // stays valid for the queue's lifetime.
    if (indexes_.contains(asset.id)) {
        return;
    }
    indexes_.insert(asset.id, entries_.size());
    Entry entry;
    entry.asset = asset;
    entries_.push_back(std::move(entry));
}

size_t FullDefinitionQueue::size() {
    const std::lock_guard lock(mutex_);
    return entries_.size();
}

bool FullDefinitionQueue::askFirst(const QUuid& assetID, FullDefinitionWritten done) {
    const std::lock_guard lock(mutex_);
    const auto found = indexes_.constFind(assetID);
    // Unknown assets and finished entries (written or withdrawn) answer false, so the caller does
    // not wait on them.
    if (found == indexes_.constEnd() || entries_[*found].finished) {
        return false;
    }
    Entry& entry = entries_[*found];
    // An empty callback only reorders the entry and registers no waiter.
    if (done) {
        entry.waiters.push_back(std::move(done));
    }
    // A taken entry keeps its stamp. Asking again for an untaken one raises its stamp: A asked
    // (1), B asked (2), A asked again (3) makes A go before B.
    if (!entry.taken) {
        entry.askedOrder = ++asked_;
    }
    return true;
}

std::optional<std::pair<size_t, LibraryAsset>> FullDefinitionQueue::take(Take kind) {
    const std::lock_guard lock(mutex_);
    std::optional<size_t> next;
    for (size_t i = 0; i < entries_.size(); ++i) {
        const Entry& entry = entries_[i];
        if (entry.taken || (kind == Take::askedFor && entry.askedOrder == 0) ||
            (kind == Take::notAskedFor && entry.askedOrder != 0)) {
            continue;
        }
        // The strict comparison keeps the lowest index among equal stamps, so entries never asked
        // for (stamp 0) go in queue order. With Take::any and stamps 0,2,0,1, the order is index
        // 1, 3, 0, 2.
        if (!next || entry.askedOrder > entries_[*next].askedOrder) {
            next = i;
        }
    }
    if (!next) {
        return std::nullopt;
    }
    entries_[*next].taken = true;
    return std::pair{*next, entries_[*next].asset};
}

// The waiters are moved out under the lock and called after it is released, so a waiter may call
// back into the queue. Each hears true only when there is no error.
void FullDefinitionQueue::finish(size_t index, std::exception_ptr error) {
    std::vector<FullDefinitionWritten> waiters;
    {
        const std::lock_guard lock(mutex_);
        Entry& entry = entries_[index];
        entry.finished = true;
        entry.error = error;
        waiters.swap(entry.waiters);
    }
    // Wakes withdraw and waitForTaken, which wait for taken entries to finish.
    finished_.notify_all();
    for (const FullDefinitionWritten& waiter : waiters) {
        waiter(!error);
    }
}

bool FullDefinitionQueue::writeNext(Take kind, const std::function<void(const LibraryAsset&)>& write) {
    const auto next = take(kind);
    if (!next) {
        return false;
    }
    std::exception_ptr error;
    try {
        write(next->second);
    } catch (...) {
        error = std::current_exception();
    }
    finish(next->first, error);
    return true;
}

void FullDefinitionQueue::withdraw(const QSet<QUuid>& assetIDs) {
    std::vector<FullDefinitionWritten> waiters;
    {
        std::unique_lock lock(mutex_);
        for (const QUuid& id : assetIDs) {
            const auto found = indexes_.constFind(id);
            // Entries not yet taken are marked taken and finished, so no writer picks them up;
            // entries already taken are left to their writer and waited for below.
            if (found != indexes_.constEnd() && !entries_[*found].taken) {
                Entry& entry = entries_[*found];
                entry.taken = true;
                entry.finished = true;
                std::move(entry.waiters.begin(), entry.waiters.end(), std::back_inserter(waiters));
                entry.waiters.clear();
            }
        }
        // Identifiers that are not in the queue count as finished and do not hold up the wait.
        finished_.wait(lock, [&] {
            return std::all_of(assetIDs.cbegin(), assetIDs.cend(), [&](const QUuid& id) {
                const auto found = indexes_.constFind(id);
                return found == indexes_.constEnd() || entries_[*found].finished;
            });
        });
    }
    for (const FullDefinitionWritten& waiter : waiters) {
        // Withdrawn waiters hear false, after the lock is released.
        waiter(false);
    }
}

std::vector<std::pair<LibraryAsset, std::exception_ptr>> FullDefinitionQueue::waitForTaken() {
    std::unique_lock lock(mutex_);
    finished_.wait(lock, [&] {
        // Entries never taken do not hold up the wait.
        return std::all_of(entries_.cbegin(), entries_.cend(),
                           [](const Entry& entry) { return !entry.taken || entry.finished; });
    });
    std::vector<std::pair<LibraryAsset, std::exception_ptr>> outcomes;
    for (const Entry& entry : entries_) {
        // Only finished entries are reported, in the order they were added; untaken ones are
        // skipped.
        if (entry.finished) {
            outcomes.emplace_back(entry.asset, entry.error);
        }
    }
    return outcomes;
}

void FullDefinitionQueues::insert(const std::shared_ptr<FullDefinitionQueue>& queue) {
    const std::lock_guard lock(mutex_);
    queues_.push_back(queue);
}

void FullDefinitionQueues::remove(const std::shared_ptr<FullDefinitionQueue>& queue) {
    const std::lock_guard lock(mutex_);
    std::erase(queues_, queue);
}

std::shared_ptr<FullDefinitionQueue> FullDefinitionQueues::askFirst(
    const QUuid& assetID, const FullDefinitionQueue::FullDefinitionWritten& done) {
    const std::lock_guard lock(mutex_);
    for (const auto& queue : queues_) {
        // Each queue takes its own lock while this list's lock is held. The first queue that holds
        // the asset wins.
        if (queue->askFirst(assetID, done)) {
            return queue;
        }
    }
    return nullptr;
}

} // namespace tavrin
