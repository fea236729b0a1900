#include "fixtures/ImageFixtures.h"
#include "rendering/ImageDecoding.h"
#include "rendering/ImageResampler.h"
#include "rendering/RawDecoding.h"
#include "support/TestSupport.h"

#include <QColorSpace>
#include <QTransform>
#include <QFile>
#include <QFileInfo>

#include <cmath>
#include <cstring>
#include <functional>
#include <malloc.h>
#include <optional>
#include <random>
#include <turbojpeg.h>

using namespace tavrin;
namespace fx = tavrin::fixtures;

namespace {

const QString kCanonSample = QStringLiteral("/usr/share/doc/rawtran/IMG_5952.CR2");

// Standard deviation of the green channel: a flat (black, grey, zero-filled) picture has ~0.
double spread(const QImage& source) {
    const QImage image = source.convertToFormat(QImage::Format_RGB888);
    double sum = 0, sumSquares = 0;
    const qint64 n = qint64(image.width()) * image.height();
    for (int y = 0; y < image.height(); ++y) {
        const uchar* row = image.constScanLine(y);
        for (int x = 0; x < image.width(); ++x) {
            const double g = row[3 * x + 1];
            sum += g;
            sumSquares += g * g;
        }
    }
    const double mean = sum / n;
    return std::sqrt(std::max(sumSquares / n - mean * mean, 0.0));
}

int channelDifference(QRgb a, QRgb b) {
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
}

struct FormatCase {
    const char* name;
    std::function<bool(const QString&, const QImage&)> write;
    int tolerance;
};

std::vector<FormatCase> ordinaryFormats() {
    return {
        {"jpg", [](const QString& p, const QImage& i) { return fx::writeJPEG(p, i, 0, 95); }, 24},
        {"png", [](const QString& p, const QImage& i) { return fx::writePNG(p, i); }, 0},
        {"tif", [](const QString& p, const QImage& i) { return fx::writeTIFF(p, i); }, 0},
        {"heic", [](const QString& p, const QImage& i) { return fx::writeHEIC(p, i); }, 40},
    };
}

class ImageDecodingTest : public test::TempDataHomeTest {
protected:
    QString file(const QString& name) const { return home.path() + QLatin1Char('/') + name; }

    // Every fixture format, written once per test.
    QStringList writeAllFixtures() {
        QStringList paths;
        const QImage pattern = fx::makeTestPattern(96, 64);
        for (const FormatCase& format : ordinaryFormats()) {
            const QString path = file(QStringLiteral("pattern.") + QLatin1String(format.name));
            if (format.write(path, pattern)) {
                paths << path;
            }
        }
        EXPECT_TRUE(fx::writeDNG(file("bayer.dng"), 96, 64, fx::DNGKind::bayerRGGB));
        EXPECT_TRUE(fx::writeDNG(file("linear.dng"), 96, 64, fx::DNGKind::linearRGB));
        paths << file("bayer.dng") << file("linear.dng");
        return paths;
    }
};

} // namespace

TEST(ImageResamplerTest, SizeRuleFitsTheLongerSideAndNeverEnlarges) {
    struct Case {
        int w, h;
        double m;
        QSize expected;
    };
    const Case cases[] = {
        {6000, 4000, 1024, {1024, 683}}, {4000, 6000, 1024, {683, 1024}}, {1025, 1024, 1024, {1024, 1023}},
        {6000, 4000, 256, {256, 171}},   {200, 100, 256, {200, 100}},     {200, 100, 100, {100, 50}},
        {5000, 1, 256, {256, 1}},        {3, 3, 2, {2, 2}},  // 1.5 rounds half away from zero
        {0, 10, 256, {}},                {10, 10, std::nan(""), {}},      {10, 10, 0, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(scaledSizeToFit(c.w, c.h, c.m), c.expected) << c.w << "x" << c.h << " at " << c.m;
    }
}

TEST(ImageResamplerTest, AreaAveragingKeepsTheMeanAndFlatteningDropsAlphaOverBlack) {
    QImage checker(64, 64, QImage::Format_RGB888);
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            const uchar v = ((x + y) % 2) ? 255 : 0;
            uchar* p = checker.scanLine(y) + 3 * x;
            p[0] = p[1] = p[2] = v;
        }
    }
    const QImage small = resampleImage(checker, 16, 16);
    ASSERT_EQ(small.size(), QSize(16, 16));
    EXPECT_NEAR(qGreen(small.pixel(7, 7)), 128, 2);  // no aliasing to black or white

    QImage translucent(2, 1, QImage::Format_RGBA8888);
    translucent.setPixelColor(0, 0, QColor(200, 100, 50, 0));
    translucent.setPixelColor(1, 0, QColor(200, 100, 50, 255));
    const QImage flat = flattenImage(translucent, 2, 1);
    ASSERT_EQ(flat.format(), QImage::Format_RGB888);
    EXPECT_EQ(flat.pixel(0, 0), qRgb(0, 0, 0));
    EXPECT_EQ(flat.pixel(1, 0), qRgb(200, 100, 50));
}

