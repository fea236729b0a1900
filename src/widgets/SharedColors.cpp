#include "widgets/SharedColors.h"

#include <QApplication>
#include <QStyleFactory>
#include <QToolTip>
#include <QWidget>
#include <algorithm>

namespace tavrin {

namespace {

const QColor kWindowBackground(50, 50, 50);
const QColor kControlBackground(30, 30, 30);
const QColor kUnderPageBackground(40, 40, 40);
const QColor kAccent(10, 132, 255);
const QColor kPrimaryText(223, 223, 223);
const QColor kSecondaryText(255, 255, 255, 140);
const QColor kRed(255, 69, 58);
const QColor kOrange(255, 159, 10);
const QColor kYellow(255, 214, 10);
const QColor kGreen(50, 215, 75);

QPalette makeDarkPalette() {
    QPalette palette(QColor(62, 62, 62), kWindowBackground);
    const QColor disabledText(118, 118, 118);
    palette.setColor(QPalette::WindowText, kPrimaryText);
    palette.setColor(QPalette::Text, kPrimaryText);
    palette.setColor(QPalette::ButtonText, kPrimaryText);
    palette.setColor(QPalette::BrightText, kRed);
    palette.setColor(QPalette::Base, kControlBackground);
    palette.setColor(QPalette::AlternateBase, QColor(37, 37, 37));
    palette.setColor(QPalette::ToolTipBase, QColor(62, 62, 62));
    palette.setColor(QPalette::ToolTipText, kPrimaryText);
    palette.setColor(QPalette::PlaceholderText, QColor(140, 140, 140));
    palette.setColor(QPalette::Highlight, kAccent);
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::Link, kAccent);
    palette.setColor(QPalette::LinkVisited, kAccent.lighter(130));
    palette.setColor(QPalette::Light, QColor(84, 84, 84));
    palette.setColor(QPalette::Midlight, QColor(72, 72, 72));
    palette.setColor(QPalette::Mid, QColor(44, 44, 44));
    palette.setColor(QPalette::Dark, QColor(24, 24, 24));
    palette.setColor(QPalette::Shadow, QColor(0, 0, 0));
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        palette.setColor(QPalette::Disabled, role, disabledText);
    }
    palette.setColor(QPalette::Disabled, QPalette::Highlight, QColor(80, 80, 80));
    palette.setColor(QPalette::Disabled, QPalette::Base, kWindowBackground);
    return palette;
}

} // namespace

QColor SharedColors::windowBackground() { return kWindowBackground; }
QColor SharedColors::controlBackground() { return kControlBackground; }
QColor SharedColors::underPageBackground() { return kUnderPageBackground; }
QColor SharedColors::accent() { return kAccent; }
QColor SharedColors::secondaryText() { return kSecondaryText; }
QColor SharedColors::primaryText() { return kPrimaryText; }
QColor SharedColors::red() { return kRed; }
QColor SharedColors::orange() { return kOrange; }
QColor SharedColors::yellow() { return kYellow; }
QColor SharedColors::green() { return kGreen; }
QColor SharedColors::blue() { return kAccent; }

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
