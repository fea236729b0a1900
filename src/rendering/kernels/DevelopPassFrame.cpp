#include "rendering/kernels/DevelopPassFrame.h"

#include "rendering/NativeExportServiceError.h"
#include "rendering/kernels/ParallelRows.h"


#include <algorithm>
#include <cstring>

namespace tavrin {

void copyPixels(ConstImageView source, ImageView destination, int threads) {
    const size_t rowBytes = static_cast<size_t>(std::min(source.width, destination.width)) * 4 * sizeof(float);
    parallelForRows(std::min(source.height, destination.height), threads, 64, [&](int first, int end) {
        for (int y = first; y < end; ++y) {
            std::memcpy(destination.row(y), source.row(y), rowBytes);
        }
    });
}

PassTexture passthroughTexture(const RgbaImage& image, int threads) {
    if (image.extent().isEmpty()) {
        auto pixel = RgbaImage::create(1, 1);
        std::fill_n(pixel->row(0), 4, 0.0f);
        return PassTexture{std::move(pixel), 1, 1};
    }
    auto copy = RgbaImage::create(image.width(), image.height());
    copyPixels(image.view(), copy->view(), threads);
    const int width = copy->width();
    const int height = copy->height();
    return PassTexture{std::move(copy), width, height};
}

PassTexture passthrough(const RgbaImage& image, int threads, const char* passName) {
    try {
        return passthroughTexture(image, threads);
    } catch (const std::bad_alloc&) {
        throw NativeExportServiceError::outputImageUnavailable(QString::fromLatin1(passName));
    }
}

} // namespace tavrin
