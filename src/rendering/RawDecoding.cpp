#include "rendering/RawDecoding.h"

#include "rendering/BackgroundWorker.h"
#include "rendering/CameraToLinear.h"
#include "rendering/kernels/GeometryRows.h"
#include "rendering/kernels/ParallelRows.h"

#include <QColorSpace>
#include <QFile>
#include <QFileInfo>

#include <libraw/libraw.h>

#include <dlfcn.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#if !defined(__SANITIZE_ADDRESS__)
#include <sys/mman.h>
#endif

namespace tavrin {

namespace {

// Asks for transparent huge pages in the untouched memory of a large buffer the decoder has just
// allocated: its first touch then costs a few hundred page faults instead of tens of thousands,
// which on a virtual machine outweighs the copy that fills it.
void preferHugePages(const void* data, std::size_t bytes) {
#if !defined(__SANITIZE_ADDRESS__)
    constexpr std::uintptr_t kHugePage = std::uintptr_t(2) << 20;
    const auto start = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t first = (start + kHugePage - 1) & ~(kHugePage - 1);
    const std::uintptr_t last = (start + bytes) & ~(kHugePage - 1);
    if (last > first) {
        ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE); // a hint only
    }
#else
    (void)data;
    (void)bytes;
#endif
}

// Watches what LibRaw reads while it unpacks the pixel data. LibRaw 0.20 fills what it could not
// read with zeros and still reports success, which would give a picture with a black band or a
// black picture. Three signs tell a file cut short from a decoder's read-ahead at the end of
// complete data: a read from a place at or past the end (a strip or tile that is not in the
// file: the lossless DNG decoder then stops without a word), more single-byte reads at the end
// than a bit reader fetches ahead, and block reads that come up short by more than a block.
class TrackingFileStream final : public LibRaw_file_datastream {
public:
    TrackingFileStream(const char* path, qint64 size) : LibRaw_file_datastream(path), fileSize(size) {}

    int read(void* buffer, size_t size, size_t count) override {
        adviseRawBuffer();
        noteReadPosition(size * count);
        const int got = LibRaw_file_datastream::read(buffer, size, count);
        if (tracking && got >= 0 && static_cast<size_t>(got) < count) {
            shortReadBytes += static_cast<qint64>((count - static_cast<size_t>(got)) * size);
        }
        return got;
    }
    int get_char() override {
        noteReadPosition(1);
        const int c = LibRaw_file_datastream::get_char();
        if (tracking && c < 0) {
            ++endOfFileChars;
        }
        return c;
    }
    int seek(INT64 offset, int whence) override {
        adviseRawBuffer();
        const int result = LibRaw_file_datastream::seek(offset, whence);
        if (tracking) {
            positionedPastEnd = tell() >= fileSize;
        }
        return result;
    }

    bool isTruncated() const {
        // Bit readers fetch a few bytes ahead of the last code; block readers (Panasonic reads
        // 16 KiB, Fuji 64 KiB at a time) a block.
        constexpr qint64 kBitReaderReadAhead = 64;
        constexpr qint64 kBlockReadAhead = 64 * 1024;
        return readFromPastEnd || endOfFileChars > kBitReaderReadAhead || shortReadBytes > kBlockReadAhead ||
               shortReadBytes * 20 > fileSize;
    }

    const qint64 fileSize;
    bool tracking = false;
    // The decoder reading from this stream, whose raw buffer is allocated, untouched, just
    // before its pixel data is read.
    const libraw_data_t* decoderData = nullptr;

private:
    void adviseRawBuffer() {
        if (!tracking || decoderData == nullptr || decoderData->rawdata.raw_alloc == advisedRawBuffer) {
            return;
        }
        advisedRawBuffer = decoderData->rawdata.raw_alloc;
        if (advisedRawBuffer != nullptr) {
            const auto& sizes = decoderData->sizes;
            const std::size_t bytes = std::size_t(sizes.raw_width) * sizes.raw_height * sizeof(ushort);
            preferHugePages(advisedRawBuffer, bytes);
            // The mosaic buffer comes from malloc, and a decoder that stops early (a damaged tile
            // of a lossless DNG) leaves the rest as it was: it starts out black instead.
            if (decoderData->rawdata.raw_image == advisedRawBuffer) {
                std::memset(decoderData->rawdata.raw_alloc, 0, bytes);
            }
        }
    }

    void noteReadPosition(size_t bytes) {
        if (tracking && positionedPastEnd && bytes > 0) {
            readFromPastEnd = true;
        }
    }

    const void* advisedRawBuffer = nullptr;
    bool positionedPastEnd = false;
    bool readFromPastEnd = false;
    qint64 shortReadBytes = 0;
    qint64 endOfFileChars = 0;
};

void ignoreDataError(void*, const char*, const int) {}

// LibRaw parallelises demosaicing with OpenMP. The thread count is a per-thread setting of the
// OpenMP runtime that LibRaw brings in; it is looked up at run time so that we do not have to
// build our own code with OpenMP.
void setDecoderThreads(int threads) {
    using SetFn = void (*)(int);
    static SetFn setThreads = nullptr;
    static std::once_flag once;
    std::call_once(once, [] { setThreads = reinterpret_cast<SetFn>(dlsym(RTLD_DEFAULT, "omp_set_num_threads")); });
    if (!setThreads) {
        return;
    }
    setThreads(std::max(imageThreadCount(threads), 1));
}

int exifOrientationFromFlip(int flip) {
    switch (flip) {
    case 1: return 2;
    case 2: return 4;
    case 3: return 3;
    case 4: return 5;
    case 5: return 8;
    case 6: return 6;
    case 7: return 7;
    default: return 1;
    }
}

// A row of the 8-bit decode made as every picture of a camera file is: 16-bit samples (four a
// pixel, the fourth unused) through the camera conversion and the look (CameraToLinear), then the
// sRGB curve, into 8-bit RGB.
struct EncodedRows {
    explicit EncodedRows(int width)
        : width(width), samples(std::size_t(width) * 4), linear(std::size_t(width) * 4), rgba(std::size_t(width) * 4) {}

    void encode(const CameraToLinear& conversion, uchar* rgb) {
        conversion.convert(samples.data(), linear.data(), width);
        encodeRowSRGB8(linear.data(), rgba.data(), width);
        for (int x = 0; x < width; ++x) {
            rgb[3 * x] = rgba[std::size_t(4 * x)];
            rgb[3 * x + 1] = rgba[std::size_t(4 * x + 1)];
            rgb[3 * x + 2] = rgba[std::size_t(4 * x + 2)];
        }
    }

