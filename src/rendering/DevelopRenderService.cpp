#include "rendering/DevelopRenderService.h"

#include "rendering/ImageDecoding.h"
#include "rendering/NativeExportService.h"
#include "rendering/NativeExportServiceError.h"
#include "rendering/RawDecoding.h"
#include "rendering/kernels/DevelopColorPass.h"
#include "rendering/kernels/DevelopExposurePass.h"
#include "rendering/kernels/DevelopLevelsPass.h"
#include "rendering/kernels/DevelopNoisePass.h"
#include "rendering/kernels/DevelopPresencePass.h"
#include "rendering/kernels/DevelopSharpenPass.h"
#include "rendering/kernels/DevelopTonePass.h"

#include <QColorSpace>
#include <QFileInfo>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <new>
#include <numbers>
#include <stdexcept>
#include <thread>

namespace tavrin {

namespace {

// Two 24-megapixel decodes; a larger camera keeps only its latest.
constexpr std::size_t kDecodedCacheBytes = std::size_t(800) << 20;

std::size_t imageBytes(const RgbaImage& image) {
    return std::size_t(image.width()) * std::size_t(image.height()) * 4 * sizeof(float);
}

// NaN and values below 0 give 0, values above 1 give 1.
inline float unit(float v) {
    return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f;
}

// Linear light 0…1, sampled at 16 bits, to the sRGB curve in 8 bits.
class SRGBEncodeTable {
public:
    static constexpr int kSize = 1 << 16;

