#include "rendering/kernels/DevelopPresencePass.h"

#include "rendering/kernels/KernelRows.h"
#include "rendering/kernels/KernelTarget.h"
#include "rendering/kernels/RowRing.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace tavrin {

namespace {
constexpr const char* kPassName = "DevelopPresencePass";
} // namespace

PresenceParameters PresenceParameters::fromAdjustments(double texture, double clarity, int width, int height) {
    PresenceParameters parameters;
    parameters.width = static_cast<unsigned>(std::max(width, 0));
    parameters.height = static_cast<unsigned>(std::max(height, 0));
    parameters.textureAmount = static_cast<float>(texture / 100) * 5.0f;
    parameters.clarityAmount = static_cast<float>(clarity / 100) * 1.25f;
    return parameters;
}

RgbaImagePtr DevelopPresencePass::apply(const RgbaImagePtr& image, double texture, double clarity,
                                                int threads) const {
    if (PresenceValues{texture, clarity}.isNeutral()) {
        return image;
    }
    return renderTexture(image, texture, clarity, threads).texture;
}

PassTexture DevelopPresencePass::renderTexture(const RgbaImagePtr& image, double texture, double clarity,
                                                       int threads) const {
    if (PresenceValues{texture, clarity}.isNeutral() && image) {
        return passthrough(*image, threads, kPassName);
    }
    return runDevelopPass<DevelopPresencePassError>(
        image, threads, kPassName, [&](ConstImageView in, ImageView out) {
            render(in, out, PresenceParameters::fromAdjustments(texture, clarity, in.width, in.height), threads);
        });
}

RgbaImagePtr DevelopPresencePass::applyScaled(const RgbaImagePtr& image, double texture, double clarity,
                                              double pixelScale, int threads) const {
    if (PresenceValues{texture, clarity}.isNeutral()) {
        return image;
    }
    return runDevelopPass<DevelopPresencePassError>(image, threads, kPassName, [&](ConstImageView in, ImageView out) {
               auto parameters = PresenceParameters::fromAdjustments(texture, clarity, in.width, in.height);
               if (pixelScale > 0 && pixelScale < 1) {
                   parameters.clarityRadius = std::max(1.0f, static_cast<float>(parameters.clarityRadius * pixelScale));
                   // Texture works on the finest detail, which scaling down mostly averages away.
                   parameters.textureAmount *= static_cast<float>(pixelScale);
               }
               render(in, out, parameters, threads);
           }).texture;
}

