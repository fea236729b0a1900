#pragma once

#include "rendering/CameraToLinear.h"
#include "rendering/DefaultLook.h"
#include "rendering/ImageDecoding.h"
#include "rendering/RawDecoding.h"
#include "rendering/kernels/RgbaImage.h"

#include <QImage>
#include <QString>
#include <array>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

// The first steps of the develop chain for a file: decode, white balance, exposure and the
// default look, which turn a camera file or an ordinary image into the linear light the passes
// start from. A camera file's light is converted per pixel by CameraToLinear, which the 8-bit
// decode of RawDecoding takes too for the file's neutral picture (previews, cache files, Learn);
// an ordinary image's is its stored light through the same look. The chain's further steps are
// DevelopRenderService's.
namespace tavrin {

// A file decoded once for all its renders: a render asks it for its input at any white balance,
// exposure and reduction without decoding the file again (a camera of other than three colours
// is decoded again for each balance). Immutable but for the pictures it derives and keeps (the
// reductions for the canvas, the latest per-balance decode), which it guards itself: one source
// may serve several renders at once.
class RenderSource {
public:
    // Decodes the file upright: a camera file (a RAW extension or signature: the RAW decoder
    // only) in its own colours at the as-shot balance, at half size when `allowHalfSize`; any
    // other file through the image decoders, as linear light. Throws NativeExportServiceError:
    // rawFilterUnavailable for a file that is missing or that no decoder opens,
    // outputImageUnavailable for one whose picture cannot be decoded or that does not fit in the
    // memory there is.
    static std::shared_ptr<const RenderSource> decode(const QString& path, bool allowHalfSize, int threads);
    // A three-colour camera decode already in memory, as a full decode of a file with `color`
    // gives it (benchmarks time the render's input on it without a file).
    static std::shared_ptr<const RenderSource> fromCameraDecode(RawCameraDecode decode, const RawColorInfo& color);

    // The chain's input: the picture at the as-shot balance moved by the offsets, exposed by
    // `exposureEV` and given the default look, reduced by a whole `factor` from the full picture
    // (each pixel the mean of its block; a half-size source has done a factor of two already).
    // Throws as decode; a shortage of memory is outputImageUnavailable.
    RgbaImagePtr input(double temperatureOffsetK, double tint, double exposureEV, int factor, int threads) const;

    // The look of this file at an exposure: the camera's baseline lift, none for an ordinary image.
    DefaultLook look(double exposureEV) const { return DefaultLook(baselineExposure_, exposureEV); }

    const QString& path() const { return path_; }
    bool isHalfSize() const { return halfSize_; }
    // The upright full-resolution size (the decoded size of a full decode).
    int fullWidth() const { return fullWidth_; }
    int fullHeight() const { return fullHeight_; }
    // Memory the source holds: the kept decode with the reductions and the per-balance decode it
    // keeps beside it.
    std::size_t bytes() const;

private:
    RenderSource() = default;
    RgbaImagePtr reducedCamera(int factor, int threads) const;
    RgbaImagePtr balancedCamera(double temperatureOffsetK, double tint, int threads) const;

    QString path_;
    // A three-colour camera file in its own colours at the as-shot balance.
    std::optional<RawCameraDecode> camera_;
    // An ordinary image as linear light at its stored balance.
    RgbaImagePtr ordinary_;
    RawColorInfo color_;
    double baselineExposure_ = 0;
    bool halfSize_ = false;
    int width_ = 0; // of the kept picture
    int height_ = 0;
    int fullWidth_ = 0;
    int fullHeight_ = 0;

    // Derived pictures kept for the next render: camera decodes reduced for a canvas (still in
    // the camera's colours), and the latest per-balance decode of a camera of other colours.
    struct Reduced {
        int factor = 1;
        RgbaImagePtr image;
    };
    struct Balanced {
        double temperatureOffsetK = 0;
        double tint = 0;
        RgbaImagePtr image;
    };
    mutable std::mutex keptLock_;
    mutable std::vector<Reduced> reduced_; // most recently used first
    mutable std::optional<Balanced> balanced_;
};

// The file's neutral picture at full resolution, upright, as 8-bit sRGB: a camera file in its
// default look at the as-shot balance (RawDecoding's 8-bit decode, the picture every road shows
// before an edit), an ordinary image as it is stored. Throws NativeExportServiceError as
// RenderSource::decode.
QImage decodeNeutralPicture(const QString& path);

// An ordinary image (JPEG, PNG, TIFF, HEIC) decoded with the render's errors: a file no decoder
// can open fails with rawFilterUnavailable, one whose pixel data fails with
// outputImageUnavailable.
QImage decodeOrdinaryImage(const QString& path, ImageOrientation orientation);

} // namespace tavrin
