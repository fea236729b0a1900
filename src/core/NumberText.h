#pragma once

#include <QString>

namespace tavrin {

// The shortest text that reads back as the same double, always with a fraction or an
// exponent: 50 -> "50.0", 0.004 -> "0.004", 1e-05 -> "1e-05".
QString shortestNumberText(double value);

} // namespace tavrin