namespace {

float gaussianWeight(float distanceSquared, float radius) {
    const float sigma2 = std::max(radius * radius / 6.25f, 0.0001f);
    return std::exp(-distanceSquared / (2.0f * sigma2));
}

inline float luminance(float r, float g, float b) {
    return 0.2126f * r + 0.7152f * g + 0.0722f * b;
}

TAVRIN_KERNEL_CLONES
void luminanceRow(const float* __restrict src, float* __restrict out, int width) {
    for (int x = 0; x < width; ++x) {
        out[x] = luminance(src[4 * x], src[4 * x + 1], src[4 * x + 2]);
    }
}

// plane[x] = base[x] + Σ_{d = from…to} g_d·(centre[x - d] + centre[x + d]); without a base the
// sum starts from g_0·centre[x].
TAVRIN_KERNEL_CLONES
void extendSymmetricTaps(const float* __restrict base, const float* __restrict centre, const float* __restrict taps,
                         int from, int to, float* __restrict plane, int width) {
    constexpr int kBlock = 256;
    float sum[kBlock];
    for (int x0 = 0; x0 < width; x0 += kBlock) {
        const int n = std::min(kBlock, width - x0);
        if (base != nullptr) {
            std::copy_n(base + x0, n, sum);
        } else {
            const float g0 = taps[0];
            for (int i = 0; i < n; ++i) {
                sum[i] = g0 * centre[x0 + i];
            }
        }
        for (int d = from; d <= to; ++d) {
            const float g = taps[d];
            const float* left = centre + x0 - d;
            const float* right = centre + x0 + d;
            for (int i = 0; i < n; ++i) {
                sum[i] += g * (left[i] + right[i]);
            }
        }
        std::copy_n(sum, n, plane + x0);
    }
}

// A negative strength pulls a value toward its surroundings. Taken as it stands, a strength below
// -1 pulls past them: detail comes back inverted and amplified, as maze noise or an emboss.
// v / (1 - v / limit) agrees with v near 0, grows with it and never reaches -limit, so the
// strongest setting gives (nearly) the smooth value. Positive strengths stay as they are.
inline float softened(float strength, float limit) {
    return strength < 0.0f ? strength / (1.0f - strength / limit) : strength;
}

struct PresenceRowConstants {
    float clarityAmount, textureAmount, sideWeight, diagonalWeight;
    bool clarity;
};

// A row's RGB in planar form with one repeated pixel each side: R, G and B each hold
// width + 2 values, index x + 1 for pixel x.
TAVRIN_KERNEL_CLONES
void planarRow(const float* __restrict src, float* __restrict planes, int width) {
    const int stride = width + 2;
    float* __restrict red = planes;
    float* __restrict green = planes + stride;
    float* __restrict blue = planes + 2 * stride;
    for (int x = 0; x < width; ++x) {
        red[x + 1] = src[4 * x];
        green[x + 1] = src[4 * x + 1];
        blue[x + 1] = src[4 * x + 2];
    }
    for (float* plane : {red, green, blue}) {
        plane[0] = plane[1];
        plane[width + 1] = plane[width];
    }
}

// Clarity and texture for one row, given the planar rows above, at and below it and the
// clarity surround of its pixels. Writes planar RGB results.
TAVRIN_KERNEL_CLONES
void presenceRow(const float* above, const float* here, const float* below, const float* __restrict surround,
                 float* __restrict result, int width, const PresenceRowConstants& k) {
    const int stride = width + 2;
    const float* __restrict hr = here + 1;
    const float* __restrict hg = here + stride + 1;
    const float* __restrict hb = here + 2 * stride + 1;
    const float* __restrict ar = above + 1;
    const float* __restrict ag = above + stride + 1;
    const float* __restrict ab = above + 2 * stride + 1;
    const float* __restrict br = below + 1;
    const float* __restrict bg = below + stride + 1;
    const float* __restrict bb = below + 2 * stride + 1;
    float* __restrict outR = result;
    float* __restrict outG = result + width;
    float* __restrict outB = result + 2 * width;
    // Without clarity the surround is not computed (the caller passes zeros) and the detail is 0.
    const float clarityAmount = k.clarity ? k.clarityAmount : 0.0f;
    const float textureAmount = k.textureAmount;
    const float sideWeight = k.sideWeight;
    const float diagonalWeight = k.diagonalWeight;
    for (int x = 0; x < width; ++x) {
        const float l0 = luminance(hr[x], hg[x], hb[x]);
        const float clarityMask = std::clamp(1.0f - std::abs(l0 - 0.5f) * 1.2f, 0.0f, 1.0f);
        const float clarityStrength = clarityAmount * (1.0f + 2.0f * clarityMask);
        // Positive clarity adds its detail twice, here and after texture. Negative clarity pulls the
        // luminance toward the surround once, by the two additions' softened total, and leaves
        // `detailKept` of the pixel's detail for texture to work on.
        const bool softening = clarityStrength < 0.0f;
        const float pull = softening ? -softened(2.0f * clarityStrength, 1.0f) : 0.0f;
        const float spread = (l0 - surround[x]) * clarityStrength;
        const float firstDetail = clarityAmount != 0.0f ? (softening ? (surround[x] - l0) * pull : spread) : 0.0f;
        const float secondDetail = clarityAmount != 0.0f && !softening ? spread : 0.0f;
        const float detailKept = 1.0f - pull;
        const float clarifiedLum = std::clamp(l0 + firstDetail, 0.0f, 1.0f);
        const float clarifyRatio = clarifiedLum / std::max(l0, 0.01f);
        const float cr = std::clamp(hr[x] * clarifyRatio, 0.0f, 1.0f);
        const float cg = std::clamp(hg[x] * clarifyRatio, 0.0f, 1.0f);
        const float cb = std::clamp(hb[x] * clarifyRatio, 0.0f, 1.0f);
        const float textureMask = std::clamp(1.0f - std::abs(luminance(cr, cg, cb) - 0.5f) * 2.0f, 0.0f, 1.0f);
        // The neighbours' average leaves the pixel itself out: half-way to it is the smooth value
        // (a checkerboard's midpoint); further would invert the finest detail.
        const float boost = softened(textureAmount * (2.0f + 2.5f * textureMask), 0.5f);
        // Written out rather than as a lambda: a lambda is not part of the AVX2 clone.
        const float averageR = sideWeight * (ar[x] + br[x] + hr[x - 1] + hr[x + 1])
                               + diagonalWeight * (ar[x - 1] + ar[x + 1] + br[x - 1] + br[x + 1]);
        const float averageG = sideWeight * (ag[x] + bg[x] + hg[x - 1] + hg[x + 1])
                               + diagonalWeight * (ag[x - 1] + ag[x + 1] + bg[x - 1] + bg[x + 1]);
        const float averageB = sideWeight * (ab[x] + bb[x] + hb[x - 1] + hb[x + 1])
                               + diagonalWeight * (ab[x - 1] + ab[x + 1] + bb[x - 1] + bb[x + 1]);
        // Both softening: texture smooths the detail clarity has left, so the two never add up to
        // more than all of it.
        const bool bothSoften = softening && boost < 0.0f;
        const float dr = bothSoften ? (hr[x] - averageR) * detailKept : cr - averageR;
        const float dg = bothSoften ? (hg[x] - averageG) * detailKept : cg - averageG;
        const float db = bothSoften ? (hb[x] - averageB) * detailKept : cb - averageB;
        const float tr = std::clamp(cr + dr * boost, 0.0f, 1.0f);
        const float tg = std::clamp(cg + dg * boost, 0.0f, 1.0f);
        const float tb = std::clamp(cb + db * boost, 0.0f, 1.0f);
        const float texturedLum = luminance(tr, tg, tb);
        const float target = std::clamp(texturedLum + secondDetail, 0.0f, 1.0f);
        const float ratio = target / std::max(texturedLum, 0.01f);
        outR[x] = std::clamp(tr * ratio, 0.0f, 1.0f);
        outG[x] = std::clamp(tg * ratio, 0.0f, 1.0f);
        outB[x] = std::clamp(tb * ratio, 0.0f, 1.0f);
    }
}

TAVRIN_KERNEL_CLONES
void interleaveRow(const float* __restrict result, const float* __restrict src, float* __restrict out, int width) {
    for (int x = 0; x < width; ++x) {
        out[4 * x] = result[x];
        out[4 * x + 1] = result[width + x];
        out[4 * x + 2] = result[2 * width + x];
        out[4 * x + 3] = src[4 * x + 3];
    }
}

// The disc of the clarity surround, row by row: row dy of the disc spans |dx| <= halfWidth(dy).
// Its weights factor into g(dx)·g(dy), so each input row is first summed across for every
// half-width that occurs (one cumulative walk), and the rows are then combined down the disc.
struct ClarityDisc {
    int radius = 0;
    std::vector<float> horizontalTaps; // g(d), d = 0…radius
    std::vector<int> widths; // the distinct half-widths, ascending
    std::vector<int> planeOfRow; // per dy + radius: index into widths
    std::vector<float> verticalTaps; // per dy + radius: g(dy) / Σw

