/*
 * Draws an RGB histogram inside a rounded card, with a busy bar or an "unavailable" label laid
 * over it. `setHistogram` and `setLoading` store state and call `updateOverlay`, which picks the
 * overlay. On paint, `drawChannels` runs the static steps in order: `visibleBinRange` picks one
 * bin window shared by all three channels, `channelPoints` maps each channel into the plot
 * rectangle, and `curvePath` and `areaPath` turn those points into a smooth outline and a filled
 * area.
 */
#include "develop/ui/HistogramGraph.h"

#include "widgets/Card.h"
#include "widgets/SharedColors.h"
#include "widgets/TextStyle.h"

#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QProgressBar>
#include <algorithm>

namespace tavrin {

namespace {
constexpr double histogramCornerRadius = 12;
// Gap between the card's edge and the plot rectangle on every side.
constexpr double plotInset = 8;

// True when any bin of any channel is non-zero; empty channel lists count as having no value.
bool hasAnyValue(const DevelopHistogram& histogram) {
    for (const QList<double>* channel : {&histogram.red, &histogram.green, &histogram.blue}) {
        if (std::any_of(channel->begin(), channel->end(), [](double v) { return v != 0; })) {
            return true;
        }
    }
    return false;
}
} // namespace

HistogramGraph::HistogramGraph(QWidget* parent)
    : QWidget(parent), unavailable_(new QLabel(QStringLiteral("Histogram unavailable"), this)),
      progress_(new QProgressBar(this)) {
    unavailable_->setTextFormat(Qt::PlainText);
    unavailable_->setFont(textFont(TextStyle::caption));
    SharedColors::setForeground(unavailable_, SharedColors::secondaryText());
    unavailable_->setAlignment(Qt::AlignCenter);
    progress_->setRange(0, 0); // busy
    progress_->setTextVisible(false);
    progress_->setFixedSize(48, 6);
    setMinimumHeight(116);
    setFixedHeight(116);
    // Sets the overlay for the default histogram, before any data arrives.
    updateOverlay();
}

void HistogramGraph::setHistogram(const DevelopHistogram& histogram) {
    histogram_ = histogram;
    updateOverlay();
    update();
}

void HistogramGraph::setLoading(bool loading) {
    loading_ = loading;
    updateOverlay();
}

bool HistogramGraph::isShowingUnavailableText() const { return !unavailable_->isHidden(); }
bool HistogramGraph::isShowingProgress() const { return !progress_->isHidden(); }

// Loading takes priority: the unavailable text shows only when no computation is running and every
// bin is zero.
void HistogramGraph::updateOverlay() {
    progress_->setVisible(loading_);
    unavailable_->setVisible(!loading_ && !hasAnyValue(histogram_));
}

// The overlays are placed by hand because they are not in a layout. For example, at width 300 the
// 48-pixel bar sits at x = 126.
void HistogramGraph::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    unavailable_->setGeometry(rect());
    progress_->move((width() - progress_->width()) / 2, (height() - progress_->height()) / 2);
}

// The threshold compares summed channels with a fraction of the largest single value. Example: red
// {0, 0.5, 1, 0}, green and blue all zero, fraction 0.01: m = 1, t = 0.01, so the result is {1,
// 2}. If no bin passes, the whole range {0, n - 1} is kept.
std::pair<int, int> HistogramGraph::visibleBinRange(const QList<double>& red, const QList<double>& green,
                                                    const QList<double>& blue, double fraction) {
    const int n = int(red.size());
    double m = 0;
    for (const QList<double>* channel : {&red, &green, &blue}) {
        for (double v : *channel) {
            m = std::max(m, v);
        }
    }
    if (m <= 0) {
        return {0, n - 1};
    }
    const double t = m * fraction;
    auto sum = [&](int i) { return red.value(i) + green.value(i) + blue.value(i); };
    int lower = 0;
    bool found = false;
    for (int i = 0; i < n; ++i) {
        if (sum(i) > t) {
            lower = i;
            found = true;
            break;
        }
    }
    if (n == 0) {
        return {0, 0};
    }
    // The upper bound never falls below `lower`, so the window holds at least one bin.
    int upper = std::max(n - 1, lower);
    if (found) {
        for (int i = n - 1; i >= 0; --i) {
            if (sum(i) > t) {
                upper = std::max(i, lower);
                break;
            }
        }
    }
    return {lower, upper};
}

