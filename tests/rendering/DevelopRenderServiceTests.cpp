#include "core/DevelopAdjustments.h"
#include "rendering/DefaultLook.h"
#include "rendering/DevelopRenderService.h"
#include "rendering/ImageDecoding.h"
#include "rendering/ImageResampler.h"
#include "rendering/NativeExportService.h"
#include "rendering/NativeExportServiceError.h"
#include "rendering/RawDecoding.h"
#include "rendering/RenderSource.h"
#include "rendering/kernels/DevelopPassError.h"
#include "rendering/kernels/DevelopExposurePass.h"
#include "rendering/kernels/DevelopLevelsPass.h"

#include "fixtures/ImageFixtures.h"
#include "PassTestImages.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QTransform>
#include <QUrl>
#include <algorithm>
#include <functional>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

using namespace tavrin;
using tavrin::test::makeImage;
using tavrin::test::Pixel;
using tavrin::test::pixelAt;

namespace {

// Neutral in every pass, sharpening included, so that the chain does no work by itself.
DevelopAdjustments neutralWithoutSharpen() {
    DevelopAdjustments a;
    a.sharpening = 0;
    return a;
}

// Red follows x and green follows y across the picture; blue marks the pixel's row.
std::shared_ptr<RgbaImage> gradientImage(int width, int height) {
    return makeImage(width, height, [&](int x, int y) {
        return Pixel{(x + 0.5) / width, (y + 0.5) / height, double(y) / 1000.0, 1.0};
    });
}

bool samePixels(const RgbaImage& a, const RgbaImage& b) {
    if (a.width() != b.width() || a.height() != b.height()) {
        return false;
    }
    for (int y = 0; y < a.height(); ++y) {
        if (std::memcmp(a.row(y), b.row(y), std::size_t(a.width()) * 4 * sizeof(float)) != 0) {
            return false;
        }
    }
    return true;
}

// The passes the service has created so far, in the enumeration's order.
std::vector<DevelopPass> createdPasses(const DevelopRenderService& service) {
    std::vector<DevelopPass> created;
    for (DevelopPass pass : {DevelopPass::color, DevelopPass::exposure, DevelopPass::levels, DevelopPass::noise,
                             DevelopPass::presence, DevelopPass::sharpen, DevelopPass::tone}) {
        if (service.hasCreatedPass(pass)) {
            created.push_back(pass);
        }
    }
    return created;
}

QImage rgbaImage(int width, int height, QRgb colour) {
    QImage image(width, height, QImage::Format_RGBA8888);
    image.fill(QColor::fromRgba(colour));
    return image;
}

} // namespace

// MARK: Geometry

TEST(DevelopRenderServiceGeometryTest, NoAngleAndFullCropLeaveTheImageAlone) {
    DevelopRenderService service;
    const RgbaImagePtr image = gradientImage(20, 10);
    DevelopAdjustments a = neutralWithoutSharpen();
    EXPECT_FALSE(service.applyGeometry(image, a, true).has_value());

    a.cropRect = DevelopCropRect{0.00005, 0, 0.99995, 1};
    EXPECT_FALSE(service.applyGeometry(image, a, true).has_value());

    // A real crop is ignored while the crop is being edited.
    a.cropRect = DevelopCropRect{0.25, 0.25, 0.5, 0.5};
    EXPECT_FALSE(service.applyGeometry(image, a, false).has_value());

    EXPECT_EQ(service.applyAdjustments(image, neutralWithoutSharpen(), true), image);
}

TEST(DevelopRenderServiceGeometryTest, CropMapsTopLeftFractionsToWholePixelsOutward) {
    DevelopRenderService service;
    const RgbaImagePtr image = gradientImage(10, 10);
    struct Case {
        DevelopCropRect crop;
        PixelRect expected; // top-left origin
    };
    const Case cases[] = {
        {{0.2, 0.5, 0.5, 0.5}, {2, 5, 5, 5}},
        {{0.15, 0.15, 0.3, 0.3}, {1, 1, 4, 4}},
        {{0, 0, 0.5, 1}, {0, 0, 5, 10}},
        {{0.98, 0.98, 0.02, 0.02}, {9, 9, 1, 1}},
    };
    for (const Case& c : cases) {
        DevelopAdjustments a = neutralWithoutSharpen();
        a.cropRect = c.crop;
        const auto cropped = service.applyGeometry(image, a, true);
        ASSERT_TRUE(cropped.has_value());
        const RgbaImage& out = **cropped;
        EXPECT_EQ(out.extent(), (PixelRect{0, 0, c.expected.width, c.expected.height}));
        for (int y = 0; y < out.height(); ++y) {
            for (int x = 0; x < out.width(); ++x) {
                ASSERT_EQ(pixelAt(out, x, y), pixelAt(*image, x + c.expected.x, y + c.expected.y))
                    << c.crop.x << "," << c.crop.y << " at " << x << "," << y;
            }
        }
    }
}

TEST(DevelopRenderServiceGeometryTest, StraightenRotatesCounterClockwiseAndScalesToFill) {
    DevelopRenderService service;
    const RgbaImagePtr image = gradientImage(100, 100);
    DevelopAdjustments a = neutralWithoutSharpen();
    a.angleDegrees = 45;
    const auto straightened = service.applyGeometry(image, a, true);
    ASSERT_TRUE(straightened.has_value());
    const RgbaImage& out = **straightened;
    ASSERT_EQ(out.extent(), (PixelRect{0, 0, 100, 100}));

    // The centre stays; what lay below-right of it now lies to its right, at 1/√2 of the
    // distance because a square turned by 45° is enlarged by √2 to fill the frame.
    const Pixel centre = pixelAt(out, 50, 50);
    EXPECT_NEAR(centre[0], 0.505, 0.01);
    EXPECT_NEAR(centre[1], 0.505, 0.01);
    const Pixel right = pixelAt(out, 75, 50);
    EXPECT_NEAR(right[0], 0.5 + 0.25 / 2 + 0.0035, 0.01);
    EXPECT_NEAR(right[1], 0.5 + 0.25 / 2, 0.01);
    // The corners show the middle of the picture's edges, so no empty corner remains.
    EXPECT_NEAR(pixelAt(out, 0, 0)[1], 0.0, 0.01);
    EXPECT_NEAR(pixelAt(out, 0, 0)[0], 0.5, 0.01);
    EXPECT_NEAR(pixelAt(out, 99, 99)[1], 1.0, 0.01);

    // While the crop is edited the picture is straightened but not cropped.
    a.angleDegrees = 10;
    a.cropRect = DevelopCropRect{0.25, 0.25, 0.5, 0.5};
    const auto editing = service.applyGeometry(image, a, false);
    ASSERT_TRUE(editing.has_value());
    EXPECT_EQ((*editing)->extent(), (PixelRect{0, 0, 100, 100}));
    const auto cropped = service.applyGeometry(image, a, true);
    ASSERT_TRUE(cropped.has_value());
    EXPECT_EQ((*cropped)->extent(), (PixelRect{0, 0, 50, 50}));
}

