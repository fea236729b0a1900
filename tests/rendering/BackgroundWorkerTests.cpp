/*
 * Tests the background queue: it refuses widths below one, shares one instance of width ten, runs
 * at most its width of items at once and keeps running after an item throws. It checks the three
 * ways an item's outcome comes back: runCatchingResult on the calling thread,
 * submitReturningResult on a worker thread, and submitDeliveringOnMain later on the main thread.
 * It also checks imageThreadCount, which divides the machine's threads among the running items.
 * Atomics and semaphores hold items mid-run so the main thread can observe counts that would
 * otherwise change too quickly to check.
 */
#include "core/Error.h"
#include "rendering/BackgroundWorker.h"

#include "TestSupport.h"

#include <QCoreApplication>
#include <QSemaphore>
#include <QThread>
#include <atomic>
#include <gtest/gtest.h>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace tavrin;
using tavrin::test::waitUntil;

namespace {

// Compares against the thread of QCoreApplication::instance(), so a QCoreApplication must exist
// before this is called.
bool onMainThread() {
    return QThread::currentThread() == QCoreApplication::instance()->thread();
}

} // namespace

// Zero and negative widths throw; 1 is the smallest accepted width and is passed straight on as
// the queue's maxThreadCount.
TEST(BackgroundWorkerTest, WidthBelowOneIsRefused) {
    EXPECT_THROW(BackgroundWorker(0), std::invalid_argument);
    EXPECT_THROW(BackgroundWorker(-3), std::invalid_argument);
    BackgroundWorker one(1);
    EXPECT_EQ(one.width(), 1);
    EXPECT_EQ(one.queue().maxThreadCount(), 1);
}

// Eight threads ask for shared() at the same moment, and every one must get the same address, so
// the instance is built only once even under contention.
TEST(BackgroundWorkerTest, SharedWorkerIsOneWorkerOfWidthTen) {
    std::vector<BackgroundWorker*> seen(8, nullptr);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < seen.size(); ++i) {
        threads.emplace_back([&seen, i] { seen[i] = &BackgroundWorker::shared(); });
    }
    for (std::thread& t : threads) {
        t.join();
    }
    for (BackgroundWorker* w : seen) {
        EXPECT_EQ(w, &BackgroundWorker::shared());
    }
    EXPECT_EQ(BackgroundWorker::shared().width(), 10);
    EXPECT_EQ(BackgroundWorker::shared().queue().objectName(), "app.tavrin.background-worker");
}

TEST(BackgroundWorkerTest, ElevenLongItemsOnWidthTenRunTenAtOnce) {
    BackgroundWorker worker(10);
    QSemaphore gate;
    std::atomic<int> started{0};
    std::atomic<int> running{0};
    std::atomic<int> mostRunning{0};
    for (int i = 0; i < 11; ++i) {
        // Each item counts itself as started and running, raises mostRunning to the highest
        // running count seen, then blocks on gate. A failed compare-exchange reloads seen, so the
        // loop ends once seen is already at least now.
        worker.submit([&] {
            ++started;
            const int now = ++running;
            int seen = mostRunning.load();
            while (now > seen && !mostRunning.compare_exchange_weak(seen, now)) {
            }
            gate.acquire();
            --running;
        });
    }
    // Once ten have started, the 50 ms pause gives an eleventh item time to start if the width
    // were not enforced; started must still read 10.
    ASSERT_TRUE(waitUntil([&] { return started.load() == 10; }));
    QThread::msleep(50);
    EXPECT_EQ(started.load(), 10);

    // One permit lets one blocked item finish and frees a slot for the eleventh. The ten permits
    // that follow cover the nine remaining first items plus the eleventh.
    gate.release(1);
    ASSERT_TRUE(waitUntil([&] { return started.load() == 11; }));
    gate.release(10);
    worker.queue().waitForDone();
    // A peak of exactly 10 shows the cap was both reached and never exceeded.
    EXPECT_EQ(mostRunning.load(), 10);
    EXPECT_EQ(running.load(), 0);
}

// The first check shows the completion has already run when runCatchingResult returns, with a
// value of 42 and a null error.
TEST(BackgroundWorkerTest, RunCatchingResultHandsOverExactlyTheWorksOutcome) {
    int calls = 0;
    runCatchingResult([] { return 42; }, [&](WorkResult<int> result) {
        ++calls;
        ASSERT_TRUE(result.isSuccess());
        EXPECT_EQ(result.value(), 42);
        EXPECT_FALSE(result.error());
    });
    EXPECT_EQ(calls, 1);

    const Error* thrown = nullptr;
    runCatchingResult(
        [&]() -> QString {
            // The error is static so that the address stored in thrown stays valid after the
            // lambda exits; a non-null thrown proves the work actually ran.
            static const Error error(QStringLiteral("TavrinApp"), 7, QStringLiteral("broken"));
            thrown = &error;
            throw error;
        },
        [&](WorkResult<QString> result) {
            ++calls;
            ASSERT_FALSE(result.isSuccess());
            // Rethrowing the stored exception shows it is still an Error that keeps its code and
            // description, and value() on a failed result rethrows it.
            try {
                std::rethrow_exception(result.error());
            } catch (const Error& e) {
                EXPECT_EQ(e.code(), 7);
                EXPECT_EQ(e.description(), "broken");
            }
            EXPECT_THROW(result.value(), Error);
        });
    EXPECT_EQ(calls, 2);
    EXPECT_NE(thrown, nullptr);
}

