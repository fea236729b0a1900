#include "rendering/ImageDecoding.h"

#include "core/HeifPrimaryProperties.h"
#include "rendering/BackgroundWorker.h"
#include "rendering/HevcDecoding.h"
#include "rendering/RawDecoding.h"
#include "rendering/kernels/ParallelRows.h"

#include <QFile>
#include <QColorSpace>
#include <QFileInfo>
#include <QPoint>
#include <QSize>

#include <libheif/heif.h>
#include <png.h>
#include <tiffio.h>
#include <turbojpeg.h>

#include <csetjmp>
#include <cstdio>
extern "C" {
// jpeglib.h first: its configuration says which messages jerror.h numbers.
#include <jpeglib.h>
#include <jerror.h>
}

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <vector>

namespace tavrin {

ImageDecodingError::ImageDecodingError(const QString& description)
    : Error(QStringLiteral("TavrinApp.ImageDecoding"), 1, description) {}

namespace {

[[noreturn]] void fail(const QString& text) { throw ImageDecodingError(text); }

void checkPixelCount(qint64 width, qint64 height) {
    if (width < 1 || height < 1) {
        fail(QStringLiteral("The image has no pixels."));
    }
    if (width * height > kMaximumDecodedPixels) {
        fail(QStringLiteral("The image is too large to decode (%1 × %2).").arg(width).arg(height));
    }
}

QImage allocateImage(int width, int height, QImage::Format format) {
    checkPixelCount(width, height);
    QImage image(width, height, format);
    if (image.isNull()) {
        fail(QStringLiteral("Not enough memory for a %1 × %2 image.").arg(width).arg(height));
    }
    return image;
}

bool startsWith(const unsigned char* data, size_t size, const char* magic, size_t length) {
    return size >= length && std::memcmp(data, magic, length) == 0;
}

uint32_t readU32BE(const unsigned char* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

// ---- JPEG ----

struct TurboHandle {
    tjhandle handle;
    explicit TurboHandle(tjhandle h) : handle(h) {}
    ~TurboHandle() {
        if (handle) {
            tjDestroy(handle);
        }
    }
    TurboHandle(const TurboHandle&) = delete;
    TurboHandle& operator=(const TurboHandle&) = delete;
};

// What the markers before the first scan say: the EXIF orientation and the frame's coding.
struct JpegMarkers {
    int orientation = 1;
    bool arithmetic = false;
    bool baseline = false;  // SOF0
    QByteArray icc;         // the ICC profile of the APP2 segments, in their order
    size_t firstScan = 0;   // where the first scan's header starts; 0 when none was met
};

JpegMarkers scanJpegMarkers(const unsigned char* data, size_t size) {
    JpegMarkers markers;
    bool orientationFound = false;
    size_t pos = 2;
    while (pos + 4 <= size && data[pos] == 0xFF) {
        const unsigned char marker = data[pos + 1];
        if (marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) {
            pos += 2;
            continue;
        }
        if (marker == 0xFF) {
            ++pos;
            continue;
        }
        if (marker == 0xDA) {
            markers.firstScan = pos;
            break;
        }
        if (marker == 0xD9) {
            break;
        }
        const size_t length = (size_t(data[pos + 2]) << 8) | data[pos + 3];
        if (length < 2 || pos + 2 + length > size) {
            break;
        }
        const unsigned char* payload = data + pos + 4;
        const size_t payloadSize = length - 2;
        if (marker == 0xE1 && !orientationFound && startsWith(payload, payloadSize, "Exif\0\0", 6)) {
            markers.orientation = exifOrientation(payload, payloadSize);
            orientationFound = true;
        }
        // SOF9…SOF11 and SOF13…SOF15 are the arithmetic-coded frames.
        if ((marker >= 0xC9 && marker <= 0xCB) || (marker >= 0xCD && marker <= 0xCF)) {
            markers.arithmetic = true;
        }
        if (marker == 0xC0) {
            markers.baseline = true;
        }
        if (marker == 0xE2 && startsWith(payload, payloadSize, "ICC_PROFILE\0", 12) && payloadSize > 14) {
            markers.icc.append(reinterpret_cast<const char*>(payload + 14), qsizetype(payloadSize - 14));
        }
        pos += 2 + length;
    }
    return markers;
}

// Whether an end marker follows the first scan. Coded data never holds the bytes FF D9 (an FF
// there is followed by 00 or a restart marker), so they are the end of the picture; a file cut
// short has none after its scans. Searched from the end, where a whole file has it.
bool jpegDataReachesEndMarker(const unsigned char* data, size_t size, size_t firstScan) {
    if (firstScan == 0) {
        return false;
    }
    for (size_t at = size; at >= firstScan + 2;) {
        const void* found = ::memrchr(data + firstScan + 1, 0xD9, at - firstScan - 1);
        if (found == nullptr) {
            return false;
        }
        at = size_t(static_cast<const unsigned char*>(found) - data);
        if (data[at - 1] == 0xFF) {
            return true;
        }
    }
    return false;
}

QSize orientedSize(int width, int height, int orientation, ImageOrientation wanted) {
    if (wanted == ImageOrientation::upright && orientationSwapsSides(orientation)) {
        return {height, width};
    }
    return {width, height};
}

ImageHeader jpegHeader(const QByteArray& data, ImageOrientation wanted) {
    TurboHandle tj(tjInitDecompress());
    if (!tj.handle) {
        fail(QStringLiteral("Cannot start the JPEG decoder."));
    }
    int width = 0, height = 0, subsampling = 0, colorspace = 0;
    const auto* bytes = reinterpret_cast<const unsigned char*>(data.constData());
    if (tjDecompressHeader3(tj.handle, bytes, static_cast<unsigned long>(data.size()), &width, &height, &subsampling,
                            &colorspace) != 0) {
        fail(QStringLiteral("Not a readable JPEG file: %1").arg(QString::fromLocal8Bit(tjGetErrorStr2(tj.handle))));
    }
    ImageHeader header;
    header.format = ImageFileFormat::jpeg;
    header.orientation = scanJpegMarkers(bytes, static_cast<size_t>(data.size())).orientation;
    const QSize size = orientedSize(width, height, header.orientation, wanted);
    header.width = size.width();
    header.height = size.height();
    return header;
}

// Adobe's inverted CMYK, the usual content of CMYK and YCCK JPEG files.
void cmykToRgb(const unsigned char* cmyk, int width, int height, QImage& out) {
    for (int y = 0; y < height; ++y) {
        const unsigned char* s = cmyk + size_t(y) * size_t(width) * 4;
        uchar* d = out.scanLine(y);
        for (int x = 0; x < width; ++x, s += 4, d += 3) {
            const unsigned k = s[3];
            d[0] = static_cast<uchar>((s[0] * k + 127) / 255);
            d[1] = static_cast<uchar>((s[1] * k + 127) / 255);
            d[2] = static_cast<uchar>((s[2] * k + 127) / 255);
        }
    }
}

// What the warnings of a decode say of a JPEG's coded data. The libjpeg interface sees every
// warning; TurboJPEG names only the first.
struct JpegDataCheck {
    // The data ran out before the end marker (a file copied off a card pulled too early): the
    // decoder codes the rest of the picture as empty blocks, which come out grey. What follows
    // the end is only its consequence (the end marker the decoder meets there, the restart
    // markers it then misses) and is not judged.
    bool ended = false;
    // ... after at least one row of blocks of the first scan, so that there is a picture to show.
    bool endedAfterData = false;
    // Coded data that was skipped or cannot be decoded, before any end: a marker inside a scan, a
    // restart marker out of place, a code no table holds, scans that do not build up the
    // picture, or an error that stops the decode.
    bool damaged = false;
    char reason[JMSG_LENGTH_MAX] = {};
};

struct JpegCheckError {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
    JpegDataCheck check;
};

void jpegCheckErrorExit(j_common_ptr info) {
    auto* error = reinterpret_cast<JpegCheckError*>(info->err);
    (*info->err->format_message)(info, error->check.reason);
    std::longjmp(error->jump, 1);
}

void jpegCheckEmitMessage(j_common_ptr info, int level) {
    auto* error = reinterpret_cast<JpegCheckError*>(info->err);
    JpegDataCheck& check = error->check;
    if (level >= 0 || check.ended || check.damaged) {
        return;
    }
    switch (info->err->msg_code) {
    case JWRN_JPEG_EOF: {
        const auto* decompress = reinterpret_cast<j_decompress_ptr>(info);
        check.ended = true;
        check.endedAfterData = decompress->input_scan_number > 1 || decompress->input_iMCU_row > 0;
        (*info->err->format_message)(info, check.reason);
        break;
    }
    case JWRN_HIT_MARKER:
    case JWRN_MUST_RESYNC:
    case JWRN_BOGUS_PROGRESSION:
    case JWRN_HUFF_BAD_CODE:
    case JWRN_ARITH_BAD_CODE:
        check.damaged = true;
        (*info->err->format_message)(info, check.reason);
        break;
    default:
        // Stray bytes between segments, and what concerns markers rather than coded data, leave
        // the picture as it is.
        break;
    }
}

// Entropy-decodes every scan (no pixels are made) and reports what its warnings say.
JpegDataCheck checkJpegData(const unsigned char* data, unsigned long size) {
    jpeg_decompress_struct info {};
    JpegCheckError error {};
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = jpegCheckErrorExit;
    error.manager.emit_message = jpegCheckEmitMessage;
    jpeg_create_decompress(&info);
    if (setjmp(error.jump) != 0) {
        jpeg_destroy_decompress(&info);
        error.check.damaged = true;
        return error.check;
    }
    jpeg_mem_src(&info, data, size);
    jpeg_read_header(&info, TRUE);
    jpeg_read_coefficients(&info);
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return error.check;
}

QImage decodeJpeg(const QByteArray& data, ImageOrientation wanted, ImageDecodeOptions options) {
    TurboHandle tj(tjInitDecompress());
    if (!tj.handle) {
        fail(QStringLiteral("Cannot start the JPEG decoder."));
    }
    const auto* bytes = reinterpret_cast<const unsigned char*>(data.constData());
    const auto size = static_cast<unsigned long>(data.size());
    int width = 0, height = 0, subsampling = 0, colorspace = 0;
    if (tjDecompressHeader3(tj.handle, bytes, size, &width, &height, &subsampling, &colorspace) != 0) {
        fail(QStringLiteral("Not a readable JPEG file: %1").arg(QString::fromLocal8Bit(tjGetErrorStr2(tj.handle))));
    }
    checkPixelCount(width, height);
    const JpegMarkers markers = scanJpegMarkers(bytes, static_cast<size_t>(size));
    // A forged header would otherwise cost a full-size buffer and a decode of nothing.
    if (!markers.arithmetic && !jpegSizeIsPlausible(data.size(), width, height)) {
        fail(QStringLiteral("The JPEG file is too small for the %1 × %2 pixels it declares.").arg(width).arg(height));
    }
    const int orientation = wanted == ImageOrientation::upright ? markers.orientation : 1;
    if (orientationSwapsSides(orientation)) {
        std::swap(options.minimumWidth, options.minimumHeight);
    }

    // The smallest DCT scale whose result still covers the requested box.
    tjscalingfactor chosen{1, 1};
    if (options.minimumWidth > 0 || options.minimumHeight > 0) {
        int count = 0;
        const tjscalingfactor* factors = tjGetScalingFactors(&count);
        for (int i = 0; factors && i < count; ++i) {
            const tjscalingfactor f = factors[i];
            if (f.num * chosen.denom >= f.denom * chosen.num) {
                continue;  // not smaller than the current choice
            }
            if (TJSCALED(width, f) >= options.minimumWidth && TJSCALED(height, f) >= options.minimumHeight) {
                chosen = f;
            }
        }
    }
    const int outWidth = TJSCALED(width, chosen);
    const int outHeight = TJSCALED(height, chosen);
    const int flags = chosen.num == chosen.denom ? 0 : TJFLAG_FASTDCT;

    QImage image = allocateImage(outWidth, outHeight, QImage::Format_RGB888);
    int rc = 0;
    if (colorspace == TJCS_CMYK || colorspace == TJCS_YCCK) {
        std::vector<unsigned char> cmyk;
        try {
            cmyk.resize(size_t(outWidth) * size_t(outHeight) * 4);
        } catch (const std::bad_alloc&) {
            fail(QStringLiteral("Not enough memory to decode the JPEG file."));
        }
        rc = tjDecompress2(tj.handle, bytes, size, cmyk.data(), outWidth, outWidth * 4, outHeight, TJPF_CMYK, flags);
        if (rc == 0 || tjGetErrorCode(tj.handle) == TJERR_WARNING) {
            cmykToRgb(cmyk.data(), outWidth, outHeight, image);
        }
    } else {
        rc = tjDecompress2(tj.handle, bytes, size, image.bits(), outWidth, static_cast<int>(image.bytesPerLine()),
                           outHeight, TJPF_RGB, flags);
    }
    if (rc != 0) {
        if (tjGetErrorCode(tj.handle) != TJERR_WARNING) {
            fail(QStringLiteral("The JPEG data cannot be decoded: %1")
                     .arg(QString::fromLocal8Bit(tjGetErrorStr2(tj.handle))));
        }
        // Only the first warning is named above. Data that ends early still holds the rows
        // before its end (the rest is grey, as in any viewer); data damaged on the way, or that
        // ends before a single row, would show a picture that is not the photo.
        const JpegDataCheck check = checkJpegData(bytes, size);
        if (check.damaged || (check.ended && !check.endedAfterData)) {
            fail(QStringLiteral("The JPEG data cannot be decoded: %1").arg(QString::fromLocal8Bit(check.reason)));
        }
    }
    return orientImage(image, orientation);
}

// ---- PNG ----

struct PngImage {
    png_image image{};
    PngImage() { image.version = PNG_IMAGE_VERSION; }
    ~PngImage() { png_image_free(&image); }
};

// The orientation of the EXIF block in an eXIf chunk; 1 when there is none.
int pngOrientation(const QByteArray& data) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(data.constData());
    const size_t size = static_cast<size_t>(data.size());
    size_t pos = 8;
    while (pos + 8 <= size) {
        const size_t length = readU32BE(bytes + pos);
        const unsigned char* type = bytes + pos + 4;
        if (length > size - pos - 8) {
            break;
        }
        if (std::memcmp(type, "eXIf", 4) == 0) {
            return exifOrientation(bytes + pos + 8, length);
        }
        if (std::memcmp(type, "IEND", 4) == 0) {
            break;
        }
        if (size - pos - 8 - length < 4) {
            break;
        }
        pos += 12 + length;  // length, type, data, CRC
    }
    return 1;
}

ImageHeader pngHeader(const QByteArray& data, ImageOrientation wanted) {
    PngImage png;
    if (!png_image_begin_read_from_memory(&png.image, data.constData(), static_cast<size_t>(data.size()))) {
        fail(QStringLiteral("Not a readable PNG file: %1").arg(QString::fromLocal8Bit(png.image.message)));
    }
    ImageHeader header;
    header.format = ImageFileFormat::png;
    header.orientation = pngOrientation(data);
    const QSize size = orientedSize(static_cast<int>(std::min<png_uint_32>(png.image.width, INT32_MAX)),
                                    static_cast<int>(std::min<png_uint_32>(png.image.height, INT32_MAX)),
                                    header.orientation, wanted);
    header.width = size.width();
    header.height = size.height();
    header.hasAlpha = (png.image.format & PNG_FORMAT_FLAG_ALPHA) != 0;
    return header;
}

QImage decodePng(const QByteArray& data) {
    PngImage png;
    if (!png_image_begin_read_from_memory(&png.image, data.constData(), static_cast<size_t>(data.size()))) {
        fail(QStringLiteral("Not a readable PNG file: %1").arg(QString::fromLocal8Bit(png.image.message)));
    }
    checkPixelCount(png.image.width, png.image.height);
    const bool alpha = (png.image.format & PNG_FORMAT_FLAG_ALPHA) != 0;
    png.image.format = alpha ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
    QImage image = allocateImage(static_cast<int>(png.image.width), static_cast<int>(png.image.height),
                                 alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
    if (!png_image_finish_read(&png.image, nullptr, image.bits(), static_cast<png_int_32>(image.bytesPerLine()),
                               nullptr)) {
        fail(QStringLiteral("The PNG data cannot be decoded: %1").arg(QString::fromLocal8Bit(png.image.message)));
    }
    return image;
}

// ---- TIFF ----

struct MemoryTiff {
    const QByteArray* data;
    toff_t position = 0;
    QString lastError;
};

tmsize_t tiffRead(thandle_t handle, void* buffer, tmsize_t size) {
    auto* m = static_cast<MemoryTiff*>(handle);
    const auto total = static_cast<toff_t>(m->data->size());
    if (size <= 0 || m->position >= total) {
        return 0;
    }
    const toff_t n = std::min<toff_t>(static_cast<toff_t>(size), total - m->position);
    std::memcpy(buffer, m->data->constData() + m->position, n);
    m->position += n;
    return static_cast<tmsize_t>(n);
}
tmsize_t tiffWrite(thandle_t, void*, tmsize_t) { return 0; }
toff_t tiffSeek(thandle_t handle, toff_t offset, int whence) {
    auto* m = static_cast<MemoryTiff*>(handle);
    const auto total = static_cast<toff_t>(m->data->size());
    toff_t base = 0;
    if (whence == SEEK_CUR) {
        base = m->position;
    } else if (whence == SEEK_END) {
        base = total;
    }
    m->position = base + offset;  // reads past the end return nothing
    return m->position;
}
int tiffClose(thandle_t) { return 0; }
toff_t tiffSize(thandle_t handle) { return static_cast<toff_t>(static_cast<MemoryTiff*>(handle)->data->size()); }
int tiffMap(thandle_t, void**, toff_t*) { return 0; }
void tiffUnmap(thandle_t, void*, toff_t) {}

int tiffErrorHandler(TIFF*, void* user, const char*, const char* format, va_list args) {
    char text[512];
    std::vsnprintf(text, sizeof text, format, args);
    static_cast<MemoryTiff*>(user)->lastError = QString::fromLocal8Bit(text);
    return 1;
}
int tiffWarningHandler(TIFF*, void*, const char*, const char*, va_list) { return 1; }

struct TiffFile {
    MemoryTiff memory;
    TIFF* tiff = nullptr;

    explicit TiffFile(const QByteArray& data) {
        memory.data = &data;
        TIFFOpenOptions* opts = TIFFOpenOptionsAlloc();
        TIFFOpenOptionsSetErrorHandlerExtR(opts, tiffErrorHandler, &memory);
        TIFFOpenOptionsSetWarningHandlerExtR(opts, tiffWarningHandler, &memory);
        tiff = TIFFClientOpenExt("memory", "rm", &memory, tiffRead, tiffWrite, tiffSeek, tiffClose, tiffSize,
                                 tiffMap, tiffUnmap, opts);
        TIFFOpenOptionsFree(opts);
        if (!tiff) {
            fail(QStringLiteral("Not a readable TIFF file: %1").arg(memory.lastError));
        }
    }
    ~TiffFile() {
        if (tiff) {
            TIFFClose(tiff);
        }
    }
    TiffFile(const TiffFile&) = delete;
    TiffFile& operator=(const TiffFile&) = delete;
};

ImageHeader tiffHeader(const QByteArray& data, ImageOrientation wanted) {
    TiffFile file(data);
    uint32_t width = 0, height = 0;
    uint16_t orientation = ORIENTATION_TOPLEFT, extraCount = 0;
    uint16_t* extra = nullptr;
    TIFFGetField(file.tiff, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(file.tiff, TIFFTAG_IMAGELENGTH, &height);
    TIFFGetFieldDefaulted(file.tiff, TIFFTAG_ORIENTATION, &orientation);
    TIFFGetFieldDefaulted(file.tiff, TIFFTAG_EXTRASAMPLES, &extraCount, &extra);
    ImageHeader header;
    header.format = ImageFileFormat::tiff;
    header.orientation = orientation >= 1 && orientation <= 8 ? orientation : 1;
    const QSize size = orientedSize(static_cast<int>(std::min<uint32_t>(width, INT32_MAX)),
                                    static_cast<int>(std::min<uint32_t>(height, INT32_MAX)), header.orientation, wanted);
    header.width = size.width();
    header.height = size.height();
    header.hasAlpha = extraCount > 0;
    return header;
}

QImage decodeTiff(const QByteArray& data) {
    TiffFile file(data);
    char message[1024] = {0};
    if (!TIFFRGBAImageOK(file.tiff, message)) {
        fail(QStringLiteral("Unsupported TIFF image: %1").arg(QString::fromLocal8Bit(message)));
    }
    TIFFRGBAImage rgba{};
    if (!TIFFRGBAImageBegin(&rgba, file.tiff, 1, message)) {
        fail(QStringLiteral("Unsupported TIFF image: %1").arg(QString::fromLocal8Bit(message)));
    }
    struct End {
        TIFFRGBAImage* image;
        ~End() { TIFFRGBAImageEnd(image); }
    } end{&rgba};
    // Rows as stored; orientImage turns them, where asked, for every orientation alike (libtiff
    // itself would only flip, never transpose).
    rgba.req_orientation = ORIENTATION_TOPLEFT;
    rgba.orientation = ORIENTATION_TOPLEFT;
    const auto width = static_cast<qint64>(rgba.width);
    const auto height = static_cast<qint64>(rgba.height);
    checkPixelCount(width, height);
    // libtiff hands back ABGR words, that is R, G, B, A in memory on little-endian machines,
    // with the colour already multiplied by alpha.
    QImage image = allocateImage(static_cast<int>(width), static_cast<int>(height),
                                 rgba.alpha ? QImage::Format_RGBA8888_Premultiplied : QImage::Format_RGBX8888);
    static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "TIFF raster layout assumes little-endian");
    if (image.bytesPerLine() != width * 4) {
        fail(QStringLiteral("Unexpected row layout."));
    }
    if (!TIFFRGBAImageGet(&rgba, reinterpret_cast<uint32_t*>(image.bits()), rgba.width, rgba.height)) {
        fail(QStringLiteral("The TIFF data cannot be decoded: %1").arg(file.memory.lastError));
    }
    if (!rgba.alpha) {
        return image.convertToFormat(QImage::Format_RGB888);
    }
    return image;
}

// ---- HEIF ----

struct HeifContext {
    heif_context* context = heif_context_alloc();
    heif_image_handle* handle = nullptr;
    heif_image* image = nullptr;
    ~HeifContext() {
        if (image) {
            heif_image_release(image);
        }
        if (handle) {
            heif_image_handle_release(handle);
        }
        if (context) {
            heif_context_free(context);
        }
    }
};

void openHeif(HeifContext& heif, const QByteArray& data) {
    useCheckedHevcDecoder();
    if (!heif.context) {
        fail(QStringLiteral("Cannot start the HEIF decoder."));
    }
    heif_context_set_maximum_image_size_limit(heif.context, 1 << 16);
    heif_error error = heif_context_read_from_memory_without_copy(heif.context, data.constData(),
                                                                  static_cast<size_t>(data.size()), nullptr);
    if (error.code == heif_error_Ok) {
        error = heif_context_get_primary_image_handle(heif.context, &heif.handle);
    }
    if (error.code != heif_error_Ok) {
        fail(QStringLiteral("Not a readable HEIF file: %1").arg(QString::fromUtf8(error.message)));
    }
}

int heifOrientation(heif_image_handle* handle) {
    heif_item_id id = 0;
    if (heif_image_handle_get_list_of_metadata_block_IDs(handle, "Exif", &id, 1) < 1) {
        return 1;
    }
    const size_t size = heif_image_handle_get_metadata_size(handle, id);
    if (size < 4 || size > (64u << 20)) {
        return 1;
    }
    std::vector<unsigned char> block(size);
    if (heif_image_handle_get_metadata(handle, id, block.data()).code != heif_error_Ok) {
        return 1;
    }
    // The block starts with the offset of the TIFF header within what follows.
    const size_t offset = readU32BE(block.data());
    if (offset > size - 4) {
        return 1;
    }
    return exifOrientation(block.data() + 4 + offset, size - 4 - offset);
}

ImageHeader heifHeader(const QByteArray& data, ImageOrientation wanted) {
    HeifContext heif;
    openHeif(heif, data);
    ImageHeader header;
    header.format = ImageFileFormat::heif;
    header.width = heif_image_handle_get_ispe_width(heif.handle);
    header.height = heif_image_handle_get_ispe_height(heif.handle);
    // This libheif reports the coded size as the picture's own size even when the decode turns
    // it, so the turned size is worked out from the rotation box.
    if (wanted == ImageOrientation::upright &&
        readHeifPrimaryProperties(reinterpret_cast<const unsigned char*>(data.constData()),
                                  static_cast<size_t>(data.size())).quarterTurns % 2 == 1) {
        std::swap(header.width, header.height);
    }
    header.hasAlpha = heif_image_handle_has_alpha_channel(heif.handle) != 0;
    header.orientation = heifOrientation(heif.handle);
    return header;
}

QImage decodeHeif(const QByteArray& data, ImageOrientation wanted) {
    HeifContext heif;
    openHeif(heif, data);
    checkPixelCount(heif_image_handle_get_ispe_width(heif.handle), heif_image_handle_get_ispe_height(heif.handle));
    const bool alpha = heif_image_handle_has_alpha_channel(heif.handle) != 0;
    std::unique_ptr<heif_decoding_options, decltype(&heif_decoding_options_free)> options(
        heif_decoding_options_alloc(), &heif_decoding_options_free);
    if (!options) {
        fail(QStringLiteral("Cannot start the HEIF decoder."));
    }
    // The boxes, not the EXIF orientation, say how a HEIF picture is shown.
    options->ignore_transformations = wanted == ImageOrientation::asStored ? 1 : 0;
    const heif_error error =
        heif_decode_image(heif.handle, &heif.image, heif_colorspace_RGB,
                          alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB, options.get());
    if (error.code != heif_error_Ok || !heif.image) {
        fail(QStringLiteral("The HEIF data cannot be decoded: %1").arg(QString::fromUtf8(error.message)));
    }
    const int width = heif_image_get_width(heif.image, heif_channel_interleaved);
    const int height = heif_image_get_height(heif.image, heif_channel_interleaved);
    int stride = 0;
    const uint8_t* plane = heif_image_get_plane_readonly(heif.image, heif_channel_interleaved, &stride);
    if (!plane || width < 1 || height < 1 || heif_image_get_bits_per_pixel_range(heif.image, heif_channel_interleaved) != 8) {
        fail(QStringLiteral("The HEIF data cannot be decoded."));
    }
    QImage image = allocateImage(width, height, alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
    const size_t rowBytes = size_t(width) * (alpha ? 4 : 3);
    for (int y = 0; y < height; ++y) {
        std::memcpy(image.scanLine(y), plane + size_t(y) * size_t(stride), rowBytes);
    }
    return image;
}

} // namespace

ImageFileFormat sniffImageFormat(const unsigned char* data, size_t size) {
    if (startsWith(data, size, "\xFF\xD8\xFF", 3)) {
        return ImageFileFormat::jpeg;
    }
    if (startsWith(data, size, "\x89PNG\r\n\x1A\n", 8)) {
        return ImageFileFormat::png;
    }
    // Camera formats whose header names them: CR2 (TIFF with "CR" after the first offset), ORF,
    // RW2 and RAF.
    if ((startsWith(data, size, "II*\0", 4) && size >= 10 && data[8] == 'C' && data[9] == 'R') ||
        startsWith(data, size, "IIRO", 4) || startsWith(data, size, "IIRS", 4) || startsWith(data, size, "MMOR", 4) ||
        startsWith(data, size, "IIU\0", 4) || startsWith(data, size, "FUJIFILMCCD-RAW", 15)) {
        return ImageFileFormat::raw;
    }
    if (startsWith(data, size, "II*\0", 4) || startsWith(data, size, "MM\0*", 4) || startsWith(data, size, "II+\0", 4) ||
        startsWith(data, size, "MM\0+", 4)) {
        return ImageFileFormat::tiff;
    }
    if (size >= 12 && std::memcmp(data + 4, "ftyp", 4) == 0) {
        const char* brand = reinterpret_cast<const char*>(data + 8);
        static const char* const heifBrands[] = {"heic", "heix", "heim", "heis", "hevc", "hevx", "mif1", "msf1", "avif"};
        for (const char* b : heifBrands) {
            if (std::memcmp(brand, b, 4) == 0) {
                return ImageFileFormat::heif;
            }
        }
        return ImageFileFormat::raw;  // CR3 and other ISO media based camera files
    }
    return ImageFileFormat::unknown;
}

int exifOrientation(const unsigned char* data, size_t size) {
    if (startsWith(data, size, "Exif\0\0", 6)) {
        data += 6;
        size -= 6;
    }
    if (size < 8) {
        return 1;
    }
    bool little;
    if (std::memcmp(data, "II*\0", 4) == 0) {
        little = true;
    } else if (std::memcmp(data, "MM\0*", 4) == 0) {
        little = false;
    } else {
        return 1;
    }
    auto u16 = [&](size_t at) -> uint32_t {
        return little ? uint32_t(data[at]) | (uint32_t(data[at + 1]) << 8) : (uint32_t(data[at]) << 8) | data[at + 1];
    };
    auto u32 = [&](size_t at) -> uint32_t {
        return little ? u16(at) | (u16(at + 2) << 16) : (u16(at) << 16) | u16(at + 2);
    };
    const size_t ifd = u32(4);
    if (ifd + 2 > size) {
        return 1;
    }
    const size_t count = u16(ifd);
    for (size_t i = 0; i < count; ++i) {
        const size_t entry = ifd + 2 + i * 12;
        if (entry + 12 > size) {
            break;
        }
        if (u16(entry) == 0x0112 && u16(entry + 2) == 3) {
            const uint32_t value = u16(entry + 8);
            return value >= 1 && value <= 8 ? static_cast<int>(value) : 1;
        }
    }
    return 1;
}

QByteArray readImageFile(const QString& path) {
    QFile file(path);
    if (!QFileInfo(path).isFile()) {
        fail(QStringLiteral("No image file at %1.").arg(path));
    }
    if (!file.open(QIODevice::ReadOnly)) {
        fail(QStringLiteral("Cannot open %1: %2").arg(path, file.errorString()));
    }
    // A buffer of the file's own size (and a byte more, so that a file that grew meanwhile is
    // read whole): readAll() rounds its buffer up to a power of two, and a camera file's 10 MB
    // then took a 16 MiB block, which the allocator maps and the system faults in afresh for
    // every file an import reads.
    QByteArray data;
    qint64 filled = 0;
    try {
        data = QByteArray(qsizetype(std::max<qint64>(file.size(), 0)) + 1, Qt::Uninitialized);
        for (;;) {
            const qint64 read = file.read(data.data() + filled, data.size() - filled);
            if (read < 0) {
                fail(QStringLiteral("Cannot read %1: %2").arg(path, file.errorString()));
            }
            if (read == 0) {
                break;
            }
            filled += read;
            if (filled == data.size()) {
                data.resize(data.size() * 2);
            }
        }
    } catch (const std::bad_alloc&) {
        fail(QStringLiteral("Not enough memory to read %1.").arg(path));
    }
    data.truncate(qsizetype(filled));
    return data;
}

ImageHeader readImageHeaderFromData(const QByteArray& data, ImageOrientation orientation) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(data.constData());
    switch (sniffImageFormat(bytes, static_cast<size_t>(data.size()))) {
    case ImageFileFormat::jpeg:
        return jpegHeader(data, orientation);
    case ImageFileFormat::png:
        return pngHeader(data, orientation);
    case ImageFileFormat::tiff:
        return tiffHeader(data, orientation);
    case ImageFileFormat::heif:
        return heifHeader(data, orientation);
    default:
        fail(QStringLiteral("Unknown image format."));
    }
}

ImageFileFormat sniffImageFile(const QString& path) {
    QFile file(path);
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly)) {
        fail(QStringLiteral("No readable image file at %1.").arg(path));
    }
    const QByteArray head = file.read(16);
    return sniffImageFormat(reinterpret_cast<const unsigned char*>(head.constData()), static_cast<size_t>(head.size()));
}

