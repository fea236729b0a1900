/*
 * Formats a double as short text that always keeps a fraction or an exponent. NaN and the
 * infinities get fixed words; other values go through std::to_chars without a precision, which
 * gives the shortest digits that read back as the same double, in fixed or scientific form by
 * magnitude.
 */
#include "core/NumberText.h"

#include <charconv>
#include <cmath>
#include <string>

namespace tavrin {

QString shortestNumberText(double value) {
    if (std::isnan(value)) {
        return QStringLiteral("nan");
    }
    if (std::isinf(value)) {
        return value > 0 ? QStringLiteral("inf") : QStringLiteral("-inf");
    }
    const double magnitude = std::fabs(value);
    char buffer[64];
    std::to_chars_result result{};
    // Plain notation for ordinary magnitudes, exponent notation for very small or large ones.
    if (magnitude != 0.0 && (magnitude < 1e-4 || magnitude >= 1e16)) {
        result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
        std::string text(buffer, result.ptr);
        // Two-digit exponents with an explicit sign: 1e-05, 1e+16.
        const auto e = text.find('e');
        std::string mantissa = text.substr(0, e);
        std::string exponent = text.substr(e + 1);
        char sign = '+';
        // The exponent's sign is taken out and written back explicitly, '+' when none was there,
        // and a single digit is padded, so exponent text "-5" ends as "e-05".
        if (!exponent.empty() && (exponent[0] == '-' || exponent[0] == '+')) {
            sign = exponent[0];
            exponent.erase(0, 1);
        }
        if (exponent.size() < 2) {
            exponent.insert(0, 2 - exponent.size(), '0');
        }
        return QString::fromStdString(mantissa + "e" + sign + exponent);
    }
    result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    std::string text(buffer, result.ptr);
    // Integral values print with no dot, so 50 becomes "50.0" and 0 becomes "0.0".
    if (text.find('.') == std::string::npos) {
        text += ".0";
    }
    return QString::fromStdString(text);
}

} // namespace tavrin
