#pragma once

#include <functional>
#include <memory>

namespace tavrin {

// Runs a store's asynchronous steps one at a time, in the order they were asked for. A step
// starts its work (on a pool, through a service, on a repository's thread) and calls the `done`
// it is handed once, on the main thread, when that work has ended and its result is published;
// the lane starts the next waiting step at once, inside that call. What may wait is the lane's
// backlog:
//   - every: every step runs, in order (edits that must all be stored);
//   - newest: at most one step waits and a newer one replaces it (reloads, whole-document saves,
//     renders: only the newest request matters);
//   - none: nothing waits; a step asked for while one runs is refused (a repair that must not
//     run twice).
// A step replaced or refused never starts and its `dropped` callback runs instead. Destroying the
// lane drops what waits without calling back (the owner is going away), and a `done` that comes
// after that does nothing.
//
// Main thread only, like the stores that own lanes.
//
// Example, a store's reloads (only the newest waiting one runs):
//
//     lane_.submit([this, request](SerialLane::Done done) {
//         async::publish(async::waitingPool(), this, [request] { return load(request); },
//                        [done](Store& store, async::Outcome<Page> page) {
//                            store.show(std::move(page));
//                            done();   // the next reload starts now
//                        });
//     }, [request] { request.finished(); });
class SerialLane {
public:
    enum class Backlog { every, newest, none };
    // Called once by the step when its work has ended; later calls do nothing.
    using Done = std::function<void()>;
    using Step = std::function<void(Done done)>;
    using Dropped = std::function<void()>;

    explicit SerialLane(Backlog backlog = Backlog::every);
    ~SerialLane();
    SerialLane(const SerialLane&) = delete;
    SerialLane& operator=(const SerialLane&) = delete;

    // Starts the step now when no step runs, else lets it wait as the backlog says. False when
    // the step is refused (backlog none while a step runs); its `dropped` has run then.
    bool submit(Step step, Dropped dropped = {});

    bool isRunning() const;
    bool hasWaiting() const;
    // Steps started since the lane was made.
    int startedCount() const;

    // The waiting steps never start; their `dropped` callbacks run, oldest first.
    void dropWaiting();
    // Starts every waiting step now, without waiting for the running one: for an owner that goes
    // away and must still hand its last requests over (they then keep the order of the service
    // they run on). The lane stays running until the step that ran before them is done.
    void startWaitingAtOnce();

private:
    struct State;
    std::shared_ptr<State> state_;
};

} // namespace tavrin
