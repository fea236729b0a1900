#pragma once

#include <QString>

namespace tavrin {
struct AppEnvironment;
}

namespace tavrin::tour {

// Writes a small photo library under `folder`: three dozen JPEGs with camera facts in their EXIF,
// in two dated sub-folders, and one DNG. Returns the number of files written; throws when one
// cannot be written.
int writeSampleLibrary(const QString& folder);

// Imports `folder` into the environment's catalog through the import service, with every
// phase's records stored. Blocks; runs off the main thread.
void importSampleLibrary(const AppEnvironment& environment, const QString& folder);

} // namespace tavrin::tour
