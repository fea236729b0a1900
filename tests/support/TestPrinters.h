#pragma once

// How failing assertions show Qt's value types and every enumeration: texts as quoted text,
// geometry as Qt writes it, enumerations by name (Qt's registered ones) or by type and value,
// instead of GoogleTest's raw bytes. GoogleTest finds the PrintTo overloads by argument-dependent
// lookup (Qt's types live in the global namespace); enumerations, which can live in any
// namespace, through a printer of GoogleTest's own made for every enumeration type.
// Included through gtest/internal/custom/gtest-printers.h; nothing needs to include it by name.

#include <gtest/gtest-printers.h>

#include <QByteArray>
#include <QChar>
#include <QFlags>
#include <QMetaEnum>
#include <QString>
#include <QStringList>
#include <ostream>
#include <type_traits>

#if defined(QT_GUI_LIB) && __has_include(<QColor>)
#include <QColor>
#endif

class QDate;
class QDateTime;
class QPoint;
class QPointF;
class QRect;
class QRectF;
class QSize;
class QSizeF;
class QTime;
class QUrl;
class QUuid;
class QVariant;

void PrintTo(const QString& text, std::ostream* out);
void PrintTo(QChar character, std::ostream* out);
// Longer arrays are cut after their first 256 bytes, with their size.
void PrintTo(const QByteArray& bytes, std::ostream* out);
void PrintTo(const QStringList& texts, std::ostream* out);
void PrintTo(const QSize& size, std::ostream* out);
void PrintTo(const QSizeF& size, std::ostream* out);
void PrintTo(const QPoint& point, std::ostream* out);
void PrintTo(const QPointF& point, std::ostream* out);
void PrintTo(const QRect& rect, std::ostream* out);
void PrintTo(const QRectF& rect, std::ostream* out);
void PrintTo(const QUuid& uuid, std::ostream* out);
void PrintTo(const QDate& date, std::ostream* out);
void PrintTo(const QTime& time, std::ostream* out);
void PrintTo(const QDateTime& dateTime, std::ostream* out);
void PrintTo(const QUrl& url, std::ostream* out);
void PrintTo(const QVariant& value, std::ostream* out);

#if defined(QT_GUI_LIB) && __has_include(<QColor>)
inline void PrintTo(const QColor& color, std::ostream* out) {
    if (!color.isValid()) {
        *out << "QColor(invalid)";
    } else {
        *out << "QColor(" << color.name(QColor::HexArgb).toStdString() << ")";
    }
}
#endif

namespace tavrin::test {

// "Qt::Checked" for an enumeration Qt registers, "tavrin::AppMode(2)" for any other.
template <typename E>
void printEnum(E value, std::ostream* out) {
    using Underlying = std::underlying_type_t<E>;
    // Wide enough that an enumeration over char prints as a number.
    using Number = std::conditional_t<std::is_signed_v<Underlying>, long long, unsigned long long>;
    const auto number = static_cast<Number>(static_cast<Underlying>(value));
    if constexpr (QtPrivate::IsQEnumHelper<E>::Value) {
        const QMetaEnum meta = QMetaEnum::fromType<E>();
        if (const char* key = meta.valueToKey(static_cast<int>(number))) {
            *out << meta.scope() << "::" << key;
            return;
        }
    }
    *out << ::testing::internal::GetTypeName<E>() << "(" << number << ")";
}

} // namespace tavrin::test

// "QFlags<Qt::Alignment>(AlignLeft|AlignTop)" for flags Qt registers, the type and the value in
// hexadecimal for any other.
template <typename E>
void PrintTo(const QFlags<E>& flags, std::ostream* out) {
    const auto number = static_cast<unsigned long long>(flags.toInt());
    QMetaEnum meta;
    if constexpr (QtPrivate::IsQEnumHelper<QFlags<E>>::Value) {
        meta = QMetaEnum::fromType<QFlags<E>>();
    } else if constexpr (QtPrivate::IsQEnumHelper<E>::Value) {
        meta = QMetaEnum::fromType<E>();
    }
    if (meta.isValid()) {
        *out << "QFlags<" << meta.scope() << "::" << meta.name() << ">("
             << meta.valueToKeys(static_cast<int>(number)).toStdString() << ")";
        return;
    }
    *out << "QFlags<" << ::testing::internal::GetTypeName<E>() << ">(0x" << std::hex << number << std::dec << ")";
}

namespace testing::internal {

// Every enumeration, in whatever namespace (argument-dependent lookup would have to find a
// PrintTo in each): by name or by value, never as raw bytes.
template <typename E>
    requires std::is_enum_v<E>
class UniversalPrinter<E> {
public:
    static void Print(const E& value, ::std::ostream* out) { ::tavrin::test::printEnum(value, out); }
};

} // namespace testing::internal
