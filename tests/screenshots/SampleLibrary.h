#pragma once

#include <QString>

namespace tavrin::tour {

// Writes a small photo library under `folder`: three dozen JPEGs with camera facts in their EXIF,
// in two dated sub-folders, and one DNG. Returns the number of files written; throws when one
// cannot be written.
int writeSampleLibrary(const QString& folder);

} // namespace tavrin::tour
