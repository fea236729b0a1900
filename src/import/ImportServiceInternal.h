#pragma once

// What the parts of ImportService share: the handler's report and what becomes of a file that
// cannot be read. Only the import's own sources include this header.

#include "import/ImportService.h"

#include <exception>

namespace tavrin::importing {

// The handler's stored records, one per asset. The later phases go on with them, so a handler
// that answers with no list, or with a list of another length, ends the import: going on with
// the records as reported would write a re-imported file's caches under a second identity.
QList<LibraryAsset> report(const ImportBatchHandler& handler, QList<LibraryAsset> assets, ImportBatchPhase phase);

// A failure to decode the asset's own file. Failures to write the cache files, or of anything
// else, are not the file's fault and end the import.
bool isUnreadableOriginal(const std::exception_ptr& error, const LibraryAsset& asset);

// Names the asset's file as unreadable, and with it the files set aside as copies of it: they
// hold the same content, and no catalogued asset stands for them now.
void nameUnreadable(ImportFolderResult& result, const LibraryAsset& asset);

// The cache files an asset's previews step writes, for removing them again.
void removeCacheFiles(const LibraryAsset& asset);

} // namespace tavrin::importing
