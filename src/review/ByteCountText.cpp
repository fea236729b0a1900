/*
 * Formats a signed byte count for display. Zero, one and under a thousand bytes get words. Larger
 * counts are scaled by 1000 through KB to EB, each unit with its own number of decimals. Trailing
 * fraction zeros are then trimmed, and the number is written in the current locale with its sign
 * kept.
 */
#include "review/ByteCountText.h"

#include <QLocale>
#include <array>
#include <cmath>

namespace tavrin {

QString byteCountFileText(qint64 bytes) {
    if (bytes == 0) {
        return QStringLiteral("Zero KB");
    }
    const QLocale locale;
    const qint64 magnitude = bytes < 0 ? -bytes : bytes;
    if (magnitude == 1) {
        return locale.toString(bytes) + QStringLiteral(" byte");
    }
    if (magnitude < 1000) {
        return locale.toString(bytes) + QStringLiteral(" bytes");
    }
    struct Unit {
        const char* name;
        int decimals;
    };
    static constexpr std::array<Unit, 6> units{
        {{"KB", 0}, {"MB", 1}, {"GB", 2}, {"TB", 2}, {"PB", 2}, {"EB", 2}}};
    double value = static_cast<double>(bytes) / 1000.0;
    std::size_t unit = 0;
    // Move up a unit once the rounded figure would read 1000 or more.
    while (unit + 1 < units.size()) {
        const double scale = std::pow(10.0, units[unit].decimals);
        // Example: 999,999 bytes is 999.999 KB, which rounds to 1000 with zero decimals, so it
        // moves up to 0.999999 MB; that rounds to 1.0 and is printed "1.0", then trimmed to "1
        // MB".
        if (std::abs(std::round(value * scale) / scale) < 1000.0) {
            break;
        }
        value /= 1000.0;
        ++unit;
    }
    QString number = locale.toString(value, 'f', units[unit].decimals);
    const QString point = locale.decimalPoint();
    if (units[unit].decimals > 0 && number.contains(point)) {
        // Fraction digits are shown only when they say something: "1 MB", "1.5 MB".
        while (number.endsWith(QLatin1Char('0'))) {
            number.chop(1);
        }
        if (number.endsWith(point)) {
            number.chop(point.size());
        }
    }
    return number + QLatin1Char(' ') + QLatin1String(units[unit].name);
}

} // namespace tavrin
