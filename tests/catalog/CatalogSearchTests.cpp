#include "CatalogTestSupport.h"
#include "catalog/CatalogSearch.h"

#include <QSet>
#include <gtest/gtest.h>

using namespace tavrin;

namespace {

class CatalogSearchTest : public test::CatalogTest {
protected:
    void SetUp() override { openStore(); }

    LibraryAsset add(const QString& path, const std::function<void(LibraryAsset&)>& edit = {}) {
        LibraryAsset asset = makeAsset(path);
        if (edit) {
            edit(asset);
        }
        store->upsertAssets({asset});
        return asset;
    }

    QStringList names(const LibrarySearchState& state, std::optional<qint64> limit = std::nullopt,
                      std::optional<qint64> offset = std::nullopt) {
        QStringList result;
        for (const LibraryAsset& asset : store->searchAssets(state, limit, offset)) {
            result.append(asset.fileName);
        }
        if (!limit) {
            EXPECT_EQ(store->countAssets(state), result.size());
        }
        return result;
    }
};

TEST_F(CatalogSearchTest, TypedPunctuationIsSearchedForNotAnError) {
    add(QStringLiteral("/p/IMG_0001.CR3"), [](LibraryAsset& a) {
        a.lens = QStringLiteral("EF-S 18-55mm f/2.8");
        a.userTags = {QStringLiteral("lens:x")};
    });
    add(QStringLiteral("/p/IMG_0002.CR3"), [](LibraryAsset& a) { a.lens = QStringLiteral("RF 50mm"); });
    const struct {
        const char* query;
        QStringList expected;
    } cases[] = {
        {"IMG_0001.CR3", {QStringLiteral("IMG_0001.CR3")}},
        {"f/2.8", {QStringLiteral("IMG_0001.CR3")}},
        {"EF-S", {QStringLiteral("IMG_0001.CR3")}},
        {"lens:x", {QStringLiteral("IMG_0001.CR3")}},
        {"(rf", {QStringLiteral("IMG_0002.CR3")}},
        {"rf - ?", {QStringLiteral("IMG_0002.CR3")}},
        {"img_000", {QStringLiteral("IMG_0002.CR3"), QStringLiteral("IMG_0001.CR3")}},
        {"\"", {QStringLiteral("IMG_0002.CR3"), QStringLiteral("IMG_0001.CR3")}},
        {"AND OR NOT", {}},
    };
    LibrarySearchState state;
    state.sortOption = LibrarySortOption::fileNameDescending;
    for (const auto& c : cases) {
        state.query = QString::fromUtf8(c.query);
        EXPECT_EQ(names(state), c.expected) << c.query;
    }
}

TEST_F(CatalogSearchTest, BothFullTextPlansGiveTheSamePage) {
    for (int i = 0; i < 30; ++i) {
        add(QStringLiteral("/p/%1.jpg").arg(i), [i](LibraryAsset& a) {
            a.capturedAt = QDateTime::fromSecsSinceEpoch(1000 + i % 7, Qt::UTC);
            a.userTags = {i % 3 == 0 ? QStringLiteral("sunset beach") : QStringLiteral("beach")};
        });
    }
    QSet<int> plans;
    for (const char* query : {"beach", "sunset", "bea sun"}) {
        LibrarySearchState state;
        state.query = QString::fromUtf8(query);
        for (const auto& [limit, offset] : {std::pair<qint64, qint64>{5, 0}, {5, 8}, {50, 0}}) {
            plans.insert(int(CatalogSearch(*store).fullTextPlan(state, limit, offset)));
            const auto run = [&](FullTextPlan plan) {
                const CatalogQuery q = CatalogSearchClauses::searchQuery(state, limit, offset, plan);
                return CatalogStoreInternal::queryAssetsWithBindings(*store, q.sql, q.binders());
            };
            const auto looked = run(FullTextPlan::lookUpMatches);
            EXPECT_EQ(run(FullTextPlan::scanInOrder), looked) << query;
            EXPECT_EQ(store->searchAssets(state, limit, offset), looked) << query;
        }
        EXPECT_EQ(store->countAssets(state), store->searchAssets(state).size());
    }
    // The planner chose each plan for some page, so the store's answers above covered both.
    EXPECT_EQ(plans, (QSet<int>{int(FullTextPlan::lookUpMatches), int(FullTextPlan::scanInOrder)}));
}

TEST_F(CatalogSearchTest, FolderIsMatchedExactlyDownToTwoLevels) {
    for (const char* path : {"/A/a_b/1.jpg", "/A/aXb/2.jpg", "/A/a_b/x/y/3.jpg", "/A/a_b/x/y/z/4.jpg", "/A/A_B/5.jpg",
                             "/A/a_bc/6.jpg", "/A/a%b/7.jpg"}) {
        add(QString::fromUtf8(path));
    }
    LibrarySearchState state;
    state.sortOption = LibrarySortOption::fileNameAscending;
    state.filters.folderPath = QStringLiteral("/A/a_b");
    EXPECT_EQ(names(state), (QStringList{QStringLiteral("1.jpg"), QStringLiteral("3.jpg")}));
    state.filters.folderPath = QStringLiteral("/A/a%b/");
    EXPECT_EQ(names(state), QStringList{QStringLiteral("7.jpg")});
    state.filters.folderPath = QStringLiteral("/");
    EXPECT_EQ(names(state).size(), 5);
    state.filters.folderPath = QStringLiteral("/A");
    EXPECT_EQ(names(state), (QStringList{QStringLiteral("1.jpg"), QStringLiteral("2.jpg"), QStringLiteral("5.jpg"),
                                         QStringLiteral("6.jpg"), QStringLiteral("7.jpg")}));
}

TEST_F(CatalogSearchTest, FiltersSelectTheMatchingRows) {
    add(QStringLiteral("/p/a.jpg"), [](LibraryAsset& a) {
        a.rating = 2;
        a.width = 3000;
        a.fileSize = 5 * 1'048'576;
        a.isPicked = true;
        a.aiAnalysisTags = {{QStringLiteral("dog"), 0.8}};
    });
    add(QStringLiteral("/p/b.jpg"), [](LibraryAsset& a) {
        a.rating = 4;
        a.width = 2999;
        a.fileSize = 5 * 1'048'576 - 1;
        a.userTags = {QStringLiteral(" ")};
    });
    add(QStringLiteral("/p/c_1.jpg"), [](LibraryAsset& a) { a.userTags = {QStringLiteral("cat")}; });
    const struct {
        std::function<void(LibraryFilters&)> set;
        QStringList expected;
    } cases[] = {
        {[](LibraryFilters& f) { f.minWidth = QStringLiteral(" 3000 "); }, {QStringLiteral("a.jpg")}},
        {[](LibraryFilters& f) { f.minWidth = QStringLiteral("-5"); }, {QStringLiteral("a.jpg"), QStringLiteral("b.jpg"), QStringLiteral("c_1.jpg")}},
        {[](LibraryFilters& f) { f.minFileSizeMB = QStringLiteral("5"); }, {QStringLiteral("a.jpg")}},
        {[](LibraryFilters& f) { f.maxFileSizeMB = QStringLiteral("99999999999999999"); }, {QStringLiteral("a.jpg"), QStringLiteral("b.jpg"), QStringLiteral("c_1.jpg")}},
        {[](LibraryFilters& f) { f.minimumRating = 4, f.maximumRating = 2; }, {}},
        {[](LibraryFilters& f) { f.minimumRating = 2, f.maximumRating = 4; }, {QStringLiteral("a.jpg"), QStringLiteral("b.jpg")}},
        {[](LibraryFilters& f) { f.tagged = true; }, {QStringLiteral("a.jpg"), QStringLiteral("c_1.jpg")}},
        {[](LibraryFilters& f) { f.onlyPicked = true; }, {QStringLiteral("a.jpg")}},
        {[](LibraryFilters& f) { f.tagText = QStringLiteral("DOG"); }, {QStringLiteral("a.jpg")}},
        {[](LibraryFilters& f) { f.fileName = QStringLiteral("c_"); }, {QStringLiteral("c_1.jpg")}},
        {[](LibraryFilters& f) { f.fileName = QStringLiteral("_.jpg"); }, {QStringLiteral("a.jpg"), QStringLiteral("b.jpg"), QStringLiteral("c_1.jpg")}},
    };
    int row = 0;
    for (const auto& c : cases) {
        LibrarySearchState state;
        state.sortOption = LibrarySortOption::fileNameAscending;
        c.set(state.filters);
        EXPECT_EQ(names(state), c.expected) << "case " << row++;
    }
}

TEST_F(CatalogSearchTest, SortOrdersAndPaging) {
    const auto at = [](qint64 seconds) { return QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC); };
    add(QStringLiteral("/p/b.jpg"), [&](LibraryAsset& a) { a.capturedAt = at(200), a.rating = 1; });
    add(QStringLiteral("/p/A.jpg"), [&](LibraryAsset& a) { a.capturedAt = at(100), a.rating = 3; });
    add(QStringLiteral("/p/c.jpg"), [&](LibraryAsset& a) { a.rating = 3; }); // no capture date
    const struct {
        LibrarySortOption option;
        QStringList expected;
    } cases[] = {
        {LibrarySortOption::captureDateDescending, {QStringLiteral("b.jpg"), QStringLiteral("A.jpg"), QStringLiteral("c.jpg")}},
        {LibrarySortOption::captureDateAscending, {QStringLiteral("c.jpg"), QStringLiteral("A.jpg"), QStringLiteral("b.jpg")}},
        {LibrarySortOption::fileNameAscending, {QStringLiteral("A.jpg"), QStringLiteral("b.jpg"), QStringLiteral("c.jpg")}},
        {LibrarySortOption::fileNameDescending, {QStringLiteral("c.jpg"), QStringLiteral("b.jpg"), QStringLiteral("A.jpg")}},
        {LibrarySortOption::ratingDescending, {QStringLiteral("A.jpg"), QStringLiteral("c.jpg"), QStringLiteral("b.jpg")}},
        {LibrarySortOption::ratingAscending, {QStringLiteral("b.jpg"), QStringLiteral("A.jpg"), QStringLiteral("c.jpg")}},
    };
    for (const auto& c : cases) {
        LibrarySearchState state;
        state.sortOption = c.option;
        EXPECT_EQ(names(state), c.expected) << qPrintable(rawValue(c.option));
    }
    LibrarySearchState state;
    state.sortOption = LibrarySortOption::fileNameAscending;
    EXPECT_EQ(names(state, 1, 1), QStringList{QStringLiteral("b.jpg")});
    EXPECT_EQ(names(state, 2), (QStringList{QStringLiteral("A.jpg"), QStringLiteral("b.jpg")}));
    EXPECT_EQ(store->countAssets(state), 3);
}

} // namespace
