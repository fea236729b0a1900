#pragma once

#include "catalog/LibraryFilters.h"

#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QString>
#include <functional>

namespace tavrin {

// What the Review sidebar needs of the application state store, which lives above the views:
// the saved filters of the settings, the settings saver and the status line, with their change
// notifications. The composition root fills it from the store.
struct ReviewSidebarBinding {
    // Runs `callback` on every change until `context` is destroyed.
    using Observer = std::function<QMetaObject::Connection(QObject* context, std::function<void()> callback)>;

    std::function<QList<LibraryFilterPreset>()> savedFilters;
    // Replaces the settings' saved filters: one publication of the settings.
    std::function<void(const QList<LibraryFilterPreset>&)> setSavedFilters;
    // Writes the current settings to the settings file before returning.
    std::function<void()> saveSettings;
    std::function<QString()> statusMessage;
    Observer observeSettings;
    Observer observeStatusMessage;
};

} // namespace tavrin
