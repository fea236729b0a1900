#include "widgets/SharedColors.h"

#include <QApplication>
#include <QStyleFactory>
#include <QToolTip>
#include <QWidget>
#include <algorithm>

namespace tavrin {

namespace {

// Plain values, turned into QColor on each call: no static QColor objects whose construction
// order another translation unit could race.
struct Rgba {
    int r, g, b, a = 255;
    QColor color() const { return QColor(r, g, b, a); }
};

constexpr Rgba kWindowBackground{50, 50, 50};
constexpr Rgba kControlBackground{30, 30, 30};
constexpr Rgba kUnderPageBackground{40, 40, 40};
constexpr Rgba kAccent{10, 132, 255};
constexpr Rgba kPrimaryText{223, 223, 223};
constexpr Rgba kSecondaryText{255, 255, 255, 140};
constexpr Rgba kRed{255, 69, 58};
constexpr Rgba kOrange{255, 159, 10};
constexpr Rgba kYellow{255, 214, 10};
constexpr Rgba kGreen{50, 215, 75};

QPalette makeDarkPalette() {
    QPalette palette(QColor(62, 62, 62), kWindowBackground.color());
    const QColor disabledText(118, 118, 118);
    palette.setColor(QPalette::WindowText, kPrimaryText.color());
    palette.setColor(QPalette::Text, kPrimaryText.color());
    palette.setColor(QPalette::ButtonText, kPrimaryText.color());
    palette.setColor(QPalette::BrightText, kRed.color());
    palette.setColor(QPalette::Base, kControlBackground.color());
    palette.setColor(QPalette::AlternateBase, QColor(37, 37, 37));
    palette.setColor(QPalette::ToolTipBase, QColor(62, 62, 62));
    palette.setColor(QPalette::ToolTipText, kPrimaryText.color());
    palette.setColor(QPalette::PlaceholderText, QColor(140, 140, 140));
    palette.setColor(QPalette::Highlight, kAccent.color());
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::Link, kAccent.color());
    palette.setColor(QPalette::LinkVisited, kAccent.color().lighter(130));
    palette.setColor(QPalette::Light, QColor(84, 84, 84));
    palette.setColor(QPalette::Midlight, QColor(72, 72, 72));
    palette.setColor(QPalette::Mid, QColor(44, 44, 44));
    palette.setColor(QPalette::Dark, QColor(24, 24, 24));
    palette.setColor(QPalette::Shadow, QColor(0, 0, 0));
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        palette.setColor(QPalette::Disabled, role, disabledText);
    }
    palette.setColor(QPalette::Disabled, QPalette::Highlight, QColor(80, 80, 80));
    palette.setColor(QPalette::Disabled, QPalette::Base, kWindowBackground.color());
    return palette;
}

} // namespace

QColor SharedColors::windowBackground() { return kWindowBackground.color(); }
QColor SharedColors::controlBackground() { return kControlBackground.color(); }
QColor SharedColors::underPageBackground() { return kUnderPageBackground.color(); }
QColor SharedColors::accent() { return kAccent.color(); }
QColor SharedColors::dimmedAccent() {
    QColor dimmed = accent();
    dimmed.setHsvF(dimmed.hsvHueF(), dimmed.hsvSaturationF() * 0.35, dimmed.valueF() * 0.45);
    return dimmed;
}
QColor SharedColors::secondaryText() { return kSecondaryText.color(); }
QColor SharedColors::primaryText() { return kPrimaryText.color(); }
QColor SharedColors::red() { return kRed.color(); }
QColor SharedColors::orange() { return kOrange.color(); }
QColor SharedColors::yellow() { return kYellow.color(); }
QColor SharedColors::green() { return kGreen.color(); }
QColor SharedColors::blue() { return kAccent.color(); }

QColor SharedColors::white(double opacity) { return withOpacity(Qt::white, opacity); }

QColor SharedColors::withOpacity(const QColor& color, double opacity) {
    QColor result = color;
    result.setAlphaF(static_cast<float>(color.alphaF() * std::clamp(opacity, 0.0, 1.0)));
    return result;
}

QPalette SharedColors::darkPalette() {
    static const QPalette palette = makeDarkPalette();
    return palette;
}

void SharedColors::applyDarkPalette(QApplication& app) {
    if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"))) {
        app.setStyle(fusion);
    }
    app.setPalette(darkPalette());
    QToolTip::setPalette(darkPalette());
}

void SharedColors::setForeground(QWidget* widget, const QColor& color) {
    QPalette palette = widget->palette();
    for (const auto group : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(group, QPalette::WindowText, color);
        palette.setColor(group, QPalette::Text, color);
        palette.setColor(group, QPalette::ButtonText, color);
    }
    widget->setPalette(palette);
}

} // namespace tavrin
