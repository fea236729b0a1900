/*
 * Writes each phase of one import's batches to the catalog and remembers which rows it created.
 * storePlaceholders sorts the upserted rows into created and moved, and records the created
 * identifiers; discardUnreadable deletes only rows in that record, so it depends on the
 * placeholder phase having run on the same writer. storeMetadata and storePreviews share
 * updateEach, which passes each current row to a change that copies only that phase's fields.
 */
#include "library/ImportBatchWriter.h"

#include "catalog/CatalogStore.h"

namespace tavrin {

ImportBatchWriter::ImportBatchWriter(std::shared_ptr<CatalogStore> catalog) : catalog_(std::move(catalog)) {}

ImportBatchWriter::StoredPlaceholders ImportBatchWriter::storePlaceholders(const QList<LibraryAsset>& placeholders) {
    // The files catalogued already: a stored identity for any other file is a row that moved.
    QSet<QString> catalogued;
    // Checked before the upsert, since afterwards every placeholder path would be catalogued.
    for (const LibraryAsset& placeholder : placeholders) {
        if (catalog_->assetByFilePath(placeholder.filePath)) {
            catalogued.insert(placeholder.filePath);
        }
    }
    StoredPlaceholders result;
    result.stored = catalog_->upsertAssetsReturningStored(placeholders);
    // Index i pairs placeholder i with stored row i, and the bound on both sizes guards a shorter
    // answer. Example: a placeholder with fresh id X that is stored back as X counts as created;
    // if it is stored as an older id Y under its own path, and no row had that path before, it is
    // a moved row.
    for (qsizetype i = 0; i < placeholders.size() && i < result.stored.size(); ++i) {
        const LibraryAsset& stored = result.stored[i];
        if (stored.id == placeholders[i].id) {
            createdIDs_.insert(placeholders[i].id);
            result.created.append(stored);
        } else if (stored.filePath == placeholders[i].filePath && !catalogued.contains(stored.filePath)) {
            // A re-import of an already catalogued path, or a row stored under another path, is
            // neither created nor moved.
            result.moved.append(stored);
        }
    }
    return result;
}

template <typename Change>
QList<LibraryAsset> ImportBatchWriter::updateEach(const QList<LibraryAsset>& assets, const Change& change) {
    // One transaction for the batch: a write that fails (a full disk) stores none of it, so no
    // row names cache files that the import then removes again.
    QList<QUuid> ids;
    ids.reserve(assets.size());
    for (const LibraryAsset& asset : assets) {
        ids.append(asset.id);
    }
    const QList<std::optional<LibraryAsset>> rows =
        catalog_->updateAssets(ids, [&](qsizetype index, LibraryAsset& current) { change(assets[index], current); });
    QList<LibraryAsset> stored;
    stored.reserve(assets.size());
    for (qsizetype i = 0; i < assets.size(); ++i) {
        // rows.value(i) gives an empty optional past the end or for a deleted asset, so that slot
        // returns the input asset unchanged.
        stored.append(rows.value(i).value_or(assets[i]));
    }
    return stored;
}

void ImportBatchWriter::applyMetadata(const LibraryAsset& read, LibraryAsset& row) {
    row.capturedAt = read.capturedAt;
    row.cameraMake = read.cameraMake;
    row.cameraModel = read.cameraModel;
    row.lens = read.lens;
    row.iso = read.iso;
    row.aperture = read.aperture;
    row.shutterSpeed = read.shutterSpeed;
    row.focalLength = read.focalLength;
    row.width = read.width;
    row.height = read.height;
    row.gpsLatitude = read.gpsLatitude;
    row.gpsLongitude = read.gpsLongitude;
}

QList<LibraryAsset> ImportBatchWriter::storeMetadata(const QList<LibraryAsset>& assets) {
    return updateEach(assets, [](const LibraryAsset& read, LibraryAsset& row) { applyMetadata(read, row); });
}

QList<LibraryAsset> ImportBatchWriter::storePreviews(const QList<LibraryAsset>& assets) {
    return updateEach(assets, [](const LibraryAsset& rendered, LibraryAsset& row) {
        row.thumbnailPath = rendered.thumbnailPath;
        row.previewPath = rendered.previewPath;
        // The size the picture decoded at wins over the size its metadata gave.
        if (rendered.width > 0 && rendered.height > 0) {
            row.width = rendered.width;
            row.height = rendered.height;
        }
    });
}

QList<LibraryAsset> ImportBatchWriter::discardUnreadable(const QList<LibraryAsset>& assets) {
    QList<LibraryAsset> discarded;
    QList<QUuid> ids;
    for (const LibraryAsset& asset : assets) {
        if (createdIDs_.contains(asset.id)) {
            discarded.append(asset);
            ids.append(asset.id);
        }
    }
    // The identifiers leave createdIDs_ only after the delete call returns, so if it throws they
    // still count as created.
    catalog_->deleteAssets(ids);
    for (const QUuid& id : ids) {
        createdIDs_.remove(id);
    }
    return discarded;
}

} // namespace tavrin
