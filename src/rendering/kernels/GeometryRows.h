#pragma once

#include "rendering/kernels/RgbaImage.h"

#include <cstdint>
#include <functional>

namespace tavrin {

// The develop chain's last steps, compiled for the machine's widest vectors: the straightened
// picture made row by row, and chain pixels encoded as 8-bit sRGB.

// Rotates the picture counter-clockwise by `radians` about its centre and scales it just
// enough that the rotated picture covers the whole extent, so no empty corner shows; each pixel
// is the bilinear sample of the input, edge pixels repeated. Only the region `rect` of the result
// is made (a crop that follows, or all of it), row by row: `emitRow(y, pixels)` gets each of its
// rows once (rect.width × 4 floats, valid during the call), from several threads.
using StraightenedRowSink = std::function<void(int y, const float* pixels)>;
void straightenRows(ConstImageView input, double radians, const PixelRect& rect, int threads,
                    const StraightenedRowSink& emitRow);

// A row of chain pixels (linear light, straight alpha) as 8-bit premultiplied sRGB RGBA: each
// colour sampled at 16 bits to the sRGB curve, rounded to the nearest level; NaN and values
// below 0 give 0, values above 1 give 255.
void encodeRowSRGB8(const float* in, std::uint8_t* out, int width);

} // namespace tavrin
