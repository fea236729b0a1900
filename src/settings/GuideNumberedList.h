#pragma once

#include <QStringList>
#include <QWidget>

class QLabel;

namespace tavrin {

// A guide list of steps: one row per item, its position from 1 in white on an accent circle,
// the item wrapping onto as many lines as it needs.
class GuideNumberedList final : public QWidget {
    Q_OBJECT
public:
    explicit GuideNumberedList(const QStringList& items, QWidget* parent = nullptr);

    QStringList items() const { return items_; }
    QList<QLabel*> itemLabels() const { return itemLabels_; }
    QList<QLabel*> numberLabels() const { return numberLabels_; }

private:
    QStringList items_;
    QList<QLabel*> itemLabels_;
    QList<QLabel*> numberLabels_;
};

} // namespace tavrin
