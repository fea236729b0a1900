/*
 * Tests the develop edit value: eighteen numeric fields plus a crop rectangle, the per-field table
 * of titles, ranges, steps and defaults, clamping and step-wise nudging, and JSON that needs every
 * key. Construction normalises the crop, while setValue, direct assignment and decoding store
 * values as given. Equality and hashing treat signed zeros as equal and NaN as unequal, both for
 * the edit and for the three-channel histogram. The shared defaults and the empty histogram are
 * each built once, whichever thread asks for them first.
 */
#include "core/DevelopAdjustments.h"
#include "core/Error.h"

#include <QJsonDocument>
#include <cmath>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

using namespace tavrin;

namespace {

// Goes through the full constructor, whose nineteenth argument is the crop, because normalisation
// happens only at construction. The other arguments are neutral values with sharpening at 200.
DevelopAdjustments withCrop(const DevelopCropRect& crop) {
    return DevelopAdjustments(0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 200, 0.5, 80, 0, 0, crop);
}

void expectCrop(const DevelopCropRect& actual, const DevelopCropRect& expected) {
    EXPECT_DOUBLE_EQ(actual.x, expected.x);
    EXPECT_DOUBLE_EQ(actual.y, expected.y);
    EXPECT_DOUBLE_EQ(actual.width, expected.width);
    EXPECT_DOUBLE_EQ(actual.height, expected.height);
}

} // namespace

// Size is fixed before position. In the first case the height of 0.01 rises to the 0.02 minimum,
// then x moves from 0.9 to 0.5 so that x plus width stays within 1, and y rises from -0.2 to 0. In
// the last case sizes of -1 become 0.02, then x = 1.5 and y = 2 drop to 1 − 0.02 = 0.98.
TEST(DevelopCropRectTest, ConstructionNormalisesSizeFirstThenPosition) {
    struct Case {
        DevelopCropRect given;
        DevelopCropRect stored;
    };
    const Case cases[] = {
        {{0.9, -0.2, 0.5, 0.01}, {0.5, 0, 0.5, 0.02}},
        {{0.4, 0.3, 1.7, 0.5}, {0, 0.3, 1, 0.5}},
        {{0.1, 0.2, 0.3, 0.4}, {0.1, 0.2, 0.3, 0.4}},
        {{1.5, 2, -1, -1}, {0.98, 0.98, 0.02, 0.02}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.given.x << ", " << c.given.y << ", " << c.given.width << ", "
                                        << c.given.height);
        expectCrop(withCrop(c.given).cropRect, c.stored);
        // clamped() must store exactly what the constructor stores for every case.
        expectCrop(c.given.clamped(), c.stored);
    }
}

// The tolerance is tight: an x of 0.00005 or a height of 1.00009 still counts as full, but an x of
// 0.0001 does not.
TEST(DevelopCropRectTest, FullFrameToleranceIsStrict) {
    EXPECT_TRUE(DevelopCropRect::full().isFull());
    EXPECT_TRUE((DevelopCropRect{0.00005, 0, 0.99995, 1.00009}).isFull());
    EXPECT_FALSE((DevelopCropRect{0.0001, 0, 1, 1}).isFull());
    EXPECT_FALSE((DevelopCropRect{0, 0, 1, 0.5}).isFull());
}

// Decoding does not clamp, so a width of 0 survives even though construction would raise it to
// 0.02. A missing key or a string where a number belongs throws DecodingError.
TEST(DevelopCropRectTest, DecodingKeepsTheStoredValuesAndRequiresEveryKey) {
    const QJsonObject o{{"x", 0.1}, {"y", 0.2}, {"width", 0}, {"height", 0.5}};
    const DevelopCropRect r = DevelopCropRect::fromJson(o);
    EXPECT_EQ(r.width, 0);
    EXPECT_EQ(r, (DevelopCropRect{0.1, 0.2, 0, 0.5}));
    EXPECT_EQ(DevelopCropRect::fromJson(r.toJson()), r);

    QJsonObject missing = o;
    missing.remove("height");
    EXPECT_THROW(DevelopCropRect::fromJson(missing), DecodingError);
    QJsonObject wrongType = o;
    wrongType.insert("x", "0.1");
    EXPECT_THROW(DevelopCropRect::fromJson(wrongType), DecodingError);
}