    SRGBEncodeTable() {
        for (int i = 0; i < kSize; ++i) {
            const double v = double(i) / (kSize - 1);
            const double e = v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1.0 / 2.4) - 0.055;
            table_[std::size_t(i)] = static_cast<std::uint8_t>(std::lround(std::clamp(e, 0.0, 1.0) * 255.0));
        }
    }
    std::uint8_t operator()(float linear) const {
        return table_[std::size_t(unit(linear) * float(kSize - 1) + 0.5f)];
    }

private:
    std::array<std::uint8_t, kSize> table_{};
};

const SRGBEncodeTable& srgbEncodeTable() {
    static const SRGBEncodeTable table;
    return table;
}

// One row of chain pixels as 8-bit premultiplied sRGB.
void encodeRowSRGB8(const float* in, uchar* px, int width, const SRGBEncodeTable& encode) {
    for (int x = 0; x < width; ++x, in += 4, px += 4) {
        const float alpha = unit(in[3]);
        if (alpha == 1.0f) {
            px[0] = encode(in[0]);
            px[1] = encode(in[1]);
            px[2] = encode(in[2]);
            px[3] = 255;
        } else {
            // Premultiplied in the encoded values, as an 8-bit bitmap stores them.
            px[0] = static_cast<uchar>(std::lround(encode(in[0]) * alpha));
            px[1] = static_cast<uchar>(std::lround(encode(in[1]) * alpha));
            px[2] = static_cast<uchar>(std::lround(encode(in[2]) * alpha));
            px[3] = static_cast<uchar>(std::lround(alpha * 255.0f));
        }
    }
}

// The 8-bit sRGB picture a render returns, its pixels in a pooled buffer that goes back to the
// pool with the last copy of the image: a render then rarely touches fresh memory for it.
// Throws imageCreationFailed.
QImage makeRenderedImage(int width, int height) {
    if (width < 1 || height < 1 || width > RgbaImage::kMaximumWidth) {
        throw NativeExportServiceError::imageCreationFailed();
    }
    const qsizetype bytesPerLine = qsizetype(width) * 4;
    std::unique_ptr<PooledBuffer> buffer;
    try {
        // Four bytes a pixel: one float's worth.
        buffer = std::make_unique<PooledBuffer>(ImageBufferPool::shared().acquire(size_t(width) * size_t(height)));
    } catch (const std::bad_alloc&) {
        throw NativeExportServiceError::imageCreationFailed();
    }
    QImage image(
        reinterpret_cast<uchar*>(buffer->data()), width, height, bytesPerLine, QImage::Format_RGBA8888_Premultiplied,
        [](void* info) { delete static_cast<PooledBuffer*>(info); }, buffer.get());
    if (image.isNull()) {
        throw NativeExportServiceError::imageCreationFailed();
    }
    buffer.release(); // the image owns it now
    image.setColorSpace(QColorSpace::SRgb);
    return image;
}

// The name the straighten pass reports its failures under.
QString straightenFilterPath() { return QStringLiteral("CIStraightenFilter"); }

// Bilinear sample with edge pixels repeated; (x, y) in pixel-centre coordinates.
inline void sampleBilinear(ConstImageView src, double x, double y, float* out) {
    const double maxX = src.width - 1;
    const double maxY = src.height - 1;
    x = x > 0 ? (x < maxX ? x : maxX) : 0; // also turns NaN into 0
    y = y > 0 ? (y < maxY ? y : maxY) : 0;
    const int x0 = static_cast<int>(x);
    const int y0 = static_cast<int>(y);
    const int x1 = std::min(x0 + 1, src.width - 1);
    const int y1 = std::min(y0 + 1, src.height - 1);
    const float fx = static_cast<float>(x - x0);
    const float fy = static_cast<float>(y - y0);
    const float* r0 = src.row(y0);
    const float* r1 = src.row(y1);
    for (int c = 0; c < 4; ++c) {
        const float top = r0[x0 * 4 + c] + (r0[x1 * 4 + c] - r0[x0 * 4 + c]) * fx;
        const float bottom = r1[x0 * 4 + c] + (r1[x1 * 4 + c] - r1[x0 * 4 + c]) * fx;
        out[c] = top + (bottom - top) * fy;
    }
}

// Rotates the picture counter-clockwise by `radians` about its centre and scales it just
// enough that the rotated picture covers the whole extent, so no empty corner shows.
std::shared_ptr<RgbaImage> straighten(const RgbaImage& input, double radians, int threads) {
    const int w = input.width();
    const int h = input.height();
    auto output = RgbaImage::create(w, h);
    if (w == 0 || h == 0) {
        return output;
    }
    const double c = std::cos(radians);
    const double s = std::sin(radians);
    const double aspect = std::max(double(w) / h, double(h) / w);
    const double scale = std::abs(c) + aspect * std::abs(s);
    const double cx = w / 2.0;
    const double cy = h / 2.0;
    // Output pixel centre q (relative to the centre) comes from input c + R(-angle) q / scale,
    // in coordinates whose y grows downward.
    const double a00 = c / scale, a01 = -s / scale;
    const double a10 = s / scale, a11 = c / scale;
    const ConstImageView src = input.view();
    const ImageView dst = output->view();
    parallelForRows(h, threads, 16, [&](int first, int end) {
        for (int y = first; y < end; ++y) {
            const double qy = y + 0.5 - cy;
            const double qx0 = 0.5 - cx;
            // Source position of the row's first pixel; each step right adds (a00, a10).
            const double sx0 = cx + a00 * qx0 + a01 * qy - 0.5;
            const double sy0 = cy + a10 * qx0 + a11 * qy - 0.5;
            float* out = dst.row(y);
            for (int x = 0; x < w; ++x) {
                sampleBilinear(src, sx0 + a00 * x, sy0 + a10 * x, out + x * 4);
            }
        }
    });
    return output;
}

// The crop in pixels, top-left origin: the rectangle is given with y growing downward, mapped
// onto the extent (whose own origin is bottom-left) and made integral outward. Empty when
// the rectangle has no area inside the image.
PixelRect cropPixels(int width, int height, const DevelopCropRect& crop) {
    const double minX = crop.x * width;
    const double minY = (1 - crop.y - crop.height) * height; // bottom-left origin
    const double maxX = minX + crop.width * width;
    const double maxY = minY + crop.height * height;
    if (!std::isfinite(minX) || !std::isfinite(minY) || !std::isfinite(maxX) || !std::isfinite(maxY)) {
        return {};
    }
    // Outward to whole pixels, then inside the image.
    const double left = std::max(std::floor(minX), 0.0);
    const double right = std::min(std::ceil(maxX), double(width));
    const double bottomUp = std::max(std::floor(minY), 0.0);
    const double topUp = std::min(std::ceil(maxY), double(height));
    if (right <= left || topUp <= bottomUp) {
        return {};
    }
    return PixelRect{int(left), int(height - topUp), int(right - left), int(topUp - bottomUp)};
}

std::shared_ptr<RgbaImage> cropImage(const RgbaImage& input, const PixelRect& rect, int threads) {
    auto output = RgbaImage::create(rect.width, rect.height);
    const ConstImageView full = input.view();
    const ConstImageView part{full.row(rect.y) + std::ptrdiff_t(rect.x) * 4, rect.width, rect.height, full.rowStride};
    copyPixels(part, output->view(), threads);
    return output;
}

// 8-bit sRGB to linear light.
const std::array<float, 256>& srgbDecodeTable() {
    static const std::array<float, 256> table = [] {
        std::array<float, 256> t{};
        for (int i = 0; i < 256; ++i) {
            const double e = i / 255.0;
            t[std::size_t(i)] = static_cast<float>(e <= 0.04045 ? e / 12.92 : std::pow((e + 0.055) / 1.055, 2.4));
        }
        return t;
    }();
    return table;
}

// White balance of an ordinary image, which has no camera data: the picture counts as linear
// sRGB shot under its own neutral light, and the offsets move that light as they move a
// camera's as-shot balance. Channel gains relative to the picture as stored.
std::array<float, 3> ordinaryWhiteBalanceGains(double temperatureOffsetK, double tint) {
    if (temperatureOffsetK == 0 && tint == 0) {
        return {1, 1, 1};
    }
    const RawColorInfo linearSRGB;
    const WhiteBalanceSetting asShot = whiteBalanceForMultipliers(linearSRGB, linearSRGB.asShotMultipliers);
    WhiteBalanceSetting target;
    target.temperature = static_cast<float>(double(static_cast<float>(asShot.temperature)) + temperatureOffsetK);
    target.tint = static_cast<float>(double(static_cast<float>(asShot.tint)) + tint);
    const std::array<float, 4> base = multipliersForWhiteBalance(linearSRGB, asShot);
    const std::array<float, 4> shifted = multipliersForWhiteBalance(linearSRGB, target);
    std::array<float, 3> gains{};
    for (std::size_t c = 0; c < 3; ++c) {
        gains[c] = base[c] > 0 && std::isfinite(shifted[c] / base[c]) ? shifted[c] / base[c] : 1.0f;
    }
    return gains;
}

// An ordinary image's 8-bit sRGB pixels as a chain image: linear light, straight alpha.
RgbaImagePtr chainImageFromOrdinary(const QImage& decoded, const std::array<float, 3>& gains, int threads) {
    const QImage pixels = decoded.format() == QImage::Format_RGB888 || decoded.format() == QImage::Format_RGBA8888
                              ? decoded
                              : decoded.convertToFormat(QImage::Format_RGBA8888);
    if (pixels.isNull()) {
        throw std::bad_alloc();
    }
    const int channels = pixels.format() == QImage::Format_RGB888 ? 3 : 4;
    const std::array<float, 256>& linear = srgbDecodeTable();
    auto image = RgbaImage::create(pixels.width(), pixels.height());
    const ImageView dst = image->view();
    parallelForRows(pixels.height(), threads, 32, [&](int first, int end) {
        for (int y = first; y < end; ++y) {
            const uchar* src = pixels.constScanLine(y);
            float* out = dst.row(y);
            for (int x = 0; x < dst.width; ++x, src += channels, out += 4) {
                out[0] = linear[src[0]] * gains[0];
                out[1] = linear[src[1]] * gains[1];
                out[2] = linear[src[2]] * gains[2];
                out[3] = channels == 4 ? src[3] * (1.0f / 255.0f) : 1.0f;
            }
        }
    });
    return image;
}

// A camera file through the RAW decoder: as-shot balance, or the balance the offsets give.
RgbaImagePtr decodeCamera(const QString& path, double temperatureOffsetK, double tint, int threads) {
    RawDecodeSettings settings;
    settings.output = RawOutput::linearFloat;
    settings.threads = threads;
    // Without offsets the decoder keeps the camera's own multipliers exactly.
    if (temperatureOffsetK != 0 || tint != 0) {
        const RawImageInfo header = readRawInfo(path);
        // The decoder's as-shot values are single precision; each sum is made in double
        // and stored in single precision again.
        const WhiteBalanceSetting asShot = whiteBalanceForMultipliers(header.color, header.color.asShotMultipliers);
        WhiteBalanceSetting target;
        target.temperature = static_cast<float>(double(static_cast<float>(asShot.temperature)) + temperatureOffsetK);
        target.tint = static_cast<float>(double(static_cast<float>(asShot.tint)) + tint);
        settings.whiteBalanceMultipliers = multipliersForWhiteBalance(header.color, target);
    }
    // Straight into a chain image: no intermediate full-size copy. Its memory is made ready
    // beside the decoder's reading of the file, when no kept buffer fits.
    std::jthread preparing;
    std::shared_ptr<RgbaImage> image;
    decodeRawFileLinear(
        path, ImageOrientation::upright, settings,
        [&](int width, int height) {
            if (preparing.joinable()) {
                preparing.join();
            }
            image = RgbaImage::create(width, height);
            return LinearRawDestination{image->row(0), image->rowStride()};
        },
        [&](int width, int height) {
            const size_t pixels = size_t(std::max(width, 0)) * size_t(std::max(height, 0));
            preparing = std::jthread([pixels, threads] {
                try {
                    ImageBufferPool::shared().prepare(pixels * 4, threads);
                    // The 8-bit picture the render ends with: one float's worth a pixel.
                    ImageBufferPool::shared().prepare(pixels, threads);
                } catch (const std::bad_alloc&) {
                    // The decode asks for its memory again and reports the shortage itself.
                }
            });
        });
    if (!image || image->extent().isEmpty()) {
        throw NativeExportServiceError::outputImageUnavailable(path);
    }
    return image;
}


template <class Values>
bool neutralValues(const DevelopAdjustments& adjustments) {
    return Values::fromAdjustments(adjustments).isNeutral();
}

// One step of the develop chain: its pass, the pass's neutral test, and the run.
struct ChainStep {
    DevelopPass pass;
    bool (*isNeutral)(const DevelopAdjustments&);
    RgbaImagePtr (*run)(DevelopRenderService&, const RgbaImagePtr&, const DevelopAdjustments&, int threads);
};

// The chain, in order. A step runs only when its values are not neutral; a skipped pass's
// object is not even created.
constexpr ChainStep kChain[] = {
    {DevelopPass::exposure, neutralValues<ExposureValues>,
     [](DevelopRenderService& service, const RgbaImagePtr& image, const DevelopAdjustments& a, int threads) {
         return service.exposurePass().apply(image, a.exposureEV, threads);
     }},
    {DevelopPass::tone, neutralValues<ToneValues>,
     [](DevelopRenderService& service, const RgbaImagePtr& image, const DevelopAdjustments& a, int threads) {
         return service.tonePass().apply(image, a, threads);
     }},
    {DevelopPass::levels, neutralValues<LevelsValues>,
     [](DevelopRenderService& service, const RgbaImagePtr& image, const DevelopAdjustments& a, int threads) {
         return service.levelsPass().apply(image, a.blacks, a.whites, threads);
     }},
    {DevelopPass::color, neutralValues<ColorValues>,
     [](DevelopRenderService& service, const RgbaImagePtr& image, const DevelopAdjustments& a, int threads) {
         return service.colorPass().apply(image, a.contrast, a.saturation, threads);
     }},
    {DevelopPass::noise, neutralValues<NoiseValues>,
     [](DevelopRenderService& service, const RgbaImagePtr& image, const DevelopAdjustments& a, int threads) {
         return service.noisePass().apply(image, a.luminanceNoiseReduction, a.colorNoiseReduction, threads);
     }},
    {DevelopPass::sharpen, neutralValues<SharpenValues>,
     [](DevelopRenderService& service, const RgbaImagePtr& image, const DevelopAdjustments& a, int threads) {
         PassTexture sharpened = service.sharpenPass().renderTexture(image, a.sharpening, a.sharpenRadius,
                                                                     a.sharpenDetail, a.sharpenMask, threads);
         if (!sharpened.texture) {
             throw NativeExportServiceError::imageCreationFailed();
         }
         return std::move(sharpened.texture);
     }},
    {DevelopPass::presence, neutralValues<PresenceValues>,
     [](DevelopRenderService& service, const RgbaImagePtr& image, const DevelopAdjustments& a, int threads) {
         return service.presencePass().apply(image, a.texture, a.clarity, threads);
     }},
};

// The steps [0, end) of the chain over the image.
RgbaImagePtr runChain(DevelopRenderService& service, RgbaImagePtr image, const DevelopAdjustments& a, int threads,
                      std::size_t end) {
    for (std::size_t i = 0; i < end; ++i) {
        if (!kChain[i].isNeutral(a)) {
            image = kChain[i].run(service, image, a, threads);
        }
    }
    return image;
}

constexpr std::size_t kSharpenStep = 5;
static_assert(kChain[kSharpenStep].pass == DevelopPass::sharpen);

// Whether the sharpen pass is the last pass the adjustments run and their geometry changes
// nothing: then the sharpened rows can go straight into the 8-bit picture.
bool sharpenEndsTheRender(const DevelopAdjustments& a, bool applyCrop) {
    if (kChain[kSharpenStep].isNeutral(a)) {
        return false;
    }
    for (std::size_t i = kSharpenStep + 1; i < std::size(kChain); ++i) {
        if (!kChain[i].isNeutral(a)) {
            return false;
        }
    }
    return a.angleDegrees == 0 && (!applyCrop || a.cropRect.isFull());
}

} // namespace

