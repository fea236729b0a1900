#include "rendering/kernels/KernelRows.h"

#include "rendering/kernels/KernelTarget.h"

#include <algorithm>

namespace tavrin {

TAVRIN_KERNEL_CLONES
void convolveRow(const float* __restrict start, const float* __restrict taps, int count, float* __restrict out,
                 int width) {
    std::fill_n(out, width, 0.0f);
    for (int d = 0; d < count; ++d) {
        const float tap = taps[d];
        const float* shifted = start + d;
        for (int x = 0; x < width; ++x) {
            out[x] += tap * shifted[x];
        }
    }
}

TAVRIN_KERNEL_CLONES
void weightedRowSum(const float* const* rows, const float* __restrict taps, int count, float* __restrict out,
                    int width) {
    std::fill_n(out, width, 0.0f);
    for (int i = 0; i < count; ++i) {
        const float tap = taps[i];
        const float* __restrict row = rows[i];
        for (int x = 0; x < width; ++x) {
            out[x] += tap * row[x];
        }
    }
}

} // namespace tavrin
