#include "TestSupport.h"
#include "app/SingleInstance.h"
#include "catalog/StorageLayout.h"
#include "core/Async.h"
#include "core/Error.h"

#include <QDir>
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

    // A folder whose socket path would be too long for a local socket gets one elsewhere.
    const QString deep = home.path() + QLatin1Char('/') + QString(120, QLatin1Char('d'));
    EXPECT_TRUE(DataFolderLock::socketPath(folder).startsWith(folder));
    EXPECT_FALSE(DataFolderLock::socketPath(deep).startsWith(deep));
    EXPECT_EQ(DataFolderLock::socketPath(deep), DataFolderLock::socketPath(deep));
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

} // namespace
