#include "rendering/kernels/RgbaImage.h"

#include <new>

namespace tavrin {

std::shared_ptr<RgbaImage> RgbaImage::create(const PixelRect& extent) {
    std::shared_ptr<RgbaImage> image(new RgbaImage());
    image->extent_ = extent;
    if (!extent.isEmpty()) {
        const size_t w = static_cast<size_t>(extent.width);
        const size_t h = static_cast<size_t>(extent.height);
        // Kernels index a row's floats with int (4·x plus padding), so a row stays well inside it.
        if (w > SIZE_MAX / 4 / h || w > static_cast<size_t>(kMaximumWidth)) {
            throw std::bad_alloc();
        }
        image->buffer_ = ImageBufferPool::shared().acquire(w * h * 4);
    }
    return image;
}

} // namespace tavrin
