// The phases of a batch and their reports to the handler, and what becomes of a file that cannot
// be read.
#include "import/ImportService.h"

#include "catalog/StorageLayout.h"
#include "core/Error.h"
#include "import/FullDefinitionQueue.h"
#include "import/ImportServiceInternal.h"

#include <QFile>
#include <QThread>
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace tavrin {

namespace importing {

// With no handler, the assets pass through unchanged. Otherwise the handler returns the stored
// records, and a missing result or a count mismatch throws: a batch of 5 with 4 records back gives
// "The import stored 4 records for a batch of 5 files."
QList<LibraryAsset> report(const ImportBatchHandler& handler, QList<LibraryAsset> assets, ImportBatchPhase phase) {
    if (!handler) {
        return assets;
    }
    auto stored = handler(assets, phase);
    if (!stored || stored->size() != assets.size()) {
        throw Error(kAppErrorDomain, 1,
                    QStringLiteral("The import stored %1 records for a batch of %2 files.")
                        .arg(stored ? stored->size() : 0)
                        .arg(assets.size()));
    }
    return std::move(*stored);
}

bool isUnreadableOriginal(const std::exception_ptr& error, const LibraryAsset& asset) {
    try {
        // The exception is rethrown only to inspect its type. Just two export cases, and only when
        // their path is this asset's own file, count as unreadable; any other exception counts as
        // a failure.
        std::rethrow_exception(error);
    } catch (const NativeExportServiceError& failure) {
        using Case = NativeExportServiceError::Case;
        return (failure.errorCase() == Case::rawFilterUnavailable ||
                failure.errorCase() == Case::outputImageUnavailable) &&
               failure.path() == asset.filePath;
    } catch (...) {
        return false;
    }
}

namespace {

QString unreadableReason(const LibraryAsset& asset) {
    // A file that cannot be looked up is gone only when nothing names it any more; one in a
    // folder that can no longer be entered says why.
    struct stat info {};
    // When the lookup fails, ENOENT or ENOTDIR reads as gone; any other errno, such as a folder
    // that cannot be entered, gives the system's text.
    if (::stat(QFile::encodeName(asset.filePath).constData(), &info) != 0) {
        const int error = errno;
        return error == ENOENT || error == ENOTDIR ? QStringLiteral("the file is gone") : systemErrorText(error);
    }
    // A file that cannot be opened says why (no permission, most often); one that opens holds a
    // picture the decoders cannot read.
    const int descriptor = ::open(QFile::encodeName(asset.filePath).constData(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) {
        return systemErrorText(errno);
    }
    ::close(descriptor);
    return QStringLiteral("the picture cannot be read");
}

} // namespace

// Every already-catalogued copy whose catalogued file is this asset's file leaves that list too,
// and its own path is named unreadable with its own reason.
void nameUnreadable(ImportFolderResult& result, const LibraryAsset& asset) {
    result.unreadableFiles.append(ImportProblem{asset.filePath, unreadableReason(asset)});
    result.alreadyCatalogued.removeIf([&](const AlreadyCataloguedFile& copy) {
        if (copy.cataloguedPath != asset.filePath) {
            return false;
        }
        // A throwaway asset carries the copy's path, so the reason is looked up for the copy's
        // file.
        LibraryAsset file;
        file.filePath = copy.path;
        result.unreadableFiles.append(ImportProblem{copy.path, unreadableReason(file)});
        return true;
    });
}

// Only the paths the asset records are removed. Building the full-definition path may throw.
void removeCacheFiles(const LibraryAsset& asset) {
    if (asset.thumbnailPath) {
        QFile::remove(*asset.thumbnailPath);
    }
    if (asset.previewPath) {
        QFile::remove(*asset.previewPath);
    }
    try {
        QFile::remove(fullDefinitionFilePath(asset, false));
    } catch (...) {
        // No application folder: nothing was written there either.
    }
}

} // namespace importing

QList<LibraryAsset> ImportService::processBatch(const QStringList& filePaths, const ImportBatchHandler& handler,
                                                ImportFolderResult* result) const {
    // With no queue, makeCacheFiles gets no flag, so no full-definition file is recorded as left
    // for later.
    return processBatch(filePaths, handler, result, nullptr);
}

QList<LibraryAsset> ImportService::processBatch(const QStringList& filePaths, const ImportBatchHandler& handler,
                                                ImportFolderResult* result,
                                                FullDefinitionQueue* fullDefinitionsLeft) const {
    // Cataloguing comes first; the previews are made from the records the catalogue phase
    // returned.
    return makePreviews(catalogueBatch(filePaths, handler, result), handler, result, fullDefinitionsLeft);
}

QList<LibraryAsset> ImportService::makePreviews(const QList<LibraryAsset>& assets, const ImportBatchHandler& handler,
                                                ImportFolderResult* result, FullDefinitionQueue* fullDefinitionsLeft,
                                                const StepTurns& turns, QList<LibraryAsset>* notStarted) const {
    // The assets whose full-definition file is left for later.
    std::mutex leftMutex;
    // The operation runs concurrently, so inserts into this set go through leftMutex.
    QSet<QUuid> left;
    QList<LibraryAsset> finished =
        reportPhase(assets, ImportBatchPhase::previews, handler, result, fullDefinitionsLeft, left,
                    [&](const LibraryAsset& asset) {
                        bool fullDefinitionLeft = false;
                        LibraryAsset done =
                            makeCacheFiles(asset, fullDefinitionsLeft != nullptr ? &fullDefinitionLeft : nullptr);
                        if (fullDefinitionLeft) {
                            const std::lock_guard lock(leftMutex);
                            left.insert(asset.id);
                        }
                        return done;
                    },
                    turns, notStarted);
    if (result != nullptr) {
        // Only assets the handler stored are counted; unreadable and not-started assets are not.
        result->importedCount += int(finished.size());
    }
    return finished;
}

QList<LibraryAsset> ImportService::reportPhase(const QList<LibraryAsset>& assets, ImportBatchPhase reported,
                                               const ImportBatchHandler& handler, ImportFolderResult* result,
                                               FullDefinitionQueue* fullDefinitionsLeft, const QSet<QUuid>& left,
                                               const std::function<LibraryAsset(const LibraryAsset&)>& operation,
                                               const StepTurns& turns, QList<LibraryAsset>* notStarted) const {
    // Holds the finished assets with their input indexes, the unreadable ones and the first
    // failure.
    PhaseResult outcome = runPhase(assets, operation, turns, notStarted);
    QList<LibraryAsset> finished;
    // Kept so that a failed report withdraws exactly what this call queued.
    QSet<QUuid> queued;
    if (fullDefinitionsLeft != nullptr) {
        // Queued before the report, so that a photo opened as soon as its preview shows can
        // have its full-definition file first.
        for (const qsizetype index : outcome.finishedIndexes) {
            if (left.contains(assets[index].id)) {
                fullDefinitionsLeft->add(assets[index]);
                queued.insert(assets[index].id);
            }
        }
    }
    if (!outcome.finished.isEmpty()) {
        try {
            finished = importing::report(handler, outcome.finished, reported);
        } catch (...) {
            if (fullDefinitionsLeft != nullptr && !queued.isEmpty()) {
                // withdraw returns only after any write in progress finishes, so the cache files
                // removed below are not being written at the same time.
                fullDefinitionsLeft->withdraw(queued);
            }
            if (reported == ImportBatchPhase::previews) {
                // No row will name the files these assets just got (a re-imported asset's
                // row named its files before and still does).
                for (qsizetype i = 0; i < outcome.finished.size(); ++i) {
                    // An asset that had no thumbnail path before the phase is new. The removal
                    // uses the finished record, which carries the paths just made.
                    if (!assets[outcome.finishedIndexes[i]].thumbnailPath) {
                        importing::removeCacheFiles(outcome.finished[i]);
                    }
                }
            }
            // The report's exception leaves after the cleanup, skipping the unreadable report
            // below.
            throw;
        }
    }
    if (!outcome.unreadable.isEmpty()) {
        if (handler) {
            // The handler's answer for the unreadable phase is ignored.
            handler(outcome.unreadable, ImportBatchPhase::unreadable);
        }
        if (result != nullptr) {
            for (const LibraryAsset& asset : outcome.unreadable) {
                importing::nameUnreadable(*result, asset);
            }
        }
    }
    if (outcome.failure) {
        // The files done before the failure are in the catalog now; the import ends here.
        std::rethrow_exception(outcome.failure);
    }
    return finished;
}

// Kept at 1 or more even when the thread count comes back below 1.
qsizetype ImportService::previewTurnWidth() { return std::max(1, QThread::idealThreadCount()); }

ImportService::PhaseResult ImportService::runPhase(const QList<LibraryAsset>& assets,
                                                  const std::function<LibraryAsset(const LibraryAsset&)>& operation,
                                                  const StepTurns& turns, QList<LibraryAsset>* notStarted) const {
    std::exception_ptr firstError;
    qsizetype started = 0;
    // `started` counts the assets begun. Only the first `started` outcomes are read below.
    std::vector<StepOutcome> outcomes = runConcurrently(assets, operation, &firstError, turns, &started);
    // The tail that was never begun: with 10 assets and 6 started, assets 6 to 9.
    if (notStarted != nullptr) {
        *notStarted = assets.mid(started);
    }
    PhaseResult result;
    // Each started outcome becomes finished, unreadable or the failure; errors after the first
    // failure are dropped. finishedIndexes runs parallel to finished, so reportPhase can find each
    // input asset.
    for (qsizetype i = 0; i < started; ++i) {
        StepOutcome& outcome = outcomes[static_cast<size_t>(i)];
        if (!outcome.error) {
            result.finished.append(std::move(*outcome.result));
            result.finishedIndexes.append(i);
        } else if (importing::isUnreadableOriginal(outcome.error, assets[i])) {
            result.unreadable.append(assets[i]);
        } else if (!result.failure) {
            result.failure = outcome.error;
        }
    }
    return result;
}

} // namespace tavrin
