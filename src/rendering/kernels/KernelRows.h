#pragma once

namespace tavrin {

// Row building blocks shared by the neighbourhood kernels, compiled for the machine's widest
// vectors.

// out[x] = Σ_d taps[d]·start[x + d], d = 0…count - 1 (a row convolution; `start` is padded).
void convolveRow(const float* start, const float* taps, int count, float* out, int width);

// out[x] = Σ_i taps[i]·rows[i][x], i = 0…count - 1 (a convolution down a window of rows).
void weightedRowSum(const float* const* rows, const float* taps, int count, float* out, int width);

} // namespace tavrin
