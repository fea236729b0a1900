#pragma once

#include <QStringList>
#include <QWidget>

class QLabel;

namespace tavrin {

// A guide list: one row per item, a small accent dot level with the item's first line, the item
// wrapping onto as many lines as it needs.
class GuideBulletList final : public QWidget {
    Q_OBJECT
public:
    explicit GuideBulletList(const QStringList& items, QWidget* parent = nullptr);

    QStringList items() const { return items_; }
    QList<QLabel*> itemLabels() const { return itemLabels_; }

private:
    QStringList items_;
    QList<QLabel*> itemLabels_;
};

} // namespace tavrin
