/*
 * A flat list model whose rows are replaced wholesale: setRows resets the model, so views reread
 * every row. data hands the whole LearnListRow to delegates through kRowRole and gives only the
 * primary name as display text.
 */
#include "learn/ui/LearnListModel.h"

namespace tavrin {

void LearnListModel::setRows(QList<LearnListRow> rows) {
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
}

// A linear scan, so with duplicate identifiers the first match wins.
int LearnListModel::indexOf(const QUuid& id) const {
    for (qsizetype i = 0; i < rows_.size(); ++i) {
        if (rows_[i].id == id) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

int LearnListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant LearnListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rows_.size()) {
        return {};
    }
    const LearnListRow& row = rows_[index.row()];
    switch (role) {
    case kRowRole: return QVariant::fromValue(row);
    case Qt::DisplayRole: return row.primary;
    case Qt::ToolTipRole: return {}; // names are drawn, never interpreted as markup
    default: return {};
    }
}

} // namespace tavrin

#include "moc_LearnListModel.cpp"
