/*
 * Decides and draws the small square badge on an asset thumbnail. While AI analysis runs it shows
 * an orange spinner. Otherwise it shows a blue tag symbol when the asset has any AI or user tags.
 * forAsset turns an asset into an optional Display, and fillColor and paint turn a Display into
 * pixels without needing a widget. The widget form holds one Display and a frame timer that only
 * triggers repaints. The spinner's angle comes from a clock shared by every badge, and the timer
 * runs only while the display is in progress and the widget is visible.
 */
#include "review/ThumbnailAIAnalysisBadge.h"

#include "widgets/Icons.h"
#include "widgets/SharedColors.h"

#include <QElapsedTimer>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <cmath>

namespace tavrin {

namespace {

constexpr int tagSymbolSize = 7;
constexpr int spinnerSpokes = 8;

// Cached across calls and keyed on the device pixel ratio, so the pixmap is redrawn only when a
// badge paints at a different ratio from the last one.
QPixmap tagSymbol(qreal dpr) {
    static QPixmap cached;
    static qreal cachedRatio = 0;
    if (cached.isNull() || cachedRatio != dpr) {
        cached = Icons::pixmap(Icon::tagFilled, tagSymbolSize, Qt::white, dpr);
        cachedRatio = dpr;
    }
    return cached;
}

void paintSpinner(QPainter& painter, const QPointF& centre, double phase) {
    // A mini spinner: spokes around the centre, the leading one brightest.
    const double outer = 4.5;
    const double inner = 2.0;
    // The phase, in [0, 1), picks the brightest spoke. A phase of 0.3 with 8 spokes gives
    // floor(2.4) = 2.
    const int lead = static_cast<int>(std::floor(phase * spinnerSpokes)) % spinnerSpokes;
    for (int spoke = 0; spoke < spinnerSpokes; ++spoke) {
        // Spoke 0 points straight up. Because y grows downward, the later spokes follow clockwise.
        const double angle = 2 * M_PI * spoke / spinnerSpokes - M_PI / 2;
        const int age = (lead - spoke + spinnerSpokes) % spinnerSpokes;
        QColor color = Qt::white;
        // age counts the spokes behind the lead: age 0 is fully opaque and age 7 fades to 0.25.
        // With lead 2, spoke 3 is the dimmest.
        color.setAlphaF(static_cast<float>(1.0 - 0.75 * age / (spinnerSpokes - 1)));
        painter.setPen(QPen(color, 1.4, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(QPointF(centre.x() + inner * std::cos(angle), centre.y() + inner * std::sin(angle)),
                         QPointF(centre.x() + outer * std::cos(angle), centre.y() + outer * std::sin(angle)));
    }
}

} // namespace

bool ThumbnailAIAnalysisBadge::hasTags(const LibraryAsset& asset) {
    return !asset.aiAnalysisTags.isEmpty() || !asset.userTags.isEmpty();
}

std::optional<ThumbnailAIAnalysisBadge::Display> ThumbnailAIAnalysisBadge::forAsset(const LibraryAsset& asset,
                                                                                    const QSet<QUuid>& inProgressAssetIDs) {
    const bool tags = hasTags(asset);
    // Either source marks the asset in progress, and then the badge shows even without tags.
    if (inProgressAssetIDs.contains(asset.id) || asset.aiAnalysisState == AIAnalysisState::inProgress) {
        return Display{AIAnalysisState::inProgress, tags};
    }
    // An idle asset without tags gets no badge at all.
    if (!tags) {
        return std::nullopt;
    }
    return Display{asset.aiAnalysisState, tags};
}

QColor ThumbnailAIAnalysisBadge::fillColor(const Display& display) {
    if (display.state == AIAnalysisState::inProgress) {
        return SharedColors::orange();
    }
    return display.hasTags ? SharedColors::blue() : SharedColors::secondaryText();
}

double ThumbnailAIAnalysisBadge::spinnerPhaseAt(qint64 milliseconds) {
    // Wraps the time into one period, so a time halfway through any period gives 0.5.
    return static_cast<double>(milliseconds % spinnerPeriodMilliseconds) / spinnerPeriodMilliseconds;
}

double ThumbnailAIAnalysisBadge::spinnerPhaseNow() {
    // One clock for every spinner, so that those on screen turn together.
    static const QElapsedTimer clock = [] {
        QElapsedTimer started;
        started.start();
        return started;
    }();
    return spinnerPhaseAt(clock.elapsed());
}

void ThumbnailAIAnalysisBadge::paint(QPainter& painter, const QPointF& topLeft, const Display& display,
                                     double spinnerPhase) {
    const QColor color = fillColor(display);
    const QRectF square(topLeft, QSizeF(badgeSize, badgeSize));
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawRoundedRect(square, cornerRadius, cornerRadius);
    // The inner border: a one-point stroke inside the edge.
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(SharedColors::withOpacity(color, 0.85), 1.0));
    // Inset by half a point with the radius reduced to match, so the stroke stays inside the fill
    // and follows its corners.
    painter.drawRoundedRect(square.adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius - 0.5, cornerRadius - 0.5);
    if (display.state == AIAnalysisState::inProgress) {
        paintSpinner(painter, square.center(), spinnerPhase);
    } else if (display.hasTags) {
        // Falls back to ratio 1 for a painter without a device.
        const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
        painter.drawPixmap(QPointF(square.center().x() - tagSymbolSize / 2.0, square.center().y() - tagSymbolSize / 2.0),
                           tagSymbol(dpr));
    }
    painter.restore();
}

ThumbnailAIAnalysisBadge::ThumbnailAIAnalysisBadge(QWidget* parent) : ThumbnailAIAnalysisBadge(Display{}, parent) {}

ThumbnailAIAnalysisBadge::ThumbnailAIAnalysisBadge(Display display, QWidget* parent)
    : QWidget(parent), display_(display), timer_(new QTimer(this)) {
    setFixedSize(badgeSize, badgeSize);
    setAttribute(Qt::WA_TranslucentBackground);
    timer_->setInterval(spinnerFrameMilliseconds);
    // Each tick only repaints. The phase is read from the clock at paint time, so a late tick
    // never shifts the angle.
    connect(timer_, &QTimer::timeout, this, qOverload<>(&QWidget::update));
}

void ThumbnailAIAnalysisBadge::setDisplay(const Display& display) {
    // Equal displays return early, which skips restarting the timer and repainting.
    if (display == display_) {
        return;
    }
    display_ = display;
    updateTimer();
    update();
}

bool ThumbnailAIAnalysisBadge::isSpinning() const { return timer_->isActive(); }

QSize ThumbnailAIAnalysisBadge::sizeHint() const { return QSize(badgeSize, badgeSize); }

void ThumbnailAIAnalysisBadge::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paint(painter, QPointF(0, 0), display_, spinnerPhaseNow());
}

void ThumbnailAIAnalysisBadge::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // isVisible() already reports the new state when a show or hide event arrives, so updateTimer
    // sees it.
    updateTimer();
}

void ThumbnailAIAnalysisBadge::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    updateTimer();
}

void ThumbnailAIAnalysisBadge::updateTimer() {
    // The spinner turns only while it is on screen.
    if (display_.state == AIAnalysisState::inProgress && isVisible()) {
        timer_->start();
    } else {
        timer_->stop();
    }
}

} // namespace tavrin

#include "moc_ThumbnailAIAnalysisBadge.cpp"
