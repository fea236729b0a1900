#pragma once

#include "catalog/LibraryAsset.h"
#include "rendering/BackgroundWorker.h"
#include "rendering/NativeExportService.h"

#include <QString>
#include <functional>
#include <memory>

namespace tavrin {

// Writes a file through a temporary name beside it: `write` fills the temporary file, which is
// then renamed over the target in one step, so readers see the old file or the new one and a
// failed write leaves the old one in place. The temporary file never outlives the call.
void installThroughTemporaryFile(const QString& temporaryPath, const QString& targetPath,
                                 const std::function<void(const QString& temporary)>& write);

// Writes an asset's full-definition file: its original rendered at full resolution as a JPEG
// into "<id>-fd.tmp.jpg" beside the target, then renamed over "<id>-fd.jpg". A failed render
// never touches the existing file, and no temporary file outlives a regeneration.
class FullDefinitionFileWriter final {
public:
    using Completion = std::function<void(WorkResult<QString> result)>;

    explicit FullDefinitionFileWriter(std::shared_ptr<const NativeExportService> nativeExportService);

    // Returns at once. The completion runs exactly once: on the calling thread when the folders
    // cannot be made (nothing is queued then), otherwise on the worker's thread with the
    // target's path or the error. Regenerations of one asset run one after the other; one still
    // waiting when a newer one comes completes with the newer one's outcome.
    void scheduleFullDefinitionRegeneration(const LibraryAsset& asset, BackgroundWorker& worker,
                                            Completion completion) const;

    // Synchronous; returns the target's path.
    QString regenerateFullDefinition(const QString& temporaryPath, const LibraryAsset& asset,
                                     const QString& targetPath) const;

private:
    std::shared_ptr<const NativeExportService> nativeExportService_;
};

} // namespace tavrin
