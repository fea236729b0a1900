/*
 * Tests the import service's static helpers: reading a capture date from text, folding a metadata
 * engine payload into a library asset, and extracting metadata through the engine. The date test
 * pins the process time zone with LocalZone, so dates without a zone resolve against a known
 * offset. The merge test builds an asset and a payload, then the asset it expects, field by field.
 * The last test writes a non-photo file and a JPEG with EXIF fields into a temporary data home. It
 * checks that a failing or absent engine returns the placeholder unchanged, while a working one
 * fills in fields.
 */
#include "fixtures/ExifFixtures.h"
#include "fixtures/ImageFixtures.h"
#include "TestSupport.h"
#include "import/ImportService.h"

#include <QFile>
#include <QTimeZone>
#include <ctime>
#include <gtest/gtest.h>

namespace tavrin {
namespace {

// Runs with a local zone three hours ahead of UTC, so local and UTC readings differ.
class LocalZone {
public:
    // Saves the old TZ value and whether TZ was set at all, because an unset TZ and an empty one
    // differ; tzset makes the C library reread the zone.
    explicit LocalZone(const char* tz) : old_(qgetenv("TZ")), had_(qEnvironmentVariableIsSet("TZ")) {
        qputenv("TZ", tz);
        tzset();
    }
    // Restores the earlier zone when the scope ends, unsetting TZ if it was absent, then calls
    // tzset so later tests see the original zone again.
    ~LocalZone() {
        if (had_) {
            qputenv("TZ", old_);
        } else {
            qunsetenv("TZ");
        }
        tzset();
    }

private:
    QByteArray old_;
    bool had_;
};

// A fixed UTC instant, so expectations do not depend on the machine's zone.
QDateTime utc(int y, int mo, int d, int h, int mi, int s) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), QTimeZone::utc());
}

