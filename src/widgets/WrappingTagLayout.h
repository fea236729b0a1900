#pragma once

#include <QLayout>
#include <QList>
#include <QPoint>
#include <QSize>
#include <optional>

namespace tavrin {

// A flow layout: items keep their ideal size (sizeHint) and follow each other left to right,
// `spacing` apart; an item that would overflow the width starts a new row, `spacing` below.
// The wrap test is strict (a row ending exactly at the edge keeps its item) and the first item
// of a row never moves down, so an item wider than the space gets a row of its own and extends
// past the edge. Rows are top-aligned and as tall as their tallest item. Given a width, the
// layout takes all of it; without one (sizeHint) everything stands on one row. Hidden widgets
// take no place. Used for tag chips and Develop's profile chips alike.
class WrappingTagLayout : public QLayout {
    Q_OBJECT
public:
    explicit WrappingTagLayout(int spacing = 8, QWidget* parent = nullptr);
    ~WrappingTagLayout() override;

    int spacing() const override { return spacing_; }
    void setSpacing(int spacing) override;

    void addItem(QLayoutItem* item) override;
    int count() const override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;

    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;

    // The size of items of these sizes for a proposed width (none or 0: no limit).
    static QSize sizeThatFits(const QList<QSize>& sizes, std::optional<int> proposedWidth, int spacing);
    // The top-left corner of each item placed in `bounds`.
    static QList<QPoint> placements(const QList<QSize>& sizes, const QRect& bounds, int spacing);

private:
    QList<QLayoutItem*> shownItems() const;
    static QList<QSize> idealSizes(const QList<QLayoutItem*>& items);

    QList<QLayoutItem*> items_;
    int spacing_;
};

} // namespace tavrin
