#pragma once

#include "rendering/kernels/DevelopPassError.h"
#include "rendering/kernels/RgbaImage.h"

#include <new>
#include <stdexcept>
#include <utility>

namespace tavrin {

// The result of one pass run: the output image (extent at the origin) with its pixel size.
struct PassTexture {
    RgbaImagePtr texture;
    int width = 0;
    int height = 0;

    // The result as an image of the chain; passes make their results at the origin already.
    const RgbaImagePtr& image() const { return texture; }
};

// A copy of the image at the origin; an image without area gives one transparent black pixel.
// Throws std::bad_alloc when memory is short.
PassTexture passthroughTexture(const RgbaImage& image, int threads);

// The passthrough of a pass: a shortage of memory for the copy is reported as the pass
// producing no output image (NativeExportServiceError outputImageUnavailable naming the pass).
PassTexture passthrough(const RgbaImage& image, int threads, const char* passName);

// Copies pixels between views of the same size, rows in parallel.
void copyPixels(ConstImageView source, ImageView destination, int threads);

// The common run of a pass: an image without area gives the 1 × 1 passthrough, otherwise
// `render(input, output)` fills a new image of the input's size at the origin. A shortage of
// memory for the pass's buffers is reported as the pass being unavailable.
template <class PassError, class Render>
PassTexture runDevelopPass(const RgbaImagePtr& image, int threads, const char* passName, Render&& render) {
    if (!image) {
        throw std::invalid_argument("develop pass run without an image");
    }
    if (image->extent().isEmpty()) {
        return passthrough(*image, threads, passName);
    }
    try {
        auto output = RgbaImage::create(image->width(), image->height());
        std::forward<Render>(render)(image->view(), output->view());
        const int width = output->width();
        const int height = output->height();
        return PassTexture{std::move(output), width, height};
    } catch (const std::bad_alloc&) {
        throw PassError(DevelopPassErrorCase::passUnavailable);
    }
}

} // namespace tavrin