TEST(ImportCaptureDate, PatternsAndZones) {
    // POSIX zone strings invert the sign, so "TST-03" is UTC+3: the wall clock 08:15 becomes 05:15
    // UTC in the first two cases.
    LocalZone zone("TST-03");
    // An empty expectation means the text must be rejected. The explicit offset -0530 gives 08:15
    // + 5:30 = 13:45 UTC, and +14:00 gives 18:15 on the day before.
    const struct {
        const char* text;
        std::optional<QDateTime> expected;
    } cases[] = {
        {"2023:11:02 08:15:00", utc(2023, 11, 2, 5, 15, 0)},  // local wall clock
        {"2023-11-02 08:15:00", utc(2023, 11, 2, 5, 15, 0)},
        {"2023-11-02T08:15:00+01:00", utc(2023, 11, 2, 7, 15, 0)},
        {"2023-11-02T08:15:00Z", utc(2023, 11, 2, 8, 15, 0)},
        {"2023-11-02T08:15:00-0530", utc(2023, 11, 2, 13, 45, 0)},
        {"2023-11-02T08:15:00+14:00", utc(2023, 11, 1, 18, 15, 0)},
        {"2023-11-02T08:15:00+15:00", std::nullopt},  // no such zone
        {"2023-11-02T08:15:00.250Z", std::nullopt},
        {"2023-11-02T08:15:00", std::nullopt},
        {"02/11/2023", std::nullopt},
        {"2023:02:30 08:15:00", std::nullopt},
        {"2023:11:02 08:15:00 ", std::nullopt},
        {"0000:00:00 00:00:00", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto parsed = ImportService::parseCaptureDate(QString::fromLatin1(c.text));
        // ASSERT ends the loop on a mismatch, so *c.expected below is dereferenced only when it
        // holds a value.
        ASSERT_EQ(parsed.has_value(), c.expected.has_value()) << c.text;
        if (parsed) {
            EXPECT_EQ(parsed->toUTC(), *c.expected) << c.text << " gave " << parsed->toUTC().toString(Qt::ISODate).toStdString();
        }
    }
    // No text at all gives no date.
    EXPECT_EQ(ImportService::parseCaptureDate(std::nullopt), std::nullopt);
}

TEST(ImportMetadataMerge, PayloadFieldsAndTheirTextForms) {
    LibraryAsset input = ImportService::makePlaceholderAsset(QStringLiteral("/photos/a.jpg"));
    input.capturedAt = utc(2020, 1, 1, 0, 0, 0);
    input.width = 640;
    input.height = 480;
    input.rating = 4;
    input.userTags = {QStringLiteral("keep")};
    input.thumbnailPath = QStringLiteral("/cache/t.jpg");

    MetadataEnginePayload payload;
    payload.camera = CameraInfo{QStringLiteral("Leica"), std::nullopt, QStringLiteral("123"), std::nullopt,
                                QStringLiteral("DNG")};
    payload.exposure = ExposureInfo{8.0, QStringLiteral("0.004"), QStringLiteral("1/250"), 100, 23.5, 0.3,
                                    QStringLiteral("Auto")};
    payload.gps = GpsInfo{51.5, std::nullopt, 12.0};
    payload.orientation = 6;
    // Payload keywords do not reach the asset: the expected tags stay {"keep"}.
    payload.keywords = {QStringLiteral("ignored")};
    payload.capturedAt = QStringLiteral("2023-11-02T08:15:00Z");

    // Fields the payload does not name, such as rating, tags and thumbnail path, are kept from the
    // input.
    LibraryAsset expected = input;
    expected.capturedAt = utc(2023, 11, 2, 8, 15, 0);
    expected.cameraMake = QStringLiteral("Leica");
    // Of the two shutter texts in the payload, the asset takes "1/250".
    expected.shutterSpeed = QStringLiteral("1/250");
    // The f-number 8.0 is written with one decimal, as "8.0".
    expected.aperture = QStringLiteral("8.0");
    expected.iso = QStringLiteral("100");
    expected.focalLength = QStringLiteral("23.5");
    expected.gpsLatitude = 51.5;
    expected.width = 0;  // absent from the payload: no size, whatever the asset had
    expected.height = 0;
    EXPECT_EQ(ImportService::mergeMetadata(input, payload), expected);

    // Only a shutter number; an unparseable date keeps the asset's own.
    payload.exposure = ExposureInfo{};
    payload.exposure->shutterSpeed = QStringLiteral("0.004");
    payload.capturedAt = QStringLiteral("02/11/2023");
    payload.width = 6000;
    // A height of 2^40 comes out as 0, while the width of 6000 passes through, as checked below.
    payload.height = qint64(1) << 40;
    const LibraryAsset merged = ImportService::mergeMetadata(input, payload);
    EXPECT_EQ(merged.shutterSpeed, QStringLiteral("0.004"));
    // With the raw shutter text cleared, the merge still gives "0.004".
    payload.exposure->shutterSpeedRaw = QString();
    EXPECT_EQ(ImportService::mergeMetadata(input, payload).shutterSpeed, QStringLiteral("0.004"));
    EXPECT_EQ(merged.aperture, QString());
    EXPECT_EQ(merged.capturedAt, input.capturedAt);
    EXPECT_EQ(merged.width, 6000);
    EXPECT_EQ(merged.height, 0);
}

TEST(ImportMetadataMerge, EngineFailureLeavesThePlaceholder) {
    test::TempDataHome home;
    auto bridge = std::make_shared<MetadataEngineBridge>();
    const QString broken = home.path() + QStringLiteral("/broken.jpg");
    QFile file(broken);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("this is no photo");
    file.close();
    const LibraryAsset placeholder = ImportService::makePlaceholderAsset(broken);
    // The engine throws on the text file, and the placeholder comes back as it was; a null bridge
    // gives the same.
    EXPECT_EQ(ImportService::extractMetadata(placeholder, bridge.get()), placeholder);
    EXPECT_EQ(ImportService::extractMetadata(placeholder, nullptr), placeholder);

    const QString good = home.path() + QStringLiteral("/good.jpg");
    EXPECT_TRUE(fixtures::writeJPEG(good, fixtures::makeTestPattern(40, 30)));
    fixtures::ExifFields fields;
    fields.model = QStringLiteral("GR III");
    // The f-number as the rational 28/10, expected back as "2.8".
    fields.fNumber = {{28, 10}};
    fixtures::writeExif(good, fields);
    const LibraryAsset merged = ImportService::extractMetadata(ImportService::makePlaceholderAsset(good), bridge.get());
    EXPECT_EQ(merged.cameraModel, QStringLiteral("GR III"));
    EXPECT_EQ(merged.aperture, QStringLiteral("2.8"));
    // Width 40 comes from the written 40x30 JPEG.
    EXPECT_EQ(merged.width, 40);
}

} // namespace
} // namespace tavrin
