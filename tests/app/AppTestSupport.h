#pragma once

#include "library/AIAnalysisStore.h"
#include "app/AppEnvironment.h"
#include "catalog/AppSettings.h"
#include "catalog/CatalogStore.h"
#include "library/AppStore.h"
#include "library/AssetsStore.h"
#include "library/ImportStore.h"
#include "library/LibraryStore.h"
#include "library/ReviewActions.h"
#include "library/ReviewPreviewStore.h"
#include "library/ReviewStore.h"
#include "rendering/BackgroundWorker.h"
#include "TestSupport.h"

#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

namespace tavrin {
class AppSettingsStore;
class InMemoryCredentialStore;
class RootView;
class TavrinAppMain;
}

namespace tavrin::test {

// Collects the lines of one logging category while it lives. One at a time.
class LogCapture {
public:
    explicit LogCapture(const char* category);
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;
    QStringList lines() const;

private:
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& message);

    QByteArray wanted_;
    QStringList lines_;
    QtMessageHandler previous_ = nullptr;
};

// The program's background worker, which a test can stop: while it is shut, every thread of it
// waits, so work given to it (a regeneration, a repair's render) does not start.
class GatedWorker {
public:
    static constexpr int kWidth = 4;

    GatedWorker() = default;
    ~GatedWorker() { open(); }
    GatedWorker(const GatedWorker&) = delete;
    GatedWorker& operator=(const GatedWorker&) = delete;

    BackgroundWorker& worker() { return worker_; }

    // Returns once every thread of the worker waits.
    void shut();
    void open();
    bool isShut() const;

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool shut_ = false;
    int waiting_ = 0;
    // Destroyed first, so that it waits for its threads while the gate still exists.
    BackgroundWorker worker_{kWidth};
};

// The address of an access service on a loopback port where nothing listens.
QString refusingServiceURL();

// The pieces of a test's environment: a settings file and credentials of its own, a service
// that refuses connections, the user defaults in a file of the test's folder. The catalog and
// the engine are the application's own unless a test replaces them.
struct TestEnvironment {
    explicit TestEnvironment(const TempDataHome& home);

    QString settingsPath;
    std::shared_ptr<InMemoryCredentialStore> credentials;
    AppEnvironmentFactories factories;

    // Writes the settings file as the application would.
    void writeSettings(const AppSettings& settings) const;
    AppEnvironment build() const { return AppEnvironment::live(factories); }
};

// The stores the main window's views show, as the composition root builds them, over a catalog
// in the test's own data home.
class RootStoresTest : public TempDataHomeTest {
protected:
    LibraryServices services() {
        LibraryServices made;
        made.catalogStore = catalog;
        return made;
    }

    std::shared_ptr<CatalogStore> catalog = std::make_shared<CatalogStore>(home.path() + QStringLiteral("/tavrin.sqlite3"));
    AppStore store{AppSettings{}};
    AssetsStore assets{services()};
    AIAnalysisStore analysis{nullptr, nullptr, [] { return AIAnalysisSettings{}; }};
    LibraryStore library{services(), assets};
    ImportStore imports{services(), &assets, &analysis, &library};
    ReviewPreviewStore previews;
    ReviewStore review{services(), &assets, &analysis, &previews};
    ReviewActions actions{services(), &review, &assets, &analysis, &previews, nullptr, [] { return AIAnalysisSettings{}; }};
};

// The program's own run (TavrinAppMain::exec) with `steps` done on its first turn. A run still
// going `limitMs` after the steps is ended by the test (`endedByItself` false).
struct ProgramRun {
    bool endedByItself = true;
    // From the end of the steps to the end of the run.
    qint64 msAfterSteps = -1;
    int exitCode = 0;
};
ProgramRun runProgram(TavrinAppMain& app, const std::function<void()>& steps, int limitMs);

// The program itself, started over a test environment.
class RunningAppTest : public TempDataHomeTest {
protected:
    ~RunningAppTest() override;
    // Shows the main window and waits for the composition, its root view and the launch work;
    // the environment is the test's, or what `builder` makes.
    void start(std::function<AppEnvironment()> builder = {});

    TestEnvironment environment{home};
    std::unique_ptr<TavrinAppMain> app;
    RootView* root = nullptr;
};

} // namespace tavrin::test
