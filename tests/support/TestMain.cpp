// The main of every test executable: a Qt application object (offscreen for widget tests),
// and a process-wide temporary data home so that nothing can reach the user's real files.
#include "core/ProcessEnd.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#ifdef TAVRIN_TEST_GUI
#include <QApplication>
using TestApplication = QApplication;
#else
#include <QCoreApplication>
using TestApplication = QCoreApplication;
#endif

namespace {

int runTests(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    qputenv("XDG_DATA_HOME", (home.path() + QStringLiteral("/data")).toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/config")).toLocal8Bit());
    qputenv("XDG_CACHE_HOME", (home.path() + QStringLiteral("/cache")).toLocal8Bit());
    TestApplication app(argc, argv);
    TestApplication::setOrganizationName(QStringLiteral("Tavrin"));
    TestApplication::setApplicationName(QStringLiteral("Tavrin"));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

} // namespace

// Ends as the program does: work a test left on the shared background worker may still run, and
// must not meet static destructors.
int main(int argc, char** argv) { tavrin::endProcess(runTests(argc, argv)); }
