#include "core/Async.h"

#include "TestSupport.h"

#include <QThread>
#include <atomic>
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