TEST_F(ImageDecodingTest, OrdinaryFormatsDecodeAsStoredWithTheirHeaderSizes) {
    const QImage pattern = fx::makeTestPattern(96, 64);
    for (const FormatCase& format : ordinaryFormats()) {
        const QString path = file(QStringLiteral("pattern.") + QLatin1String(format.name));
        if (!format.write(path, pattern)) {
            ASSERT_STREQ(format.name, "heic") << "only HEIC may lack an encoder";
            continue;
        }
        SCOPED_TRACE(format.name);
        const ImageHeader header = readImageHeader(path, ImageOrientation::asStored);
        EXPECT_EQ(header.width, 96);
        EXPECT_EQ(header.height, 64);
        const QImage decoded = decodeImageFile(path, ImageOrientation::asStored);
        ASSERT_EQ(decoded.size(), QSize(96, 64));
        for (const QPoint at : {QPoint(10, 8), QPoint(60, 24), QPoint(84, 40)}) {
            EXPECT_LE(channelDifference(decoded.pixel(at), pattern.pixel(at)), format.tolerance) << at.x() << "," << at.y();
        }
    }
}

namespace {

// An upright landscape picture with a red block at the top left and a blue one at the top right,
// and the stored picture that a file with EXIF orientation n holds for it (made with Qt's own
// transforms, independent of the decoder's).
QImage markedPicture(int width, int height) {
    QImage picture(width, height, QImage::Format_RGB888);
    picture.fill(QColor(128, 128, 128));
    for (int y = 0; y < height / 3; ++y) {
        for (int x = 0; x < width / 3; ++x) {
            picture.setPixelColor(x, y, QColor(220, 30, 30));
            picture.setPixelColor(width - 1 - x, y, QColor(30, 30, 220));
        }
    }
    return picture;
}

QImage storedFor(const QImage& upright, int orientation) {
    const auto rotated = [&](qreal degrees) { return upright.transformed(QTransform().rotate(degrees)); };
    switch (orientation) {
    case 2: return upright.mirrored(true, false);
    case 3: return rotated(180);
    case 4: return upright.mirrored(false, true);
    case 5: return rotated(90).mirrored(true, false);  // the transpose
    case 6: return rotated(-90);                       // shown turned clockwise
    case 7: return rotated(90).mirrored(false, true);  // the transverse
    case 8: return rotated(90);                        // shown turned counter-clockwise
    default: return upright;
    }
}

// Red at the top left and blue at the top right, as markedPicture draws them.
void expectMarkedCorners(const QImage& image) {
    const QColor topLeft = image.pixelColor(image.width() / 8, image.height() / 8);
    const QColor topRight = image.pixelColor(image.width() * 7 / 8, image.height() / 8);
    const QColor bottom = image.pixelColor(image.width() / 2, image.height() * 7 / 8);
    EXPECT_GT(topLeft.red(), topLeft.blue() + 60) << "top left " << topLeft.name().toStdString();
    EXPECT_GT(topRight.blue(), topRight.red() + 60) << "top right " << topRight.name().toStdString();
    EXPECT_LT(std::abs(bottom.red() - bottom.blue()), 40) << "bottom " << bottom.name().toStdString();
}

} // namespace

TEST_F(ImageDecodingTest, UprightDecodesApplyEveryOrientationAndStoredDecodesNone) {
    const QImage upright = markedPicture(48, 32);
    for (int orientation = 1; orientation <= 8; ++orientation) {
        const QImage stored = storedFor(upright, orientation);
        QStringList paths;
        const auto name = [&](const char* extension) { return file(QStringLiteral("o%1.%2").arg(orientation).arg(extension)); };
        ASSERT_TRUE(fx::writeJPEG(name("jpg"), stored, orientation, 95));
        ASSERT_TRUE(fx::writePNG(name("png"), stored, orientation));
        ASSERT_TRUE(fx::writeTIFF(name("tif"), stored, orientation));
        ASSERT_TRUE(fx::writeDNG(name("dng"), stored, fx::DNGKind::linearRGB, orientation));
        paths << name("jpg") << name("png") << name("tif") << name("dng");
        if (fx::writeHEIC(name("heic"), stored, orientation)) {
            paths << name("heic");
        }
        for (const QString& path : paths) {
            SCOPED_TRACE(path.toStdString());
            const ImageHeader header = readImageHeader(path, ImageOrientation::upright);
            EXPECT_EQ(QSize(header.width, header.height), upright.size());
            const QImage decoded = decodeImageFile(path, ImageOrientation::upright);
            ASSERT_EQ(decoded.size(), upright.size());
            expectMarkedCorners(decoded);

            const ImageHeader asStored = readImageHeader(path, ImageOrientation::asStored);
            EXPECT_EQ(QSize(asStored.width, asStored.height), stored.size());
            EXPECT_EQ(decodeImageFile(path, ImageOrientation::asStored).size(), stored.size());
        }
    }
    // A cache file's pixels are taken as they are stored, rows in file order.
    const QImage pattern = fx::makeTestPattern(96, 64);
    ASSERT_TRUE(fx::writeTIFF(file("flipped.tif"), pattern, 4));
    const QImage tiff = decodeImageFile(file("flipped.tif"), ImageOrientation::asStored);
    EXPECT_EQ(tiff.pixel(3, 0), pattern.pixel(3, 0));
    EXPECT_EQ(readImageHeader(file("flipped.tif"), ImageOrientation::asStored).orientation, 4);
}

