#pragma once

#include <QFont>
#include <optional>

namespace tavrin {

// The named text sizes the screens use, in logical pixels:
// largeTitle 26, title 22, title2 17, title3 15, headline 13 bold, body 13, callout 12,
// subheadline 11, footnote 10, caption 10, caption2 10.
enum class TextStyle { largeTitle, title, title2, title3, headline, body, callout, subheadline, footnote, caption, caption2 };

// The application font at a text style's size and weight; `weight` overrides the style's own
// (QFont::DemiBold for "semibold").
QFont textFont(TextStyle style, std::optional<QFont::Weight> weight = std::nullopt);

// The application font at an explicit size in logical pixels.
QFont systemFont(int pixelSize, QFont::Weight weight = QFont::Normal);

} // namespace tavrin
