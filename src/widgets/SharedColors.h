#pragma once

#include <QColor>
#include <QPalette>

class QApplication;
class QWidget;

namespace tavrin {

// The application's colours. Tavrin always runs in one dark appearance: the palette is set once
// at start-up (applyDarkPalette) and every colour here is fixed, so any thread may read them.
struct SharedColors {
    // Window backgrounds: the root view, Learn, the settings window and the user guide.
    static QColor windowBackground();
    // Card fills, the slider's knob, inactive round buttons.
    static QColor controlBackground();
    // The darker ground under pages and sidebars.
    static QColor underPageBackground();
    // The fixed accent blue: selected controls, the slider's fill and knob ring.
    static QColor accent();
    // The face of an accent-filled button that cannot act: the accent greyed and darkened, so
    // that it does not look like one that can.
    static QColor dimmedAccent();
    // Secondary texts and inactive symbols (white at 55 %).
    static QColor secondaryText();
    // The primary text colour of the dark palette.
    static QColor primaryText();

    // The standard colours the screens name: status, score and mode colours.
    static QColor red();
    static QColor orange();
    static QColor yellow();
    static QColor green();
    static QColor blue(); // the same as accent()

    // White at an opacity: fills of inactive controls (0.06), their borders (0.08), the
    // slider's track (0.1), the card outline (0.06).
    static QColor white(double opacity);
    // `color` with its alpha multiplied by `opacity` (0…1).
    static QColor withOpacity(const QColor& color, double opacity);

    // The dark Fusion palette.
    static QPalette darkPalette();
    // Sets the Fusion style and the dark palette on the application (and its tooltips).
    static void applyDarkPalette(QApplication& app);

    // Sets a widget's text colours (window text, text, button text) to `color`, so labels and
    // buttons draw in it; used for secondary texts and tinted labels.
    static void setForeground(QWidget* widget, const QColor& color);
};

} // namespace tavrin
