#include "learn/workflow/LearnDocumentSaveQueue.h"

#include "core/Async.h"

namespace tavrin {

LearnDocumentSaveQueue::LearnDocumentSaveQueue(std::shared_ptr<LearnRepository> repository, QObject* parent)
    : QObject(parent), repository_(std::move(repository)) {}

LearnDocumentSaveQueue::~LearnDocumentSaveQueue() {
    if (waiting_) {
        // Queued behind the running save on the repository's own thread, so the order holds.
        repository_->saveDocument(std::move(waiting_->document), waiting_->loadGeneration);
    }
}

void LearnDocumentSaveQueue::save(LearnDocument snapshot, quint64 loadGeneration) {
    Snapshot next{std::move(snapshot), loadGeneration};
    if (saveRunning_) {
        waiting_ = std::move(next);
        return;
    }
    submit(std::move(next));
}

void LearnDocumentSaveQueue::submit(Snapshot snapshot) {
    saveRunning_ = true;
    ++submittedSaveCount_;
    async::whenFinished(repository_->saveDocument(std::move(snapshot.document), snapshot.loadGeneration), this,
                        [](LearnDocumentSaveQueue& queue, async::Outcome<Done> outcome) {
                            queue.saveRunning_ = false;
                            if (!outcome.isSuccess() && queue.failureHandler_) {
                                queue.failureHandler_(outcome.error());
                            }
                            if (queue.waiting_) {
                                Snapshot next = std::move(*queue.waiting_);
                                queue.waiting_.reset();
                                queue.submit(std::move(next));
                            }
                        });
}

} // namespace tavrin

#include "moc_LearnDocumentSaveQueue.cpp"
