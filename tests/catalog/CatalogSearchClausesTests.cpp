#include "catalog/CatalogSearchClauses.h"
#include "catalog/CatalogStoreInternal.h"

#include <gtest/gtest.h>

#include <limits>

using namespace tavrin;

namespace {

using Values = QList<QVariant>;

QVariant integer(qint64 value) {
    return QVariant(value);
}

TEST(CatalogSearchClauses, EmptyStateIsThePlainSortedSelect) {
    const CatalogQuery query = CatalogSearchClauses::searchQuery(LibrarySearchState(), std::nullopt, std::nullopt);
    EXPECT_EQ(query.sql, QStringLiteral("SELECT ") + CatalogStoreInternal::assetColumnList() +
                             QStringLiteral(" FROM assets ORDER BY captured_at DESC, file_name ASC"));
    EXPECT_TRUE(query.parameters.isEmpty());
    EXPECT_EQ(CatalogSearchClauses::countQuery(LibrarySearchState()).sql, QStringLiteral("SELECT COUNT(*) FROM assets"));
}

TEST(CatalogSearchClauses, ClausesAreJoinedInOrderWithTheirParameters) {
    LibrarySearchState state;
    state.query = QStringLiteral("  Beach  Sunset ");
    state.filters.onlyPicked = true;
    const CatalogSearchClauses clauses = CatalogSearchClauses::build(state);
    EXPECT_EQ(clauses.clauses,
              (QStringList{QStringLiteral("rowid IN (SELECT rowid FROM asset_search WHERE asset_search MATCH ?)"),
                           QStringLiteral("is_picked = 1")}));
    EXPECT_EQ(clauses.parameters, Values{QStringLiteral("\"beach\"* \"sunset\"*")});
    EXPECT_EQ(CatalogSearchClauses::countQuery(state).sql,
              QStringLiteral("SELECT COUNT(*) FROM assets WHERE rowid IN (SELECT rowid FROM asset_search WHERE "
                             "asset_search MATCH ?) AND is_picked = 1"));
    // The free text alone is counted on the index.
    state.filters.onlyPicked = false;
    EXPECT_EQ(CatalogSearchClauses::countQuery(state).sql,
              QStringLiteral("SELECT COUNT(*) FROM asset_search WHERE asset_search MATCH ?"));
}

TEST(CatalogSearchClauses, RatingBounds) {
    const struct {
        std::optional<int> minimum, maximum;
        QString clause;
        Values values;
    } cases[] = {
        {2, 4, QStringLiteral("rating BETWEEN ? AND ?"), {integer(2), integer(4)}},
        {3, std::nullopt, QStringLiteral("rating >= ?"), {integer(3)}},
        {std::nullopt, 1, QStringLiteral("rating <= ?"), {integer(1)}},
    };
    for (const auto& c : cases) {
        LibrarySearchState state;
        state.filters.minimumRating = c.minimum;
        state.filters.maximumRating = c.maximum;
        const CatalogSearchClauses clauses = CatalogSearchClauses::build(state);
        EXPECT_EQ(clauses.clauses, QStringList{c.clause});
        EXPECT_EQ(clauses.parameters, c.values);
    }
}

TEST(CatalogSearchClauses, IntegerFilterText) {
    const struct {
        const char* text;
        std::optional<qint64> value;
    } cases[] = {
        {" 3000 ", 3000}, {"+7", 7},           {"0", std::nullopt},   {"-5", std::nullopt},
        {"3k", std::nullopt}, {"", std::nullopt}, {" \n", std::nullopt}, {"1.5", std::nullopt},
        {"+", std::nullopt},  {"12345678901234567890", std::nullopt},  {"9223372036854775807", 9223372036854775807LL},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CatalogSearchClauses::parseIntegerFilter(QString::fromUtf8(c.text)), c.value) << c.text;
    }
}

