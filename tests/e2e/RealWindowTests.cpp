// The program's real window on an X server, clicked through the X server as a hand clicks: the
// button goes down, stays down for about 100 ms, and comes up. These cases run only on Qt's X11
// platform (tests/e2e/xvfb/RunUnderXvfb.sh starts a virtual server for them); elsewhere they
// skip.
#include "E2ETestSupport.h"

#include "app/AppComposition.h"
#include "app/MainWindow.h"
#include "app/TavrinAppMain.h"
#include "library/ImportStore.h"
#include "review/GridKeyCommandCatcher.h"
#include "review/GridModeView.h"
#include "review/ReviewSidebarView.h"

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>

using namespace tavrin;
using namespace tavrin::e2e;

namespace {

class RealWindow : public E2ETest {
protected:
    void SetUp() override {
        if (QGuiApplication::platformName() != QStringLiteral("xcb")) {
            GTEST_SKIP() << "needs an X server (tests/e2e/xvfb/RunUnderXvfb.sh)";
        }
        if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty()) {
            GTEST_SKIP() << "needs xdotool";
        }
    }

    // Runs xdotool with the arguments; the program's events run while it works.
    static bool xdotool(const QStringList& arguments) {
        QProcess process;
        process.start(QStringLiteral("xdotool"), arguments);
        if (!process.waitForStarted(5000)) {
            return false;
        }
        const bool finished = test::waitUntil([&] { return process.state() == QProcess::NotRunning; }, 20000);
        return finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    }

    // A hand's click at the widget's centre, through the X server.
    static void heldClick(QWidget* widget) {
        const QPoint at = widget->mapToGlobal(widget->rect().center());
        // Without --sync, which waits for a move that never comes when the pointer is there.
        ASSERT_TRUE(xdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y())}));
        ASSERT_TRUE(test::waitUntil([&] { return QCursor::pos() == at; }));
        ASSERT_TRUE(xdotool({QStringLiteral("mousedown"), QStringLiteral("1")}));
        QTest::qWait(100);
        ASSERT_TRUE(xdotool({QStringLiteral("mouseup"), QStringLiteral("1")}));
    }
};

TEST_F(RealWindow, AHeldClickOnImportPhotosAsksForAFolderAndTheGridKeepsTheKeys) {
    launch();
    MainWindow* window = app->mainWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    int foldersAsked = 0;
    composition().importStore()->setFolderChooser([&]() -> std::optional<QString> {
        ++foldersAsked;
        return std::nullopt; // the panel answered with Cancel
    });
    GridModeView* grid = nullptr;
    ASSERT_TRUE(test::waitUntil([&] {
        grid = shown<GridModeView>();
        return grid != nullptr && QApplication::focusWidget() == grid->keyCatcher();
    }));
    QPushButton* import = sidebar()->importButton();
    ASSERT_TRUE(import->isVisible() && import->isEnabled());

    for (int click = 1; click <= 3; ++click) {
        SCOPED_TRACE(click);
        heldClick(import);
        EXPECT_TRUE(test::waitUntil([&] { return foldersAsked == click; })) << foldersAsked << " folder panels";
        EXPECT_TRUE(test::waitUntil([&] { return QApplication::focusWidget() == grid->keyCatcher(); }))
            << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "no focus");
    }
}

} // namespace
