#pragma once

#include "catalog/LibraryAsset.h"
#include "catalog/LibraryFilters.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

namespace tavrin {

// Path helpers of the folder trees; the tree operations themselves are the static members of
// `LibraryFolderNode`.

// The one standardisation of a path, used by every folder comparison: "." and ".." resolved,
// repeated and trailing "/" removed, relative paths made absolute. The empty text stays empty.
QString standardizedPath(const QString& path);
// The standardized path without its last component; the parent of "/" is "/".
QString parentPath(const QString& path);
// Whether the standardized `path` equals the standardized `folder` or lies inside it.
bool liesAtOrBelow(const QString& path, const QString& folder);

// Sorts paths (or nodes by path) in path order: case-insensitive, digit runs compared as numbers;
// stable.
void sortFolderPaths(QStringList& paths);
void sortFolderNodes(QList<LibraryFolderNode>& nodes);

// The folder trees of a catalog kept by folder: how many assets lie directly in each folder.

// The standardized folders of the assets, each with the number of assets directly in it.
QHash<QString, int> directAssetCountsByFolder(const QList<LibraryAsset>& assets);
// The tree `LibraryFolderNode::buildUnfoldedTree` makes of assets with these direct counts, where
// the further folders (standardized) count as holding assets although they hold none (the import
// roots). Folders whose count is 0 or less hold nothing.
QList<LibraryFolderNode> unfoldedFolderTree(const QHash<QString, int>& directCounts, const QSet<QString>& furtherFolders);
// The reverse, for such a tree: the folders that hold assets directly, with their number.
QHash<QString, int> directAssetCounts(const QList<LibraryFolderNode>& unfoldedTree);
// The chain-folded tree a folder filter is chosen from. Chains fold as in `foldedTree`; a folded
// row then stands for the deepest folder of its chain that still holds every photo the row
// counts (the outer folders of a chain often hold none), so that filtering by the row's path
// shows those photos. Its name and count are those `foldedTree` gives.
QList<LibraryFolderNode> browsingFolderTree(const QList<LibraryFolderNode>& unfoldedTree);

} // namespace tavrin
