/*
 * Helpers for the app tests. LogCapture sends Qt messages of one category into a list through a
 * process-wide handler and one current-capture pointer, both guarded by a single mutex.
 * GatedWorker parks the threads of its BackgroundWorker on a condition variable until open() is
 * called. TestEnvironment fills the factories with a private settings file, in-memory credentials,
 * a refusing loopback service and an INI defaults file. runProgram and RunningAppTest drive
 * TavrinAppMain's own event loop.
 */
#include "AppTestSupport.h"

#include "LoopbackTestService.h"

#include "access/AccessAPIClient.h"
#include "app/AppRootView.h"
#include "app/MainWindow.h"
#include "app/RootView.h"
#include "app/StartupContentHost.h"
#include "app/TavrinAppMain.h"
#include "catalog/AppSettingsStore.h"
#include "catalog/CredentialStore.h"

#include <QDir>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QSaveFile>
#include <QSettings>
#include <QTimer>
#include <mutex>

namespace tavrin::test {

namespace {

// A function-local static is created on first use, independent of the order in which static
// objects are initialised.
std::mutex& logCaptureLock() {
    static std::mutex lock;
    return lock;
}

// Returned by reference so the constructor and destructor can set it. A newer capture replaces an
// older one.
LogCapture*& currentLogCapture() {
    static LogCapture* current = nullptr;
    return current;
}

} // namespace

LogCapture::LogCapture(const char* category) : wanted_(category) {
    const std::lock_guard lock(logCaptureLock());
    currentLogCapture() = this;
    // The previous handler is kept and reinstalled by the destructor. handle does not forward to
    // it, so other messages are dropped while a capture lives.
    previous_ = qInstallMessageHandler(&LogCapture::handle);
}

LogCapture::~LogCapture() {
    qInstallMessageHandler(previous_);
    const std::lock_guard lock(logCaptureLock());
    currentLogCapture() = nullptr;
}

QStringList LogCapture::lines() const {
    const std::lock_guard lock(logCaptureLock());
    return lines_;
}

// Matches the category name against `wanted_`. Messages with no category, or of any other
// category, are skipped. The lock lets messages from any thread append.
void LogCapture::handle(QtMsgType, const QMessageLogContext& context, const QString& message) {
    const std::lock_guard lock(logCaptureLock());
    LogCapture* capture = currentLogCapture();
    if (capture != nullptr && context.category != nullptr && capture->wanted_ == context.category) {
        capture->lines_.append(message);
    }
}

// `shut_` is set first, so each gate task blocks as soon as it runs. One task is submitted per
// thread. If the worker is busy, this waits until earlier work ends and each thread has picked up
// a gate task.
void GatedWorker::shut() {
    {
        const std::lock_guard lock(mutex_);
        shut_ = true;
    }
    for (int i = 0; i < kWidth; ++i) {
        worker_.submit([this] {
            std::unique_lock lock(mutex_);
            ++waiting_;
            // Wakes shut's wait so it sees the new count.
            changed_.notify_all();
            changed_.wait(lock, [this] { return !shut_; });
            --waiting_;
        });
    }
    std::unique_lock lock(mutex_);
    // With kWidth 4, this returns after the fourth gate task has raised `waiting_` to 4.
    changed_.wait(lock, [this] { return waiting_ == kWidth; });
}

void GatedWorker::open() {
    const std::lock_guard lock(mutex_);
    shut_ = false;
    // The parked tasks wake, lower `waiting_` and free their threads. The destructor calls this,
    // so the threads are free before `worker_` joins them.
    changed_.notify_all();
}

bool GatedWorker::isShut() const {
    const std::lock_guard lock(mutex_);
    return shut_;
}

QString refusingServiceURL() { return QStringLiteral("http://127.0.0.1:%1/v1/").arg(closedLoopbackPort()); }

TestEnvironment::TestEnvironment(const TempDataHome& home)
    : settingsPath(home.path() + QStringLiteral("/settings.json")),
      credentials(std::make_shared<InMemoryCredentialStore>()) {
    // Copies are taken so the factories capture values and not `this`.
    const QString path = settingsPath;
    const auto credentialStore = credentials;
    factories.settingsStore = [path, credentialStore] {
        return std::make_shared<AppSettingsStore>(path, credentialStore);
    };
    const QString serviceURL = refusingServiceURL();
    factories.accessClient = [serviceURL](const QString&) {
        // The two-second limit bounds each call against the refusing port.
        return std::make_shared<AccessAPIClient>(serviceURL, std::chrono::seconds(2));
    };
    const QString defaultsPath = home.path() + QStringLiteral("/defaults.ini");
    // User defaults go to an INI file in the test's folder.
    factories.registrationSettings = [defaultsPath] { return std::make_unique<QSettings>(defaultsPath, QSettings::IniFormat); };
}

void TestEnvironment::writeSettings(const AppSettings& settings) const {
    AppSettingsStore(settingsPath, credentials).save(settings);
}

// The steps run on the event loop's first turn, and the limit starts only once they return. If the
// limit fires, the loop exits with code 1 and `endedByItself` becomes false. If the steps never
// ran, `msAfterSteps` stays -1.
ProgramRun runProgram(TavrinAppMain& app, const std::function<void()>& steps, int limitMs) {
    ProgramRun run;
    QElapsedTimer sinceSteps;
    QTimer limit;
    limit.setSingleShot(true);
    // Captures `run` by reference, which is valid because exec returns before `run` leaves this
    // function.
    QObject::connect(&limit, &QTimer::timeout, [&] {
        run.endedByItself = false;
        QCoreApplication::exit(1);
    });
    // `limit` is the context object, so the call is dropped if `limit` is destroyed first.
    QTimer::singleShot(0, &limit, [&] {
        steps();
        sinceSteps.start();
        limit.start(limitMs);
    });
    run.exitCode = app.exec();
    run.msAfterSteps = sinceSteps.isValid() ? sinceSteps.elapsed() : -1;
    return run;
}

// The program is destroyed first, while the environment and the base's data home still exist.
RunningAppTest::~RunningAppTest() { app.reset(); }

void RunningAppTest::start(std::function<AppEnvironment()> builder) {
    if (!builder) {
        // By default the program is built from this fixture's environment.
        builder = [this] { return environment.build(); };
    }
    app = std::make_unique<TavrinAppMain>(std::move(builder));
    app->showMainWindow();
    // The composition may appear only after showMainWindow returns, so its arrival is awaited.
    ASSERT_TRUE(waitUntil([&] { return app->composition() != nullptr; }));
    // The root view is reached through the main window's content host.
    root = qobject_cast<RootView*>(app->mainWindow()->contentHost()->content());
    ASSERT_NE(root, nullptr);
    ASSERT_TRUE(waitUntil([&] { return root->content()->launchWorkFinished(); }));
    ASSERT_NE(app->commands(), nullptr);
}

} // namespace tavrin::test
