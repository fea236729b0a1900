#pragma once

#include <QImage>
#include <QList>
#include <atomic>
#include <optional>

namespace tavrin {

// An image with its reduced copies, each half the size of the one before, so that a zoomed-out
// view samples a level close to its drawn size instead of skipping over the full image. Level 0
// shares the original's pixels; the reduced levels add about a third of its size. Copies share
// their pixels.
class ImagePyramid {
public:
    // Levels stop once a side would fall below this.
    static constexpr int smallestLevelSide = 256;

    ImagePyramid() = default;
    // Level 0 only.
    explicit ImagePyramid(QImage base);

    // Builds every reduced level of `base` (2×2 box filter). Slow for large images: call it off
    // the main thread. None when `cancelled` turns true on the way.
    static std::optional<ImagePyramid> build(const QImage& base, const std::atomic_bool* cancelled = nullptr);
    // One 2×2 box-filtered half-size copy (odd last rows and columns are folded in). 24-bit
    // images give RGB32; alpha images stay premultiplied.
    static QImage halfSize(const QImage& source);

    bool isNull() const { return levels_.isEmpty() || levels_.first().isNull(); }
    int levelCount() const { return static_cast<int>(levels_.size()); }
    const QImage& level(int index) const { return levels_.at(index); }
    const QImage& base() const { return levels_.first(); }
    // The smallest level at least `drawnWidth` device pixels wide, so that drawing only ever
    // scales a level down by less than half (or the base up).
    int levelForDrawnWidth(double drawnWidth) const;
    // Bytes held by the reduced levels (level 0 is the caller's image).
    qint64 reducedLevelBytes() const;

private:
    QList<QImage> levels_;
};

} // namespace tavrin