// Titles are display names and can differ from the field name, as sharpening's "Amount" shows. The
// loop checks that defaults() holds each field's defaultValue and that both the raw-name and JSON
// lookups return the same field.
TEST(DevelopAdjustmentFieldTest, TableOfTitlesRangesStepsAndDefaults) {
    ASSERT_EQ(kAllDevelopAdjustmentFields.size(), 18u);
    EXPECT_EQ(kAllDevelopAdjustmentFields.front(), DevelopAdjustmentField::exposureEV);
    EXPECT_EQ(kAllDevelopAdjustmentFields.back(), DevelopAdjustmentField::angleDegrees);

    EXPECT_EQ(title(DevelopAdjustmentField::exposureEV), "Exposure");
    EXPECT_EQ(range(DevelopAdjustmentField::exposureEV), (DevelopAdjustmentRange{-5, 12}));
    EXPECT_EQ(step(DevelopAdjustmentField::exposureEV), 0.05);
    EXPECT_EQ(title(DevelopAdjustmentField::luminanceNoiseReduction), "Luminance Noise Reduction");
    EXPECT_EQ(title(DevelopAdjustmentField::sharpening), "Amount");
    EXPECT_EQ(range(DevelopAdjustmentField::sharpening), (DevelopAdjustmentRange{1, 1000}));
    EXPECT_EQ(defaultValue(DevelopAdjustmentField::sharpenDetail), 80);
    EXPECT_EQ(step(DevelopAdjustmentField::sharpenRadius), 0.01);

    // Every field's default is what the neutral edit holds, and every raw value round-trips.
    for (DevelopAdjustmentField field : kAllDevelopAdjustmentFields) {
        EXPECT_EQ(DevelopAdjustments::defaults().value(field), defaultValue(field)) << rawValue(field).toStdString();
        EXPECT_EQ(developAdjustmentFieldFromRaw(rawValue(field)), field);
        EXPECT_EQ(developAdjustmentFieldFromJson(toJson(field)), field);
    }
    EXPECT_TRUE(DevelopAdjustments::defaults().cropRect.isFull());
}

// Lookup by raw name accepts only the exact, case-sensitive member-style name, so a title, a
// lower-cased name or an empty string yields nullopt. The JSON form throws instead, both for
// unknown strings and for non-string values.
TEST(DevelopAdjustmentFieldTest, RawValuesAreExactAndCaseSensitive) {
    EXPECT_EQ(developAdjustmentFieldFromRaw("exposureEV"), DevelopAdjustmentField::exposureEV);
    EXPECT_EQ(developAdjustmentFieldFromRaw("Exposure"), std::nullopt);
    EXPECT_EQ(developAdjustmentFieldFromRaw("exposureev"), std::nullopt);
    EXPECT_EQ(developAdjustmentFieldFromRaw(""), std::nullopt);
    EXPECT_THROW(developAdjustmentFieldFromJson(QJsonValue("Exposure")), DecodingError);
    EXPECT_THROW(developAdjustmentFieldFromJson(QJsonValue(3)), DecodingError);
}

// adjust moves a value by its field's step and then clamps it. Sharpening at its minimum of 1
// stays at 1, and saturation at 1.5 stays at 1.5. An angle of -44.8 stops at -45, a temperature of
// 30 rises by a step of 50 to 80, and an exposure of 11.98 would reach 12.03 but is clamped to 12.
TEST(DevelopAdjustmentFieldTest, ClampAndNudge) {
    EXPECT_EQ(clamp(DevelopAdjustmentField::temperatureOffsetK, 5000), 3000);
    EXPECT_EQ(clamp(DevelopAdjustmentField::temperatureOffsetK, -3000.5), -3000);
    EXPECT_EQ(clamp(DevelopAdjustmentField::exposureEV, 1.234), 1.234);

    struct Case {
        DevelopAdjustmentField field;
        double from;
        AdjustmentDirection direction;
        double expected;
    };
    const Case cases[] = {
        {DevelopAdjustmentField::sharpening, 1, AdjustmentDirection::decrement, 1},
        {DevelopAdjustmentField::sharpening, 200, AdjustmentDirection::decrement, 199},
        {DevelopAdjustmentField::saturation, 1.5, AdjustmentDirection::increment, 1.5},
        {DevelopAdjustmentField::angleDegrees, -44.8, AdjustmentDirection::decrement, -45},
        {DevelopAdjustmentField::temperatureOffsetK, 30, AdjustmentDirection::increment, 80},
        {DevelopAdjustmentField::exposureEV, 11.98, AdjustmentDirection::increment, 12},
    };
    for (const Case& c : cases) {
        DevelopAdjustments a;
        a.setValue(c.field, c.from);
        a.adjust(c.field, c.direction);
        EXPECT_DOUBLE_EQ(a.value(c.field), c.expected) << rawValue(c.field).toStdString() << " from " << c.from;
        a.resetValue(c.field);
        EXPECT_EQ(a.value(c.field), defaultValue(c.field));
    }
}

// setValue writes only the named member and never clamps: contrast keeps 500 and sharpenDetail
// stays at its default of 80. The numeric constructor arguments are not clamped either: exposure
// 13 and sharpening 0 lie outside their ranges.
TEST(DevelopAdjustmentsTest, ValuesAreStoredWithoutClampingAndReachTheirOwnMember) {
    DevelopAdjustments a;
    a.setValue(DevelopAdjustmentField::contrast, 500);
    EXPECT_EQ(a.contrast, 500);
    a.setValue(DevelopAdjustmentField::sharpenMask, 7);
    EXPECT_EQ(a.sharpenMask, 7);
    EXPECT_EQ(a.sharpenDetail, 80);

    const DevelopAdjustments built(13, 4000, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0.5, 80, 0, 90, DevelopCropRect::full());
    EXPECT_EQ(built.exposureEV, 13);
    EXPECT_EQ(built.temperatureOffsetK, 4000);
    EXPECT_EQ(built.sharpening, 0);
    EXPECT_EQ(built.angleDegrees, 90);

    // Only construction normalises the crop.
    a.cropRect = DevelopCropRect{0.9, 0.9, 0.5, 0.5};
    EXPECT_EQ(a.cropRect.x, 0.9);
}

