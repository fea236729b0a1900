#pragma once

#include "catalog/LibraryFilters.h"
#include "learn/data/LearnDocument.h"
#include "widgets/Card.h"
#include "widgets/Icon.h"

#include <functional>
#include <optional>

class QLabel;
class QStackedWidget;

namespace tavrin {

class EmptyStateView;
class FolderTreeView;

// One imported folder tree of the library section: header, folder and file counts, and the tree
// (every level shown: the folder, its file count and a remove button per node; the button of a
// folder that is in use is grey and disabled, with the reason as its tooltip) or, with nothing
// imported, "Nothing imported yet".
class LearnTreeCard : public Card {
    Q_OBJECT
public:
    using RemovalReason = std::function<std::optional<QString>(const QString& path, LearnFileType fileType)>;
    using OnRemove = std::function<void(const QString& path, LearnFileType fileType)>;

    LearnTreeCard(const QString& title, const QString& subtitle, const QColor& accent, Icon symbol,
                  LearnFileType fileType, OnRemove onRemove, RemovalReason removalReason, QWidget* parent = nullptr);

    void setContent(const QList<LibraryFolderNode>& nodes, const QString& countLabel, const QString& fileLabel);

    FolderTreeView* tree() const { return tree_; }
    EmptyStateView* emptyState() const { return empty_; }
    bool showsTree() const;
    QString countLabel() const;
    QString fileLabel() const;

private:
    QLabel* countLabel_;
    QLabel* fileLabel_;
    QStackedWidget* stack_;
    EmptyStateView* empty_;
    FolderTreeView* tree_;
};

} // namespace tavrin
