#include "viewer/ZoomTileCache.h"

#include <QPainter>
#include <algorithm>
#include <cmath>
#include <vector>

namespace tavrin {

void ZoomTileCache::clear() {
    tiles_.clear();
    bytes_ = 0;
}

QImage ZoomTileCache::renderTile(const QImage& source, const QSize& drawn, int column, int row, qreal dpr) const {
    const int x = column * tileSize;
    const int y = row * tileSize;
    const QSize size(std::min(tileSize, drawn.width() - x), std::min(tileSize, drawn.height() - y));
    QImage tile(size, source.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    if (tile.isNull()) {
        return tile;
    }
    tile.fill(Qt::transparent);
    QPainter painter(&tile);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    // The whole image under a transform, clipped by the tile: its neighbours' pixels take part
    // in the filtering at the tile's edges, so tiles join without seams.
    QTransform transform;
    transform.translate(-x, -y);
    transform.scale(double(drawn.width()) / source.width(), double(drawn.height()) / source.height());
    painter.setTransform(transform);
    painter.drawImage(QPointF(0, 0), source);
    painter.end();
    tile.setDevicePixelRatio(dpr); // before it is shared, so that this costs no copy
    return tile;
}

QSize ZoomTileCache::drawnSize(const QRectF& target, qreal dpr) {
    return QSize(static_cast<int>(std::lround(target.width() * dpr)), static_cast<int>(std::lround(target.height() * dpr)));
}

ZoomTileCache::TileRange ZoomTileCache::tilesUnder(const QRectF& target, const QRectF& area, qreal dpr, int margin) {
    const QSize drawn = drawnSize(target, dpr);
    TileRange range;
    const QRectF local = area.intersected(target).translated(-target.topLeft());
    if (drawn.isEmpty() || local.isEmpty()) {
        return range;
    }
    const int columns = (drawn.width() - 1) / tileSize;
    const int rows = (drawn.height() - 1) / tileSize;
    range.firstColumn = std::max(0, static_cast<int>(std::floor(local.left() * dpr / tileSize)) - margin);
    range.lastColumn = std::min(columns, static_cast<int>(std::floor((local.right() * dpr - 1e-6) / tileSize)) + margin);
    range.firstRow = std::max(0, static_cast<int>(std::floor(local.top() * dpr / tileSize)) - margin);
    range.lastRow = std::min(rows, static_cast<int>(std::floor((local.bottom() * dpr - 1e-6) / tileSize)) + margin);
    return range;
}

const QImage* ZoomTileCache::tile(const QImage& source, const QSize& drawn, int column, int row, qreal dpr) {
    const Key key{source.cacheKey(), drawn.width(), drawn.height(), column, row};
    auto found = tiles_.find(key);
    if (found == tiles_.end()) {
        QImage made = renderTile(source, drawn, column, row, dpr);
        if (made.isNull()) {
            return nullptr;
        }
        ++tilesRendered_;
        bytes_ += made.sizeInBytes();
        found = tiles_.insert(key, Entry{std::move(made), clock_});
    }
    found->lastUse = clock_;
    return &found->tile;
}

void ZoomTileCache::paint(QPainter& painter, const QImage& source, const QRectF& target, const QRectF& exposed,
                          qreal dpr) {
    const QSize drawn = drawnSize(target, dpr);
    if (source.isNull() || drawn.isEmpty()) {
        return;
    }
    const TileRange range = tilesUnder(target, exposed, dpr, 0);
    ++clock_;
    for (int row = range.firstRow; row <= range.lastRow; ++row) {
        for (int column = range.firstColumn; column <= range.lastColumn; ++column) {
            if (const QImage* made = tile(source, drawn, column, row, dpr)) {
                painter.drawImage(QPointF(target.left() + column * tileSize / dpr, target.top() + row * tileSize / dpr),
                                  *made);
            }
        }
    }
    trim();
}

bool ZoomTileCache::prefetch(const QImage& source, const QRectF& target, const QRectF& visible, qreal dpr, int maximum) {
    const QSize drawn = drawnSize(target, dpr);
    if (source.isNull() || drawn.isEmpty()) {
        return false;
    }
    const TileRange range = tilesUnder(target, visible, dpr, 1);
    int made = 0;
    for (int row = range.firstRow; row <= range.lastRow; ++row) {
        for (int column = range.firstColumn; column <= range.lastColumn; ++column) {
            if (tiles_.contains(Key{source.cacheKey(), drawn.width(), drawn.height(), column, row})) {
                continue;
            }
            if (made == maximum) {
                return true;
            }
            if (bytes_ >= byteLimit_) {
                return false; // the ring never pushes out what is on screen
            }
            if (tile(source, drawn, column, row, dpr) == nullptr) {
                return false;
            }
            ++made;
        }
    }
    trim();
    return false;
}

void ZoomTileCache::trim() {
    if (bytes_ <= byteLimit_) {
        return;
    }
    // Oldest first, but never the tiles of the frame just drawn.
    std::vector<std::pair<quint64, Key>> order;
    order.reserve(static_cast<std::size_t>(tiles_.size()));
    for (auto it = tiles_.cbegin(); it != tiles_.cend(); ++it) {
        order.emplace_back(it->lastUse, it.key());
    }
    std::sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [lastUse, key] : order) {
        if (bytes_ <= byteLimit_ || lastUse == clock_) {
            break;
        }
        const auto found = tiles_.find(key);
        bytes_ -= found->tile.sizeInBytes();
        tiles_.erase(found);
    }
}

} // namespace tavrin