namespace {

// The stored pixel each output pixel of an EXIF orientation shows, one pixel at a time: the
// reference the row- and tile-wise turn must match byte for byte.
QImage orientedPixelByPixel(const QImage& image, int orientation) {
    const int w = image.width();
    const int h = image.height();
    const bool swap = orientation >= 5;
    QImage out(swap ? h : w, swap ? w : h, image.format());
    const int bytes = image.depth() / 8;
    for (int y = 0; y < out.height(); ++y) {
        for (int x = 0; x < out.width(); ++x) {
            QPoint s;
            switch (orientation) {
            case 1: s = {x, y}; break;
            case 2: s = {w - 1 - x, y}; break;
            case 3: s = {w - 1 - x, h - 1 - y}; break;
            case 4: s = {x, h - 1 - y}; break;
            case 5: s = {y, x}; break;
            case 6: s = {y, h - 1 - x}; break;
            case 7: s = {w - 1 - y, h - 1 - x}; break;
            default: s = {w - 1 - y, x}; break;
            }
            std::memcpy(out.scanLine(y) + x * bytes, image.constScanLine(s.y()) + s.x() * bytes, size_t(bytes));
        }
    }
    return out;
}

} // namespace

TEST(OrientImageTest, EveryOrientationAndPixelSizeMatchesThePixelByPixelTurn) {
    // Sides that are not multiples of the copy's tiles, every pixel different, in each pixel
    // size the decoders hand out.
    const QImage::Format formats[] = {QImage::Format_Grayscale8, QImage::Format_RGB888, QImage::Format_RGBA8888,
                                      QImage::Format_RGBA64, QImage::Format_RGBA32FPx4};
    for (const QImage::Format format : formats) {
        QImage image(131, 70, format);
        std::mt19937 random{static_cast<unsigned>(format)};
        for (int y = 0; y < image.height(); ++y) {
            uchar* row = image.scanLine(y);
            for (qsizetype i = 0; i < image.bytesPerLine(); ++i) {
                row[i] = static_cast<uchar>(random());
            }
        }
        for (int orientation = 1; orientation <= 8; ++orientation) {
            SCOPED_TRACE(testing::Message() << "format " << int(format) << " orientation " << orientation);
            const QImage turned = orientImage(image, orientation);
            const QImage expected = orientedPixelByPixel(image, orientation);
            ASSERT_EQ(turned.size(), expected.size());
            ASSERT_EQ(turned.format(), format);
            const qsizetype rowBytes = qsizetype(expected.width()) * (image.depth() / 8);
            for (int y = 0; y < expected.height(); ++y) {
                ASSERT_EQ(std::memcmp(turned.constScanLine(y), expected.constScanLine(y), size_t(rowBytes)), 0)
                    << "row " << y;
            }
        }
    }
}

TEST_F(ImageDecodingTest, UprightJpegShrinksOnLoadToTheTurnedBox) {
    ASSERT_TRUE(fx::writeJPEG(file("portrait.jpg"), fx::makeTestPattern(640, 480), 6));
    // Upright it is 480 × 640: a 60 × 80 box allows 1/8.
    EXPECT_EQ(decodeImageFile(file("portrait.jpg"), ImageOrientation::upright, ImageDecodeOptions{60, 80}).size(),
              QSize(60, 80));
}