TEST(DevelopRenderServiceGeometryTest, NonFiniteValuesNeverReachPixelIndices) {
    DevelopRenderService service;
    const RgbaImagePtr image = gradientImage(8, 8);
    DevelopAdjustments a = neutralWithoutSharpen();
    a.cropRect = DevelopCropRect{std::nan(""), 0, 0.5, 0.5};
    EXPECT_FALSE(service.applyGeometry(image, a, true).has_value());
    a.cropRect = DevelopCropRect::full();
    a.angleDegrees = std::nan("");
    const auto out = service.applyGeometry(image, a, true);
    ASSERT_TRUE(out.has_value());
    EXPECT_EQ((*out)->extent(), (PixelRect{0, 0, 8, 8}));
}

// MARK: Chain

TEST(DevelopRenderServiceChainTest, OnlyPassesWithNonNeutralValuesAreCreated) {
    struct Case {
        const char* name;
        std::function<void(DevelopAdjustments&)> change;
        std::vector<DevelopPass> created;
    };
    const std::vector<Case> cases = {
        {"neutral", [](DevelopAdjustments&) {}, {}},
        {"sharpen settings without amount",
         [](DevelopAdjustments& a) {
             a.sharpenRadius = 2;
             a.sharpenDetail = 10;
             a.sharpenMask = 50;
         },
         {}},
        {"saturation 1 and contrast -0", [](DevelopAdjustments& a) { a.contrast = -0.0; }, {}},
        {"saturation", [](DevelopAdjustments& a) { a.saturation = 1.05; }, {DevelopPass::color}},
        {"whites only", [](DevelopAdjustments& a) { a.whites = 3; }, {DevelopPass::levels}},
        {"exposure and noise",
         [](DevelopAdjustments& a) {
             a.exposureEV = 0.5;
             a.colorNoiseReduction = 10;
         },
         {DevelopPass::exposure, DevelopPass::noise}},
    };
    const RgbaImagePtr image = gradientImage(16, 12);
    for (const Case& c : cases) {
        DevelopRenderService service;
        DevelopAdjustments a = neutralWithoutSharpen();
        c.change(a);
        service.applyAdjustments(image, a, true);
        EXPECT_EQ(createdPasses(service), c.created) << c.name;
        // The question Develop asks is the one the chain answers.
        for (const DevelopPass pass : {DevelopPass::exposure, DevelopPass::tone, DevelopPass::levels, DevelopPass::color,
                                       DevelopPass::noise, DevelopPass::sharpen, DevelopPass::presence}) {
            const bool ran = std::find(c.created.begin(), c.created.end(), pass) != c.created.end();
            EXPECT_EQ(isNeutral(pass, a), !ran) << c.name;
        }
    }
    EXPECT_EQ(developChainOrder(),
              (std::array{DevelopStep::decode, DevelopStep::whiteBalance, DevelopStep::exposure, DevelopStep::defaultLook,
                          DevelopStep::tone, DevelopStep::levels, DevelopStep::color, DevelopStep::noise,
                          DevelopStep::sharpen, DevelopStep::presence, DevelopStep::straighten, DevelopStep::crop}));
}

TEST(DevelopRenderServiceChainTest, DefaultAdjustmentsRunOnlyTheSharpenPass) {
    DevelopRenderService service;
    const RgbaImagePtr image = gradientImage(16, 12);
    const RgbaImagePtr result = service.applyAdjustments(image, DevelopAdjustments::defaults(), true);
    ASSERT_TRUE(result);
    EXPECT_NE(result, image);
    EXPECT_EQ(result->extent(), (PixelRect{0, 0, 16, 12}));
    EXPECT_EQ(createdPasses(service), std::vector<DevelopPass>{DevelopPass::sharpen});
}

TEST(DevelopRenderServiceChainTest, EveryAdjustmentRunsEveryPass) {
    DevelopRenderService service;
    DevelopAdjustments a;
    a.exposureEV = 0.3;
    a.highlights = -30;
    a.shadows = 20;
    a.whites = 5;
    a.blacks = 5;
    a.contrast = 10;
    a.saturation = 1.2;
    a.luminanceNoiseReduction = 20;
    a.colorNoiseReduction = 20;
    a.texture = 15;
    a.clarity = 15;
    a.angleDegrees = -4;
    a.cropRect = DevelopCropRect{0.1, 0.2, 0.5, 0.5};
    const RgbaImagePtr result = service.applyAdjustments(gradientImage(40, 30), a, true);
    EXPECT_EQ(result->extent(), (PixelRect{0, 0, 20, 15}));
    EXPECT_EQ(createdPasses(service).size(), 7u);
}

TEST(DevelopRenderServiceChainTest, PassesRunInOrderWithTheirArgumentsInOrder) {
    DevelopRenderService service;
    const RgbaImagePtr image = gradientImage(24, 16);

    // Levels gets blacks first: whites 0 with blacks 5 is not whites 5 with blacks 0.
    DevelopAdjustments levelsOnly = neutralWithoutSharpen();
    levelsOnly.blacks = 5;
    const RgbaImagePtr chained = service.applyAdjustments(image, levelsOnly, true);
    DevelopLevelsPass levels;
    EXPECT_TRUE(samePixels(*chained, *levels.apply(image, 5, 0)));
    EXPECT_FALSE(samePixels(*chained, *levels.apply(image, 0, 5)));

    // Exposure runs before levels, through the look of a display-referred picture (which rolls
    // off what it pushes above white), and geometry comes last.
    DevelopAdjustments both = levelsOnly;
    both.exposureEV = 1;
    both.cropRect = DevelopCropRect{0.5, 0, 0.5, 1};
    const RgbaImagePtr result = service.applyAdjustments(image, both, true);
    DevelopExposurePass exposure;
    const RgbaImagePtr exposed = exposure.apply(image, DefaultLook(0, 1).curve());
    const RgbaImagePtr expected = levels.apply(exposed, 5, 0);
    ASSERT_EQ(result->extent(), (PixelRect{0, 0, 12, 16}));
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 12; ++x) {
            ASSERT_EQ(pixelAt(*result, x, y), pixelAt(*expected, x + 12, y));
        }
    }
}

