/*
 * Passes every settings read and write through the SettingsBinding. Every write goes through
 * update, which replaces saveFailure_ with the saver's answer, so a later write that works clears
 * an earlier failure. The maximum-tags step first computes the clamped value and writes only when
 * it differs from the stored one.
 */
#include "settings/SettingsEditor.h"

#include <algorithm>

namespace tavrin {

SettingsEditor::SettingsEditor(SettingsBinding binding) : binding_(std::move(binding)) {}

AppSettings SettingsEditor::settings() const { return binding_.currentSettings(); }

void SettingsEditor::update(const std::function<void(AppSettings&)>& change) {
    // Assigned on every write, the failed ones and the successful ones alike.
    saveFailure_ = binding_.updateSettings(change);
}

int SettingsEditor::proposedMaximumTags(int current, int delta) {
    // Widened so that a file value near INT_MAX cannot overflow.
    const long long proposed = static_cast<long long>(current) + delta;
    // For example, 30 + 1 = 31 clamps to 30, and 45 (from the file) − 1 = 44 also clamps to 30.
    return static_cast<int>(std::clamp<long long>(proposed, kMinimumTags, kMaximumTags));
}

bool SettingsEditor::adjustMaximumTags(int delta) {
    const int current = binding_.currentSettings().aiAnalysis.maximumTagsPerImage;
    const int proposed = proposedMaximumTags(current, delta);
    // At a bound the clamp returns the current value (30 with +1, or 1 with −1), so nothing is
    // written and the caller is told no write happened.
    if (proposed == current) {
        return false;
    }
    update([proposed](AppSettings& s) { s.aiAnalysis.maximumTagsPerImage = proposed; });
    return true;
}

void SettingsEditor::resetSettings() {
    // Goes through update like any edit, so the saver runs and saveFailure_ is set from its
    // result.
    update([](AppSettings& settings) { settings = AppSettings::defaults(); });
}

} // namespace tavrin
