#pragma once

#include <QList>
#include <QWidget>

class QLabel;
class QVBoxLayout;

namespace tavrin {

class AppStore;
class ReviewSidebarDraft;
class SavedFilterRow;

// The saved filters at the bottom of the sidebar's "Filters" card: "Saved Filters" with their
// number, then "No saved filters yet." or one row per preset in stored order. Redrawn from the
// settings whenever they or the draft's editing change.
class SavedFiltersList : public QWidget {
    Q_OBJECT
public:
    // The draft and the application state are the composition root's and outlive the list.
    SavedFiltersList(ReviewSidebarDraft& draft, AppStore& appStore, QWidget* parent = nullptr);

    QLabel* headerLabel() const { return headerLabel_; }
    QLabel* countLabel() const { return countLabel_; }
    // Null while there are presets.
    QLabel* emptyLabel() const { return emptyLabel_; }
    const QList<SavedFilterRow*>& rows() const { return rows_; }

    void refresh();

private:
    ReviewSidebarDraft& draft_;
    QLabel* headerLabel_;
    QLabel* countLabel_;
    QWidget* body_ = nullptr;
    QLabel* emptyLabel_ = nullptr;
    QList<SavedFilterRow*> rows_;
    QVBoxLayout* layout_;
};

} // namespace tavrin
