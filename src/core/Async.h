#pragma once

// The one way stores and services run background work and come back to the main thread.
//
//   - async::run(pool, work) runs `work` on a pool thread and returns a QFuture of its value;
//     an error the work throws travels in the future as itself (future.result() rethrows it).
//   - async::publish(pool, receiver, work, publish) runs `work` the same way, then calls
//     `publish(receiver, outcome)` on the main thread, on a later turn of its event loop,
//     only if `receiver` still exists. The returned future finishes after `publish` ran (or
//     was skipped because the receiver is gone), so callers can await "work done and shown".
//   - async::whenFinished(future, receiver, then) continues any future on the receiver's
//     thread (the main thread for a store), again only while `receiver` lives.
//   - async::runThenOnMain(pool, work, completion) is for services that report through a
//     callback instead of to a receiver: `completion(outcome)` runs on the main thread.
//   - async::runVia(post, work) is run() on an executor of the caller's own (the serial
//     executor that owns a database connection), given as the function that queues a task.
//   - LatestRequest hands out tickets; a result whose ticket is no longer the latest was
//     overtaken by a newer request and publishes nothing.
//
// Example, a store reloading a page of assets:
//
//     const auto ticket = reloads_.next();
//     return async::publish(async::waitingPool(), this,
//         [catalog = catalog_, state = searchState_] { return catalog->searchAssets(state, 200, 0); },
//         [ticket](AssetsStore& store, async::Outcome<QList<LibraryAsset>> page) {
//             if (!store.reloads_.isLatest(ticket)) return;       // a newer reload won
//             if (!page.isSuccess()) { store.post(describeException(page.error())); return; }
//             store.setVisibleAssets(std::move(page).value());
//         });

#include "core/Error.h"

#include <QCoreApplication>
#include <QFuture>
#include <QFutureWatcher>
#include <QObject>
#include <QPointer>
#include <QPromise>
#include <QThreadPool>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace tavrin {

// The outcome of a work step: success with its value, or failure with the error it raised.
template <typename T>
class WorkResult {
public:
    static WorkResult success(T value) { return WorkResult(std::move(value), nullptr); }
    static WorkResult failure(std::exception_ptr error) { return WorkResult(std::nullopt, std::move(error)); }

    bool isSuccess() const noexcept { return !error_; }
    // The value; rethrows the work's error when the work failed.
    const T& value() const& {
        rethrowIfFailed();
        return *value_;
    }
    T& value() & {
        rethrowIfFailed();
        return *value_;
    }
    T&& value() && {
        rethrowIfFailed();
        return std::move(*value_);
    }
    // Null on success.
    std::exception_ptr error() const noexcept { return error_; }

private:
    WorkResult(std::optional<T> value, std::exception_ptr error) : value_(std::move(value)), error_(std::move(error)) {}
    void rethrowIfFailed() const {
        if (error_) {
            std::rethrow_exception(error_);
        }
    }

    std::optional<T> value_;
    std::exception_ptr error_;
};

// Work that returns nothing still has an outcome.
struct Done {
    bool operator==(const Done&) const = default;
};

// Runs `work` on the calling thread and hands its outcome to `completion` once, on that same
// thread. Work returning void yields a WorkResult<Done>. An error thrown by the completion
// itself is not caught here.
template <typename Work, typename Completion>
void runCatchingResult(Work&& work, Completion&& completion) {
    using Raw = std::decay_t<std::invoke_result_t<Work&>>;
    using T = std::conditional_t<std::is_void_v<Raw>, Done, Raw>;
    std::optional<WorkResult<T>> result;
    try {
        if constexpr (std::is_void_v<Raw>) {
            work();
            result.emplace(WorkResult<T>::success(Done{}));
        } else {
            result.emplace(WorkResult<T>::success(work()));
        }
    } catch (...) {
        result.emplace(WorkResult<T>::failure(std::current_exception()));
    }
    completion(std::move(*result));
}

namespace async {

template <typename T>
using Outcome = WorkResult<T>;

// Posts `call` to the main thread's event loop; it runs after the posting call returns. Without
// an application object (only while the process ends) the call is dropped.
inline void postToMain(std::function<void()> call) {
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr) {
        return;
    }
    QMetaObject::invokeMethod(app, std::move(call), Qt::QueuedConnection);
}

// The pool for blocking calls that wait rather than compute (catalog calls, which run on the
// catalog's own thread, network requests, file copies, a wait for a render on the image worker),
// so they never hold one of the image worker's slots. Never Qt's global pool: Qt's painting
// splits large fills and image conversions over that one and waits for them on the main thread,
// so a wait parked there (on one core its only thread) would stop the window from painting. Its
// threads only wait, so there are many of them whatever the number of cores. Never destroyed:
// the end of the process does not wait for a call in flight.
QThreadPool& waitingPool();

template <typename Work>
using ResultOf = std::invoke_result_t<Work&>;

// Runs `work` through `post`, a function that queues a task (std::function<void()>) on some
// executor. The future carries the work's value, or its own exception (not the wrapper Qt puts
// around exception types it does not know).
template <typename Post, typename Work>
QFuture<ResultOf<Work>> runVia(Post&& post, Work work) {
    using R = ResultOf<Work>;
    auto promise = std::make_shared<QPromise<R>>();
    QFuture<R> future = promise->future();
    promise->start();
    std::forward<Post>(post)([promise, work = std::move(work)]() mutable {
        try {
            if constexpr (std::is_void_v<R>) {
                work();
            } else {
                promise->addResult(work());
            }
        } catch (...) {
            promise->setException(std::current_exception());
        }
        promise->finish();
    });
    return future;
}

