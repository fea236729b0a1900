// Running a search on the catalog's connection: the plan for the full-text condition, the page
// and the count.
#include "catalog/CatalogSearch.h"

#include "catalog/CatalogStoreInternal.h"

#include <utility>

namespace tavrin {

FullTextPlan CatalogSearch::fullTextPlan(const LibrarySearchState& state, std::optional<qint64> limit,
                                         std::optional<qint64> offset) const {
    // Only the default order has an index to walk, and only a page can stop the walk early.
    const QString expression = CatalogSearchClauses::ftsMatchExpression(state.query.trimmed().toLower());
    if (expression.isEmpty() || !limit || state.sortOption != LibrarySortOption::captureDateDescending) {
        return FullTextPlan::lookUpMatches;
    }
    const CatalogQuery matching = CatalogSearchClauses::fullTextMatchCountQuery(expression);
    // Both counts in one step on the store's thread, so no write falls between them.
    const auto [matches, total] = store_.executor_.run([&] {
        return std::pair(CatalogStoreInternal::queryCount(store_, matching.sql, matching.binders()),
                         CatalogStoreInternal::queryCount(store_, QStringLiteral("SELECT COUNT(*) FROM assets"), {}));
    });
    // Walking visits about (offset + limit) × total / matches rows; looking up costs about five
    // times as much per match, as every match is read whole and sorted.
    const double walked = static_cast<double>(*limit + offset.value_or(0)) * static_cast<double>(total);
    return 5.0 * static_cast<double>(matches) * static_cast<double>(matches) > walked ? FullTextPlan::scanInOrder
                                                                                       : FullTextPlan::lookUpMatches;
}

QList<LibraryAsset> CatalogSearch::searchAssets(const LibrarySearchState& state, std::optional<qint64> limit,
                                                std::optional<qint64> offset) const {
    // The plan and the page in one step on the store's thread: the page is read from the catalog
    // the plan was made for.
    return store_.executor_.run([&] {
        const CatalogQuery query =
            CatalogSearchClauses::searchQuery(state, limit, offset, fullTextPlan(state, limit, offset));
        return CatalogStoreInternal::queryAssetsWithBindings(store_, query.sql, query.binders());
    });
}

qint64 CatalogSearch::countAssets(const LibrarySearchState& state) const {
    const CatalogQuery query = CatalogSearchClauses::countQuery(state);
    return CatalogStoreInternal::queryCount(store_, query.sql, query.binders());
}

} // namespace tavrin
