/*
 * Drives the program for the screenshot tour. It runs two program instances in turn. The first is
 * a held start, whose environment factory blocks on a condition variable until it is released and
 * then throws; it serves the loading and start-up error screens. The second is the live program,
 * built lazily by app() from factories that use a settings file under the data home, in-memory
 * credentials and a closed loopback service; the sample library is imported into it through the
 * program's own import. Every wait polls the Qt event loop against a deadline and throws an Error
 * once the deadline passes. Question screens show the grabbed window, dimmed, with the message box
 * drawn over it.
 */
#include "TourContext.h"

#include "app/AppComposition.h"
#include "app/AppRootView.h"
#include "app/MainWindow.h"
#include "app/RootView.h"
#include "app/SettingsWindow.h"
#include "app/StartupContentHost.h"
#include "app/StoreQuestionPresenter.h"
#include "app/TavrinAppMain.h"
#include "app/UserGuideWindow.h"
#include "catalog/AppSettingsStore.h"
#include "catalog/CredentialStore.h"
#include "core/Error.h"
#include "library/AppStore.h"
#include "library/AssetsStore.h"
#include "library/ImportStore.h"
#include "LoopbackTestService.h"
#include "SampleLibrary.h"
#include "settings/UserGuideView.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QMessageBox>
#include <QPainter>
#include <QSettings>
#include <QThread>
#include <condition_variable>
#include <mutex>

namespace tavrin::tour {

namespace {

// Each turn processes events for at most 20 ms and then sleeps 5 ms, so results posted to the main
// thread arrive while the condition is re-checked.
void pollUntil(const std::function<bool()>& done, const QString& what, int timeoutMs = 60000) {
    QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired()) {
            throw Error(kAppErrorDomain, 1, QStringLiteral("Timed out waiting for %1.").arg(what));
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
}

// Drawn as the window shows a question: the window dimmed, the question centred near its top.
QImage withSheet(QImage picture, const QImage& sheet) {
    QPainter painter(&picture);
    painter.fillRect(picture.rect(), QColor(0, 0, 0, 90));
    // The sheet is centred horizontally; its top sits a third of the spare height down, but at
    // least 60 px. An 800-high window with a 200-high sheet gives 600 / 3 = 200.
    const QPoint at((picture.width() - sheet.width()) / 2, std::max(60, (picture.height() - sheet.height()) / 3));
    painter.drawImage(at, sheet);
    painter.end();
    return picture;
}

// A question raised for the tour alone: shown from the start until the presenter goes.
class TourQuestionFlag final : public QObject {
    Q_OBJECT
public:
    bool showing() const { return showing_; }
    void setShowing(bool showing) {
        if (showing_ != showing) {
            showing_ = showing;
            emit showingChanged();
        }
    }

signals:
    void showingChanged();

private:
    // Starts true, so a presenter built on this flag shows its question at once; setShowing emits
    // only when the value really changes.
    bool showing_ = true;
};

} // namespace

// A start held at its beginning until released, then failing.
struct TourContext::HeldStart {
    std::mutex mutex;
    std::condition_variable released;
    // True until release; the start's wait re-checks it under the mutex, so a release that comes
    // before the wait begins is not lost.
    bool held = true;

