/*
 * Two row kernels that add up weighted copies of rows: convolveRow slides one padded row along
 * itself, and weightedRowSum combines a window of separate rows. Each writes the first tap's
 * products over a block, then adds one tap at a time. Because of this, out needs no zeroing, and
 * whatever it held before is overwritten.
 */
#include "rendering/kernels/KernelRows.h"

#include "rendering/kernels/KernelTarget.h"

#include <algorithm>

namespace tavrin {

// Both sums run block by block, so that the block of the output being summed stays in the
// first-level cache while the taps are added.
constexpr int kBlock = 512;

TAVRIN_KERNEL_CLONES
void convolveRow(const float* __restrict start, const float* __restrict taps, int count, float* __restrict out,
                 int width) {
    for (int x0 = 0; x0 < width; x0 += kBlock) {
        // The last block may be shorter: a width of 1300 gives blocks of 512, 512 and 276.
        const int n = std::min(kBlock, width - x0);
        float* __restrict block = out + x0;
        // taps[0] is always read, so count must be at least 1; with a count of 1 the output is the
        // source scaled by that tap.
        const float first = taps[0];
        const float* __restrict source = start + x0;
        for (int i = 0; i < n; ++i) {
            block[i] = first * source[i];
        }
        for (int d = 1; d < count; ++d) {
            const float tap = taps[d];
            // Reads as far as start[width - 1 + count - 1], so start needs count - 1 readable
            // floats past the row's width.
            const float* __restrict shifted = start + x0 + d;
            for (int i = 0; i < n; ++i) {
                block[i] += tap * shifted[i];
            }
        }
    }
}

TAVRIN_KERNEL_CLONES
void weightedRowSum(const float* const* rows, const float* __restrict taps, int count, float* __restrict out,
                    int width) {
    for (int x0 = 0; x0 < width; x0 += kBlock) {
        const int n = std::min(kBlock, width - x0);
        float* __restrict block = out + x0;
        const float first = taps[0];
        const float* __restrict source = rows[0] + x0;
        for (int i = 0; i < n; ++i) {
            block[i] = first * source[i];
        }
        for (int r = 1; r < count; ++r) {
            const float tap = taps[r];
            // Every rows[r] must hold at least width floats.
            const float* __restrict row = rows[r] + x0;
            for (int i = 0; i < n; ++i) {
                block[i] += tap * row[i];
            }
        }
    }
}

} // namespace tavrin
