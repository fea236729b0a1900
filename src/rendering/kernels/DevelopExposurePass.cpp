#include "rendering/kernels/DevelopExposurePass.h"

#include <cmath>

namespace tavrin {

namespace {
constexpr const char* kPassName = "DevelopExposurePass";
} // namespace

ExposureParameters ExposureParameters::fromExposure(double exposureEV) {
    return ExposureParameters{0.0f, std::exp2(static_cast<float>(exposureEV))};
}

RgbaImagePtr DevelopExposurePass::apply(const RgbaImagePtr& image, double exposureEV, int threads) const {
    if (ExposureValues{exposureEV}.isNeutral()) {
        return image;
    }
    return renderTexture(image, exposureEV, threads).texture;
}

RgbaImagePtr DevelopExposurePass::apply(const RgbaImagePtr& image, const LookCurve& curve, int threads) const {
    if (curve.isIdentity()) {
        return image;
    }
    return runDevelopPass<DevelopExposurePassError>(image, threads, kPassName, [&](ConstImageView in, ImageView out) {
               render(in, out, curve, threads);
           }).texture;
}

PassTexture DevelopExposurePass::renderTexture(const RgbaImagePtr& image, double exposureEV,
                                                       int threads) const {
    if (ExposureValues{exposureEV}.isNeutral() && image) {
        return passthrough(*image, threads, kPassName);
    }
    const auto parameters = ExposureParameters::fromExposure(exposureEV);
    return runDevelopPass<DevelopExposurePassError>(
        image, threads, kPassName, [&](ConstImageView in, ImageView out) { render(in, out, parameters, threads); });
}

void DevelopExposurePass::render(ConstImageView input, ImageView output, const ExposureParameters& parameters,
                                         int threads) {
    // Alpha goes through as (a - 0) * 1, so one loop handles all four channels.
    const float black[4] = {parameters.black, parameters.black, parameters.black, 0.0f};
    const float scale[4] = {parameters.scale, parameters.scale, parameters.scale, 1.0f};
    parallelForRows(input.height, threads, minRowsForWidth(input.width), [&](int first, int end) {
        for (int y = first; y < end; ++y) {
            const float* in = input.row(y);
            float* out = output.row(y);
            for (int x = 0; x < input.width; ++x) {
                for (int c = 0; c < 4; ++c) {
                    out[4 * x + c] = (in[4 * x + c] - black[c]) * scale[c];
                }
            }
        }
    });
}

void DevelopExposurePass::render(ConstImageView input, ImageView output, const LookCurve& curve, int threads) {
    parallelForRows(input.height, threads, minRowsForWidth(input.width), [&](int first, int end) {
        for (int y = first; y < end; ++y) {
            const float* in = input.row(y);
            float* out = output.row(y);
            lookRow(in, out, input.width, curve);
        }
    });
}

} // namespace tavrin