    ClarityDisc(float clarityRadius) {
        radius = static_cast<int>(std::ceil(clarityRadius));
        const int r2 = radius * radius;
        for (int d = 0; d <= radius; ++d) {
            horizontalTaps.push_back(gaussianWeight(static_cast<float>(d * d), clarityRadius));
        }
        std::vector<int> halfWidths;
        for (int dy = -radius; dy <= radius; ++dy) {
            int half = 0;
            while ((half + 1) * (half + 1) + dy * dy <= r2) {
                ++half;
            }
            halfWidths.push_back(half);
        }
        widths = halfWidths;
        std::sort(widths.begin(), widths.end());
        widths.erase(std::unique(widths.begin(), widths.end()), widths.end());
        double total = 0;
        for (int dy = -radius; dy <= radius; ++dy) {
            const int half = halfWidths[static_cast<size_t>(dy + radius)];
            planeOfRow.push_back(static_cast<int>(std::find(widths.begin(), widths.end(), half) - widths.begin()));
            double rowSum = 0;
            for (int dx = -half; dx <= half; ++dx) {
                rowSum += horizontalTaps[static_cast<size_t>(std::abs(dx))];
            }
            total += horizontalTaps[static_cast<size_t>(std::abs(dy))] * rowSum;
        }
        const double norm = std::max(total, 0.0001);
        for (int dy = -radius; dy <= radius; ++dy) {
            verticalTaps.push_back(static_cast<float>(horizontalTaps[static_cast<size_t>(std::abs(dy))] / norm));
        }
    }
};

constexpr int kMaxDiscRows = 2 * 8 + 1;

struct PresenceScratch {
    std::vector<float> paddedLuminance;
    RowRing planar; // planar RGB of the rows above, at and below
    std::vector<float> result; // planar RGB of the row being written
    RowRing across; // per row: one plane of width floats per distinct half-width
    std::vector<float> surround;
};

} // namespace

