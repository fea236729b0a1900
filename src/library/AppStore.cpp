#include "library/AppStore.h"

namespace tavrin {

AppStore::AppStore(AppSettings settings, QObject* parent)
    : QObject(parent), settings_(std::move(settings)), appMode_(settings_.general.defaultAppMode) {}

void AppStore::setSettings(const AppSettings& settings) {
    settings_ = settings;
    emit settingsChanged();
}

void AppStore::setStatusMessage(const QString& text) {
    statusMessage_ = text;
    emit statusMessageChanged();
}

void AppStore::setAppMode(AppMode mode) {
    appMode_ = mode;
    emit appModeChanged();
}

} // namespace tavrin

#include "moc_AppStore.cpp"