// The range is clamped to the list. `span` is at least 1, so a single-bin range does not divide by
// zero. Values above 1 are drawn at the top edge. Zero bins are skipped, so the curve joins the
// nearest non-zero neighbours.
QList<QPointF> HistogramGraph::channelPoints(const QList<double>& bins, int lower, int upper, const QRectF& plot) {
    QList<QPointF> points;
    const int start = std::max(lower, 0);
    const int end = std::min(upper, int(bins.size()) - 1);
    if (end < start) {
        return points;
    }
    const double span = std::max(end - start, 1);
    for (int i = start; i <= end; ++i) {
        const double v = bins[i];
        if (v > 0) {
            points.append(QPointF(plot.left() + (i - start) / span * plot.width(),
                                  plot.bottom() - std::min(v, 1.0) * plot.height()));
        }
    }
    return points;
}

// Each segment becomes a cubic Bézier whose control points lie one sixth of the neighbouring chord
// away. The indices are clamped, so the first and last points stand in for their missing
// neighbours.
QPainterPath HistogramGraph::curvePath(const QList<QPointF>& points) {
    QPainterPath path;
    const qsizetype k = points.size();
    if (k == 0) {
        return path;
    }
    path.moveTo(points[0]);
    if (k == 1) {
        path.lineTo(points[0]);
        return path;
    }
    auto at = [&](qsizetype i) { return points[std::clamp<qsizetype>(i, 0, k - 1)]; };
    for (qsizetype i = 0; i + 1 < k; ++i) {
        const QPointF c1 = at(i) + (at(i + 1) - at(i - 1)) / 6;
        const QPointF c2 = at(i + 1) - (at(i + 2) - at(i)) / 6;
        path.cubicTo(c1, c2, at(i + 1));
    }
    return path;
}

// Closes the curve straight down to the baseline and back, giving a fillable shape under the
// curve.
QPainterPath HistogramGraph::areaPath(const QList<QPointF>& points, double baselineY) {
    if (points.isEmpty()) {
        return {};
    }
    QPainterPath path = curvePath(points);
    path.lineTo(points.last().x(), baselineY);
    path.lineTo(points.first().x(), baselineY);
    path.closeSubpath();
    return path;
}

void HistogramGraph::drawChannels(QPainter& painter, const DevelopHistogram& histogram, const QSizeF& size) {
    const QRectF plot(plotInset, plotInset, std::max(size.width() - 2 * plotInset, 0.0),
                      std::max(size.height() - 2 * plotInset, 0.0));
    // One range for all three channels keeps their bins lined up on the same x positions.
    const auto [lower, upper] = visibleBinRange(histogram.red, histogram.green, histogram.blue, 0.01);
    const std::pair<const QList<double>*, QColor> channels[] = {
        {&histogram.red, QColor(255, 0, 0)}, {&histogram.green, QColor(0, 255, 0)}, {&histogram.blue, QColor(0, 0, 255)}};
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    for (const auto& [bins, color] : channels) {
        // Skips a channel when there are too few bins or the plot has no area. With fewer than two
        // points, no curve can be built.
        if (bins->size() < 2 || plot.width() <= 0 || plot.height() <= 0) {
            continue;
        }
        const QList<QPointF> points = channelPoints(*bins, lower, upper, plot);
        if (points.size() < 2) {
            continue;
        }
        QPainterPath area = areaPath(points, plot.bottom());
        area.setFillRule(Qt::WindingFill);
        painter.fillPath(area, SharedColors::withOpacity(color, 0.62));
        painter.setPen(QPen(SharedColors::withOpacity(color, 0.38), 1.25));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(curvePath(points));
    }
    painter.restore();
}

void HistogramGraph::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The channels are drawn through the callback that `Card::paint` is given, after the card's
    // own look.
    Card::paint(painter, QRectF(rect()),
                CardLook{QColor::fromRgbF(0.10f, 0.11f, 0.13f), SharedColors::white(0.06), histogramCornerRadius,
                         QColor::fromRgbF(0.06f, 0.07f, 0.09f)},
                [this](QPainter& clipped) { drawChannels(clipped, histogram_, QSizeF(size())); });
}

} // namespace tavrin

#include "moc_HistogramGraph.cpp"
