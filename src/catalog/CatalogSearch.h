#pragma once

#include "catalog/CatalogSearchClauses.h"
#include "catalog/LibraryAsset.h"
#include "catalog/LibraryFilters.h"

#include <QList>
#include <optional>

namespace tavrin {

class CatalogStore;

// The catalog's search: the assets matching a search state, a page at a time, and their number.
// Runs on the store's connection and thread like the store's own operations (synchronous, any
// thread, errors thrown as `SQLiteError`); the SQL comes from `CatalogSearchClauses`.
// CatalogStore's `searchAssets` and `countAssets` forward here, and the rest of the program goes
// through those.
class CatalogSearch {
public:
    // `store` outlives the search.
    explicit CatalogSearch(CatalogStore& store) noexcept : store_(store) {}

    // The assets matching the search's query and filters, in its sort order; LIMIT only with a
    // limit, OFFSET only with a limit and an offset.
    QList<LibraryAsset> searchAssets(const LibrarySearchState& state, std::optional<qint64> limit = std::nullopt,
                                     std::optional<qint64> offset = std::nullopt) const;
    qint64 countAssets(const LibrarySearchState& state) const;

    // The plan `searchAssets` uses for this page: walking the default order pays off when the free
    // text matches many assets.
    FullTextPlan fullTextPlan(const LibrarySearchState& state, std::optional<qint64> limit,
                              std::optional<qint64> offset) const;

private:
    CatalogStore& store_;
};

} // namespace tavrin
