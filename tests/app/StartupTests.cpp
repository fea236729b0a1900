#include "access/AccessAPIClient.h"
#include "app/AppComposition.h"
#include "app/MainWindow.h"
#include "app/SettingsWindow.h"
#include "app/StartupContentHost.h"
#include "app/StartupErrorView.h"
#include "app/StartupLoadingView.h"
#include "app/TavrinAppMain.h"
#include "app/UserGuideWindow.h"
#include "AppTestSupport.h"
#include "library/AccessStore.h"
#include "library/AppStore.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QLabel>
#include <QPushButton>
#include <QTcpServer>
#include <QTest>
#include <atomic>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>

using namespace tavrin;

namespace {

// An environment builder the test steers: it can be held at its start, fail with a given text,
// or build the test's environment; it counts its runs.
class SteeredBuilder {
public:
    explicit SteeredBuilder(const test::TestEnvironment& environment) : environment_(environment) {}

    TavrinAppMain::EnvironmentBuilder builder() {
        return [this] {
            std::unique_lock lock(mutex_);
            ++runs_;
            entered_.notify_all();
            released_.wait(lock, [this] { return !held_; });
            if (failure_) {
                throw Error(kAppErrorDomain, 1, *failure_);
            }
            lock.unlock();
            return environment_.build();
        };
    }

    void hold() {
        const std::lock_guard lock(mutex_);
        held_ = true;
    }
    void release() {
        const std::lock_guard lock(mutex_);
        held_ = false;
        released_.notify_all();
    }
    void failWith(std::optional<QString> text) {
        const std::lock_guard lock(mutex_);
        failure_ = std::move(text);
    }
    int runs() {
        const std::lock_guard lock(mutex_);
        return runs_;
    }

private:
    const test::TestEnvironment& environment_;
    std::mutex mutex_;
    std::condition_variable entered_;
    std::condition_variable released_;
    bool held_ = false;
    std::optional<QString> failure_;
    int runs_ = 0;
};

class StartupTest : public test::TempDataHomeTest {
protected:
    ~StartupTest() override {
        // A start the test left waiting must end before the application goes.
        builder.release();
        app.reset();
    }

    void finish(QFuture<void> start) {
        ASSERT_TRUE(test::waitUntil([&] { return start.isFinished(); }));
    }

    static QString shownError(StartupContentHost* host) {
        return host->errorView() != nullptr ? host->errorView()->message() : QStringLiteral("<no error view>");
    }

    test::TestEnvironment environment{home};
    SteeredBuilder builder{environment};
    std::unique_ptr<TavrinAppMain> app = std::make_unique<TavrinAppMain>(builder.builder());
};

} // namespace

TEST_F(StartupTest, TheMainWindowStartsTheProgramWhenShownAndBothWindowsFollow) {
    builder.hold();
    // The settings window opened first shows the loading view and starts nothing.
    SettingsWindow* settings = app->settingsWindow();
    settings->show();
    EXPECT_NE(settings->contentHost()->loadingView(), nullptr);
    EXPECT_EQ(settings->minimumSize(), QSize(760, 720));
    EXPECT_FALSE(app->isStarting());

    MainWindow* main = app->mainWindow();
    EXPECT_EQ(main->minimumSize(), QSize(1400, 920));
    main->show();
    EXPECT_TRUE(app->isStarting());
    ASSERT_NE(main->contentHost()->loadingView(), nullptr);
    EXPECT_EQ(main->contentHost()->loadingView()->findChild<QLabel*>("startupText")->text(), "Starting Tavrin...");
    EXPECT_EQ(app->composition(), nullptr);

    builder.release();
    ASSERT_TRUE(test::waitUntil([&] { return app->composition() != nullptr; }));
    EXPECT_NE(main->contentHost()->content(), nullptr);
    EXPECT_NE(settings->contentHost()->content(), nullptr);
    EXPECT_EQ(main->contentHost()->loadingView(), nullptr);
    EXPECT_EQ(app->composition()->appStore()->statusMessage(), "Ready");

    // Every later start, from a window shown again, does nothing: one composition.
    AppComposition* composition = app->composition();
    main->hide();
    main->show();
    const QFuture<void> again = app->start();
    EXPECT_TRUE(again.isFinished());
    EXPECT_EQ(app->composition(), composition);
    EXPECT_EQ(builder.runs(), 1);
}

