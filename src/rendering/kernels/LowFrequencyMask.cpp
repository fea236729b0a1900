#include "rendering/kernels/LowFrequencyMask.h"

#include "rendering/kernels/KernelTarget.h"
#include "rendering/kernels/ParallelRows.h"

#include <algorithm>
#include <cmath>

namespace tavrin {

namespace {

// Cells about a tenth of σ keep the added box and interpolation spread negligible next to σ.
// Rounded up: a σ of a reduced picture (13 pixels in a canvas frame) would otherwise get cells
// of one pixel, and its blur would read a hundred taps per pixel where the full picture's reads
// a few.
int cellFactorFor(double sigma) {
    return std::clamp(static_cast<int>(std::ceil(sigma / 10)), 1, 16);
}

// Adds the clamped luma of one pixel row to a row of sums.
TAVRIN_KERNEL_CLONES
void addLuma(const float* __restrict src, float* __restrict sums, int width) {
    for (int x = 0; x < width; ++x) {
        sums[x] += LowFrequencyMask::kRedWeight * src[4 * x] + LowFrequencyMask::kGreenWeight * src[4 * x + 1]
                   + LowFrequencyMask::kBlueWeight * src[4 * x + 2];
    }
}

TAVRIN_KERNEL_CLONES
void interpolateRow(const float* __restrict upperCells, const float* __restrict lowerCells, float wy,
                    const int* __restrict columnCell, const float* __restrict columnWeight, float* __restrict out,
                    int width) {
    for (int x = 0; x < width; ++x) {
        const int left = columnCell[x];
        const float wx = columnWeight[x];
        const float upper = upperCells[left] + (upperCells[left + 1] - upperCells[left]) * wx;
        const float lower = lowerCells[left] + (lowerCells[left + 1] - lowerCells[left]) * wx;
        out[x] = upper + (lower - upper) * wy;
    }
}

std::vector<float> gaussianTaps(double sigma, int radius) {
    std::vector<float> taps(static_cast<size_t>(2 * radius + 1));
    double sum = 0;
    for (int d = -radius; d <= radius; ++d) {
        const double w = sigma > 0 ? std::exp(-(d * d) / (2 * sigma * sigma)) : (d == 0 ? 1.0 : 0.0);
        taps[static_cast<size_t>(d + radius)] = static_cast<float>(w);
        sum += w;
    }
    for (float& tap : taps) {
        tap = static_cast<float>(tap / sum);
    }
    return taps;
}

} // namespace

LowFrequencyMask::LowFrequencyMask(ConstImageView input, double sigma, int threads)
    : width_(input.width), height_(input.height) {
    RowWorkCancellation::checkpoint();
    if (width_ <= 0 || height_ <= 0) {
        return;
    }
    const int f = cellFactorFor(sigma);
    factor_ = f;
    // Box of f pixels: variance (f² - 1) / 12; linear interpolation over f: (f² - 1) / 6.
    const double cellVariance = std::max(sigma * sigma - (f * f - 1) / 4.0, 0.0);
    const double cellSigma = std::sqrt(cellVariance) / f;
    const int radius = std::max(1, static_cast<int>(std::ceil(4 * cellSigma)));
    const std::vector<float> taps = gaussianTaps(cellSigma, radius);

    cellsAcross_ = (width_ + f - 1) / f;
    cellsDown_ = (height_ + f - 1) / f;
    margin_ = 1; // the interpolation reads one cell beyond the borders
    const int pad = margin_ + radius;
    const int paddedAcross = cellsAcross_ + 2 * pad;
    const int paddedDown = cellsDown_ + 2 * pad;

    // 1. Box averages of the edge-extended luma over the padded cell grid. Cells beyond the
    //    borders average repeated edge pixels, so only the rows of cells that touch the image
    //    differ; the others are copies.
    ImageBufferPool& pool = ImageBufferPool::shared();
    const PooledBuffer boxes = pool.acquire(static_cast<size_t>(paddedAcross) * static_cast<size_t>(paddedDown));
    auto boxRow = [&](int cellRow) { return boxes.data() + static_cast<size_t>(cellRow + pad) * paddedAcross; };
    parallelForRows(cellsDown_, threads, std::max(1, minRowsForWidth(width_) / f), [&](int first, int end) {
        std::vector<float> sums(static_cast<size_t>(width_));
        for (int j = first; j < end; ++j) {
            std::fill(sums.begin(), sums.end(), 0.0f);
            for (int k = 0; k < f; ++k) {
                addLuma(input.row(std::min(j * f + k, height_ - 1)), sums.data(), width_);
            }
            float* out = boxRow(j);
            const float scale = 1.0f / static_cast<float>(f * f);
            for (int i = -pad; i < cellsAcross_ + pad; ++i) {
                float sum = 0;
                for (int k = 0; k < f; ++k) {
                    sum += sums[static_cast<size_t>(std::clamp(i * f + k, 0, width_ - 1))];
                }
                out[i + pad] = sum * scale;
            }
        }
    });
    // Cell rows beyond the top and bottom: the box of the first (last) pixel row alone. Told
    // apart by side, not by row: in a picture one pixel tall both are row 0.
    for (const bool top : {true, false}) {
        const int edgeRow = top ? 0 : height_ - 1;
        std::vector<float> lumaRow(static_cast<size_t>(width_));
        const float* src = input.row(edgeRow);
        for (int x = 0; x < width_; ++x) {
            lumaRow[static_cast<size_t>(x)] =
                kRedWeight * src[4 * x] + kGreenWeight * src[4 * x + 1] + kBlueWeight * src[4 * x + 2];
        }
        std::vector<float> edgeCells(static_cast<size_t>(paddedAcross));
        for (int i = -pad; i < cellsAcross_ + pad; ++i) {
            float sum = 0;
            for (int k = 0; k < f; ++k) {
                sum += lumaRow[static_cast<size_t>(std::clamp(i * f + k, 0, width_ - 1))];
            }
            edgeCells[static_cast<size_t>(i + pad)] = sum / static_cast<float>(f);
        }
        const int firstRow = top ? -pad : cellsDown_;
        const int endRow = top ? 0 : cellsDown_ + pad;
        for (int j = firstRow; j < endRow; ++j) {
            std::copy(edgeCells.begin(), edgeCells.end(), boxRow(j));
        }
    }

    // 2. Separable Gaussian over the cells, kept for the interior and the one-cell margin.
    gridWidth_ = cellsAcross_ + 2 * margin_;
    const int gridHeight = cellsDown_ + 2 * margin_;
    const PooledBuffer across = pool.acquire(static_cast<size_t>(gridWidth_) * static_cast<size_t>(paddedDown));
    parallelForRows(paddedDown, threads, 8, [&](int first, int end) {
        for (int row = first; row < end; ++row) {
            const float* src = boxes.data() + static_cast<size_t>(row) * paddedAcross;
            float* out = across.data() + static_cast<size_t>(row) * gridWidth_;
            for (int i = 0; i < gridWidth_; ++i) {
                const float* centre = src + i + (pad - margin_);
                float sum = 0;
                for (int d = -radius; d <= radius; ++d) {
                    sum += taps[static_cast<size_t>(d + radius)] * centre[d];
                }
                out[i] = sum;
            }
        }
    });
    const size_t gridFloats = static_cast<size_t>(gridWidth_) * static_cast<size_t>(gridHeight);
    grid_ = pool.acquire(gridFloats);
    std::fill_n(grid_.data(), gridFloats, 0.0f);
    parallelForRows(gridHeight, threads, 8, [&](int first, int end) {
        for (int row = first; row < end; ++row) {
            float* out = grid_.data() + static_cast<size_t>(row) * gridWidth_;
            const int centreRow = row + (pad - margin_);
            for (int d = -radius; d <= radius; ++d) {
                const float tap = taps[static_cast<size_t>(d + radius)];
                const float* src = across.data() + static_cast<size_t>(centreRow + d) * gridWidth_;
                for (int i = 0; i < gridWidth_; ++i) {
                    out[i] += tap * src[i];
                }
            }
        }
    });

    // 3. Interpolation positions: cell i's centre lies at pixel i·f + (f - 1) / 2.
    columnCell_.resize(static_cast<size_t>(width_));
    columnWeight_.resize(static_cast<size_t>(width_));
    for (int x = 0; x < width_; ++x) {
        const double position = (x - (f - 1) / 2.0) / f;
        const int left = static_cast<int>(std::floor(position));
        columnCell_[static_cast<size_t>(x)] = left;
        columnWeight_[static_cast<size_t>(x)] = static_cast<float>(position - left);
    }
}

void LowFrequencyMask::row(int y, float* out) const {
    // The pass reading the mask asks for it row by row: a render stopped meanwhile ends here.
    RowWorkCancellation::checkpoint();
    const double position = (y - (factor_ - 1) / 2.0) / factor_;
    const int top = static_cast<int>(std::floor(position));
    const float wy = static_cast<float>(position - top);
    // Row pointers offset so that cell index -margin_ is valid.
    const float* upper = grid_.data() + static_cast<size_t>(top + margin_) * static_cast<size_t>(gridWidth_) + margin_;
    const float* lower = upper + gridWidth_;
    interpolateRow(upper, lower, wy, columnCell_.data(), columnWeight_.data(), out, width_);
}

} // namespace tavrin