    int width;
    std::vector<quint16> samples;
    std::vector<float> linear;
    std::vector<std::uint8_t> rgba;
};

// LibRaw with the per-pixel loops it runs on one thread (scaling to the white balance, the
// camera-to-output colour conversion and the output copy) spread over our kernel threads. Each
// loop computes exactly what the library's own loop computes; the cases not written here keep
// the library's loop.
class ParallelLibRaw final : public LibRaw {
public:
    ParallelLibRaw() : LibRaw(LIBRAW_OPTIONS_NONE) {}

    // Threads of the parallel loops; 1 runs the library's own loops.
    int threads = 1;

    // The processed 16-bit picture through `conversion` and the sRGB curve, the flip applied,
    // into 8-bit RGB rows of `stride` bytes; `width` × `height` must be what
    // get_mem_image_format reports. False when it is no plain three-colour picture, which the
    // caller then copies the library's way.
    bool copyOutput8(uchar* destination, qsizetype stride, int width, int height, const CameraToLinear& conversion);

    // The processed 16-bit linear picture as float RGBA (0…1, alpha 1), the flip applied; false
    // when the picture is no three-colour one, which the caller then copies the library's way.
    bool copyOutputLinear(const std::function<LinearRawDestination(int, int)>& allocate, int& width, int& height);

    // The processed 16-bit picture as four samples a pixel (the fourth 0) through the output
    // curve, the flip applied; false when it is no plain three-colour picture.
    bool copyOutput16(const std::function<quint16*(int, int)>& allocate, int& width, int& height);

    // Whether the unpacked sensor data of the visible area holds one value only: a file whose
    // pixel data is absent, which the decoder read as zeros. A real exposure, even a black
    // frame, has noise.
    bool visibleDataIsUniform() const;

protected:
    void copy_bayer(unsigned short cblack[4], unsigned short* dmaxp) override;
    void scale_colors_loop(float scale_mul[4]) override;
    void convert_to_rgb_loop(float out_cam[3][4]) override;

private:
    bool hasPlainOutput(int width, int height) const;
    // Where output pixel (row, col) lies in the processed picture, as LibRaw's own copy finds it.
    std::ptrdiff_t flipIndex(int row, int col) const;
    void prepareOutputCurve();
    int chunkRows(int rows, int width) const;
};

int clip16(int value) { return value < 0 ? 0 : (value > 65535 ? 65535 : value); }

int ParallelLibRaw::chunkRows(int rows, int width) const {
    // Few chunks a thread: the colour conversion merges a histogram per chunk.
    return std::max(minRowsForWidth(width), (rows + threads * 4 - 1) / (threads * 4));
}

// The library's copy of the Bayer mosaic into the four-sample image, black levels taken off,
// with rows in parallel. It is the first touch of the freshly allocated image.
void ParallelLibRaw::copy_bayer(unsigned short cblack[4], unsigned short* dmaxp) {
    auto& sizes = imgdata.sizes;
    if (imgdata.image) {
        preferHugePages(imgdata.image, std::size_t(sizes.iwidth) * sizes.iheight * sizeof(*imgdata.image));
    }
    const int rows = std::min<int>(sizes.height, int(sizes.raw_height) - int(sizes.top_margin));
    const int columns = std::min<int>(sizes.width, int(sizes.raw_width) - int(sizes.left_margin));
    if (threads <= 1 || !imgdata.image || !imgdata.rawdata.raw_image || rows < 2 || columns < 1) {
        LibRaw::copy_bayer(cblack, dmaxp);
        return;
    }
    // The colour of each site repeats every 48 rows and columns for every filter layout
    // (2 × 8 Bayer codes, 6 × 6 X-Trans, 16 × 16 Leaf).
    constexpr int kPeriod = 48;
    std::array<std::array<unsigned char, kPeriod>, kPeriod> colorAt{};
    for (int r = 0; r < kPeriod; ++r) {
        for (int c = 0; c < kPeriod; ++c) {
            colorAt[std::size_t(r)][std::size_t(c)] = static_cast<unsigned char>(fcol(r, c) & 3);
        }
    }
    const int shrink = libraw_internal_data.internal_output_params.shrink;
    const std::size_t pitch = sizes.raw_pitch / 2;
    const ushort* raw = imgdata.rawdata.raw_image;
    ushort(*image)[4] = imgdata.image;
    const int iwidth = sizes.iwidth;
    const int top = sizes.top_margin, left = sizes.left_margin;
    const unsigned short black[4] = {cblack[0], cblack[1], cblack[2], cblack[3]};
    std::mutex merge;
    // Rows go in pairs, each pair in order: in a half-size decode both rows of a pair write the
    // same output pixels, and the second must win as in the library's own loop.
    const int pairs = (rows + 1) / 2;
    parallelForRows(pairs, threads, std::max(1, minRowsForWidth(columns) / 2), [&](int firstPair, int endPair) {
        unsigned short localMax = 0;
        for (int row = firstPair * 2; row < std::min(endPair * 2, rows); ++row) {
            const ushort* src = raw + std::size_t(row + top) * pitch + std::size_t(left);
            ushort(*dst)[4] = image + std::size_t(row >> shrink) * std::size_t(iwidth);
            const auto& colors = colorAt[std::size_t(row % kPeriod)];
            for (int col = 0; col < columns; ++col) {
                unsigned short value = src[col];
                const int cc = colors[std::size_t(col % kPeriod)];
                if (value > black[cc]) {
                    value = static_cast<unsigned short>(value - black[cc]);
                    localMax = std::max(localMax, value);
                } else {
                    value = 0;
                }
                dst[col >> shrink][cc] = value;
            }
        }
        std::lock_guard lock(merge);
        *dmaxp = std::max(*dmaxp, localMax);
    });
}

void ParallelLibRaw::scale_colors_loop(float scale_mul[4]) {
    const auto& color = imgdata.color;
    const bool blackPattern = color.cblack[4] && color.cblack[5];
    if (threads <= 1 || blackPattern || !imgdata.image) {
        LibRaw::scale_colors_loop(scale_mul);
        return;
    }
    const bool black = color.cblack[0] || color.cblack[1] || color.cblack[2] || color.cblack[3];
    const int blacks[4] = {int(color.cblack[0]), int(color.cblack[1]), int(color.cblack[2]), int(color.cblack[3])};
    const float mul[4] = {scale_mul[0], scale_mul[1], scale_mul[2], scale_mul[3]};
    const int width = imgdata.sizes.iwidth;
    ushort(*image)[4] = imgdata.image;
    parallelForRows(imgdata.sizes.iheight, threads, chunkRows(imgdata.sizes.iheight, width), [&](int first, int end) {
        const std::size_t last = std::size_t(end) * std::size_t(width);
        for (std::size_t i = std::size_t(first) * std::size_t(width); i < last; ++i) {
            for (int c = 0; c < 4; ++c) {
                int value = image[i][c];
                if (black) {
                    if (!value) {
                        continue;
                    }
                    value -= blacks[c];
                }
                value = static_cast<int>(static_cast<float>(value) * mul[c]);
                image[i][c] = static_cast<ushort>(clip16(value));
            }
        }
    });
}

void ParallelLibRaw::convert_to_rgb_loop(float out_cam[3][4]) {
    auto* histogram = libraw_internal_data.output_data.histogram;
    if (threads <= 1 || !histogram || !imgdata.image || imgdata.idata.colors != 3) {
        LibRaw::convert_to_rgb_loop(out_cam);
        return;
    }
    if (libraw_internal_data.internal_output_params.raw_color) {
        // A decode in the camera's own colours: the library's loop only counts the histogram.
        std::memset(histogram, 0, sizeof(int) * LIBRAW_HISTOGRAM_SIZE * 4);
        const int width = imgdata.sizes.width;
        const ushort(*image)[4] = imgdata.image;
        std::mutex merge;
        parallelForRows(imgdata.sizes.height, threads, chunkRows(imgdata.sizes.height, width), [&](int first, int end) {
            std::vector<int> counts(std::size_t(3) * LIBRAW_HISTOGRAM_SIZE, 0);
            const std::size_t last = std::size_t(end) * std::size_t(width);
            for (std::size_t i = std::size_t(first) * std::size_t(width); i < last; ++i) {
                ++counts[image[i][0] >> 3];
                ++counts[LIBRAW_HISTOGRAM_SIZE + (image[i][1] >> 3)];
                ++counts[2 * LIBRAW_HISTOGRAM_SIZE + (image[i][2] >> 3)];
            }
            std::lock_guard lock(merge);
            for (int c = 0; c < 3; ++c) {
                for (int b = 0; b < LIBRAW_HISTOGRAM_SIZE; ++b) {
                    histogram[c][b] += counts[std::size_t(c) * LIBRAW_HISTOGRAM_SIZE + std::size_t(b)];
                }
            }
        });
        return;
    }
    std::memset(histogram, 0, sizeof(int) * LIBRAW_HISTOGRAM_SIZE * 4);
    float m[3][3];
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            m[r][c] = out_cam[r][c];
        }
    }
    const int width = imgdata.sizes.width;
    const int height = imgdata.sizes.height;
    ushort(*image)[4] = imgdata.image;
    std::mutex merge;
    parallelForRows(height, threads, chunkRows(height, width), [&](int first, int end) {
        std::vector<int> counts(std::size_t(3) * LIBRAW_HISTOGRAM_SIZE, 0);
        const std::size_t last = std::size_t(end) * std::size_t(width);
        for (std::size_t i = std::size_t(first) * std::size_t(width); i < last; ++i) {
            ushort* px = image[i];
            // The library's order of operations, so that every sample rounds alike.
            const float out0 = m[0][0] * px[0] + m[0][1] * px[1] + m[0][2] * px[2];
            const float out1 = m[1][0] * px[0] + m[1][1] * px[1] + m[1][2] * px[2];
            const float out2 = m[2][0] * px[0] + m[2][1] * px[1] + m[2][2] * px[2];
            px[0] = static_cast<ushort>(clip16(static_cast<int>(out0)));
            px[1] = static_cast<ushort>(clip16(static_cast<int>(out1)));
            px[2] = static_cast<ushort>(clip16(static_cast<int>(out2)));
            ++counts[px[0] >> 3];
            ++counts[LIBRAW_HISTOGRAM_SIZE + (px[1] >> 3)];
            ++counts[2 * LIBRAW_HISTOGRAM_SIZE + (px[2] >> 3)];
        }
        std::lock_guard lock(merge);
        for (int c = 0; c < 3; ++c) {
            for (int b = 0; b < LIBRAW_HISTOGRAM_SIZE; ++b) {
                histogram[c][b] += counts[std::size_t(c) * LIBRAW_HISTOGRAM_SIZE + std::size_t(b)];
            }
        }
    });
}