// Runs `work` on a thread of `pool`; the future as runVia's.
template <typename Work>
QFuture<ResultOf<Work>> run(QThreadPool& pool, Work work) {
    return runVia([&pool](std::function<void()> task) { pool.start(std::move(task)); }, std::move(work));
}

// Runs `work` on a thread of `pool` and calls `completion(outcome)` once on the main thread, on
// a later turn of its event loop: never before this call has returned, even when the work ends
// at once. Work returning void gives an Outcome<Done>. Without an application object (only while
// the process ends) the completion is dropped.
template <typename Work, typename Completion>
void runThenOnMain(QThreadPool& pool, Work work, Completion completion) {
    pool.start([work = std::move(work), completion = std::move(completion)]() mutable {
        runCatchingResult(work, [&completion](auto outcome) {
            auto shared = std::make_shared<decltype(outcome)>(std::move(outcome));
            postToMain([completion = std::move(completion), shared]() mutable { completion(std::move(*shared)); });
        });
    });
}

// Runs `work` on a thread of `pool`, then `publish(receiver, outcome)` on the main thread if
// the receiver still exists. Work returning void gives an Outcome<Done>. The future finishes
// once the publication ran or was skipped; it never carries the work's error (the publication
// handles it).
template <typename Receiver, typename Work, typename Publish>
QFuture<void> publish(QThreadPool& pool, Receiver* receiver, Work work, Publish publishOnMain) {
    static_assert(std::is_base_of_v<QObject, Receiver>, "the receiver must be a QObject");
    auto promise = std::make_shared<QPromise<void>>();
    QFuture<void> future = promise->future();
    promise->start();
    QPointer<Receiver> weak(receiver);
    pool.start([weak, promise, work = std::move(work), publishOnMain = std::move(publishOnMain)]() mutable {
        runCatchingResult(work, [&](auto outcome) {
            auto shared = std::make_shared<decltype(outcome)>(std::move(outcome));
            auto deliver = [weak, promise, shared, publishOnMain = std::move(publishOnMain)]() mutable {
                if (Receiver* target = weak.data()) {
                    try {
                        publishOnMain(*target, std::move(*shared));
                    } catch (...) {
                        // A publication must handle its own errors; one that escapes is dropped
                        // rather than taking the event loop down.
                    }
                }
                promise->finish();
            };
            if (QCoreApplication::instance() == nullptr) {
                promise->finish();
                return;
            }
            QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(deliver), Qt::QueuedConnection);
        });
    });
    return future;
}

// The error of a future that finished without its value: its work never ran.
class Cancelled : public Error {
public:
    Cancelled() : Error(QStringLiteral("TavrinApp.Async"), 1, QStringLiteral("The work was cancelled.")) {}
};

// Calls `then(receiver, outcome)` on the receiver's thread once `future` has finished, if the
// receiver still exists then. Always on a later turn of that thread's event loop, also for a
// future that has already finished. Must be called on the receiver's thread (a store's: the
// main thread). A future that finished without a value gives a `Cancelled` failure.
template <typename T, typename Receiver, typename Then>
void whenFinished(QFuture<T> future, Receiver* receiver, Then then) {
    static_assert(std::is_base_of_v<QObject, Receiver>, "the receiver must be a QObject");
    auto* watcher = new QFutureWatcher<T>(receiver);
    QObject::connect(watcher, &QFutureWatcherBase::finished, receiver,
                     [watcher, receiver, then = std::move(then)]() mutable {
                         QFuture<T> done = watcher->future();
                         watcher->deleteLater();
                         runCatchingResult(
                             [&done]() -> std::conditional_t<std::is_void_v<T>, void, T> {
                                 done.waitForFinished(); // rethrows the work's error
                                 if constexpr (!std::is_void_v<T>) {
                                     if (done.resultCount() < 1) {
                                         throw Cancelled();
                                     }
                                     return done.result();
                                 }
                             },
                             [&](auto outcome) { then(*receiver, std::move(outcome)); });
                     });
    watcher->setFuture(future);
}

// A future that has already finished with `value` (or with nothing).
template <typename T>
QFuture<T> ready(T value) {
    QPromise<T> promise;
    promise.start();
    promise.addResult(std::move(value));
    promise.finish();
    return promise.future();
}
inline QFuture<void> ready() {
    QPromise<void> promise;
    promise.start();
    promise.finish();
    return promise.future();
}

} // namespace async

// Tickets for "only the latest request publishes". Main thread only: take a ticket when a
// request starts, and check it when its result comes back.
class LatestRequest {
public:
    using Ticket = quint64;
    Ticket next() noexcept { return ++latest_; }
    bool isLatest(Ticket ticket) const noexcept { return ticket == latest_; }
    // Every outstanding ticket becomes stale (for example when the store is reset).
    void invalidate() noexcept { ++latest_; }
    Ticket latest() const noexcept { return latest_; }

private:
    Ticket latest_ = 0;
};

} // namespace tavrin
