#pragma once

#include "catalog/LibraryAsset.h"

#include <QString>
#include <exception>
#include <functional>

namespace tavrin {

// Exports an asset by copying its original file, byte for byte, to a destination the user chose.
// The original is never touched: a destination that is the original itself is refused, and the
// copy is written beside the destination and renamed into place, so a failed copy leaves any
// earlier file at the destination as it was.
class ExportService final {
public:
    using Completion = std::function<void(std::exception_ptr error)>;

    // Runs on the pool for blocking waits (async::waitingPool); `completion` is called there
    // exactly once, with a null pointer on success or the failure (a FileSystemError or Error)
    // otherwise.
    void exportAsset(const LibraryAsset& asset, const QString& destination, Completion completion) const;

    // The same work on the calling thread; throws on failure.
    static void exportAssetNow(const LibraryAsset& asset, const QString& destination);
};

} // namespace tavrin
