#pragma once

#include "catalog/LibraryAsset.h"

#include <QList>
#include <QSet>
#include <QUuid>
#include <memory>

namespace tavrin {

class CatalogStore;

// The catalog side of one folder import: what each phase of a batch writes. It runs on the
// import's own thread, one phase at a time, and blocks on the catalog.
//
// The placeholder phase stores the batch and answers with the records as the catalog stored them,
// so the later phases work on the stored identity (a re-imported file keeps its identifier and the
// photographer's work). The metadata and previews phases change only their own fields on the
// catalog's current row, so a rating, flag or tag set while the import runs is never overwritten.
class ImportBatchWriter {
public:
    explicit ImportBatchWriter(std::shared_ptr<CatalogStore> catalog);

    struct StoredPlaceholders {
        // One per placeholder, in order.
        QList<LibraryAsset> stored;
        // The records this batch added to the catalog (not a re-import, not a copy of a
        // catalogued file): the ones whose stored identity is the placeholder's fresh one.
        QList<LibraryAsset> created;
        // The rows of catalogued files that were gone, moved to the batch's files with the same
        // content (as stored, with their new paths).
        QList<LibraryAsset> moved;
    };
    StoredPlaceholders storePlaceholders(const QList<LibraryAsset>& placeholders);
    // Capture date, camera and exposure facts, pixel size and position of each asset applied to
    // its row. Returns the rows as stored; an asset deleted meanwhile is not written again and
    // comes back as given.
    QList<LibraryAsset> storeMetadata(const QList<LibraryAsset>& assets);
    // The fields the metadata step reads from a file, copied from `read` into `row`.
    static void applyMetadata(const LibraryAsset& read, LibraryAsset& row);
    // The thumbnail and preview paths of each asset applied to its row, as above, and the pixel
    // size the decode found, over the one the metadata gave.
    QList<LibraryAsset> storePreviews(const QList<LibraryAsset>& assets);
    // Files the import could not read: the rows this import created for them are deleted again
    // (and returned), rows that existed before keep their data.
    QList<LibraryAsset> discardUnreadable(const QList<LibraryAsset>& assets);

    // Whether this import created the asset's row.
    bool created(const QUuid& assetID) const { return createdIDs_.contains(assetID); }

private:
    template <typename Change>
    QList<LibraryAsset> updateEach(const QList<LibraryAsset>& assets, const Change& change);

    std::shared_ptr<CatalogStore> catalog_;
    QSet<QUuid> createdIDs_;
};

} // namespace tavrin