TEST(DevelopRenderServiceChainTest, ConcurrentChainsOnOneServiceAgree) {
    DevelopRenderService service;
    const RgbaImagePtr image = gradientImage(64, 48);
    DevelopAdjustments a = neutralWithoutSharpen();
    a.exposureEV = 0.3;
    a.contrast = 20;
    a.whites = 10;
    a.luminanceNoiseReduction = 30;
    a.angleDegrees = 3;
    a.cropRect = DevelopCropRect{0.1, 0.1, 0.7, 0.6};
    const RgbaImagePtr reference = service.applyAdjustments(image, a, true, 1);

    DevelopRenderService fresh;
    std::vector<RgbaImagePtr> results(6);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < results.size(); ++i) {
        threads.emplace_back([&, i] { results[i] = fresh.applyAdjustments(image, a, true, int(i % 3) + 1); });
    }
    for (std::thread& t : threads) {
        t.join();
    }
    for (const RgbaImagePtr& r : results) {
        ASSERT_TRUE(r);
        EXPECT_TRUE(samePixels(*r, *reference));
    }
}

// MARK: Output

TEST(DevelopRenderServiceOutputTest, LinearValuesBecomeSRGBBytes) {
    const auto image = makeImage(4, 1, [](int x, int) {
        const double values[] = {0.0, 0.2140, 1.0, 3.0};
        return Pixel{values[x], std::nan(""), -1.0, 1.0};
    });
    const QImage out = DevelopRenderService::renderToSRGB8(*image);
    ASSERT_EQ(out.size(), QSize(4, 1));
    const uchar* px = out.constScanLine(0);
    EXPECT_EQ(px[0], 0);
    EXPECT_NEAR(px[4], 128, 1); // linear 0.214 is sRGB mid-grey
    EXPECT_EQ(px[8], 255);
    EXPECT_EQ(px[12], 255); // above white clips
    EXPECT_EQ(px[1], 0);    // NaN renders black
    EXPECT_EQ(px[2], 0);
    EXPECT_EQ(px[3], 255);
}

// MARK: Histogram

TEST(DevelopRenderServiceHistogramTest, EdgeCases) {
    EXPECT_EQ(DevelopRenderService::histogram(QImage()), DevelopHistogram::empty());
    EXPECT_EQ(DevelopRenderService::histogram(QImage(0, 5, QImage::Format_RGBA8888)), DevelopHistogram::empty());

    const DevelopHistogram black = DevelopRenderService::histogram(rgbaImage(7, 5, qRgba(0, 0, 0, 255)));
    for (const QList<double>* channel : {&black.red, &black.green, &black.blue}) {
        ASSERT_EQ(channel->size(), 256);
        EXPECT_EQ(channel->at(0), 1.0);
        EXPECT_EQ(std::count(channel->begin(), channel->end(), 0.0), 255);
    }

    QImage mixed = rgbaImage(4, 1, qRgba(200, 10, 0, 255));
    mixed.setPixelColor(3, 0, QColor(200, 20, 0));
    const DevelopHistogram h = DevelopRenderService::histogram(mixed);
    EXPECT_EQ(h.red[200], 1.0);
    EXPECT_EQ(std::count(h.red.begin(), h.red.end(), 0.0), 255);
    EXPECT_EQ(h.green[10], 1.0);
    EXPECT_DOUBLE_EQ(h.green[20], 1.0 / 3.0);

    // Transparent pixels are drawn premultiplied: they count as black, alpha is not counted.
    QImage transparent = rgbaImage(2, 1, qRgba(255, 255, 255, 0));
    transparent.setPixelColor(1, 0, QColor(255, 255, 255, 255));
    const DevelopHistogram t = DevelopRenderService::histogram(transparent);
    EXPECT_EQ(t.red[0], 1.0);
    EXPECT_EQ(t.red[255], 1.0);
}

TEST(DevelopRenderServiceHistogramTest, ComputedOnTheWorkerAndDeliveredOnTheMainThread) {
    BackgroundWorker worker(2);
    DevelopRenderService service(worker);
    bool returned = false;
    bool afterReturn = false;
    bool onMain = false;
    std::optional<DevelopHistogram> histogram;
    service.computeHistogram(rgbaImage(3, 3, qRgba(0, 0, 0, 255)), [&](WorkResult<DevelopHistogram> result) {
        afterReturn = returned;
        onMain = QThread::currentThread() == QCoreApplication::instance()->thread();
        histogram = result.value();
    });
    returned = true;
    ASSERT_TRUE(tavrin::test::waitUntil([&] { return histogram.has_value(); }));
    EXPECT_TRUE(afterReturn);
    EXPECT_TRUE(onMain);
    EXPECT_EQ(histogram->blue[0], 1.0);
}

// MARK: Rendering RAW files

namespace {

namespace fx = tavrin::fixtures;

class DevelopRenderServiceRawTest : public tavrin::test::TempDataHomeTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(fx::writeDNG(dngPath(), 96, 64, fx::DNGKind::bayerRGGB));
    }
    QString file(const QString& name) const { return home.path() + QLatin1Char('/') + name; }
    QString dngPath() const { return file(QStringLiteral("shot.dng")); }
    LibraryAsset asset(const QString& path) const {
        LibraryAsset a;
        a.filePath = path;
        return a;
    }

    DevelopRenderService service;
};

struct ChannelMeans {
    double red = 0, green = 0, blue = 0;
};

ChannelMeans means(const QImage& image) {
    ChannelMeans m;
    for (int y = 0; y < image.height(); ++y) {
        const uchar* px = image.constScanLine(y);
        for (int x = 0; x < image.width(); ++x, px += 4) {
            m.red += px[0];
            m.green += px[1];
            m.blue += px[2];
        }
    }
    const double n = double(image.width()) * image.height();
    return {m.red / n, m.green / n, m.blue / n};
}

// Every road a camera file's picture reaches the user by.
std::vector<std::pair<const char*, std::function<QImage(const QString&)>>> rawRoads(DevelopRenderService& service) {
    const auto asset = [](const QString& path) {
        LibraryAsset a;
        a.filePath = path;
        return a;
    };
    return {
        {"develop original", [&service, asset](const QString& path) { return service.renderImage(asset(path), {}, true, false).image; }},
        {"develop default",
         [&service, asset](const QString& path) { return service.renderImage(asset(path), {}, false, false).image; }},
        {"develop reduced",
         [&service, asset](const QString& path) {
             return service.renderImage(asset(path), {}, false, false, QSize(60, 40)).image;
         }},
        {"full-definition export",
         [](const QString& path) {
             const QString out = path + QStringLiteral(".jpg");
             NativeExportService().exportRAWToJPEG(path, out);
             return decodeImageFile(out, ImageOrientation::asStored);
         }},
        {"preview decode", [](const QString& path) { return decodeImageFile(path, ImageOrientation::upright); }},
        {"half-size decode",
         [](const QString& path) { return decodeImageFile(path, ImageOrientation::upright, ImageDecodeOptions{50, 30}); }},
    };
}

} // namespace

