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

template <class Values>
bool neutralValues(const DevelopAdjustments& adjustments) {
    return Values::fromAdjustments(adjustments).isNeutral();
}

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

// Where a step of the chain runs.
enum class ChainStage {
    input,    // made per pixel in one go: RenderSource for a file, exposedPicture for a picture
    pass,     // a pass object over the picture, only when its values are not neutral
    geometry, // straighten, then crop (applyGeometry; on a render, with the 8-bit encoding)
};

// One step of the develop chain: where it runs and, for a pass, the pass's neutral test and its
// run on a picture of `pixelScale` pixels per full-size pixel (1 at full resolution; radii scale
// with it).
struct ChainStep {
    DevelopStep step;
    ChainStage stage;
    bool (*isNeutral)(const DevelopAdjustments&) = nullptr;
    RgbaImagePtr (*run)(DevelopRenderService&, const RgbaImagePtr&, const DevelopAdjustments&, int threads,
                        double pixelScale) = nullptr;
};

// The develop chain: every road's render runs these steps in this order (the canvas, its drag
// frames and histogram, the cache files of an edit, Learn's renders, and, at neutral values, the
// 8-bit decode of a camera file). The input steps are one conversion per pixel: a camera file is
// decoded once and kept in its own colours, then balanced, exposed and given its look by
// CameraToLinear (RenderSource::input); an ordinary image the same way from its stored light.
constexpr ChainStep kChain[] = {
    {DevelopStep::decode, ChainStage::input},
    {DevelopStep::whiteBalance, ChainStage::input},
    {DevelopStep::exposure, ChainStage::input},
    {DevelopStep::defaultLook, ChainStage::input},
    {DevelopStep::tone, ChainStage::pass, neutralValues<ToneValues>,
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
    {DevelopStep::levels, ChainStage::pass, neutralValues<LevelsValues>,
     [](DevelopRenderService& service, const RgbaImagePtr& image, const DevelopAdjustments& a, int threads, double) {
         if (RgbaImage* owned = ownedByChain(image)) {
             service.levelsPass();
             DevelopLevelsPass::render(owned->view(), owned->view(), LevelsParameters::fromAdjustments(a.blacks, a.whites),
                                       threads);
             return image;
         }
         return service.levelsPass().apply(image, a.blacks, a.whites, threads);
     }},
    {DevelopStep::color, ChainStage::pass, neutralValues<ColorValues>,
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
    {DevelopStep::noise, ChainStage::pass, neutralValues<NoiseValues>,
     [](DevelopRenderService& service, const RgbaImagePtr& image, const DevelopAdjustments& a, int threads, double) {
         return service.noisePass().apply(image, a.luminanceNoiseReduction, a.colorNoiseReduction, threads);
     }},
    {DevelopStep::sharpen, ChainStage::pass, neutralValues<SharpenValues>,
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
    {DevelopStep::presence, ChainStage::pass, neutralValues<PresenceValues>,
     [](DevelopRenderService& service, const RgbaImagePtr& image, const DevelopAdjustments& a, int threads,
        double pixelScale) {
         if (pixelScale < 1) {
             return service.presencePass().applyScaled(image, a.texture, a.clarity, pixelScale, threads);
         }
         return service.presencePass().apply(image, a.texture, a.clarity, threads);
     }},
    {DevelopStep::straighten, ChainStage::geometry},
    {DevelopStep::crop, ChainStage::geometry},
};
static_assert(std::size(kChain) == 12, "developChainOrder lists every step");

constexpr std::size_t stepIndex(DevelopStep step) {
    for (std::size_t i = 0; i < std::size(kChain); ++i) {
        if (kChain[i].step == step) {
            return i;
        }
    }
    return std::size(kChain);
}
constexpr std::size_t kSharpenStep = stepIndex(DevelopStep::sharpen);
static_assert(kChain[kSharpenStep].stage == ChainStage::pass);

// A picture handed to the chain (display-referred light at its own balance) through the input
// steps: the look of such a picture lifts nothing, exposes it and rolls off what the exposure
// pushes above white.
RgbaImagePtr exposedPicture(DevelopRenderService& service, const RgbaImagePtr& image, const DevelopAdjustments& a,
                            int threads) {
    if (ExposureValues::fromAdjustments(a).isNeutral()) {
        return image;
    }
    return service.exposurePass().apply(image, DefaultLook(0, a.exposureEV).curve(), threads);
}

// The passes among the steps [begin, end) of the chain over the image, each only when its values
// are not neutral.
RgbaImagePtr runPasses(DevelopRenderService& service, RgbaImagePtr image, const DevelopAdjustments& a, int threads,
                       std::size_t begin, std::size_t end, double pixelScale) {
    for (std::size_t i = begin; i < end; ++i) {
        if (kChain[i].stage == ChainStage::pass && !kChain[i].isNeutral(a)) {
            image = kChain[i].run(service, image, a, threads, pixelScale);
        }
    }
    return image;
}

// Whether the sharpen pass is the last pass the adjustments run and their geometry changes
// nothing: then the sharpened rows can go straight into the 8-bit picture.
bool sharpenEndsTheRender(const DevelopAdjustments& a, bool applyCrop, double pixelScale) {
    if (kChain[kSharpenStep].isNeutral(a) || !scaledSharpenRadius(a, pixelScale)) {
        return false;
    }
    for (std::size_t i = kSharpenStep + 1; i < std::size(kChain); ++i) {
        if (kChain[i].stage == ChainStage::pass && !kChain[i].isNeutral(a)) {
            return false;
        }
    }
    return a.angleDegrees == 0 && (!applyCrop || a.cropRect.isFull());
}

} // namespace

const std::array<DevelopStep, 12>& developChainOrder() {
    static const std::array<DevelopStep, 12> order = [] {
        std::array<DevelopStep, 12> steps{};
        for (std::size_t i = 0; i < steps.size(); ++i) {
            steps[i] = kChain[i].step;
        }
        return steps;
    }();
    return order;
}

bool isNeutral(DevelopPass pass, const DevelopAdjustments& a) {
    switch (pass) {
    case DevelopPass::exposure: return ExposureValues::fromAdjustments(a).isNeutral();
    case DevelopPass::tone: return ToneValues::fromAdjustments(a).isNeutral();
    case DevelopPass::levels: return LevelsValues::fromAdjustments(a).isNeutral();
    case DevelopPass::color: return ColorValues::fromAdjustments(a).isNeutral();
    case DevelopPass::noise: return NoiseValues::fromAdjustments(a).isNeutral();
    case DevelopPass::sharpen: return SharpenValues::fromAdjustments(a).isNeutral();
    case DevelopPass::presence: return PresenceValues::fromAdjustments(a).isNeutral();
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

    // The chain in its order (kChain): decode, white balance, exposure and look make the input;
    // the passes follow; straighten and crop end it as the rows are encoded to 8 bits.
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
        const RgbaImagePtr image = runPasses(*this, in.image, adjustments, threads, 0, kSharpenStep, pixelScale);
        DevelopAdjustments sharpening = adjustments;
        sharpening.sharpenRadius = *scaledSharpenRadius(adjustments, pixelScale);
        result.image = renderSharpenedToSRGB8(*image, sharpening, threads);
    } else {
        const RgbaImagePtr image =
            runPasses(*this, in.image, adjustments, threads, 0, std::size(kChain), pixelScale);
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
    RgbaImagePtr image =
        runPasses(*this, exposedPicture(*this, input, a, threads), a, threads, 0, std::size(kChain), pixelScale);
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
        lastFullRender_.reset();
    }
}

int DevelopRenderService::decodedImageCount() const {
    std::lock_guard lock(cacheLock_);
    return int(sources_.size());
}

} // namespace tavrin
