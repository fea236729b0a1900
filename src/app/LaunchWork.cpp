/*
 * Runs the bootstrap, collects the futures of the jobs that start, and counts them down through a
 * shared counter, so `finished` runs once after the last one ends.
 */
#include "app/LaunchWork.h"

#include "core/Async.h"

#include <memory>

namespace tavrin {

void LaunchWork::run(QObject* receiver, std::function<void()> finished) const {
    if (bootstrap) {
        bootstrap();
    }
    QList<QFuture<void>> started;
    for (const Job& job : jobs) {
        if (!job) {
            continue;
        }
        try {
            started.append(job());
        } catch (...) {
            // A job reports its own failures; one that cannot even start counts as ended.
        }
    }
    // A ready future keeps `finished` asynchronous even when no job started, for example when
    // every job is empty or throws.
    if (started.isEmpty()) {
        started.append(async::ready());
    }
    auto remaining = std::make_shared<qsizetype>(started.size());
    auto done = std::make_shared<std::function<void()>>(std::move(finished));
    for (const QFuture<void>& future : started) {
        async::whenFinished(future, receiver, [remaining, done](QObject&, auto) {
            if (--*remaining == 0 && *done) {
                (*done)();
            }
        });
    }
}

} // namespace tavrin
