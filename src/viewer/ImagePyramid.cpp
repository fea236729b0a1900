/*
 * Builds the chain of half-size copies of an image and picks which level to draw from. build()
 * starts from the base and calls halfSize() on the last level made until the shorter side, halved,
 * would drop below smallestLevelSide, checking the cancel flag before each step and once at the
 * end. halfSize() brings other formats to a 32-bit one, then splits the target rows across threads
 * with parallelForRows, each band handled by reduceRgb888 or reduce32 writing into the one target
 * buffer. levelForDrawnWidth() and reducedLevelBytes() only read the finished level list.
 */
#include "viewer/ImagePyramid.h"

#include "rendering/BackgroundWorker.h"
#include "rendering/kernels/ParallelRows.h"

#include <algorithm>
#include <cstring>

namespace tavrin {

namespace {

// A null pointer means the build cannot be cancelled.
bool isCancelled(const std::atomic_bool* cancelled) {
    return cancelled != nullptr && cancelled->load(std::memory_order_relaxed);
}

// Averages 2×2 blocks of 3-byte RGB into 0xffRRGGBB words, for target rows [firstRow, endRow).
// The target's rows come as a base pointer: QImage::scanLine() on several threads at once is not safe.
void reduceRgb888(const QImage& source, uchar* targetBits, qsizetype targetStride, int tw, int firstRow, int endRow) {
    const int sw = source.width();
    const int sh = source.height();
    for (int y = firstRow; y < endRow; ++y) {
        // Clamping y1 to the last source row folds an odd last row into the target: a 5-row source
        // gives 3 target rows, and target row 2 averages source row 4 with itself.
        const int y0 = 2 * y;
        const int y1 = std::min(y0 + 1, sh - 1);
        const uchar* row0 = source.constScanLine(y0);
        const uchar* row1 = source.constScanLine(y1);
        auto* out = reinterpret_cast<quint32*>(targetBits + y * targetStride);
        for (int x = 0; x < tw; ++x) {
            const int x0 = 2 * x;
            const int x1 = std::min(x0 + 1, sw - 1);
            const uchar* a = row0 + 3 * x0;
            const uchar* b = row0 + 3 * x1;
            const uchar* c = row1 + 3 * x0;
            const uchar* d = row1 + 3 * x1;
            // Each channel is the rounded mean of four bytes: adding 2 before the shift by 2
            // rounds halves up, so 1+2+2+2 = 7 gives (7+2)>>2 = 2.
            const quint32 r = (a[0] + b[0] + c[0] + d[0] + 2) >> 2;
            const quint32 g = (a[1] + b[1] + c[1] + d[1] + 2) >> 2;
            const quint32 bl = (a[2] + b[2] + c[2] + d[2] + 2) >> 2;
            // The word is always opaque, which is why halfSize gives an RGB888 source an RGB32
            // target.
            out[x] = 0xff000000u | (r << 16) | (g << 8) | bl;
        }
    }
}

// Averages 2×2 blocks of 4-byte pixels channel by channel (premultiplied or opaque formats).
void reduce32(const QImage& source, uchar* targetBits, qsizetype targetStride, int tw, int firstRow, int endRow) {
    const int sw = source.width();
    const int sh = source.height();
    for (int y = firstRow; y < endRow; ++y) {
        const int y0 = 2 * y;
        const int y1 = std::min(y0 + 1, sh - 1);
        const auto* row0 = reinterpret_cast<const quint32*>(source.constScanLine(y0));
        const auto* row1 = reinterpret_cast<const quint32*>(source.constScanLine(y1));
        auto* out = reinterpret_cast<quint32*>(targetBits + y * targetStride);
        for (int x = 0; x < tw; ++x) {
            const int x0 = 2 * x;
            const int x1 = std::min(x0 + 1, sw - 1);
            const quint32 p[4] = {row0[x0], row0[x1], row1[x0], row1[x1]};
            // Two channels at a time in 16-bit lanes: the sums of four bytes fit in 10 bits.
            quint64 evens = 0;
            quint64 odds = 0;
            for (quint32 v : p) {
                // evens holds bytes 0 and 2 of each pixel in two 16-bit lanes, odds holds bytes 1
                // and 3; four bytes sum to at most 1020, so no lane spills into the next.
                evens += v & 0x00ff00ffu;
                odds += (v >> 8) & 0x00ff00ffu;
            }
            // Adding 2 to each lane and shifting by 2 gives each lane's rounded mean; the mask
            // drops the bits shifted down from the lane above, and odds goes back up 8 bits to
            // rebuild the word.
            evens = ((evens + 0x00020002u) >> 2) & 0x00ff00ffu;
            odds = ((odds + 0x00020002u) >> 2) & 0x00ff00ffu;
            out[x] = static_cast<quint32>(evens | (odds << 8));
        }
    }
}

} // namespace

// The base is level 0; QImage shares its pixel data with the caller's image rather than copying
// it.
ImagePyramid::ImagePyramid(QImage base) { levels_.append(std::move(base)); }

QImage ImagePyramid::halfSize(const QImage& input) {
    if (input.isNull()) {
        return QImage();
    }
    // Rounding up keeps the odd last row and column: a 1001×3 image gives 501×2.
    const int width = std::max(1, (input.width() + 1) / 2);
    const int height = std::max(1, (input.height() + 1) / 2);
    QImage source = input;
    // Formats the kernels read directly pass through; any other is converted, alpha images to
    // premultiplied ARGB32, so reduce32 always averages premultiplied or opaque values.
    switch (source.format()) {
    case QImage::Format_RGB888:
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32_Premultiplied:
    case QImage::Format_RGBX8888:
    case QImage::Format_RGBA8888_Premultiplied:
        break;
    default:
        source = source.convertToFormat(source.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                                  : QImage::Format_RGB32);
        break;
    }
    const QImage::Format targetFormat = source.format() == QImage::Format_RGB888 ? QImage::Format_RGB32 : source.format();
    QImage target(width, height, targetFormat);
    // A null target means the allocation failed; build() stops there and keeps the levels it
    // already has.
    if (target.isNull()) {
        return QImage();
    }
    const bool packed = source.format() == QImage::Format_RGB888;
    uchar* bits = target.bits();
    const qsizetype stride = target.bytesPerLine();
    // Each worker writes only its own band of target rows through the base pointer and stride
    // taken here.
    parallelForRows(height, imageThreadCount(), minRowsForWidth(width), [&](int firstRow, int endRow) {
        if (packed) {
            reduceRgb888(source, bits, stride, width, firstRow, endRow);
        } else {
            reduce32(source, bits, stride, width, firstRow, endRow);
        }
    });
    return target;
}

std::optional<ImagePyramid> ImagePyramid::build(const QImage& base, const std::atomic_bool* cancelled) {
    ImagePyramid pyramid(base);
    if (base.isNull()) {
        return pyramid;
    }
    QImage current = base;
    // With 256 as the smallest side, a 4000×3000 base gives 2000×1500, 1000×750 and 500×375, then
    // stops because 375 / 2 = 187.
    while (std::min(current.width(), current.height()) / 2 >= smallestLevelSide) {
        if (isCancelled(cancelled)) {
            return std::nullopt;
        }
        QImage next = halfSize(current);
        if (next.isNull()) {
            break; // out of memory: draw from the levels made so far
        }
        pyramid.levels_.append(next);
        current = next;
    }
    // Checked once more so that a cancel arriving during the last halving still gives none.
    if (isCancelled(cancelled)) {
        return std::nullopt;
    }
    return pyramid;
}

int ImagePyramid::levelForDrawnWidth(double drawnWidth) const {
    // Walks up from level 1 while a level is still at least drawnWidth wide and stops at the first
    // narrower one, since widths only shrink. For levels 4000, 2000, 1000, 500 and a drawn width
    // of 1200 it picks level 1; for 5000 it keeps level 0.
    int chosen = 0;
    for (int index = 1; index < levels_.size(); ++index) {
        if (levels_.at(index).width() >= drawnWidth) {
            chosen = index;
        } else {
            break;
        }
    }
    return chosen;
}

qint64 ImagePyramid::reducedLevelBytes() const {
    qint64 bytes = 0;
    for (int index = 1; index < levels_.size(); ++index) {
        bytes += levels_.at(index).sizeInBytes();
    }
    return bytes;
}

} // namespace tavrin
