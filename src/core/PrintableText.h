#pragma once

#include <QString>

namespace tavrin {

// Text from outside (a service's answer body, a file name) made safe for one log line or an
// error message: control characters and line separators are written as escapes (\n, \r, \t,
// \u001b, ...), so a received text can never start a forged log line, and the result is cut to
// `maximumLength` characters of the original, with a note of how many more there were.
QString printableExcerpt(const QString& text, qsizetype maximumLength = 300);

} // namespace tavrin
