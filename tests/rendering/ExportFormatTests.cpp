/*
 * Tests the export format list and the export specification value. They cover the fixed order and
 * titles of the formats and exact raw-value parsing. They also cover equality and hashing that
 * treat signed-zero quality alike, and JSON decoding that throws DecodingError on missing keys,
 * unknown formats or wrong types.
 */
#include "core/Error.h"
#include "core/Hashing.h"
#include "rendering/ExportFormat.h"

#include <gtest/gtest.h>

using namespace tavrin;

TEST(ExportFormatTest, RawValuesTitlesAndOrder) {
    ASSERT_EQ(kAllExportFormats.size(), 3u);
    EXPECT_EQ(kAllExportFormats[0], ExportFormat::jpeg);
    EXPECT_EQ(kAllExportFormats[2], ExportFormat::original);
    EXPECT_EQ(title(ExportFormat::jpeg), "JPEG");
    EXPECT_EQ(title(ExportFormat::png), "PNG");
    EXPECT_EQ(title(ExportFormat::original), "Original");

    EXPECT_EQ(exportFormatFromRaw("jpeg"), ExportFormat::jpeg);
    // Raw values must match exactly, so a different case or the "jpg" spelling yields nullopt.
    EXPECT_EQ(exportFormatFromRaw("JPEG"), std::nullopt);
    EXPECT_EQ(exportFormatFromRaw("jpg"), std::nullopt);
    for (ExportFormat f : kAllExportFormats) {
        EXPECT_EQ(exportFormatFromJson(toJson(f)), f);
    }
}

TEST(ExportSpecificationTest, SignedZeroQualityComparesAndHashesAlike) {
    const ExportSpecification a{ExportFormat::png, 0.0, true};
    // In IEEE arithmetic -0.0 equals 0.0, so equality agrees. The hash check also requires the
    // hash not to depend on the sign bit.
    const ExportSpecification b{ExportFormat::png, -0.0, true};
    EXPECT_EQ(a, b);
    EXPECT_EQ(hashValue(a), hashValue(b));
    EXPECT_NE(a, (ExportSpecification{ExportFormat::png, 0.0, false}));
    EXPECT_NE(a, (ExportSpecification{ExportFormat::jpeg, 0.0, true}));
}

TEST(ExportSpecificationTest, JsonRoundTripAndStrictDecoding) {
    const ExportSpecification exportSpecification{ExportFormat::original, 0.9, true};
    const QJsonObject o = exportSpecification.toJson();
    EXPECT_EQ(o.value("format").toString(), "original");
    EXPECT_EQ(ExportSpecification::fromJson(o), exportSpecification);

    // Each of the three keys is required. The key streamed into the message names the removal that
    // failed to throw.
    for (const char* key : {"format", "quality", "includeMetadata"}) {
        QJsonObject missing = o;
        missing.remove(key);
        EXPECT_THROW(ExportSpecification::fromJson(missing), DecodingError) << key;
    }
    QJsonObject unknown = o;
    unknown.insert("format", "tiff");
    EXPECT_THROW(ExportSpecification::fromJson(unknown), DecodingError);
    QJsonObject wrongType = o;
    wrongType.insert("includeMetadata", 1);
    EXPECT_THROW(ExportSpecification::fromJson(wrongType), DecodingError);
}
