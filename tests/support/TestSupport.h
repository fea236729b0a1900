#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QString>
#include <QTemporaryDir>
#include <QThread>
#include <functional>
#include <gtest/gtest.h>

namespace tavrin::test {

// Points XDG_DATA_HOME (and the config and cache homes) at a fresh temporary folder for the
// life of the object, so that a test never touches the user's real data.
class TempDataHome {
public:
    TempDataHome();
    ~TempDataHome();
    TempDataHome(const TempDataHome&) = delete;
    TempDataHome& operator=(const TempDataHome&) = delete;

    QString path() const { return dir_.path(); }
    QString dataHome() const;
    // <data home>/Tavrin
    QString appDir() const;

private:
    QTemporaryDir dir_;
    QByteArray oldData_, oldConfig_, oldCache_;
};

// A GoogleTest fixture with its own data home.
class TempDataHomeTest : public ::testing::Test {
protected:
    TempDataHome home;
};

// While alive, no file of this process may grow beyond `bytes` (RLIMIT_FSIZE, with SIGXFSZ
// ignored so that a write past the limit fails with EFBIG): a full disk, without root.
class FileSizeLimit {
public:
    explicit FileSizeLimit(long long bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    long long oldSoft_ = 0;
    long long oldHard_ = 0;
    void (*oldHandler_)(int) = nullptr;
};

// Runs the event loop until `done` holds or the timeout passes; returns whether it held.
bool waitUntil(const std::function<bool()>& done, int timeoutMs = 10000);

} // namespace tavrin::test
