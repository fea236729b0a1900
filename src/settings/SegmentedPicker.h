#pragma once

#include <QStringList>
#include <QWidget>

namespace tavrin {

// A segmented control: one segment per choice, exactly one selected. A click or the Left/Right
// keys select a segment and emit indexEdited; setCurrentIndex from code emits nothing.
class SegmentedPicker : public QWidget {
    Q_OBJECT
public:
    explicit SegmentedPicker(const QStringList& titles, QWidget* parent = nullptr);

    QStringList titles() const { return titles_; }
    int currentIndex() const { return currentIndex_; }
    void setCurrentIndex(int index);

    // The segment's area, in the picker's coordinates.
    QRect segmentRect(int index) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

signals:
    // The user chose another segment.
    void indexEdited(int index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void choose(int index);
    int segmentWidth() const;

    QStringList titles_;
    int currentIndex_ = 0;
};

} // namespace tavrin
