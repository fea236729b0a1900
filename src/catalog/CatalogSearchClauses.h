#pragma once

// Turning a search state into SQL over `assets`, independent of any database. Only the catalog's
// own sources, its tests and its benchmarks include this header; everything else searches
// through CatalogStore.

#include "catalog/LibraryFilters.h"
#include "catalog/SQLiteHelpers.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <optional>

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

// The conditions of a search, in clause order, with the values of their parameters, and the
// statements built from them. The SQL text is assembled from fixed clause texts only: every value
// the user typed reaches SQLite as a bound parameter.
struct CatalogSearchClauses {
    QStringList clauses;
    QList<SQLiteValue> parameters;

    static CatalogSearchClauses build(const LibrarySearchState& state, FullTextPlan plan = FullTextPlan::lookUpMatches);
    // The rows of `CatalogStoreInternal::assetColumnList()` in the search's sort order; LIMIT only
    // with a limit, OFFSET only with a limit and an offset.
    static CatalogQuery searchQuery(const LibrarySearchState& state, std::optional<qint64> limit,
                                    std::optional<qint64> offset, FullTextPlan plan = FullTextPlan::lookUpMatches);
    // A search of the free text alone is counted on the full-text index itself.
    static CatalogQuery countQuery(const LibrarySearchState& state);
    // The number of full-text rows matching `expression` (an `ftsMatchExpression`).
    static CatalogQuery fullTextMatchCountQuery(const QString& expression);
    static QString sortClause(LibrarySortOption option);

    // Each whitespace-separated term of the (lower-cased) query as a quoted prefix phrase.
    static QString ftsMatchExpression(const QString& query);
    // A positive whole number, else none (blank, not a number, zero or less, too large).
    static std::optional<qint64> parseIntegerFilter(const QString& text);
};

} // namespace tavrin