const std::array<DevelopPass, 7>& developChainOrder() {
    static const std::array<DevelopPass, 7> order = [] {
        std::array<DevelopPass, 7> passes{};
        static_assert(std::size(kChain) == passes.size());
        for (std::size_t i = 0; i < passes.size(); ++i) {
            passes[i] = kChain[i].pass;
        }
        return passes;
    }();
    return order;
}

bool isNeutral(DevelopPass pass, const DevelopAdjustments& adjustments) {
    for (const ChainStep& step : kChain) {
        if (step.pass == pass) {
            return step.isNeutral(adjustments);
        }
    }
    return true;
}

DevelopRenderService::DevelopRenderService(BackgroundWorker& backgroundExecutor)
    : backgroundExecutor_(backgroundExecutor) {}

DevelopRenderService::~DevelopRenderService() = default;

int DevelopRenderService::resolveThreads(int threads) const {
    return threads > 0 ? threads : backgroundExecutor_.imageThreadCount();
}

// MARK: Pass objects

template <class Pass>
Pass& DevelopRenderService::pass(std::unique_ptr<Pass>& field) {
    std::lock_guard lock(serviceLock_);
    if (!field) {
        field = std::make_unique<Pass>();
    }
    return *field;
}

DevelopColorPass& DevelopRenderService::colorPass() { return pass(colorPass_); }
DevelopExposurePass& DevelopRenderService::exposurePass() { return pass(exposurePass_); }
DevelopLevelsPass& DevelopRenderService::levelsPass() { return pass(levelsPass_); }
DevelopNoisePass& DevelopRenderService::noisePass() { return pass(noisePass_); }
DevelopPresencePass& DevelopRenderService::presencePass() { return pass(presencePass_); }
DevelopSharpenPass& DevelopRenderService::sharpenPass() { return pass(sharpenPass_); }
DevelopTonePass& DevelopRenderService::tonePass() { return pass(tonePass_); }

