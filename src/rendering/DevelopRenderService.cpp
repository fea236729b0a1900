#include "rendering/DevelopRenderService.h"

#include "rendering/DefaultLook.h"
#include "rendering/ImageDecoding.h"
#include "rendering/NativeExportServiceError.h"
#include "rendering/RenderSource.h"
#include "rendering/kernels/DevelopColorPass.h"
#include "rendering/kernels/DevelopExposurePass.h"
#include "rendering/kernels/DevelopLevelsPass.h"
#include "rendering/kernels/DevelopNoisePass.h"
#include "rendering/kernels/DevelopPresencePass.h"
#include "rendering/kernels/DevelopSharpenPass.h"
#include "rendering/kernels/DevelopTonePass.h"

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
inline void sampleBilinear(ConstImageView src, float x, float y, float* out) {
    const float maxX = float(src.width - 1);
    const float maxY = float(src.height - 1);
    x = x > 0 ? (x < maxX ? x : maxX) : 0; // also turns NaN into 0
    y = y > 0 ? (y < maxY ? y : maxY) : 0;
    const int x0 = static_cast<int>(x);
    const int y0 = static_cast<int>(y);
    const int x1 = std::min(x0 + 1, src.width - 1);
    const int y1 = std::min(y0 + 1, src.height - 1);
    const float fx = x - float(x0);
    const float fy = y - float(y0);
    const float* a = src.row(y0) + 4 * x0;
    const float* b = src.row(y0) + 4 * x1;
    const float* c = src.row(y1) + 4 * x0;
    const float* d = src.row(y1) + 4 * x1;
    for (int k = 0; k < 4; ++k) {
        const float top = a[k] + (b[k] - a[k]) * fx;
        const float bottom = c[k] + (d[k] - c[k]) * fx;
        out[k] = top + (bottom - top) * fy;
    }
}