// The default look, pinned: a neutral patch recorded at a known exposure renders at one level
// on every road, whatever else the picture holds. Linear light v (relative to the sensor's white)
// is lifted by the baseline B (1.3 EV plus the file's own BaselineExposure) to s = 2^B · v, kept
// as it is below 0.5 and rolled off above along k + (s - k) / (1 + (s - k) c) to white at v = 1.
TEST_F(DevelopRenderServiceRawTest, TheDefaultLookGivesAKnownExposureItsLevelOnEveryRoad) {
    const struct {
        const char* name;
        double exposureEV;
        std::optional<double> baselineExposure;
        int level; // 8-bit sRGB
    } cases[] = {
        {"mid-tone: 2^-3 · 2^1.3 = 0.308", -3, std::nullopt, 151},
        {"1.5 EV darker: 0.109", -4.5, std::nullopt, 93},
        {"still on the straight part: 2^-2.45 · 2^1.3 = 0.451", -2.45, std::nullopt, 179},
        {"shoulder: 2^-1 · 2^1.3 = 1.23 rolls off to 0.850", -1, std::nullopt, 237},
        {"the sensor's white is white", 0, std::nullopt, 255},
        {"a BaselineExposure of 0 renders as no tag does", -3, 0.0, 151},
        {"a BaselineExposure adds to the lift: -1.3 lifts nothing, 0.125", -3, -1.3, 99},
        {"+1.5 lifts 2.8 EV: 1.74 rolls off to 0.720", -3, 1.5, 221},
    };
    QImage white(48, 32, QImage::Format_RGB888);
    white.fill(Qt::white);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = file(QStringLiteral("patch.dng"));
        ASSERT_TRUE(fx::writeDNG(path, white, fx::DNGKind::bayerRGGB, fx::DNGExposure{c.exposureEV, c.baselineExposure}));
        DevelopRenderService fresh;
        for (const auto& [road, render] : rawRoads(fresh)) {
            SCOPED_TRACE(road);
            const QImage picture = render(path).convertToFormat(QImage::Format_RGB888);
            ASSERT_FALSE(picture.isNull());
            const uchar* centre = picture.constScanLine(picture.height() / 2) + 3 * (picture.width() / 2);
            for (int channel = 0; channel < 3; ++channel) {
                EXPECT_NEAR(centre[channel], c.level, 1) << "channel " << channel;
            }
        }
    }
}

// The curve itself, and what the exposure does to it: linear up to its shoulder, white at the
// sensor's white; raising the exposure scales the light before the shoulder, whose end moves with
// the sensor's white, lowering it keeps the curve.
TEST(DefaultLookTest, ExposureScalesTheLightBeforeTheShoulder) {
    const DefaultLook look(DefaultLook::cameraBaseline(std::nullopt));
    EXPECT_FLOAT_EQ(look(0.1f), 0.1f * float(std::exp2(1.3)));
    EXPECT_FLOAT_EQ(look(1.0f), 1.0f);
    EXPECT_FLOAT_EQ(look(2.0f), 1.0f);
    EXPECT_EQ(look(-1.0f), 0.0f);
    // A file that lifts nothing stays linear.
    EXPECT_FLOAT_EQ(DefaultLook(0)(0.7f), 0.7f);
    EXPECT_FLOAT_EQ(DefaultLook(-1)(1.0f), 0.5f);
    EXPECT_TRUE(DefaultLook(0).isIdentity());
    EXPECT_FALSE(look.isIdentity());

    for (const double ev : {-2.0, -0.5, 0.5, 1.0, 2.0, 4.0}) {
        SCOPED_TRACE(ev);
        const DefaultLook exposed(look.baselineExposure(), ev);
        // Mid-tones move by exactly 2^EV while they stay on the straight part.
        const float mid = float(0.4 / std::exp2(look.baselineExposure() + std::max(ev, 0.0)));
        EXPECT_NEAR(exposed(mid) / look(mid), std::exp2(ev), 1e-5);
        if (ev < 0) {
            // Darker: the light scaled under the unchanged curve.
            EXPECT_FLOAT_EQ(exposed(0.9f), look(0.9f * float(std::exp2(ev))));
            EXPECT_LT(exposed(1.0f), 1.0f);
        } else {
            // Brighter: what the sensor holds stays below white, its order kept.
            EXPECT_FLOAT_EQ(exposed(1.0f), 1.0f);
            EXPECT_LT(exposed(0.85f), 1.0f);
            EXPECT_GT(exposed(0.85f), look(0.85f));
        }
        float previous = -1;
        for (int i = 0; i <= 1000; ++i) {
            const float value = exposed(float(i) / 1000);
            EXPECT_GT(value, previous) << i;
            previous = value;
        }
    }
}

// The default lift brings a camera's exposure to the brightness of the camera's own JPEG: the
// neutral render of the Canon sample lies within 0.3 EV of the JPEG embedded in it.
TEST(DevelopRenderServiceCameraTest, TheNeutralLookOfACameraFileLiesNearTheCamerasOwnJPEG) {
    const QString canon = QStringLiteral("/usr/share/doc/rawtran/IMG_5952.CR2");
    if (!QFileInfo::exists(canon)) {
        GTEST_SKIP() << "rawtran-doc is not installed";
    }
    const QImage camera = fx::largestEmbeddedJPEG(canon);
    ASSERT_GE(camera.width(), 1000);
    DevelopRenderService service;
    LibraryAsset asset;
    asset.filePath = canon;
    const QImage ours = service.renderImage(asset, DevelopAdjustments::defaults(), true, false, camera.size()).image;
    EXPECT_NEAR(std::log2(fx::meanLinearLight(ours) / fx::meanLinearLight(camera)), 0.0, 0.3);
}

// A photo shot 1.5 EV darker renders 1.5 EV darker in its mid-tones and darker as a whole: no
// road brightens a picture by its own content. The file's own baseline exposure adds to the
// default one: a tag of 0 renders as no tag, one of +1.5 brings the darker photo back.
TEST_F(DevelopRenderServiceRawTest, RendersFollowTheRecordedExposureNotThePicturesContent) {
    const QImage scene = fx::makePhotoLikePattern(240, 160);
    const double defaultBaseline = DefaultLook::kDefaultBaselineExposure;
    const QString normal = file(QStringLiteral("normal.dng"));
    const QString tagged = file(QStringLiteral("tagged.dng"));
    const QString dark = file(QStringLiteral("dark.dng"));
    const QString lifted = file(QStringLiteral("lifted.dng"));
    ASSERT_TRUE(fx::writeDNG(normal, scene, fx::DNGKind::bayerRGGB, fx::DNGExposure{}));
    ASSERT_TRUE(fx::writeDNG(tagged, scene, fx::DNGKind::bayerRGGB, fx::DNGExposure{0, 0.0}));
    ASSERT_TRUE(fx::writeDNG(dark, scene, fx::DNGKind::bayerRGGB, fx::DNGExposure{-1.5, std::nullopt}));
    // The dark exposure with a baseline of its own that lifts it back.
    ASSERT_TRUE(fx::writeDNG(lifted, scene, fx::DNGKind::bayerRGGB, fx::DNGExposure{-1.5, 1.5}));
    EXPECT_DOUBLE_EQ(readRawInfo(normal).baselineExposure, defaultBaseline);
    EXPECT_DOUBLE_EQ(readRawInfo(tagged).baselineExposure, defaultBaseline);
    EXPECT_NEAR(readRawInfo(lifted).baselineExposure, defaultBaseline + 1.5, 1e-6);

    for (const auto& [road, render] : rawRoads(service)) {
        SCOPED_TRACE(road);
        const QImage normalPicture = render(normal);
        const QImage darkPicture = render(dark);
        const double normalMean = fx::meanLinearLight(normalPicture);
        const double darkMean = fx::meanLinearLight(darkPicture);
        ASSERT_GT(darkMean, 0);
        // Darker as a whole (by less: the shoulder compresses the brighter one's highlights)…
        EXPECT_GT(std::log2(normalMean / darkMean), 0.75);
        // …and by exactly the exposure difference in the mid-tones.
        const std::optional<double> apart = fx::midToneExposureDifference(normalPicture, darkPicture);
        ASSERT_TRUE(apart.has_value());
        EXPECT_NEAR(*apart, 1.5, 0.1);
        EXPECT_NEAR(std::log2(fx::meanLinearLight(render(lifted)) / normalMean), 0.0, 0.1);
        EXPECT_EQ(render(tagged), normalPicture);
    }
}

