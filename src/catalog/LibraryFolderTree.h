#pragma once

#include "catalog/LibraryAsset.h"
#include "catalog/LibraryFilters.h"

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

} // namespace tavrin