    void release() {
        const std::lock_guard lock(mutex);
        held = false;
        released.notify_all();
    }
};

// Writes the sample library as soon as the context is built; a file that cannot be written throws
// from here.
TourContext::TourContext(const QString& dataHome)
    : dataHome_(dataHome), photosFolder_(QDir(dataHome).filePath(QStringLiteral("Photos"))),
      // Nothing listens there: the program never reaches a real service.
      serviceURL_(QStringLiteral("http://127.0.0.1:%1/v1/").arg(test::closedLoopbackPort())) {
    writeSampleLibrary(photosFolder_);
}

// The held start is released first, so a start still blocked in its factory can return before
// failedApp_ is destroyed.
TourContext::~TourContext() {
    if (heldStart_) {
        heldStart_->release();
    }
    failedApp_.reset();
    app_.reset();
}

// Four rounds, because handling one event can post more, as layouts and deferred updates do.
void TourContext::settle() {
    for (int turn = 0; turn < 4; ++turn) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

void TourContext::present(QWidget& window, QSize size) {
    window.show();
    // The main window maximises itself once on its first show; the tour wants a fixed size.
    settle();
    // showNormal undoes the maximised state before the resize; the second settle lays out the new
    // size before any grab.
    window.showNormal();
    window.resize(size);
    settle();
}

void TourContext::waitUntil(const std::function<bool()>& done, const QString& what, int timeoutMs) {
    pollUntil(done, what, timeoutMs);
}

// Settles first, so pending layouts and paints are in the picture.
QImage TourContext::grab(QWidget& window) {
    settle();
    return window.grab().toImage();
}

// Each call makes a fresh in-memory credential store, which every settings store from these
// factories shares. The access client points at the closed port with a two-second timeout, so
// requests fail quickly.
AppEnvironmentFactories TourContext::factories() const {
    AppEnvironmentFactories factories;
    const QString settingsPath = QDir(dataHome_).filePath(QStringLiteral("Tavrin/settings.json"));
    const auto credentials = std::make_shared<InMemoryCredentialStore>();
    factories.settingsStore = [settingsPath, credentials] {
        return std::make_shared<AppSettingsStore>(settingsPath, credentials);
    };
    const QString serviceURL = serviceURL_;
    factories.accessClient = [serviceURL](const QString&) {
        return std::make_shared<AccessAPIClient>(serviceURL, std::chrono::seconds(2));
    };
    const QString defaultsPath = QDir(dataHome_).filePath(QStringLiteral("defaults.ini"));
    factories.registrationSettings = [defaultsPath] { return std::make_unique<QSettings>(defaultsPath, QSettings::IniFormat); };
    return factories;
}

// While failedApp_ exists, its held start is reused; after app() drops it, a later call would
// build a new one.
void TourContext::ensureHeldStart() {
    if (failedApp_) {
        return;
    }
    heldStart_ = std::make_shared<HeldStart>();
    failedApp_ = std::make_unique<TavrinAppMain>([held = heldStart_]() -> AppEnvironment {
        std::unique_lock lock(held->mutex);
        held->released.wait(lock, [&] { return !held->held; });
        // Once released, the start always fails with this message, so the window moves on to its
        // error view.
        throw Error(kAppErrorDomain, 1,
                    QStringLiteral("The catalog database could not be opened: unable to open database file."));
    });
    // Shown while the start is still held, so the loading view is on screen.
    present(*failedApp_->mainWindow(), kMainWindowSize);
}

QImage TourContext::startupLoading() {
    ensureHeldStart();
    MainWindow* window = failedApp_->mainWindow();
    if (window->contentHost()->loadingView() == nullptr) {
        throw Error(kAppErrorDomain, 1, QStringLiteral("The loading view is not shown."));
    }
    return grab(*window);
}

QImage TourContext::startupError() {
    ensureHeldStart();
    // After the release the held start cannot show loading again, so startupLoading has to come
    // before startupError.
    heldStart_->release();
    MainWindow* window = failedApp_->mainWindow();
    pollUntil([&] { return window->contentHost()->errorView() != nullptr; }, QStringLiteral("the start-up error"));
    return grab(*window);
}

TavrinAppMain& TourContext::app() {
    if (!app_) {
        // The failed start's windows are not needed any more.
        failedApp_.reset();
        const AppEnvironmentFactories environmentFactories = factories();
        app_ = std::make_unique<TavrinAppMain>([environmentFactories] { return AppEnvironment::live(environmentFactories); });
        present(*app_->mainWindow(), kMainWindowSize);
        // The start either provides a composition or reports an error message; either one ends the
        // wait.
        pollUntil([&] { return app_->composition() != nullptr || app_->startupErrorMessage().has_value(); },
                QStringLiteral("the program to start"));
        if (app_->startupErrorMessage()) {
            throw Error(kAppErrorDomain, 1, QStringLiteral("The start failed: %1").arg(*app_->startupErrorMessage()));
        }
        auto* root = qobject_cast<RootView*>(app_->mainWindow()->contentHost()->content());
        if (root == nullptr) {
            throw Error(kAppErrorDomain, 1, QStringLiteral("The main window shows no root view."));
        }
        // Waits for the root view's launch work to finish before importing, then shows the window
        // again at the tour's size.
        pollUntil([root] { return root->content()->launchWorkFinished(); }, QStringLiteral("the launch work"));
        importSampleLibrary();
        present(*app_->mainWindow(), kMainWindowSize);
    }
    return *app_;
}

void TourContext::importSampleLibrary() {
    // Through the program's own import, as "Import Photos…" does.
    AppComposition* running = app_->composition();
    // importFolder returns a future, which is polled until it finishes.
    const QFuture<void> imported = running->importStore()->importFolder(photosFolder_);
    pollUntil([&] { return imported.isFinished(); }, QStringLiteral("the sample library's import"));
    // The window's last reload may still be on its way.
    try {
        // Waits 10 s rather than the default; on timeout the error carries the app store's status
        // message.
        pollUntil([&] { return running->assetsStore()->totalLibraryAssetCount() > 0; }, QStringLiteral("the photos"), 10000);
    } catch (const Error&) {
        throw Error(kAppErrorDomain, 1,
                    QStringLiteral("The sample library was not imported: %1").arg(running->appStore()->statusMessage()));
    }
}

AppComposition& TourContext::composition() { return *app().composition(); }

MainWindow& TourContext::mainWindow() { return *app().mainWindow(); }

// The mode is set and then checked at once, with no wait, so setAppMode has to switch the shown
// mode synchronously.
QImage TourContext::mainWindowIn(AppMode mode) {
    composition().appStore()->setAppMode(mode);
    auto* root = qobject_cast<RootView*>(mainWindow().contentHost()->content());
    if (root == nullptr || root->content()->shownMode() != mode) {
        throw Error(kAppErrorDomain, 1, QStringLiteral("The %1 mode is not shown.").arg(title(mode)));
    }
    return grab(mainWindow());
}

QImage TourContext::mainWindowQuestion(const QuestionTexts& texts) {
    MainWindow& window = mainWindow();
    // The flag starts showing, so the presenter puts up its message box as soon as it is made.
    TourQuestionFlag flag;
    auto presenter = std::make_unique<StoreQuestionPresenter>(
        flag, &TourQuestionFlag::showing, &TourQuestionFlag::setShowing, &TourQuestionFlag::showingChanged,
        StoreQuestion{QStringLiteral("tourQuestion"), [texts] { return texts; }, {}}, &window);
    QMessageBox* box = presenter->messageBox();
    if (box == nullptr) {
        throw Error(kAppErrorDomain, 1, QStringLiteral("The question %1 is not presented.").arg(texts.title));
    }
    settle();
    QImage picture = withSheet(grab(window), grab(*box));
    // The presenter is destroyed before returning, and the settle lets the window handle that
    // before the next screen.
    presenter.reset();
    settle();
    return picture;
}

QImage TourContext::mainWindowStoreQuestion(const QString& name, const std::function<void()>& raise) {
    MainWindow& window = mainWindow();
    auto* root = qobject_cast<RootView*>(window.contentHost()->content());
    StoreQuestionPresenter* presenter = root == nullptr ? nullptr : root->question(name);
    if (presenter == nullptr) {
        throw Error(kAppErrorDomain, 1, QStringLiteral("The main window has no question %1.").arg(name));
    }
    // Raised only after the presenter has been found; the settle lets the presenter react and
    // create its box.
    raise();
    settle();
    QMessageBox* box = presenter->messageBox();
    if (box == nullptr) {
        throw Error(kAppErrorDomain, 1, QStringLiteral("The question %1 is not presented.").arg(name));
    }
    QImage picture = withSheet(grab(window), grab(*box));
    // Answered as the user would who changed their mind.
    presenter->cancelButton()->click();
    settle();
    return picture;
}

SettingsWindow& TourContext::settingsWindow() {
    app().showSettingsWindow();
    SettingsWindow* window = app().settingsWindow();
    // Auxiliary windows are presented at their minimum size, not at the main window's size.
    present(*window, window->minimumSize());
    return *window;
}

UserGuideWindow& TourContext::userGuideWindow() {
    app().showUserGuide();
    UserGuideWindow* window = app().userGuideWindow();
    present(*window, window->minimumSize());
    return *window;
}

UserGuideView& TourContext::userGuideView() {
    // The guide window's content must be a UserGuideView; anything else throws.
    auto* view = qobject_cast<UserGuideView*>(userGuideWindow().content());
    if (view == nullptr) {
        throw Error(kAppErrorDomain, 1, QStringLiteral("The user guide window shows no guide."));
    }
    return *view;
}

} // namespace tavrin::tour

#include "TourContext.moc"
