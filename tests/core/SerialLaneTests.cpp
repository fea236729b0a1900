/*
 * Drives SerialLane with steps whose done callbacks the test keeps and calls itself. The tests
 * check that steps start one at a time and in order, and how the newest and none backlogs drop or
 * refuse waiting steps. They also check how done behaves when called twice, called at once, or
 * called after the lane is gone. ManualSteps records each step's name when it starts or is
 * dropped. finish(i) calls the done of the i-th step started, so indices follow start order, not
 * submit order.
 */
#include "core/SerialLane.h"

#include <QList>
#include <QString>
#include <gtest/gtest.h>
#include <memory>

using namespace tavrin;

namespace {

// Steps whose work the test ends by hand, so that it decides when each one is done.
struct ManualSteps {
    QStringList started;
    QStringList dropped;
    QList<SerialLane::Done> running;

    // Returns what submit returns; the second callback runs when the lane drops the step instead
    // of starting it.
    bool submit(SerialLane& lane, const QString& name) {
        return lane.submit(
            [this, name](SerialLane::Done done) {
                started.append(name);
                running.append(std::move(done));
            },
            [this, name] { dropped.append(name); });
    }
    void finish(int index) { running[index](); }
};

} // namespace

TEST(SerialLaneTest, EveryStepRunsInOrderAndOnlyAfterThePreviousIsDone) {
    SerialLane lane;
    ManualSteps steps;
    for (const char* name : {"a", "b", "c"}) {
        EXPECT_TRUE(steps.submit(lane, name));
    }
    EXPECT_EQ(steps.started, QStringList{"a"});
    EXPECT_TRUE(lane.isRunning());
    EXPECT_TRUE(lane.hasWaiting());
    // Index 0 is a's done; calling it starts b before finish returns.
    steps.finish(0);
    EXPECT_EQ(steps.started, (QStringList{"a", "b"})) << "the next step starts inside the done call";
    steps.finish(0); // a second done of the same step changes nothing
    EXPECT_EQ(steps.started, (QStringList{"a", "b"}));
    steps.finish(1);
    steps.finish(2);
    EXPECT_EQ(steps.started, (QStringList{"a", "b", "c"}));
    EXPECT_FALSE(lane.isRunning());
    EXPECT_TRUE(steps.dropped.isEmpty());
    EXPECT_EQ(lane.startedCount(), 3);
}

TEST(SerialLaneTest, NewestBacklogKeepsOnlyTheLatestWaitingStep) {
    SerialLane lane(SerialLane::Backlog::newest);
    ManualSteps steps;
    for (const char* name : {"a", "b", "c", "d"}) {
        steps.submit(lane, name);
    }
    // While a runs, b waits; c then replaces b and d replaces c, so b and c are dropped and d is
    // next.
    EXPECT_EQ(steps.dropped, (QStringList{"b", "c"}));
    steps.finish(0);
    EXPECT_EQ(steps.started, (QStringList{"a", "d"}));
    steps.finish(1);
    EXPECT_FALSE(lane.isRunning());

    // Dropping what waits: the running step's done then leaves the lane idle.
    steps.submit(lane, "e");
    // e started at once on the idle lane as running[2]; f waits behind it until dropWaiting drops
    // it.
    steps.submit(lane, "f");
    lane.dropWaiting();
    EXPECT_EQ(steps.dropped, (QStringList{"b", "c", "f"}));
    steps.finish(2);
    EXPECT_FALSE(lane.isRunning());
    EXPECT_EQ(steps.started, (QStringList{"a", "d", "e"}));
}

TEST(SerialLaneTest, NoBacklogRefusesWhileAStepRuns) {
    SerialLane lane(SerialLane::Backlog::none);
    ManualSteps steps;
    EXPECT_TRUE(steps.submit(lane, "a"));
    // b is refused while a runs, and its drop callback is still called.
    EXPECT_FALSE(steps.submit(lane, "b"));
    EXPECT_EQ(steps.dropped, QStringList{"b"});
    steps.finish(0);
    EXPECT_TRUE(steps.submit(lane, "c"));
    EXPECT_EQ(steps.started, (QStringList{"a", "c"}));
}

TEST(SerialLaneTest, StepsThatEndAtOnceRunStraightThrough) {
    SerialLane lane;
    QStringList order;
    // b is submitted while a runs, so it waits. a's done starts it on the spot, and b ends itself
    // inside, all before a's body resumes.
    lane.submit([&](SerialLane::Done done) {
        order.append("a");
        // Asked for while a runs, and a is done before it returns.
        lane.submit([&](SerialLane::Done inner) {
            order.append("b");
            inner();
        });
        done();
        order.append("a returned");
    });
    EXPECT_EQ(order, (QStringList{"a", "b", "a returned"}));
    EXPECT_FALSE(lane.isRunning());
}

TEST(SerialLaneTest, WaitingStepsCanBeStartedAtOnceAndALateDoneOfAGoneLaneIsHarmless) {
    ManualSteps steps;
    auto lane = std::make_unique<SerialLane>();
    steps.submit(*lane, "a");
    steps.submit(*lane, "b");
    steps.submit(*lane, "c");
    // b and c start without waiting for a; running holds the dones of a, b and c at 0, 1 and 2.
    lane->startWaitingAtOnce();
    EXPECT_EQ(steps.started, (QStringList{"a", "b", "c"}));
    EXPECT_TRUE(lane->isRunning()) << "the lane still waits for the step that ran first";
    steps.finish(1);
    EXPECT_TRUE(lane->isRunning());
    // Only a's done, the done of the step that ran first, brings the lane to idle; c's done is
    // never called.
    steps.finish(0);
    EXPECT_FALSE(lane->isRunning());

    steps.submit(*lane, "d");
    steps.submit(*lane, "e");
    // d runs as running[3] and e waits; after the lane is destroyed, calling d's done must neither
    // start e nor drop it.
    lane.reset();
    steps.finish(3);
    EXPECT_EQ(steps.started, (QStringList{"a", "b", "c", "d"}));
    EXPECT_TRUE(steps.dropped.isEmpty()) << "a lane that goes away calls nobody back";
}
