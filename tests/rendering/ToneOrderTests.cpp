// Highlights and Shadows keep the order of tones: whatever the exposure puts into the look's
// shoulder, a brighter place never ends darker than a darker one beside it, and raising the
// exposure never darkens the picture. On a picture the exposure leaves alone, the tone pass gives
// the overlay formula's own result wherever that keeps tones in order.
#include "core/DevelopAdjustments.h"
#include "rendering/DevelopRenderService.h"
#include "rendering/RenderSource.h"
#include "rendering/kernels/DevelopTonePass.h"
#include "rendering/kernels/SrgbCurve.h"

#include "fixtures/ImageFixtures.h"
#include "PassReference.h"
#include "PassTestImages.h"
#include "TestSupport.h"

#include <QFileInfo>
#include <gtest/gtest.h>

#include <cmath>

namespace tavrin {
namespace {

using test::Pixel;
namespace fx = fixtures;
namespace ref = test::reference;

const QString kCanonSample = QStringLiteral("/usr/share/doc/rawtran/IMG_5952.CR2");

double luminance(const float* p) { return 0.2126 * p[0] + 0.7152 * p[1] + 0.0722 * p[2]; }

// A grey ramp of linear light from 0 to 1 across a picture wide enough for the tone mask (σ 80)
// to follow it, so that each place's surroundings are about as bright as the place itself:
// after the exposure of +3 EV it runs from 0 to 8 before the look's shoulder.
TEST(ToneOrder, ARampKeepsItsOrderAtEveryHighlightsShadowsAndExposure) {
    const int width = 1600;
    const auto ramp = test::makeImage(width, 2, [&](int x, int) {
        const double v = double(x) / (width - 1);
        return Pixel{v, v, v, 1};
    });
    DevelopRenderService service;
    for (const double exposureEV : {0.0, 1.0, 2.0, 3.0}) {
        for (const double highlights : {-100.0, -50.0, 0.0, 50.0, 100.0}) {
            for (const double shadows : {-100.0, -50.0, 0.0, 50.0, 100.0}) {
                SCOPED_TRACE(testing::Message() << "exposure " << exposureEV << ", highlights " << highlights
                                                << ", shadows " << shadows);
                DevelopAdjustments a;
                a.sharpening = 0; // sharpening's halos are its own
                a.exposureEV = exposureEV;
                a.highlights = highlights;
                a.shadows = shadows;
                const RgbaImagePtr out = service.applyAdjustments(ramp, a, true, 2);
                ASSERT_EQ(out->width(), width);
                double previous = 0;
                int turned = 0;
                for (int x = 0; x < width; ++x) {
                    const double value = luminance(out->pixel(x, 1));
                    if (value < previous - 1e-5 && turned++ == 0) {
                        ADD_FAILURE() << "darker at x " << x << ": " << value << " after " << previous;
                    }
                    previous = std::max(previous, value);
                }
            }
        }
    }
}

// On 0…1 input (an ordinary JPEG at exposure 0, whose linear light the chain takes as it is)
// the pass gives the overlay formula's result within one 8-bit level, at every strength where
// the formula keeps tones in order: all of Highlights above -71 and Shadows below 71 (two
// iterations of the overlay), and all of Highlights above 0 and Shadows below 0.
TEST(ToneOrder, OnPicturesTheExposureLeavesAloneTheFormulasResultStands) {
    test::TempDataHome home;
    const QString path = home.path() + QStringLiteral("/photo.jpg");
    ASSERT_TRUE(fx::writeJPEG(path, fx::makePhotoLikePattern(360, 240)));
    const RgbaImagePtr input = RenderSource::decode(path, false, 2)->input(0, 0, 0, 1, 2);
    const RgbaImagePtr mask = DevelopTonePass::lowFrequencyImage(*input, 2);
    const auto level = [](double linear) { return 255 * srgbFromLinear(std::clamp(linear, 0.0, 1.0)); };
    for (const double highlights : {-70.0, -50.0, 0.0, 50.0, 100.0}) {
        for (const double shadows : {-100.0, -50.0, 0.0, 50.0, 70.0}) {
            SCOPED_TRACE(testing::Message() << "highlights " << highlights << ", shadows " << shadows);
            const RgbaImagePtr out = DevelopTonePass().apply(input, highlights, shadows, 2);
            double worst = 0;
            for (int y = 0; y < input->height(); ++y) {
                for (int x = 0; x < input->width(); ++x) {
                    const Pixel expected = ref::tone(test::pixelAt(*input, x, y), mask->pixel(x, y)[0], highlights,
                                                     shadows, /*asWritten=*/true);
                    for (int c = 0; c < 3; ++c) {
                        worst = std::max(worst, std::abs(level(out->pixel(x, y)[c]) - level(expected[std::size_t(c)])));
                    }
                }
            }
            EXPECT_LT(worst, 1.0);
        }
    }
}

class ToneOrderCameraTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!QFileInfo::exists(kCanonSample)) {
            GTEST_SKIP() << "rawtran-doc is not installed";
        }
    }
    // The Canon sample as a drag frame shows it; the tone mask scales with the picture.
    QImage render(double exposureEV, double highlights) {
        LibraryAsset asset;
        asset.filePath = kCanonSample;
        DevelopAdjustments a = DevelopAdjustments::defaults();
        a.exposureEV = exposureEV;
        a.highlights = highlights;
        return service.renderImage(asset, a, false, false, QSize(1200, 800)).image;
    }

    DevelopRenderService service;
};

// Highlights -100 on the Canon sample: each step of exposure up brightens the picture and every
// band of its tones (the clouds turned dark grey before, and the whole picture darker).
TEST_F(ToneOrderCameraTest, RaisingTheExposureUnderHighlightsMinus100BrightensEveryBand) {
    const QImage neutral = render(0, 0);
    fx::ToneBands previous = fx::toneBands(neutral, render(0, -100));
    for (const double exposureEV : {1.0, 2.0, 3.0}) {
        SCOPED_TRACE(exposureEV);
        const fx::ToneBands bands = fx::toneBands(neutral, render(exposureEV, -100));
        EXPECT_GT(bands.meanLuminance, previous.meanLuminance);
        for (std::size_t band = 0; band < bands.medianChangeEV.size(); ++band) {
            EXPECT_GT(bands.medianChangeEV[band], previous.medianChangeEV[band]) << "band " << band;
        }
        previous = bands;
    }
}

// And it still recovers: at +1 EV its brightest 5 % lie at least 0.5 EV below those of +1 EV
// alone, while the darkest tones stay where +1 EV puts them.
TEST_F(ToneOrderCameraTest, HighlightsMinus100StillRecoversTheBrightestTones) {
    const QImage neutral = render(0, 0);
    const QImage plusOne = render(1, 0);
    const QImage recovered = render(1, -100);
    EXPECT_LT(std::log2(fx::brightestLuminance(recovered, 0.05) / fx::brightestLuminance(plusOne, 0.05)), -0.5);
    EXPECT_NEAR(fx::toneBands(neutral, recovered).medianChangeEV[0], fx::toneBands(neutral, plusOne).medianChangeEV[0],
                0.1);
}

} // namespace
} // namespace tavrin
