#pragma once

#include "app/AppEnvironment.h"
#include "app/TavrinCommands.h"
#include "core/Async.h"

#include <QFuture>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QThreadPool>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace tavrin {

class AppComposition;
class MainWindow;
class RunningInstanceServer;
class SettingsWindow;
class UserGuideWindow;

// The application: its three windows and the start. Until a start has succeeded nothing of the
// program exists (no store, no menu command, no root view): the main and settings windows show
// "Starting Tavrin..." or, after a failure, "Unable to start Tavrin" with the error and "Retry".
// Once a start succeeds the composition lives until the process ends. Main thread only.
class TavrinAppMain final : public QObject {
    Q_OBJECT
public:
    // Builds the environment; blocks, and runs off the main thread.
    using EnvironmentBuilder = std::function<AppEnvironment()>;

    // The application's own environment (AppEnvironment::live).
    static EnvironmentBuilder liveEnvironment();

    explicit TavrinAppMain(EnvironmentBuilder buildEnvironment = liveEnvironment(), QObject* parent = nullptr);
    ~TavrinAppMain() override;

    AppComposition* composition() const { return composition_.get(); }
    // The description of the error that ended the latest failed start; cleared only by a start
    // that succeeds.
    const std::optional<QString>& startupErrorMessage() const { return startupErrorMessage_; }
    bool isStarting() const { return startInFlight_.has_value(); }

    // Builds the environment off the main thread, then the composition on it; returns at once.
    // The future finishes once the start has ended and its outcome is shown. Does nothing when
    // the program already runs; while a start is under way, the request joins that start, so
    // one composition results however many windows or Retry presses ask. The message of an
    // earlier failure stays on screen until this start ends.
    QFuture<void> start();
    // The Retry action of the error views.
    void retryStart();

    // The windows, made on first use.
    MainWindow* mainWindow();
    SettingsWindow* settingsWindow();
    UserGuideWindow* userGuideWindow();
    // The main window's menu commands, once the program runs.
    TavrinCommands* commands() const { return commands_; }
    // Shows the window and brings it to the front.
    void showMainWindow();
    void showSettingsWindow();
    void showUserGuide();

    // The program's run, as the executable makes it: shows the main window (which starts the
    // program) and runs the event loop until quitting ends it, then gives the edits what is left
    // of their time. Closing the main window ends it whatever other window is open. Returns the
    // event loop's exit code.
    int exec();

    // Quit (Ctrl+Q, or closing the main window): with edits still being saved, the main window
    // shows "Saving edits..." and stays, closing included, until they are saved or the edit
    // saving time is over; the program then ends. Without such edits it ends at once. Ctrl+Q
    // and Ctrl+W (close the window in front) work from the start, before the menu commands
    // exist.
    void requestQuit();
    bool isQuitting() const { return isQuitting_; }
    // How long quitting waits for the edits; AppComposition::kEditSavingTimeout unless a test
    // shortens it.
    void setEditSavingTimeout(std::chrono::milliseconds timeout) { editSavingTimeout_ = timeout; }

    // At quit: network requests in flight end at once, so quitting never waits for them; the
    // edits are given what is left of their time.
    void shutdown();

    // How long the end of the process waits for the calls in flight on the waiting pool, counted
    // from the quit when the window waited for edits: a catalog write may wait out the catalog's
    // busy timeout of 5 s.
    static constexpr std::chrono::milliseconds kCallsInFlightTimeout{5000};
    // The end of the process, once the program's run is over and the windows, the stores and the
    // application object are gone: a running import ends, the calls in flight (a pick, a tag) end
    // within kCallsInFlightTimeout, then the process ends without tearing anything down under the
    // work still running (a render at the end of the edits' time, a wait for one; see
    // endProcess in core/ProcessEnd.h).
    [[noreturn]] static void endProcess(int status);

signals:
    // The composition or the error message changed.
    void startupStateChanged();

private:
    void finishStart(async::Outcome<AppEnvironment> outcome);
    void updateWindows();
    WindowCommands windowCommands();
    // Quit and Close before the menu commands exist (the start-up screens); they go when the
    // commands come, which carry the same keys.
    void addStartupCommands();

    EnvironmentBuilder buildEnvironment_;
    std::unique_ptr<AppComposition> composition_;
    std::optional<QString> startupErrorMessage_;
    std::optional<QFuture<void>> startInFlight_;
    bool isQuitting_ = false;
    // Set once quitting has waited its time for the edits.
    bool editWaitOver_ = false;
    std::chrono::milliseconds editSavingTimeout_;
    // The start-up screens' Quit and Close, until the menu commands replace them.
    QPointer<QObject> startupCommands_;
    QPointer<MainWindow> mainWindow_;
    QPointer<SettingsWindow> settingsWindow_;
    QPointer<UserGuideWindow> userGuideWindow_;
    QPointer<TavrinCommands> commands_;
    // Brings the main window to the front when Tavrin is started again over the same library.
    std::unique_ptr<RunningInstanceServer> instanceServer_;
    // The environment is built here; destroyed first, so a start still running at the end is
    // waited for before anything it would report to is gone.
    QThreadPool startupPool_;
};

} // namespace tavrin
