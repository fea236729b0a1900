#pragma once

#include <QString>
#include <optional>

namespace tavrin {

// How the selection reached the current asset; the warm-up shifts its windows toward the
// direction of travel. The raw values are those the review store passes.
enum class PreviewSelectionIntent { jump = 0, forward = 1, backward = 2 };

QString rawValue(PreviewSelectionIntent intent);

inline constexpr int previewWindowSize = 20;
inline constexpr int fullDefinitionWindowSize = 4;

// A run of consecutive positions in the asset list.
struct PreviewWarmupWindow {
    int start = 0;
    int length = 0;

    bool operator==(const PreviewWarmupWindow&) const = default;
};

// The window of up to `windowSize` positions around position `index` of a list of `count`
// assets, shifted toward the direction of travel and kept inside the list.
PreviewWarmupWindow previewWarmupWindow(int count, int index, PreviewSelectionIntent intent, int windowSize);

} // namespace tavrin
