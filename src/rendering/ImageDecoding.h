#pragma once

#include "core/Error.h"

#include <QByteArray>
#include <QImage>
#include <QString>
#include <cstddef>

// Decoders of the image files the application reads: JPEG (TurboJPEG, with DCT-scaled decoding
// when a smaller picture is enough), PNG, TIFF and HEIC, and camera RAW files through
// RawDecoding.h. Every decoder is told whether to turn the picture upright: the photographer's
// view of an original is upright, while a cache file is read with its pixels as stored.
namespace tavrin {

enum class ImageOrientation {
    asStored,  // pixels in the order the file stores them; orientation tags are ignored
    upright,   // the file's orientation applied: EXIF for JPEG, PNG and TIFF, the rotation and
               // mirror boxes for HEIF, the camera's flip for RAW files
};

// A file that cannot be read or decoded. The callers turn it into their own error kinds.
class ImageDecodingError : public Error {
public:
    explicit ImageDecodingError(const QString& description);
};

enum class ImageFileFormat { unknown, jpeg, png, tiff, heif, raw };

// The format of a file's content, told from its first bytes (an extension can lie). TIFF-based
// RAW files report `tiff` unless their header says which camera format they are (CR2, ORF, RW2);
// RAF and ISO-media camera files (CR3) report `raw`.
ImageFileFormat sniffImageFormat(const unsigned char* data, size_t size);
// The same for a file's first bytes; throws ImageDecodingError when it is missing or unreadable.
ImageFileFormat sniffImageFile(const QString& path);
// A camera RAW file, which only the RAW decoder may read: a RAW signature; a TIFF-structured or
// unknown file under a RAW extension, even when LibRaw then refuses it (so that a damaged RAW
// never falls through to the TIFF decoder and its embedded preview); a TIFF-structured or unknown
// file that LibRaw opens; a JPEG, PNG or HEIC picture under a RAW extension only when LibRaw opens
// it (otherwise it is the picture it holds). Throws ImageDecodingError when the file is missing or
// unreadable.
bool isCameraRawFile(const QString& path);

// Pixel size and orientation read from the header only, without decoding the pixels.
struct ImageHeader {
    ImageFileFormat format = ImageFileFormat::unknown;
    // The size the decoder returns with the orientation the header was read for.
    int width = 0;
    int height = 0;
    // The EXIF orientation the file records, 1…8; 1 when it has none. For HEIF it is only
    // informational: its rotation and mirror boxes decide, and `width` and `height` follow them.
    int orientation = 1;
    bool hasAlpha = false;
};

struct ImageDecodeOptions {
    // When above 0, the decoder may return a smaller picture whose sides are still at least
    // the full size scaled to fit this box (JPEG DCT scaling, RAW half-size); the box is in the
    // orientation the picture is decoded in. 0: full size.
    int minimumWidth = 0;
    int minimumHeight = 0;
};

// Largest picture any decoder accepts, so that a forged header cannot ask for gigabytes.
inline constexpr qint64 kMaximumDecodedPixels = qint64(1) << 29;

// Reads a whole file; throws ImageDecodingError when it is missing or unreadable.
QByteArray readImageFile(const QString& path);

ImageHeader readImageHeader(const QString& path, ImageOrientation orientation);
ImageHeader readImageHeaderFromData(const QByteArray& data, ImageOrientation orientation);

// Decodes an ordinary image (JPEG, PNG, TIFF, HEIC) into QImage::Format_RGB888, or
// Format_RGBA8888 (straight alpha) when the image has an alpha channel. Throws
// ImageDecodingError for anything it cannot decode, including truncated files and JPEG files
// far too small for the size their header declares. A JPEG whose data ends early (cut short, as
// a file copied off a card pulled too soon) is the exception: the rows its data holds decode and
// the rest are grey, as in any viewer; one damaged on the way, or that ends before its first row
// of blocks, fails.
QImage decodeImageData(const QByteArray& data, ImageOrientation orientation, const ImageDecodeOptions& options = {});
// Like decodeImageData; camera RAW files (see isCameraRawFile) go to the RAW decoder only.
QImage decodeImageFile(const QString& path, ImageOrientation orientation, const ImageDecodeOptions& options = {});

// The EXIF orientation in a TIFF-structured EXIF block ("Exif\0\0" prefix optional); 1 when
// absent or malformed.
int exifOrientation(const unsigned char* data, size_t size);

// The picture turned by an EXIF orientation (1…8; anything else leaves it as it is). Keeps the
// format; 8-, 24-, 32- and 128-bit pixels.
QImage orientImage(const QImage& image, int exifOrientation);

// Whether an orientation swaps width and height (5…8).
inline bool orientationSwapsSides(int exifOrientation) { return exifOrientation >= 5 && exifOrientation <= 8; }

// How a JPEG file can become an upright full-size JPEG without decoding its picture.
enum class LosslessJPEGRoute {
    none,       // decode and encode again
    copy,       // already upright: the file itself
    transform,  // a lossless turn of its coded blocks
};
struct LosslessJPEGPlan {
    LosslessJPEGRoute route = LosslessJPEGRoute::none;
    int orientation = 1;  // the EXIF orientation the turn applies
};
// A route other than `none` only for a Huffman-coded baseline JPEG in YCbCr whose colour profile,
// if it has one, is sRGB, and whose data reaches its end marker: what a decode and an encode would
// give is the same picture. (A file cut short decodes with grey rows; only an encode of that makes
// a whole file.)
LosslessJPEGPlan losslessJPEGPlan(const QByteArray& data);
// Whether a JPEG's coded data holds every block of its picture (decoded without making pixels).
bool jpegCodesEveryBlock(const QByteArray& data);

// Whether a Huffman-coded JPEG stream of `byteCount` bytes could hold a width × height picture.
// Every 8 × 8 block of the full-resolution component costs at least one bit (its DC code) in
// baseline, extended and progressive coding, so a real file has at least width · height / 512
// bytes of entropy-coded data; the test allows eight times less (one byte per 64 × 64 pixels),
// which no real Huffman-coded JPEG comes near. Arithmetic-coded files can be smaller and are not
// judged by it.
inline bool jpegSizeIsPlausible(qint64 byteCount, qint64 width, qint64 height) {
    return byteCount >= width * height / 4096;
}

} // namespace tavrin
