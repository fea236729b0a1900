/*
 * Routes each save request through a `SerialLane` that keeps only the newest waiting job. Each job
 * hands its snapshot to the repository and signals the lane when the repository's result arrives.
 */
#include "learn/workflow/LearnDocumentSaveQueue.h"

#include "core/Async.h"

namespace tavrin {

LearnDocumentSaveQueue::LearnDocumentSaveQueue(std::shared_ptr<LearnRepository> repository, QObject* parent)
    : QObject(parent), repository_(std::move(repository)) {}

LearnDocumentSaveQueue::~LearnDocumentSaveQueue() {
    // Queued behind the running save on the repository's own thread, so the order holds.
    saves_.startWaitingAtOnce();
}

void LearnDocumentSaveQueue::save(LearnDocument snapshot, quint64 loadGeneration) {
    // The snapshot sits in a shared pointer captured by the job and is moved out once when the
    // lane runs it.
    auto next = std::make_shared<Snapshot>(Snapshot{std::move(snapshot), loadGeneration});
    saves_.submit([this, next](SerialLane::Done done) { submit(std::move(*next), std::move(done)); });
}

void LearnDocumentSaveQueue::submit(Snapshot snapshot, SerialLane::Done done) {
    async::whenFinished(repository_->saveDocument(std::move(snapshot.document), snapshot.loadGeneration), this,
                        [done = std::move(done)](LearnDocumentSaveQueue& queue, async::Outcome<Done> outcome) {
                            // The failure is reported, if a handler is set, and then `done()` runs
                            // either way, so the lane always moves on to the waiting snapshot.
                            if (!outcome.isSuccess() && queue.failureHandler_) {
                                queue.failureHandler_(outcome.error());
                            }
                            done();
                        });
}

} // namespace tavrin

#include "moc_LearnDocumentSaveQueue.cpp"