// Exposure scales the file's linear light before the look's highlight shoulder: mid-tones move
// by exactly 2^EV on every road that applies adjustments, while what the file holds rolls off
// below white instead of clipping, so that Highlights can still bring it down.
TEST_F(DevelopRenderServiceRawTest, ExposureRollsTheFilesHighlightsOffInsteadOfClippingThem) {
    const QString sky = file(QStringLiteral("sky.dng"));
    // The brightest sky records at 0.85 of the sensor's white.
    ASSERT_TRUE(fx::writeDNG(sky, fx::makeSkyScene(240, 160), fx::DNGKind::bayerRGGB));
    const auto shares = [](const QImage& picture) {
        const QImage rgb = picture.convertToFormat(QImage::Format_RGB888);
        double white = 0, clipped = 0, brightest = 0;
        for (int y = 0; y < rgb.height(); ++y) {
            const uchar* px = rgb.constScanLine(y);
            for (int x = 0; x < rgb.width(); ++x, px += 3) {
                white += px[0] == 255 && px[1] == 255 && px[2] == 255;
                clipped += px[0] == 255 || px[1] == 255 || px[2] == 255;
                brightest = std::max<double>(brightest, px[1]);
            }
        }
        const double n = double(rgb.width()) * rgb.height();
        return std::array<double, 3>{white / n, clipped / n, brightest};
    };
    const std::pair<const char*, QSize> roads[] = {{"full render", QSize()}, {"drag frame", QSize(120, 80)}};
    for (const auto& [road, size] : roads) {
        SCOPED_TRACE(road);
        const auto render = [&](double exposureEV, double highlights) {
            DevelopAdjustments a = DevelopAdjustments::defaults();
            a.exposureEV = exposureEV;
            a.highlights = highlights;
            return service.renderImage(asset(sky), a, false, false, size).image;
        };
        const QImage neutral = render(0, 0);
        const QImage brighter = render(1, 0);
        const std::optional<double> raised = fx::midToneExposureDifference(brighter, neutral);
        ASSERT_TRUE(raised.has_value());
        EXPECT_NEAR(*raised, 1.0, 0.05);
        EXPECT_LT(shares(brighter)[0], 0.01);
        EXPECT_LT(shares(render(2, 0))[1], 0.02);
        const QImage recovered = render(1, -100);
        EXPECT_LT(shares(recovered)[0], 0.01);
        EXPECT_LT(fx::meanLinearLight(recovered), fx::meanLinearLight(brighter));
        // Darker: the mid-tones by exactly the exposure, the sky still bright.
        const QImage darker = render(-0.5, 0);
        const std::optional<double> lowered = fx::midToneExposureDifference(neutral, darker);
        ASSERT_TRUE(lowered.has_value());
        EXPECT_NEAR(*lowered, 0.5, 0.05);
        EXPECT_GT(shares(darker)[2], 235);
    }
}

// The sensor's white is the level the file records, whatever the picture holds: a small bright
// patch does not make the decoder take it for white and brighten the rest.
TEST_F(DevelopRenderServiceRawTest, TheSensorsWhiteDoesNotFollowThePicturesBrightestPatch) {
    QImage grey(64, 48, QImage::Format_RGB888);
    grey.fill(QColor(118, 118, 118)); // linear 0.18, a mid-grey exposed as the camera meters it
    const QString plain = file(QStringLiteral("grey.dng"));
    ASSERT_TRUE(fx::writeDNG(plain, grey, fx::DNGKind::bayerRGGB));
    for (const int patch : {255, 243, 225}) { // at the white, and 0.9 and 0.75 of it
        SCOPED_TRACE(patch);
        QImage patched = grey;
        for (int y = 4; y < 10; ++y) {
            for (int x = 4; x < 10; ++x) {
                patched.setPixelColor(x, y, QColor(patch, patch, patch));
            }
        }
        const QString path = file(QStringLiteral("patched.dng"));
        ASSERT_TRUE(fx::writeDNG(path, patched, fx::DNGKind::bayerRGGB));
        DevelopRenderService fresh;
        for (const auto& [road, render] : rawRoads(fresh)) {
            SCOPED_TRACE(road);
            const QImage picture = render(path).convertToFormat(QImage::Format_RGB888);
            const QImage reference = render(plain).convertToFormat(QImage::Format_RGB888);
            const int y = picture.height() * 3 / 4;
            const int x = picture.width() * 3 / 4;
            EXPECT_NEAR(picture.constScanLine(y)[3 * x + 1], 178, 1);
            EXPECT_EQ(picture.constScanLine(y)[3 * x + 1], reference.constScanLine(y)[3 * x + 1]);
        }
    }
}

