#include "rendering/kernels/DevelopExposurePass.h"

namespace tavrin {

namespace {
constexpr const char* kPassName = "DevelopExposurePass";
} // namespace

RgbaImagePtr DevelopExposurePass::apply(const RgbaImagePtr& image, const LookCurve& curve, int threads) const {
    if (curve.isIdentity()) {
        return image;
    }
    return runDevelopPass<DevelopExposurePassError>(image, threads, kPassName, [&](ConstImageView in, ImageView out) {
               render(in, out, curve, threads);
           }).texture;
}

void DevelopExposurePass::render(ConstImageView input, ImageView output, const LookCurve& curve, int threads) {
    parallelForRows(input.height, threads, minRowsForWidth(input.width), [&](int first, int end) {
        for (int y = first; y < end; ++y) {
            lookRow(input.row(y), output.row(y), input.width, curve);
        }
    });
}

} // namespace tavrin
