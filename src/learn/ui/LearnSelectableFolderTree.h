#pragma once

#include "catalog/LibraryFilters.h"

#include <QIcon>
#include <QSet>
#include <QTreeWidget>
#include <functional>

namespace tavrin {

// The edited folder tree of the profiles section with every level shown; a click on a row ticks or
// unticks that folder alone.
class LearnSelectableFolderTree : public QTreeWidget {
    Q_OBJECT
public:
    static constexpr int kPathRole = Qt::UserRole + 1;
    static constexpr int kTickedRole = Qt::UserRole + 2;

    explicit LearnSelectableFolderTree(std::function<void(const QString& path)> onToggleSelection,
                                       QWidget* parent = nullptr);

    void setNodes(const QList<LibraryFolderNode>& nodes, const QSet<QString>& selectedPaths);
    QTreeWidgetItem* itemForPath(const QString& path) const;

private:
    void addNodes(QTreeWidgetItem* parent, const QList<LibraryFolderNode>& nodes, const QSet<QString>& selectedPaths);

    std::function<void(const QString&)> onToggleSelection_;
    QIcon badges_[4];
};

} // namespace tavrin
