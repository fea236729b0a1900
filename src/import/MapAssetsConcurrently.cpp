// The concurrent map that runs a phase over a batch: every asset at once on the worker.
#include "import/ImportService.h"

#include "core/Error.h"

#include <atomic>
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
    std::exception_ptr* firstError) const {
    const qsizetype count = assets.size();
    std::vector<StepOutcome> outcomes(static_cast<size_t>(count));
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
    // Every element is offered to the worker and also taken up by this thread in order, whichever
    // comes first: the call makes progress even when all worker threads are busy, including with
    // the caller itself, and waits only for elements that are actually running.
    struct Group {
        explicit Group(qsizetype n) : claimed(static_cast<size_t>(n)), outcomes(static_cast<size_t>(n)) {}
        std::vector<std::atomic<bool>> claimed;
        std::mutex mutex;
        std::condition_variable done;
        std::vector<StepOutcome> outcomes;
        qsizetype finished = 0;
        std::exception_ptr firstError;
        QList<LibraryAsset> inputs;
        std::function<LibraryAsset(const LibraryAsset&)> operation;
    };
    auto group = std::make_shared<Group>(count);
    group->inputs = assets;
    group->operation = operation;
    const auto runChild = [](const std::shared_ptr<Group>& g, qsizetype index) {
        if (g->claimed[static_cast<size_t>(index)].exchange(true)) {
            return;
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
    };
    for (qsizetype i = 1; i < count; ++i) {
        worker_->submit([group, i, runChild] { runChild(group, i); });
    }
    for (qsizetype i = 0; i < count; ++i) {
        runChild(group, i);
    }
    std::unique_lock lock(group->mutex);
    group->done.wait(lock, [&] { return group->finished == count; });
    *firstError = group->firstError;
    return std::move(group->outcomes);
}

} // namespace tavrin