bool isCameraRawFile(const QString& path) {
    const ImageFileFormat format = sniffImageFile(path);
    if (format == ImageFileFormat::raw) {
        return true;
    }
    if (format == ImageFileFormat::jpeg || format == ImageFileFormat::png || format == ImageFileFormat::heif) {
        // A picture saved under a camera file's name is that picture, unless LibRaw reads it
        // (some cameras write their sensor data behind a JPEG header).
        return hasRawFileExtension(path) && isRawFile(path);
    }
    if (hasRawFileExtension(path)) {
        return true;
    }
    // Other TIFF-structured and unknown files may be camera RAW files; LibRaw decides.
    const bool candidate = format == ImageFileFormat::tiff || format == ImageFileFormat::unknown;
    return candidate && isRawFile(path);
}

ImageHeader readImageHeader(const QString& path, ImageOrientation orientation) {
    if (isCameraRawFile(path)) {
        const RawImageInfo info = readRawInfo(path);
        ImageHeader header;
        header.format = ImageFileFormat::raw;
        header.orientation = info.orientation;
        const QSize size = orientedSize(info.width, info.height, info.orientation, orientation);
        header.width = size.width();
        header.height = size.height();
        return header;
    }
    return readImageHeaderFromData(readImageFile(path), orientation);
}

