#pragma once

#include <QString>

namespace tavrin {

// Removals of the Learn store's own folders. Only a real folder (never a link) that is a direct,
// canonical child of a Learn root is removed, with everything in it and without following links
// inside it; a path read from the database never decides what is removed. Nothing here fails:
// each returns whether it removed something.

// Removes root/name. Refused when the name is empty, ".", ".." or holds "/", when root/name is
// not a folder or is a link, or when its canonical path is not the canonical root followed by
// "/" and the name.
bool removeLearnChildFolder(const QString& root, const QString& name);

// Removes the folder itself with everything in it, when it is a real folder and not a link.
bool removeLearnRootFolder(const QString& root);

} // namespace tavrin
