#pragma once

#include "rendering/ImageDecoding.h"
#include "rendering/kernels/ImageBufferPool.h"

#include <QImage>
#include <QString>
#include <array>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>

// Camera RAW decoding through LibRaw (the thread-safe libraw_r; every call has its own LibRaw
// instance, so decodes may run concurrently). Full resolution, no built-in sharpening or noise
// reduction; the camera's flip is applied when the caller asks for the upright picture. Every
// decode into sRGB (8-bit or linear) carries the default look below.
namespace tavrin {

// The default look of a camera file, the one neutral render every road shows (Develop's canvas
// and histogram, the cache files, export, Learn): a fixed brightness, then one tone curve, never
// anything measured from the picture, so two exposures of one scene keep their order.
//
// Linear light relative to the sensor's white, v (0…1), is lifted by the file's baseline
// exposure B: s = 2^B · v. The curve keeps s as it is up to kShoulderStart (so mid-tones and
// shadows keep their exposure differences exactly) and above it rolls off along a rational
// shoulder, Reinhard's x / (1 + x) form scaled to meet the straight part with slope 1 and to end
// at display white exactly where the sensor clips (v = 1):
//
//     T(s) = s                                     for s <= k
//     T(s) = k + (s - k) / (1 + (s - k) · c)       for s > k,  c = (W - 1) / ((1 - k) (W - k))
//
// with k = kShoulderStart and W = 2^B. A file that lifts nothing (B <= 0) stays linear: 2^B · v.
// The result is linear light (0…1) in sRGB primaries.
class RawToneCurve {
public:
    // The baseline of files that carry no BaselineExposure of their own (CR2, NEF, ARW…): the
    // lift that brings a camera's linear data to the mean brightness of the camera's own JPEG.
    static constexpr double kDefaultBaselineExposure = 1.3;
    // Where the shoulder starts, in output linear light (sRGB 188 of 255).
    static constexpr double kShoulderStart = 0.5;

    explicit RawToneCurve(double baselineExposure = kDefaultBaselineExposure);

    double baselineExposure() const { return baselineExposure_; }
    // v: linear light relative to the sensor's white; below 0 (and NaN) counts as 0, above 1 as 1.
    float operator()(float v) const {
        v = v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f;
        const float s = v * gain_;
        if (s <= knee_) {
            return s;
        }
        const float u = s - knee_;
        return knee_ + u / (1.0f + u * shoulder_);
    }

private:
    double baselineExposure_;
    float gain_;
    float knee_;
    float shoulder_;
};

// What a render needs to control white balance: the camera's as-shot and daylight multipliers
// (R, G, B, G2) and its XYZ-to-camera matrix.
struct RawColorInfo {
    int colors = 3;
    std::array<float, 4> asShotMultipliers{1, 1, 1, 1};
    std::array<float, 4> daylightMultipliers{1, 1, 1, 1};
    // Camera from CIE XYZ (D65-relative), one row per camera colour; all zero when LibRaw
    // knows no matrix for the camera.
    std::array<std::array<float, 3>, 4> xyzToCamera{};
};

struct RawImageInfo {
    // readRawInfo: the size as stored; a decode: the size of the picture it returned.
    int width = 0;
    int height = 0;
    int orientation = 1;  // EXIF orientation the camera recorded
    RawColorInfo color;
    // The brightness every decode of the file starts from, in EV: the file's own baseline
    // exposure (a DNG's BaselineExposure tag) where it has one, else the default of the look.
    double baselineExposure = RawToneCurve::kDefaultBaselineExposure;
};

enum class RawOutput {
    sRGB8,        // 8-bit sRGB, QImage::Format_RGB888
    linearFloat,  // linear-light sRGB primaries, QImage::Format_RGBX32FPx4, colour space SRgbLinear
};
// Both outputs carry the default look of the file's baseline exposure (RawToneCurve), so a
// linear decode matches the 8-bit one after the sRGB curve.

struct RawDecodeSettings {
    RawOutput output = RawOutput::sRGB8;
    // Multipliers R, G, B, G2 to use instead of the camera's; none keeps the as-shot balance
    // exactly (a camera without one falls back to daylight).
    std::optional<std::array<float, 4>> whiteBalanceMultipliers;
    // Half-size decode (each side halved, no demosaicing): enough for small previews.
    bool halfSize = false;
    // Threads the decoder may use; 0 = the share imageThreadCount() gives the calling thread
    // (every core outside the background worker, a share inside it).
    int threads = 0;
};

// The file is missing, is no RAW file LibRaw knows, or its pixel data is absent, damaged or cut
// short.
class RawOpenError : public ImageDecodingError {
public:
    using ImageDecodingError::ImageDecodingError;
};

// An opened RAW file whose processing into an image failed.
class RawProcessError : public ImageDecodingError {
public:
    using ImageDecodingError::ImageDecodingError;
};

struct RawDecodeResult {
    QImage image;
    RawImageInfo info;
};

// True when LibRaw recognises the file as a camera RAW file.
bool isRawFile(const QString& path);
// True when the file name ends in the extension of a camera RAW format (DNG, CR2, CR3, NEF…),
// in any case.
bool hasRawFileExtension(const QString& path);

// Header only: sizes, orientation and colour data. Throws ImageDecodingError.
RawImageInfo readRawInfo(const QString& path);

// Throws RawOpenError when the file cannot be opened as a RAW file (missing, unsupported, pixel
// data absent, damaged or cut short) and RawProcessError when decoding the opened file fails.
RawDecodeResult decodeRawFile(const QString& path, ImageOrientation orientation, const RawDecodeSettings& settings = {});

// Where a linear decode writes its pixels: row y starts at data + y · rowStride floats, four
// floats a pixel.
struct LinearRawDestination {
    float* data = nullptr;
    std::ptrdiff_t rowStride = 0;
};

// The linear-light decode (settings.output is taken as linearFloat) written straight into the
// caller's memory: `allocate(width, height)` is called once with the decoded size. Alpha is 1.
// `expectSize(width, height)`, when given, is called before the pixel data is read with the
// size the picture will most likely have, so that the caller can make its memory ready while
// the file decodes. Throws as decodeRawFile, and whatever `allocate` throws.
RawImageInfo decodeRawFileLinear(const QString& path, ImageOrientation orientation, RawDecodeSettings settings,
                                 const std::function<LinearRawDestination(int, int)>& allocate,
                                 const std::function<void(int, int)>& expectSize = {});

// A decode in the camera's own colours, at the as-shot white balance: what a render needs to set
// any other white balance and brightness afterwards without decoding the file again. Pixels are
// 16-bit linear camera values R, G, B (and a fourth, unused, sample), clipped at the sensor's
// white level after the as-shot scaling, the file's flip applied as asked.
struct RawCameraDecode {
    int width = 0;
    int height = 0;
    // Row y starts at data() + y · width · 4; the memory comes from the image buffer pool.
    std::shared_ptr<PooledBuffer> pixels;
    RawImageInfo info;
    // The white-balance scale the decoder applied per camera channel R, G, B, G2 (the smallest is 1).
    std::array<float, 4> appliedScale{1, 1, 1, 1};
    // Linear sRGB from camera values: the matrix the decoder would have applied.
    std::array<std::array<float, 3>, 3> cameraToSRGB{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};

