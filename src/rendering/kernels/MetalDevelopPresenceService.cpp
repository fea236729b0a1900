/*
 * Applies texture and clarity. Texture sharpens each pixel against a Gaussian-weighted mean of its
 * eight neighbours. Clarity pushes luminance away from a Gaussian-weighted surround over a disc.
 * ClarityDisc precomputes the disc's per-row half-widths and separable taps. For each input row,
 * render stores in a RowRing the horizontal sums for every distinct half-width, then adds 2·radius
 * + 1 of those rows to get the surround. Per pixel, the clarity detail scales RGB by a luminance
 * ratio, texture works on that result, and the same detail is added again to the textured
 * luminance. Zero amounts return the input or a passthrough texture.
 */
#include "rendering/kernels/MetalDevelopPresenceService.h"

#include "rendering/kernels/RowRing.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace tavrin {

PresenceParameters PresenceParameters::fromAdjustments(double texture, double clarity, int width, int height) {
    PresenceParameters parameters;
    parameters.width = static_cast<unsigned>(std::max(width, 0));
    parameters.height = static_cast<unsigned>(std::max(height, 0));
    // 100 maps to a texture gain of 5 and a clarity gain of 1.25. Negative amounts are not clamped
    // and turn the effects around.
    parameters.textureAmount = static_cast<float>(texture / 100) * 5.0f;
    parameters.clarityAmount = static_cast<float>(clarity / 100) * 1.25f;
    return parameters;
}

RgbaImagePtr MetalDevelopPresenceService::apply(const RgbaImagePtr& image, double texture, double clarity,
                                                int threads) const {
    if (texture == 0 && clarity == 0) {
        return image;
    }
    return renderTexture(image, texture, clarity, threads).texture;
}

PassTexture MetalDevelopPresenceService::renderTexture(const RgbaImagePtr& image, double texture, double clarity,
                                                       int threads) const {
    if (texture == 0 && clarity == 0 && image) {
        return passthroughTexture(*image, threads);
    }
    return runDevelopPass<MetalDevelopPresenceServiceError>(image, threads, [&](ConstImageView in, ImageView out) {
        // The parameters are built inside the pass so that they carry the dimensions of the image
        // actually rendered.
        render(in, out, PresenceParameters::fromAdjustments(texture, clarity, in.width, in.height), threads);
    });
}

namespace {

float gaussianWeight(float distanceSquared, float radius) {
    // σ is radius / 2.5. Radius 5 gives σ² = 4, so a neighbour at distance 1 weighs exp(-1/8) ≈
    // 0.88.
    const float sigma2 = std::max(radius * radius / 6.25f, 0.0001f);
    return std::exp(-distanceSquared / (2.0f * sigma2));
}

inline float luminance(float r, float g, float b) {
    return 0.2126f * r + 0.7152f * g + 0.0722f * b;
}

// The disc of the clarity surround, row by row: row dy of the disc spans |dx| <= halfWidth(dy).
// Its weights factor into g(dx)·g(dy), so each input row is first summed across for every
// half-width that occurs (one cumulative walk), and the rows are then combined down the disc.
struct ClarityDisc {
    int radius = 0;
    std::vector<float> horizontalTaps; // g(d), d = 0…radius
    std::vector<int> widths;           // the distinct half-widths, ascending
    std::vector<int> planeOfRow;       // per dy + radius: index into widths
    std::vector<float> verticalTaps;   // per dy + radius: g(dy) / Σw

