#pragma once

#include "rendering/ImageDecoding.h"

#include <QImage>
#include <QString>
#include <array>
#include <cstddef>
#include <functional>
#include <optional>

// Camera RAW decoding through LibRaw (the thread-safe libraw_r; every call has its own LibRaw
// instance, so decodes may run concurrently). Full resolution, no built-in sharpening or noise
// reduction; the camera's flip is applied when the caller asks for the upright picture.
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
};

enum class RawOutput {
    sRGB8,        // 8-bit sRGB, QImage::Format_RGB888
    linearFloat,  // linear-light sRGB primaries, QImage::Format_RGBX32FPx4, colour space SRgbLinear
};

struct RawDecodeSettings {
    RawOutput output = RawOutput::sRGB8;
    // Multipliers R, G, B, G2 to use instead of the camera's; none keeps the as-shot balance
    // exactly (a camera without one falls back to daylight).
    std::optional<std::array<float, 4>> whiteBalanceMultipliers;
    // Brighten so that 1% of the pixels clip, as a camera rendering does. Both outputs use the
    // same scale, so a linear decode matches the 8-bit one after the sRGB curve.
    bool autoBright = true;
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
