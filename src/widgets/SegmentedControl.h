#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

namespace tavrin {

// A row of segments drawn as one rounded control. In `selectOne` tracking a click selects its
// segment alone; in `selectAny` a click turns its segment on or off and leaves the others. A
// segment has a fixed width, or (width 0) shares what the fixed ones leave. Values set by code
// never emit; a click emits segmentClicked after the selection changed, and, in `selectOne`
// tracking, currentIndexEdited when it selected another segment.
//
// Two looks: the selected segments filled with the accent colour (the Review toolbar), or the
// selected segment raised as a light chip inside the control, which can then also take the
// keyboard focus and move with the arrow keys (the settings pickers).
class SegmentedControl : public QWidget {
    Q_OBJECT
public:
    enum class Tracking { selectOne, selectAny };
    enum class Look { accentFill, insetChip };

    static constexpr int controlHeight = 24;
    static constexpr double cornerRadius = 6;

    struct Segment {
        QString label;
        int width = 0;
    };

    SegmentedControl(QList<Segment> segments, Tracking tracking, QWidget* parent = nullptr);
    // A picker of one choice: the inset-chip look, every segment as wide as the widest title
    // needs, reachable with Tab and moved with Left and Right; the first segment selected.
    static SegmentedControl* makePicker(const QStringList& titles, QWidget* parent = nullptr);

    int segmentCount() const { return static_cast<int>(segments_.size()); }
    QString label(int segment) const;
    Tracking tracking() const { return tracking_; }
    Look look() const { return look_; }
    bool isSelected(int segment) const;
    void setSelected(int segment, bool selected);
    // `selectOne`: the selected segment (-1 for none); setting it emits nothing.
    int currentIndex() const;
    void setCurrentIndex(int segment);
    // The segment's rectangle in the control.
    QRect segmentRect(int segment) const;
    int segmentAt(const QPoint& point) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void segmentClicked(int segment);
    void currentIndexEdited(int segment);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    int fixedWidth() const;
    int flexibleCount() const;
    void click(int segment);
    void paintAccentFill(QPainter& painter);
    void paintInsetChip(QPainter& painter);

    QList<Segment> segments_;
    QList<bool> selected_;
    Tracking tracking_;
    Look look_ = Look::accentFill;
    int pressed_ = -1;
};

} // namespace tavrin
