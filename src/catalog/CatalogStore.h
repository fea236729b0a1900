#pragma once

#include "catalog/LibraryAsset.h"
#include "catalog/LibraryFilters.h"
#include "catalog/SQLiteError.h"
#include "catalog/SerialExecutor.h"
#include "core/DevelopAdjustments.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QUuid>
#include <functional>
#include <memory>
#include <optional>

namespace tavrin {

class SQLiteConnection;
struct CatalogStoreInternal;

// The catalog database: one row per catalogued file in `assets` with its full-text row in
// `asset_search`, and at most one row of develop adjustments per asset.
//
// The store is serialised: it owns its own connection and runs every operation on its own thread,
// one at a time. Every public operation is synchronous and may be called from any thread: it runs on
// the store's thread and blocks the caller until it is done, returning the value or throwing the
// error (`SQLiteError` for the database, the file system's error for an unreadable file). Stores
// call it from background tasks, never from the main thread for work that may take long. Operations
// called from inside another operation run inline.
//
// A re-import keeps what the photographer did: a row found by path keeps its identifier, rating,
// flags, tags and analysis, and so does the row of a file that is gone when its content turns up
// under a new path (a moved file). Content that is catalogued at a path that still holds it is
// not catalogued a second time: a byte-identical copy under a new path leaves the catalog as it
// was and is answered with the row already there. A batch is all or nothing.
class CatalogStore {
public:
    // Opens (creating when missing) the database file and prepares its schema; throws `SQLiteError`
    // for a file that cannot be opened or is not a database.
    explicit CatalogStore(const QString& databasePath);
    ~CatalogStore();
    CatalogStore(const CatalogStore&) = delete;
    CatalogStore& operator=(const CatalogStore&) = delete;

    // Assets

    // A non-empty list replaces every asset row (develop rows stay); the empty list is the catalog
    // reset: assets, search rows and develop rows are deleted and the file is compacted.
    void replaceAllAssets(const QList<LibraryAsset>& assets);
    // One transaction: each record is reconciled with what is stored and written; nothing of the
    // batch remains when any record fails.
    void upsertAssets(const QList<LibraryAsset>& assets);
    // The same write, returning each record as the catalog stored it, in input order: a re-imported
    // or moved file comes back with its stored identity and the photographer's work, a copy of
    // catalogued content as the catalogued row (with that row's path; nothing is written for it).
    // Each file is hashed once.
    QList<LibraryAsset> upsertAssetsReturningStored(const QList<LibraryAsset>& assets);
    // What would be stored for the record (see the reconciliation rules in the implementation).
    LibraryAsset resolveStoredAsset(const LibraryAsset& asset);
    std::optional<LibraryAsset> assetByContentChecksum(const QString& checksum);
    // An identifier that is not catalogued changes nothing.
    void setPickedRejected(const QUuid& assetID, bool isPicked, bool isRejected);
    // Applies `change` to the catalog's current row of the asset and stores the result, as one
    // step on the store's thread: a change another caller made to other fields in the meantime
    // is kept, never written over with an older copy of the asset. Returns the asset as stored,
    // or nothing when no row has that identifier (then `change` is not called).
    std::optional<LibraryAsset> updateAsset(const QUuid& assetID, const std::function<void(LibraryAsset&)>& change);
    // The same for several assets in one transaction (all or nothing): `change` gets each
    // asset's place in the list and its current row. One answer per identifier, in order.
    QList<std::optional<LibraryAsset>> updateAssets(const QList<QUuid>& assetIDs,
                                                    const std::function<void(qsizetype, LibraryAsset&)>& change);
    // One transaction; cache files are not touched.
    void deleteAssets(const QList<QUuid>& assetIDs);
    std::optional<LibraryAsset> assetByID(const QUuid& assetID);
    // Exact comparison of the path as stored.
    std::optional<LibraryAsset> assetByFilePath(const QString& filePath);
    // Full rows of the given assets, in the order given; assets no longer catalogued are left out.
    QList<LibraryAsset> assetsWithIDs(const QList<QUuid>& assetIDs);

    // The start-up cache check's read: a page of all assets in the default order (capture date
    // newest first, then file name), with only what locates their cache files filled in: `id`,
    // `filePath`, `capturedAt`, `thumbnailPath` and `previewPath`. A fraction of the cost of full
    // rows, for a check that reads every asset at each launch.
    QList<LibraryAsset> assetCacheLocations(qint64 limit, qint64 offset);

    // Search (the work is `CatalogSearch`'s, catalog/CatalogSearch.h)

    // The assets matching the search's query and filters, in its sort order; LIMIT only with a
    // limit, OFFSET only with a limit and an offset.
    QList<LibraryAsset> searchAssets(const LibrarySearchState& state, std::optional<qint64> limit = std::nullopt,
                                     std::optional<qint64> offset = std::nullopt);
    qint64 countAssets(const LibrarySearchState& state);

    // Develop adjustments

    // None when the asset was never edited; a failed read is an error.
    std::optional<DevelopAdjustments> developAdjustments(const QUuid& assetID);
    // Replaces the asset's row; one statement.
    void saveDevelopAdjustments(const DevelopAdjustments& adjustments, const QUuid& assetID);
    // Deleting a row that does not exist is no failure.
    void deleteDevelopAdjustments(const QUuid& assetID);

    // The SHA-256 of a file's content as 64 lower-case hexadecimal digits; empty when the file does
    // not exist; a file that exists but cannot be read throws `UnreadableFileError` naming it
    // (which fails the batch it belongs to).
    static QString contentChecksum(const QString& filePath);

private:
    // What to store for a record, and which row (if any) the write replaces.
    struct Resolution {
        LibraryAsset asset;
        std::optional<qint64> replacedRowid;
        bool storedUnchanged = false; // a copy of catalogued content: nothing to write
    };

    // The SQL behind the operations, for the catalog's own sources, tests and benchmarks
    // (catalog/CatalogStoreInternal.h).
    friend struct CatalogStoreInternal;
    // Runs its queries on this store's thread.
    friend class CatalogSearch;

    Resolution resolve(const LibraryAsset& asset);
    // The records with the checksum `resolve` would compute for them filled in ahead of time.
    QList<LibraryAsset> withContentChecksums(const QList<LibraryAsset>& assets);
    // Returns the record as stored.
    LibraryAsset upsertAsset(const LibraryAsset& asset);
    void alignSearchRows();

    SerialExecutor executor_;
    std::unique_ptr<SQLiteConnection> connection_;
};

} // namespace tavrin
