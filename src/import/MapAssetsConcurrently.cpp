// The concurrent map that runs a phase over a batch: every asset at once on the worker, or a few at
// a time in turn.
#include "import/ImportService.h"

#include "core/Error.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace tavrin {

QList<LibraryAsset> ImportService::mapAssetsConcurrently(
    const QList<LibraryAsset>& assets, const std::function<LibraryAsset(const LibraryAsset&)>& operation) const {
    std::exception_ptr firstError;
    std::vector<StepOutcome> outcomes = runConcurrently(assets, operation, &firstError);
    if (firstError) {
        std::rethrow_exception(firstError);
    }
    QList<LibraryAsset> results;
    results.reserve(assets.size());
    for (auto& outcome : outcomes) {
        if (!outcome.result) {
            throw Error(kAppErrorDomain, 1, QStringLiteral("A worker task did not return an asset."));
        }
        results.append(std::move(*outcome.result));
    }
    return results;
}

std::vector<ImportService::StepOutcome> ImportService::runConcurrently(
    const QList<LibraryAsset>& assets, const std::function<LibraryAsset(const LibraryAsset&)>& operation,
    std::exception_ptr* firstError, const StepTurns& turns, qsizetype* started) const {
    const qsizetype count = assets.size();
    std::vector<StepOutcome> outcomes(static_cast<size_t>(count));
    if (started != nullptr) {
        *started = count;
    }
    if (count == 0) {
        return outcomes;
    }
    if (count == 1) {
        try {
            outcomes.front().result = operation(assets.front());
        } catch (...) {
            outcomes.front().error = std::current_exception();
            *firstError = outcomes.front().error;
        }
        return outcomes;
    }
    // The elements are taken in order by `width` runners: this thread and runners offered to the
    // worker, whichever come. The call makes progress even when all worker threads are busy,
    // including with the caller itself, and waits only for elements that are actually running.
    // Once every runner has had its first element, `stopBeforeNext` may end the taking: the
    // elements not taken then are not started at all.
    struct Group {
        explicit Group(qsizetype n) : total(n), outcomes(static_cast<size_t>(n)) {}
        // Read by runners that come late, after the caller has moved the outcomes out.
        const qsizetype total;
        std::mutex mutex;
        std::condition_variable done;
        std::vector<StepOutcome> outcomes;
        qsizetype next = 0;
        qsizetype finished = 0;
        qsizetype runners = 0;
        bool stopped = false;
        std::exception_ptr firstError;
        QList<LibraryAsset> inputs;
        std::function<LibraryAsset(const LibraryAsset&)> operation;
        std::function<bool()> stopBeforeNext;
    };
    auto group = std::make_shared<Group>(count);
    group->inputs = assets;
    group->operation = operation;
    group->stopBeforeNext = turns.stopBeforeNext;
    group->runners = turns.width > 0 ? std::min(turns.width, count) : count;
    const auto runner = [](const std::shared_ptr<Group>& g) {
        const qsizetype total = g->total;
        for (;;) {
            qsizetype index = 0;
            {
                // Taken under the lock, so that nothing starts once the caller has stopped waiting.
                const std::lock_guard lock(g->mutex);
                if (g->stopped || g->next >= total) {
                    return;
                }
                if (g->next >= g->runners && g->stopBeforeNext && g->stopBeforeNext()) {
                    g->stopped = true;
                    g->done.notify_all();
                    return;
                }
                index = g->next++;
            }
            std::optional<LibraryAsset> result;
            std::exception_ptr error;
            try {
                // at(): a non-const subscript would detach the shared list from several threads at once.
                result = g->operation(g->inputs.at(index));
            } catch (...) {
                error = std::current_exception();
            }
            const std::lock_guard lock(g->mutex);
            if (error && !g->firstError) {
                g->firstError = error;
            }
            g->outcomes[static_cast<size_t>(index)] = StepOutcome{std::move(result), error};
            ++g->finished;
            g->done.notify_all();
        }
    };
    for (qsizetype i = 1; i < group->runners; ++i) {
        worker_->submit([group, runner] { runner(group); });
    }
    runner(group);
    std::unique_lock lock(group->mutex);
    group->done.wait(lock, [&] { return group->finished == group->next && (group->stopped || group->next == count); });
    *firstError = group->firstError;
    if (started != nullptr) {
        *started = group->next;
    }
    return std::move(group->outcomes);
}

} // namespace tavrin
