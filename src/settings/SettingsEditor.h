#pragma once

#include "catalog/AppSettings.h"

#include <QString>
#include <functional>
#include <optional>

namespace tavrin {

// What the settings window needs of the application: the current settings, and the one settings
// saver, which applies a change to the stored settings, makes the result the application's
// settings (one publication) and writes the settings file, returning why the file could not be
// written (none when it was). The saver keeps the account session the settings store holds, so no
// settings change signs the user in or out.
struct SettingsBinding {
    using Change = std::function<void(AppSettings&)>;
    std::function<AppSettings()> currentSettings;
    std::function<std::optional<QString>(const Change&)> updateSettings;
};

// The settings window's edits, written at once: each changes the fields it owns of the stored
// settings. No apply step, no undo. A write that fails is kept as the failure to show until a
// later write works. Main thread.
class SettingsEditor {
public:
    static constexpr int kMinimumTags = 1;
    static constexpr int kMaximumTags = 30;
    static constexpr double kConfidenceStep = 0.05;

    explicit SettingsEditor(SettingsBinding binding);

    AppSettings settings() const;
    // Why the latest write of the settings file failed; none when it worked.
    const std::optional<QString>& saveFailure() const { return saveFailure_; }

    // Applies `change` to the stored settings and saves the result.
    void update(const std::function<void(AppSettings&)>& change);

    // The maximum-tags buttons: the value moved by `delta` and pulled into 1…30. A press that
    // leaves the value as it is writes nothing; returns whether it wrote.
    bool adjustMaximumTags(int delta);
    static int proposedMaximumTags(int current, int delta);
    // The buttons are offered while they can still move the value toward the range.
    static bool canDecreaseMaximumTags(int current) { return current >= 2; }
    static bool canIncreaseMaximumTags(int current) { return current <= 29; }

    // Every preference back to its default, saved file included; the stored session stays
    // (the saver keeps it), so a signed-in user stays signed in.
    void resetSettings();

private:
    SettingsBinding binding_;
    std::optional<QString> saveFailure_;
};

} // namespace tavrin