bool DevelopRenderService::hasCreatedPass(DevelopPass which) const {
    std::lock_guard lock(serviceLock_);
    switch (which) {
    case DevelopPass::color: return colorPass_ != nullptr;
    case DevelopPass::exposure: return exposurePass_ != nullptr;
    case DevelopPass::levels: return levelsPass_ != nullptr;
    case DevelopPass::noise: return noisePass_ != nullptr;
    case DevelopPass::presence: return presencePass_ != nullptr;
    case DevelopPass::sharpen: return sharpenPass_ != nullptr;
    case DevelopPass::tone: return tonePass_ != nullptr;
    }
    return false;
}

// MARK: Rendering

DevelopRenderResult DevelopRenderService::renderImage(const LibraryAsset& asset, const DevelopAdjustments& adjustments,
                                                      bool isShowingOriginalRender, bool isEditingCrop) {
    const int threads = resolveThreads(kAllPassThreads);
    RgbaImagePtr image;
    if (isShowingOriginalRender) {
        image = decode(asset.filePath, 0, 0, threads);
    } else {
        image = decode(asset.filePath, adjustments.temperatureOffsetK, adjustments.tint, threads);
        if (sharpenEndsTheRender(adjustments, !isEditingCrop) && !image->extent().isEmpty()) {
            // The common case, the default adjustments among them: no full-size copy of the
            // sharpened picture is made only to be converted.
            image = runChain(*this, image, adjustments, threads, kSharpenStep);
            DevelopRenderResult result;
            result.image = renderSharpenedToSRGB8(*image, adjustments, threads);
            result.width = result.image.width();
            result.height = result.image.height();
            return result;
        }
        image = applyAdjustments(image, adjustments, !isEditingCrop, threads);
    }
    DevelopRenderResult result;
    result.image = renderToSRGB8(*image, threads);
    result.width = result.image.width();
    result.height = result.image.height();
    return result;
}

