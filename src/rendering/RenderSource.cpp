#include "rendering/RenderSource.h"

#include "rendering/NativeExportServiceError.h"
#include "rendering/kernels/ImageBufferPool.h"
#include "rendering/kernels/LookRows.h"
#include "rendering/kernels/ParallelRows.h"
#include "rendering/kernels/SrgbCurve.h"

#include <QFileInfo>
#include <algorithm>
#include <cmath>
#include <new>
#include <thread>

namespace tavrin {

namespace {

// Reductions of a camera decode kept for the canvas: its frame size and the next smaller one.
constexpr std::size_t kKeptReductions = 2;

std::size_t pixelCount(int width, int height) {
    return std::size_t(std::max(width, 0)) * std::size_t(std::max(height, 0));
}

// The render's errors for a decoder's: opening a file (finding what it is and reading its
// header) fails with rawFilterUnavailable, a picture that cannot be decoded, or not in the memory
// there is, with outputImageUnavailable; a file a camera decoder cannot open is not opened either.
template <class Open>
auto opening(const QString& path, Open&& open) {
    try {
        return open();
    } catch (const ImageDecodingError&) {
        throw NativeExportServiceError::rawFilterUnavailable(path);
    }
}

template <class Decode>
auto decoding(const QString& path, Decode&& decode) {
    try {
        return decode();
    } catch (const RawOpenError&) {
        throw NativeExportServiceError::rawFilterUnavailable(path);
    } catch (const ImageDecodingError&) {
        throw NativeExportServiceError::outputImageUnavailable(path);
    } catch (const std::bad_alloc&) {
        throw NativeExportServiceError::outputImageUnavailable(path);
    }
}

// Kept buffers of these sizes (in floats) made ready on a thread of its own, beside the
// decoder's reading of the file, when none fits.
std::jthread preparingBuffers(std::vector<std::size_t> floats, int threads) {
    return std::jthread([floats = std::move(floats), threads] {
        try {
            for (const std::size_t count : floats) {
                ImageBufferPool::shared().prepare(count, threads);
            }
        } catch (const std::bad_alloc&) {
            // The decode and the render ask for their memory again and report a shortage themselves.
        }
    });
}

// An ordinary image's 8-bit sRGB pixels as linear light, straight alpha.
RgbaImagePtr linearFromOrdinary(const QImage& decoded, int threads) {
    const QImage pixels = decoded.format() == QImage::Format_RGB888 || decoded.format() == QImage::Format_RGBA8888
                              ? decoded
                              : decoded.convertToFormat(QImage::Format_RGBA8888);
    if (pixels.isNull()) {
        throw std::bad_alloc();
    }
    const int channels = pixels.format() == QImage::Format_RGB888 ? 3 : 4;
    const std::array<float, 256>& linear = linearFromSrgb8();
    auto image = RgbaImage::create(pixels.width(), pixels.height());
    const ImageView dst = image->view();
    parallelForRows(pixels.height(), threads, 32, [&](int first, int end) {
        for (int y = first; y < end; ++y) {
            const uchar* src = pixels.constScanLine(y);
            float* out = dst.row(y);
            for (int x = 0; x < dst.width; ++x, src += channels, out += 4) {
                out[0] = linear[src[0]];
                out[1] = linear[src[1]];
                out[2] = linear[src[2]];
                out[3] = channels == 4 ? src[3] * (1.0f / 255.0f) : 1.0f;
            }
        }
    });
    return image;
}

// White balance of an ordinary image, which has no camera data: the picture counts as linear
// sRGB shot under its own neutral light, and the offsets move that light as they move a
// camera's as-shot balance. Channel gains relative to the picture as stored.
std::array<float, 3> ordinaryWhiteBalanceGains(double temperatureOffsetK, double tint) {
    const RawColorInfo linearSRGB;
    const std::optional<std::array<float, 4>> shifted = multipliersForOffsets(linearSRGB, temperatureOffsetK, tint);
    if (!shifted) {
        return {1, 1, 1};
    }
    const std::array<float, 4> base =
        multipliersForWhiteBalance(linearSRGB, whiteBalanceForMultipliers(linearSRGB, linearSRGB.asShotMultipliers));
    std::array<float, 3> gains{};
    for (std::size_t c = 0; c < 3; ++c) {
        gains[c] = base[c] > 0 && std::isfinite((*shifted)[c] / base[c]) ? (*shifted)[c] / base[c] : 1.0f;
    }
    return gains;
}

// Camera values at a balance, row by row: `cameraRow(y)` gives row y of a `width` × `height`
// picture (the 16-bit decode, or a reduction of it as 0…1 floats).
template <class CameraRow>
RgbaImagePtr convertedCamera(int width, int height, const CameraRow& cameraRow, const CameraToLinear& conversion,
                             int threads) {
    auto image = RgbaImage::create(width, height);
    const ImageView out = image->view();
    parallelForRows(height, threads, minRowsForWidth(width), [&](int first, int end) {
        for (int y = first; y < end; ++y) {
            conversion.convert(cameraRow(y), out.row(y), width);
        }
    });
    return image;
}

// A picture reduced by a whole factor: each pixel the mean of the `factor` × `factor` block of
// samples it covers, every one of its four channels, times `unit`; partial blocks at the edges
// over the pixels they have. `row(y)` gives row y of the `width` × `height` picture, four samples
// a pixel (16-bit camera values, or floats).
template <class Row>
std::shared_ptr<RgbaImage> blockMeans(int width, int height, int factor, const Row& row, float unit, int threads) {
    const int reducedWidth = (width + factor - 1) / factor;
    const int reducedHeight = (height + factor - 1) / factor;
    auto image = RgbaImage::create(reducedWidth, reducedHeight);
    const ImageView out = image->view();
    parallelForRows(reducedHeight, threads, 4, [&](int first, int end) {
        for (int y = first; y < end; ++y) {
            float* sums = out.row(y);
            std::fill_n(sums, std::size_t(reducedWidth) * 4, 0.0f);
            const int top = y * factor;
            const int bottom = std::min(top + factor, height);
            for (int sy = top; sy < bottom; ++sy) {
                const auto* in = row(sy);
                for (int x = 0; x < reducedWidth; ++x) {
                    const int right = std::min(x * factor + factor, width);
                    float r = 0, g = 0, b = 0, a = 0;
                    for (int sx = x * factor; sx < right; ++sx) {
                        r += in[4 * sx];
                        g += in[4 * sx + 1];
                        b += in[4 * sx + 2];
                        a += in[4 * sx + 3];
                    }
                    sums[4 * x] += r;
                    sums[4 * x + 1] += g;
                    sums[4 * x + 2] += b;
                    sums[4 * x + 3] += a;
                }
            }
            for (int x = 0; x < reducedWidth; ++x) {
                const int count = (bottom - top) * (std::min(x * factor + factor, width) - x * factor);
                const float scale = unit / float(count);
                for (int c = 0; c < 4; ++c) {
                    sums[4 * x + c] *= scale;
                }
            }
        }
    });
    return image;
}

// A camera decode reduced by a whole factor, still in the camera's colours (0…1), alpha 1.
RgbaImagePtr reducedCameraImage(const RawCameraDecode& decode, int factor, int threads) {
    std::shared_ptr<RgbaImage> image = blockMeans(
        decode.width, decode.height, factor, [&](int y) { return decode.row(y); }, 1.0f / 65535.0f, threads);
    const ImageView out = image->view();
    parallelForRows(out.height, threads, minRowsForWidth(out.width), [&](int first, int end) {
        for (int y = first; y < end; ++y) {
            float* pixels = out.row(y);
            for (int x = 0; x < out.width; ++x) {
                pixels[4 * x + 3] = 1.0f; // the decode's fourth sample is unused
            }
        }
    });
    return image;
}

// Linear light (an ordinary image's, or a per-balance camera decode's) reduced by a whole factor,
// its colours multiplied by the gains and given the look. The image itself when nothing would
// change it.
RgbaImagePtr linearInput(const RgbaImagePtr& input, int factor, const std::array<float, 3>& gains,
                         const DefaultLook& look, int threads) {
    const bool identity = look.isIdentity();
    const bool plainGains = gains == std::array<float, 3>{1, 1, 1};
    if (factor == 1 && identity && plainGains) {
        return input;
    }
    std::shared_ptr<RgbaImage> image = factor == 1 ? RgbaImage::create(input->width(), input->height())
                                                   : blockMeans(
                                           input->width(), input->height(), factor,
                                           [&](int y) { return input->row(y); }, 1.0f, threads);
    if (identity && plainGains) {
        return image;
    }
    const ImageView out = image->view();
    const ConstImageView in = factor == 1 ? input->view() : image->view();
    const LookCurve curve = look.curve();
    parallelForRows(out.height, threads, minRowsForWidth(out.width), [&](int first, int end) {
        for (int y = first; y < end; ++y) {
            const float* src = in.row(y);
            float* dst = out.row(y);
            for (int x = 0; x < out.width; ++x) {
                for (int c = 0; c < 3; ++c) {
                    const float value = src[4 * x + c] * gains[std::size_t(c)];
                    dst[4 * x + c] = identity ? value : curve(value);
                }
                dst[4 * x + 3] = src[4 * x + 3];
            }
        }
    });
    return image;
}

} // namespace

// MARK: Decoding

std::shared_ptr<const RenderSource> RenderSource::decode(const QString& path, bool allowHalfSize, int threads) {
    if (path.isEmpty() || !QFileInfo(path).isFile()) {
        throw NativeExportServiceError::rawFilterUnavailable(path);
    }
    const bool camera = opening(path, [&] { return isCameraRawFile(path); });
    std::shared_ptr<RenderSource> source(new RenderSource);
    source->path_ = path;
    decoding(path, [&] {
        if (!camera) {
            source->ordinary_ = linearFromOrdinary(decodeOrdinaryImage(path, ImageOrientation::upright), threads);
            source->width_ = source->fullWidth_ = source->ordinary_->width();
            source->height_ = source->fullHeight_ = source->ordinary_->height();
        } else {
            const RawImageInfo header = readRawInfo(path);
            source->color_ = header.color;
            source->baselineExposure_ = header.baselineExposure;
            const bool swap = orientationSwapsSides(header.orientation);
            source->fullWidth_ = swap ? header.height : header.width;
            source->fullHeight_ = swap ? header.width : header.height;
            if (header.color.colors == 3) {
                RawDecodeSettings settings;
                settings.threads = threads;
                settings.halfSize = allowHalfSize;
                source->halfSize_ = allowHalfSize;
                // The memory of the decode and of the render after it is made ready beside the
                // decoder's reading of the file, when no kept buffer fits.
                std::jthread preparing;
                source->camera_ = decodeRawFileCamera(
                    path, ImageOrientation::upright, settings, [&preparing, threads](int width, int height) {
                        const size_t pixels = pixelCount(width, height);
                        // The 16-bit decode, the chain's input and the 8-bit picture.
                        preparing = preparingBuffers({pixels * 2, pixels * 4, pixels}, threads);
                    });
                if (preparing.joinable()) {
                    preparing.join();
                }
                source->width_ = source->camera_->width;
                source->height_ = source->camera_->height;
                if (!allowHalfSize) {
                    // The decoded size wins over the header's (cameras with non-square pixels).
                    source->fullWidth_ = source->width_;
                    source->fullHeight_ = source->height_;
                }
            } else {
                // Decoded for each balance by the decoder itself (balancedCamera).
                source->width_ = source->fullWidth_;
                source->height_ = source->fullHeight_;
            }
        }
    });
    if (source->width_ < 1 || source->height_ < 1) {
        throw NativeExportServiceError::outputImageUnavailable(path);
    }
    return source;
}

std::shared_ptr<const RenderSource> RenderSource::fromCameraDecode(RawCameraDecode decode, const RawColorInfo& color) {
    std::shared_ptr<RenderSource> source(new RenderSource);
    source->color_ = color;
    source->baselineExposure_ = decode.info.baselineExposure;
    source->width_ = source->fullWidth_ = decode.width;
    source->height_ = source->fullHeight_ = decode.height;
    source->camera_ = std::move(decode);
    return source;
}

std::size_t RenderSource::bytes() const {
    const auto floats = [](const RgbaImagePtr& image) {
        return image ? std::size_t(image->width()) * std::size_t(image->height()) * 4 * sizeof(float) : 0;
    };
    std::size_t total = camera_ ? std::size_t(camera_->width) * std::size_t(camera_->height) * 4 * sizeof(quint16)
                                : floats(ordinary_);
    std::lock_guard lock(keptLock_);
    for (const Reduced& kept : reduced_) {
        total += floats(kept.image);
    }
    return total + (balanced_ ? floats(balanced_->image) : 0);
}

// MARK: The chain's input

RgbaImagePtr RenderSource::input(double temperatureOffsetK, double tint, double exposureEV, int factor,
                                 int threads) const {
    factor = std::max(factor, 1);
    // The reduction from the kept picture: a half-size decode has done a factor of two already.
    const int reduction = halfSize_ ? std::max(1, factor / 2) : factor;
    const DefaultLook shown = look(exposureEV);
    const RgbaImagePtr image = decoding(path_, [&] {
        if (camera_) {
            const CameraToLinear conversion =
                CameraToLinear::forDecode(*camera_, multipliersForOffsets(color_, temperatureOffsetK, tint), shown);
            if (reduction == 1) {
                return convertedCamera(
                    camera_->width, camera_->height, [&](int y) { return camera_->row(y); }, conversion, threads);
            }
            // The reduction is kept, so that a drag converts only the small picture for each frame.
            const RgbaImagePtr reduced = reducedCamera(reduction, threads);
            return convertedCamera(
                reduced->width(), reduced->height(), [&](int y) { return reduced->row(y); }, conversion, threads);
        }
        if (ordinary_) {
            return linearInput(ordinary_, reduction, ordinaryWhiteBalanceGains(temperatureOffsetK, tint), shown,
                               threads);
        }
        return linearInput(balancedCamera(temperatureOffsetK, tint, threads), reduction, {1, 1, 1}, shown, threads);
    });
    if (!image || image->extent().isEmpty()) {
        throw NativeExportServiceError::outputImageUnavailable(path_);
    }
    return image;
}

RgbaImagePtr RenderSource::reducedCamera(int factor, int threads) const {
    {
        std::lock_guard lock(keptLock_);
        for (auto it = reduced_.begin(); it != reduced_.end(); ++it) {
            if (it->factor == factor) {
                std::rotate(reduced_.begin(), it, it + 1);
                return reduced_.front().image;
            }
        }
    }
    RgbaImagePtr image = reducedCameraImage(*camera_, factor, threads);
    std::lock_guard lock(keptLock_);
    std::erase_if(reduced_, [&](const Reduced& kept) { return kept.factor == factor; });
    reduced_.insert(reduced_.begin(), Reduced{factor, image});
    if (reduced_.size() > kKeptReductions) {
        reduced_.resize(kKeptReductions);
    }
    return image;
}

// A camera of other than three colours, decoded by the decoder at the balance the offsets give,
// as linear light relative to the sensor's white.
RgbaImagePtr RenderSource::balancedCamera(double temperatureOffsetK, double tint, int threads) const {
    {
        std::lock_guard lock(keptLock_);
        if (balanced_ && balanced_->temperatureOffsetK == temperatureOffsetK && balanced_->tint == tint) {
            return balanced_->image;
        }
    }
    RawDecodeSettings settings;
    settings.output = RawOutput::linearFloat;
    settings.threads = threads;
    // Without offsets the decoder keeps the camera's own multipliers exactly.
    settings.whiteBalanceMultipliers = multipliersForOffsets(color_, temperatureOffsetK, tint);
    // Straight into a chain image: no intermediate full-size copy. Its memory is made ready
    // beside the decoder's reading of the file, when no kept buffer fits.
    std::jthread preparing;
    std::shared_ptr<RgbaImage> image;
    decodeRawFileLinear(
        path_, ImageOrientation::upright, settings,
        [&](int width, int height) {
            if (preparing.joinable()) {
                preparing.join();
            }
            image = RgbaImage::create(width, height);
            return LinearRawDestination{image->row(0), image->rowStride()};
        },
        [&](int width, int height) {
            const size_t pixels = pixelCount(width, height);
            // The decode, and the 8-bit picture the render ends with: one float's worth a pixel.
            preparing = preparingBuffers({pixels * 4, pixels}, threads);
        });
    if (!image || image->extent().isEmpty()) {
        throw NativeExportServiceError::outputImageUnavailable(path_);
    }
    std::lock_guard lock(keptLock_);
    balanced_ = Balanced{temperatureOffsetK, tint, image};
    return image;
}

// MARK: Neutral pictures

QImage decodeNeutralPicture(const QString& path) {
    if (opening(path, [&] { return isCameraRawFile(path); })) {
        return decoding(path, [&] { return decodeRawFile(path, ImageOrientation::upright).image; });
    }
    return decodeOrdinaryImage(path, ImageOrientation::upright);
}

QImage decodeOrdinaryImage(const QString& path, ImageOrientation orientation) {
    const QByteArray data = opening(path, [&] {
        QByteArray bytes = readImageFile(path);
        readImageHeaderFromData(bytes, orientation);
        return bytes;
    });
    return decoding(path, [&] { return decodeImageData(data, orientation); });
}

} // namespace tavrin