TEST_F(ImageDecodingTest, ExifOrientationParserToleratesMalformedBlocks) {
    const unsigned char bigEndian[] = {'M', 'M', 0, 42, 0, 0, 0, 8, 0, 1, 0x01, 0x12, 0, 3, 0, 0, 0, 1, 0, 8, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(exifOrientation(bigEndian, sizeof bigEndian), 8);
    const unsigned char outOfRange[] = {'I', 'I', 42, 0, 0xF0, 0xFF, 0xFF, 0x7F, 0, 0};
    EXPECT_EQ(exifOrientation(outOfRange, sizeof outOfRange), 1);
    const unsigned char manyEntries[] = {'I', 'I', 42, 0, 8, 0, 0, 0, 0xFF, 0xFF};
    EXPECT_EQ(exifOrientation(manyEntries, sizeof manyEntries), 1);
    EXPECT_EQ(exifOrientation(nullptr, 0), 1);
}

TEST_F(ImageDecodingTest, JpegShrinksOnLoadButNeverBelowTheRequestedBox) {
    ASSERT_TRUE(fx::writeJPEG(file("large.jpg"), fx::makeTestPattern(640, 480)));
    const QImage scaled = decodeImageFile(file("large.jpg"), ImageOrientation::asStored, ImageDecodeOptions{100, 75});
    EXPECT_EQ(scaled.size(), QSize(160, 120));  // 1/4; 1/8 would be 80 × 60
    EXPECT_EQ(decodeImageFile(file("large.jpg"), ImageOrientation::asStored, ImageDecodeOptions{640, 480}).size(), QSize(640, 480));
}

TEST_F(ImageDecodingTest, GeneratedDngsDecodeWithTheirAsShotBalance) {
    for (const auto kind : {fx::DNGKind::bayerRGGB, fx::DNGKind::linearRGB}) {
        const QString path = file(kind == fx::DNGKind::bayerRGGB ? "bayer.dng" : "linear.dng");
        ASSERT_TRUE(fx::writeDNG(path, 96, 64, kind));
        SCOPED_TRACE(path.toStdString());
        ASSERT_TRUE(isRawFile(path));
        const RawImageInfo info = readRawInfo(path);
        EXPECT_EQ(info.width, 96);
        EXPECT_EQ(info.height, 64);
        // As shot: the reciprocal of the neutral (0.5, 1, 0.7), relative to green.
        EXPECT_NEAR(info.color.asShotMultipliers[0] / info.color.asShotMultipliers[1], 2.0, 0.01);
        EXPECT_NEAR(info.color.asShotMultipliers[2] / info.color.asShotMultipliers[1], 1 / 0.7, 0.01);

        const RawDecodeResult srgb = decodeRawFile(path, ImageOrientation::asStored);
        EXPECT_EQ(srgb.image.size(), QSize(96, 64));
        EXPECT_EQ(srgb.image.format(), QImage::Format_RGB888);
        EXPECT_GT(spread(srgb.image), 20);
        // Balanced back to neutral: the pattern's red ramp is red again, not green.
        const QRgb right = srgb.image.pixel(90, 2);
        EXPECT_GT(qRed(right), qGreen(right));

        RawDecodeSettings linear;
        linear.output = RawOutput::linearFloat;
        linear.threads = 1;
        const RawDecodeResult floats = decodeRawFile(path, ImageOrientation::asStored, linear);
        EXPECT_EQ(floats.image.format(), QImage::Format_RGBX32FPx4);
        EXPECT_EQ(floats.image.colorSpace(), QColorSpace(QColorSpace::SRgbLinear));
        EXPECT_EQ(floats.image.size(), QSize(96, 64));
        // The same scale on both roads: the 8-bit picture is the linear one through the default
        // look and the sRGB curve.
        const DefaultLook look(info.baselineExposure);
        for (const QPoint at : {QPoint(10, 8), QPoint(60, 24), QPoint(84, 40)}) {
            const float linearGreen =
                look(reinterpret_cast<const float*>(floats.image.constScanLine(at.y()))[4 * at.x() + 1]);
            const double encoded = linearGreen <= 0.0031308 ? 12.92 * linearGreen
                                                            : 1.055 * std::pow(linearGreen, 1 / 2.4) - 0.055;
            EXPECT_NEAR(encoded * 255, qGreen(srgb.image.pixel(at)), 3) << at.x() << "," << at.y();
        }
    }
}

TEST_F(ImageDecodingTest, WhiteBalanceConversionRoundTripsAndWarmsWithTemperature) {
    ASSERT_TRUE(fx::writeDNG(file("bayer.dng"), 96, 64, fx::DNGKind::bayerRGGB));
    const RawColorInfo color = readRawInfo(file("bayer.dng")).color;
    const WhiteBalanceSetting asShot = whiteBalanceForMultipliers(color, color.asShotMultipliers);
    EXPECT_GT(asShot.temperature, 1667);
    EXPECT_LT(asShot.temperature, 25000);
    const auto back = multipliersForWhiteBalance(color, asShot);
    for (int c : {0, 2}) {
        EXPECT_NEAR(back[c] / back[1], color.asShotMultipliers[c] / color.asShotMultipliers[1],
                    0.01 * color.asShotMultipliers[c] / color.asShotMultipliers[1]);
    }
    EXPECT_FALSE(multipliersForOffsets(color, 0, 0).has_value());
    const auto warmer = multipliersForOffsets(color, 1500, 0);
    ASSERT_TRUE(warmer.has_value());
    EXPECT_GT((*warmer)[0] / (*warmer)[2], back[0] / back[2]);
    const auto magenta = multipliersForOffsets(color, 0, 30);
    ASSERT_TRUE(magenta.has_value());
    EXPECT_LT((*magenta)[1] / (*magenta)[0], back[1] / back[0] + 1e-6);  // less green weight

    // Custom multipliers reach the decoder: a strong red gain makes the picture redder.
    RawDecodeSettings red;
    red.whiteBalanceMultipliers = std::array<float, 4>{6, 1, 1, 1};
    const QImage redder = decodeRawFile(file("bayer.dng"), ImageOrientation::asStored, red).image;
    const QImage plain = decodeRawFile(file("bayer.dng"), ImageOrientation::asStored).image;
    EXPECT_GT(qRed(redder.pixel(48, 32)) - qBlue(redder.pixel(48, 32)),
              qRed(plain.pixel(48, 32)) - qBlue(plain.pixel(48, 32)));
}

// The decoder's own per-pixel loops run on one thread; the parallel ones that replace them must
// give the very same samples, on every road and with custom multipliers.
TEST_F(ImageDecodingTest, ParallelRawDecodeMatchesTheSingleThreadedOne) {
    ASSERT_TRUE(fx::writeDNG(file("bayer.dng"), 96, 64, fx::DNGKind::bayerRGGB));
    ASSERT_TRUE(fx::writeDNG(file("linear.dng"), 96, 64, fx::DNGKind::linearRGB));
    QStringList paths{file("bayer.dng"), file("linear.dng")};
    if (QFileInfo::exists(kCanonSample)) {
        paths << kCanonSample;  // with a black level to subtract
    }
    // Turned and mirrored files: the parallel copy applies the flip as the library's copy does.
    for (const int orientation : {5, 6, 7}) {
        const QString path = file(QStringLiteral("flip%1.dng").arg(orientation));
        ASSERT_TRUE(fx::writeDNG(path, 96, 64, fx::DNGKind::bayerRGGB, orientation));
        paths << path;
    }
    std::vector<RawDecodeSettings> cases(5);
    cases[1].output = RawOutput::linearFloat;
    cases[2].whiteBalanceMultipliers = std::array<float, 4>{2.5f, 1, 1.3f, 0};
    cases[3].whiteBalanceMultipliers = std::array<float, 4>{2.5f, 1, 1.3f, 0};
    cases[3].output = RawOutput::linearFloat;
    // Two mosaic rows fall on each output row.
    cases[4].halfSize = true;
    for (const QString& path : paths) {
        for (std::size_t i = 0; i < cases.size(); ++i) {
            // The camera file is large: its two roads and the half-size decode are enough.
            if (path == kCanonSample && (i == 2 || i == 3)) {
                continue;
            }
            for (const auto orientation : {ImageOrientation::asStored, ImageOrientation::upright}) {
                if (path == kCanonSample && orientation == ImageOrientation::upright) {
                    continue;  // not turned: the same decode again
                }
                SCOPED_TRACE(path.toStdString() + " case " + std::to_string(i) +
                             (orientation == ImageOrientation::upright ? " upright" : " as stored"));
                RawDecodeSettings single = cases[i];
                single.threads = 1;
                RawDecodeSettings parallel = cases[i];
                parallel.threads = 4;
                const QImage expected = decodeRawFile(path, orientation, single).image;
                const QImage actual = decodeRawFile(path, orientation, parallel).image;
                ASSERT_FALSE(expected.isNull());
                EXPECT_EQ(actual.format(), expected.format());
                EXPECT_TRUE(actual == expected);
            }
        }
    }
}

TEST_F(ImageDecodingTest, RealCanonRawDecodesAtItsFullSize) {
    if (!QFileInfo::exists(kCanonSample)) {
        GTEST_SKIP() << "rawtran-doc is not installed";
    }
    const RawImageInfo info = readRawInfo(kCanonSample);
    EXPECT_GT(info.width, 3000);
    EXPECT_GT(info.height, 2000);
    const RawDecodeResult result = decodeRawFile(kCanonSample, ImageOrientation::asStored);
    EXPECT_EQ(result.image.width(), info.width);
    EXPECT_EQ(result.image.height(), info.height);
    EXPECT_GT(spread(result.image), 5);

    // A real camera file cut short fails too, whatever its decoder reads ahead.
    const qint64 size = QFileInfo(kCanonSample).size();
    for (const qint64 keep : {size / 2, size * 9 / 10, size - 4096}) {
        const QString cut = file("cut.cr2");
        ASSERT_TRUE(fx::writeTruncatedCopy(kCanonSample, cut, keep));
        EXPECT_THROW(decodeImageFile(cut, ImageOrientation::asStored), ImageDecodingError) << keep;
    }
}

TEST_F(ImageDecodingTest, RawFilesWithoutCompletePixelDataNeverDecode) {
    // Lossless-JPEG tiles after the directory, as cameras and converters write DNG files: a
    // complete file decodes, and one cut anywhere in its tiles fails (the decoder would stop at
    // the first missing tile and leave the rest of the picture black).
    const QImage picture = markedPicture(96, 64);
    ASSERT_TRUE(fx::writeTiledLosslessDNG(file("tiled.dng"), picture, 32));
    const RawDecodeResult complete = decodeRawFile(file("tiled.dng"), ImageOrientation::asStored);
    ASSERT_EQ(complete.image.size(), QSize(96, 64));
    expectMarkedCorners(complete.image);
    QFile tiled(file("tiled.dng"));
    ASSERT_TRUE(tiled.open(QIODevice::ReadOnly));
    const QByteArray bytes = tiled.readAll();
    const qint64 size = bytes.size();
    // Each tile starts with a start-of-image and a lossless frame marker.
    const QByteArray tileStart("\xFF\xD8\xFF\xC3", 4);
    const qint64 lastTile = bytes.lastIndexOf(tileStart);
    const qint64 fourthTile = bytes.lastIndexOf(tileStart, lastTile - 1);
    ASSERT_GT(fourthTile, 0);
    for (const qint64 keep : {lastTile, fourthTile, size - 40, size * 3 / 4, size / 2}) {
        ASSERT_TRUE(fx::writeTruncatedCopy(file("tiled.dng"), file("cut.dng"), keep));
        EXPECT_THROW(decodeRawFile(file("cut.dng"), ImageOrientation::asStored), RawOpenError) << keep;
    }

    // A file whose sensor data reads as all zeros holds no picture.
    ASSERT_TRUE(fx::writeDNG(file("empty.dng"), 96, 64, fx::DNGKind::bayerWithoutData));
    EXPECT_THROW(decodeRawFile(file("empty.dng"), ImageOrientation::upright), RawOpenError);
    EXPECT_THROW(decodeImageFile(file("empty.dng"), ImageOrientation::asStored), RawOpenError);
}

TEST_F(ImageDecodingTest, RawFilesGoToTheRawDecoderOnly) {
    // A TIFF named as a camera file, and a CR2 whose pixel data is cut short, are refused by the
    // RAW decoder instead of being read as TIFF (a CR2's first directory is its embedded preview).
    ASSERT_TRUE(fx::writeTIFF(file("shot.nef"), fx::makeTestPattern(96, 64)));
    EXPECT_TRUE(isCameraRawFile(file("shot.nef")));
    EXPECT_THROW(decodeImageFile(file("shot.nef"), ImageOrientation::upright), RawOpenError);
    ASSERT_TRUE(fx::writeTIFF(file("plain.tif"), fx::makeTestPattern(96, 64)));
    EXPECT_FALSE(isCameraRawFile(file("plain.tif")));
    // A JPEG or PNG under a camera file's name that LibRaw refuses is the picture it holds.
    ASSERT_TRUE(fx::writeJPEG(file("photo.cr2"), fx::makeTestPattern(96, 64)));
    ASSERT_TRUE(fx::writePNG(file("photo.dng"), fx::makeTestPattern(96, 64)));
    for (const char* name : {"photo.cr2", "photo.dng"}) {
        EXPECT_FALSE(isCameraRawFile(file(name))) << name;
        EXPECT_EQ(decodeImageFile(file(name), ImageOrientation::upright).size(), QSize(96, 64)) << name;
    }

    if (!QFileInfo::exists(kCanonSample)) {
        GTEST_SKIP() << "rawtran-doc is not installed";
    }
    const qint64 size = QFileInfo(kCanonSample).size();
    ASSERT_TRUE(fx::writeTruncatedCopy(kCanonSample, file("cut.tif"), size / 3));
    EXPECT_TRUE(isCameraRawFile(file("cut.tif")));  // by its signature, whatever its name
    EXPECT_THROW(decodeImageFile(file("cut.tif"), ImageOrientation::upright), RawOpenError);
}

TEST_F(ImageDecodingTest, ForgedJpegSizeIsRefusedBeforeDecoding) {
    ASSERT_TRUE(fx::writeJPEG(file("small.jpg"), fx::makePhotoLikePattern(96, 64)));
    QFile in(file("small.jpg"));
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    QByteArray bytes = in.readAll();
    in.close();
    bytes.append(QByteArray(8192 - bytes.size(), '\0'));
    // The frame header declares 23000 × 23000 pixels.
    const qsizetype frame = bytes.indexOf(QByteArray("\xFF\xC0", 2));
    ASSERT_GT(frame, 0);
    bytes[frame + 5] = char(23000 >> 8);
    bytes[frame + 6] = char(23000 & 0xFF);
    bytes[frame + 7] = char(23000 >> 8);
    bytes[frame + 8] = char(23000 & 0xFF);
    try {
        decodeImageData(bytes, ImageOrientation::upright);
        ADD_FAILURE() << "a forged header was decoded";
    } catch (const ImageDecodingError& error) {
        EXPECT_TRUE(error.description().contains(QStringLiteral("too small for the 23000 × 23000 pixels")))
            << error.description().toStdString();
    }
    // The same picture at its own size passes the test: it is far above the bound.
    EXPECT_TRUE(jpegSizeIsPlausible(QFileInfo(file("small.jpg")).size(), 96, 64));
    EXPECT_FALSE(jpegSizeIsPlausible(8192, 23000, 23000));
}

TEST_F(ImageDecodingTest, TruncatedFilesFailWithADecodingError) {
    const QStringList paths = writeAllFixtures();
    for (const QString& path : paths) {
        const qint64 size = QFileInfo(path).size();
        for (const qint64 keep : {size / 2, size * 9 / 10, qint64(40), qint64(0)}) {
            if (path.endsWith(QStringLiteral(".jpg")) && keep > 40) {
                continue; // a JPEG cut within its picture decodes what it holds (below)
            }
            const QString cut = path + QStringLiteral(".cut");
            ASSERT_TRUE(fx::writeTruncatedCopy(path, cut, keep));
            SCOPED_TRACE(QStringLiteral("%1 cut to %2 bytes").arg(path).arg(keep).toStdString());
            EXPECT_THROW(decodeImageFile(cut, ImageOrientation::asStored), ImageDecodingError);
        }
    }
}

// A JPEG cut short, as a file copied off a card pulled too early: the rows its data holds decode
// as the whole file's do and the rest come out grey; a lossless copy or turn is never planned for
// it. One that holds no row of coded blocks, or whose data is damaged before its end, fails.
TEST_F(ImageDecodingTest, AJpegCutShortDecodesTheRowsItHolds) {
    const QImage pattern = fx::makePhotoLikePattern(160, 120);
    fx::JPEGVariant restart;
    restart.restartRows = 1;
    fx::JPEGVariant progressive;
    progressive.progressive = true;
    fx::JPEGVariant turned;
    turned.orientation = 6;
    struct Variant {
        const char* name;
        fx::JPEGVariant variant;
        bool sequential;
    };
    const Variant variants[] = {
        {"baseline", {}, true}, {"restart markers", restart, true}, {"progressive", progressive, false},
        {"turned", turned, true}};
    for (const Variant& v : variants) {
        SCOPED_TRACE(v.name);
        ASSERT_TRUE(fx::writeJPEG(file("whole.jpg"), pattern, v.variant));
        const QByteArray whole = readImageFile(file("whole.jpg"));
        const QImage expected = decodeImageData(whole, ImageOrientation::asStored);
        const QSize upright = v.variant.orientation == 6 ? QSize(120, 160) : QSize(160, 120);
        const qsizetype scanData = fx::jpegFirstScanDataOffset(whole);
        ASSERT_GT(scanData, 0);
        if (v.sequential) {
            ASSERT_NE(losslessJPEGPlan(whole).route, LosslessJPEGRoute::none);
        }

        // Only the end marker missing: every block is there.
        const QByteArray noEnd = whole.left(whole.size() - 2);
        EXPECT_EQ(decodeImageData(noEnd, ImageOrientation::asStored), expected);
        for (const qsizetype keep : {whole.size() - 2, whole.size() - 100, scanData + (whole.size() - scanData) / 2}) {
            SCOPED_TRACE(keep);
            const QByteArray cut = whole.left(keep);
            EXPECT_EQ(decodeImageData(cut, ImageOrientation::upright).size(), upright);
            const QImage decoded = decodeImageData(cut, ImageOrientation::asStored);
            ASSERT_EQ(decoded.size(), expected.size());
            if (v.sequential) {
                // The first rows as in the whole file; with half the data gone, the last rows grey.
                EXPECT_EQ(decoded.copy(0, 0, 160, 16), expected.copy(0, 0, 160, 16));
                if (keep < whole.size() - 100) {
                    const QImage last = decoded.copy(0, 112, 160, 8);
                    EXPECT_LT(spread(last), 1.0);
                    EXPECT_NEAR(qGreen(last.pixel(80, 4)), 128, 2);
                }
                if (keep < whole.size() - 2) {
                    EXPECT_NE(decoded, expected);
                }
            } else {
                EXPECT_LT(fx::meanChannelDifference(decoded, expected), 12.0);
            }
            EXPECT_FALSE(jpegCodesEveryBlock(cut));
            EXPECT_EQ(losslessJPEGPlan(cut).route, LosslessJPEGRoute::none);
        }
        // No row of blocks: the headers alone, or a few bytes of the first scan.
        for (const qsizetype keep : {scanData, scanData + 4}) {
            EXPECT_THROW(decodeImageData(whole.left(keep), ImageOrientation::asStored), ImageDecodingError) << keep;
        }
    }

    // Data damaged before its end still fails: a restart marker lost (and a scan cut short, in
    // DamagedFilesAreUnreadableOrDecodeTheSameWhateverMemoryHeld).
    ASSERT_TRUE(fx::writeJPEG(file("whole.jpg"), pattern, restart));
    const QByteArray whole = readImageFile(file("whole.jpg"));
    const qsizetype middle = fx::jpegFirstScanDataOffset(whole) + (whole.size() - fx::jpegFirstScanDataOffset(whole)) / 2;
    qsizetype marker = middle;
    while (!(uchar(whole[marker]) == 0xFF && uchar(whole[marker + 1]) >= 0xD0 && uchar(whole[marker + 1]) <= 0xD7)) {
        ++marker;
    }
    QByteArray lostRestart = whole;
    lostRestart.remove(marker, 2);
    EXPECT_THROW(decodeImageData(lostRestart, ImageOrientation::asStored), ImageDecodingError);
    EXPECT_FALSE(jpegCodesEveryBlock(lostRestart));
    // ... also when the data then ends early.
    EXPECT_THROW(decodeImageData(lostRestart.left(lostRestart.size() - 100), ImageOrientation::asStored),
                 ImageDecodingError);
}

TEST_F(ImageDecodingTest, HarmlessJpegWarningsStillDecode) {
    // Stray bytes before the end marker, as some cameras and editors write them.
    ASSERT_TRUE(fx::writeJPEG(file("photo.jpg"), fx::makeTestPattern(64, 48)));
    QFile jpeg(file("photo.jpg"));
    ASSERT_TRUE(jpeg.open(QIODevice::ReadOnly));
    QByteArray bytes = jpeg.readAll();
    jpeg.close();
    ASSERT_TRUE(bytes.endsWith("\xFF\xD9"));
    bytes.insert(bytes.size() - 2, QByteArray("\x00\x00\x00", 3));
    ASSERT_TRUE(jpeg.open(QIODevice::WriteOnly | QIODevice::Truncate));
    jpeg.write(bytes);
    jpeg.close();
    EXPECT_EQ(decodeImageFile(file("photo.jpg"), ImageOrientation::asStored).size(), QSize(64, 48));
}

TEST_F(ImageDecodingTest, CorruptedBytesNeverCrashTheDecoders) {
    QStringList paths = writeAllFixtures();
    // Turned files, so that the rotation-box and eXIf readers meet damaged data too.
    if (fx::writeHEIC(file("turned.heic"), fx::makeTestPattern(48, 32), 6)) {
        paths << file("turned.heic");
    }
    ASSERT_TRUE(fx::writePNG(file("turned.png"), fx::makeTestPattern(48, 32), 6));
    paths << file("turned.png");
    std::mt19937 random(1234);
    for (const QString& path : paths) {
        QFile in(path);
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        const QByteArray original = in.readAll();
        for (int round = 0; round < 25; ++round) {
            QByteArray bytes = original;
            const int flips = 1 + static_cast<int>(random() % 16);
            for (int i = 0; i < flips; ++i) {
                bytes[static_cast<qsizetype>(random() % static_cast<unsigned>(bytes.size()))] =
                    static_cast<char>(random() & 0xFF);
            }
            const QString broken = path + QStringLiteral(".broken");
            QFile out(broken);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
            out.write(bytes);
            out.close();
            try {
                const ImageHeader header = readImageHeader(broken, ImageOrientation::upright);
                EXPECT_GE(header.width, 0);
            } catch (const ImageDecodingError&) {
                // a clean refusal is fine
            }
            try {
                const QImage image = decodeImageFile(broken, ImageOrientation::upright);
                EXPECT_FALSE(image.isNull());
            } catch (const ImageDecodingError&) {
                // a clean refusal is fine
            }
        }
    }
}

namespace {

// The decode of a damaged file, done twice while fresh memory holds two different fillings
// (glibc's malloc perturbation): a decode that hands out memory it never wrote differs.
struct PerturbedDecodes {
    std::optional<QImage> first;
    std::optional<QImage> second;
};

PerturbedDecodes decodeUnderTwoFillings(const std::function<QImage()>& decode) {
    PerturbedDecodes result;
    for (const int filling : {0x55, 0xAA}) {
        ::mallopt(M_PERTURB, filling);
        std::optional<QImage> decoded;
        try {
            decoded = decode();
        } catch (const Error&) {
        }
        ::mallopt(M_PERTURB, 0);
        (filling == 0x55 ? result.first : result.second) = decoded;
    }
    return result;
}

QByteArray progressiveJPEG(const QImage& picture) {
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB888);
    tjhandle encoder = tjInitCompress();
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    const int rc = tjCompress2(encoder, rgb.constBits(), rgb.width(), int(rgb.bytesPerLine()), rgb.height(), TJPF_RGB,
                               &buffer, &size, TJSAMP_420, 90, TJFLAG_PROGRESSIVE);
    QByteArray bytes = rc == 0 ? QByteArray(reinterpret_cast<const char*>(buffer), qsizetype(size)) : QByteArray();
    tjFree(buffer);
    tjDestroy(encoder);
    return bytes;
}

} // namespace