bool ParallelLibRaw::hasPlainOutput(int width, int height) const {
    const auto& sizes = imgdata.sizes;
    const bool swap = (sizes.flip & 4) != 0;
    return threads > 1 && imgdata.image && imgdata.idata.colors == 3 && width == (swap ? sizes.height : sizes.width) &&
           height == (swap ? sizes.width : sizes.height) && width > 0 && height > 0 &&
           (imgdata.progress_flags & LIBRAW_PROGRESS_THUMB_MASK) >= LIBRAW_PROGRESS_PRE_INTERPOLATE;
}

std::ptrdiff_t ParallelLibRaw::flipIndex(int row, int col) const {
    const auto& sizes = imgdata.sizes;
    if (sizes.flip & 4) {
        std::swap(row, col);
    }
    if (sizes.flip & 2) {
        row = sizes.height - 1 - row;
    }
    if (sizes.flip & 1) {
        col = sizes.width - 1 - col;
    }
    return std::ptrdiff_t(row) * sizes.width + col;
}

bool ParallelLibRaw::visibleDataIsUniform() const {
    const auto& raw = imgdata.rawdata;
    const auto& sizes = imgdata.sizes;
    const int top = sizes.top_margin, left = sizes.left_margin;
    const int width = std::min<int>(sizes.width, sizes.raw_width - left);
    const int height = std::min<int>(sizes.height, sizes.raw_height - top);
    if (width < 1 || height < 1 || sizes.raw_pitch == 0) {
        return false;
    }
    int samples = 0;
    const ushort* base = nullptr;
    if (raw.raw_image) {
        base = raw.raw_image;
        samples = 1;
    } else if (raw.color4_image) {
        base = &raw.color4_image[0][0];
        samples = 4;
    } else if (raw.color3_image) {
        base = &raw.color3_image[0][0];
        samples = 3;
    } else {
        return false;  // floating-point data: not judged
    }
    const std::size_t pitch = sizes.raw_pitch / sizeof(ushort);
    const ushort first = base[std::size_t(top) * pitch + std::size_t(left) * std::size_t(samples)];
    for (int y = top; y < top + height; ++y) {
        const ushort* row = base + std::size_t(y) * pitch + std::size_t(left) * std::size_t(samples);
        for (std::size_t i = 0, n = std::size_t(width) * std::size_t(samples); i < n; ++i) {
            if (row[i] != first) {
                return false;
            }
        }
    }
    return true;
}

