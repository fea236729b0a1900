#pragma once

#include "catalog/LibraryFilters.h"
#include "learn/data/LearnDocument.h"

#include <QColor>
#include <QTreeWidget>
#include <functional>
#include <optional>

namespace tavrin {

// An imported folder tree of one file type with every level shown: the folder, its file count and
// a remove button per node. The button of a folder that is in use is grey and disabled, with the
// reason as its tooltip.
class LearnFolderTreeView : public QTreeWidget {
    Q_OBJECT
public:
    using RemovalReason = std::function<std::optional<QString>(const QString& path, LearnFileType fileType)>;
    using OnRemove = std::function<void(const QString& path, LearnFileType fileType)>;

    enum Column { nameColumn = 0, countColumn = 1, removeColumn = 2 };
    // On the remove column: whether the button is enabled (bool).
    static constexpr int kRemovableRole = Qt::UserRole + 1;
    // On the name column: the node's path.
    static constexpr int kPathRole = Qt::UserRole + 2;

    LearnFolderTreeView(QColor accent, LearnFileType fileType, OnRemove onRemove, RemovalReason removalReason,
                        QWidget* parent = nullptr);

    void setNodes(const QList<LibraryFolderNode>& nodes);
    // The item of a folder path, or null.
    QTreeWidgetItem* itemForPath(const QString& path) const;
    // Presses a node's remove button (does nothing when it is disabled).
    void pressRemove(QTreeWidgetItem* item);

private:
    void addNodes(QTreeWidgetItem* parent, const QList<LibraryFolderNode>& nodes);

    QColor accent_;
    QIcon folderIcon_;
    QIcon folderFillIcon_;
    QIcon removeIcon_;
    QIcon usedIcon_;
    LearnFileType fileType_;
    OnRemove onRemove_;
    RemovalReason removalReason_;
};

} // namespace tavrin
