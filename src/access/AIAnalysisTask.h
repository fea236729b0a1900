#pragma once

#include <QFuture>
#include <QPromise>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <exception>
#include <type_traits>

namespace tavrin {

// Runs blocking work (a request of the access client) on a thread of the pool. The future
// carries the work's own exception, not the wrapper Qt puts around exceptions it does not know.
template <typename Work>
auto runAIAnalysisTask(QThreadPool* pool, Work work) -> QFuture<std::invoke_result_t<Work>> {
    using Result = std::invoke_result_t<Work>;
    return QtConcurrent::run(pool, [work = std::move(work)](QPromise<Result>& promise) {
        try {
            promise.addResult(work());
        } catch (...) {
            promise.setException(std::current_exception());
        }
    });
}

} // namespace tavrin