// The output curve copy_mem_image sets up: brightness from the histogram, then the gamma.
void ParallelLibRaw::prepareOutputCurve() {
    auto* histogram = libraw_internal_data.output_data.histogram;
    if (!histogram) {
        return;
    }
    const auto& params = imgdata.params;
    int tWhite = 0x2000;
    int perc = imgdata.sizes.width * imgdata.sizes.height * params.auto_bright_thr;
    if (libraw_internal_data.internal_output_params.fuji_width) {
        perc /= 2;
    }
    if (!((params.highlight & ~2) || params.no_auto_bright)) {
        tWhite = 0;
        for (int c = 0; c < imgdata.idata.colors; ++c) {
            int val = 0x2000;
            for (int total = 0; --val > 32;) {
                if ((total += histogram[c][val]) > perc) {
                    break;
                }
            }
            if (tWhite < val) {
                tWhite = val;
            }
        }
    }
    gamma_curve(params.gamm[0], params.gamm[1], 2, (tWhite << 3) / params.bright);
}

bool ParallelLibRaw::copyOutput8(uchar* destination, qsizetype stride, int width, int height,
                                 const CameraToLinear& conversion) {
    int colors = 0, bits = 0, outWidth = 0, outHeight = 0;
    get_mem_image_format(&outWidth, &outHeight, &colors, &bits);
    if (!hasPlainOutput(width, height) || bits != 16 || outWidth != width || outHeight != height) {
        return false;
    }
    prepareOutputCurve();
    const ushort* curve = imgdata.color.curve;
    const ushort(*image)[4] = imgdata.image;
    const std::ptrdiff_t columnStep = width > 1 ? flipIndex(0, 1) - flipIndex(0, 0) : 0;
    parallelForRows(height, threads, minRowsForWidth(width), [&](int first, int end) {
        EncodedRows rows(width);
        for (int y = first; y < end; ++y) {
            const ushort(*src)[4] = image + flipIndex(y, 0);
            quint16* samples = rows.samples.data();
            for (int x = 0; x < width; ++x, samples += 4, src += columnStep) {
                samples[0] = curve[(*src)[0]];
                samples[1] = curve[(*src)[1]];
                samples[2] = curve[(*src)[2]];
                samples[3] = 0;
            }
            rows.encode(conversion, destination + y * stride);
        }
    });
    return true;
}

bool ParallelLibRaw::copyOutputLinear(const std::function<LinearRawDestination(int, int)>& allocate, int& width,
                                      int& height) {
    int colors = 0, bits = 0;
    get_mem_image_format(&width, &height, &colors, &bits);
    if (!hasPlainOutput(width, height) || bits != 16 || qint64(width) * height > kMaximumDecodedPixels) {
        return false;
    }
    prepareOutputCurve();
    // The 16-bit sample the library would write, already as the float it becomes.
    std::vector<float> toFloat(0x10000);
    for (std::size_t i = 0; i < toFloat.size(); ++i) {
        toFloat[i] = imgdata.color.curve[i] * (1.0f / 65535.0f);
    }
    const LinearRawDestination destination = allocate(width, height);
    const ushort(*image)[4] = imgdata.image;
    const int w = width;
    const std::ptrdiff_t columnStep = w > 1 ? flipIndex(0, 1) - flipIndex(0, 0) : 0;
    parallelForRows(height, threads, minRowsForWidth(w), [&](int first, int end) {
        for (int y = first; y < end; ++y) {
            const ushort(*src)[4] = image + flipIndex(y, 0);
            float* dst = destination.data + std::ptrdiff_t(y) * destination.rowStride;
            for (int x = 0; x < w; ++x, dst += 4, src += columnStep) {
                dst[0] = toFloat[(*src)[0]];
                dst[1] = toFloat[(*src)[1]];
                dst[2] = toFloat[(*src)[2]];
                dst[3] = 1.0f;
            }
        }
    });
    return true;
}

bool ParallelLibRaw::copyOutput16(const std::function<quint16*(int, int)>& allocate, int& width, int& height) {
    int colors = 0, bits = 0;
    get_mem_image_format(&width, &height, &colors, &bits);
    if (!hasPlainOutput(width, height) || bits != 16 || qint64(width) * height > kMaximumDecodedPixels) {
        return false;
    }
    prepareOutputCurve();
    const ushort* curve = imgdata.color.curve;
    quint16* destination = allocate(width, height);
    const ushort(*image)[4] = imgdata.image;
    const int w = width;
    const std::ptrdiff_t columnStep = w > 1 ? flipIndex(0, 1) - flipIndex(0, 0) : 0;
    parallelForRows(height, threads, minRowsForWidth(w), [&](int first, int end) {
        for (int y = first; y < end; ++y) {
            const ushort(*src)[4] = image + flipIndex(y, 0);
            quint16* dst = destination + std::ptrdiff_t(y) * w * 4;
            for (int x = 0; x < w; ++x, dst += 4, src += columnStep) {
                dst[0] = curve[(*src)[0]];
                dst[1] = curve[(*src)[1]];
                dst[2] = curve[(*src)[2]];
                dst[3] = 0;
            }
        }
    });
    return true;
}

struct OpenedRaw {
    std::unique_ptr<TrackingFileStream> stream;
    std::unique_ptr<ParallelLibRaw> processor;
    qint64 fileSize = 0;
    int recordedFlip = 0;
};

