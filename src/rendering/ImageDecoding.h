#pragma once

#include "core/Error.h"

#include <QByteArray>
#include <QImage>
#include <QString>
#include <cstddef>

// Decoders of the image files the application reads: JPEG (TurboJPEG, with DCT-scaled decoding
// when a smaller picture is enough), PNG, TIFF and HEIC, and camera RAW files through
// RawDecoding.h. No decoder applies an orientation tag: pixels come back as stored, and code
// that wants the oriented picture applies `orientation` itself.
namespace tavrin {

// A file that cannot be read or decoded. The callers turn it into their own error kinds.
class ImageDecodingError : public Error {
public:
    explicit ImageDecodingError(const QString& description);
};

enum class ImageFileFormat { unknown, jpeg, png, tiff, heif, raw };

// The format of a file's content, told from its first bytes (an extension can lie). TIFF-based
// RAW files (DNG, CR2, NEF, ARW…) report `tiff`: only LibRaw can tell them apart.
ImageFileFormat sniffImageFormat(const unsigned char* data, size_t size);
// The same for a file's first bytes; throws ImageDecodingError when it is missing or unreadable.
ImageFileFormat sniffImageFile(const QString& path);
// A camera RAW file: a TIFF-structured, ISO-media or unknown header that LibRaw opens. Throws
// ImageDecodingError when the file is missing or unreadable.
bool isCameraRawFile(const QString& path);

// Pixel size and orientation read from the header only, without decoding the pixels.
struct ImageHeader {
    ImageFileFormat format = ImageFileFormat::unknown;
    int width = 0;
    int height = 0;
    // The EXIF orientation, 1…8; 1 when the file has none.
    int orientation = 1;
    bool hasAlpha = false;
};

struct ImageDecodeOptions {
    // When above 0, the decoder may return a smaller picture whose sides are still at least
    // the stored size scaled to fit this box (JPEG DCT scaling, RAW half-size). 0: full size.
    int minimumWidth = 0;
    int minimumHeight = 0;
};

// Largest picture any decoder accepts, so that a forged header cannot ask for gigabytes.
inline constexpr qint64 kMaximumDecodedPixels = qint64(1) << 29;

// Reads a whole file; throws ImageDecodingError when it is missing or unreadable.
QByteArray readImageFile(const QString& path);

ImageHeader readImageHeader(const QString& path);
ImageHeader readImageHeaderFromData(const QByteArray& data);

// Decodes an ordinary image (JPEG, PNG, TIFF, HEIC) into QImage::Format_RGB888, or
// Format_RGBA8888 (straight alpha) when the image has an alpha channel. Throws
// ImageDecodingError for anything it cannot decode, including truncated files.
QImage decodeImageData(const QByteArray& data, const ImageDecodeOptions& options = {});
// Like decodeImageData, and falls back to the RAW decoder for camera files.
QImage decodeImageFile(const QString& path, const ImageDecodeOptions& options = {});

// The EXIF orientation in a TIFF-structured EXIF block ("Exif\0\0" prefix optional); 1 when
// absent or malformed.
int exifOrientation(const unsigned char* data, size_t size);

} // namespace tavrin
