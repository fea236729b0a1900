#pragma once

#include "rendering/DefaultLook.h"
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
// reduction; the camera's flip is applied when the caller asks for the upright picture. The 8-bit
// decode is the file's neutral picture, made by the camera conversion and the default look every
// render of the file takes (CameraToLinear, at the as-shot balance and 0 EV); the linear and
// camera-colour decodes are the light the file records, relative to the sensor's white, before
// any look.
namespace tavrin {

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
    // The lift of the file's default look, in EV: the default lift plus the file's own baseline
    // exposure (a DNG's BaselineExposure tag) where it has one (DefaultLook::cameraBaseline).
    double baselineExposure = DefaultLook::kDefaultBaselineExposure;
};

enum class RawOutput {
    sRGB8,        // 8-bit sRGB, QImage::Format_RGB888: the neutral picture (CameraToLinear at 0 EV)
    linearFloat,  // linear light relative to the sensor's white (0…1) in sRGB primaries, before the
                  // look: QImage::Format_RGBX32FPx4, colour space SRgbLinear
};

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
// are ignored: the as-shot balance is used, and neither brightness nor look is applied; the
// render's input conversion, CameraToLinear, does both). Throws as
// decodeRawFile, and RawProcessError for a camera that records other than three colours, whose
// files then take decodeRawFileLinear.
// `expectSize(width, height)`, when given, is called before the pixel data is read with the size
// the picture will most likely have, as for decodeRawFileLinear.
RawCameraDecode decodeRawFileCamera(const QString& path, ImageOrientation orientation, RawDecodeSettings settings,
                                    const std::function<void(int, int)>& expectSize = {});

// White balance as a colour temperature in kelvin and a tint (positive renders magenta), the
// conversion to and from camera multipliers going through the camera's XYZ matrix.
struct WhiteBalanceSetting {
    double temperature = 5000;
    double tint = 0;
};
WhiteBalanceSetting whiteBalanceForMultipliers(const RawColorInfo& color, const std::array<float, 4>& multipliers);
std::array<float, 4> multipliersForWhiteBalance(const RawColorInfo& color, const WhiteBalanceSetting& setting);

// As-shot balance plus offsets, as every render sets it; zero offsets give no multipliers, that
// is the camera's own multipliers exactly.
std::optional<std::array<float, 4>> multipliersForOffsets(const RawColorInfo& color, double temperatureOffset,
                                                          double tintOffset);

} // namespace tavrin
