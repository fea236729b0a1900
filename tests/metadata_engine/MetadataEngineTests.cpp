#include "fixtures/ExifFixtures.h"
#include "fixtures/ImageFixtures.h"
#include "TestSupport.h"
#include "tavrin_macos_lib.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <atomic>
#include <gtest/gtest.h>
#include <memory>
#include <thread>
#include <vector>

namespace tavrin {
namespace {

const QString kGoexifSamples = QStringLiteral("/usr/share/gocode/src/github.com/rwcarlsen/goexif/exif");
const QString kCanonCr2 = QStringLiteral("/usr/share/doc/rawtran/IMG_5952.CR2");

struct EngineDeleter {
    void operator()(TavrinMetadataEngine* engine) const { tavrin_macos_lib_free(engine); }
};

class MetadataEngineTest : public test::TempDataHomeTest {
protected:
    void SetUp() override {
        engine.reset(tavrin_macos_lib_new());
        ASSERT_NE(engine, nullptr);
    }

    QString file(const QString& name) const { return home.path() + QLatin1Char('/') + name; }

    // The engine's JSON for a file, checked to be one valid UTF-8 object; nullopt on failure.
    std::optional<QJsonObject> extract(const QString& path) {
        char* result = tavrin_macos_lib_extract_metadata(engine.get(), QFile::encodeName(path).constData());
        if (result == nullptr) {
            lastError = QString::fromUtf8(tavrin_last_error_message());
            return std::nullopt;
        }
        const QByteArray text(result);
        tavrin_string_free(result);
        EXPECT_TRUE(QString::fromUtf8(text).toUtf8() == text) << "not UTF-8: " << text.toStdString();
        QJsonParseError error{};
        const auto document = QJsonDocument::fromJson(text, &error);
        EXPECT_EQ(error.error, QJsonParseError::NoError) << text.toStdString();
        EXPECT_TRUE(document.object().value(QStringLiteral("keywords")).isArray());
        return document.object();
    }

