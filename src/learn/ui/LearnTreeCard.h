#pragma once

#include "learn/ui/LearnFolderTreeView.h"
#include "learn/ui/LearnPanel.h"

class QLabel;
class QStackedWidget;

namespace tavrin {

class EmptyStateView;

// One imported folder tree of the library section: header, folder and file counts, and the tree
// or, with nothing imported, "Nothing imported yet".
class LearnTreeCard : public LearnPanel {
    Q_OBJECT
public:
    LearnTreeCard(const QString& title, const QString& subtitle, const QColor& accent, const QString& symbol,
                  LearnFileType fileType, LearnFolderTreeView::OnRemove onRemove,
                  LearnFolderTreeView::RemovalReason removalReason, QWidget* parent = nullptr);

    void setContent(const QList<LibraryFolderNode>& nodes, const QString& countLabel, const QString& fileLabel);

    LearnFolderTreeView* tree() const { return tree_; }
    EmptyStateView* emptyState() const { return empty_; }
    bool showsTree() const;
    QString countLabel() const;
    QString fileLabel() const;

private:
    QLabel* countLabel_;
    QLabel* fileLabel_;
    QStackedWidget* stack_;
    EmptyStateView* empty_;
    LearnFolderTreeView* tree_;
};

} // namespace tavrin