// Because -0.0 compares equal to 0.0, the hash must also give both the same value, or equal edits
// would hash differently. A NaN field makes an edit unequal even to itself.
TEST(DevelopAdjustmentsTest, SignedZerosCompareAndHashAlike) {
    DevelopAdjustments a;
    DevelopAdjustments b;
    b.exposureEV = -0.0;
    b.cropRect.x = -0.0;
    EXPECT_EQ(a, b);
    EXPECT_EQ(hashValue(a), hashValue(b));
    EXPECT_EQ(hashValue(a.cropRect), hashValue(b.cropRect));

    b.tint = 1;
    EXPECT_NE(a, b);
    DevelopAdjustments c;
    c.cropRect.height = 0.5;
    EXPECT_NE(a, c);

    DevelopAdjustments nan;
    nan.clarity = std::nan("");
    EXPECT_NE(nan, nan);
}

TEST(DevelopAdjustmentsTest, JsonUsesMemberNamesAndRequiresEveryKey) {
    DevelopAdjustments a;
    // Giving field i the value 0.25·(i+1) makes each value reveal its position: sharpenDetail, the
    // sixteenth field, encodes as 4.
    for (std::size_t i = 0; i < kAllDevelopAdjustmentFields.size(); ++i) {
        a.setValue(kAllDevelopAdjustmentFields[i], 0.25 * static_cast<double>(i + 1));
    }
    a.cropRect = DevelopCropRect{0.5, 0.25, 0, 0.5};

    const QJsonObject o = a.toJson();
    // Nineteen keys: one per field plus cropRect.
    EXPECT_EQ(o.size(), 19);
    EXPECT_EQ(o.value("sharpenDetail").toDouble(), 4);
    EXPECT_EQ(o.value("cropRect").toObject().value("width").toDouble(), 0);

    // Going through JSON text and back shows that a crop width of 0 survives serialisation, since
    // decoding does not clamp.
    const QJsonObject reparsed = QJsonDocument::fromJson(QJsonDocument(o).toJson()).object();
    const DevelopAdjustments decoded = DevelopAdjustments::fromJson(reparsed);
    EXPECT_EQ(decoded, a);
    EXPECT_EQ(decoded.cropRect.width, 0);

    for (const QString& key : {QStringLiteral("angleDegrees"), QStringLiteral("cropRect")}) {
        QJsonObject missing = o;
        missing.remove(key);
        EXPECT_THROW(DevelopAdjustments::fromJson(missing), DecodingError) << key.toStdString();
    }
    QJsonObject wrongType = o;
    wrongType.insert("tint", true);
    EXPECT_THROW(DevelopAdjustments::fromJson(wrongType), DecodingError);
}

// Eight threads fetch both shared constants at once, and each constant must come back at one
// address, so neither is built twice.
TEST(DevelopAdjustmentsTest, SharedConstantsAreBuiltOnceAcrossThreads) {
    std::vector<std::thread> threads;
    std::vector<const DevelopAdjustments*> adjustments(8);
    std::vector<const DevelopHistogram*> histograms(8);
    for (int i = 0; i < 8; ++i) {
        threads.emplace_back([&, i] {
            adjustments[i] = &DevelopAdjustments::defaults();
            histograms[i] = &DevelopHistogram::empty();
        });
    }
    for (std::thread& t : threads) {
        t.join();
    }
    for (int i = 1; i < 8; ++i) {
        EXPECT_EQ(adjustments[i], adjustments[0]);
        EXPECT_EQ(histograms[i], histograms[0]);
    }
}

// An empty histogram is 256 zero bins in each of the three channels. Equality compares bins one by
// one and includes the length, -0.0 counts as equal and hashes the same, and a NaN bin makes a
// histogram unequal to itself.
TEST(DevelopHistogramTest, EmptyIsThreeChannelsOfZerosAndComparesElementwise) {
    const QList<double> zeros(256, 0.0);
    const DevelopHistogram built{zeros, zeros, zeros};
    EXPECT_EQ(DevelopHistogram::empty(), built);
    EXPECT_EQ(hashValue(DevelopHistogram::empty()), hashValue(built));
    EXPECT_EQ(DevelopHistogram::empty().red.size(), DevelopHistogram::binCount);

    DevelopHistogram other = built;
    other.blue[255] = 1;
    EXPECT_NE(other, built);
    other = built;
    other.green.removeLast();
    EXPECT_NE(other, built);
    other = built;
    other.red[0] = -0.0;
    EXPECT_EQ(other, built);
    EXPECT_EQ(hashValue(other), hashValue(built));
    other.red[1] = std::nan("");
    EXPECT_NE(other, other);
}
