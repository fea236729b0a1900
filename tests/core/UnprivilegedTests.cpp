// The unprivileged reruns of tests of files that cannot be read: the test runs where a locked
// file really cannot be read, whichever capability would have let it through.
#include "Unprivileged.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <linux/capability.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace tavrin {
namespace {

TEST(UnprivilegedRun, ALockedFileAndFolderCannotBeReadInTheTest) {
    if (test::rerunAsUnprivilegedUser()) {
        return;
    }
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile file(dir.filePath(QStringLiteral("locked.jpg")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("photo");
    file.close();
    ASSERT_TRUE(file.setPermissions({}));
    const QString folder = dir.filePath(QStringLiteral("locked"));
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/inside")));
    ASSERT_TRUE(QFile::setPermissions(folder, {}));

    EXPECT_FALSE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// A process that keeps only the capability to read and search past permission bits (a container
// that drops the other one alone) still reads a locked file: the case above must run again
// without it.
TEST(UnprivilegedRun, ARunThatKeepsOnlyTheReadOverrideRunsTheTestAgainWithoutIt) {
    if (!test::overridesPermissions() || ::prctl(PR_CAPBSET_READ, CAP_DAC_READ_SEARCH, 0, 0, 0) != 1) {
        GTEST_SKIP() << "needs root with its capabilities";
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"GTEST_TOTAL_SHARDS", "GTEST_SHARD_INDEX", "GTEST_OUTPUT"}) {
        environment.remove(QString::fromLatin1(name));
    }
    QProcess child;
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.setChildProcessModifier([] {
        if (::prctl(PR_CAPBSET_DROP, CAP_DAC_OVERRIDE, 0, 0, 0) != 0) {
            ::_exit(125);
        }
    });
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=UnprivilegedRun.ALockedFileAndFolderCannotBeReadInTheTest")});
    ASSERT_TRUE(child.waitForFinished(300000));
    const QByteArray output = child.readAll();
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test.")) << output.toStdString();
}

} // namespace
} // namespace tavrin
