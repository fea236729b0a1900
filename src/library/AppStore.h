#pragma once

#include "catalog/AppSettings.h"

#include <QObject>
#include <QString>

namespace tavrin {

// The application state: the settings being edited, the status line of the main window and the
// working mode. Main thread only. Every assignment of a field announces a change, also when the
// value is equal (a status posted twice is shown twice).
//
// `settings` is the in-memory copy the settings controls edit; only the settings saver writes
// it to disk.
class AppStore final : public QObject {
    Q_OBJECT
    Q_PROPERTY(tavrin::AppSettings settings READ settings WRITE setSettings NOTIFY settingsChanged)
    Q_PROPERTY(QString statusMessage READ statusMessage WRITE setStatusMessage NOTIFY statusMessageChanged)
    Q_PROPERTY(tavrin::AppMode appMode READ appMode WRITE setAppMode NOTIFY appModeChanged)

public:
    static inline const QString kReadyStatus = QStringLiteral("Ready");

    // Starts with "Ready" and the settings' start-up working mode.
    explicit AppStore(AppSettings settings, QObject* parent = nullptr);

    const AppSettings& settings() const { return settings_; }
    void setSettings(const AppSettings& settings);

    const QString& statusMessage() const { return statusMessage_; }
    void setStatusMessage(const QString& text);

    AppMode appMode() const { return appMode_; }
    void setAppMode(AppMode mode);

signals:
    void settingsChanged();
    void statusMessageChanged();
    void appModeChanged();

private:
    AppSettings settings_;
    QString statusMessage_ = kReadyStatus;
    AppMode appMode_;
};

} // namespace tavrin