TEST(CatalogSearchClauses, SizesAreWholeMebibytesAndNeverOverflow) {
    LibrarySearchState state;
    state.filters.minFileSizeMB = QStringLiteral("5");
    state.filters.maxFileSizeMB = QStringLiteral("8796093022208"); // 2^43: no byte count in 64 bits
    state.filters.minWidth = QStringLiteral(" 3000 ");
    state.filters.minHeight = QStringLiteral("3k");
    const CatalogSearchClauses clauses = CatalogSearchClauses::build(state);
    EXPECT_EQ(clauses.clauses, (QStringList{QStringLiteral("file_size >= ?"), QStringLiteral("file_size <= ?"),
                                            QStringLiteral("width >= ?")}));
    EXPECT_EQ(clauses.parameters,
              (Values{integer(5'242'880), integer(std::numeric_limits<qint64>::max()), integer(3000)}));

    state.filters = LibraryFilters();
    state.filters.minFileSizeMB = QStringLiteral("12345678901234567890");
    EXPECT_TRUE(CatalogSearchClauses::build(state).clauses.isEmpty());
}

TEST(CatalogSearchClauses, TextFiltersBecomeLowerCaseContainsPatterns) {
    LibrarySearchState state;
    state.filters.cameraModel = QStringLiteral("  EOS R5 ");
    state.filters.tagText = QStringLiteral("Ä_b");
    const CatalogSearchClauses clauses = CatalogSearchClauses::build(state);
    EXPECT_EQ(clauses.clauses, (QStringList{QStringLiteral("lower(camera_model) LIKE ?"),
                                            QStringLiteral("(lower(user_tags) LIKE ? OR lower(classification_tags) LIKE ?)")}));
    EXPECT_EQ(clauses.parameters,
              (Values{QStringLiteral("%eos r5%"), QStringLiteral("%ä_b%"), QStringLiteral("%ä_b%")}));
}

TEST(CatalogSearchClauses, TrailingSlashOnTheFolderChangesNothing) {
    LibrarySearchState with, without;
    with.filters.folderPath = QStringLiteral("/Photos/2024/");
    without.filters.folderPath = QStringLiteral("/Photos/2024");
    EXPECT_EQ(CatalogSearchClauses::build(with).parameters, CatalogSearchClauses::build(without).parameters);
    EXPECT_EQ(CatalogSearchClauses::build(with).clauses, CatalogSearchClauses::build(without).clauses);
}

TEST(CatalogSearchClauses, PageParametersFollowTheClauseParameters) {
    LibrarySearchState state;
    state.filters.fileName = QStringLiteral("img");
    state.sortOption = LibrarySortOption::ratingAscending;
    const CatalogQuery page = CatalogSearchClauses::searchQuery(state, 200, 400);
    EXPECT_TRUE(page.sql.endsWith(QStringLiteral(" WHERE lower(file_name) LIKE ? ORDER BY rating ASC, captured_at DESC, "
                                                 "file_name ASC LIMIT ? OFFSET ?")));
    EXPECT_EQ(page.parameters, (Values{QStringLiteral("%img%"), integer(200), integer(400)}));

    const CatalogQuery offsetOnly = CatalogSearchClauses::searchQuery(state, std::nullopt, 400);
    EXPECT_TRUE(offsetOnly.sql.endsWith(QStringLiteral("file_name ASC")));
    EXPECT_EQ(offsetOnly.parameters, Values{QStringLiteral("%img%")});
}

TEST(CatalogSearchClauses, MatchExpressionQuotesEveryTerm) {
    EXPECT_EQ(CatalogSearchClauses::ftsMatchExpression(QStringLiteral("img_0001.cr3 f/2.8")),
              QStringLiteral("\"img_0001.cr3\"* \"f/2.8\"*"));
    EXPECT_EQ(CatalogSearchClauses::ftsMatchExpression(QStringLiteral("say \"hi\" \"\"")), QStringLiteral("\"say\"* \"hi\"*"));
    EXPECT_EQ(CatalogSearchClauses::ftsMatchExpression(QStringLiteral(" \t ")), QString());
    EXPECT_EQ(CatalogSearchClauses::ftsMatchExpression(QStringLiteral("ab") + QChar(0) + QStringLiteral("cd")),
              QStringLiteral("\"ab\"* \"cd\"*"));
}

} // namespace
