#pragma once

#include "widgets/Icon.h"

#include <QString>
#include <QWidget>
#include <optional>

class QLabel;

namespace tavrin {

// Five star buttons (1…5, 22×22, 4 apart) editing a rating range filter, with an optional
// summary below ("Any rating", "3+ stars", "2-4 stars"). A plain click on v sets the range "v
// and up", or clears it when v is already the lower bound with no upper bound; a Shift-click
// extends from the lower bound (the anchor) to v. A range whose maximum lies below its minimum
// (from a stored preset) is drawn without failing.
class RatingStarsFilterControl : public QWidget {
    Q_OBJECT
public:
    struct Range {
        std::optional<int> minimum;
        std::optional<int> maximum;
        bool operator==(const Range&) const = default;
    };

    static constexpr int starSize = 22;
    static constexpr int starSpacing = 4;

    explicit RatingStarsFilterControl(bool showsLabel = true, QWidget* parent = nullptr);

    std::optional<int> minimumRating() const { return range_.minimum; }
    std::optional<int> maximumRating() const { return range_.maximum; }
    Range range() const { return range_; }
    // The host's range; emits nothing.
    void setRange(std::optional<int> minimum, std::optional<int> maximum);

    bool showsLabel() const { return showsLabel_; }
    QString summary() const { return summaryText(range_); }

    // The square of the star for `value` (1…5), in the control's coordinates.
    QRect starRect(int value) const;

    static QString summaryText(const Range& range);
    static Icon starSymbol(int value, const Range& range);
    static bool isStarHighlighted(int value, const Range& range);
    // The range after a click on `value`.
    static Range selectRating(int value, bool shiftHeld, const Range& range);

signals:
    // The user clicked a star; the new range.
    void ratingRangeEdited(std::optional<int> minimum, std::optional<int> maximum);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    int starAt(const QPoint& position) const;

    Range range_;
    bool showsLabel_;
    QLabel* summaryLabel_;
    int pressedStar_ = 0;
};

} // namespace tavrin