TEST_F(DevelopRenderServiceRawTest, MissingUnreadableAndTruncatedFilesFailWithoutAPicture) {
    const QString missing = file(QStringLiteral("missing.dng"));
    try {
        service.renderImage(asset(missing), neutralWithoutSharpen(), false, false);
        FAIL() << "rendered a missing file";
    } catch (const NativeExportServiceError& error) {
        EXPECT_EQ(error.errorCase(), NativeExportServiceError::Case::rawFilterUnavailable);
        EXPECT_EQ(error.description(), QStringLiteral("Unable to create a RAW filter for %1.").arg(missing));
    }

    const QString text = file(QStringLiteral("notes.dng"));
    {
        QFile notes(text);
        ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
        notes.write("no picture in here, just words and more words");
    }
    DevelopAdjustments warmer = neutralWithoutSharpen();
    warmer.temperatureOffsetK = 500;
    for (const QString& path : {text, home.path()}) {
        for (const DevelopAdjustments& a : {neutralWithoutSharpen(), warmer}) {
            try {
                service.renderImage(asset(path), a, false, false);
                ADD_FAILURE() << "rendered " << path.toStdString();
            } catch (const NativeExportServiceError& error) {
                EXPECT_EQ(error.errorCase(), NativeExportServiceError::Case::rawFilterUnavailable) << path.toStdString();
            }
        }
    }

    const qint64 size = QFileInfo(dngPath()).size();
    for (const qint64 keep : {qint64(64), size / 2, size * 9 / 10}) {
        const QString truncated = file(QStringLiteral("cut-%1.dng").arg(keep));
        ASSERT_TRUE(fx::writeTruncatedCopy(dngPath(), truncated, keep));
        EXPECT_THROW(service.renderImage(asset(truncated), neutralWithoutSharpen(), false, false),
                     NativeExportServiceError)
            << keep;
    }
    const QString jpeg = file(QStringLiteral("photo.jpg"));
    ASSERT_TRUE(fx::writeJPEG(jpeg, fx::makePhotoLikePattern(64, 48)));
    const QString cutJpeg = file(QStringLiteral("cut.jpg"));
    ASSERT_TRUE(fx::writeTruncatedCopy(jpeg, cutJpeg, fx::jpegFirstScanDataOffset(readImageFile(jpeg))));
    EXPECT_THROW(service.renderImage(asset(cutJpeg), neutralWithoutSharpen(), false, false), NativeExportServiceError);
    EXPECT_EQ(service.decodedImageCount(), 0);
}

TEST_F(DevelopRenderServiceRawTest, ZeroOffsetsRenderTheCamerasAsShotBalanceExactly) {
    const DevelopRenderResult plain = service.renderImage(asset(dngPath()), neutralWithoutSharpen(), false, false);
    ASSERT_EQ(plain.width, 96);
    ASSERT_EQ(plain.height, 64);
    ASSERT_EQ(plain.image.size(), QSize(96, 64));

    // The decoder's own as-shot decode, given the default look and encoded to sRGB independently.
    RawDecodeSettings settings;
    settings.output = RawOutput::linearFloat;
    const RawDecodeResult linear = decodeRawFile(dngPath(), ImageOrientation::asStored, settings);
    const QImage& decoded = linear.image;
    const DefaultLook look(linear.info.baselineExposure);
    ASSERT_EQ(decoded.size(), plain.image.size());
    int worst = 0;
    for (int y = 0; y < decoded.height(); ++y) {
        const auto* in = reinterpret_cast<const float*>(decoded.constScanLine(y));
        const uchar* out = plain.image.constScanLine(y);
        for (int x = 0; x < decoded.width(); ++x) {
            for (int c = 0; c < 3; ++c) {
                const double v = look(in[4 * x + c]);
                const double e = v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1 / 2.4) - 0.055;
                worst = std::max(worst, std::abs(int(std::lround(e * 255)) - int(out[4 * x + c])));
            }
            EXPECT_EQ(out[4 * x + 3], 255);
        }
    }
    EXPECT_LE(worst, 1);

    DevelopAdjustments negativeZeros = neutralWithoutSharpen();
    negativeZeros.temperatureOffsetK = -0.0;
    negativeZeros.tint = -0.0;
    EXPECT_EQ(service.renderImage(asset(dngPath()), negativeZeros, false, false).image, plain.image);
}

TEST_F(DevelopRenderServiceRawTest, APositiveTemperatureOffsetWarmsThePicture) {
    const ChannelMeans asShot = means(service.renderImage(asset(dngPath()), neutralWithoutSharpen(), false, false).image);
    DevelopAdjustments warmer = neutralWithoutSharpen();
    warmer.temperatureOffsetK = 1500;
    const ChannelMeans warm = means(service.renderImage(asset(dngPath()), warmer, false, false).image);
    EXPECT_GT(warm.red, asShot.red);
    EXPECT_LT(warm.blue, asShot.blue);

    DevelopAdjustments cooler = neutralWithoutSharpen();
    cooler.temperatureOffsetK = -1500;
    const ChannelMeans cool = means(service.renderImage(asset(dngPath()), cooler, false, false).image);
    EXPECT_LT(cool.red, asShot.red);
    EXPECT_GT(cool.blue, asShot.blue);
}

TEST_F(DevelopRenderServiceRawTest, OriginalRenderIgnoresEveryAdjustment) {
    const QImage plain = service.renderImage(asset(dngPath()), neutralWithoutSharpen(), false, false).image;
    DevelopAdjustments wild = DevelopAdjustments::defaults();
    wild.exposureEV = 2;
    wild.temperatureOffsetK = 2000;
    wild.tint = 40;
    wild.contrast = 50;
    wild.angleDegrees = 10;
    wild.cropRect = DevelopCropRect{0.25, 0.25, 0.5, 0.5};
    const DevelopRenderResult original = service.renderImage(asset(dngPath()), wild, true, false);
    EXPECT_EQ(original.image, plain);
    EXPECT_EQ(original.width, 96);
    // Nothing of the chain was even needed.
    EXPECT_TRUE(createdPasses(service).empty());
}

TEST_F(DevelopRenderServiceRawTest, CropEditingShowsTheStraightenedUncroppedPicture) {
    DevelopAdjustments a;
    a.angleDegrees = 10;
    a.cropRect = DevelopCropRect{0.25, 0.25, 0.5, 0.5};
    const DevelopRenderResult editing = service.renderImage(asset(dngPath()), a, false, true);
    EXPECT_EQ(QSize(editing.width, editing.height), QSize(96, 64));
    const DevelopRenderResult cropped = service.renderImage(asset(dngPath()), a, false, false);
    EXPECT_EQ(QSize(cropped.width, cropped.height), QSize(48, 32));
}

TEST_F(DevelopRenderServiceRawTest, OrdinaryImagesTakeTheSameRoadAndFollowTheWhiteBalance) {
    const QImage stored = fx::makePhotoLikePattern(64, 48);
    const QString png = file(QStringLiteral("photo.png"));
    ASSERT_TRUE(fx::writePNG(png, stored));
    const DevelopRenderResult plain = service.renderImage(asset(png), neutralWithoutSharpen(), false, false);
    ASSERT_EQ(QSize(plain.width, plain.height), QSize(64, 48));
    // Linear light and back again: the stored pixels.
    const QImage expected = stored.convertToFormat(QImage::Format_RGB888);
    int worst = 0;
    for (int y = 0; y < 48; ++y) {
        const uchar* in = expected.constScanLine(y);
        const uchar* out = plain.image.constScanLine(y);
        for (int x = 0; x < 64; ++x) {
            for (int c = 0; c < 3; ++c) {
                worst = std::max(worst, std::abs(int(in[3 * x + c]) - int(out[4 * x + c])));
            }
        }
    }
    EXPECT_LE(worst, 1);

    DevelopAdjustments warmer = neutralWithoutSharpen();
    warmer.temperatureOffsetK = 1500;
    const ChannelMeans asShot = means(plain.image);
    const ChannelMeans warm = means(service.renderImage(asset(png), warmer, false, false).image);
    EXPECT_GT(warm.red, asShot.red);
    EXPECT_LT(warm.blue, asShot.blue);

    DevelopAdjustments edited = DevelopAdjustments::defaults();
    edited.exposureEV = 0.5;
    edited.cropRect = DevelopCropRect{0.25, 0.25, 0.5, 0.5};
    const DevelopRenderResult cropped = service.renderImage(asset(png), edited, false, false);
    EXPECT_EQ(QSize(cropped.width, cropped.height), QSize(32, 24));
}