void DevelopPresencePass::render(ConstImageView input, ImageView output, const PresenceParameters& p,
                                         int threads) {
    const int width = input.width;
    const int height = input.height;
    if (width <= 0 || height <= 0) {
        return;
    }
    const bool clarity = p.clarityAmount != 0.0f;
    // The disc's radius is a constant of the pass, 8.
    const ClarityDisc disc(std::min(p.clarityRadius, 8.0f));
    const int radius = disc.radius;
    const size_t planes = disc.widths.size();
    const size_t planeFloats = static_cast<size_t>(width);

    // Texture weights of the eight neighbours, normalised.
    const float side = gaussianWeight(1.0f, p.textureRadius);
    const float diagonal = gaussianWeight(2.0f, p.textureRadius);
    const float neighbourNorm = 1.0f / std::max(4.0f * side + 4.0f * diagonal, 0.0001f);
    const float sideWeight = side * neighbourNorm;
    const float diagonalWeight = diagonal * neighbourNorm;
    const PresenceRowConstants constants{p.clarityAmount, p.textureAmount, sideWeight, diagonalWeight, clarity};

    auto produceRow = [&](PresenceScratch& s, int unclampedRow) {
        const float* src = input.row(std::clamp(unclampedRow, 0, height - 1));
        float* padded = s.paddedLuminance.data();
        luminanceRow(src, padded + radius, width);
        for (int k = 0; k < radius; ++k) {
            padded[k] = padded[radius];
            padded[radius + width + k] = padded[radius + width - 1];
        }
        const float* centre = padded + radius;
        float* planeBase = s.across.row(unclampedRow);
        // Cumulative across-sums: plane k holds Σ_{|dx| <= widths[k]} g(dx)·lum, each plane
        // extending the one before it.
        const float* previous = nullptr;
        int reached = 0;
        for (size_t k = 0; k < planes; ++k) {
            float* plane = planeBase + k * planeFloats;
            extendSymmetricTaps(previous, centre, disc.horizontalTaps.data(), reached + 1, disc.widths[k], plane,
                                width);
            reached = disc.widths[k];
            previous = plane;
        }
    };

    parallelForRows(height, threads, std::max(8, minRowsForWidth(width)), [&](int first, int end) {
        thread_local PresenceScratch s;
        s.paddedLuminance.resize(static_cast<size_t>(width + 2 * radius));
        s.surround.assign(planeFloats, 0.0f);
        s.planar.reset(1, static_cast<size_t>(width + 2) * 3);
        s.result.resize(static_cast<size_t>(width) * 3);
        for (int yy = first - 1; yy <= first; ++yy) {
            planarRow(input.row(std::clamp(yy, 0, height - 1)), s.planar.row(yy), width);
        }
        if (clarity) {
            s.across.reset(radius, planes * planeFloats);
            for (int yy = first - radius; yy < first + radius; ++yy) {
                produceRow(s, yy);
            }
        }
        for (int y = first; y < end; ++y) {
            RowWorkCancellation::checkpoint();
            float* surround = s.surround.data();
            if (clarity) {
                produceRow(s, y + radius);
                const float* window[kMaxDiscRows];
                for (int dy = -radius; dy <= radius; ++dy) {
                    window[dy + radius] =
                        s.across.row(y + dy)
                        + static_cast<size_t>(disc.planeOfRow[static_cast<size_t>(dy + radius)]) * planeFloats;
                }
                weightedRowSum(window, disc.verticalTaps.data(), 2 * radius + 1, surround, width);
            }
            planarRow(input.row(std::min(y + 1, height - 1)), s.planar.row(y + 1), width);
            presenceRow(s.planar.row(y - 1), s.planar.row(y), s.planar.row(y + 1), surround, s.result.data(), width,
                        constants);
            interleaveRow(s.result.data(), input.row(y), output.row(y), width);
        }
    });
}

} // namespace tavrin
