#include "TestSupport.h"
#include "core/DateTimeFormatting.h"
#include "core/Debouncer.h"

#include <QElapsedTimer>
#include <QTimeZone>
#include <gtest/gtest.h>

using namespace tavrin;
using namespace std::chrono_literals;

namespace {

void spin(int ms) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
}

} // namespace

TEST(DebouncerTest, BurstRunsOnceWithTheLastValue) {
    Debouncer<int> debouncer(60ms);
    QList<int> seen;
    QElapsedTimer sinceLast;
    qint64 delayAfterLast = -1;
    for (int value : {1, 2, 3}) {
        debouncer.schedule(value, [&](const int& v) {
            seen.append(v);
            delayAfterLast = sinceLast.elapsed();
        });
        sinceLast.start();
        spin(10);
    }
    ASSERT_TRUE(test::waitUntil([&] { return !seen.isEmpty(); }, 2000));
    spin(80);
    EXPECT_EQ(seen, QList<int>{3});
    // Counted from the last schedule (about 60 ms), not the first (which would leave about 40);
    // the margin absorbs timer jitter on a loaded machine.
    EXPECT_GE(delayAfterLast, 50);
    EXPECT_FALSE(debouncer.isPending());
}

TEST(DebouncerTest, CancelStopsThePendingActionAndLaterSchedulesWork) {
    Debouncer<> debouncer(20ms);
    int runs = 0;
    debouncer.schedule([&] { ++runs; });
    debouncer.cancel();
    spin(50);
    EXPECT_EQ(runs, 0);
    debouncer.schedule([&] { ++runs; });
    EXPECT_TRUE(test::waitUntil([&] { return runs == 1; }, 2000));
}

TEST(DebouncerTest, ZeroDelayRunsOnTheNextTurnOfTheEventLoop) {
    Debouncer<QString> debouncer(0ms);
    QString seen;
    debouncer.schedule(QStringLiteral("now"), [&](const QString& v) { seen = v; });
    EXPECT_TRUE(seen.isEmpty());
    EXPECT_TRUE(test::waitUntil([&] { return seen == "now"; }, 2000));
}

TEST(DebouncerTest, PendingActionOutlivesItsOwner) {
    int runs = 0;
    {
        Debouncer<> debouncer(10ms);
        debouncer.schedule([&] { ++runs; });
    }
    EXPECT_TRUE(test::waitUntil([&] { return runs == 1; }, 2000));
}

TEST(DateTimeFormatterTest, MediumDateAndShortTimeInTheGivenLocaleAndZone) {
    const QDateTime instant(QDate(2026, 12, 14), QTime(8, 1), QTimeZone::utc());
    const DateTimeFormatter us(QLocale(QLocale::English, QLocale::UnitedStates), QTimeZone::utc());
    QString text = us.string(instant);
    text.replace(QChar(0x202F), ' ');
    EXPECT_EQ(text, "Dec 14, 2026, 8:01 AM");

    const DateTimeFormatter berlin(QLocale(QLocale::English, QLocale::UnitedStates), QTimeZone("Europe/Berlin"));
    EXPECT_TRUE(berlin.string(instant).startsWith("Dec 14, 2026, 9:01")) << berlin.string(instant).toStdString();

    const DateTimeFormatter german(QLocale(QLocale::German, QLocale::Germany), QTimeZone::utc());
    EXPECT_FALSE(german.datePattern().contains("dddd"));
    EXPECT_TRUE(german.string(instant).contains("2026"));

    EXPECT_EQ(&sharedDateTimeFormatter(), &sharedDateTimeFormatter());
    EXPECT_EQ(sharedDateTimeFormatter().string(instant), sharedDateTimeFormatter().string(instant));
}