QImage decodeImageData(const QByteArray& data, ImageOrientation orientation, const ImageDecodeOptions& options) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(data.constData());
    switch (sniffImageFormat(bytes, static_cast<size_t>(data.size()))) {
    case ImageFileFormat::jpeg:
        return decodeJpeg(data, orientation, options);
    case ImageFileFormat::png: {
        const QImage image = decodePng(data);
        return orientation == ImageOrientation::upright ? orientImage(image, pngOrientation(data)) : image;
    }
    case ImageFileFormat::tiff: {
        const QImage image = decodeTiff(data);
        return orientation == ImageOrientation::upright
                   ? orientImage(image, tiffHeader(data, ImageOrientation::asStored).orientation)
                   : image;
    }
    case ImageFileFormat::heif:
        return decodeHeif(data, orientation);
    default:
        fail(QStringLiteral("Unknown image format."));
    }
}

QImage decodeImageFile(const QString& path, ImageOrientation orientation, const ImageDecodeOptions& options) {
    if (isCameraRawFile(path)) {
        RawDecodeSettings settings;
        // Half size is plenty when the caller wants at most half the picture.
        if (options.minimumWidth > 0 || options.minimumHeight > 0) {
            const RawImageInfo info = readRawInfo(path);
            const QSize full = orientedSize(info.width, info.height, info.orientation, orientation);
            settings.halfSize = options.minimumWidth * 2 <= full.width() && options.minimumHeight * 2 <= full.height();
        }
        return decodeRawFile(path, orientation, settings).image;
    }
    return decodeImageData(readImageFile(path), orientation, options);
}