TEST_F(ImageDecodingTest, DamagedFilesAreUnreadableOrDecodeTheSameWhateverMemoryHeld) {
    const QByteArray jpeg = progressiveJPEG(fx::makePhotoLikePattern(160, 120));
    ASSERT_FALSE(jpeg.isEmpty());
    const QByteArray scanStart("\xFF\xDA", 2);
    const QByteArray tableStart("\xFF\xC4", 2);
    // Stray bytes before the second scan: a harmless warning, the only one the decoder names.
    QByteArray stray = jpeg;
    stray.insert(jpeg.indexOf(scanStart, jpeg.indexOf(scanStart) + 2), QByteArray("\x00\x00", 2));
    const qsizetype firstScan = stray.indexOf(scanStart);
    const qsizetype thirdScan = stray.indexOf(scanStart, stray.indexOf(scanStart, firstScan + 2) + 2);
    ASSERT_GT(thirdScan, firstScan);
    // ... followed by a scan whose data ends early: a part of the picture is never coded.
    const qsizetype dataStart = thirdScan + 2 + ((uchar(stray[thirdScan + 2]) << 8) | uchar(stray[thirdScan + 3]));
    qsizetype dataEnd = dataStart;
    while (dataEnd + 1 < stray.size() &&
           !(uchar(stray[dataEnd]) == 0xFF && uchar(stray[dataEnd + 1]) != 0 &&
             (uchar(stray[dataEnd + 1]) < 0xD0 || uchar(stray[dataEnd + 1]) > 0xD7))) {
        ++dataEnd;
    }
    ASSERT_GT(dataEnd - dataStart, 16);
    QByteArray cut = stray;
    cut.remove(dataStart + (dataEnd - dataStart) / 4, (dataEnd - dataStart) / 2);
    // ... or by a Huffman table that cannot be read, which stops the decode half way.
    QByteArray bogusTable = stray;
    const qsizetype laterTable = bogusTable.indexOf(tableStart, thirdScan + 2);
    ASSERT_GT(laterTable, 0);
    bogusTable[laterTable + 5] = char(0x7F); // a table of impossibly many codes of length one
    struct Case {
        const char* name;
        QByteArray bytes;
        bool readable;
    };
    // ... and files whose data ends early, which decode with their missing blocks grey.
    ASSERT_TRUE(fx::writeJPEG(file("baseline.jpg"), fx::makePhotoLikePattern(160, 120)));
    const QByteArray baseline = readImageFile(file("baseline.jpg"));
    const Case cases[] = {{"stray bytes", stray, true},
                          {"scan cut short", cut, false},
                          {"bogus table", bogusTable, false},
                          {"progressive file cut short", stray.left(stray.size() * 2 / 3), true},
                          {"baseline file cut short", baseline.left(baseline.size() * 2 / 3), true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PerturbedDecodes decodes =
            decodeUnderTwoFillings([&] { return decodeImageData(c.bytes, ImageOrientation::asStored); });
        EXPECT_EQ(decodes.first.has_value(), c.readable);
        EXPECT_EQ(decodes.first, decodes.second);
    }

    // A HEIC whose coded picture is damaged.
    if (fx::writeHEIC(file("damaged.heic"), fx::makePhotoLikePattern(128, 96))) {
        QFile heic(file("damaged.heic"));
        ASSERT_TRUE(heic.open(QIODevice::ReadOnly));
        QByteArray bytes = heic.readAll();
        heic.close();
        const qsizetype data = bytes.lastIndexOf(QByteArray("mdat"));
        ASSERT_GT(data, 0);
        for (const qsizetype offset : {qsizetype(60), (bytes.size() - data) / 2, (bytes.size() - data) * 3 / 4}) {
            bytes[data + offset] = char(bytes[data + offset] ^ 0x5A);
        }
        // The file as written decodes.
        EXPECT_NO_THROW(decodeImageFile(file("damaged.heic"), ImageOrientation::asStored));
        const PerturbedDecodes decodes =
            decodeUnderTwoFillings([&] { return decodeImageData(bytes, ImageOrientation::asStored); });
        EXPECT_FALSE(decodes.first.has_value());
        EXPECT_FALSE(decodes.second.has_value());
    }

    // A lossless DNG one of whose tiles cannot be started: the decoder stops there.
    ASSERT_TRUE(fx::writeTiledLosslessDNG(file("tiled.dng"), markedPicture(96, 64), 32));
    QFile dng(file("tiled.dng"));
    ASSERT_TRUE(dng.open(QIODevice::ReadOnly));
    QByteArray tiles = dng.readAll();
    dng.close();
    const QByteArray tileStart("\xFF\xD8\xFF\xC3", 4);
    const qsizetype secondTile = tiles.indexOf(tileStart, tiles.indexOf(tileStart) + 4);
    ASSERT_GT(secondTile, 0);
    tiles[secondTile + 1] = char(0x00);
    QFile damagedDng(file("damaged.dng"));
    ASSERT_TRUE(damagedDng.open(QIODevice::WriteOnly));
    damagedDng.write(tiles);
    damagedDng.close();
    const PerturbedDecodes raw =
        decodeUnderTwoFillings([&] { return decodeRawFile(file("damaged.dng"), ImageOrientation::asStored).image; });
    EXPECT_EQ(raw.first, raw.second);
}