// A std::runtime_error thrown by the work reaches the completion exactly once, on one of the
// queue's threads, and value() rethrows it with its message unchanged.
TEST(BackgroundWorkerTest, ReturningResultCompletesOnceOnTheWorkerThread) {
    BackgroundWorker worker(2);
    std::atomic<int> calls{0};
    std::atomic<bool> onWorker{false};
    std::atomic<bool> failedWithOurError{false};
    worker.submitReturningResult([]() -> int { throw std::runtime_error("decode failed"); },
                                 [&](WorkResult<int> result) {
                                     ++calls;
                                     onWorker = worker.queue().contains(QThread::currentThread());
                                     try {
                                         result.value();
                                     } catch (const std::runtime_error& e) {
                                         failedWithOurError = std::string(e.what()) == "decode failed";
                                     }
                                 });
    worker.queue().waitForDone();
    EXPECT_EQ(calls.load(), 1);
    EXPECT_TRUE(onWorker.load());
    EXPECT_TRUE(failedWithOurError.load());
}

TEST(BackgroundWorkerTest, MainThreadDeliveryRunsAfterTheSubmittingCallReturns) {
    BackgroundWorker worker(3);
    bool returned = false;
    int calls = 0;
    bool deliveredAfterReturn = false;
    bool deliveredOnMain = false;
    std::optional<int> value;
    // The callback is expected to see returned already true, even though the work finishes during
    // waitForDone, so delivery can happen neither inside submitDeliveringOnMain nor inside
    // waitForDone.
    worker.submitDeliveringOnMain([] { return 5; }, [&](WorkResult<int> result) {
        ++calls;
        deliveredAfterReturn = returned;
        deliveredOnMain = onMainThread();
        value = result.value();
    });
    // Let instant work finish before this call even counts as returned.
    worker.queue().waitForDone();
    returned = true;
    ASSERT_TRUE(waitUntil([&] { return calls > 0; }));
    EXPECT_TRUE(deliveredAfterReturn);
    EXPECT_TRUE(deliveredOnMain);
    EXPECT_EQ(value, 5);

    bool failureOnMain = false;
    bool failed = false;
    worker.submitDeliveringOnMain([]() -> int { throw Error(QStringLiteral("TavrinApp"), 1, QStringLiteral("x")); },
                                  [&](WorkResult<int> result) {
                                      failureOnMain = onMainThread();
                                      failed = !result.isSuccess();
                                  });
    ASSERT_TRUE(waitUntil([&] { return failed; }));
    EXPECT_TRUE(failureOnMain);
    // Handling any pending events once more checks that the first delivery is not repeated: calls
    // stays at 1.
    QCoreApplication::processEvents();
    EXPECT_EQ(calls, 1);
}

// On a width-1 queue the second item can only run after the first, so ranAfter shows that an
// exception escaping an item does not stop the queue.
TEST(BackgroundWorkerTest, AnEscapingErrorDoesNotStopTheQueue) {
    BackgroundWorker worker(1);
    std::atomic<bool> ranAfter{false};
    worker.submit([] { throw std::runtime_error("unhandled"); });
    worker.submit([&] { ranAfter = true; });
    worker.queue().waitForDone();
    EXPECT_TRUE(ranAfter.load());
}

// With nothing running the worker reports the machine's whole ideal thread count (at least 1), and
// a single item running alone gets the same count.
TEST(BackgroundWorkerTest, ImageCodeGetsTheMachinesShareOfARunningItem) {
    const int machine = std::max(1, QThread::idealThreadCount());
    BackgroundWorker worker(10);
    EXPECT_EQ(worker.imageThreadCount(), machine);
    EXPECT_EQ(imageThreadCount(3), 3);

    std::atomic<int> alone{0};
    worker.submit([&] { alone = worker.imageThreadCount(); });
    worker.queue().waitForDone();
    EXPECT_EQ(alone.load(), machine);

    // Ten items, each asking while all ten are running.
    QSemaphore allStarted;
    QSemaphore ask;
    QSemaphore asked;
    QSemaphore finish;
    std::mutex mutex;
    std::vector<int> counts;
    // Each item releases allStarted, then waits on ask, so no item asks until all ten are running.
    // The main thread waits on asked before releasing finish, so every answer is given while all
    // ten are still running.
    for (int i = 0; i < 10; ++i) {
        worker.submit([&] {
            allStarted.release();
            ask.acquire();
            const int n = worker.imageThreadCount();
            {
                std::lock_guard lock(mutex);
                counts.push_back(n);
            }
            asked.release();
            finish.acquire();
        });
    }
    allStarted.acquire(10);
    ask.release(10);
    asked.acquire(10);
    finish.release(10);
    worker.queue().waitForDone();
    ASSERT_EQ(counts.size(), 10u);
    for (int n : counts) {
        // With ten items running each gets the machine's count divided by ten, but never less than
        // 1: 8 threads give max(1, 0) = 1 and 20 threads give 2.
        EXPECT_EQ(n, std::max(1, machine / 10));
    }
}
