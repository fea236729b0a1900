#include "app/TavrinAppMain.h"

#include "app/AppComposition.h"
#include "app/MainWindow.h"
#include "app/SettingsWindow.h"
#include "app/SingleInstance.h"
#include "app/StartupContentHost.h"
#include "app/UserGuideWindow.h"
#include "core/Error.h"
#include "core/ProcessEnd.h"
#include "library/ImportStore.h"
#include "settings/UserGuideView.h"

#include <QAction>
#include <QApplication>
#include <QTimer>
#include <algorithm>
#include <optional>

namespace tavrin {

TavrinAppMain::EnvironmentBuilder TavrinAppMain::liveEnvironment() {
    return [] { return AppEnvironment::live(); };
}

TavrinAppMain::TavrinAppMain(EnvironmentBuilder buildEnvironment, QObject* parent)
    : QObject(parent), buildEnvironment_(std::move(buildEnvironment)),
      editSavingTimeout_(AppComposition::kEditSavingTimeout) {
    startupPool_.setObjectName(QStringLiteral("AppStartup"));
    startupPool_.setMaxThreadCount(1);
}

TavrinAppMain::~TavrinAppMain() {
    // Views go before the stores they show.
    delete userGuideWindow_.data();
    delete settingsWindow_.data();
    delete mainWindow_.data();
    startupPool_.waitForDone();
    shutdown();
}

QFuture<void> TavrinAppMain::start() {
    if (composition_) {
        return async::ready();
    }
    if (startInFlight_) {
        return *startInFlight_;
    }
    startInFlight_ = async::publish(
        startupPool_, this, [build = buildEnvironment_] { return build(); },
        [](TavrinAppMain& app, async::Outcome<AppEnvironment> outcome) { app.finishStart(std::move(outcome)); });
    return *startInFlight_;
}

void TavrinAppMain::retryStart() { start(); }

void TavrinAppMain::finishStart(async::Outcome<AppEnvironment> outcome) {
    startInFlight_.reset();
    if (outcome.isSuccess()) {
        if (const auto& lock = outcome.value().dataFolderLock) {
            const QPointer<TavrinAppMain> app(this);
            instanceServer_ = std::make_unique<RunningInstanceServer>(lock->folder(), [app] {
                if (app) {
                    app->showMainWindow();
                }
            });
        }
        auto composition = std::make_unique<AppComposition>(std::move(outcome).value());
        startupErrorMessage_.reset();
        composition_ = std::move(composition);
    } else {
        // Nothing of the failed build survives; the next start builds everything anew.
        startupErrorMessage_ = describeException(outcome.error());
    }
    updateWindows();
    emit startupStateChanged();
}

void TavrinAppMain::updateWindows() {
    const auto retry = [app = QPointer<TavrinAppMain>(this)] {
        if (app) {
            app->retryStart();
        }
    };
    const auto update = [&](StartupContentHost* host, const StartupContentHost::ContentFactory& content) {
        if (composition_) {
            host->showContent(content);
        } else if (startupErrorMessage_) {
            host->showError(*startupErrorMessage_, retry);
        } else {
            host->showLoading();
        }
    };
    if (mainWindow_) {
        update(mainWindow_->contentHost(), [this](QWidget* parent) { return composition_->makeRootView(parent); });
        if (composition_ && !commands_) {
            // Two actions on one key would leave the key to neither.
            delete startupCommands_.data();
            commands_ = composition_->makeCommands(mainWindow_, windowCommands());
        }
    }
    if (settingsWindow_) {
        update(settingsWindow_->contentHost(),
               [this](QWidget* parent) { return composition_->makeSettingsView(parent); });
    }
}

MainWindow* TavrinAppMain::mainWindow() {
    if (!mainWindow_) {
        mainWindow_ = new MainWindow;
        connect(mainWindow_.data(), &MainWindow::contentShown, this, [this] { start(); });
        mainWindow_->watchOwnWindow(settingsWindow_);
        mainWindow_->watchOwnWindow(userGuideWindow_);
        // Closing the window with edits still being saved quits once they are. Meanwhile the
        // window stays, saying so: the program still runs, and a new start shows this window.
        mainWindow_->setCloseGuard([this] {
            if (isQuitting_) {
                return editWaitOver_;
            }
            if (!composition_ || !composition_->hasUnfinishedEdits()) {
                return true;
            }
            requestQuit();
            return false;
        });
        addStartupCommands();
        updateWindows();
    }
    return mainWindow_;
}

void TavrinAppMain::addStartupCommands() {
    startupCommands_ = new QObject(mainWindow_);
    const auto add = [this](const QKeySequence& keys, std::function<void()> run) {
        auto* action = new QAction(startupCommands_);
        action->setShortcut(keys);
        // From every window of the program, as the menu commands later.
        action->setShortcutContext(Qt::ApplicationShortcut);
        connect(action, &QAction::triggered, startupCommands_, std::move(run));
        mainWindow_->addAction(action);
    };
    add(QKeySequence(Qt::CTRL | Qt::Key_Q), [this] { requestQuit(); });
    add(QKeySequence(Qt::CTRL | Qt::Key_W), [] { TavrinCommands::closeKeyWindow(); });
}

int TavrinAppMain::exec() {
    connect(qApp, &QCoreApplication::aboutToQuit, this, &TavrinAppMain::shutdown, Qt::UniqueConnection);
    connect(mainWindow(), &MainWindow::closed, qApp, &QCoreApplication::quit);
    showMainWindow();
    return QApplication::exec();
}

SettingsWindow* TavrinAppMain::settingsWindow() {
    if (!settingsWindow_) {
        settingsWindow_ = new SettingsWindow;
        if (mainWindow_) {
            mainWindow_->watchOwnWindow(settingsWindow_);
        }
        updateWindows();
    }
    return settingsWindow_;
}

UserGuideWindow* TavrinAppMain::userGuideWindow() {
    if (!userGuideWindow_) {
        userGuideWindow_ = new UserGuideWindow;
        if (mainWindow_) {
            mainWindow_->watchOwnWindow(userGuideWindow_);
        }
        // A new guide for each window: it opens on its overview.
        userGuideWindow_->setContent(new UserGuideView);
    }
    return userGuideWindow_;
}

namespace {

void bringToFront(QWidget* window) {
    window->show();
    window->raise();
    window->activateWindow();
}

} // namespace

void TavrinAppMain::showMainWindow() { bringToFront(mainWindow()); }
void TavrinAppMain::showSettingsWindow() { bringToFront(settingsWindow()); }
void TavrinAppMain::showUserGuide() { bringToFront(userGuideWindow()); }

WindowCommands TavrinAppMain::windowCommands() {
    const QPointer<TavrinAppMain> app(this);
    WindowCommands commands;
    commands.openUserGuide = [app] {
        if (app) {
            app->showUserGuide();
        }
    };
    commands.openSettings = [app] {
        if (app) {
            app->showSettingsWindow();
        }
    };
    commands.quit = [app] {
        if (app) {
            app->requestQuit();
        }
    };
    return commands;
}

namespace {

// When the window began waiting for the edits. No call starts after it (the saving covers the
// window), so the calls then in flight have had that time already when the process ends.
std::optional<std::chrono::steady_clock::time_point>& savingBegan() {
    static std::optional<std::chrono::steady_clock::time_point> began;
    return began;
}

} // namespace

void TavrinAppMain::requestQuit() {
    if (isQuitting_) {
        return;
    }
    if (!composition_ || !composition_->hasUnfinishedEdits()) {
        QCoreApplication::quit();
        return;
    }
    isQuitting_ = true;
    savingBegan() = std::chrono::steady_clock::now();
    if (mainWindow_) {
        mainWindow_->showSavingEdits();
    }
    const QPointer<TavrinAppMain> app(this);
    const auto finish = [app] {
        if (app && !app->editWaitOver_) {
            app->editWaitOver_ = true;
            QCoreApplication::quit();
        }
    };
    async::whenFinished(composition_->finishEdits(), this, [finish](TavrinAppMain&, WorkResult<Done>) { finish(); });
    QTimer::singleShot(editSavingTimeout_, Qt::PreciseTimer, this, finish);
}

void TavrinAppMain::endProcess(int status) {
    ImportStore::waitForRunningImports();
    // The time the edits took counts: at the end of their 30 s, a start-up repair's wait for a
    // render (on the same pool) would otherwise hold the end 5 s longer for nothing.
    std::chrono::milliseconds wait = kCallsInFlightTimeout;
    if (savingBegan()) {
        const auto waited =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - *savingBegan());
        wait = std::max(std::chrono::milliseconds(0), kCallsInFlightTimeout - waited);
    }
    async::waitingPool().waitForDone(int(wait.count()));
    tavrin::endProcess(status);
}

void TavrinAppMain::shutdown() {
    if (composition_) {
        // Once quitting has waited its time (here or before), what is left is redone at the
        // next start.
        const std::chrono::milliseconds timeout = editWaitOver_ ? std::chrono::milliseconds(0) : editSavingTimeout_;
        editWaitOver_ = true;
        composition_->shutdown(timeout);
    }
}

} // namespace tavrin

#include "moc_TavrinAppMain.cpp"
