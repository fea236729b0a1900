#pragma once

#include "rendering/kernels/ImageBufferPool.h"

#include <cstddef>
#include <memory>

namespace tavrin {

// A rectangle of whole pixels. An image's extent may lie anywhere; pass results sit at (0, 0).
struct PixelRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    bool isEmpty() const { return width <= 0 || height <= 0; }
    bool operator==(const PixelRect&) const = default;
};

// Read-only float RGBA pixels: `height` rows of `width` pixels (4 floats each), row starts
// `rowStride` floats apart.
struct ConstImageView {
    const float* data = nullptr;
    int width = 0;
    int height = 0;
    std::ptrdiff_t rowStride = 0;

    const float* row(int y) const { return data + static_cast<std::ptrdiff_t>(y) * rowStride; }
};

// Writable float RGBA pixels, laid out as ConstImageView.
struct ImageView {
    float* data = nullptr;
    int width = 0;
    int height = 0;
    std::ptrdiff_t rowStride = 0;

    float* row(int y) const { return data + static_cast<std::ptrdiff_t>(y) * rowStride; }
    operator ConstImageView() const { return ConstImageView{data, width, height, rowStride}; }
};

// An image of the develop chain: linear extended-range sRGB (values may leave 0…1) with straight
// alpha, 32-bit float RGBA, rows packed. Pixel memory comes from the shared buffer pool and goes
// back to it with the image. Images travel between passes as shared pointers to const, so a pass
// can hand its input on unchanged.
class RgbaImage {
public:
    // Widest row an image may have.
    static constexpr int kMaximumWidth = 1 << 26;

    // An image of width × height pixels whose extent starts at (x, y); contents undefined.
    // An empty size is allowed (no pixels). Throws std::bad_alloc when memory is short or the
    // width is above kMaximumWidth.
    static std::shared_ptr<RgbaImage> create(const PixelRect& extent);
    static std::shared_ptr<RgbaImage> create(int width, int height) { return create(PixelRect{0, 0, width, height}); }

    const PixelRect& extent() const { return extent_; }
    int width() const { return extent_.width > 0 && extent_.height > 0 ? extent_.width : 0; }
    int height() const { return extent_.width > 0 && extent_.height > 0 ? extent_.height : 0; }
    std::ptrdiff_t rowStride() const { return static_cast<std::ptrdiff_t>(width()) * 4; }

    float* row(int y) { return buffer_.data() + y * rowStride(); }
    const float* row(int y) const { return buffer_.data() + y * rowStride(); }
    float* pixel(int x, int y) { return row(y) + static_cast<std::ptrdiff_t>(x) * 4; }
    const float* pixel(int x, int y) const { return row(y) + static_cast<std::ptrdiff_t>(x) * 4; }

    ImageView view() { return ImageView{buffer_.data(), width(), height(), rowStride()}; }
    ConstImageView view() const { return ConstImageView{buffer_.data(), width(), height(), rowStride()}; }

private:
    RgbaImage() = default;

    PixelRect extent_;
    PooledBuffer buffer_;
};

using RgbaImagePtr = std::shared_ptr<const RgbaImage>;

} // namespace tavrin