namespace {

// One pixel of `Bytes` bytes, copied as a whole: the compiler moves it in registers instead of
// calling memcpy for every pixel.
template <int Bytes>
struct PixelBytes {
    unsigned char bytes[Bytes];
};

// The output rows [first, end) of a turned picture. Without a side swap a row is a stored row,
// read forwards (one memcpy) or backwards; with a swap a row is a stored column, copied in
// square tiles so that the stored rows a tile reads stay in the cache.
template <int Bytes>
void orientRows(const uchar* bits, qsizetype stride, int width, int height, int orientation, QImage& out, int first,
                int end) {
    using Pixel = PixelBytes<Bytes>;
    static_assert(sizeof(Pixel) == Bytes);
    const int outWidth = out.width();
    const auto row = [&](int y) { return reinterpret_cast<const Pixel*>(bits + qsizetype(y) * stride); };
    if (!orientationSwapsSides(orientation)) {
        const bool mirror = orientation == 2 || orientation == 3;
        const bool flip = orientation == 3 || orientation == 4;
        for (int y = first; y < end; ++y) {
            const Pixel* src = row(flip ? height - 1 - y : y);
            auto* dst = reinterpret_cast<Pixel*>(out.scanLine(y));
            if (mirror) {
                for (int x = 0; x < width; ++x) {
                    dst[x] = src[width - 1 - x];
                }
            } else {
                std::memcpy(dst, src, size_t(width) * Bytes);
            }
        }
        return;
    }
    // Output pixel (x, y) shows stored pixel (column of y, row of x).
    const bool columnFromEnd = orientation == 7 || orientation == 8;
    const bool rowFromEnd = orientation == 6 || orientation == 7;
    constexpr int kTile = 64;
    for (int y0 = first; y0 < end; y0 += kTile) {
        const int y1 = std::min(end, y0 + kTile);
        for (int x0 = 0; x0 < outWidth; x0 += kTile) {
            const int x1 = std::min(outWidth, x0 + kTile);
            for (int y = y0; y < y1; ++y) {
                const int column = columnFromEnd ? width - 1 - y : y;
                auto* dst = reinterpret_cast<Pixel*>(out.scanLine(y));
                for (int x = x0; x < x1; ++x) {
                    dst[x] = row(rowFromEnd ? height - 1 - x : x)[column];
                }
            }
        }
    }
}

} // namespace