void openRaw(const QString& path, OpenedRaw& raw) {
    const QFileInfo info(path);
    if (!info.isFile()) {
        throw RawOpenError(QStringLiteral("No RAW file at %1.").arg(path));
    }
    raw.fileSize = info.size();
    raw.stream = std::make_unique<TrackingFileStream>(QFile::encodeName(path).constData(), raw.fileSize);
    if (!raw.stream->valid()) {
        throw RawOpenError(QStringLiteral("Cannot open %1.").arg(path));
    }
    raw.processor = std::make_unique<ParallelLibRaw>();
    raw.processor->set_dataerror_handler(ignoreDataError, nullptr);
    raw.stream->decoderData = &raw.processor->imgdata;
    const int rc = raw.processor->open_datastream(raw.stream.get());
    if (rc != LIBRAW_SUCCESS) {
        throw RawOpenError(QStringLiteral("%1 is no readable RAW file: %2").arg(path, QString::fromLocal8Bit(libraw_strerror(rc))));
    }
    auto& data = raw.processor->imgdata;
    if (data.sizes.width < 1 || data.sizes.height < 1 || data.idata.colors < 1) {
        throw RawOpenError(QStringLiteral("%1 has no RAW image.").arg(path));
    }
    raw.recordedFlip = data.sizes.flip;
    // Pixels as stored unless a decode asks for the upright picture.
    data.params.user_flip = 0;
}

RawColorInfo colorInfo(const libraw_data_t& data) {
    RawColorInfo color;
    color.colors = data.idata.colors;
    const bool cameraValid = data.color.cam_mul[0] > 0 && data.color.cam_mul[1] > 0 && data.color.cam_mul[2] > 0;
    for (int c = 0; c < 4; ++c) {
        color.daylightMultipliers[c] = data.color.pre_mul[c];
        color.asShotMultipliers[c] = cameraValid ? data.color.cam_mul[c] : data.color.pre_mul[c];
    }
    // A zero fourth multiplier means "same as green" for three-colour cameras.
    for (auto* m : {&color.daylightMultipliers, &color.asShotMultipliers}) {
        if ((*m)[3] <= 0) {
            (*m)[3] = (*m)[1];
        }
    }
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 3; ++c) {
            color.xyzToCamera[r][c] = data.color.cam_xyz[r][c];
        }
    }
    return color;
}

double baselineExposure(const libraw_data_t& data) {
    // This decoder version reads the tag without always flagging it; a file without one reads as
    // -999.
    const auto& levels = data.color.dng_levels;
    const bool present = (levels.parsedfields & LIBRAW_DNGFM_BASELINEEXPOSURE) != 0 || levels.baseline_exposure > -100.0f;
    return DefaultLook::cameraBaseline(present ? std::optional<double>(levels.baseline_exposure) : std::nullopt);
}

RawImageInfo imageInfo(OpenedRaw& raw) {
    LibRaw& p = *raw.processor;
    if (p.adjust_sizes_info_only() != LIBRAW_SUCCESS) {
        throw RawOpenError(QStringLiteral("The RAW file's size cannot be read."));
    }
    RawImageInfo info;
    info.width = p.imgdata.sizes.iwidth;
    info.height = p.imgdata.sizes.iheight;
    info.orientation = exifOrientationFromFlip(raw.recordedFlip);
    info.color = colorInfo(p.imgdata);
    info.baselineExposure = baselineExposure(p.imgdata);
    return info;
}

void checkProcessed(const libraw_processed_image_t& processed, int bits) {
    if (processed.type != LIBRAW_IMAGE_BITMAP || processed.width < 1 || processed.height < 1 ||
        (processed.colors != 1 && processed.colors != 3) || processed.bits != bits ||
        qint64(processed.width) * processed.height > kMaximumDecodedPixels) {
        throw RawProcessError(QStringLiteral("The RAW decoder produced no usable image."));
    }
}

// 16-bit samples through the conversion and the sRGB curve into 8-bit RGB rows.
QImage imageFromProcessed16(const libraw_processed_image_t& processed, const CameraToLinear& conversion) {
    checkProcessed(processed, 16);
    const int width = processed.width;
    const int height = processed.height;
    const int colors = processed.colors;
    QImage image(width, height, QImage::Format_RGB888);
    if (image.isNull()) {
        throw RawProcessError(QStringLiteral("Not enough memory for the decoded RAW image."));
    }
    const auto* samples = reinterpret_cast<const uint16_t*>(processed.data);
    EncodedRows rows(width);
    for (int y = 0; y < height; ++y) {
        const uint16_t* src = samples + size_t(y) * size_t(width) * size_t(colors);
        for (int x = 0; x < width; ++x) {
            for (int c = 0; c < 3; ++c) {
                rows.samples[std::size_t(4 * x + c)] = src[colors == 3 ? 3 * x + c : x];
            }
        }
        rows.encode(conversion, image.scanLine(y));
    }
    image.setColorSpace(QColorSpace::SRgb);
    return image;
}

// 16-bit linear samples to float RGBA rows (0…1, alpha 1), rows in parallel.
void copyLinear(const libraw_processed_image_t& processed, const LinearRawDestination& destination, int threads) {
    const int width = processed.width;
    const int colors = processed.colors;
    const auto* samples = reinterpret_cast<const uint16_t*>(processed.data);
    std::vector<float> toFloat(0x10000);
    for (std::size_t i = 0; i < toFloat.size(); ++i) {
        toFloat[i] = float(i) * (1.0f / 65535.0f);
    }
    parallelForRows(processed.height, imageThreadCount(threads), std::max(1, 32768 / width), [&](int first, int end) {
        for (int y = first; y < end; ++y) {
            const uint16_t* src = samples + size_t(y) * size_t(width) * size_t(colors);
            float* dst = destination.data + std::ptrdiff_t(y) * destination.rowStride;
            for (int x = 0; x < width; ++x, dst += 4) {
                if (colors == 3) {
                    dst[0] = toFloat[src[3 * x]];
                    dst[1] = toFloat[src[3 * x + 1]];
                    dst[2] = toFloat[src[3 * x + 2]];
                } else {
                    dst[0] = dst[1] = dst[2] = toFloat[src[x]];
                }
                dst[3] = 1.0f;
            }
        }
    });
}

// ---- white balance as temperature and tint ----

struct Vec3 {
    double v[3];
};
using Mat3 = std::array<std::array<double, 3>, 3>;

// The XYZ-to-camera matrix of the first three camera colours; cameras without one are treated
// as if they recorded linear sRGB.
Mat3 xyzToCameraMatrix(const RawColorInfo& color) {
    Mat3 m{};
    double sum = 0;
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            m[r][c] = color.xyzToCamera[r][c];
            sum += std::abs(m[r][c]);
        }
    }
    if (sum == 0 || color.colors != 3) {
        m = {{{3.2404542, -1.5371385, -0.4985314}, {-0.9692660, 1.8760108, 0.0415560}, {0.0556434, -0.2040259, 1.0572252}}};
    }
    return m;
}

