#include "core/Async.h"

#include "TestSupport.h"

#include <QThread>
#include <atomic>
#include <optional>
#include <gtest/gtest.h>
#include <stdexcept>

namespace tavrin {
namespace {

class Receiver : public QObject {
public:
    int published = 0;
    QThread* publishedOn = nullptr;
};

TEST(Async, RunCarriesValueAndTheWorksOwnError) {
    QThreadPool pool;
    EXPECT_EQ(async::run(pool, [] { return 42; }).result(), 42);

    QFuture<int> failing = async::run(pool, []() -> int { throw std::runtime_error("disk gone"); });
    try {
        failing.waitForFinished();
        (void)failing.result();
        FAIL() << "expected the work's error";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "disk gone");
    }
}

TEST(Async, PublishRunsOnTheMainThreadAfterTheCallReturns) {
    QThreadPool pool;
    Receiver receiver;
    QFuture<void> done = async::publish(pool, &receiver, [] { return 7; },
                                        [](Receiver& r, async::Outcome<int> outcome) {
                                            r.published = outcome.value();
                                            r.publishedOn = QThread::currentThread();
                                        });
    EXPECT_EQ(receiver.published, 0);
    ASSERT_TRUE(test::waitUntil([&] { return done.isFinished(); }));
    EXPECT_EQ(receiver.published, 7);
    EXPECT_EQ(receiver.publishedOn, QCoreApplication::instance()->thread());
}

TEST(Async, PublishSkipsAGoneReceiverAndStillFinishes) {
    QThreadPool pool;
    std::atomic<bool> release{false};
    auto* receiver = new Receiver;
    bool called = false;
    QFuture<void> done = async::publish(
        pool, receiver,
        [&] {
            while (!release) QThread::msleep(1);
        },
        [&](Receiver&, async::Outcome<Done>) { called = true; });
    delete receiver;
    release = true;
    ASSERT_TRUE(test::waitUntil([&] { return done.isFinished(); }));
    EXPECT_FALSE(called);
}

TEST(Async, PublishHandsOverTheError) {
    QThreadPool pool;
    Receiver receiver;
    bool failed = false;
    QFuture<void> done = async::publish(pool, &receiver, []() -> int { throw std::runtime_error("x"); },
                                        [&](Receiver&, async::Outcome<int> outcome) { failed = !outcome.isSuccess(); });
    ASSERT_TRUE(test::waitUntil([&] { return done.isFinished(); }));
    EXPECT_TRUE(failed);
}

TEST(Async, WhenFinishedIsAlwaysLaterAndGuarded) {
    Receiver receiver;
    int seen = 0;
    async::whenFinished(async::ready(5), &receiver, [&](Receiver&, async::Outcome<int> outcome) { seen = outcome.value(); });
    EXPECT_EQ(seen, 0) << "an already finished future still continues on a later turn";
    ASSERT_TRUE(test::waitUntil([&] { return seen == 5; }));

    auto* gone = new Receiver;
    bool called = false;
    async::whenFinished(async::ready(), gone, [&](Receiver&, async::Outcome<Done>) { called = true; });
    delete gone;
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_FALSE(called);
}

TEST(Async, RunViaUsesTheCallersExecutorInOrder) {
    QList<std::function<void()>> queued;
    QFuture<int> first = async::runVia([&](std::function<void()> task) { queued.append(std::move(task)); }, [] { return 1; });
    QFuture<void> second = async::runVia([&](std::function<void()> task) { queued.append(std::move(task)); },
                                         [] { throw std::runtime_error("locked"); });
    ASSERT_EQ(queued.size(), 2);
    EXPECT_FALSE(first.isFinished()) << "nothing runs before the executor runs it";
    for (const auto& task : queued) task();
    EXPECT_EQ(first.result(), 1);
    EXPECT_THROW(second.waitForFinished(), std::runtime_error);
}

TEST(Async, RunThenOnMainCompletesOnTheMainThreadAfterTheCallReturns) {
    QThreadPool pool;
    bool returned = false;
    bool completedAfterReturn = false;
    QThread* completedOn = nullptr;
    std::optional<bool> succeeded;
    async::runThenOnMain(pool, []() -> int { throw std::runtime_error("x"); }, [&](async::Outcome<int> outcome) {
        completedAfterReturn = returned;
        completedOn = QThread::currentThread();
        succeeded = outcome.isSuccess();
    });
    pool.waitForDone();
    returned = true;
    ASSERT_TRUE(test::waitUntil([&] { return succeeded.has_value(); }));
    EXPECT_TRUE(completedAfterReturn);
    EXPECT_EQ(completedOn, QCoreApplication::instance()->thread());
    EXPECT_FALSE(*succeeded);
}

TEST(Async, AFutureThatEndsWithoutItsValueContinuesAsCancelled) {
    Receiver receiver;
    std::optional<bool> cancelled;
    QFuture<int> never;
    {
        QPromise<int> promise;
        never = promise.future();
        promise.start();
    } // dropped unfulfilled: Qt cancels and finishes it
    async::whenFinished(never, &receiver, [&](Receiver&, async::Outcome<int> outcome) {
        try {
            (void)outcome.value();
            cancelled = false;
        } catch (const async::Cancelled&) {
            cancelled = true;
        }
    });
    ASSERT_TRUE(test::waitUntil([&] { return cancelled.has_value(); }));
    EXPECT_TRUE(*cancelled);
}

TEST(Async, OnlyTheLatestTicketPublishes) {
    LatestRequest requests;
    const auto first = requests.next();
    const auto second = requests.next();
    EXPECT_FALSE(requests.isLatest(first));
    EXPECT_TRUE(requests.isLatest(second));
    requests.invalidate();
    EXPECT_FALSE(requests.isLatest(second));
}

} // namespace
} // namespace tavrin
