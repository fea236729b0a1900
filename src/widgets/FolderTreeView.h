#pragma once

#include "catalog/LibraryFilters.h"
#include "widgets/Icon.h"

#include <QColor>
#include <QList>
#include <QSet>
#include <QString>
#include <QTreeView>
#include <functional>
#include <optional>

class QStandardItem;
class QStandardItemModel;

namespace tavrin {

// A tree of folders (with their photo counts) as an item view: one row per folder, drawn by a
// delegate, with the folder symbol, the name shortened in the middle when it does not fit (both
// ends of a long name stay) and the count. Review's library tree and Learn's imported and edited
// trees are all this view; their owners choose what a row offers and keep every state of their
// own (which folders are open, selected, ticked, removable). Clicks are reported, never acted on.
class FolderTreeView : public QTreeView {
    Q_OBJECT
public:
    // Data of a row's index.
    enum Role {
        pathRole = Qt::UserRole + 1,
        countRole,
        hasChildrenRole,
        tickedRole,
        removableRole,
        removalTipRole,
    };

    struct Options {
        // Every level shown and nothing closes (Learn); else each folder with sub-folders has a
        // chevron and shows them while the owner lists it as open (Review).
        bool everyLevelShown = false;
        // The room each level moves in.
        int indentation = 16;
        // The folder symbol's side; top-level folders show the outline symbol and deeper ones the
        // filled one (`byLevel`), or folders with sub-folders show the filled one.
        int symbolSize = 10;
        bool symbolByLevel = true;
        // The symbol's colour; invalid: the row's text colour.
        QColor symbolTint;
        // The count as "(12)" beside the name (Review), else right-aligned at the row's end.
        bool countInParentheses = true;
        // A tick circle before the folder symbol (a ticked row's name in the primary colour).
        bool ticks = false;
        // A trash button at the row's end, red while the folder can be removed.
        bool removeButtons = false;
        // The tree is as tall as its rows and never scrolls (it sits in a scrolling pane).
        bool fitsRows = true;
        // Compact rows on the base colour, their parts moved in from the left edge (Learn); else
        // taller rows on the parent's background.
        bool compact = false;
    };

    explicit FolderTreeView(Options options, QWidget* parent = nullptr);

    const Options& options() const { return options_; }

    void setNodes(const QList<LibraryFolderNode>& nodes);
    // The open folders (ignored when every level is shown).
    void setExpandedPaths(const QSet<QString>& paths);
    // The folder drawn in the primary colour, the others in the secondary one; none when empty.
    // With ticks a ticked row is in the primary colour instead; when every level is shown, every
    // row is.
    void setSelectedPath(const QString& path);
    void setTickedPaths(const QSet<QString>& paths);
    // Why a folder cannot be removed (its trash is grey and says so), none when it can; read at
    // the next setNodes.
    void setRemovalReason(std::function<std::optional<QString>(const QString& path)> reason);

    // A click on a row (not on its chevron or trash), on a chevron, on an enabled trash.
    void setOnActivated(std::function<void(const QString& path)> onActivated);
    void setOnToggleExpanded(std::function<void(const QString& path)> onToggleExpanded);
    void setOnRemove(std::function<void(const QString& path)> onRemove);

    // The row of a folder path (an invalid index for none), and what its parts do.
    QModelIndex indexForPath(const QString& path) const;
    bool isPathSelected(const QString& path) const { return !path.isEmpty() && path == selectedPath_; }
    int rowCountShown() const;
    void activate(const QModelIndex& index);
    void toggleExpanded(const QModelIndex& index);
    // Does nothing when the trash is disabled.
    void pressRemove(const QModelIndex& index);
    // Where a row's parts lie, in viewport coordinates.
    QRect chevronRect(const QModelIndex& index) const;
    QRect removeButtonRect(const QModelIndex& index) const;
    QRect nameRect(const QModelIndex& index) const;
    QRect countRect(const QModelIndex& index) const;
    // The name as the row draws it: shortened in the middle when it does not fit its room.
    QString shownName(const QModelIndex& index) const;

    // Whether the folder's row shows (every folder above it is open).
    bool isPathShown(const QString& path) const;
    // What a row shows: its count's text, its folder symbol and its chevron (none without
    // sub-folders or where nothing closes), and the colour of its texts and symbols.
    QString countText(const QModelIndex& index) const;
    Icon folderSymbol(const QModelIndex& index) const;
    std::optional<Icon> chevronSymbol(const QModelIndex& index) const;
    QColor rowColor(const QModelIndex& index) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    // Nothing in the indentation: rows draw their own chevrons (and a tree with every level
    // shown has none).
    void drawBranches(QPainter* painter, const QRect& rect, const QModelIndex& index) const override;
    // A view fitted to its rows never scrolls: the last row's gap below it is left out.
    void updateGeometries() override;

private:
    class Delegate;
    friend class Delegate;

    void addNodes(QStandardItem* parent, const QList<LibraryFolderNode>& nodes);
    void applyExpansion();
    void fitToRows();

    Options options_;
    QStandardItemModel* model_;
    Delegate* delegate_;
    QSet<QString> expandedPaths_;
    QString selectedPath_;
    QSet<QString> tickedPaths_;
    std::function<std::optional<QString>(const QString&)> removalReason_;
    std::function<void(const QString&)> onActivated_;
    std::function<void(const QString&)> onToggleExpanded_;
    std::function<void(const QString&)> onRemove_;
    QPersistentModelIndex pressed_;
};

} // namespace tavrin