bool invert(const Mat3& m, Mat3& out) {
    const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                       m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                       m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    if (std::abs(det) < 1e-12) {
        return false;
    }
    out[0][0] = (m[1][1] * m[2][2] - m[1][2] * m[2][1]) / det;
    out[0][1] = (m[0][2] * m[2][1] - m[0][1] * m[2][2]) / det;
    out[0][2] = (m[0][1] * m[1][2] - m[0][2] * m[1][1]) / det;
    out[1][0] = (m[1][2] * m[2][0] - m[1][0] * m[2][2]) / det;
    out[1][1] = (m[0][0] * m[2][2] - m[0][2] * m[2][0]) / det;
    out[1][2] = (m[0][2] * m[1][0] - m[0][0] * m[1][2]) / det;
    out[2][0] = (m[1][0] * m[2][1] - m[1][1] * m[2][0]) / det;
    out[2][1] = (m[0][1] * m[2][0] - m[0][0] * m[2][1]) / det;
    out[2][2] = (m[0][0] * m[1][1] - m[0][1] * m[1][0]) / det;
    return true;
}

Vec3 multiply(const Mat3& m, const Vec3& v) {
    Vec3 r{};
    for (int i = 0; i < 3; ++i) {
        r.v[i] = m[i][0] * v.v[0] + m[i][1] * v.v[1] + m[i][2] * v.v[2];
    }
    return r;
}

constexpr double kMinimumTemperature = 1667;
constexpr double kMaximumTemperature = 25000;
// One unit of tint is 1/3000 of a CIE 1960 uv unit across the Planckian locus.
constexpr double kTintScale = 3000;

// Chromaticity of the Planckian locus (Kim et al. cubic fit), as CIE 1960 u, v.
void planckianUV(double temperature, double& u, double& v) {
    const double t = std::clamp(temperature, kMinimumTemperature, kMaximumTemperature);
    const double t2 = t * t, t3 = t2 * t;
    double x;
    if (t <= 4000) {
        x = -0.2661239e9 / t3 - 0.2343589e6 / t2 + 0.8776956e3 / t + 0.179910;
    } else {
        x = -3.0258469e9 / t3 + 2.1070379e6 / t2 + 0.2226347e3 / t + 0.240390;
    }
    const double x2 = x * x, x3 = x2 * x;
    double y;
    if (t <= 2222) {
        y = -1.1063814 * x3 - 1.34811020 * x2 + 2.18555832 * x - 0.20219683;
    } else if (t <= 4000) {
        y = -0.9549476 * x3 - 1.37418593 * x2 + 2.09137015 * x - 0.16748867;
    } else {
        y = 3.0817580 * x3 - 5.87338670 * x2 + 3.75112997 * x - 0.37001483;
    }
    const double d = -2 * x + 12 * y + 3;
    u = 4 * x / d;
    v = 6 * y / d;
}

// Unit normal of the locus at a temperature, pointing toward green (larger v).
void locusNormal(double temperature, double& nu, double& nv) {
    const double mired = 1e6 / temperature;
    double u1, v1, u2, v2;
    planckianUV(1e6 / (mired - 0.5), u1, v1);
    planckianUV(1e6 / (mired + 0.5), u2, v2);
    const double du = u2 - u1, dv = v2 - v1;
    const double length = std::hypot(du, dv);
    nu = -dv / length;
    nv = du / length;
    if (nv < 0) {
        nu = -nu;
        nv = -nv;
    }
}

} // namespace

bool hasRawFileExtension(const QString& path) {
    static const QStringList extensions{
        QStringLiteral("dng"), QStringLiteral("cr2"), QStringLiteral("cr3"), QStringLiteral("crw"),
        QStringLiteral("nef"), QStringLiteral("nrw"), QStringLiteral("arw"), QStringLiteral("srf"),
        QStringLiteral("sr2"), QStringLiteral("raf"), QStringLiteral("rw2"), QStringLiteral("rwl"),
        QStringLiteral("orf"), QStringLiteral("pef"), QStringLiteral("srw"), QStringLiteral("raw"),
        QStringLiteral("3fr"), QStringLiteral("iiq"), QStringLiteral("erf"), QStringLiteral("mef"),
        QStringLiteral("mos"), QStringLiteral("kdc"), QStringLiteral("dcr"), QStringLiteral("x3f")};
    const QString name = QFileInfo(path).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot >= 0 && extensions.contains(name.mid(dot + 1).toLower());
}

bool isRawFile(const QString& path) {
    try {
        OpenedRaw raw;
        openRaw(path, raw);
        return true;
    } catch (...) {
        return false;
    }
}

RawImageInfo readRawInfo(const QString& path) {
    OpenedRaw raw;
    openRaw(path, raw);
    return imageInfo(raw);
}