TEST_F(StartupTest, ARetryKeepsThePreviousMessageUntilItEnds) {
    builder.failWith("The catalog could not be opened.");
    app->mainWindow();
    SettingsWindow* settings = app->settingsWindow();
    finish(app->start());
    EXPECT_EQ(app->startupErrorMessage(), "The catalog could not be opened.");
    EXPECT_EQ(shownError(app->mainWindow()->contentHost()), "The catalog could not be opened.");
    EXPECT_EQ(shownError(settings->contentHost()), "The catalog could not be opened.");
    EXPECT_EQ(app->mainWindow()->contentHost()->errorView()->findChild<QLabel*>("startupErrorTitle")->text(),
              "Unable to start Tavrin");

    // Retry from the settings window: the old message stays while the new start runs.
    builder.failWith("The metadata engine library cannot be located at /x.");
    builder.hold();
    settings->show();
    QTest::mouseClick(settings->contentHost()->errorView()->retryButton(), Qt::LeftButton);
    EXPECT_TRUE(app->isStarting());
    ASSERT_TRUE(test::waitUntil([&] { return builder.runs() == 2; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(app->startupErrorMessage(), "The catalog could not be opened.");
    EXPECT_EQ(shownError(app->mainWindow()->contentHost()), "The catalog could not be opened.");
    builder.release();
    ASSERT_TRUE(test::waitUntil([&] { return !app->isStarting(); }));
    EXPECT_EQ(shownError(app->mainWindow()->contentHost()), "The metadata engine library cannot be located at /x.");
    EXPECT_EQ(shownError(settings->contentHost()), "The metadata engine library cannot be located at /x.");

    // A retry that succeeds clears the message and shows the program.
    builder.failWith(std::nullopt);
    app->mainWindow()->contentHost()->errorView()->retryButton()->click();
    ASSERT_TRUE(test::waitUntil([&] { return app->composition() != nullptr; }));
    EXPECT_EQ(app->startupErrorMessage(), std::nullopt);
    EXPECT_NE(app->mainWindow()->contentHost()->content(), nullptr);
    EXPECT_EQ(app->mainWindow()->contentHost()->errorView(), nullptr);
}

TEST_F(StartupTest, ASecondStartWhileOneRunsJoinsIt) {
    builder.hold();
    const QFuture<void> first = app->start();
    app->retryStart();
    const QFuture<void> second = app->start();
    ASSERT_TRUE(test::waitUntil([&] { return builder.runs() == 1; }));
    builder.release();
    finish(second);
    EXPECT_TRUE(first.isFinished());
    EXPECT_NE(app->composition(), nullptr);
    EXPECT_EQ(builder.runs(), 1);
}

TEST_F(StartupTest, TheErrorIsShownAsPlainText) {
    builder.failWith("<b>settings.json</b> & more");
    finish(app->start());
    StartupErrorView* view = app->mainWindow()->contentHost()->errorView();
    ASSERT_NE(view, nullptr);
    const QLabel* message = view->findChild<QLabel*>("startupErrorMessage");
    EXPECT_EQ(message->textFormat(), Qt::PlainText);
    EXPECT_EQ(message->text(), "<b>settings.json</b> & more");
}

TEST_F(StartupTest, TheUserGuideWorksBeforeTheStartAndIsOneWindow) {
    builder.hold();
    app->showUserGuide();
    UserGuideWindow* guide = app->userGuideWindow();
    EXPECT_TRUE(guide->isVisible());
    EXPECT_EQ(guide->windowTitle(), "User Guide");
    EXPECT_EQ(guide->minimumSize(), QSize(980, 760));
    app->showUserGuide();
    EXPECT_EQ(app->userGuideWindow(), guide);
    EXPECT_EQ(builder.runs(), 0);
    builder.release();
}

// Before the program runs (its start still going, or failed for want of a data folder), Ctrl+Q
// ends it, as Ctrl+W on the main window does, whatever other window is open; Escape and Ctrl+W
// close the settings window alone.
TEST_F(StartupTest, TheStartupScreensAnswerCtrlQAndCtrlWAndTheProgramEnds) {
    const QByteArray home = qgetenv("HOME");
    const QByteArray dataHome = qgetenv("XDG_DATA_HOME");
    for (const bool failed : {false, true}) {
        for (const Qt::Key key : {Qt::Key_Q, Qt::Key_W}) {
            SCOPED_TRACE(std::string(failed ? "Unable to start" : "Starting") + (key == Qt::Key_Q ? ", Ctrl+Q" : ", Ctrl+W"));
            builder.release();
            app = std::make_unique<TavrinAppMain>(builder.builder());
            if (failed) {
                qunsetenv("HOME");
                qunsetenv("XDG_DATA_HOME");
            } else {
                builder.hold();
            }
            const test::ProgramRun run = test::runProgram(*app, [&] {
                MainWindow* main = app->mainWindow();
                StartupContentHost* host = main->contentHost();
                ASSERT_TRUE(test::waitUntil([&] { return failed ? host->errorView() != nullptr : host->loadingView() != nullptr; }));
                if (failed) {
                    EXPECT_TRUE(shownError(host).contains(QStringLiteral("neither HOME nor XDG_DATA_HOME")));
                }
                SettingsWindow* settings = app->settingsWindow();
                for (const auto& [closing, modifiers] : {std::pair(Qt::Key_Escape, Qt::NoModifier),
                                                         std::pair(Qt::Key_W, Qt::ControlModifier)}) {
                    app->showSettingsWindow();
                    ASSERT_TRUE(QTest::qWaitForWindowActive(settings));
                    QTest::keyClick(settings, closing, modifiers);
                    EXPECT_FALSE(settings->isVisible());
                    // The main window takes the keys back.
                    ASSERT_TRUE(QTest::qWaitForWindowActive(main));
                }
                // The program ends whatever other window is open.
                app->showUserGuide();
                main->activateWindow();
                ASSERT_TRUE(QTest::qWaitForWindowActive(main));
                QTest::keyClick(main, key, Qt::ControlModifier);
            }, 10000);
            qputenv("HOME", home);
            qputenv("XDG_DATA_HOME", dataHome);
            EXPECT_TRUE(run.endedByItself);
            EXPECT_EQ(run.exitCode, 0);
            EXPECT_EQ(app->composition(), nullptr);
            builder.release();
            app.reset();
        }
    }
}

TEST_F(StartupTest, QuittingDoesNotWaitForARequestInFlight) {
    // A service that takes the connection and never answers.
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
    const QString silentURL = QStringLiteral("http://127.0.0.1:%1/v1/").arg(silent.serverPort());
    environment.factories.accessClient = [silentURL](const QString&) {
        return std::make_shared<AccessAPIClient>(silentURL, std::chrono::seconds(60));
    };
    finish(app->start());
    ASSERT_NE(app->composition(), nullptr);

    bool checked = false;
    app->composition()->accessStore()->refreshServiceStatus([&] { checked = true; });
    ASSERT_TRUE(test::waitUntil([&] { return silent.hasPendingConnections(); }));

    QElapsedTimer clock;
    clock.start();
    app->shutdown();
    ASSERT_TRUE(test::waitUntil([&] { return checked; }, 5000));
    EXPECT_LT(clock.elapsed(), 5000);
    EXPECT_EQ(app->composition()->accessStore()->account().connectionStatus, ConnectionStatus::unavailable);
}
