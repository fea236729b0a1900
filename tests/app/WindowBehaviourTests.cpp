#include "AppTestSupport.h"
#include "app/AppComposition.h"
#include "app/AppRootView.h"
#include "app/MainWindow.h"
#include "app/RootView.h"
#include "app/StartupContentHost.h"
#include "app/TavrinAppMain.h"
#include "app/WindowDoubleClickZoomView.h"
#include "library/AppStore.h"

#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>

using namespace tavrin;

TEST(WindowDoubleClickZoom, TheTopBandOfFiftySixPointsZoomsOnADoubleClickOnly) {
    QWidget window;
    auto* zoom = new WindowDoubleClickZoomView(&window);
    window.resize(1400, 920);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    zoom->installMonitorIfNeeded();
    QWindow* handle = window.windowHandle();

    QTest::mouseClick(handle, Qt::LeftButton, {}, QPoint(300, 50));
    EXPECT_FALSE(window.isMaximized());
    QTest::mouseDClick(handle, Qt::LeftButton, {}, QPoint(300, 60));
    EXPECT_FALSE(window.isMaximized());
    QTest::mouseDClick(handle, Qt::LeftButton, {}, QPoint(300, 50));
    EXPECT_TRUE(window.isMaximized());
    // Toggles back.
    QTest::mouseDClick(handle, Qt::LeftButton, {}, QPoint(300, 10));
    EXPECT_FALSE(window.isMaximized());

    // A double click in another window never zooms this one.
    QWidget other;
    other.resize(400, 300);
    other.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));
    QTest::mouseDClick(other.windowHandle(), Qt::LeftButton, {}, QPoint(100, 10));
    EXPECT_FALSE(window.isMaximized());

    EXPECT_TRUE(WindowDoubleClickZoomView::isInZoomBand(56, 920));
    EXPECT_FALSE(WindowDoubleClickZoomView::isInZoomBand(56.5, 920));
    // A window lower than the band zooms wherever it is clicked.
    EXPECT_TRUE(WindowDoubleClickZoomView::isInZoomBand(25, 30));
}

TEST(WindowDoubleClickZoom, TheClickStillReachesTheControlUnderThePointer) {
    QWidget window;
    auto* zoom = new WindowDoubleClickZoomView(&window);
    auto* button = new QWidget(&window);
    button->setGeometry(10, 10, 100, 30);
    int doubleClicks = 0;
    class Counter : public QObject {
    public:
        explicit Counter(int& count) : count_(count) {}
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::MouseButtonDblClick) {
                ++count_;
            }
            return false;
        }

    private:
        int& count_;
    } counter(doubleClicks);
    button->installEventFilter(&counter);
    window.resize(800, 600);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    zoom->installMonitorIfNeeded();
    QTest::mouseDClick(window.windowHandle(), Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_EQ(doubleClicks, 1);
    EXPECT_TRUE(window.isMaximized());
}

namespace {

class MainWindowBehaviourTest : public test::TempDataHomeTest {
protected:
    ~MainWindowBehaviourTest() override { app.reset(); }
    test::TestEnvironment environment{home};
    std::unique_ptr<TavrinAppMain> app = std::make_unique<TavrinAppMain>([this] { return environment.build(); });
};

} // namespace

TEST_F(MainWindowBehaviourTest, TheWindowIsMaximisedOnceAndAShrunkWindowStaysSoAcrossModeSwitches) {
    app->showMainWindow();
    MainWindow* main = app->mainWindow();
    ASSERT_TRUE(test::waitUntil([&] { return main->isMaximized(); }));
    ASSERT_TRUE(test::waitUntil([&] { return app->composition() != nullptr; }));

    // The user shrinks the window.
    main->showNormal();
    main->setGeometry(40, 40, 1400, 920);
    ASSERT_TRUE(test::waitUntil([&] { return !main->isMaximized(); }));
    AppStore* store = app->composition()->appStore();
    store->setAppMode(AppMode::develop);
    store->setAppMode(AppMode::learn);
    store->setAppMode(AppMode::review);
    main->hide();
    main->show();
    // The maximise step would run on a later turn of the event loop.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_FALSE(main->isMaximized());

    // The toolbar band of the running window zooms it again.
    QTest::mouseDClick(main->windowHandle(), Qt::LeftButton, {}, QPoint(700, 30));
    EXPECT_TRUE(main->isMaximized());
}
