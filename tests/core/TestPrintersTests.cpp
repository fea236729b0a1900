// The value printers of tests/support reach a test that includes nothing but GoogleTest and the
// types it compares.
#include <QByteArray>
#include <QDateTime>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTimeZone>
#include <QUuid>
#include <gtest/gtest.h>

namespace tavrin::printers_probe {
enum class Shade { light, dark };
namespace inner {
// An unscoped enum over unsigned char, so 200 must print as a number rather than as a character.
enum Depth : unsigned char { shallow = 1, deep = 200 };
}
} // namespace tavrin::printers_probe

namespace {
// A type in an anonymous namespace, whose printed name starts with (anonymous namespace).
enum class PrinterProbeLocal { first, second };
}

using testing::PrintToString;

TEST(TestPrinters, TextsAreQuotedAndEscaped) {
    // Quotes, backslashes and newlines are escaped, and the text is printed as UTF-8.
    EXPECT_EQ(PrintToString(QStringLiteral("Caf\u00e9 \"42\"\n")), "\"Caf\xC3\xA9 \\\"42\\\"\\n\"");
    EXPECT_EQ(PrintToString(QString()), "\"\"");
    EXPECT_EQ(PrintToString(QStringList{QStringLiteral("a"), QStringLiteral("b")}), "{ \"a\", \"b\" }");
    // Bytes outside printable ASCII, the zero included, print as \x followed by two uppercase hex
    // digits.
    EXPECT_EQ(PrintToString(QByteArray("a\0\xff", 3)), "\"a\\x00\\xFF\"");
    // Only the first 256 bytes are shown, followed by the full length.
    EXPECT_EQ(PrintToString(QByteArray(300, 'x')), "\"" + std::string(256, 'x') + "\"... (300 bytes)");
    // Inside containers and pairs as well.
    EXPECT_EQ(PrintToString(std::vector<QString>{QStringLiteral("x")}), "{ \"x\" }");
}

TEST(TestPrinters, ValuesReadAsQtWritesThem) {
    EXPECT_EQ(PrintToString(QSize(64, 48)), "QSize(64, 48)");
    EXPECT_EQ(PrintToString(QRect(1, 2, 64, 48)), "QRect(1,2 64x48)");
    EXPECT_EQ(PrintToString(QUuid::fromString(QStringLiteral("{00000000-0000-0000-0000-00000000002a}"))),
              "{00000000-0000-0000-0000-00000000002a}");
    // Printed in ISO form with milliseconds and the UTC offset.
    EXPECT_EQ(PrintToString(QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9, 10), QTimeZone::utc())),
              "2024-05-06T07:08:09.010+00:00");
}

TEST(TestPrinters, EnumerationsByNameOrByValueInAnyNamespace) {
    EXPECT_EQ(PrintToString(Qt::Checked), "Qt::Checked");
    // Flags print their type and the names that are set, joined by |.
    EXPECT_EQ(PrintToString(Qt::ShiftModifier | Qt::ControlModifier),
              "QFlags<Qt::KeyboardModifiers>(ShiftModifier|ControlModifier)");
    // Enumerations without a printer of their own print their full type name and their underlying
    // value.
    EXPECT_EQ(PrintToString(tavrin::printers_probe::Shade::dark), "tavrin::printers_probe::Shade(1)");
    EXPECT_EQ(PrintToString(tavrin::printers_probe::inner::deep), "tavrin::printers_probe::inner::Depth(200)");
    EXPECT_EQ(PrintToString(PrinterProbeLocal::second), "(anonymous namespace)::PrinterProbeLocal(1)");
}
