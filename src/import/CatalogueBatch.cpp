// The catalogue step of a batch: its placeholder and metadata reports.
#include "import/ImportService.h"

#include "catalog/UnreadableFileError.h"
#include "core/Error.h"
#include "import/ImportServiceInternal.h"

#include <QHash>

namespace tavrin {

namespace {

qsizetype indexOfPath(const QList<LibraryAsset>& assets, const QString& path) {
    for (qsizetype i = 0; i < assets.size(); ++i) {
        if (assets[i].filePath == path) {
            return i;
        }
    }
    return -1;
}

} // namespace

QList<LibraryAsset> ImportService::catalogueBatch(const QStringList& filePaths, const ImportBatchHandler& handler,
                                                  ImportFolderResult* result) const {
    QList<LibraryAsset> placeholders;
    placeholders.reserve(filePaths.size());
    for (const QString& path : filePaths) {
        placeholders.append(makePlaceholderAsset(path));
    }
    // The engine reads each file before its placeholder is reported, so that the placeholder
    // already sorts where the photo will stay (its capture date) rather than among today's
    // files; the metadata phase then merges what was read. The engine takes one file at a time.
    MetadataEngineBridge* bridge = bridge_.get();
    QHash<QString, MetadataEnginePayload> payloads;
    for (LibraryAsset& placeholder : placeholders) {
        MetadataEnginePayload payload;
        if (bridge != nullptr) {
            try {
                payload = bridge->extractMetadata(placeholder.filePath);
            } catch (const std::exception&) {
                payload = MetadataEnginePayload{}; // the file keeps its file facts
            }
        }
        if (const auto date = parseCaptureDate(payload.capturedAt)) {
            placeholder.capturedAt = date;
        }
        payloads.insert(placeholder.filePath, std::move(payload));
    }
    // A file the catalog cannot read leaves the batch, named as unreadable, and the others are
    // reported again: the failed report stored nothing.
    QList<LibraryAsset> stored;
    while (!placeholders.isEmpty()) {
        try {
            stored = importing::report(handler, placeholders, ImportBatchPhase::placeholder);
            break;
        } catch (const UnreadableFileError& error) {
            const qsizetype at = indexOfPath(placeholders, error.path());
            if (at < 0) {
                throw;
            }
            if (result != nullptr) {
                result->unreadableFiles.append(ImportProblem{error.path(), systemErrorText(error.code())});
            }
            placeholders.removeAt(at);
        }
    }
    // Content the catalog holds under another path is not imported again; and one asset, one
    // render: two files the catalog maps to one asset go on as one, so that two renders of it
    // never write the same cache files at once.
    {
        QSet<QUuid> seen;
        QList<LibraryAsset> carriedOn;
        for (qsizetype i = 0; i < stored.size(); ++i) {
            if (stored[i].filePath != placeholders[i].filePath) {
                if (result != nullptr) {
                    result->alreadyCatalogued.append(
                        AlreadyCataloguedFile{placeholders[i].filePath, stored[i].filePath});
                }
                continue;
            }
            if (!seen.contains(stored[i].id)) {
                seen.insert(stored[i].id);
                carriedOn.append(stored[i]);
            }
        }
        placeholders = std::move(carriedOn);
    }
    return reportPhase(placeholders, ImportBatchPhase::metadata, handler, result, nullptr, {},
                       [&payloads, bridge](const LibraryAsset& asset) {
                           const auto read = payloads.constFind(asset.filePath);
                           return read != payloads.cend() ? mergeMetadata(asset, *read) : extractMetadata(asset, bridge);
                       });
}

} // namespace tavrin
