#pragma once

#include <QList>
#include <QWidget>

class QGridLayout;

namespace tavrin {

// A grid that puts as many columns side by side as fit at a minimum column width, and lays its
// items out again when its width changes. Items are leading-aligned, row by row.
class LearnAdaptiveGrid : public QWidget {
    Q_OBJECT
public:
    LearnAdaptiveGrid(int minimumColumnWidth, int spacing, QWidget* parent = nullptr);

    // Takes ownership of the items; deletes the previous ones.
    void setItems(const QList<QWidget*>& items);
    const QList<QWidget*>& items() const { return items_; }
    int columnCount() const { return columns_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    int columnsFor(int width) const;
    void relayout(int columns);

    int minimumColumnWidth_;
    int spacing_;
    int columns_ = 0;
    QGridLayout* layout_;
    QList<QWidget*> items_;
};

} // namespace tavrin