// The decode cache counts what a kept source holds: the reductions it keeps for the canvas too.
TEST_F(DevelopRenderServiceRawTest, AKeptSourceCountsTheReductionsItKeeps) {
    const std::shared_ptr<const RenderSource> source = RenderSource::decode(dngPath(), false, 1);
    const std::size_t decoded = source->bytes();
    EXPECT_EQ(decoded, std::size_t(96) * 64 * 4 * sizeof(quint16));
    source->input(0, 0, 0, 2, 1);
    EXPECT_EQ(source->bytes(), decoded + std::size_t(48) * 32 * 4 * sizeof(float));
}

TEST_F(DevelopRenderServiceRawTest, KeptDecodesChangeNothingButTheWork) {
    DevelopAdjustments a;
    a.exposureEV = 0.7;
    a.contrast = 25;
    const QImage first = service.renderImage(asset(dngPath()), a, false, false).image;
    EXPECT_EQ(service.decodedImageCount(), 1);

    a.exposureEV = -0.4;
    const QImage warmExposure = service.renderImage(asset(dngPath()), a, false, false).image;
    EXPECT_EQ(service.decodedImageCount(), 1);
    // White balance is set on the kept decode: the file is not decoded again.
    a.temperatureOffsetK = 800;
    const QImage warmTemperature = service.renderImage(asset(dngPath()), a, false, false).image;
    EXPECT_EQ(service.decodedImageCount(), 1);

    DevelopRenderService uncached;
    uncached.setDecodedImageCacheCapacity(0);
    a.temperatureOffsetK = 0;
    EXPECT_EQ(uncached.renderImage(asset(dngPath()), a, false, false).image, warmExposure);
    a.temperatureOffsetK = 800;
    EXPECT_EQ(uncached.renderImage(asset(dngPath()), a, false, false).image, warmTemperature);
    EXPECT_EQ(uncached.decodedImageCount(), 0);

    // A rewritten file is decoded again, not served from memory.
    a.temperatureOffsetK = 0;
    a.exposureEV = 0.7;
    QThread::msleep(20);
    ASSERT_TRUE(fx::writeDNG(dngPath(), 80, 60, fx::DNGKind::linearRGB));
    const DevelopRenderResult rewritten = service.renderImage(asset(dngPath()), a, false, false);
    EXPECT_EQ(QSize(rewritten.width, rewritten.height), QSize(80, 60));
    EXPECT_NE(rewritten.image, first);
}

// The regeneration of an edit's files asks for the full render the canvas has just made (or is
// making): it gets that very picture, not a second render; anything else, or a rewritten file,
// renders anew.
TEST_F(DevelopRenderServiceRawTest, TheSameFullRenderAskedAgainIsTheOneMade) {
    DevelopAdjustments a;
    a.exposureEV = 0.7;
    const QImage first = service.renderImage(asset(dngPath()), a, false, false).image;
    EXPECT_EQ(service.renderImage(asset(dngPath()), a, false, false).image.cacheKey(), first.cacheKey());
    EXPECT_NE(service.renderImage(asset(dngPath()), a, false, true).image.cacheKey(), first.cacheKey());
    EXPECT_NE(service.renderImage(asset(dngPath()), a, false, false, QSize(40, 30)).image.cacheKey(),
              first.cacheKey());
    a.exposureEV = 0.8;
    const QImage brighter = service.renderImage(asset(dngPath()), a, false, false).image;
    EXPECT_NE(brighter.cacheKey(), first.cacheKey());
    EXPECT_NE(brighter, first);

    // Two callers asking for the same render at once get one picture.
    a.exposureEV = 0.9;
    QImage concurrent[2];
    std::thread other([&] { concurrent[0] = service.renderImage(asset(dngPath()), a, false, false).image; });
    concurrent[1] = service.renderImage(asset(dngPath()), a, false, false).image;
    other.join();
    EXPECT_EQ(concurrent[0].cacheKey(), concurrent[1].cacheKey());

    QThread::msleep(20);
    ASSERT_TRUE(fx::writeDNG(dngPath(), 80, 60, fx::DNGKind::linearRGB));
    EXPECT_EQ(service.renderImage(asset(dngPath()), a, false, false).width, 80);
}

// The decode kept in the camera's colours: the same samples on one thread as on several, and the
// conversion at the as-shot balance (without a look) gives the decoder's own linear sRGB.
TEST_F(DevelopRenderServiceRawTest, CameraColourDecodeMatchesOnEveryThreadCountAndConvertsToTheDecodersColours) {
    const QString path = file(QStringLiteral("colours.dng"));
    ASSERT_TRUE(fx::writeDNG(path, fx::makePhotoLikePattern(120, 80), fx::DNGKind::bayerRGGB, fx::DNGExposure{}, 6));
    RawDecodeSettings one;
    one.threads = 1;
    RawDecodeSettings four;
    four.threads = 4;
    const RawCameraDecode single = decodeRawFileCamera(path, ImageOrientation::upright, one);
    const RawCameraDecode parallel = decodeRawFileCamera(path, ImageOrientation::upright, four);
    ASSERT_EQ(single.width, 80);  // orientation 6: upright, turned
    ASSERT_EQ(single.height, 120);
    ASSERT_EQ(parallel.width, single.width);
    EXPECT_EQ(std::memcmp(single.data(), parallel.data(), std::size_t(single.width) * single.height * 4 * sizeof(quint16)),
              0);

    RawDecodeSettings linear;
    linear.output = RawOutput::linearFloat;
    const QImage decoder = decodeRawFile(path, ImageOrientation::upright, linear).image;
    const CameraToLinear conversion = CameraToLinear::forDecode(single, std::nullopt, DefaultLook());
    std::vector<float> row(std::size_t(single.width) * 4);
    double worst = 0;
    for (int y = 0; y < single.height; ++y) {
        conversion.convert(single.row(y), row.data(), single.width);
        const auto* expected = reinterpret_cast<const float*>(decoder.constScanLine(y));
        for (int i = 0; i < single.width * 4; ++i) {
            worst = std::max(worst, double(std::abs(row[std::size_t(i)] - expected[i])));
        }
    }
    EXPECT_LT(worst, 2.0 / 65535);
}

