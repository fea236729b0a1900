#pragma once

#include <QFuture>
#include <QPromise>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <exception>
#include <type_traits>

namespace tavrin {

// The small pool on which AI analysis requests wait for the service: the queue's submissions
// and polls, and the one-image analysis. A request blocks its thread until the answer or the
// client's deadline, so it must never hold one of the image worker's threads. Never destroyed,
// so that the end of the process does not wait for a request in flight.
inline QThreadPool& aiAnalysisRequestPool() {
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool;
        // Dispatch, flush and polling have one request each at most; one more for the user's own.
        p->setMaxThreadCount(4);
        p->setObjectName(QStringLiteral("AIAnalysisRequests"));
        return p;
    }();
    return *pool;
}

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