    std::unique_ptr<TavrinMetadataEngine, EngineDeleter> engine;
    QString lastError;
};

TEST_F(MetadataEngineTest, GeneratedJpegCarriesEveryField) {
    const QString path = file(QStringLiteral("full.jpg"));
    EXPECT_TRUE(fixtures::writeJPEG(path, fixtures::makeTestPattern(64, 48)));
    fixtures::ExifFields fields;
    fields.make = QStringLiteral("Fujifilm");
    fields.model = QStringLiteral("X-T5");
    fields.lensModel = QStringLiteral("XF23mmF1.4 R LM WR");
    fields.dateTimeOriginal = QStringLiteral("2023:11:02 08:15:00");
    fields.offsetTimeOriginal = QStringLiteral("+01:00");
    fields.exposureTime = {{10, 2500}};
    fields.fNumber = {{8, 1}};
    fields.focalLength = {{235, 10}};
    fields.iso = 400;
    fields.latitude = -33.8568;
    fields.longitude = -70.6483;
    fields.orientation = 6;
    fields.keywords = {QStringLiteral("harbour"), QStringLiteral("night")};
    fixtures::writeExif(path, fields);

    const auto json = extract(path);
    ASSERT_TRUE(json) << lastError.toStdString();
    const auto camera = json->value(QStringLiteral("camera")).toObject();
    EXPECT_EQ(camera.value(QStringLiteral("make")).toString(), QStringLiteral("Fujifilm"));
    EXPECT_EQ(camera.value(QStringLiteral("model")).toString(), QStringLiteral("X-T5"));
    EXPECT_EQ(camera.value(QStringLiteral("lens_model")).toString(), QStringLiteral("XF23mmF1.4 R LM WR"));
    const auto exposure = json->value(QStringLiteral("exposure")).toObject();
    EXPECT_EQ(exposure.value(QStringLiteral("shutter_speed_raw")).toString(), QStringLiteral("1/250"));
    EXPECT_DOUBLE_EQ(exposure.value(QStringLiteral("shutter_speed")).toDouble(), 0.004);
    EXPECT_DOUBLE_EQ(exposure.value(QStringLiteral("aperture")).toDouble(), 8.0);
    EXPECT_DOUBLE_EQ(exposure.value(QStringLiteral("focal_length")).toDouble(), 23.5);
    EXPECT_EQ(exposure.value(QStringLiteral("iso")).toInteger(), 400);
    const auto gps = json->value(QStringLiteral("gps")).toObject();
    EXPECT_NEAR(gps.value(QStringLiteral("latitude")).toDouble(), -33.8568, 1e-6);
    EXPECT_NEAR(gps.value(QStringLiteral("longitude")).toDouble(), -70.6483, 1e-6);
    // Rotated a quarter turn: reported at the size it is seen.
    EXPECT_EQ(json->value(QStringLiteral("width")).toInteger(), 48);
    EXPECT_EQ(json->value(QStringLiteral("height")).toInteger(), 64);
    EXPECT_EQ(json->value(QStringLiteral("orientation")).toInteger(), 6);
    EXPECT_EQ(json->value(QStringLiteral("captured_at")).toString(), QStringLiteral("2023-11-02T08:15:00+01:00"));
    EXPECT_EQ(json->value(QStringLiteral("keywords")).toArray(),
              QJsonArray({QStringLiteral("harbour"), QStringLiteral("night")}));
}

TEST_F(MetadataEngineTest, BareJpegGivesSizeAndEmptyKeywordsOnly) {
    const QString path = file(QStringLiteral("bare.jpg"));
    EXPECT_TRUE(fixtures::writeJPEG(path, fixtures::makeTestPattern(30, 20)));
    const auto json = extract(path);
    ASSERT_TRUE(json) << lastError.toStdString();
    EXPECT_EQ(json->keys(), QStringList({QStringLiteral("height"), QStringLiteral("keywords"), QStringLiteral("width")}));
    EXPECT_EQ(json->value(QStringLiteral("width")).toInteger(), 30);
    EXPECT_TRUE(json->value(QStringLiteral("keywords")).toArray().isEmpty());
}

TEST_F(MetadataEngineTest, JpegTooSmallForItsDeclaredSizeReportsNoSize) {
    // 8 KB whose frame header declares 23000 × 23000 pixels: no real JPEG is that small.
    const QString path = file(QStringLiteral("forged.jpg"));
    EXPECT_TRUE(fixtures::writeJPEG(path, fixtures::makePhotoLikePattern(64, 48)));
    QFile jpeg(path);
    ASSERT_TRUE(jpeg.open(QIODevice::ReadWrite));
    QByteArray bytes = jpeg.readAll();
    const qsizetype frame = bytes.indexOf(QByteArray("\xFF\xC0", 2));
    ASSERT_GT(frame, 0);
    for (const qsizetype at : {frame + 5, frame + 7}) {
        bytes[at] = char(23000 >> 8);
        bytes[at + 1] = char(23000 & 0xFF);
    }
    bytes.append(QByteArray(8192 - bytes.size(), '\0'));
    jpeg.seek(0);
    jpeg.write(bytes);
    jpeg.close();
    const auto json = extract(path);
    ASSERT_TRUE(json) << lastError.toStdString();
    EXPECT_FALSE(json->contains(QStringLiteral("width")));
    EXPECT_FALSE(json->contains(QStringLiteral("height")));
}

TEST_F(MetadataEngineTest, ShutterSpeedTextFromTheRational) {
    const struct {
        int numerator, denominator;
        const char* text;
    } cases[] = {{1, 250, "1/250"}, {10, 2500, "1/250"}, {1, 8000, "1/8000"}, {2, 1, "2"},
                 {30, 1, "30"},     {3, 10, "0.3"},     {13, 10, "1.3"},     {1, 3, "1/3"}};
    const QString path = file(QStringLiteral("shutter.jpg"));
    EXPECT_TRUE(fixtures::writeJPEG(path, fixtures::makeTestPattern(8, 8)));
    for (const auto& c : cases) {
        fixtures::ExifFields fields;
        fields.exposureTime = {{c.numerator, c.denominator}};
        fixtures::writeExif(path, fields);
        const auto json = extract(path);
        ASSERT_TRUE(json) << lastError.toStdString();
        EXPECT_EQ(json->value(QStringLiteral("exposure")).toObject().value(QStringLiteral("shutter_speed_raw")).toString(),
                  QString::fromLatin1(c.text))
            << c.numerator << "/" << c.denominator;
    }
}

TEST_F(MetadataEngineTest, MakerTextInLatin1IsConvertedToUtf8) {
    const QString path = file(QStringLiteral("latin1.jpg"));
    EXPECT_TRUE(fixtures::writeJPEG(path, fixtures::makeTestPattern(8, 8)));
    fixtures::writeRawMake(path, QByteArray("Caf\xe9 \x01Optics"));
    const auto json = extract(path);
    ASSERT_TRUE(json) << lastError.toStdString();
    EXPECT_EQ(json->value(QStringLiteral("camera")).toObject().value(QStringLiteral("make")).toString(),
              QString::fromUtf8("Caf\xc3\xa9 Optics"));
}

TEST_F(MetadataEngineTest, RealSampleJpegPositionLensAndCaptureTime) {
    const QString path = kGoexifSamples + QStringLiteral("/samples/has-lens-info.jpg");
    if (!QFile::exists(path)) {
        GTEST_SKIP() << "sample JPEGs not installed (golang-github-rwcarlsen-goexif-dev)";
    }
    const auto json = extract(path);
    ASSERT_TRUE(json) << lastError.toStdString();
    const auto gps = json->value(QStringLiteral("gps")).toObject();
    // 59° 19' 57" N, 18° 3' 54" E (the seconds are stored with more precision).
    EXPECT_NEAR(gps.value(QStringLiteral("latitude")).toDouble(), 59.3325, 1e-3);
    EXPECT_NEAR(gps.value(QStringLiteral("longitude")).toDouble(), 18.065, 1e-3);
    EXPECT_DOUBLE_EQ(gps.value(QStringLiteral("altitude")).toDouble(), 29.0);
    EXPECT_EQ(json->value(QStringLiteral("camera")).toObject().value(QStringLiteral("lens_model")).toString(),
              QStringLiteral("iPhone 4S back camera 4.28mm f/2.4"));
    EXPECT_EQ(json->value(QStringLiteral("captured_at")).toString(), QStringLiteral("2014:09:01 15:03:47"));
    EXPECT_EQ(json->value(QStringLiteral("exposure")).toObject().value(QStringLiteral("shutter_speed_raw")).toString(),
              QStringLiteral("1/1284"));
}

TEST_F(MetadataEngineTest, RawFilesGetTheirSizeFromTheRawDecoder) {
    const QString dng = file(QStringLiteral("tiny.dng"));
    EXPECT_TRUE(fixtures::writeDNG(dng, 40, 24, fixtures::DNGKind::linearRGB));
    const auto json = extract(dng);
    ASSERT_TRUE(json) << lastError.toStdString();
    EXPECT_EQ(json->value(QStringLiteral("width")).toInteger(), 40);
    EXPECT_EQ(json->value(QStringLiteral("height")).toInteger(), 24);
    EXPECT_EQ(json->value(QStringLiteral("camera")).toObject().value(QStringLiteral("make")).toString(),
              QStringLiteral("Tavrin"));
    EXPECT_EQ(json->value(QStringLiteral("camera")).toObject().value(QStringLiteral("raw_format")).toString(),
              QStringLiteral("DNG"));
    // A camera held upright: the size the photo is seen at.
    for (const int orientation : {6, 8}) {
        const QString turned = file(QStringLiteral("turned%1.dng").arg(orientation));
        EXPECT_TRUE(fixtures::writeDNG(turned, 40, 24, fixtures::DNGKind::bayerRGGB, orientation));
        const auto portrait = extract(turned);
        ASSERT_TRUE(portrait) << lastError.toStdString();
        EXPECT_EQ(portrait->value(QStringLiteral("width")).toInteger(), 24) << orientation;
        EXPECT_EQ(portrait->value(QStringLiteral("height")).toInteger(), 40) << orientation;
    }

    if (QFile::exists(kCanonCr2)) {
        const auto cr2 = extract(kCanonCr2);
        ASSERT_TRUE(cr2) << lastError.toStdString();
        EXPECT_EQ(cr2->value(QStringLiteral("camera")).toObject().value(QStringLiteral("model")).toString(),
                  QStringLiteral("Canon EOS 30D"));
        EXPECT_EQ(cr2->value(QStringLiteral("width")).toInteger(), 3522);
        EXPECT_EQ(cr2->value(QStringLiteral("height")).toInteger(), 2348);
        EXPECT_EQ(cr2->value(QStringLiteral("captured_at")).toString(), QStringLiteral("2009:07:21 13:03:20"));
    }
}

TEST_F(MetadataEngineTest, MalformedFilesFailWithAMessage) {
    const QString good = file(QStringLiteral("good.jpg"));
    EXPECT_TRUE(fixtures::writeJPEG(good, fixtures::makeTestPattern(64, 64)));
    fixtures::ExifFields fields;
    fields.make = QStringLiteral("Cut");
    fields.latitude = 10;
    fixtures::writeExif(good, fields);
    QFile source(good);
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    const QByteArray bytes = source.readAll();

    const auto write = [&](const QString& name, const QByteArray& content) {
        QFile out(file(name));
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(content);
        return out.fileName();
    };
    QByteArray noise(4096, '\0');
    QRandomGenerator random(7);
    for (auto& b : noise) {
        b = static_cast<char>(random.bounded(256));
    }
    // Always refused: nothing an image reader can take.
    for (const QString& path : {write(QStringLiteral("empty.jpg"), {}), write(QStringLiteral("noise.jpg"), noise),
                                write(QStringLiteral("text.cr2"), "not a raw file"), file(QStringLiteral("missing.jpg")),
                                home.path()}) {
        lastError.clear();
        EXPECT_FALSE(extract(path)) << path.toStdString();
        EXPECT_FALSE(lastError.isEmpty()) << path.toStdString();
    }
    // A cut anywhere, or noise in the EXIF block: an error or a valid object, never a crash.
    for (qsizetype length : {qsizetype(2), qsizetype(20), qsizetype(100), qsizetype(200), qsizetype(400),
                             qsizetype(1000), bytes.size() / 2, bytes.size() - 1}) {
        lastError.clear();
        const auto json = extract(write(QStringLiteral("cut.jpg"), bytes.left(length)));
        EXPECT_TRUE(json || !lastError.isEmpty()) << length;
    }
    for (int offset = 20; offset < 400; offset += 37) {
        QByteArray damaged = bytes;
        for (int i = 0; i < 16 && offset + i < damaged.size(); ++i) {
            damaged[offset + i] = noise[offset + i];
        }
        lastError.clear();
        const auto json = extract(write(QStringLiteral("damaged.jpg"), damaged));
        EXPECT_TRUE(json || !lastError.isEmpty()) << offset;
    }
    const QDir corrupt(kGoexifSamples + QStringLiteral("/corrupt"));
    for (const QString& name : corrupt.entryList({QStringLiteral("*.jpg")}, QDir::Files)) {
        lastError.clear();
        const auto json = extract(corrupt.filePath(name));
        EXPECT_TRUE(json || !lastError.isEmpty()) << name.toStdString();
    }
}

TEST_F(MetadataEngineTest, LastErrorIsPerThreadAndClearedBySuccess) {
    const QString good = file(QStringLiteral("ok.jpg"));
    EXPECT_TRUE(fixtures::writeJPEG(good, fixtures::makeTestPattern(8, 8)));
    EXPECT_FALSE(extract(file(QStringLiteral("missing.jpg"))));
    ASSERT_NE(tavrin_last_error_message(), nullptr);
    const char* otherThreadError = reinterpret_cast<const char*>(1);
    std::thread([&] { otherThreadError = tavrin_last_error_message(); }).join();
    EXPECT_EQ(otherThreadError, nullptr);
    EXPECT_TRUE(extract(good));
    EXPECT_EQ(tavrin_last_error_message(), nullptr);
    EXPECT_EQ(tavrin_macos_lib_extract_metadata(nullptr, "x.jpg"), nullptr);
    EXPECT_EQ(tavrin_macos_lib_extract_metadata(engine.get(), nullptr), nullptr);
    EXPECT_NE(tavrin_last_error_message(), nullptr);
    EXPECT_NE(tavrin_macos_lib_version(), nullptr);

    // A file name that is not UTF-8 still gives a UTF-8 message.
    const QByteArray latin1Name = QFile::encodeName(home.path()) + "/caf\xe9.jpg";
    EXPECT_EQ(tavrin_macos_lib_extract_metadata(engine.get(), latin1Name.constData()), nullptr);
    const QByteArray message(tavrin_last_error_message());
    EXPECT_FALSE(message.isEmpty());
    EXPECT_EQ(QString::fromUtf8(message).toUtf8(), message);
}

TEST_F(MetadataEngineTest, ConcurrentExtractionsGiveTheSingleThreadedResults) {
    QStringList paths;
    for (int i = 0; i < 4; ++i) {
        paths << file(QStringLiteral("c%1.jpg").arg(i));
        EXPECT_TRUE(fixtures::writeJPEG(paths.back(), fixtures::makeTestPattern(16 + i, 12)));
        fixtures::ExifFields fields;
        fields.make = QStringLiteral("Maker %1").arg(i);
        fields.latitude = 10 + i;
        fields.keywords = {QStringLiteral("k%1").arg(i), QStringLiteral("shared")};
        fixtures::writeExif(paths.back(), fields);
    }
    const QString sample = kGoexifSamples + QStringLiteral("/samples/has-lens-info.jpg");
    if (QFile::exists(sample)) {
        paths << sample;
    }
    const auto extractText = [&](const QString& path) {
        char* result = tavrin_macos_lib_extract_metadata(engine.get(), QFile::encodeName(path).constData());
        if (result == nullptr) {
            return QByteArray();
        }
        const QByteArray text(result);
        tavrin_string_free(result);
        return text;
    };
    QList<QByteArray> expected;
    for (const QString& path : paths) {
        expected << extractText(path);
        ASSERT_FALSE(expected.back().isEmpty()) << path.toStdString();
    }
    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 20; ++round) {
                const auto i = static_cast<qsizetype>((t + round) % paths.size());
                if (extractText(paths[i]) != expected[i]) {
                    ++mismatches;
                }
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(mismatches.load(), 0);
}

TEST_F(MetadataEngineTest, EmbeddedPreviewsAreWrittenWhereAsked) {
    const QString sample = kGoexifSamples + QStringLiteral("/sample1.jpg");
    if (!QFile::exists(sample)) {
        GTEST_SKIP() << "sample JPEGs not installed";
    }
    const QString thumbnail = file(QStringLiteral("thumb.jpg"));
    ASSERT_TRUE(tavrin_macos_lib_extract_embedded_thumbnail(engine.get(), QFile::encodeName(sample).constData(),
                                                            QFile::encodeName(thumbnail).constData()));
    QFile written(thumbnail);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_TRUE(written.read(2) == QByteArray("\xff\xd8"));

    const QByteArray folder = QFile::encodeName(home.path());
    EXPECT_TRUE(tavrin_macos_lib_extract_embedded_previews(engine.get(), QFile::encodeName(sample).constData(),
                                                           folder.constData(), "sample"));
    EXPECT_TRUE(QFile::exists(file(QStringLiteral("sample-1.jpg"))));
    // The base name cannot lead out of the folder.
    EXPECT_FALSE(tavrin_macos_lib_extract_embedded_previews(engine.get(), QFile::encodeName(sample).constData(),
                                                            folder.constData(), "../escape"));
    const QString bare = file(QStringLiteral("bare.jpg"));
    EXPECT_TRUE(fixtures::writeJPEG(bare, fixtures::makeTestPattern(8, 8)));
    EXPECT_FALSE(tavrin_macos_lib_extract_embedded_thumbnail(engine.get(), QFile::encodeName(bare).constData(),
                                                             QFile::encodeName(thumbnail).constData()));
    EXPECT_NE(tavrin_last_error_message(), nullptr);
}

} // namespace
} // namespace tavrin