namespace {

// Opens, unpacks and processes the file with the settings: what is left is LibRaw's output step.
// The colours a decode is processed in.
enum class ProcessedColors {
    sRGB,
    camera,           // a camera of other than three colours is refused
    cameraWhereThree, // the camera's own colours for a three-colour camera, sRGB for others
};

void processRaw(const QString& path, ImageOrientation orientation, const RawDecodeSettings& settings, OpenedRaw& raw,
                RawImageInfo& info, const std::function<void(int, int)>& expectSize = {},
                ProcessedColors colors = ProcessedColors::sRGB) {
    openRaw(path, raw);
    LibRaw& p = *raw.processor;
    auto& params = p.imgdata.params;
    params.half_size = settings.halfSize ? 1 : 0;
    // Sizes come from the decoded picture: LibRaw's size-only query must not precede unpacking.
    info.orientation = exifOrientationFromFlip(raw.recordedFlip);
    info.color = colorInfo(p.imgdata);

    // LibRaw lets the camera's balance win over user multipliers, so only one is switched on.
    params.use_camera_wb = settings.whiteBalanceMultipliers ? 0 : 1;
    if (settings.whiteBalanceMultipliers) {
        const auto& m = *settings.whiteBalanceMultipliers;
        if (!(m[0] > 0 && m[1] > 0 && m[2] > 0) || !std::isfinite(m[0] + m[1] + m[2] + m[3])) {
            throw RawProcessError(QStringLiteral("Invalid white balance multipliers."));
        }
        for (int c = 0; c < 4; ++c) {
            params.user_mul[c] = m[c] > 0 ? m[c] : m[1];
        }
    }
    info.baselineExposure = baselineExposure(p.imgdata);
    // The decoder's output stays linear at the sensor's scale, whatever the picture holds; the
    // brightness and the look come after it (DefaultLook): in the 8-bit decode's encoding, or in
    // the render's conversion of a linear or camera-colour decode.
    params.no_auto_bright = 1;
    params.bright = 1.0f;
    // The sensor's white is its recorded white level: the decoder would otherwise take a bright
    // picture's own maximum for it and brighten that picture alone.
    params.adjust_maximum_thr = 0.0f;
    const bool threeColors = p.imgdata.idata.colors == 3;
    const bool cameraColor = colors == ProcessedColors::camera || (colors == ProcessedColors::cameraWhereThree && threeColors);
    params.output_color = cameraColor ? 0 : 1;  // the camera's own colours, or sRGB primaries
    if (colors == ProcessedColors::camera && !threeColors) {
        throw RawProcessError(QStringLiteral("%1 records %2 colours, not three.").arg(path).arg(p.imgdata.idata.colors));
    }
    params.user_flip = orientation == ImageOrientation::upright ? raw.recordedFlip : 0;
    params.output_bps = 16;
    params.gamm[0] = 1.0;
    params.gamm[1] = 1.0;

    if (expectSize) {
        // The visible area, turned as asked; the decode keeps it unless the camera's pixels are
        // not square or it is a half-size decode.
        const auto& sizes = p.imgdata.sizes;
        const bool swap = (params.user_flip & 4) != 0;
        const int shrink = settings.halfSize ? 1 : 0;
        const int width = (sizes.width + shrink) >> shrink;
        const int height = (sizes.height + shrink) >> shrink;
        expectSize(swap ? height : width, swap ? width : height);
    }

    raw.stream->tracking = true;
    int rc = p.unpack();
    raw.stream->tracking = false;
    if (rc != LIBRAW_SUCCESS) {
        throw RawOpenError(QStringLiteral("The RAW data of %1 cannot be read: %2").arg(path, QString::fromLocal8Bit(libraw_strerror(rc))));
    }
    if (raw.stream->isTruncated()) {
        throw RawOpenError(QStringLiteral("The RAW data of %1 is cut short.").arg(path));
    }
    if (p.error_count() > 0) {
        throw RawOpenError(QStringLiteral("The RAW data of %1 is damaged.").arg(path));
    }
    if (raw.processor->visibleDataIsUniform()) {
        throw RawOpenError(QStringLiteral("%1 holds no RAW image data.").arg(path));
    }

    setDecoderThreads(settings.threads);
    raw.processor->threads = std::max(imageThreadCount(settings.threads), 1);
    rc = p.dcraw_process();
    if (rc != LIBRAW_SUCCESS) {
        throw RawProcessError(QStringLiteral("The RAW image of %1 cannot be processed: %2").arg(path, QString::fromLocal8Bit(libraw_strerror(rc))));
    }
}

using ProcessedImage = std::unique_ptr<libraw_processed_image_t, void (*)(libraw_processed_image_t*)>;

ProcessedImage makeProcessed(LibRaw& p, const QString& path) {
    int error = 0;
    libraw_processed_image_t* processed = p.dcraw_make_mem_image(&error);
    if (!processed) {
        throw RawProcessError(QStringLiteral("The RAW image of %1 cannot be processed: %2").arg(path, QString::fromLocal8Bit(libraw_strerror(error))));
    }
    return ProcessedImage(processed, &LibRaw::dcraw_clear_mem);
}

} // namespace

RawDecodeResult decodeRawFile(const QString& path, ImageOrientation orientation, const RawDecodeSettings& settings) {
    RawDecodeResult result;
    if (settings.output == RawOutput::linearFloat) {
        result.info = decodeRawFileLinear(path, orientation, settings, [&result](int width, int height) {
            result.image = QImage(width, height, QImage::Format_RGBX32FPx4);
            if (result.image.isNull()) {
                throw RawProcessError(QStringLiteral("Not enough memory for the decoded RAW image."));
            }
            result.image.setColorSpace(QColorSpace::SRgbLinear);
            return LinearRawDestination{reinterpret_cast<float*>(result.image.bits()),
                                        static_cast<std::ptrdiff_t>(result.image.bytesPerLine() / sizeof(float))};
        });
        return result;
    }
    OpenedRaw raw;
    processRaw(path, orientation, settings, raw, result.info, {}, ProcessedColors::cameraWhereThree);
    LibRaw& p = *raw.processor;
    // The neutral picture: the camera's colours at the as-shot balance through the conversion and
    // the look every render of the file takes, at 0 EV.
    CameraToLinear conversion;
    conversion.look = DefaultLook(result.info.baselineExposure);
    if (p.imgdata.params.output_color == 0) {
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 3; ++c) {
                conversion.matrix[std::size_t(r)][std::size_t(c)] = p.imgdata.color.rgb_cam[r][c];
            }
        }
    }
    int width = 0, height = 0, colors = 0, bits = 0;
    p.get_mem_image_format(&width, &height, &colors, &bits);
    bool copied = false;
    if (colors == 3 && bits == 16 && width > 0 && height > 0 && qint64(width) * height <= kMaximumDecodedPixels) {
        // Straight into the picture's rows: no intermediate copy of a full-size image.
        result.image = QImage(width, height, QImage::Format_RGB888);
        if (result.image.isNull()) {
            throw RawProcessError(QStringLiteral("Not enough memory for the decoded RAW image."));
        }
        copied = raw.processor->copyOutput8(result.image.bits(), result.image.bytesPerLine(), width, height,
                                            conversion);
        result.image.setColorSpace(QColorSpace::SRgb);
    }
    if (!copied) {
        result.image = imageFromProcessed16(*makeProcessed(p, path), conversion);
    }
    result.info.width = result.image.width();
    result.info.height = result.image.height();
    return result;
}

RawImageInfo decodeRawFileLinear(const QString& path, ImageOrientation orientation, RawDecodeSettings settings,
                                 const std::function<LinearRawDestination(int, int)>& allocate,
                                 const std::function<void(int, int)>& expectSize) {
    settings.output = RawOutput::linearFloat;
    OpenedRaw raw;
    RawImageInfo info;
    processRaw(path, orientation, settings, raw, info, expectSize);
    if (raw.processor->copyOutputLinear(allocate, info.width, info.height)) {
        return info;
    }
    const ProcessedImage processed = makeProcessed(*raw.processor, path);
    checkProcessed(*processed, 16);
    const LinearRawDestination destination = allocate(processed->width, processed->height);
    copyLinear(*processed, destination, settings.threads);
    info.width = processed->width;
    info.height = processed->height;
    return info;
}

