#pragma once

#include "catalog/LibraryAsset.h"
#include "core/DevelopAdjustments.h"
#include "rendering/BackgroundWorker.h"
#include "rendering/kernels/ParallelRows.h"
#include "rendering/kernels/RgbaImage.h"

#include <QDateTime>
#include <QImage>
#include <QSize>
#include <QString>
#include <array>
#include <functional>
#include <future>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace tavrin {

class DevelopColorPass;
class DevelopExposurePass;
class DevelopLevelsPass;
class DevelopNoisePass;
class DevelopPresencePass;
class DevelopSharpenPass;
class DevelopTonePass;
class RenderSource;

// A rendered develop picture: 8-bit sRGB RGBA (premultiplied, opaque for RAW files) with its
// pixel size.
struct DevelopRenderResult {
    QImage image;
    int width = 0;
    int height = 0;
    // The size the same render has at full resolution, and the result's pixels per full-size
    // pixel (1 for a full render; about width / fullWidth for a reduced one).
    int fullWidth = 0;
    int fullHeight = 0;
    double scale = 1;
};

// The steps of a develop render.
enum class DevelopStep {
    decode, whiteBalance, exposure, defaultLook, tone, levels, color, noise, sharpen, presence, straighten, crop
};

// The develop chain: its steps in the order every render runs them, on every road (the canvas,
// its drag frames and histogram, the cache files of an edit, Learn's renders, and the 8-bit decode
// of a camera file, which is the chain at neutral values): decode, white balance, exposure,
// default look, tone, levels, colour, noise reduction, sharpen, presence, straighten, crop.
const std::array<DevelopStep, 12>& developChainOrder();

// The seven pass objects, named for diagnostics and tests. The exposure pass exposes a picture
// handed to the chain; a file's render takes the exposure in its input.
enum class DevelopPass { color, exposure, levels, noise, presence, sharpen, tone };

// Whether the adjustments' values for `pass` are neutral, so that the chain skips it: the one
// test per pass (its …Values::isNeutral).
bool isNeutral(DevelopPass pass, const DevelopAdjustments& adjustments);

// Turns a camera RAW file and a set of adjustments into the picture the photographer edits,
// and computes histograms of rendered pictures. One instance serves the whole process: every
// operation may run on any thread, any number at once. The pass objects are created on first
// use under `serviceLock`, which is never held while a pass, the decoder or a render runs.
class DevelopRenderService final {
public:
    explicit DevelopRenderService(BackgroundWorker& backgroundExecutor = BackgroundWorker::shared());
    ~DevelopRenderService();
    DevelopRenderService(const DevelopRenderService&) = delete;
    DevelopRenderService& operator=(const DevelopRenderService&) = delete;

    // The worker the histograms run on; the develop preview schedules its renders there too.
    BackgroundWorker& backgroundExecutor() const { return backgroundExecutor_; }

    // Decodes the asset's file upright at full quality (RenderSource: as-shot white balance plus
    // the temperature and tint offsets, no built-in sharpening or noise reduction; ordinary JPEG,
    // PNG, TIFF and HEIC files take the same road as camera files), exposes the linear light and
    // gives it the file's default look (DefaultLook: the exposure acts before the highlight
    // shoulder, so raising it rolls off what the file holds instead of clipping it), runs the
    // rest of the adjustment chain and renders 8-bit sRGB. With `isShowingOriginalRender` the
    // plain as-shot decode in its default look is rendered; with `isEditingCrop` the picture is
    // straightened but not cropped. Throws NativeExportServiceError (a file that is missing or
    // cannot be decoded: rawFilterUnavailable) or a pass's own error.
    DevelopRenderResult renderImage(const LibraryAsset& asset, const DevelopAdjustments& adjustments,
                                    bool isShowingOriginalRender, bool isEditingCrop);

    // The same render at a reduced size, for a canvas that shows it at most `maximumSize`
    // (frames during a slider drag, previews): the kept decode is scaled down by a whole factor
    // before the chain, so that the result is at least `maximumSize` in one side or the full
    // render, and the chain's radii (sharpening, clarity, the tone mask) scale with it; the
    // result matches the full render scaled down, within the rounding of the scaling. Without a
    // kept decode of the file, a picture that fits in half its size is decoded at half size
    // (a camera file without demosaicing). An empty maximum gives the full render.
    DevelopRenderResult renderImage(const LibraryAsset& asset, const DevelopAdjustments& adjustments,
                                    bool isShowingOriginalRender, bool isEditingCrop, QSize maximumSize);

    // The chain (developChainOrder) over a picture handed to it: display-referred linear light at
    // its own balance, so that its input steps are the exposure through the look of such a
    // picture, DefaultLook(0, exposure), as for an ordinary image; then the passes, each only when
    // its values are not neutral, and the geometry. `threads` as for the passes; kAllPassThreads
    // lets the worker's convention decide.
    RgbaImagePtr applyAdjustments(const RgbaImagePtr& image, const DevelopAdjustments& adjustments, bool applyCrop,
                                  int threads = kAllPassThreads);

    // Straighten (rotate, then scale to fill the extent), then crop when `applyCrop` is set and
    // the crop is not the full frame. None when the image stays unchanged.
    std::optional<RgbaImagePtr> applyGeometry(const RgbaImagePtr& image, const DevelopAdjustments& adjustments,
                                              bool applyCrop, int threads = kAllPassThreads);

    // Computes the histogram on the background worker and calls `completion` on the main
    // thread with it or with the error.
    void computeHistogram(const QImage& image, std::function<void(WorkResult<DevelopHistogram>)> completion);

