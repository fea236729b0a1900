/*
 * Tests check HistogramGraph's static drawing helpers and its overlay states. The helpers are the
 * visible bin range, channel points across a plot rectangle, the smooth curve and filled area
 * through those points, and channel drawing into a painter. The overlay states are the unavailable
 * text for an all-zero histogram and the progress indicator that replaces it while loading.
 */
#include "develop/ui/HistogramGraph.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

namespace tavrin::test {
namespace {

// Each listed bin is set to the same value in all three channels, and every other bin stays as
// DevelopHistogram::empty() leaves it.
DevelopHistogram histogramWith(const QList<int>& bins, double value = 0.5) {
    DevelopHistogram histogram = DevelopHistogram::empty();
    for (int bin : bins) {
        histogram.red[bin] = value;
        histogram.green[bin] = value;
        histogram.blue[bin] = value;
    }
    return histogram;
}

// Whether anything but the background was drawn.
bool drawsAnything(const DevelopHistogram& histogram) {
    // The image starts fully transparent, so any pixel with non-zero alpha was painted by
    // drawChannels.
    QImage image(200, 100, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    HistogramGraph::drawChannels(painter, histogram, QSizeF(image.size()));
    painter.end();
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(image.pixel(x, y)) != 0) {
                return true;
            }
        }
    }
    return false;
}

TEST(HistogramGraphTest, BinsInAPartOfTheRangeStretchOverTheFullWidth) {
    QList<int> bins;
    for (int i = 40; i <= 200; ++i) {
        bins.append(i);
    }
    const DevelopHistogram histogram = histogramWith(bins);
    // With bins 40–200 set to 0.5 and a threshold of 0.01, the range is trimmed to those bins.
    const auto [lower, upper] = HistogramGraph::visibleBinRange(histogram.red, histogram.green, histogram.blue, 0.01);
    EXPECT_EQ(lower, 40);
    EXPECT_EQ(upper, 200);
    const QRectF plot(8, 8, 184, 84);
    // Bins 40 through 200 give 200 − 40 + 1 = 161 points, with the first at the plot's left edge
    // and the last at its right. A value of 0.5 puts a point halfway up from the plot's bottom.
    const QList<QPointF> points = HistogramGraph::channelPoints(histogram.red, lower, upper, plot);
    ASSERT_EQ(points.size(), 161);
    EXPECT_DOUBLE_EQ(points.first().x(), plot.left());
    EXPECT_DOUBLE_EQ(points.last().x(), plot.right());
    EXPECT_DOUBLE_EQ(points.first().y(), plot.bottom() - 0.5 * plot.height());

    const DevelopHistogram none = DevelopHistogram::empty();
    // An all-zero histogram falls back to the full 0–255 range, and channels with no bins at all
    // give the empty range (0, −1).
    EXPECT_EQ(HistogramGraph::visibleBinRange(none.red, none.green, none.blue, 0.01), std::make_pair(0, 255));
    EXPECT_EQ(HistogramGraph::visibleBinRange({}, {}, {}, 0.01), std::make_pair(0, -1));
}

TEST(HistogramGraphTest, CurvePassesThroughItsPoints) {
    const QList<QPointF> points{{0, 10}, {10, 0}, {20, 10}};
    const QPainterPath curve = HistogramGraph::curvePath(points);
    // Three points give one move plus two cubic segments of three elements each, 7 in all. Element
    // 3 ends the first cubic, at p1.
    EXPECT_EQ(curve.elementCount(), 1 + 2 * 3);
    EXPECT_EQ(curve.currentPosition(), QPointF(20, 10));
    EXPECT_EQ(QPointF(curve.elementAt(3)), QPointF(10, 0));
    // The first handle leaves p0 by a sixth of (p1 − p0), the mirrored start.
    EXPECT_EQ(QPointF(curve.elementAt(1)), QPointF(10.0 / 6, 10 - 10.0 / 6));
    // The area is closed down to baseline y = 30, so (10, 20), between the curve's dip to 0 and
    // the baseline, lies inside it.
    const QPainterPath area = HistogramGraph::areaPath(points, 30);
    EXPECT_TRUE(area.contains(QPointF(10, 20)));
    EXPECT_TRUE(HistogramGraph::curvePath({}).isEmpty());
    EXPECT_EQ(HistogramGraph::curvePath({QPointF(3, 4)}).currentPosition(), QPointF(3, 4));
}

TEST(HistogramGraphTest, OverlayAndDrawingFollowTheValues) {
    HistogramGraph graph;
    graph.resize(240, 116);
    EXPECT_TRUE(graph.isShowingUnavailableText()) << "all bins zero";
    EXPECT_FALSE(drawsAnything(DevelopHistogram::empty()));

    const DevelopHistogram single = histogramWith({128});
    graph.setHistogram(single);
    EXPECT_FALSE(graph.isShowingUnavailableText());
    // A single bin gives only one point per channel, so no curve is drawn even though the
    // histogram is no longer all zero.
    EXPECT_FALSE(drawsAnything(single)) << "a single point per channel draws nothing";

    const DevelopHistogram several = histogramWith({10, 20, 30});
    EXPECT_TRUE(drawsAnything(several));

    // An all-zero histogram while loading shows the progress indicator instead of the text. When
    // loading stops, the text comes back.
    graph.setHistogram(DevelopHistogram::empty());
    graph.setLoading(true);
    EXPECT_TRUE(graph.isShowingProgress());
    EXPECT_FALSE(graph.isShowingUnavailableText()) << "the indicator replaces the text while loading";
    graph.setLoading(false);
    EXPECT_FALSE(graph.isShowingProgress());
    EXPECT_TRUE(graph.isShowingUnavailableText());
}

} // namespace
} // namespace tavrin::test
