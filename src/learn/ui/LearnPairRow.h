#pragma once

#include <QStyledItemDelegate>
#include <functional>

namespace tavrin {

class LearnGridListView;

// Draws one matched pair: the edited and the original file names, the confidence badge in the
// palette colour, and the delete button, which calls `onDelete` with the row's pair id.
class LearnPairRow : public QStyledItemDelegate {
    Q_OBJECT
public:
    LearnPairRow(LearnGridListView* view, std::function<void(const QUuid&)> onDelete);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

    // Where the delete button of a row drawn in `rect` lies.
    static QRect deleteButtonRect(const QRect& rect);
    static constexpr int kRowHeight = 44;

private:
    LearnGridListView* view_;
    std::function<void(const QUuid&)> onDelete_;
};

} // namespace tavrin
