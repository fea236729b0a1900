#pragma once

#include "core/DevelopAdjustments.h"

#include <QList>
#include <QPainterPath>
#include <QPointF>
#include <QWidget>
#include <utility>

class QLabel;
class QProgressBar;

namespace tavrin {

// The red, green and blue histogram of the image on the develop canvas, drawn as filled
// Catmull-Rom curves over the range of bins that carry noticeable values. While a histogram is
// being computed a busy indicator shows; a histogram without any value shows "Histogram
// unavailable".
class HistogramGraph final : public QWidget {
    Q_OBJECT
public:
    explicit HistogramGraph(QWidget* parent = nullptr);

    void setHistogram(const DevelopHistogram& histogram);
    void setLoading(bool loading);
    bool isShowingUnavailableText() const;
    bool isShowingProgress() const;

    // The first and last bins whose summed channels exceed `fraction` of the largest value.
    static std::pair<int, int> visibleBinRange(const QList<double>& red, const QList<double>& green,
                                               const QList<double>& blue, double fraction);
    // The points of one channel in the plot rectangle over bins lower…upper (zero bins have none).
    static QList<QPointF> channelPoints(const QList<double>& bins, int lower, int upper, const QRectF& plot);
    static QPainterPath curvePath(const QList<QPointF>& points);
    static QPainterPath areaPath(const QList<QPointF>& points, double baselineY);
    // Draws the three channels into a surface of `size`.
    static void drawChannels(QPainter& painter, const DevelopHistogram& histogram, const QSizeF& size);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void updateOverlay();

    DevelopHistogram histogram_ = DevelopHistogram::empty();
    bool loading_ = false;
    QLabel* unavailable_;
    QProgressBar* progress_;
};

} // namespace tavrin