    // The histogram of an image drawn as premultiplied 8-bit sRGB, each channel scaled so that
    // its fullest bin is 1. An image without pixels gives DevelopHistogram::empty().
    static DevelopHistogram histogram(const QImage& image, int threads = kAllPassThreads);

    // Renders a chain image as 8-bit premultiplied sRGB. Throws imageCreationFailed.
    static QImage renderToSRGB8(const RgbaImage& image, int threads = kAllPassThreads);

    // The pass objects, created on first use.
    DevelopColorPass& colorPass();
    DevelopExposurePass& exposurePass();
    DevelopLevelsPass& levelsPass();
    DevelopNoisePass& noisePass();
    DevelopPresencePass& presencePass();
    DevelopSharpenPass& sharpenPass();
    DevelopTonePass& tonePass();

    // Whether a render has needed the pass yet.
    bool hasCreatedPass(DevelopPass pass) const;

    // Decoded files kept between renders, so that a slider re-runs only the passes: a camera
    // file is kept in the camera's colours at its as-shot balance, and white balance, exposure
    // and the look are applied to the kept decode, on every road alike, so a temperature, tint
    // or exposure change decodes nothing again either. The inputs made from it (at a balance,
    // an exposure and a size) are kept too, and so is the latest full-resolution render, for the
    // same render asked for again. 0 keeps none; the output is the same either way.
    void setDecodedImageCacheCapacity(int images);
    int decodedImageCount() const;

private:
    struct SourceKey {
        QString path;
        qint64 modifiedMs = 0;
        qint64 size = 0;
        bool halfSize = false;
        bool operator==(const SourceKey& other) const = default;
    };
    struct SourceEntry {
        SourceKey key;
        std::shared_ptr<const RenderSource> source;
    };
    // A chain input made from a kept source: white balance, exposure and the look applied, at
    // full size or reduced.
    struct InputEntry {
        SourceKey key;
        double temperatureOffsetK = 0;
        double tint = 0;
        double exposureEV = 0;
        int factor = 1; // reduction
        RgbaImagePtr image;
    };
    struct Input {
        RgbaImagePtr image;
        int fullWidth = 0;  // of the upright full-resolution picture
        int fullHeight = 0;
    };

    DevelopRenderResult render(const LibraryAsset& asset, const DevelopAdjustments& adjustments,
                               bool isShowingOriginalRender, bool isEditingCrop, QSize maximumSize);
    DevelopRenderResult renderUnkept(const LibraryAsset& asset, const DevelopAdjustments& adjustments,
                                     bool isShowingOriginalRender, bool isEditingCrop, QSize maximumSize);
    // The kept source of the file, decoding it when there is none: the full picture, or (when
    // `allowHalfSize` and nothing full is kept) a half-size one.
    std::pair<SourceKey, std::shared_ptr<const RenderSource>> source(const QString& path, bool allowHalfSize,
                                                                     int threads);
    // The chain input at the white balance and exposure, reduced by `factor` from the full picture.
    Input input(const QString& path, double temperatureOffsetK, double tint, double exposureEV, int factor,
                int threads);
    RgbaImagePtr runChainScaled(const RgbaImagePtr& image, const DevelopAdjustments& adjustments, bool applyCrop,
                                int threads, double pixelScale);

    template <class Pass>
    Pass& pass(std::unique_ptr<Pass>& field);
    // Straighten and crop, the rows converted to 8-bit sRGB as they are made: the geometry step
    // of the chain and the conversion without a full-size picture between them.
    QImage renderGeometryToSRGB8(const RgbaImage& image, const DevelopAdjustments& adjustments, bool applyCrop,
                                 int threads);
    // The sharpen pass over the image, its rows converted to 8-bit sRGB as they are made.
    QImage renderSharpenedToSRGB8(const RgbaImage& image, const DevelopAdjustments& adjustments, int threads);
    int resolveThreads(int threads) const;

    BackgroundWorker& backgroundExecutor_;

    mutable std::mutex serviceLock_;
    std::unique_ptr<DevelopColorPass> colorPass_;
    std::unique_ptr<DevelopExposurePass> exposurePass_;
    std::unique_ptr<DevelopLevelsPass> levelsPass_;
    std::unique_ptr<DevelopNoisePass> noisePass_;
    std::unique_ptr<DevelopPresencePass> presencePass_;
    std::unique_ptr<DevelopSharpenPass> sharpenPass_;
    std::unique_ptr<DevelopTonePass> tonePass_;

    // Guards only the kept decodes and inputs; never held while decoding.
    mutable std::mutex cacheLock_;
    std::list<SourceEntry> sources_; // most recently used first
    std::list<InputEntry> inputs_;   // most recently used first
    // Full-resolution renders: the latest one made, so that the regeneration of an edit's files
    // takes the picture the canvas has just made rather than rendering it again, and those under
    // way, which a second caller asking for the same one waits for instead of rendering beside
    // them.
    struct FullRenderKey {
        SourceKey source;
        DevelopAdjustments adjustments;
        bool isShowingOriginalRender = false;
        bool isEditingCrop = false;
        bool operator==(const FullRenderKey& other) const = default;
    };
    struct KeptRender {
        FullRenderKey key;
        DevelopRenderResult result;
    };
    struct RenderUnderWay {
        FullRenderKey key;
        std::shared_future<DevelopRenderResult> result;
    };
    std::optional<KeptRender> lastFullRender_;
    std::list<RenderUnderWay> rendersUnderWay_;
    int cacheCapacity_ = 2;
};

} // namespace tavrin
