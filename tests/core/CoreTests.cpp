#include "core/Dates.h"
#include "core/Hashing.h"
#include "core/Identifiers.h"
#include "core/Json.h"
#include "core/NumberText.h"
#include "core/PrintableText.h"

#include <QJsonDocument>
#include <QTimeZone>
#include <gtest/gtest.h>

using namespace tavrin;

namespace {

QJsonObject parse(const char* text) { return json::parseObject(QByteArray(text)); }

} // namespace

TEST(Json, RequiredOptionalAndTypes) {
    const QJsonObject o = parse(R"({"s":"x","n":3,"f":2.5,"b":true,"z":null,"a":["p","q"],"big":1e30})");
    EXPECT_EQ(json::requireString(o, "s"), "x");
    EXPECT_EQ(json::requireInt(o, "n"), 3);
    EXPECT_DOUBLE_EQ(json::requireDouble(o, "n"), 3.0);
    EXPECT_TRUE(json::requireBool(o, "b"));
    EXPECT_EQ(json::requireStringArray(o, "a"), QStringList({"p", "q"}));
    // Missing and null read as absent for optional keys, fail for required ones.
    EXPECT_FALSE(json::optionalString(o, "z").has_value());
    EXPECT_FALSE(json::optionalString(o, "missing").has_value());
    EXPECT_THROW(json::requireString(o, "z"), DecodingError);
    EXPECT_THROW(json::requireString(o, "missing"), DecodingError);
    // A present key of the wrong type fails, optional or not.
    EXPECT_THROW(json::optionalString(o, "n"), DecodingError);
    EXPECT_THROW(json::requireBool(o, "s"), DecodingError);
    EXPECT_THROW(json::requireStringArray(o, "s"), DecodingError);
    // Integers must be integral and in range.
    EXPECT_THROW(json::requireInt(o, "f"), DecodingError);
    EXPECT_THROW(json::requireInt(o, "big"), DecodingError);
    EXPECT_THROW(json::parseObject("[1]"), DecodingError);
    EXPECT_THROW(json::parseObject("{"), DecodingError);
}

TEST(Identifiers, CanonicalTextAndStrictParsing) {
    const QUuid id = makeUuid();
    const QString text = uuidText(id);
    EXPECT_EQ(text.size(), 36);
    EXPECT_EQ(text, text.toUpper());
    EXPECT_EQ(parseUuid(text), id);
    EXPECT_EQ(parseUuid(text.toLower()), id);
    for (const QString& bad : {"{" + text + "}", text.left(35), text + "0", QString(text).replace(8, 1, "x"),
                               QStringLiteral("urn:uuid:") + text, QString(text).remove('-')}) {
        EXPECT_FALSE(parseUuid(bad).has_value()) << bad.toStdString();
    }
}

TEST(Dates, ReferenceAndUnixSeconds) {
    const QDateTime reference = dateFromReferenceSeconds(0);
    EXPECT_EQ(reference, QDateTime(QDate(2001, 1, 1), QTime(0, 0), QTimeZone::utc()));
    EXPECT_DOUBLE_EQ(referenceSeconds(dateFromReferenceSeconds(123.5)), 123.5);
    // Whole seconds since 1970, truncated toward zero on both sides of the epoch.
    EXPECT_EQ(unixSeconds(QDateTime::fromMSecsSinceEpoch(1999, QTimeZone::utc())), 1);
    EXPECT_EQ(unixSeconds(QDateTime::fromMSecsSinceEpoch(-1999, QTimeZone::utc())), -1);
    EXPECT_EQ(dateFromUnixSeconds(kReferenceDateOffsetSeconds), reference);
}

TEST(NumberText, ShortestRoundTrip) {
    const std::pair<double, const char*> cases[] = {
        {50.0, "50.0"}, {0.004, "0.004"}, {-2.5, "-2.5"}, {0.1, "0.1"}, {0.0, "0.0"}, {1e-05, "1e-05"},
        {1e16, "1e+16"}, {123456.789, "123456.789"},
    };
    for (const auto& [value, expected] : cases) {
        EXPECT_EQ(shortestNumberText(value), QString::fromLatin1(expected)) << value;
        EXPECT_EQ(shortestNumberText(value).toDouble(), value);
    }
}

TEST(Hashing, SignedZeroAndOptionals) {
    EXPECT_EQ(hashValue(0.0), hashValue(-0.0));
    EXPECT_NE(hashValue(std::optional<double>()), hashValue(std::optional<double>(0.0)));
    EXPECT_TRUE(sameInstant(std::nullopt, std::nullopt));
    EXPECT_FALSE(sameInstant(std::nullopt, QDateTime::currentDateTimeUtc()));
}

TEST(PrintableText, EscapesControlCharactersAndCutsLongTexts) {
    EXPECT_EQ(printableExcerpt(QStringLiteral("plain text")), QStringLiteral("plain text"));
    EXPECT_EQ(printableExcerpt(QStringLiteral("a\r\nforged: line\tx\x1b[0m")),
              QStringLiteral("a\\r\\nforged: line\\tx\\u001b[0m"));
    EXPECT_EQ(printableExcerpt(QString(QChar(0x2028))), QStringLiteral("\\u2028"));

    const QString huge(7'000'000, QLatin1Char('x'));
    const QString cut = printableExcerpt(huge);
    EXPECT_EQ(cut, QString(300, QLatin1Char('x')) + QStringLiteral("… (6999700 more characters)"));

    // A character outside the basic plane is never cut in half.
    const QString emoji = QString(QLatin1Char('a')) + QString::fromUtf8("\xF0\x9F\x93\xB7") + QStringLiteral("b");
    EXPECT_EQ(printableExcerpt(emoji, 2), QStringLiteral("a… (3 more characters)"));
}