    const quint16* data() const { return reinterpret_cast<const quint16*>(pixels->data()); }
    const quint16* row(int y) const { return data() + std::ptrdiff_t(y) * width * 4; }
};

// The camera-colour decode of a three-colour camera file (settings.output and the white balance
// are ignored: the as-shot balance is used, and neither brightness nor look is applied). Throws as
// decodeRawFile, and RawProcessError for a camera that records other than three colours, whose
// files then take decodeRawFileLinear.
// `expectSize(width, height)`, when given, is called before the pixel data is read with the size
// the picture will most likely have, as for decodeRawFileLinear.
RawCameraDecode decodeRawFileCamera(const QString& path, ImageOrientation orientation, RawDecodeSettings settings,
                                    const std::function<void(int, int)>& expectSize = {});

// The linear sRGB value of a camera decode's pixel under other white-balance scales: each camera
// channel scaled by `gains` (target scale / applied scale) and clipped at white, as the decoder
// clips, converted by the matrix, clipped to 0…1 and given the default look `toneCurve`.
struct CameraToLinear {
    std::array<float, 3> gains{1, 1, 1};
    std::array<std::array<float, 3>, 3> matrix{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
    RawToneCurve toneCurve;

    // The conversion of a decode to the white balance of `multipliers` (R, G, B, G2; none: the
    // as-shot balance) and the look of the decode's baseline exposure.
    static CameraToLinear forDecode(const RawCameraDecode& decode,
                                    const std::optional<std::array<float, 4>>& multipliers);
    // `count` pixels of 16-bit (or 0…1 float) camera values, four samples each, to float RGBA
    // with alpha 1.
    void convert(const quint16* camera, float* out, int count) const;
    void convert(const float* camera, float* out, int count) const;
};

// White balance as a colour temperature in kelvin and a tint (positive renders magenta), the
// conversion to and from camera multipliers going through the camera's XYZ matrix.
struct WhiteBalanceSetting {
    double temperature = 5000;
    double tint = 0;
};
WhiteBalanceSetting whiteBalanceForMultipliers(const RawColorInfo& color, const std::array<float, 4>& multipliers);
std::array<float, 4> multipliersForWhiteBalance(const RawColorInfo& color, const WhiteBalanceSetting& setting);

// As-shot balance plus offsets; zero offsets give no multipliers, that is the camera's own
// multipliers exactly.
std::optional<std::array<float, 4>> multipliersForOffsets(const RawColorInfo& color, double temperatureOffset,
                                                          double tintOffset);

} // namespace tavrin
