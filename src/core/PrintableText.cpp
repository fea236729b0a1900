/*
 * Builds a one-line excerpt: the kept prefix is copied character by character, with needsEscape
 * choosing which characters become escapes, then a note counts the characters cut off.
 */
#include "core/PrintableText.h"

#include <algorithm>

namespace tavrin {

namespace {

bool needsEscape(QChar c) {
    const char16_t u = c.unicode();
    return u < 0x20 || u == 0x7f || (u >= 0x80 && u <= 0x9f) || u == 0x2028 || u == 0x2029 || u == 0x85;
}

void appendEscaped(QString& out, QChar c) {
    switch (c.unicode()) {
    case u'\n': out += QLatin1String("\\n"); return;
    case u'\r': out += QLatin1String("\\r"); return;
    case u'\t': out += QLatin1String("\\t"); return;
    default: out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
    }
}

} // namespace

QString printableExcerpt(const QString& text, qsizetype maximumLength) {
    // A negative maximum keeps nothing; when a high surrogate would end the cut, kept drops by
    // one, so the note reports one more character.
    qsizetype kept = std::min(text.size(), std::max<qsizetype>(maximumLength, 0));
    // Never cut a surrogate pair in half.
    if (kept > 0 && kept < text.size() && text.at(kept - 1).isHighSurrogate()) {
        --kept;
    }
    QString out;
    out.reserve(kept + 32);
    for (qsizetype i = 0; i < kept; ++i) {
        const QChar c = text.at(i);
        if (needsEscape(c)) {
            appendEscaped(out, c);
        } else {
            out += c;
        }
    }
    if (kept < text.size()) {
        out += QStringLiteral("… (%1 more characters)").arg(text.size() - kept);
    }
    return out;
}

} // namespace tavrin
