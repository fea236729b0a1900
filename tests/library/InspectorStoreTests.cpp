/*
 * Tests InspectorStore's helpers for tag text and its asynchronous saves of user and AI tags to
 * the catalog. The static helpers are checked case by case against plain inputs. The fixture
 * writes one asset to the catalog and collects status texts and updated assets through the store's
 * sinks. It then awaits the futures the saves return. The save tests show that each edit lands on
 * the stored row rather than on the caller's copy, so overlapping edits and fields changed
 * elsewhere survive. A failed write or a deleted asset gives no completion and no update.
 */
#include "ReviewTestSupport.h"
#include "library/InspectorStore.h"

#include <gtest/gtest.h>

namespace tavrin {
namespace {

// Parsing splits on commas, trims spaces, tabs and line breaks, and drops empty entries. It
// neither lowercases nor deduplicates: "\tsea\n,\r\nsky ,sea" gives sea, sky, sea.
TEST(InspectorTagText, SplitsTrimsAndDropsEmptyEntriesKeepingOrderAndRepeats) {
    struct Case {
        QString text;
        QStringList tags;
    };
    const QList<Case> cases{
        {QStringLiteral(" sunset, beach, , family "), {"sunset", "beach", "family"}},
        {QString(), {}},
        {QStringLiteral(" , ,,  "), {}},
        {QStringLiteral("Beach, beach"), {"Beach", "beach"}},
        {QStringLiteral("\tsea\n,\r\nsky ,sea"), {"sea", "sky", "sea"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(InspectorStore::parseUserTags(c.text), c.tags) << c.text.toStdString();
    }
}

// The match is case-insensitive, so "beach" removes both "Beach" and "BEACH". The kept tags are
// joined and parsed again, which splits "a,b" and trims " c ".
TEST(InspectorTagText, RemovingATagIgnoresCaseAndParsesTheRestAgain) {
    EXPECT_EQ(InspectorStore::userTagsRemoving({"Beach", "sunset", "BEACH"}, QStringLiteral("beach")),
              QStringList{"sunset"});
    EXPECT_EQ(InspectorStore::userTagsRemoving({"sea", "sky"}, QStringLiteral("dog")), (QStringList{"sea", "sky"}));
    // A kept tag holding a comma comes back as two tags.
    EXPECT_EQ(InspectorStore::userTagsRemoving({"a,b", " c ", "d"}, QStringLiteral("d")), (QStringList{"a", "b", "c"}));
}

// This edits the field text itself. Whole entries that match case-insensitively go, while the
// others keep their spacing and any trailing ", ". Removing "sea" leaves "seaside", because a part
// of an entry never matches.
TEST(InspectorTagText, RemovingATagFromTheFieldTextKeepsTheOtherEntriesAsTyped) {
    const struct Case {
        QString text;
        QString tag;
        QString expected;
    } cases[] = {
        {QStringLiteral("tree, Tree, sky"), QStringLiteral("Tree"), QStringLiteral("sky")},
        {QStringLiteral("sky, tree"), QStringLiteral("sky"), QStringLiteral("tree")},
        {QStringLiteral("a ,b, autumn , c"), QStringLiteral("AUTUMN"), QStringLiteral("a ,b, c")},
        {QStringLiteral("sea, sky, "), QStringLiteral("sky"), QStringLiteral("sea, ")},
        {QStringLiteral("sea"), QStringLiteral("sea"), QString()},
        {QStringLiteral("seaside, sea"), QStringLiteral("sea"), QStringLiteral("seaside")},
        {QStringLiteral("dog"), QStringLiteral("cat"), QStringLiteral("dog")},
        {QString(), QStringLiteral("cat"), QString()},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(InspectorStore::userTagsTextRemoving(c.text, c.tag), c.expected)
            << c.text.toStdString() << " - " << c.tag.toStdString();
    }
}

// Every case-insensitive label match goes, whatever its confidence. The state becomes analyzed
// while tags remain and notAnalyzed once none are left, even if it started as inProgress.
TEST(InspectorTagText, RemovingAnAITagByLabelSetsTheAnalysisState) {
    LibraryAsset asset;
    asset.aiAnalysisState = AIAnalysisState::inProgress;
    asset.aiAnalysisTags = {{"Dog", 0.9}, {"dog", 0.4}, {"beach", 0.7}};
    InspectorStore::removeAIAnalysisTagLabel(asset, QStringLiteral("DOG"));
    EXPECT_EQ(asset.aiAnalysisTags, (QList<AIAnalysisTag>{{"beach", 0.7}}));
    EXPECT_EQ(asset.aiAnalysisState, AIAnalysisState::analyzed);

    InspectorStore::removeAIAnalysisTagLabel(asset, QStringLiteral("beach"));
    EXPECT_TRUE(asset.aiAnalysisTags.isEmpty());
    EXPECT_EQ(asset.aiAnalysisState, AIAnalysisState::notAnalyzed);
}

// The sinks record every status text and every asset handed on after a save, so each test can
// check what a save reported.
class InspectorStoreTest : public test::ReviewServicesTest {
protected:
    InspectorStoreTest() {
        store.setStatusMessageSink([this](const QString& text) { statuses.append(text); });
        store.setAssetUpdatedSink([this](const LibraryAsset& asset) { updated.append(asset); });
    }

    // The AI state follows the AI tags: analyzed if there are any, notAnalyzed otherwise. The
    // caption lets tests check that tag saves leave other fields alone.
    LibraryAsset storedAsset(QStringList userTags, QList<AIAnalysisTag> aiTags = {}) {
        LibraryAsset asset = makeAsset(QStringLiteral("IMG_0001.JPG"), false);
        asset.userTags = std::move(userTags);
        asset.aiAnalysisTags = std::move(aiTags);
        asset.aiAnalysisState = asset.aiAnalysisTags.isEmpty() ? AIAnalysisState::notAnalyzed : AIAnalysisState::analyzed;
        asset.captionText = QStringLiteral("A dog on the beach");
        catalog->upsertAssets({asset});
        return asset;
    }

    // This calls value() on the optional, so it is only valid while the asset is still catalogued.
    LibraryAsset current(const QUuid& id) { return catalog->assetByID(id).value(); }

    InspectorStore store{catalog};
    QStringList statuses;
    QList<LibraryAsset> updated;
};

TEST_F(InspectorStoreTest, SavesTheParsedTagsOnTheCurrentRowAndHandsTheStoredAssetOn) {
    const LibraryAsset asset = storedAsset({"old"});
    // Changed in the catalog after the caller took its copy: the edit keeps it.
    catalog->setPickedRejected(asset.id, true, false);
    int completions = 0;
    // The completion callback runs once, and only after a successful save.
    ASSERT_TRUE(await(store.setUserTags(QStringLiteral(" sunset, beach, , family "), asset, [&] { ++completions; })));

    // The picked flag, set after the copy was taken, survives. The save therefore writes onto the
    // current row instead of writing the caller's copy back.
    const LibraryAsset stored = current(asset.id);
    EXPECT_EQ(stored.userTags, (QStringList{"sunset", "beach", "family"}));
    EXPECT_TRUE(stored.isPicked);
    EXPECT_EQ(completions, 1);
    ASSERT_EQ(updated.size(), 1);
    EXPECT_EQ(updated.first(), stored);
    EXPECT_TRUE(statuses.isEmpty());
}

TEST_F(InspectorStoreTest, TwoChipRemovalsInARowBothStay) {
    // All four removals come from the same original copy. If each wrote its copy's tags back, a
    // later removal would restore what an earlier one took away. The AI tag "Cat" with 0.1 still
    // removes "cat" at 0.8, because AI tags match by label.
    const LibraryAsset asset = storedAsset({"sea", "sky", "sand"}, {{"dog", 0.9}, {"cat", 0.8}});
    // Both clicks come from the same copy, before the first save has come back.
    const QFuture<void> first = store.removeUserTag(QStringLiteral("sea"), asset);
    const QFuture<void> second = store.removeUserTag(QStringLiteral("SKY"), asset);
    const QFuture<void> third = store.removeAIAnalysisTag({"dog", 0.9}, asset);
    const QFuture<void> fourth = store.removeAIAnalysisTag({"Cat", 0.1}, asset);
    ASSERT_TRUE(await(first) && await(second) && await(third) && await(fourth));

    const LibraryAsset stored = current(asset.id);
    EXPECT_EQ(stored.userTags, QStringList{"sand"});
    EXPECT_TRUE(stored.aiAnalysisTags.isEmpty());
    // With no AI tags left the state drops to notAnalyzed, and the caption is untouched.
    EXPECT_EQ(stored.aiAnalysisState, AIAnalysisState::notAnalyzed);
    EXPECT_EQ(stored.captionText, asset.captionText);
    // Each of the four saves hands on one update, and the last one equals the stored row.
    ASSERT_EQ(updated.size(), 4);
    EXPECT_EQ(updated.last(), stored);
}

TEST_F(InspectorStoreTest, TagTextsSavedInQuickSuccessionEndWithTheLaterOne) {
    const LibraryAsset asset = storedAsset({});
    // Both saves start before either finishes. The final tags come from the later call, so saves
    // apply in call order.
    const QFuture<void> first = store.setUserTags(QStringLiteral("a, b"), asset);
    const QFuture<void> second = store.setUserTags(QStringLiteral("a, b, c"), asset);
    ASSERT_TRUE(await(first) && await(second));
    EXPECT_EQ(current(asset.id).userTags, (QStringList{"a", "b", "c"}));
}

TEST_F(InspectorStoreTest, TagEditsFromTwoStaleCopiesAreEachAppliedToTheStoredTags) {
    // Two windows showed the photo with the tag "a"; each adds a tag of its own, then one of them
    // takes "a" away again: no window's tag is lost to the other's list.
    const LibraryAsset shownInBoth = storedAsset({"a"});
    // Both edits start from a copy holding only "a", yet the stored tags end as a, b, c, so each
    // edit's additions reach the stored list. The third edit drops "a" relative to the same copy:
    // "a" goes, while "b", added by the other edit, stays.
    ASSERT_TRUE(await(store.setUserTags(QStringLiteral("a, b"), shownInBoth)));
    ASSERT_TRUE(await(store.setUserTags(QStringLiteral("a, c"), shownInBoth)));
    EXPECT_EQ(current(shownInBoth.id).userTags, (QStringList{"a", "b", "c"}));
    ASSERT_TRUE(await(store.setUserTags(QStringLiteral("c"), shownInBoth)));
    EXPECT_EQ(current(shownInBoth.id).userTags, (QStringList{"b", "c"}));

    // When the first two lists agree, the result is the third list exactly as given, including its
    // order and the repeated "x".
    EXPECT_EQ(InspectorStore::mergedUserTags({"x", "y"}, {"x", "y"}, {"y", "x", "x"}), (QStringList{"y", "x", "x"}));
}

TEST_F(InspectorStoreTest, AFailedSavePostsTheErrorAndSkipsTheCompletion) {
    const LibraryAsset asset = storedAsset({"sea"});
    refuseAssetWrites();
    bool completed = false;
    // The write fails, so one status carrying the error text is posted, the completion is skipped,
    // nothing is handed on and the stored tags stay as they were.
    ASSERT_TRUE(await(store.setUserTags(QStringLiteral("sky"), asset, [&] { completed = true; })));
    EXPECT_FALSE(completed);
    ASSERT_EQ(statuses.size(), 1);
    EXPECT_TRUE(statuses.first().contains(QStringLiteral("asset writes refused"))) << statuses.first().toStdString();
    EXPECT_TRUE(updated.isEmpty());
    EXPECT_EQ(current(asset.id).userTags, QStringList{"sea"});
}

TEST_F(InspectorStoreTest, AnAssetDeletedMeanwhileIsNotWrittenBack) {
    const LibraryAsset asset = storedAsset({"sea"});
    catalog->deleteAssets({asset.id});
    bool completed = false;
    // The row was deleted before the save ran. The store writes nothing, does not recreate the
    // asset and runs no completion. It also posts no status, so a vanished asset is not reported
    // as an error.
    ASSERT_TRUE(await(store.removeUserTag(QStringLiteral("sea"), asset, [&] { completed = true; })));
    EXPECT_FALSE(catalog->assetByID(asset.id));
    EXPECT_FALSE(completed);
    EXPECT_TRUE(statuses.isEmpty());
    EXPECT_TRUE(updated.isEmpty());
}

} // namespace
} // namespace tavrin