    ClarityDisc(float clarityRadius) {
        // The radius is rounded up to whole pixels. A radius of 0 leaves a single-tap disc.
        radius = static_cast<int>(std::ceil(clarityRadius));
        const int r2 = radius * radius;
        for (int d = 0; d <= radius; ++d) {
            horizontalTaps.push_back(gaussianWeight(static_cast<float>(d * d), clarityRadius));
        }
        std::vector<int> halfWidths;
        for (int dy = -radius; dy <= radius; ++dy) {
            int half = 0;
            // The half-width is the largest h with h² + dy² ≤ r². For r = 3, rows dy = 0, ±1, ±2,
            // ±3 get 3, 2, 2, 0, so widths is {0, 2, 3}.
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
            // Maps each disc row to the plane that holds its across-sum.
            planeOfRow.push_back(static_cast<int>(std::find(widths.begin(), widths.end(), half) - widths.begin()));
            double rowSum = 0;
            for (int dx = -half; dx <= half; ++dx) {
                rowSum += horizontalTaps[static_cast<size_t>(std::abs(dx))];
            }
            // total is Σ g(dx)·g(dy) over the disc, so dividing the vertical taps by it makes the
            // disc's weights sum to 1.
            total += horizontalTaps[static_cast<size_t>(std::abs(dy))] * rowSum;
        }
        const double norm = std::max(total, 0.0001);
        for (int dy = -radius; dy <= radius; ++dy) {
            verticalTaps.push_back(static_cast<float>(horizontalTaps[static_cast<size_t>(std::abs(dy))] / norm));
        }
    }
};

// Per-thread buffers: edge-padded luminance of one row, the ring of across-sum planes keyed by row
// number, and one surround row.
struct PresenceScratch {
    std::vector<float> paddedLuminance;
    RowRing across; // per row: one plane of width floats per distinct half-width
    std::vector<float> surround;
};

} // namespace

