#include "AppTestSupport.h"
#include "TestSupport.h"
#include "app/SingleInstance.h"
#include "catalog/StorageLayout.h"
#include "core/Async.h"
#include "core/Error.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <algorithm>
#include <gtest/gtest.h>

using namespace tavrin;

namespace {

class SingleInstanceTest : public test::TempDataHomeTest {};

TEST_F(SingleInstanceTest, TheLockKeepsASecondHolderOutUntilItIsReleased) {
    const QString folder = applicationSupportDirectory();
    EXPECT_FALSE(DataFolderLock::isHeld(folder));
    auto lock = DataFolderLock::acquire(folder);
    EXPECT_TRUE(DataFolderLock::isHeld(folder));
    EXPECT_THROW(DataFolderLock::acquire(folder), Error);
    lock.reset();
    EXPECT_FALSE(DataFolderLock::isHeld(folder));
    EXPECT_NO_THROW(DataFolderLock::acquire(folder));

}

TEST_F(SingleInstanceTest, ALaterStartAsksTheRunningOneToShowItsWindow) {
    const QString folder = applicationSupportDirectory();
    // Nobody listens yet: the later start hears nothing and starts normally.
    EXPECT_FALSE(async::run(async::waitingPool(), [folder] { return askRunningInstanceToShow(folder, 500); }).result());

    int shown = 0;
    RunningInstanceServer server(folder, [&] { ++shown; });
    ASSERT_TRUE(server.isListening());
    // The request comes from another thread, as from another program, while this one runs its
    // event loop.
    const QFuture<bool> asked = async::run(async::waitingPool(), [folder] { return askRunningInstanceToShow(folder); });
    ASSERT_TRUE(test::waitUntil([&] { return asked.isFinished(); }));
    EXPECT_TRUE(asked.result());
    EXPECT_EQ(shown, 1);
}

// Where the running program listens. A data folder and a temporary folder ($TMPDIR) too deep for
// a local socket's 107 bytes: each path that cannot be used is named in the log, the program
// listens in /tmp, and a later start finds it there. A path where something else is in the way:
// named with the reason, and the next path is used.
TEST_F(SingleInstanceTest, APathThatCannotBeUsedIsNamedAndTheNextOneServes) {
    const QString deep = home.path() + QLatin1Char('/') + QString(120, QLatin1Char('d'));
    const QString longTemporary = home.path() + QLatin1Char('/') + QString(67, QLatin1Char('t'));
    ASSERT_TRUE(QDir().mkpath(deep));
    ASSERT_TRUE(QDir().mkpath(longTemporary));
    const QByteArray temporaryBefore = qgetenv("TMPDIR");
    const auto restoreTemporary = [&] {
        if (temporaryBefore.isNull()) {
            qunsetenv("TMPDIR");
        } else {
            qputenv("TMPDIR", temporaryBefore);
        }
    };
    const auto restore = qScopeGuard(restoreTemporary);
    qputenv("TMPDIR", QFile::encodeName(longTemporary));

    const QStringList paths = DataFolderLock::socketPaths(deep);
    ASSERT_EQ(paths.size(), 3);
    EXPECT_TRUE(paths[0].startsWith(deep));
    EXPECT_TRUE(paths[1].startsWith(longTemporary));
    EXPECT_TRUE(paths[2].startsWith(QStringLiteral("/tmp/")));
    EXPECT_FALSE(DataFolderLock::fitsLocalSocket(paths[0]));
    EXPECT_FALSE(DataFolderLock::fitsLocalSocket(paths[1]));
    EXPECT_TRUE(DataFolderLock::fitsLocalSocket(paths[2]));
    EXPECT_EQ(DataFolderLock::socketPaths(deep), paths);

    int shown = 0;
    const auto askFromAnotherProgram = [](const QString& folder) {
        const QFuture<bool> asked = async::run(async::waitingPool(), [folder] { return askRunningInstanceToShow(folder); });
        return test::waitUntil([&] { return asked.isFinished(); }) && asked.result();
    };
    {
        test::LogCapture log("app.tavrin.SingleInstance");
        RunningInstanceServer server(deep, [&] { ++shown; });
        ASSERT_TRUE(server.isListening());
        EXPECT_EQ(server.socketPath(), paths[2]);
        const QStringList lines = log.lines();
        ASSERT_EQ(lines.size(), 2) << lines.join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(lines[0].contains(paths[0])) << lines[0].toStdString();
        EXPECT_TRUE(lines[1].contains(paths[1])) << lines[1].toStdString();
        EXPECT_TRUE(askFromAnotherProgram(deep));
        EXPECT_EQ(shown, 1);
    }

    restoreTemporary();
    const QString folder = applicationSupportDirectory();
    const QStringList folderPaths = DataFolderLock::socketPaths(folder);
    const QString inTheWay = folderPaths.first();
    ASSERT_TRUE(QDir().mkpath(inTheWay + QStringLiteral("/inside")));
    const auto next = std::find_if(folderPaths.cbegin() + 1, folderPaths.cend(), &DataFolderLock::fitsLocalSocket);
    ASSERT_NE(next, folderPaths.cend());
    test::LogCapture log("app.tavrin.SingleInstance");
    RunningInstanceServer server(folder, [&] { ++shown; });
    ASSERT_TRUE(server.isListening());
    EXPECT_EQ(server.socketPath(), *next);
    ASSERT_FALSE(log.lines().isEmpty());
    EXPECT_TRUE(log.lines()[0].contains(inTheWay)) << log.lines()[0].toStdString();
    EXPECT_TRUE(askFromAnotherProgram(folder));
    EXPECT_EQ(shown, 2);
}

} // namespace