// Frames for a slider drag: rendered at about the canvas's size, they match the full render
// scaled down to that size.
TEST_F(DevelopRenderServiceRawTest, ReducedRendersMatchTheFullRenderScaledDown) {
    const QString path = file(QStringLiteral("large.dng"));
    ASSERT_TRUE(fx::writeDNG(path, fx::makeSmoothTexture(480, 320), fx::DNGKind::bayerRGGB));
    DevelopAdjustments every = DevelopAdjustments::defaults();
    every.exposureEV = 0.4;
    every.temperatureOffsetK = 600;
    every.tint = -8;
    every.contrast = 20;
    every.highlights = -30;
    every.shadows = 25;
    every.whites = 10;
    every.blacks = -5;
    every.saturation = 1.2;
    every.clarity = 20;
    every.texture = 10;
    every.luminanceNoiseReduction = 20;
    every.angleDegrees = 3;
    every.cropRect = DevelopCropRect{0.1, 0.1, 0.8, 0.8};
    struct Case {
        const char* name;
        DevelopAdjustments adjustments;
        bool original, editingCrop;
    };
    for (const Case& c : {Case{"default", DevelopAdjustments::defaults(), false, false}, Case{"every", every, false, false},
                          Case{"crop edited", every, false, true}, Case{"original", every, true, false}}) {
        SCOPED_TRACE(c.name);
        for (const bool kept : {true, false}) {
            DevelopRenderService fresh;
            DevelopRenderService& renderer = kept ? service : fresh;
            const DevelopRenderResult full = renderer.renderImage(asset(path), c.adjustments, c.original, c.editingCrop);
            DevelopRenderService other;
            // With a kept decode the reduction comes from it; without one from a half-size decode.
            DevelopRenderService& reducer = kept ? renderer : other;
            const DevelopRenderResult reduced =
                reducer.renderImage(asset(path), c.adjustments, c.original, c.editingCrop, QSize(120, 80));
            EXPECT_EQ(reduced.fullWidth, full.width);
            EXPECT_EQ(reduced.fullHeight, full.height);
            EXPECT_GE(std::max(reduced.width - 120, reduced.height - 80), 0);
            EXPECT_LT(reduced.width, full.width);
            EXPECT_NEAR(reduced.scale, double(reduced.width) / full.width, 1e-9);
            const QImage expected = resampleImage(full.image, reduced.width, reduced.height);
            double total = 0;
            double signedTotal = 0;
            for (int y = 0; y < reduced.height; ++y) {
                for (int x = 0; x < reduced.width * 4; ++x) {
                    const int d = int(reduced.image.constScanLine(y)[x]) - int(expected.constScanLine(y)[x]);
                    total += std::abs(d);
                    signedTotal += d;
                }
            }
            // Within the rounding of the scaling (and of the crop's edge at the smaller size), and
            // neither brighter nor darker.
            const double samples = reduced.width * reduced.height * 4.0;
            EXPECT_LT(total / samples, 3.5) << (kept ? "kept" : "half-size");
            // (The expected picture averages sRGB levels, the reduction linear light: on edges it
            // comes out a little brighter, more so for the brighter pictures of the default look.)
            EXPECT_LT(std::abs(signedTotal / samples), 2.0) << (kept ? "kept" : "half-size");
        }
    }
    // A render that asks for the size it already has is the full render.
    const DevelopRenderResult whole = service.renderImage(asset(path), every, false, false, QSize(1000, 1000));
    EXPECT_EQ(whole.image, service.renderImage(asset(path), every, false, false).image);
    EXPECT_EQ(whole.scale, 1.0);
}

TEST_F(DevelopRenderServiceRawTest, SharpeningThatEndsTheRenderGivesTheSamePictureAsTheFullChain) {
    // Wide enough for the rows to be shared among threads.
    const QString path = file(QStringLiteral("wide.dng"));
    ASSERT_TRUE(fx::writeDNG(path, 420, 300, fx::DNGKind::bayerRGGB));
    // A crop whose pixel rectangle is the whole picture sends the render down the general road:
    // the sharpened picture kept in full, cropped, then converted.
    const DevelopCropRect wholePicture{0.0002, 0, 0.9998, 1};
    DevelopAdjustments masked = DevelopAdjustments::defaults();
    masked.sharpening = 700;
    masked.sharpenRadius = 2.2;
    masked.sharpenMask = 60;
    masked.exposureEV = 0.3;
    for (const DevelopAdjustments& a : {DevelopAdjustments::defaults(), masked}) {
        const QImage direct = service.renderImage(asset(path), a, false, false).image;
        DevelopAdjustments general = a;
        general.cropRect = wholePicture;
        EXPECT_EQ(direct, service.renderImage(asset(path), general, false, false).image);
        // While the crop is edited it is not applied, so the sharpened rows go straight out again.
        general.cropRect = DevelopCropRect{0.25, 0.25, 0.5, 0.5};
        EXPECT_EQ(direct, service.renderImage(asset(path), general, false, true).image);
    }
}

TEST_F(DevelopRenderServiceRawTest, PortraitFilesRenderUprightAndCropTheUprightPicture) {
    // Upright, a portrait with a red left half; stored as a camera held on its side records it.
    QImage upright(64, 96, QImage::Format_RGB888);
    upright.fill(QColor(40, 40, 200));
    for (int y = 0; y < 96; ++y) {
        for (int x = 0; x < 32; ++x) {
            upright.setPixelColor(x, y, QColor(220, 30, 30));
        }
    }
    ASSERT_TRUE(fx::writeJPEG(file("portrait.jpg"), upright.transformed(QTransform().rotate(-90)), 6, 95));
    ASSERT_TRUE(fx::writeDNG(file("portrait.dng"), upright.transformed(QTransform().rotate(90)), fx::DNGKind::bayerRGGB, 8));
    DevelopAdjustments leftHalf = neutralWithoutSharpen();
    leftHalf.cropRect = DevelopCropRect{0, 0, 0.5, 1};
    for (const char* name : {"portrait.jpg", "portrait.dng"}) {
        SCOPED_TRACE(name);
        const DevelopRenderResult whole = service.renderImage(asset(file(name)), neutralWithoutSharpen(), false, false);
        EXPECT_EQ(QSize(whole.width, whole.height), QSize(64, 96));
        const DevelopRenderResult cropped = service.renderImage(asset(file(name)), leftHalf, false, false);
        ASSERT_EQ(QSize(cropped.width, cropped.height), QSize(32, 96));
        const ChannelMeans left = means(cropped.image);
        EXPECT_GT(left.red, left.blue + 60);
    }
}
