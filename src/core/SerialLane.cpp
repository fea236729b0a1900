#include "core/SerialLane.h"

#include <cstdint>
#include <deque>
#include <utility>

namespace tavrin {

namespace {

struct Item {
    SerialLane::Step step;
    SerialLane::Dropped dropped;
};

void drop(Item& item) {
    if (item.dropped) {
        item.dropped();
    }
}

} // namespace

struct SerialLane::State {
    explicit State(Backlog b) : backlog(b) {}

    const Backlog backlog;
    bool running = false;
    // Tells the `done` of the running step from that of a step started at once by
    // startWaitingAtOnce, which must not start anything.
    std::uint64_t runningStep = 0;
    std::uint64_t lastStep = 0;
    std::deque<Item> waiting;
    int started = 0;

    static void start(const std::shared_ptr<State>& state, Item item) {
        state->running = true;
        const std::uint64_t number = ++state->lastStep;
        state->runningStep = number;
        ++state->started;
        std::weak_ptr<State> weak = state;
        auto called = std::make_shared<bool>(false);
        // The step may call done before it returns; the next step then starts inside this call.
        Step step = std::move(item.step);
        step([weak, number, called] {
            if (*called) {
                return;
            }
            *called = true;
            const std::shared_ptr<State> lane = weak.lock();
            if (lane && lane->runningStep == number) {
                startNext(lane);
            }
        });
    }

    static void startNext(const std::shared_ptr<State>& state) {
        if (state->waiting.empty()) {
            state->running = false;
            state->runningStep = 0;
            return;
        }
        Item next = std::move(state->waiting.front());
        state->waiting.pop_front();
        start(state, std::move(next));
    }
};

SerialLane::SerialLane(Backlog backlog) : state_(std::make_shared<State>(backlog)) {}

SerialLane::~SerialLane() = default;

bool SerialLane::submit(Step step, Dropped dropped) {
    Item item{std::move(step), std::move(dropped)};
    if (!state_->running) {
        State::start(state_, std::move(item));
        return true;
    }
    switch (state_->backlog) {
    case Backlog::every:
        state_->waiting.push_back(std::move(item));
        return true;
    case Backlog::newest:
        // The step that waited is replaced; it hears of it after the newer one has taken its place.
        if (!state_->waiting.empty()) {
            Item replaced = std::move(state_->waiting.front());
            state_->waiting.clear();
            state_->waiting.push_back(std::move(item));
            drop(replaced);
        } else {
            state_->waiting.push_back(std::move(item));
        }
        return true;
    case Backlog::none:
        drop(item);
        return false;
    }
    return false;
}

bool SerialLane::isRunning() const { return state_->running; }

bool SerialLane::hasWaiting() const { return !state_->waiting.empty(); }

int SerialLane::startedCount() const { return state_->started; }

void SerialLane::dropWaiting() {
    std::deque<Item> dropped;
    dropped.swap(state_->waiting);
    for (Item& item : dropped) {
        drop(item);
    }
}

void SerialLane::startWaitingAtOnce() {
    std::deque<Item> waiting;
    waiting.swap(state_->waiting);
    for (Item& item : waiting) {
        ++state_->started;
        // Their `done` ends nothing: the lane waits for the step that ran before them.
        item.step([] {});
    }
}

} // namespace tavrin
