#pragma once

#include <QStyledItemDelegate>
#include <QUuid>
#include <functional>
#include <optional>

namespace tavrin {

// Draws one saved interpretation in the browser list: the score badge in its colour, the edited
// and RAW file names and the RAW size; the selected row is outlined in the accent colour.
class CreativeInterpretationBrowserRow : public QStyledItemDelegate {
    Q_OBJECT
public:
    CreativeInterpretationBrowserRow(std::function<std::optional<QUuid>()> selection, QObject* parent);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    static constexpr int kRowHeight = 70;
    static constexpr int kSpacing = 8;

private:
    std::function<std::optional<QUuid>()> selection_;
};

} // namespace tavrin
