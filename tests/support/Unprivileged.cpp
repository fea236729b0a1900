#include "Unprivileged.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdio>
#include <ftw.h>
#include <grp.h>
#include <linux/capability.h>
#include <pwd.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace tavrin::test {

uid_t unprivilegedUserId() {
    bool ok = false;
    const uint chosen = qEnvironmentVariable("TAVRIN_TEST_UNPRIVILEGED_UID").toUInt(&ok);
    if (ok && chosen > 0) {
        return uid_t(chosen);
    }
    for (uid_t id = 64000; id < 65000; ++id) {
        if (::getpwuid(id) == nullptr && ::getgrgid(gid_t(id)) == nullptr) {
            return id;
        }
    }
    return 64999;
}

void removeTree(const QByteArray& path) {
    ::nftw(
        path.constData(),
        [](const char* entry, const struct stat*, int, struct FTW*) {
            ::remove(entry);
            return 0; // on with the rest
        },
        16, FTW_DEPTH | FTW_PHYS);
}

namespace {

// Whether the process holds (or may take up) the capability.
bool holdsCapability(int capability) {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3]{};
    if (::syscall(SYS_capget, &header, data) != 0) {
        return ::geteuid() == 0;
    }
    const __user_cap_data_struct& word = data[CAP_TO_INDEX(capability)];
    return ((word.effective | word.permitted) & CAP_TO_MASK(capability)) != 0;
}

} // namespace

bool overridesPermissions() {
    // Either one lets a locked file be read: the first overrides every permission bit, the
    // second those of reading files and searching folders.
    return holdsCapability(CAP_DAC_OVERRIDE) || holdsCapability(CAP_DAC_READ_SEARCH);
}

namespace {

// Whether a user that owns nothing can run this file: every folder above it searchable and the
// file executable by others. A clone in a private folder (a home of mode 0700, a mktemp folder)
// is not.
bool othersCanRun(const QString& file) {
    QByteArray path = QFile::encodeName(QFileInfo(file).absoluteFilePath());
    struct stat info {};
    if (::stat(path.constData(), &info) != 0 || (info.st_mode & S_IXOTH) == 0) {
        return false;
    }
    for (qsizetype slash = path.lastIndexOf('/'); slash > 0; slash = path.lastIndexOf('/')) {
        path.truncate(slash);
        if (::stat(path.constData(), &info) != 0 || (info.st_mode & S_IXOTH) == 0) {
            return false;
        }
    }
    return true;
}

} // namespace

bool rerunAsUnprivilegedUser() {
    if (!overridesPermissions()) {
        return false;
    }
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const uid_t uid = unprivilegedUserId();
    const gid_t gid = gid_t(uid);
    // A home of the child's own, which it may write; root removes it afterwards, by the bytes of
    // its names (a test may leave names that are not UTF-8, which Qt cannot name).
    QTemporaryDir home(QDir::tempPath() + QStringLiteral("/tavrin-unprivileged-XXXXXX"));
    const bool asOtherUser = othersCanRun(QCoreApplication::applicationFilePath());
    if (!home.isValid() || (asOtherUser && ::chown(QFile::encodeName(home.path()).constData(), uid, gid) != 0)) {
        ADD_FAILURE() << "cannot make a folder for uid " << uid;
        return true;
    }
    home.setAutoRemove(false);
    const auto removeHome = qScopeGuard([path = QFile::encodeName(home.path())] { removeTree(path); });
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The whole test in the child, whichever shard of the executable this process runs.
    for (const char* name : {"GTEST_TOTAL_SHARDS", "GTEST_SHARD_INDEX", "GTEST_OUTPUT", "XDG_RUNTIME_DIR"}) {
        environment.remove(QString::fromLatin1(name));
    }
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("TMPDIR"), home.path());

    QProcess child;
    child.setProcessEnvironment(environment);
    child.setWorkingDirectory(home.path());
    child.setProcessChannelMode(QProcess::MergedChannels);
    // Between fork and exec: only system calls. Where another user cannot reach this executable,
    // the child stays root but without the capabilities that override permission bits, so that
    // files the test makes unreadable (owned by root) are unreadable to it too.
    child.setChildProcessModifier([uid, gid, asOtherUser] {
        if (!asOtherUser) {
            if (::prctl(PR_CAPBSET_DROP, CAP_DAC_OVERRIDE, 0, 0, 0) != 0 ||
                ::prctl(PR_CAPBSET_DROP, CAP_DAC_READ_SEARCH, 0, 0, 0) != 0) {
                ::_exit(125);
            }
            return;
        }
        if (::setgroups(0, nullptr) != 0 || ::setresgid(gid, gid, gid) != 0 || ::setresuid(uid, uid, uid) != 0) {
            ::_exit(125);
        }
    });
    const QString filter = QStringLiteral("--gtest_filter=%1.%2")
                               .arg(QString::fromUtf8(test->test_suite_name()), QString::fromUtf8(test->name()));
    child.start(QCoreApplication::applicationFilePath(), {filter});
    if (!child.waitForFinished(300000)) {
        child.kill();
        child.waitForFinished();
        ADD_FAILURE() << "the run as uid " << uid << " did not end: " << child.errorString().toStdString() << "\n"
                      << child.readAll().toStdString();
        return true;
    }
    const QByteArray output = child.readAll();
    if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0 ||
        !output.contains("[  PASSED  ] 1 test.")) {
        ADD_FAILURE() << "the unprivileged run (" << (asOtherUser ? "uid " + std::to_string(uid) : std::string("root without permission overrides"))
                      << ", exit code " << child.exitCode() << ") printed:\n"
                      << output.toStdString();
    }
    return true;
}

} // namespace tavrin::test
