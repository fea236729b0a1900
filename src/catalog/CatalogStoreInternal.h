#pragma once

// The SQL behind CatalogStore: query building, row mapping, raw queries on the store's
// connection and the schema steps. Only the catalog's own sources, its tests and its benchmarks
// include this header; everything else goes through CatalogStore's operations.

#include "catalog/CatalogStore.h"
#include "catalog/SQLiteHelpers.h"

#include <QVariant>

namespace tavrin {

// A value bound to a statement parameter of a built query: a QString as text, a qint64 as integer.
using SQLiteValue = QVariant;

// A query built from a search: the SQL text and the values of its parameters 1…n.
struct CatalogQuery {
    QString sql;
    QList<SQLiteValue> parameters;

    SQLiteBinders binders() const;
};

// How the full-text condition is tested: by looking up the matching rows and sorting them (few
// matches), or while walking the rows in sort order until the page is full (many matches).
enum class FullTextPlan { lookUpMatches, scanInOrder };

// The conditions of a search, in clause order, with the values of their parameters.
struct CatalogSearchClauses {
    QStringList clauses;
    QList<SQLiteValue> parameters;
};

struct CatalogStoreInternal {
    // Raw queries on the store's connection, run on the store's thread.

    // Rows of a query that selects `assetColumnList()` in order.
    static QList<LibraryAsset> queryAssets(CatalogStore& store, const QString& sql, const SQLiteBinder& binder = {});
    static QList<LibraryAsset> queryAssetsWithBindings(CatalogStore& store, const QString& sql,
                                                       const SQLiteBinders& binders);
    static qint64 queryCount(CatalogStore& store, const QString& sql, const SQLiteBinders& binders);
    // Rows of a query that selects `developColumnList()` in order.
    static QList<DevelopAdjustments> queryDevelopAdjustments(CatalogStore& store, const QString& sql,
                                                             const SQLiteBinder& binder);
    // The plan `searchAssets` uses for this page: walking the default order pays off when the free
    // text matches many assets.
    static FullTextPlan fullTextPlan(CatalogStore& store, const LibrarySearchState& state, std::optional<qint64> limit,
                                     std::optional<qint64> offset);

    // Query building, independent of any database.

    // "id, file_path, …, content_checksum": the 27 columns of `assets` in table order.
    static const QString& assetColumnList();
    // The 24 columns of `develop_adjustments` in table order.
    static const QString& developColumnList();
    static CatalogSearchClauses searchClauses(const LibrarySearchState& state,
                                              FullTextPlan plan = FullTextPlan::lookUpMatches);
    static CatalogQuery searchQuery(const LibrarySearchState& state, std::optional<qint64> limit,
                                    std::optional<qint64> offset, FullTextPlan plan = FullTextPlan::lookUpMatches);
    // A search of the free text alone is counted on the full-text index itself.
    static CatalogQuery countQuery(const LibrarySearchState& state);
    static QString sortClause(LibrarySortOption option);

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
