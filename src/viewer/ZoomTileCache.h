#pragma once

#include <QHash>
#include <QImage>
#include <QList>
#include <QRectF>

class QPainter;

namespace tavrin {

// Scaled tiles of one image, kept while the zoom stays put, so that panning at a zoom that
// resamples a 24-bit full-size image redraws only the tiles that scroll into view. Tiles are
// 256 device pixels square and held up to a byte limit, least recently used first out.
class ZoomTileCache {
public:
    static constexpr int tileSize = 256;
    static constexpr qint64 defaultByteLimit = qint64(48) * 1024 * 1024;

    explicit ZoomTileCache(qint64 byteLimit = defaultByteLimit) : byteLimit_(byteLimit) {}

    // Draws `source` stretched over `target` (logical coordinates, on whole device pixels) where
    // it meets `exposed`, from cached tiles, resampling the missing ones.
    void paint(QPainter& painter, const QImage& source, const QRectF& target, const QRectF& exposed, qreal dpr);
    // Resamples up to `maximum` missing tiles of the ring one tile wide around `visible`, so that
    // a pan finds them ready. Returns whether missing tiles remain there.
    bool prefetch(const QImage& source, const QRectF& target, const QRectF& visible, qreal dpr, int maximum);
    void clear();

    qint64 bytes() const { return bytes_; }
    int tileCount() const { return static_cast<int>(tiles_.size()); }
    // Tiles resampled so far (for measurements).
    qint64 tilesRendered() const { return tilesRendered_; }

private:
    struct Key {
        qint64 image;
        int width;
        int height;
        int column;
        int row;
        bool operator==(const Key&) const = default;
    };
    friend size_t qHash(const Key& key, size_t seed) noexcept {
        return qHashMulti(seed, key.image, key.width, key.height, key.column, key.row);
    }

    struct TileRange {
        int firstColumn = 0;
        int lastColumn = -1;
        int firstRow = 0;
        int lastRow = -1;
    };
    static QSize drawnSize(const QRectF& target, qreal dpr);
    // The tiles under `area` (logical coordinates), widened by `margin` tiles on every side.
    static TileRange tilesUnder(const QRectF& target, const QRectF& area, qreal dpr, int margin);
    // The cached tile, resampled first when missing; null when it cannot be made.
    const QImage* tile(const QImage& source, const QSize& drawn, int column, int row, qreal dpr);
    QImage renderTile(const QImage& source, const QSize& drawn, int column, int row, qreal dpr) const;
    void trim();

    qint64 byteLimit_;
    qint64 bytes_ = 0;
    qint64 tilesRendered_ = 0;
    quint64 clock_ = 0;
    struct Entry {
        QImage tile;
        quint64 lastUse = 0;
    };
    QHash<Key, Entry> tiles_;
};

} // namespace tavrin
