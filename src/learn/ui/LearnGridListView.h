#pragma once

#include <QListView>

namespace tavrin {

class LearnListModel;

// A long list shown as a grid of as many columns as fit at a minimum width, built lazily by the
// item view; its height follows its rows up to a maximum, then it scrolls.
class LearnGridListView : public QListView {
    Q_OBJECT
public:
    LearnGridListView(int minimumColumnWidth, int spacing, int rowHeight, int maximumHeight, QWidget* parent = nullptr);

    LearnListModel* listModel() const { return model_; }
    // The size of one item: a grid cell less the spacing.
    QSize itemSize() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void updateGrid();
    int columnCount(int width) const;
    int usableWidth() const;

    int minimumColumnWidth_;
    int spacing_;
    int rowHeight_;
    int maximumHeight_;
    LearnListModel* model_;
};

} // namespace tavrin