RgbaImagePtr DevelopRenderService::decode(const QString& path, double temperatureOffsetK, double tint, int threads) {
    const QFileInfo info(path);
    if (path.isEmpty() || !info.isFile()) {
        throw NativeExportServiceError::rawFilterUnavailable(path);
    }
    DecodeKey key{info.absoluteFilePath(), info.lastModified().toMSecsSinceEpoch(), info.size(), temperatureOffsetK, tint};
    {
        std::lock_guard lock(cacheLock_);
        for (auto it = decoded_.begin(); it != decoded_.end(); ++it) {
            if (it->key == key) {
                decoded_.splice(decoded_.begin(), decoded_, it);
                return decoded_.front().image;
            }
        }
    }

    bool camera = false;
    try {
        camera = isCameraRawFile(path);
    } catch (const ImageDecodingError&) {
        throw NativeExportServiceError::rawFilterUnavailable(path);
    }
    RgbaImagePtr image;
    try {
        if (!camera) {
            // Ordinary images take the same road as camera files, as on export.
            image = chainImageFromOrdinary(decodeOrdinaryImageOnRawRoad(path, ImageOrientation::upright),
                                           ordinaryWhiteBalanceGains(temperatureOffsetK, tint), threads);
        } else {
            image = decodeCamera(path, temperatureOffsetK, tint, threads);
        }
    } catch (const RawOpenError&) {
        throw NativeExportServiceError::rawFilterUnavailable(path);
    } catch (const ImageDecodingError&) {
        throw NativeExportServiceError::outputImageUnavailable(path);
    } catch (const std::bad_alloc&) {
        throw NativeExportServiceError::outputImageUnavailable(path);
    }

    std::lock_guard lock(cacheLock_);
    if (cacheCapacity_ > 0) {
        // Another render may have decoded the same picture meanwhile: keep one copy.
        decoded_.remove_if([&](const DecodedEntry& entry) { return entry.key == key; });
        decoded_.push_front(DecodedEntry{std::move(key), image});
        std::size_t bytes = 0;
        int count = 0;
        for (auto it = decoded_.begin(); it != decoded_.end();) {
            bytes += imageBytes(*it->image);
            ++count;
            // The latest decode always stays.
            if (it != decoded_.begin() && (count > cacheCapacity_ || bytes > kDecodedCacheBytes)) {
                it = decoded_.erase(it);
            } else {
                ++it;
            }
        }
    }
    return image;
}