// Rotates the picture counter-clockwise by `radians` about its centre and scales it just
// enough that the rotated picture covers the whole extent, so no empty corner shows. Only the
// region `rect` of the result is made (the crop that follows, or all of it), row by row:
// `emitRow(y, pixels)` gets each of its rows once (rect.width × 4 floats, valid during the call),
// from several threads.
template <class EmitRow>
void straightenRows(const RgbaImage& input, double radians, const PixelRect& rect, int threads, EmitRow&& emitRow) {
    const int w = input.width();
    const int h = input.height();
    if (w == 0 || h == 0 || rect.isEmpty()) {
        return;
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
    const float stepX = float(a00), stepY = float(a10);
    parallelForRows(rect.height, threads, 16, [&](int first, int end) {
        thread_local std::vector<float> row;
        row.resize(std::size_t(rect.width) * 4);
        for (int y = first; y < end; ++y) {
            const double qy = rect.y + y + 0.5 - cy;
            const double qx0 = rect.x + 0.5 - cx;
            // Source position of the row's first pixel; each step right adds (a00, a10).
            const float sx0 = float(cx + a00 * qx0 + a01 * qy - 0.5);
            const float sy0 = float(cy + a10 * qx0 + a11 * qy - 0.5);
            float* out = row.data();
            for (int x = 0; x < rect.width; ++x) {
                sampleBilinear(src, sx0 + stepX * float(x), sy0 + stepY * float(x), out + x * 4);
            }
            emitRow(y, static_cast<const float*>(out));
        }
    });
}

std::shared_ptr<RgbaImage> straighten(const RgbaImage& input, double radians, const PixelRect& rect, int threads) {
    auto output = RgbaImage::create(rect.width, rect.height);
    const std::size_t rowFloats = std::size_t(rect.width) * 4;
    straightenRows(input, radians, rect, threads,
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
         // A picture handed to the chain is display-referred already: the look lifts nothing,
         // exposes it and rolls off what the exposure pushes above white. A render takes this
         // step in its input instead (RenderSource), with the file's own look.
         const LookCurve curve = DefaultLook(0, a.exposureEV).curve();
         if (RgbaImage* owned = ownedByChain(image)) {
             service.exposurePass();
             DevelopExposurePass::render(owned->view(), owned->view(), curve, threads);
             return image;
         }
         return service.exposurePass().apply(image, curve, threads);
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

// The steps [begin, end) of the chain over the image.
RgbaImagePtr runChain(DevelopRenderService& service, RgbaImagePtr image, const DevelopAdjustments& a, int threads,
                      std::size_t begin, std::size_t end, double pixelScale) {
    for (std::size_t i = begin; i < end; ++i) {
        if (!kChain[i].isNeutral(a)) {
            image = kChain[i].run(service, image, a, threads, pixelScale);
        }
    }
    return image;
}

// A render's input has taken the exposure step already, through the file's look.
constexpr std::size_t kAfterExposure = 1;
static_assert(kChain[0].pass == DevelopPass::exposure);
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

namespace {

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

std::pair<DevelopRenderService::SourceKey, std::shared_ptr<const RenderSource>>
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

    std::shared_ptr<const RenderSource> kept = RenderSource::decode(path, allowHalfSize, threads);
    key.halfSize = kept->isHalfSize();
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
        inputs_.remove_if([&](const InputEntry& entry) {
            return std::none_of(sources_.begin(), sources_.end(),
                                [&](const SourceEntry& source) { return source.key == entry.key; });
        });
    }
    return {key, kept};
}

DevelopRenderService::Input DevelopRenderService::input(const QString& path, double temperatureOffsetK, double tint,
                                                        double exposureEV, int factor, int threads) {
    factor = std::max(factor, 1);
    const auto [key, kept] = source(path, factor >= 2, threads);
    {
        std::lock_guard lock(cacheLock_);
        for (auto it = inputs_.begin(); it != inputs_.end(); ++it) {
            if (it->key == key && it->temperatureOffsetK == temperatureOffsetK && it->tint == tint &&
                it->exposureEV == exposureEV && it->factor == factor) {
                inputs_.splice(inputs_.begin(), inputs_, it);
                return Input{inputs_.front().image, kept->fullWidth(), kept->fullHeight()};
            }
        }
    }

    const RgbaImagePtr image = kept->input(temperatureOffsetK, tint, exposureEV, factor, threads);
    std::lock_guard lock(cacheLock_);
    if (cacheCapacity_ > 0 &&
        std::any_of(sources_.begin(), sources_.end(), [&](const SourceEntry& entry) { return entry.key == key; })) {
        inputs_.remove_if([&](const InputEntry& entry) {
            return entry.key == key && entry.temperatureOffsetK == temperatureOffsetK && entry.tint == tint &&
                   entry.exposureEV == exposureEV && entry.factor == factor;
        });
        inputs_.push_front(InputEntry{key, temperatureOffsetK, tint, exposureEV, factor, image});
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
    return Input{image, kept->fullWidth(), kept->fullHeight()};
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
                    full = QSize(entry.source->fullWidth(), entry.source->fullHeight());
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

    const double exposureEV = isShowingOriginalRender ? 0 : adjustments.exposureEV;
    const Input in = input(asset.filePath, temperatureOffsetK, tint, exposureEV, factor, threads);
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
        const RgbaImagePtr image =
            runChain(*this, in.image, adjustments, threads, kAfterExposure, kSharpenStep, pixelScale);
        DevelopAdjustments sharpening = adjustments;
        sharpening.sharpenRadius = *scaledSharpenRadius(adjustments, pixelScale);
        result.image = renderSharpenedToSRGB8(*image, sharpening, threads);
    } else {
        const RgbaImagePtr image =
            runChain(*this, in.image, adjustments, threads, kAfterExposure, std::size(kChain), pixelScale);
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
    RgbaImagePtr image = runChain(*this, input, a, threads, 0, std::size(kChain), pixelScale);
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
    const SRGBEncodeTable& encode = srgbEncodeTable();
    const qsizetype stride = out.bytesPerLine();
    uchar* bits = out.bits();
    if (a.angleDegrees != 0) {
        // The straightened rows go straight into the 8-bit picture: no full-size copy of them.
        try {
            straightenRows(image, a.angleDegrees * std::numbers::pi / 180.0, rect, threads,
                           [&](int y, const float* pixels) { encodeRowSRGB8(pixels, bits + y * stride, rect.width, encode); });
        } catch (const std::bad_alloc&) {
            throw NativeExportServiceError::outputImageUnavailable(straightenFilterPath());
        }
        return out;
    }
    const ConstImageView src = image.view();
    parallelForRows(rect.height, threads, 32, [&](int first, int end) {
        for (int y = first; y < end; ++y) {
            encodeRowSRGB8(src.row(rect.y + y) + std::ptrdiff_t(rect.x) * 4, bits + y * stride, rect.width, encode);
        }
    });
    return out;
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
    while (int(sources_.size()) > cacheCapacity_) {
        sources_.pop_back();
    }
    if (cacheCapacity_ == 0) {
        inputs_.clear();
    }
}

int DevelopRenderService::decodedImageCount() const {
    std::lock_guard lock(cacheLock_);
    return int(sources_.size());
}

} // namespace tavrin
