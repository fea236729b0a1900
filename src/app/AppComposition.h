#pragma once

#include "app/AppEnvironment.h"
#include "catalog/AppSettings.h"

#include <QObject>
#include <QString>
#include <functional>
#include <memory>

class QWidget;

namespace tavrin {

class AIAnalysisStore;
class AccessStore;
class AppStore;

// The running program: the service environment and every store the views bind to, built once
// on the main thread after the environment and kept until the process ends.
//
// The constructor builds the stores in a fixed order, hands each the services and stores it
// knows directly, then links them through callbacks. Callbacks between stores hold their
// target weakly and do nothing once it is gone; stores never hold the composition. Main thread
// only, like every store.
class AppComposition final : public QObject {
    Q_OBJECT
public:
    using StatusMessageSink = std::function<void(const QString&)>;
    using SettingsSaver = std::function<void()>;

    // Never fails: no store opens anything, and the normalised-settings save only reports.
    explicit AppComposition(AppEnvironment environment, QObject* parent = nullptr);
    ~AppComposition() override;

    const AppEnvironment& environment() const { return environment_; }

    AppStore* appStore() const { return appStore_.get(); }
    AccessStore* accessStore() const { return accessStore_.get(); }
    AIAnalysisStore* aiAnalysisStore() const { return aiAnalysisStore_.get(); }

    // Sets the application state's status line while that store lives. Main thread.
    StatusMessageSink statusMessageSink() const;
    // The AI analysis part of the current settings, normalised; answered from the settings
    // store's cached value (replaced by every save). Any thread.
    std::function<AIAnalysisSettings()> aiAnalysisSettingsProvider() const;

    // Writes the application state's settings with the session the settings store holds (never
    // the copy loaded at launch, so a sign-out or a new sign-in is not undone); the in-memory
    // settings stay as they are. A file that cannot be written is reported on the status line.
    // Turning analysis off drops the analysis queue's pending work.
    void saveSettings();
    // A saver for the views that edit settings; it holds the composition weakly.
    SettingsSaver settingsSaver();

    // New tokens for the views that draw cached images, so they reload them.
    void refreshPreviewCaches();

    // The main window's content once the program runs, and the settings window's.
    QWidget* makeRootView(QWidget* parent = nullptr);
    QWidget* makeSettingsView(QWidget* parent = nullptr);

    // Ends the network requests in flight, so that quitting never waits for the service.
    void shutdown();

private:
    void linkStores();

    AppEnvironment environment_;
    // Destroyed in reverse order of construction.
    std::unique_ptr<AppStore> appStore_;
    std::unique_ptr<AccessStore> accessStore_;
    std::unique_ptr<AIAnalysisStore> aiAnalysisStore_;
};

} // namespace tavrin