RgbaImagePtr DevelopRenderService::applyAdjustments(const RgbaImagePtr& input, const DevelopAdjustments& a,
                                                    bool applyCrop, int threads) {
    if (!input) {
        throw std::invalid_argument("applyAdjustments needs an image");
    }
    threads = resolveThreads(threads);
    RgbaImagePtr image = input;
    for (const ChainStep& step : kChain) {
        if (!step.isNeutral(a)) {
            image = step.run(*this, image, a, threads);
        }
    }
    if (std::optional<RgbaImagePtr> geometry = applyGeometry(image, a, applyCrop, threads)) {
        image = std::move(*geometry);
    }
    return image;
}

std::optional<RgbaImagePtr> DevelopRenderService::applyGeometry(const RgbaImagePtr& input, const DevelopAdjustments& a,
                                                                bool applyCrop, int threads) {
    if (!input) {
        return std::nullopt;
    }
    threads = resolveThreads(threads);
    std::optional<RgbaImagePtr> straightened;
    if (a.angleDegrees != 0) {
        try {
            straightened = straighten(*input, a.angleDegrees * std::numbers::pi / 180.0, threads);
        } catch (const std::bad_alloc&) {
            throw NativeExportServiceError::outputImageUnavailable(straightenFilterPath());
        }
    }
    if (!applyCrop || a.cropRect.isFull()) {
        return straightened;
    }
    const RgbaImage& source = straightened ? **straightened : *input;
    const PixelRect rect = cropPixels(source.width(), source.height(), a.cropRect);
    if (rect.isEmpty()) {
        return straightened;
    }
    return cropImage(source, rect, threads);
}

