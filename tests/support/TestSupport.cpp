/*
 * Sets up scoped test environments and a polling helper. TempDataHome points the three XDG home
 * variables at subfolders of a fresh temporary folder and writes the earlier values back on
 * destruction. FileSizeLimit lowers the soft RLIMIT_FSIZE and ignores SIGXFSZ, then restores both
 * on destruction. Each constructor reads the old state before changing anything. waitUntil polls a
 * condition while pumping the Qt event loop.
 */
#include "TestSupport.h"

#include <QDir>
#include <QEventLoop>

#include <csignal>
#include <stdexcept>
#include <sys/resource.h>

namespace tavrin::test {

TempDataHome::TempDataHome()
    : oldData_(qgetenv("XDG_DATA_HOME")), oldConfig_(qgetenv("XDG_CONFIG_HOME")), oldCache_(qgetenv("XDG_CACHE_HOME")) {
    // Throwing here happens before any variable is changed, and no destructor runs for a throwing
    // constructor, so nothing needs restoring.
    if (!dir_.isValid()) {
        throw std::runtime_error("cannot create a temporary folder");
    }
    QDir(dir_.path()).mkpath(QStringLiteral("data"));
    QDir(dir_.path()).mkpath(QStringLiteral("config"));
    QDir(dir_.path()).mkpath(QStringLiteral("cache"));
    qputenv("XDG_DATA_HOME", dataHome().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (dir_.path() + QStringLiteral("/config")).toLocal8Bit());
    qputenv("XDG_CACHE_HOME", (dir_.path() + QStringLiteral("/cache")).toLocal8Bit());
}

TempDataHome::~TempDataHome() {
    qputenv("XDG_DATA_HOME", oldData_);
    qputenv("XDG_CONFIG_HOME", oldConfig_);
    qputenv("XDG_CACHE_HOME", oldCache_);
}

QString TempDataHome::dataHome() const { return dir_.path() + QStringLiteral("/data"); }
QString TempDataHome::appDir() const { return dataHome() + QStringLiteral("/Tavrin"); }

FileSizeLimit::FileSizeLimit(long long bytes) {
    rlimit old{};
    if (::getrlimit(RLIMIT_FSIZE, &old) != 0) {
        throw std::runtime_error("cannot read the file size limit");
    }
    oldSoft_ = static_cast<long long>(old.rlim_cur);
    oldHard_ = static_cast<long long>(old.rlim_max);
    // With SIGXFSZ ignored, a write past the limit fails with an error instead of ending the
    // process. The old handler is kept for the destructor and for the failure path below.
    oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = old;
    // Only the soft limit changes. setrlimit refuses a soft limit above the hard limit.
    limited.rlim_cur = static_cast<rlim_t>(bytes);
    if (::setrlimit(RLIMIT_FSIZE, &limited) != 0) {
        // The destructor will not run after this throw, so the signal change is undone by hand.
        std::signal(SIGXFSZ, oldHandler_);
        throw std::runtime_error("cannot set the file size limit");
    }
}

FileSizeLimit::~FileSizeLimit() {
    rlimit old{};
    old.rlim_cur = static_cast<rlim_t>(oldSoft_);
    old.rlim_max = static_cast<rlim_t>(oldHard_);
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler_);
}

bool waitUntil(const std::function<bool()>& done, int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    // The condition is checked before the deadline, so a condition that already holds returns true
    // even with a timeout of 0.
    while (!done()) {
        if (deadline.hasExpired()) {
            return false;
        }
        // Up to 10 ms of events and a 1 ms sleep per turn let timers and queued events advance the
        // condition without a busy spin.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}

} // namespace tavrin::test
