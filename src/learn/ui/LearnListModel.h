#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QString>
#include <QUuid>

namespace tavrin {

// One row of a long Learn list (pairs, unmatched files, interpretation results): what its
// delegate draws.
struct LearnListRow {
    QUuid id;
    QString primary;   // the edited file's name
    QString secondary; // the original's name
    QString detail;    // a third line (the RAW size of a result)
    double value = 0;  // the pair's confidence or the result's score
    QString badge;     // the badge's text in place of the rounded value (a result that failed)
};

// A flat list model over LearnListRow values; the delegates read the row through kRowRole.
class LearnListModel : public QAbstractListModel {
    Q_OBJECT
public:
    static constexpr int kRowRole = Qt::UserRole + 1;

    using QAbstractListModel::QAbstractListModel;

    void setRows(QList<LearnListRow> rows);
    const QList<LearnListRow>& rows() const { return rows_; }
    // The row index of an identifier, or -1.
    int indexOf(const QUuid& id) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    QList<LearnListRow> rows_;
};

} // namespace tavrin

Q_DECLARE_METATYPE(tavrin::LearnListRow)