QImage DevelopRenderService::renderToSRGB8(const RgbaImage& image, int threads) {
    const int w = image.width();
    const int h = image.height();
    QImage out = makeRenderedImage(w, h);
    const SRGBEncodeTable& encode = srgbEncodeTable();
    const ConstImageView src = image.view();
    const qsizetype stride = out.bytesPerLine();
    uchar* bits = out.bits();
    parallelForRows(h, threads <= 0 ? kAllPassThreads : threads, 32, [&](int first, int end) {
        for (int y = first; y < end; ++y) {
            encodeRowSRGB8(src.row(y), bits + y * stride, w, encode);
        }
    });
    return out;
}

QImage DevelopRenderService::renderSharpenedToSRGB8(const RgbaImage& image, const DevelopAdjustments& a,
                                                   int threads) {
    sharpenPass(); // created on first use, as on the general road
    const int w = image.width();
    const int h = image.height();
    QImage out = makeRenderedImage(w, h);
    const SRGBEncodeTable& encode = srgbEncodeTable();
    const qsizetype stride = out.bytesPerLine();
    uchar* bits = out.bits();
    const auto parameters =
        SharpenParameters::fromAdjustments(a.sharpening, a.sharpenRadius, a.sharpenDetail, a.sharpenMask, w, h);
    try {
        DevelopSharpenPass::render(image.view(), parameters, threads, [&](int y, const float* row) {
            encodeRowSRGB8(row, bits + y * stride, w, encode);
        });
    } catch (const std::bad_alloc&) {
        throw DevelopSharpenPassError(DevelopPassErrorCase::passUnavailable);
    }
    return out;
}

// MARK: Histogram

void DevelopRenderService::computeHistogram(const QImage& image,
                                            std::function<void(WorkResult<DevelopHistogram>)> completion) {
    BackgroundWorker* worker = &backgroundExecutor_;
    worker->submitDeliveringOnMain([worker, image] { return histogram(image, worker->imageThreadCount()); },
                                   std::move(completion));
}

DevelopHistogram DevelopRenderService::histogram(const QImage& image, int threads) {
    const int w = image.width();
    const int h = image.height();
    if (w < 1 || h < 1) {
        return DevelopHistogram::empty();
    }
    QImage pixels = image;
    if (pixels.colorSpace().isValid() && pixels.colorSpace() != QColorSpace(QColorSpace::SRgb)) {
        pixels = pixels.convertedToColorSpace(QColorSpace::SRgb);
    }
    if (pixels.format() != QImage::Format_RGBA8888_Premultiplied && pixels.format() != QImage::Format_RGBX8888) {
        pixels = pixels.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    }
    if (pixels.isNull() || pixels.width() != w || pixels.height() != h) {
        throw NativeExportServiceError::imageCreationFailed();
    }

    using Counts = std::array<std::array<std::uint64_t, DevelopHistogram::binCount>, 3>;
    Counts total{};
    std::mutex totalLock;
    parallelForRows(h, threads, 64, [&](int first, int end) {
        Counts counts{};
        for (int y = first; y < end; ++y) {
            const uchar* px = pixels.constScanLine(y);
            for (int x = 0; x < w; ++x, px += 4) {
                ++counts[0][px[0]];
                ++counts[1][px[1]];
                ++counts[2][px[2]];
            }
        }
        std::lock_guard lock(totalLock);
        for (std::size_t c = 0; c < 3; ++c) {
            for (std::size_t i = 0; i < DevelopHistogram::binCount; ++i) {
                total[c][i] += counts[c][i];
            }
        }
    });

    const auto normalised = [](const std::array<std::uint64_t, DevelopHistogram::binCount>& counts) {
        QList<double> bins(DevelopHistogram::binCount, 0.0);
        const std::uint64_t most = *std::max_element(counts.begin(), counts.end());
        if (most == 0) {
            return bins;
        }
        for (std::size_t i = 0; i < counts.size(); ++i) {
            bins[qsizetype(i)] = std::clamp(double(counts[i]) / double(most), 0.0, 1.0);
        }
        return bins;
    };
    return DevelopHistogram{normalised(total[0]), normalised(total[1]), normalised(total[2])};
}

// MARK: Decoded-image cache

void DevelopRenderService::setDecodedImageCacheCapacity(int images) {
    std::lock_guard lock(cacheLock_);
    cacheCapacity_ = std::max(images, 0);
    while (int(decoded_.size()) > cacheCapacity_) {
        decoded_.pop_back();
    }
}

int DevelopRenderService::decodedImageCount() const {
    std::lock_guard lock(cacheLock_);
    return int(decoded_.size());
}

} // namespace tavrin
