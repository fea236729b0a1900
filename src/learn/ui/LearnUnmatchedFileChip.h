#pragma once

#include <QStyledItemDelegate>

namespace tavrin {

class LearnGridListView;

// Draws one edited file for which no original was found: a document symbol and the file name.
class LearnUnmatchedFileChip : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit LearnUnmatchedFileChip(LearnGridListView* view);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    static constexpr int kRowHeight = 30;

private:
    LearnGridListView* view_;
};

} // namespace tavrin
