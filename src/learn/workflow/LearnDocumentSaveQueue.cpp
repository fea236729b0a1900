#include "learn/workflow/LearnDocumentSaveQueue.h"

#include "core/Async.h"

namespace tavrin {

LearnDocumentSaveQueue::LearnDocumentSaveQueue(std::shared_ptr<LearnRepository> repository, QObject* parent)
    : QObject(parent), repository_(std::move(repository)) {}

LearnDocumentSaveQueue::~LearnDocumentSaveQueue() {
    if (waiting_) {
        // Queued behind the running save on the repository's own thread, so the order holds.
        repository_->saveDocument(std::move(*waiting_));
    }
}

void LearnDocumentSaveQueue::save(LearnDocument snapshot) {
    if (saveRunning_) {
        waiting_ = std::move(snapshot);
        return;
    }
    submit(std::move(snapshot));
}

void LearnDocumentSaveQueue::submit(LearnDocument snapshot) {
    saveRunning_ = true;
    ++submittedSaveCount_;
    async::whenFinished(repository_->saveDocument(std::move(snapshot)), this,
                        [](LearnDocumentSaveQueue& queue, async::Outcome<Done>) {
                            // A failure is dropped: the next change writes the whole document again.
                            queue.saveRunning_ = false;
                            if (queue.waiting_) {
                                LearnDocument next = std::move(*queue.waiting_);
                                queue.waiting_.reset();
                                queue.submit(std::move(next));
                            }
                        });
}

} // namespace tavrin