LosslessJPEGPlan losslessJPEGPlan(const QByteArray& data) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(data.constData());
    const auto size = static_cast<size_t>(data.size());
    if (sniffImageFormat(bytes, size) != ImageFileFormat::jpeg) {
        return {};
    }
    TurboHandle tj(tjInitDecompress());
    int width = 0, height = 0, subsampling = 0, colorspace = 0;
    if (!tj.handle || tjDecompressHeader3(tj.handle, bytes, static_cast<unsigned long>(size), &width, &height,
                                          &subsampling, &colorspace) != 0) {
        return {};
    }
    const JpegMarkers markers = scanJpegMarkers(bytes, size);
    if (colorspace != TJCS_YCbCr || !markers.baseline || markers.arithmetic || width < 1 || height < 1 ||
        width > 65500 || height > 65500 || !jpegSizeIsPlausible(data.size(), width, height) ||
        !jpegDataReachesEndMarker(bytes, size, markers.firstScan)) {
        return {};
    }
    if (!markers.icc.isEmpty() && QColorSpace::fromIccProfile(markers.icc) != QColorSpace(QColorSpace::SRgb)) {
        return {};  // the decoders drop a profile; its picture would change
    }
    return {markers.orientation == 1 ? LosslessJPEGRoute::copy : LosslessJPEGRoute::transform, markers.orientation};
}

