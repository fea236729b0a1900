#include "widgets/TextStyle.h"

#include <QGuiApplication>

namespace tavrin {

namespace {

struct StyleMetrics {
    int pixelSize;
    QFont::Weight weight;
};

StyleMetrics metrics(TextStyle style) {
    switch (style) {
    case TextStyle::largeTitle: return {26, QFont::Normal};
    case TextStyle::title: return {22, QFont::Normal};
    case TextStyle::title2: return {17, QFont::Normal};
    case TextStyle::title3: return {15, QFont::Normal};
    case TextStyle::headline: return {13, QFont::Bold};
    case TextStyle::body: return {13, QFont::Normal};
    case TextStyle::callout: return {12, QFont::Normal};
    case TextStyle::subheadline: return {11, QFont::Normal};
    case TextStyle::footnote: return {10, QFont::Normal};
    case TextStyle::caption: return {10, QFont::Normal};
    case TextStyle::caption2: return {10, QFont::Normal};
    }
    return {13, QFont::Normal};
}

} // namespace

QFont textFont(TextStyle style, std::optional<QFont::Weight> weight) {
    const StyleMetrics m = metrics(style);
    return systemFont(m.pixelSize, weight.value_or(m.weight));
}

QFont systemFont(int pixelSize, QFont::Weight weight) {
    QFont font = QGuiApplication::font();
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}

} // namespace tavrin
