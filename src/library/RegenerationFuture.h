#pragma once

#include "core/Async.h"

#include <QFuture>
#include <QPromise>
#include <QString>
#include <functional>
#include <memory>

namespace tavrin {

// A cache regeneration that reports through a completion (`schedule` hands the completion to the
// service), as a future that finishes exactly once with the written file's path or the error.
// The completion may run on any thread, also on the calling one before `schedule` returns.
inline QFuture<QString> regenerationFuture(const std::function<void(std::function<void(WorkResult<QString>)>)>& schedule) {
    auto promise = std::make_shared<QPromise<QString>>();
    promise->start();
    QFuture<QString> future = promise->future();
    schedule([promise](WorkResult<QString> result) {
        if (result.isSuccess()) {
            promise->addResult(result.value());
        } else {
            promise->setException(result.error());
        }
        promise->finish();
    });
    return future;
}

} // namespace tavrin
