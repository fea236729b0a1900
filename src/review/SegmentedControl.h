#pragma once

#include <QList>
#include <QString>
#include <QWidget>

namespace tavrin {

// A row of segments drawn as one rounded control. In `selectOne` tracking a click selects its
// segment alone; in `selectAny` a click turns its segment on or off and leaves the others. A
// segment has a fixed width, or (width 0) shares what the fixed ones leave. Values set by code
// never emit; a click emits segmentClicked after the selection changed.
class SegmentedControl : public QWidget {
    Q_OBJECT
public:
    enum class Tracking { selectOne, selectAny };

    static constexpr int controlHeight = 24;
    static constexpr double cornerRadius = 6;

    struct Segment {
        QString label;
        int width = 0;
    };

    SegmentedControl(QList<Segment> segments, Tracking tracking, QWidget* parent = nullptr);

    int segmentCount() const { return static_cast<int>(segments_.size()); }
    QString label(int segment) const;
    Tracking tracking() const { return tracking_; }
    bool isSelected(int segment) const;
    void setSelected(int segment, bool selected);
    // The segment's rectangle in the control.
    QRect segmentRect(int segment) const;
    int segmentAt(const QPoint& point) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void segmentClicked(int segment);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    int fixedWidth() const;
    int flexibleCount() const;

    QList<Segment> segments_;
    QList<bool> selected_;
    Tracking tracking_;
    int pressed_ = -1;
};

} // namespace tavrin
