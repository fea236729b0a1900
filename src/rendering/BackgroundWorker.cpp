#include "rendering/BackgroundWorker.h"

#include "core/Error.h"
#include "core/Logging.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>
#include <algorithm>
#include <stdexcept>

namespace tavrin {

BackgroundWorker::BackgroundWorker(int width) : width_(width) {
    if (width < 1) {
        throw std::invalid_argument("BackgroundWorker needs a width of at least 1");
    }
    queue_ = std::make_unique<QThreadPool>();
    queue_->setObjectName(QLatin1String(kApplicationIdentifier) + QStringLiteral(".background-worker"));
    queue_->setMaxThreadCount(width);
    // Utility work: below the interactive threads.
    queue_->setThreadPriority(QThread::LowPriority);
}

BackgroundWorker::~BackgroundWorker() {
    // Only workers other than the shared one are ever destroyed; their work must end first.
    queue_->waitForDone();
}

BackgroundWorker& BackgroundWorker::shared() {
    // Deliberately never destroyed: work may still run while the process exits.
    static BackgroundWorker* const worker = new BackgroundWorker(10);
    return *worker;
}

void BackgroundWorker::submit(std::function<void()> work) {
    queue_->start([work = std::move(work)] {
        try {
            work();
        } catch (...) {
            // An exception leaving a pool thread would terminate the process.
            qWarning("A background work item ended with an unhandled error: %s",
                     qPrintable(describeException(std::current_exception())));
        }
    });
}

int BackgroundWorker::imageThreadCount() const {
    const int machine = std::max(1, QThread::idealThreadCount());
    if (!queue_->contains(QThread::currentThread())) {
        return machine;
    }
    return std::max(1, machine / std::max(1, queue_->activeThreadCount()));
}

int imageThreadCount(int requested) {
    if (requested > 0) {
        return requested;
    }
    return BackgroundWorker::shared().imageThreadCount();
}

} // namespace tavrin