void MetalDevelopPresenceService::render(ConstImageView input, ImageView output, const PresenceParameters& p,
                                         int threads) {
    const int width = input.width;
    const int height = input.height;
    if (width <= 0 || height <= 0) {
        return;
    }
    // With clarity at zero, the whole surround computation is skipped and clarityDetail stays 0.
    const bool clarity = p.clarityAmount != 0.0f;
    const ClarityDisc disc(p.clarityRadius);
    const int radius = disc.radius;
    const size_t planes = disc.widths.size();
    const size_t planeFloats = static_cast<size_t>(width);

    // Texture weights of the eight neighbours, normalised.
    const float side = gaussianWeight(1.0f, p.textureRadius);
    const float diagonal = gaussianWeight(2.0f, p.textureRadius);
    // Normalises the four side and four diagonal weights to a sum of 1.
    const float neighbourNorm = 1.0f / std::max(4.0f * side + 4.0f * diagonal, 0.0001f);
    const float sideWeight = side * neighbourNorm;
    const float diagonalWeight = diagonal * neighbourNorm;

    auto produceRow = [&](PresenceScratch& s, int unclampedRow) {
        // Rows above or below the image repeat the edge rows, but the ring is keyed by the
        // unclamped row so that each disc offset finds its own slot.
        const float* src = input.row(std::clamp(unclampedRow, 0, height - 1));
        float* padded = s.paddedLuminance.data();
        for (int x = 0; x < width; ++x) {
            padded[radius + x] = luminance(src[4 * x], src[4 * x + 1], src[4 * x + 2]);
        }
        // Repeats the edge pixels radius times on both sides, so centre[x ± d] is valid for every
        // d up to radius.
        for (int k = 0; k < radius; ++k) {
            padded[k] = padded[radius];
            padded[radius + width + k] = padded[radius + width - 1];
        }
        const float* centre = padded + radius;
        float* planeBase = s.across.row(unclampedRow);
        // Cumulative across-sums: plane k holds Σ_{|dx| <= widths[k]} g(dx)·lum.
        float* sum = planeBase; // the running sum lives in the first plane until it is stored
        const float g0 = disc.horizontalTaps[0];
        for (int x = 0; x < width; ++x) {
            sum[x] = g0 * centre[x];
        }
        int reached = 0;
        for (size_t k = 0; k < planes; ++k) {
            float* plane = planeBase + k * planeFloats;
            // The first plane is the running sum itself. Each later plane copies the previous one
            // and adds the taps between the two widths. For widths {0, 2, 3}: plane 0 is g0·lum,
            // plane 1 adds d = 1 and 2, and plane 2 adds d = 3.
            if (plane != sum) {
                std::copy_n(sum, width, plane);
            }
            for (int d = reached + 1; d <= disc.widths[k]; ++d) {
                const float g = disc.horizontalTaps[static_cast<size_t>(d)];
                for (int x = 0; x < width; ++x) {
                    plane[x] += g * (centre[x - d] + centre[x + d]);
                }
            }
            reached = disc.widths[k];
            sum = plane;
        }
    };

    // At least 8 rows per chunk, because each chunk first spends 2·radius rows filling its ring.
    parallelForRows(height, threads, std::max(8, minRowsForWidth(width)), [&](int first, int end) {
        thread_local PresenceScratch s;
        s.paddedLuminance.resize(static_cast<size_t>(width + 2 * radius));
        s.surround.resize(planeFloats);
        if (clarity) {
            s.across.reset(radius, planes * planeFloats);
            // Warms the ring with rows first - radius through first + radius - 1. Each y then adds
            // row y + radius, so rows y - radius through y + radius are present.
            for (int yy = first - radius; yy < first + radius; ++yy) {
                produceRow(s, yy);
            }
        }
        for (int y = first; y < end; ++y) {
            float* surround = s.surround.data();
            if (clarity) {
                produceRow(s, y + radius);
                std::fill_n(surround, width, 0.0f);
                for (int dy = -radius; dy <= radius; ++dy) {
                    const float tap = disc.verticalTaps[static_cast<size_t>(dy + radius)];
                    // Each disc row dy reads the plane whose half-width belongs to it, from the
                    // ring row y + dy.
                    const float* plane = s.across.row(y + dy) + static_cast<size_t>(disc.planeOfRow[static_cast<size_t>(dy + radius)]) * planeFloats;
                    for (int x = 0; x < width; ++x) {
                        surround[x] += tap * plane[x];
                    }
                }
            }
            // Texture's neighbours clamp at the image edges.
            const float* above = input.row(std::max(y - 1, 0));
            const float* here = input.row(y);
            const float* below = input.row(std::min(y + 1, height - 1));
            float* out = output.row(y);
            for (int x = 0; x < width; ++x) {
                const int left = 4 * std::max(x - 1, 0);
                const int centreIndex = 4 * x;
                const int right = 4 * std::min(x + 1, width - 1);
                const float r = here[centreIndex], g = here[centreIndex + 1], b = here[centreIndex + 2];
                const float l0 = luminance(r, g, b);
                // The mask is 1 at luminance 0.5 and falls to 0.4 at 0 or 1, so the clarity gain
                // runs from 1.8 at the extremes to 3 at midtones.
                const float clarityMask = std::clamp(1.0f - std::abs(l0 - 0.5f) * 1.2f, 0.0f, 1.0f);
                const float clarityDetail = clarity ? (l0 - surround[x]) * p.clarityAmount * (1.0f + 2.0f * clarityMask) : 0.0f;
                const float clarifiedLum = std::clamp(l0 + clarityDetail, 0.0f, 1.0f);
                // The floor of 0.01 keeps black pixels from dividing by zero.
                const float clarifyRatio = clarifiedLum / std::max(l0, 0.01f);
                float clarified[3], textured[3];
                for (int c = 0; c < 3; ++c) {
                    clarified[c] = std::clamp(here[centreIndex + c] * clarifyRatio, 0.0f, 1.0f);
                }
                const float textureMask =
                    std::clamp(1.0f - std::abs(luminance(clarified[0], clarified[1], clarified[2]) - 0.5f) * 2.0f, 0.0f, 1.0f);
                const float boost = p.textureAmount * (2.0f + 2.5f * textureMask);
                for (int c = 0; c < 3; ++c) {
                    // The neighbour mean reads the unclarified input, while the pixel it is
                    // compared with has already been clarified.
                    const float average = sideWeight * (above[centreIndex + c] + below[centreIndex + c] + here[left + c] + here[right + c])
                                          + diagonalWeight * (above[left + c] + above[right + c] + below[left + c] + below[right + c]);
                    textured[c] = std::clamp(clarified[c] + (clarified[c] - average) * boost, 0.0f, 1.0f);
                }
                const float texturedLum = luminance(textured[0], textured[1], textured[2]);
                const float target = std::clamp(texturedLum + clarityDetail, 0.0f, 1.0f);
                // Rescales RGB so that the textured pixel's luminance moves to the target, again
                // with a 0.01 floor.
                const float ratio = target / std::max(texturedLum, 0.01f);
                for (int c = 0; c < 3; ++c) {
                    out[centreIndex + c] = std::clamp(textured[c] * ratio, 0.0f, 1.0f);
                }
                // Alpha is copied from the input.
                out[centreIndex + 3] = here[centreIndex + 3];
            }
        }
    });
}

} // namespace tavrin
