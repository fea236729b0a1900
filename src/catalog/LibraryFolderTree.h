#pragma once

#include "catalog/LibraryAsset.h"
#include "catalog/LibraryFilters.h"

#include <QList>
#include <QSet>
#include <QString>

namespace tavrin {

// The one standardisation of a path, used by every folder comparison: "." and ".." resolved,
// repeated and trailing "/" removed, relative paths made absolute. The empty text stays empty.
QString standardizedPath(const QString& path);
// The standardized path without its last component; the parent of "/" is "/".
QString parentPath(const QString& path);
// Whether the standardized `path` equals the standardized `folder` or lies inside it.
bool liesAtOrBelow(const QString& path, const QString& folder);

// Builds the sidebar's folder trees of `LibraryFolderNode` values. Every function is pure: it
// keeps no state, never fails and may run on any thread. Every tree it returns is sorted at
// every level in path order (case-insensitive, digit runs compared as numbers) and chain-folded: no
// node has exactly one child that itself has children.
struct LibraryFolderTree {
    // The complete tree of the assets' folders and the import roots. A folder gets a node when it
    // holds assets or is a root, has such a folder as a child, or joins two or more branches; every
    // other folder is skipped and its children hang under the nearest node above.
    static QList<LibraryFolderNode> buildTree(const QList<LibraryAsset>& assets, const QSet<QString>& importRoots);

    // Adds one folder to a tree while an import runs (count 0, no intermediate folders); callers pass
    // the result through `sortedTree`. Inserting a folder that is already there changes nothing.
    static QList<LibraryFolderNode> insertingFolder(const QString& path, const QList<LibraryFolderNode>& nodes);
    static QList<LibraryFolderNode> sortedTree(const QList<LibraryFolderNode>& nodes);
    static LibraryFolderNode sortedRecursively(const LibraryFolderNode& node);
    // Adds each asset to the count of every node whose folder holds it, directly or below.
    static QList<LibraryFolderNode> applyingAssetCounts(const QList<LibraryAsset>& assets,
                                                        const QList<LibraryFolderNode>& nodes);

    // A top-level node shows its abbreviated path, any other node its last path component.
    static QString displayName(const QString& path, bool isTopLevel);
    // Up to three components joined without the leading "/" ("Volumes/Card"); longer paths keep the
    // first two and the last ("/Volumes/Card/…/Day").
    static QString abbreviatedPath(const QString& path);
    // Sorts paths (or nodes by path) in path order; stable.
    static void sortPaths(QStringList& paths);
    static void sortNodes(QList<LibraryFolderNode>& nodes);
};

} // namespace tavrin
