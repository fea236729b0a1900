#pragma once

// The SQL behind CatalogStore: row mapping, raw queries on the store's connection and the schema
// steps (the search's SQL is built in catalog/CatalogSearchClauses.h). Only the catalog's own
// sources, its tests and its benchmarks include this header; everything else goes through
// CatalogStore's operations.

#include "catalog/CatalogStore.h"
#include "catalog/SQLiteHelpers.h"

namespace tavrin {

struct CatalogStoreInternal {
    // Raw queries on the store's connection, run on the store's thread.

    // Rows of a query that selects `assetColumnList()` in order.
    static QList<LibraryAsset> queryAssets(CatalogStore& store, const QString& sql, const SQLiteBinder& binder = {});
    static QList<LibraryAsset> queryAssetsWithBindings(CatalogStore& store, const QString& sql,
                                                       const SQLiteBinders& binders);
    static qint64 queryCount(CatalogStore& store, const QString& sql, const SQLiteBinders& binders);
    // Rows of a query that selects the 24 columns of `develop_adjustments` in table order.
    static QList<DevelopAdjustments> queryDevelopAdjustments(CatalogStore& store, const QString& sql,
                                                             const SQLiteBinder& binder);

    // Column lists, independent of any database.

    // "id, file_path, …, content_checksum": the 27 columns of `assets` in table order.
    static const QString& assetColumnList();

    // Row mapping
    static LibraryAsset assetFromRow(sqlite3_stmt* statement);
    static void bindAssetRow(sqlite3_stmt* statement, const LibraryAsset& asset);
    static void bindAssetSearchRow(sqlite3_stmt* statement, const LibraryAsset& asset);
    static DevelopAdjustments developAdjustmentsFromRow(sqlite3_stmt* statement);
    static void bindDevelopAdjustments(sqlite3_stmt* statement, const QUuid& assetID,
                                       const DevelopAdjustments& adjustments);

    // The file's user version once its search rows have been compared row by row with the assets
    // and found (or made) aligned; the schema step resets it when it deletes rows on its own.
    static constexpr qint64 kSearchRowsAlignedVersion = 1;

    // Schema steps, run by the store's constructor.
    static void prepareSchema(sqlite3* connection);
    static void migrateAssetsTable(sqlite3* connection);
    static void migrateDevelopAdjustmentsTable(sqlite3* connection);
};

} // namespace tavrin