RawCameraDecode decodeRawFileCamera(const QString& path, ImageOrientation orientation, RawDecodeSettings settings,
                                    const std::function<void(int, int)>& expectSize) {
    settings.whiteBalanceMultipliers.reset();
    OpenedRaw raw;
    RawCameraDecode decode;
    processRaw(path, orientation, settings, raw, decode.info, expectSize, ProcessedColors::camera);
    LibRaw& p = *raw.processor;
    const auto allocate = [&decode](int width, int height) {
        // Four 16-bit samples a pixel: two floats' worth.
        decode.pixels = std::make_shared<PooledBuffer>(ImageBufferPool::shared().acquire(size_t(width) * size_t(height) * 2));
        decode.width = width;
        decode.height = height;
        return reinterpret_cast<quint16*>(decode.pixels->data());
    };
    int width = 0, height = 0;
    if (!raw.processor->copyOutput16(allocate, width, height)) {
        const ProcessedImage processed = makeProcessed(p, path);
        checkProcessed(*processed, 16);
        if (processed->colors != 3) {
            throw RawProcessError(QStringLiteral("The RAW decoder produced no usable image."));
        }
        quint16* out = allocate(processed->width, processed->height);
        const auto* samples = reinterpret_cast<const quint16*>(processed->data);
        const std::size_t pixels = std::size_t(processed->width) * std::size_t(processed->height);
        for (std::size_t i = 0; i < pixels; ++i) {
            out[4 * i] = samples[3 * i];
            out[4 * i + 1] = samples[3 * i + 1];
            out[4 * i + 2] = samples[3 * i + 2];
            out[4 * i + 3] = 0;
        }
    }
    decode.info.width = decode.width;
    decode.info.height = decode.height;
    const auto& color = p.imgdata.color;
    for (int c = 0; c < 4; ++c) {
        decode.appliedScale[std::size_t(c)] = color.pre_mul[c] > 0 ? color.pre_mul[c] : color.pre_mul[1];
    }
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            decode.cameraToSRGB[std::size_t(r)][std::size_t(c)] = color.rgb_cam[r][c];
        }
    }
    return decode;
}

WhiteBalanceSetting whiteBalanceForMultipliers(const RawColorInfo& color, const std::array<float, 4>& multipliers) {
    Mat3 cameraFromXYZ = xyzToCameraMatrix(color);
    Mat3 xyzFromCamera{};
    WhiteBalanceSetting setting;
    if (!invert(cameraFromXYZ, xyzFromCamera) || !(multipliers[0] > 0 && multipliers[1] > 0 && multipliers[2] > 0)) {
        return setting;
    }
    const Vec3 neutral{{1.0 / multipliers[0], 1.0 / multipliers[1], 1.0 / multipliers[2]}};
    const Vec3 xyz = multiply(xyzFromCamera, neutral);
    const double sum = xyz.v[0] + xyz.v[1] + xyz.v[2];
    if (!(sum > 0)) {
        return setting;
    }
    const double x = xyz.v[0] / sum, y = xyz.v[1] / sum;
    const double d = -2 * x + 12 * y + 3;
    const double u = 4 * x / d, v = 6 * y / d;

    // The temperature whose locus point is nearest, searched in even mired steps then refined.
    auto distance = [&](double mired) {
        double lu, lv;
        planckianUV(1e6 / mired, lu, lv);
        return std::hypot(u - lu, v - lv);
    };
    const double lowMired = 1e6 / kMaximumTemperature, highMired = 1e6 / kMinimumTemperature;
    double best = lowMired;
    for (double mired = lowMired; mired <= highMired; mired += 1.0) {
        if (distance(mired) < distance(best)) {
            best = mired;
        }
    }
    double lo = std::max(lowMired, best - 1.0), hi = std::min(highMired, best + 1.0);
    for (int i = 0; i < 60; ++i) {
        const double a = lo + (hi - lo) / 3, b = hi - (hi - lo) / 3;
        if (distance(a) < distance(b)) {
            hi = b;
        } else {
            lo = a;
        }
    }
    const double temperature = 1e6 / ((lo + hi) / 2);
    double lu, lv, nu, nv;
    planckianUV(temperature, lu, lv);
    locusNormal(temperature, nu, nv);
    setting.temperature = temperature;
    // A positive tint renders magenta: it assumes a greener light and takes that green out.
    setting.tint = ((u - lu) * nu + (v - lv) * nv) * kTintScale;
    return setting;
}

std::array<float, 4> multipliersForWhiteBalance(const RawColorInfo& color, const WhiteBalanceSetting& setting) {
    const double temperature = std::clamp(setting.temperature, kMinimumTemperature, kMaximumTemperature);
    double u, v, nu, nv;
    planckianUV(temperature, u, v);
    locusNormal(temperature, nu, nv);
    const double offset = setting.tint / kTintScale;
    u += nu * offset;
    v += nv * offset;
    const double d = 2 * u - 8 * v + 4;
    const double x = 3 * u / d, y = 2 * v / d;
    std::array<float, 4> result = color.daylightMultipliers;
    if (!(y > 0)) {
        return result;
    }
    const Vec3 xyz{{x / y, 1.0, (1 - x - y) / y}};
    const Vec3 neutral = multiply(xyzToCameraMatrix(color), xyz);
    if (!(neutral.v[0] > 0 && neutral.v[1] > 0 && neutral.v[2] > 0)) {
        return result;
    }
    result[0] = static_cast<float>(neutral.v[1] / neutral.v[0]);
    result[1] = 1.0f;
    result[2] = static_cast<float>(neutral.v[1] / neutral.v[2]);
    result[3] = 1.0f;
    return result;
}

std::optional<std::array<float, 4>> multipliersForOffsets(const RawColorInfo& color, double temperatureOffset,
                                                          double tintOffset) {
    if (temperatureOffset == 0 && tintOffset == 0) {
        return std::nullopt;
    }
    // The as-shot values are single precision, as the platform's decoder reports them: each sum
    // is made in double and stored in single precision again.
    const WhiteBalanceSetting asShot = whiteBalanceForMultipliers(color, color.asShotMultipliers);
    WhiteBalanceSetting target;
    target.temperature = static_cast<float>(double(static_cast<float>(asShot.temperature)) + temperatureOffset);
    target.tint = static_cast<float>(double(static_cast<float>(asShot.tint)) + tintOffset);
    return multipliersForWhiteBalance(color, target);
}

} // namespace tavrin
