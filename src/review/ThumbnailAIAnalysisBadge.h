#pragma once

#include "catalog/LibraryAsset.h"

#include <QSet>
#include <QUuid>
#include <QWidget>
#include <optional>

class QPainter;
class QTimer;

namespace tavrin {

// The small square that tells an asset's AI analysis apart: orange with a spinner while it runs,
// blue with a tag when the asset carries tags, the secondary colour otherwise. The grid paints
// it on its cards through paint(); the review toolbar shows it as this widget.
class ThumbnailAIAnalysisBadge : public QWidget {
    Q_OBJECT
public:
    static constexpr int badgeSize = 14;
    static constexpr double cornerRadius = 6;
    // One turn of the spinner.
    static constexpr int spinnerPeriodMilliseconds = 1000;
    static constexpr int spinnerFrameMilliseconds = 83;

    struct Display {
        AIAnalysisState state = AIAnalysisState::notAnalyzed;
        bool hasTags = false;
        bool operator==(const Display& other) const = default;
    };

    // The badge a thumbnail shows for the asset: in progress (always shown) while its analysis
    // runs or its stored state says so, else its stored state, shown only when it has AI or
    // user tags; none otherwise.
    static std::optional<Display> forAsset(const LibraryAsset& asset, const QSet<QUuid>& inProgressAssetIDs);
    static bool hasTags(const LibraryAsset& asset);
    static QColor fillColor(const Display& display);

    // Draws the badge in the 14 × 14 square at `topLeft`; the spinner at `spinnerPhase` (0…1 of
    // a turn).
    static void paint(QPainter& painter, const QPointF& topLeft, const Display& display, double spinnerPhase);
    // The spinner's phase at a moment (milliseconds of a steady clock).
    static double spinnerPhaseAt(qint64 milliseconds);
    static double spinnerPhaseNow();

    explicit ThumbnailAIAnalysisBadge(QWidget* parent = nullptr);
    ThumbnailAIAnalysisBadge(Display display, QWidget* parent = nullptr);

    const Display& display() const { return display_; }
    void setDisplay(const Display& display);
    bool isSpinning() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void updateTimer();

    Display display_;
    QTimer* timer_;
};

} // namespace tavrin