bool jpegCodesEveryBlock(const QByteArray& data) {
    const JpegDataCheck check = checkJpegData(reinterpret_cast<const unsigned char*>(data.constData()),
                                              static_cast<unsigned long>(data.size()));
    return !check.ended && !check.damaged;
}

QImage orientImage(const QImage& image, int orientation) {
    if (orientation < 2 || orientation > 8 || image.isNull()) {
        return image;
    }
    const int depth = image.depth();
    if (depth != 8 && depth != 24 && depth != 32 && depth != 64 && depth != 128) {
        fail(QStringLiteral("Cannot turn a picture of %1 bits a pixel.").arg(depth));
    }
    const int width = image.width();
    const int height = image.height();
    const bool swap = orientationSwapsSides(orientation);
    QImage out = allocateImage(swap ? height : width, swap ? width : height, image.format());
    out.setColorSpace(image.colorSpace());
    const uchar* bits = image.constBits();
    const qsizetype stride = image.bytesPerLine();
    const int outWidth = out.width();
    parallelForRows(out.height(), imageThreadCount(), std::max(64, minRowsForWidth(outWidth)), [&](int first, int end) {
        switch (depth) {
        case 8: orientRows<1>(bits, stride, width, height, orientation, out, first, end); break;
        case 24: orientRows<3>(bits, stride, width, height, orientation, out, first, end); break;
        case 32: orientRows<4>(bits, stride, width, height, orientation, out, first, end); break;
        case 64: orientRows<8>(bits, stride, width, height, orientation, out, first, end); break;
        default: orientRows<16>(bits, stride, width, height, orientation, out, first, end); break;
        }
    });
    return out;
}

} // namespace tavrin
