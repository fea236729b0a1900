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
#include "rendering/kernels/GeometryRows.h"

#include <QColorSpace>
#include <QFileInfo>
#include <QSize>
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

// Kept decodes: four 24-megapixel camera decodes; a larger camera keeps only its latest.
constexpr std::size_t kDecodedCacheBytes = std::size_t(800) << 20;
// Chain inputs made from them: a full-size one of the latest balance with the reduced ones of the
// canvas beside it.
constexpr int kKeptInputs = 3;
constexpr std::size_t kKeptInputBytes = std::size_t(480) << 20;

std::size_t imageBytes(const RgbaImage& image) {
    return std::size_t(image.width()) * std::size_t(image.height()) * 4 * sizeof(float);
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

std::shared_ptr<RgbaImage> straighten(const RgbaImage& input, double radians, const PixelRect& rect, int threads) {
    auto output = RgbaImage::create(rect.width, rect.height);
    const std::size_t rowFloats = std::size_t(rect.width) * 4;
    straightenRows(input.view(), radians, rect, threads,
                   [&](int y, const float* pixels) { std::copy_n(pixels, rowFloats, output->row(y)); });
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

// One step of the develop chain: its pass, the pass's neutral test, and the run on a picture of
// `pixelScale` pixels per full-size pixel (1 at full resolution; radii scale with it).
struct ChainStep {
    DevelopPass pass;
    bool (*isNeutral)(const DevelopAdjustments&);
    RgbaImagePtr (*run)(DevelopRenderService&, const RgbaImagePtr&, const DevelopAdjustments&, int threads,
                        double pixelScale);
};

// The sharpening radius on a picture of `pixelScale`; none when sharpening that fine would not
// show at that size (a radius below the pass's smallest).
std::optional<double> scaledSharpenRadius(const DevelopAdjustments& a, double pixelScale) {
    if (pixelScale >= 1) {
        return a.sharpenRadius;
    }
    const double radius = a.sharpenRadius * pixelScale;
    if (!(radius >= 0.3)) {
        return std::nullopt;
    }
    return radius;
}

// The chain's own intermediate picture, which nobody else holds, may take a pointwise pass's
// result in place: no new full-size picture for it. None for a picture someone else holds (the
// chain's input, a caller's).
RgbaImage* ownedByChain(const RgbaImagePtr& image) {
    if (image && image.use_count() == 1 && !image->extent().isEmpty() && image->extent().x == 0 &&
        image->extent().y == 0) {
        return const_cast<RgbaImage*>(image.get());
    }
    return nullptr;
}

// The chain, in order. A step runs only when its values are not neutral; a skipped pass's
// object is not even created.
constexpr ChainStep kChain[] = {
    {DevelopPass::exposure, neutralValues<ExposureValues>,
     [](DevelopRenderService& service, const RgbaImagePtr& image, const DevelopAdjustments& a, int threads, double) {
         if (RgbaImage* owned = ownedByChain(image)) {
             service.exposurePass();
             DevelopExposurePass::render(owned->view(), owned->view(), ExposureParameters::fromExposure(a.exposureEV),
                                         threads);
             return image;
         }
         return service.exposurePass().apply(image, a.exposureEV, threads);
     }},
    {DevelopPass::tone, neutralValues<ToneValues>,
     [](DevelopRenderService& service, const RgbaImagePtr& image, const DevelopAdjustments& a, int threads,
        double pixelScale) {
         if (RgbaImage* owned = ownedByChain(image)) {
             service.tonePass();
             ToneParameters parameters = ToneParameters::fromAdjustments(a.highlights, a.shadows);
             if (pixelScale < 1) {
                 parameters.maskSigma = DevelopTonePass::kMaskSigma * pixelScale;
             }
             try {
                 DevelopTonePass::render(owned->view(), owned->view(), parameters, threads);
             } catch (const std::bad_alloc&) {
                 throw DevelopTonePassError(DevelopPassErrorCase::passUnavailable);
             }
             return image;
         }
         if (pixelScale < 1) {
             return service.tonePass().applyScaled(image, a.highlights, a.shadows, pixelScale, threads);
         }
         return service.tonePass().apply(image, a, threads);
     }},
    {DevelopPass::levels, neutralValues<LevelsValues>,
     [](DevelopRenderService& service, const RgbaImagePtr& image, const DevelopAdjustments& a, int threads, double) {
         if (RgbaImage* owned = ownedByChain(image)) {
             service.levelsPass();
             DevelopLevelsPass::render(owned->view(), owned->view(), LevelsParameters::fromAdjustments(a.blacks, a.whites),
                                       threads);
             return image;
         }
         return service.levelsPass().apply(image, a.blacks, a.whites, threads);
     }},
    {DevelopPass::color, neutralValues<ColorValues>,
     [](DevelopRenderService& service, const RgbaImagePtr& image, const DevelopAdjustments& a, int threads, double) {
         if (RgbaImage* owned = ownedByChain(image)) {
             service.colorPass();
             const ContrastCurve curve =
                 ContrastCurve::build(DevelopColorPass::meanLuminance(owned->view(), threads), a.contrast);
             DevelopColorPass::render(owned->view(), owned->view(), curve.samples.data(),
                                      ColorParameters{static_cast<float>(a.saturation)}, threads);
             return image;
         }
         return service.colorPass().apply(image, a.contrast, a.saturation, threads);
     }},
    {DevelopPass::noise, neutralValues<NoiseValues>,
     [](DevelopRenderService& service, const RgbaImagePtr& image, const DevelopAdjustments& a, int threads, double) {
         return service.noisePass().apply(image, a.luminanceNoiseReduction, a.colorNoiseReduction, threads);
     }},
    {DevelopPass::sharpen, neutralValues<SharpenValues>,
     [](DevelopRenderService& service, const RgbaImagePtr& image, const DevelopAdjustments& a, int threads,
        double pixelScale) {
         const std::optional<double> radius = scaledSharpenRadius(a, pixelScale);
         if (!radius) {
             return image;
         }
         PassTexture sharpened =
             service.sharpenPass().renderTexture(image, a.sharpening, *radius, a.sharpenDetail, a.sharpenMask, threads);
         if (!sharpened.texture) {
             throw NativeExportServiceError::imageCreationFailed();
         }
         return std::move(sharpened.texture);
     }},
    {DevelopPass::presence, neutralValues<PresenceValues>,
     [](DevelopRenderService& service, const RgbaImagePtr& image, const DevelopAdjustments& a, int threads,
        double pixelScale) {
         if (pixelScale < 1) {
             return service.presencePass().applyScaled(image, a.texture, a.clarity, pixelScale, threads);
         }
         return service.presencePass().apply(image, a.texture, a.clarity, threads);
     }},
};

// The steps [0, end) of the chain over the image.
RgbaImagePtr runChain(DevelopRenderService& service, RgbaImagePtr image, const DevelopAdjustments& a, int threads,
                      std::size_t end, double pixelScale) {
    for (std::size_t i = 0; i < end; ++i) {
        if (!kChain[i].isNeutral(a)) {
            image = kChain[i].run(service, image, a, threads, pixelScale);
        }
    }
    return image;
}

constexpr std::size_t kSharpenStep = 5;
static_assert(kChain[kSharpenStep].pass == DevelopPass::sharpen);

// Whether the sharpen pass is the last pass the adjustments run and their geometry changes
// nothing: then the sharpened rows can go straight into the 8-bit picture.
bool sharpenEndsTheRender(const DevelopAdjustments& a, bool applyCrop, double pixelScale) {
    if (kChain[kSharpenStep].isNeutral(a) || !scaledSharpenRadius(a, pixelScale)) {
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

// MARK: Kept decodes

// What a kept decode of a file holds.
struct DevelopRenderService::Source {
    // A three-colour camera file in its own colours at the as-shot balance.
    std::optional<RawCameraDecode> camera;
    // An ordinary image as chain pixels at its stored balance.
    RgbaImagePtr ordinary;
    // A camera file of other colours, decoded at each balance by the decoder itself: only its
    // inputs are kept.
    bool decodedPerBalance = false;
    RawColorInfo color;
    int width = 0; // of the kept picture
    int height = 0;
    int fullWidth = 0; // of the upright full-resolution picture
    int fullHeight = 0;

    std::size_t bytes() const {
        if (camera) {
            return std::size_t(camera->width) * std::size_t(camera->height) * 4 * sizeof(quint16);
        }
        return ordinary ? imageBytes(*ordinary) : 0;
    }
};

namespace {

// The multipliers of the as-shot balance moved by the offsets; none without offsets. The
// decoder's as-shot values are single precision: each sum is made in double and stored in
// single precision again.
std::optional<std::array<float, 4>> offsetMultipliers(const RawColorInfo& color, double temperatureOffsetK,
                                                      double tint) {
    if (temperatureOffsetK == 0 && tint == 0) {
        return std::nullopt;
    }
    const WhiteBalanceSetting asShot = whiteBalanceForMultipliers(color, color.asShotMultipliers);
    WhiteBalanceSetting target;
    target.temperature = static_cast<float>(double(static_cast<float>(asShot.temperature)) + temperatureOffsetK);
    target.tint = static_cast<float>(double(static_cast<float>(asShot.tint)) + tint);
    return multipliersForWhiteBalance(color, target);
}

// A camera decode at its full size, at a balance.
RgbaImagePtr cameraInput(const RawCameraDecode& decode, const CameraToLinear& conversion, int threads) {
    auto image = RgbaImage::create(decode.width, decode.height);
    const ImageView out = image->view();
    parallelForRows(decode.height, threads, minRowsForWidth(decode.width), [&](int first, int end) {
        for (int y = first; y < end; ++y) {
            conversion.convert(decode.row(y), out.row(y), decode.width);
        }
    });
    return image;
}

// A camera decode reduced by a whole factor, still in the camera's colours (0…1): each pixel the
// mean of its block, partial blocks at the edges over the pixels they have.
RgbaImagePtr reducedCameraImage(const RawCameraDecode& decode, int factor, int threads) {
    const int width = (decode.width + factor - 1) / factor;
    const int height = (decode.height + factor - 1) / factor;
    auto image = RgbaImage::create(width, height);
    const ImageView out = image->view();
    parallelForRows(height, threads, 4, [&](int first, int end) {
        for (int y = first; y < end; ++y) {
            float* sums = out.row(y);
            std::fill_n(sums, std::size_t(width) * 4, 0.0f);
            const int top = y * factor;
            const int bottom = std::min(top + factor, decode.height);
            for (int sy = top; sy < bottom; ++sy) {
                const quint16* in = decode.row(sy);
                for (int x = 0; x < width; ++x) {
                    const int right = std::min(x * factor + factor, decode.width);
                    float r = 0, g = 0, b = 0;
                    for (int sx = x * factor; sx < right; ++sx) {
                        r += in[4 * sx];
                        g += in[4 * sx + 1];
                        b += in[4 * sx + 2];
                    }
                    sums[4 * x] += r;
                    sums[4 * x + 1] += g;
                    sums[4 * x + 2] += b;
                }
            }
            for (int x = 0; x < width; ++x) {
                const int count = (bottom - top) * (std::min(x * factor + factor, decode.width) - x * factor);
                const float unit = 1.0f / (65535.0f * float(count));
                sums[4 * x] *= unit;
                sums[4 * x + 1] *= unit;
                sums[4 * x + 2] *= unit;
                sums[4 * x + 3] = 1.0f;
            }
        }
    });
    return image;
}

// A reduced camera image at a balance.
RgbaImagePtr convertedCameraImage(const RgbaImage& camera, const CameraToLinear& conversion, int threads) {
    auto image = RgbaImage::create(camera.width(), camera.height());
    const ImageView out = image->view();
    parallelForRows(camera.height(), threads, minRowsForWidth(camera.width()), [&](int first, int end) {
        for (int y = first; y < end; ++y) {
            conversion.convert(camera.row(y), out.row(y), camera.width());
        }
    });
    return image;
}

// A chain image reduced by a whole factor, each channel (alpha too) the mean of its block, and
// its colours multiplied by the gains.
RgbaImagePtr reducedImage(const RgbaImage& input, int factor, const std::array<float, 3>& gains, int threads) {
    const int width = (input.width() + factor - 1) / factor;
    const int height = (input.height() + factor - 1) / factor;
    auto image = RgbaImage::create(width, height);
    const ImageView out = image->view();
    parallelForRows(height, threads, 4, [&](int first, int end) {
        for (int y = first; y < end; ++y) {
            float* dst = out.row(y);
            std::fill_n(dst, std::size_t(width) * 4, 0.0f);
            const int top = y * factor;
            const int bottom = std::min(top + factor, input.height());
            for (int sy = top; sy < bottom; ++sy) {
                const float* in = input.row(sy);
                for (int x = 0; x < width; ++x) {
                    const int right = std::min(x * factor + factor, input.width());
                    for (int sx = x * factor; sx < right; ++sx) {
                        for (int c = 0; c < 4; ++c) {
                            dst[4 * x + c] += in[4 * sx + c];
                        }
                    }
                }
            }
            for (int x = 0; x < width; ++x) {
                const int count = (bottom - top) * (std::min(x * factor + factor, input.width()) - x * factor);
                const float unit = 1.0f / float(count);
                dst[4 * x] *= unit * gains[0];
                dst[4 * x + 1] *= unit * gains[1];
                dst[4 * x + 2] *= unit * gains[2];
                dst[4 * x + 3] *= unit;
            }
        }
    });
    return image;
}

// The chain image with its colours multiplied by the gains.
RgbaImagePtr gainedImage(const RgbaImagePtr& input, const std::array<float, 3>& gains, int threads) {
    if (gains == std::array<float, 3>{1, 1, 1}) {
        return input;
    }
    auto image = RgbaImage::create(input->width(), input->height());
    const ImageView out = image->view();
    parallelForRows(input->height(), threads, minRowsForWidth(input->width()), [&](int first, int end) {
        for (int y = first; y < end; ++y) {
            const float* in = input->row(y);
            float* dst = out.row(y);
            for (int x = 0; x < input->width(); ++x) {
                dst[4 * x] = in[4 * x] * gains[0];
                dst[4 * x + 1] = in[4 * x + 1] * gains[1];
                dst[4 * x + 2] = in[4 * x + 2] * gains[2];
                dst[4 * x + 3] = in[4 * x + 3];
            }
        }
    });
    return image;
}

// The pixel size of the full render of a picture of the given size: crop applied unless it is
// edited or the original is shown (straightening keeps the size).
QSize fullRenderSize(int width, int height, const DevelopAdjustments& a, bool isShowingOriginalRender,
                     bool isEditingCrop) {
    if (isShowingOriginalRender || isEditingCrop || a.cropRect.isFull()) {
        return QSize(width, height);
    }
    const PixelRect rect = cropPixels(width, height, a.cropRect);
    return rect.isEmpty() ? QSize(width, height) : QSize(rect.width, rect.height);
}

} // namespace

std::pair<DevelopRenderService::SourceKey, std::shared_ptr<const DevelopRenderService::Source>>
DevelopRenderService::source(const QString& path, bool allowHalfSize, int threads) {
    const QFileInfo info(path);
    if (path.isEmpty() || !info.isFile()) {
        throw NativeExportServiceError::rawFilterUnavailable(path);
    }
    SourceKey key{info.absoluteFilePath(), info.lastModified().toMSecsSinceEpoch(), info.size(), false};
    {
        std::lock_guard lock(cacheLock_);
        for (const bool half : {false, true}) {
            if (half && !allowHalfSize) {
                continue;
            }
            SourceKey wanted = key;
            wanted.halfSize = half;
            for (auto it = sources_.begin(); it != sources_.end(); ++it) {
                if (it->key == wanted) {
                    sources_.splice(sources_.begin(), sources_, it);
                    return {wanted, sources_.front().source};
                }
            }
        }
    }

    bool camera = false;
    try {
        camera = isCameraRawFile(path);
    } catch (const ImageDecodingError&) {
        throw NativeExportServiceError::rawFilterUnavailable(path);
    }
    auto decoded = std::make_shared<Source>();
    try {
        if (!camera) {
            // Ordinary images take the same road as camera files, as on export.
            decoded->ordinary = chainImageFromOrdinary(decodeOrdinaryImageOnRawRoad(path, ImageOrientation::upright),
                                                       {1, 1, 1}, threads);
            decoded->width = decoded->fullWidth = decoded->ordinary->width();
            decoded->height = decoded->fullHeight = decoded->ordinary->height();
        } else {
            const RawImageInfo header = readRawInfo(path);
            decoded->color = header.color;
            const bool swap = header.orientation >= 5 && header.orientation <= 8;
            decoded->fullWidth = swap ? header.height : header.width;
            decoded->fullHeight = swap ? header.width : header.height;
            if (header.color.colors == 3) {
                RawDecodeSettings settings;
                settings.threads = threads;
                settings.halfSize = allowHalfSize;
                key.halfSize = allowHalfSize;
                // The memory of the decode and of the render after it is made ready beside the
                // decoder's reading of the file, when no kept buffer fits.
                std::jthread preparing;
                decoded->camera = decodeRawFileCamera(
                    path, ImageOrientation::upright, settings, [&preparing, threads](int width, int height) {
                        const size_t pixels = size_t(std::max(width, 0)) * size_t(std::max(height, 0));
                        preparing = std::jthread([pixels, threads] {
                            try {
                                ImageBufferPool::shared().prepare(pixels * 2, threads); // the 16-bit decode
                                ImageBufferPool::shared().prepare(pixels * 4, threads); // the chain's input
                                ImageBufferPool::shared().prepare(pixels, threads);     // the 8-bit picture
                            } catch (const std::bad_alloc&) {
                                // The render asks for its memory again and reports the shortage itself.
                            }
                        });
                    });
                if (preparing.joinable()) {
                    preparing.join();
                }
                decoded->width = decoded->camera->width;
                decoded->height = decoded->camera->height;
                if (!allowHalfSize) {
                    // The decoded size wins over the header's (cameras with non-square pixels).
                    decoded->fullWidth = decoded->width;
                    decoded->fullHeight = decoded->height;
                }
            } else {
                decoded->decodedPerBalance = true;
                decoded->width = decoded->fullWidth;
                decoded->height = decoded->fullHeight;
            }
        }
    } catch (const RawOpenError&) {
        throw NativeExportServiceError::rawFilterUnavailable(path);
    } catch (const ImageDecodingError&) {
        throw NativeExportServiceError::outputImageUnavailable(path);
    } catch (const std::bad_alloc&) {
        throw NativeExportServiceError::outputImageUnavailable(path);
    }
    if (decoded->width < 1 || decoded->height < 1) {
        throw NativeExportServiceError::outputImageUnavailable(path);
    }

    std::shared_ptr<const Source> kept = decoded;
    std::lock_guard lock(cacheLock_);
    if (cacheCapacity_ > 0) {
        // Another render may have decoded the same picture meanwhile: keep one copy.
        sources_.remove_if([&](const SourceEntry& entry) { return entry.key == key; });
        // A full decode makes a kept half-size one of the same file unnecessary.
        if (!key.halfSize) {
            SourceKey half = key;
            half.halfSize = true;
            sources_.remove_if([&](const SourceEntry& entry) { return entry.key == half; });
        }
        sources_.push_front(SourceEntry{key, kept});
        std::size_t bytes = 0;
        int count = 0;
        for (auto it = sources_.begin(); it != sources_.end();) {
            bytes += it->source->bytes();
            ++count;
            // The latest decode always stays.
            if (it != sources_.begin() && (count > cacheCapacity_ || bytes > kDecodedCacheBytes)) {
                it = sources_.erase(it);
            } else {
                ++it;
            }
        }
        // Inputs of files no longer kept go too.
        const auto gone = [&](const SourceKey& entryKey) {
            return std::none_of(sources_.begin(), sources_.end(),
                                [&](const SourceEntry& source) { return source.key == entryKey; });
        };
        inputs_.remove_if([&](const InputEntry& entry) { return gone(entry.key); });
        reducedCameras_.remove_if([&](const ReducedCamera& entry) { return gone(entry.key); });
    }
    return {key, kept};
}

DevelopRenderService::Input DevelopRenderService::input(const QString& path, double temperatureOffsetK, double tint,
                                                        int factor, int threads) {
    factor = std::max(factor, 1);
    const auto [key, kept] = source(path, factor >= 2, threads);
    const Source& source = *kept;
    // The reduction from the kept picture: a half-size decode has done a factor of two already.
    const int reduction = key.halfSize ? std::max(1, factor / 2) : factor;
    {
        std::lock_guard lock(cacheLock_);
        for (auto it = inputs_.begin(); it != inputs_.end(); ++it) {
            if (it->key == key && it->temperatureOffsetK == temperatureOffsetK && it->tint == tint &&
                it->factor == reduction) {
                inputs_.splice(inputs_.begin(), inputs_, it);
                return Input{inputs_.front().image, source.fullWidth, source.fullHeight};
            }
        }
    }

    RgbaImagePtr image;
    try {
        if (source.camera) {
            const CameraToLinear conversion = CameraToLinear::forDecode(
                *source.camera, offsetMultipliers(source.color, temperatureOffsetK, tint));
            if (reduction == 1) {
                image = cameraInput(*source.camera, conversion, threads);
            } else {
                // The reduction is kept, so that a white-balance drag converts only the small
                // picture for each frame.
                image = convertedCameraImage(*reducedCamera(key, *source.camera, reduction, threads), conversion,
                                             threads);
            }
        } else if (source.ordinary) {
            const std::array<float, 3> gains = ordinaryWhiteBalanceGains(temperatureOffsetK, tint);
            image = reduction == 1 ? gainedImage(source.ordinary, gains, threads)
                                   : reducedImage(*source.ordinary, reduction, gains, threads);
        } else {
            image = decodeCamera(path, temperatureOffsetK, tint, threads);
            if (reduction > 1) {
                image = reducedImage(*image, reduction, {1, 1, 1}, threads);
            }
        }
    } catch (const RawOpenError&) {
        throw NativeExportServiceError::rawFilterUnavailable(path);
    } catch (const ImageDecodingError&) {
        throw NativeExportServiceError::outputImageUnavailable(path);
    } catch (const std::bad_alloc&) {
        throw NativeExportServiceError::outputImageUnavailable(path);
    }
    if (!image || image->extent().isEmpty()) {
        throw NativeExportServiceError::outputImageUnavailable(path);
    }

    std::lock_guard lock(cacheLock_);
    if (cacheCapacity_ > 0 &&
        std::any_of(sources_.begin(), sources_.end(), [&](const SourceEntry& entry) { return entry.key == key; })) {
        inputs_.remove_if([&](const InputEntry& entry) {
            return entry.key == key && entry.temperatureOffsetK == temperatureOffsetK && entry.tint == tint &&
                   entry.factor == reduction;
        });
        inputs_.push_front(InputEntry{key, temperatureOffsetK, tint, reduction, image});
        std::size_t bytes = 0;
        int count = 0;
        for (auto it = inputs_.begin(); it != inputs_.end();) {
            bytes += imageBytes(*it->image);
            ++count;
            if (it != inputs_.begin() && (count > kKeptInputs || bytes > kKeptInputBytes)) {
                it = inputs_.erase(it);
            } else {
                ++it;
            }
        }
    }
    return Input{image, source.fullWidth, source.fullHeight};
}

RgbaImagePtr DevelopRenderService::reducedCamera(const SourceKey& key, const RawCameraDecode& decode, int factor,
                                                 int threads) {
    {
        std::lock_guard lock(cacheLock_);
        for (auto it = reducedCameras_.begin(); it != reducedCameras_.end(); ++it) {
            if (it->key == key && it->factor == factor) {
                reducedCameras_.splice(reducedCameras_.begin(), reducedCameras_, it);
                return reducedCameras_.front().image;
            }
        }
    }
    RgbaImagePtr image = reducedCameraImage(decode, factor, threads);
    std::lock_guard lock(cacheLock_);
    if (cacheCapacity_ > 0) {
        reducedCameras_.remove_if([&](const ReducedCamera& entry) { return entry.key == key && entry.factor == factor; });
        reducedCameras_.push_front(ReducedCamera{key, factor, image});
        while (reducedCameras_.size() > 2) {
            reducedCameras_.pop_back();
        }
    }
    return image;
}

// MARK: Rendering

DevelopRenderResult DevelopRenderService::renderImage(const LibraryAsset& asset, const DevelopAdjustments& adjustments,
                                                      bool isShowingOriginalRender, bool isEditingCrop) {
    return render(asset, adjustments, isShowingOriginalRender, isEditingCrop, QSize());
}

DevelopRenderResult DevelopRenderService::renderImage(const LibraryAsset& asset, const DevelopAdjustments& adjustments,
                                                      bool isShowingOriginalRender, bool isEditingCrop,
                                                      QSize maximumSize) {
    return render(asset, adjustments, isShowingOriginalRender, isEditingCrop, maximumSize);
}

DevelopRenderResult DevelopRenderService::render(const LibraryAsset& asset, const DevelopAdjustments& adjustments,
                                                 bool isShowingOriginalRender, bool isEditingCrop, QSize maximumSize) {
    // A full render asked for again (the files of the edit the canvas shows) is the one made,
    // or the one under way.
    if (!maximumSize.isEmpty()) {
        return renderUnkept(asset, adjustments, isShowingOriginalRender, isEditingCrop, maximumSize);
    }
    const QFileInfo info(asset.filePath);
    if (!info.isFile()) {
        return renderUnkept(asset, adjustments, isShowingOriginalRender, isEditingCrop, maximumSize);
    }
    const FullRenderKey key{
        SourceKey{info.absoluteFilePath(), info.lastModified().toMSecsSinceEpoch(), info.size(), false}, adjustments,
        isShowingOriginalRender, isEditingCrop};
    std::promise<DevelopRenderResult> promise;
    for (;;) {
        std::unique_lock lock(cacheLock_);
        if (lastFullRender_ && lastFullRender_->key == key) {
            return lastFullRender_->result;
        }
        const auto underWay = std::find_if(rendersUnderWay_.begin(), rendersUnderWay_.end(),
                                           [&](const RenderUnderWay& render) { return render.key == key; });
        if (underWay == rendersUnderWay_.end()) {
            rendersUnderWay_.push_back(RenderUnderWay{key, promise.get_future().share()});
            break;
        }
        const std::shared_future<DevelopRenderResult> result = underWay->result;
        lock.unlock();
        try {
            return result.get(); // its error, when it fails
        } catch (const RowWorkCancelled&) {
            // Its caller stopped it: this one still wants the picture.
        }
    }
    DevelopRenderResult result;
    std::exception_ptr failure;
    try {
        result = renderUnkept(asset, adjustments, isShowingOriginalRender, isEditingCrop, maximumSize);
    } catch (...) {
        failure = std::current_exception();
    }
    {
        std::lock_guard lock(cacheLock_);
        rendersUnderWay_.remove_if([&](const RenderUnderWay& render) { return render.key == key; });
        if (!failure && cacheCapacity_ > 0) {
            lastFullRender_ = KeptRender{key, result};
        }
    }
    if (failure) {
        promise.set_exception(failure);
        std::rethrow_exception(failure);
    }
    promise.set_value(result);
    return result;
}

DevelopRenderResult DevelopRenderService::renderUnkept(const LibraryAsset& asset, const DevelopAdjustments& adjustments,
                                                       bool isShowingOriginalRender, bool isEditingCrop,
                                                       QSize maximumSize) {
    const int threads = resolveThreads(kAllPassThreads);
    const double temperatureOffsetK = isShowingOriginalRender ? 0 : adjustments.temperatureOffsetK;
    const double tint = isShowingOriginalRender ? 0 : adjustments.tint;

    int factor = 1;
    if (maximumSize.width() > 0 && maximumSize.height() > 0) {
        // The full size from the kept decode when there is one, else from the file's header.
        QSize full;
        {
            const QFileInfo info(asset.filePath);
            std::lock_guard lock(cacheLock_);
            for (const SourceEntry& entry : sources_) {
                if (entry.key.path == info.absoluteFilePath() &&
                    entry.key.modifiedMs == info.lastModified().toMSecsSinceEpoch() && entry.key.size == info.size()) {
                    full = QSize(entry.source->fullWidth, entry.source->fullHeight);
                    break;
                }
            }
        }
        if (full.isEmpty()) {
            try {
                const ImageHeader header = readImageHeader(asset.filePath, ImageOrientation::upright);
                full = QSize(header.width, header.height);
            } catch (const ImageDecodingError&) {
                // The decode below reports what is wrong with the file.
            }
        }
        if (!full.isEmpty()) {
            const QSize shown = fullRenderSize(full.width(), full.height(), adjustments, isShowingOriginalRender,
                                               isEditingCrop);
            const double across = double(shown.width()) / maximumSize.width();
            const double down = double(shown.height()) / maximumSize.height();
            factor = std::max(1, int(std::floor(std::min(across, down))));
        }
    }

    const Input in = input(asset.filePath, temperatureOffsetK, tint, factor, threads);
    const double pixelScale = in.fullWidth > 0 ? std::min(1.0, double(in.image->width()) / in.fullWidth) : 1.0;
    DevelopRenderResult result;
    const QSize fullSize =
        fullRenderSize(in.fullWidth, in.fullHeight, adjustments, isShowingOriginalRender, isEditingCrop);
    result.fullWidth = fullSize.width();
    result.fullHeight = fullSize.height();
    if (isShowingOriginalRender) {
        result.image = renderToSRGB8(*in.image, threads);
    } else if (sharpenEndsTheRender(adjustments, !isEditingCrop, pixelScale) && !in.image->extent().isEmpty()) {
        // The common case, the default adjustments among them: no full-size copy of the
        // sharpened picture is made only to be converted.
        const RgbaImagePtr image = runChain(*this, in.image, adjustments, threads, kSharpenStep, pixelScale);
        DevelopAdjustments sharpening = adjustments;
        sharpening.sharpenRadius = *scaledSharpenRadius(adjustments, pixelScale);
        result.image = renderSharpenedToSRGB8(*image, sharpening, threads);
    } else {
        const RgbaImagePtr image = runChain(*this, in.image, adjustments, threads, std::size(kChain), pixelScale);
        result.image = renderGeometryToSRGB8(*image, adjustments, !isEditingCrop, threads);
    }
    result.width = result.image.width();
    result.height = result.image.height();
    result.scale = result.fullWidth > 0 ? double(result.width) / result.fullWidth : 1.0;
    return result;
}

RgbaImagePtr DevelopRenderService::applyAdjustments(const RgbaImagePtr& input, const DevelopAdjustments& a,
                                                    bool applyCrop, int threads) {
    return runChainScaled(input, a, applyCrop, resolveThreads(threads), 1.0);
}

RgbaImagePtr DevelopRenderService::runChainScaled(const RgbaImagePtr& input, const DevelopAdjustments& a,
                                                  bool applyCrop, int threads, double pixelScale) {
    if (!input) {
        throw std::invalid_argument("applyAdjustments needs an image");
    }
    RgbaImagePtr image = runChain(*this, input, a, threads, std::size(kChain), pixelScale);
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
    // Straightening keeps the picture's size, so the crop's pixels are known before it runs.
    PixelRect rect{0, 0, input->width(), input->height()};
    if (applyCrop && !a.cropRect.isFull()) {
        const PixelRect cropped = cropPixels(input->width(), input->height(), a.cropRect);
        if (!cropped.isEmpty()) {
            rect = cropped;
        }
    }
    if (a.angleDegrees != 0) {
        try {
            // Only the part of the straightened picture that the crop keeps is made.
            return straighten(*input, a.angleDegrees * std::numbers::pi / 180.0, rect, threads);
        } catch (const std::bad_alloc&) {
            throw NativeExportServiceError::outputImageUnavailable(straightenFilterPath());
        }
    }
    if (rect == PixelRect{0, 0, input->width(), input->height()}) {
        return std::nullopt;
    }
    return cropImage(*input, rect, threads);
}

QImage DevelopRenderService::renderGeometryToSRGB8(const RgbaImage& image, const DevelopAdjustments& a,
                                                   bool applyCrop, int threads) {
    PixelRect rect{0, 0, image.width(), image.height()};
    if (applyCrop && !a.cropRect.isFull()) {
        const PixelRect cropped = cropPixels(image.width(), image.height(), a.cropRect);
        if (!cropped.isEmpty()) {
            rect = cropped;
        }
    }
    QImage out = makeRenderedImage(rect.width, rect.height);
    const qsizetype stride = out.bytesPerLine();
    uchar* bits = out.bits();
    if (a.angleDegrees != 0) {
        // The straightened rows go straight into the 8-bit picture: no full-size copy of them.
        try {
            straightenRows(image.view(), a.angleDegrees * std::numbers::pi / 180.0, rect, threads,
                           [&](int y, const float* pixels) { encodeRowSRGB8(pixels, bits + y * stride, rect.width); });
        } catch (const std::bad_alloc&) {
            throw NativeExportServiceError::outputImageUnavailable(straightenFilterPath());
        }
        return out;
    }
    const ConstImageView src = image.view();
    parallelForRows(rect.height, threads, 32, [&](int first, int end) {
        for (int y = first; y < end; ++y) {
            encodeRowSRGB8(src.row(rect.y + y) + std::ptrdiff_t(rect.x) * 4, bits + y * stride, rect.width);
        }
    });
    return out;
}

QImage DevelopRenderService::renderToSRGB8(const RgbaImage& image, int threads) {
    const int w = image.width();
    const int h = image.height();
    QImage out = makeRenderedImage(w, h);
    const ConstImageView src = image.view();
    const qsizetype stride = out.bytesPerLine();
    uchar* bits = out.bits();
    parallelForRows(h, threads <= 0 ? kAllPassThreads : threads, 32, [&](int first, int end) {
        for (int y = first; y < end; ++y) {
            encodeRowSRGB8(src.row(y), bits + y * stride, w);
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
    const qsizetype stride = out.bytesPerLine();
    uchar* bits = out.bits();
    const auto parameters =
        SharpenParameters::fromAdjustments(a.sharpening, a.sharpenRadius, a.sharpenDetail, a.sharpenMask, w, h);
    try {
        DevelopSharpenPass::render(image.view(), parameters, threads, [&](int y, const float* row) {
            encodeRowSRGB8(row, bits + y * stride, w);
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
    while (int(sources_.size()) > cacheCapacity_) {
        sources_.pop_back();
    }
    if (cacheCapacity_ == 0) {
        inputs_.clear();
        reducedCameras_.clear();
        lastFullRender_.reset();
    }
}

int DevelopRenderService::decodedImageCount() const {
    std::lock_guard lock(cacheLock_);
    return int(sources_.size());
}

} // namespace tavrin
