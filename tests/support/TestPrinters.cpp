/*
 * Implements the PrintTo overloads GoogleTest uses to show Qt values in failure messages. Texts go
 * through printQuoted, which escapes quotes, backslashes and control characters. Strings keep
 * their non-ASCII UTF-8 as it is, while byte arrays escape each byte from 0x80 up. Geometry and
 * variants are written in Qt's debug form through QDebug into a QString, and dates and times in
 * ISO form, with invalid values named as invalid.
 */
#include "TestPrinters.h"

#include <QDate>
#include <QDateTime>
#include <QDebug>
#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QSize>
#include <QSizeF>
#include <QTime>
#include <QUrl>
#include <QUuid>
#include <QVariant>

#include <cstdio>

namespace {

// Quoted, with quotes, backslashes and control characters escaped; text beyond ASCII as it is
// (UTF-8) when `bytes` is false, as \x escapes when it is.
void printQuoted(const QByteArray& data, bool bytes, std::ostream* out) {
    *out << '"';
    for (const char c : data) {
        // Unsigned, so bytes from 0x80 up compare as large values rather than as negative chars.
        const auto u = static_cast<unsigned char>(c);
        switch (c) {
        case '"': *out << "\\\""; break;
        case '\\': *out << "\\\\"; break;
        case '\n': *out << "\\n"; break;
        case '\r': *out << "\\r"; break;
        case '\t': *out << "\\t"; break;
        default:
            if (u < 0x20 || u == 0x7F || (bytes && u >= 0x80)) {
                char escape[5];
                // Five chars hold a backslash, x, two hex digits and the terminator; a byte of 10
                // prints as \x0A.
                std::snprintf(escape, sizeof escape, "\\x%02X", u);
                *out << escape;
            } else {
                *out << c;
            }
        }
    }
    *out << '"';
}

// Qt's own debug form ("QSize(64, 48)", "QRect(0,0 64x48)").
template <typename T>
void printAsQtDebug(const T& value, std::ostream* out) {
    QString text;
    // nospace stops QDebug from adding spaces between the items streamed into it.
    QDebug(&text).nospace() << value;
    *out << text.toStdString();
}

} // namespace

void PrintTo(const QString& text, std::ostream* out) { printQuoted(text.toUtf8(), false, out); }

void PrintTo(QChar character, std::ostream* out) {
    // The character as quoted text, then its code point: 'A' prints as "A" (U+0041).
    printQuoted(QString(character).toUtf8(), false, out);
    char code[12];
    std::snprintf(code, sizeof code, " (U+%04X)", static_cast<unsigned>(character.unicode()));
    *out << code;
}

void PrintTo(const QByteArray& bytes, std::ostream* out) {
    constexpr qsizetype shown = 256;
    // An array of exactly 256 bytes prints whole; one of 300 prints its first 256 bytes, then "...
    // (300 bytes)".
    if (bytes.size() <= shown) {
        printQuoted(bytes, true, out);
        return;
    }
    printQuoted(bytes.left(shown), true, out);
    *out << "... (" << bytes.size() << " bytes)";
}

void PrintTo(const QStringList& texts, std::ostream* out) {
    *out << "{";
    for (qsizetype i = 0; i < texts.size(); ++i) {
        *out << (i == 0 ? " " : ", ");
        PrintTo(texts[i], out);
    }
    *out << (texts.isEmpty() ? "}" : " }");
}

void PrintTo(const QSize& size, std::ostream* out) { printAsQtDebug(size, out); }
void PrintTo(const QSizeF& size, std::ostream* out) { printAsQtDebug(size, out); }
void PrintTo(const QPoint& point, std::ostream* out) { printAsQtDebug(point, out); }
void PrintTo(const QPointF& point, std::ostream* out) { printAsQtDebug(point, out); }
void PrintTo(const QRect& rect, std::ostream* out) { printAsQtDebug(rect, out); }
void PrintTo(const QRectF& rect, std::ostream* out) { printAsQtDebug(rect, out); }
void PrintTo(const QUuid& uuid, std::ostream* out) { *out << uuid.toString().toStdString(); }

void PrintTo(const QDate& date, std::ostream* out) {
    *out << (date.isValid() ? date.toString(Qt::ISODate).toStdString() : std::string("QDate(invalid)"));
}

void PrintTo(const QTime& time, std::ostream* out) {
    *out << (time.isValid() ? time.toString(Qt::ISODateWithMs).toStdString() : std::string("QTime(invalid)"));
}

// With its offset; local times say so.
void PrintTo(const QDateTime& dateTime, std::ostream* out) {
    if (!dateTime.isValid()) {
        *out << "QDateTime(invalid)";
        return;
    }
    *out << dateTime.toString(Qt::ISODateWithMs).toStdString();
    // Only LocalTime is marked, since a local ISO string carries no offset of its own to show it.
    if (dateTime.timeSpec() == Qt::LocalTime) {
        *out << " (local time)";
    }
}

void PrintTo(const QUrl& url, std::ostream* out) {
    *out << "QUrl(";
    // The URL's text is quoted and escaped like any string, inside QUrl(...).
    printQuoted(url.toString().toUtf8(), false, out);
    *out << ")";
}

void PrintTo(const QVariant& value, std::ostream* out) { printAsQtDebug(value, out); }
