/*
 * Tests the review inspector in two layers. The static infoRows and metadataRows builders are
 * checked on their own for labels, formatting and the Unknown and Unavailable fallbacks. A
 * ReviewInspectorView over the sidebar fixture's stores is then driven through selection, tag
 * edits, reloads, analysis state and the preview-mode zoom map. Tag edits go through
 * InspectorStore to the catalog, and its asset-updated sink puts the stored asset back into the
 * visible window, so tests wait on the catalog first and then on the window. Selection and mode
 * reach the inspector through `app` and its selection binding.
 */
#include "library/AIAnalysisStore.h"
#include "library/InspectorStore.h"
#include "library/ReviewPreviewStore.h"
#include "review/ByteCountText.h"
#include "review/DisclosureGroup.h"
#include "review/RadarMapImage.h"
#include "review/ReviewDetailsView.h"
#include "review/ZoomNavigationView.h"
#include "widgets/EmptyStateView.h"
#include "widgets/SectionCard.h"
#include "widgets/TagChip.h"
#include "widgets/WrappingTagCloud.h"

#include "ReviewSidebarTestSupport.h"
#include "ReviewTestSupport.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace tavrin {
namespace {

using Row = ReviewInspectorView::Row;

// Returns the value of the first row with that label. A missing label gives "<missing>", which
// cannot be mistaken for the empty value the Camera row legitimately has.
QString valueOf(const QList<Row>& rows, const char* label) {
    for (const Row& row : rows) {
        if (row.first == QString::fromUtf8(label)) {
            return row.second;
        }
    }
    return QStringLiteral("<missing>");
}

TEST(ReviewDetailsRowsTest, RowsShowStoredFactsAndUnknownOnlyForEmptyValues) {
    LibraryAsset asset;
    // The markup in the file name must come back verbatim, not rendered or stripped.
    asset.fileName = QStringLiteral("<b>IMG</b>.jpg");
    asset.width = 6000;
    asset.height = 4000;
    asset.gpsLatitude = 47.5;
    asset.gpsLongitude = 8.25;
    // A one-space lens is not treated as empty: it shows as " " and not as Unknown.
    asset.lens = QStringLiteral(" ");
    asset.cameraModel = QStringLiteral("R5");
    asset.fileSize = 6300;
    const QList<Row> info = ReviewInspectorView::infoRows(asset);
    QStringList labels;
    for (const Row& row : info) {
        labels.append(row.first);
    }
    // Exactly five info rows, in this order; the GPS, camera and lens facts appear only in
    // metadataRows.
    EXPECT_EQ(labels, (QStringList{"File name", "Format", "File size", "Dimensions", "Captured"}));
    EXPECT_EQ(valueOf(info, "File name"), QStringLiteral("<b>IMG</b>.jpg"));
    EXPECT_EQ(valueOf(info, "File size"), byteCountFileText(6300)) << "the size reads as on the grid card";
    EXPECT_EQ(valueOf(info, "Dimensions"), QStringLiteral("6000 × 4000"));
    // No capture date was set, so the row reads Unknown.
    EXPECT_EQ(valueOf(info, "Captured"), QStringLiteral("Unknown"));
    const QList<Row> metadata = ReviewInspectorView::metadataRows(asset);
    // Coordinates print with six decimals each, latitude first and comma-separated.
    EXPECT_EQ(valueOf(metadata, "GPS"), QStringLiteral("47.500000, 8.250000"));
    EXPECT_EQ(valueOf(metadata, "Camera"), QStringLiteral("R5"));
    EXPECT_EQ(valueOf(metadata, "Lens"), QStringLiteral(" ")) << "a blank is shown as it is";
    EXPECT_EQ(valueOf(metadata, "ISO"), QStringLiteral("Unknown"));
    EXPECT_EQ(valueOf(metadata, "Focal length"), QStringLiteral("Unknown"));

    // Width 0 alone makes Dimensions Unknown even though the height is still 4000.
    asset.width = 0;
    // With only the longitude missing, GPS reads Unavailable rather than Unknown.
    asset.gpsLongitude.reset();
    // Make and model are joined with a space, giving "Canon R5".
    asset.cameraMake = QStringLiteral("Canon");
    EXPECT_EQ(valueOf(ReviewInspectorView::infoRows(asset), "Dimensions"), QStringLiteral("Unknown"));
    EXPECT_EQ(valueOf(ReviewInspectorView::metadataRows(asset), "GPS"), QStringLiteral("Unavailable"));
    EXPECT_EQ(valueOf(ReviewInspectorView::metadataRows(asset), "Camera"), QStringLiteral("Canon R5"));
    asset.cameraMake.clear();
    asset.cameraModel.clear();
    // With both make and model empty, Camera is an empty string, not Unknown.
    EXPECT_EQ(valueOf(ReviewInspectorView::metadataRows(asset), "Camera"), QString());
}

class ReviewDetailsViewTest : public test::SidebarStoresTest {
protected:
    // tree carries three user tags, two of which differ only in case, one AI tag and the analyzed
    // state. lake carries one tag and a caption containing markup. Both are written to the catalog
    // and the window before the inspector is built.
    ReviewDetailsViewTest() {
        tree = makeAsset(QStringLiteral("/p/tree.jpg"), 1000, 1);
        tree.userTags = QStringList{"tree", "Tree", "sky"};
        tree.aiAnalysisTags = {AIAnalysisTag{QStringLiteral("Forest"), 0.9}};
        tree.aiAnalysisState = AIAnalysisState::analyzed;
        lake = makeAsset(QStringLiteral("/p/lake.jpg"), 1000, 2);
        lake.userTags = QStringList{"lake"};
        lake.captionText = QStringLiteral("A <i>calm</i> lake at dawn");
        services.catalogStore->upsertAssets({tree, lake});
        assets.setVisibleAssets({tree, lake});
        // Without this sink, a saved asset would reach the catalog but never the visible window
        // the inspector reads.
        inspectorStore.setAssetUpdatedSink([this](const LibraryAsset& asset) { assets.replaceVisibleAsset(asset); });
        inspector = std::make_unique<ReviewInspectorView>(&analysis, &previewStore, &inspectorStore, &assets,
                                                          app.selectionBinding(), images);
        inspector->resize(340, 900);
        inspector->show();
    }

    // The selection holds just this asset, and it is also the primary.
    void select(const LibraryAsset& asset) { app.setSelection({asset.id}, asset.id); }
    std::optional<LibraryAsset> stored(const QUuid& id) { return services.catalogStore->assetByID(id); }
    // Polls the catalog until the stored user tags equal `tags` exactly, including order and case.
    bool storedTagsBecome(const QUuid& id, const QStringList& tags) {
        return test::waitUntil([&] {
            const std::optional<LibraryAsset> asset = stored(id);
            return asset && asset->userTags == tags;
        });
    }
    // Each chip is cast to CapsuleChip to read its text. A null cloud yields an empty list instead
    // of a crash.
    QStringList chipTexts(WrappingTagCloud* cloud) const {
        QStringList texts;
        for (int i = 0; cloud != nullptr && i < cloud->chipCount(); ++i) {
            texts.append(static_cast<CapsuleChip*>(cloud->chipAt(i))->text());
        }
        return texts;
    }

    AIAnalysisStore analysis{nullptr, nullptr, [] { return AIAnalysisSettings{}; }};
    ReviewPreviewStore previewStore;
    InspectorStore inspectorStore{services.catalogStore};
    test::FakeImageSource images;
    LibraryAsset tree;
    LibraryAsset lake;
    std::unique_ptr<ReviewInspectorView> inspector;
};

TEST_F(ReviewDetailsViewTest, NothingSelectedShowsTheEmptyStateAndAnotherSelectedAssetOfTheWindowIsShown) {
    // With no selection, the empty state is shown, the details card is hidden and the tag field is
    // blank.
    EXPECT_TRUE(inspector->emptyState()->isVisibleTo(inspector.get()));
    EXPECT_FALSE(inspector->detailsCard()->isVisibleTo(inspector.get()));
    EXPECT_EQ(inspector->emptyState()->title(), QStringLiteral("Nothing selected"));
    EXPECT_EQ(inspector->tagField()->text(), QString());

    // The primary lies outside the window: the first selected asset of the window is shown.
    app.setSelection({makeUuid(), lake.id, tree.id}, makeUuid());
    // The primary is a fresh UUID that is not in the set either. Of lake and tree, tree comes
    // first in the window, so tree is shown.
    ASSERT_TRUE(inspector->shownAsset().has_value());
    EXPECT_EQ(inspector->shownAsset()->id, tree.id);
    EXPECT_TRUE(inspector->detailsCard()->isVisibleTo(inspector.get()));
    EXPECT_EQ(inspector->infoValues()[0]->text(), QStringLiteral("tree.jpg"));
    EXPECT_EQ(chipTexts(inspector->savedTagsCloud()), (QStringList{"tree", "Tree", "sky"}));
    EXPECT_EQ(chipTexts(inspector->aiTagsCloud()), QStringList{"Forest"});
    // tree has no caption, so no caption label is built at all.
    EXPECT_EQ(inspector->captionLabel(), nullptr);

    select(lake);
    ASSERT_NE(inspector->captionLabel(), nullptr);
    // The caption is shown as plain text, so the <i> tags appear literally.
    EXPECT_EQ(inspector->captionLabel()->text(), QStringLiteral("A <i>calm</i> lake at dawn"));
    EXPECT_EQ(inspector->captionLabel()->textFormat(), Qt::PlainText);
    // lake has no AI tags, so the AI section is absent rather than empty.
    EXPECT_EQ(inspector->aiTagsSection(), nullptr);
}

TEST_F(ReviewDetailsViewTest, TheTagFieldSavesTrimmedPiecesAndChipsRemoveEverySpelling) {
    select(tree);
    // Stored tags fill the field joined with ", ".
    EXPECT_EQ(inspector->tagField()->text(), QStringLiteral("tree, Tree, sky"));
    // Each comma-separated piece is trimmed and empty pieces are dropped, so this saves tree, Sky
    // and autumn; Tree and sky are gone from the stored list.
    inspector->tagField()->setText(QStringLiteral("tree, , Sky ,autumn"));
    QTest::keyClick(inspector->tagField(), Qt::Key_Return);
    ASSERT_TRUE(storedTagsBecome(tree.id, {"tree", "Sky", "autumn"}));
    // The stored asset reaches the window after the catalog: it must not overwrite the window
    // set up below.
    ASSERT_TRUE(test::waitUntil([&] {
        // The wait also covers the window update from the sink, so that a late arrival cannot
        // overwrite the reset of the catalog and window below.
        return !assets.visibleAssets().isEmpty() &&
               assets.visibleAssets().constFirst().userTags == QStringList{"tree", "Sky", "autumn"};
    }));
    // Saving leaves the typed text as it was instead of refilling it from the stored tags.
    EXPECT_EQ(inspector->tagField()->text(), QStringLiteral("tree, , Sky ,autumn")) << "the field is not rewritten";

    // The chip removes "Tree" in every case from the stored tags.
    services.catalogStore->upsertAssets({tree});
    // Catalog and window are both reset to tree's original three tags, so chip 1 is "Tree" again.
    assets.setVisibleAssets({tree, lake});
    auto* chip = static_cast<TagChip*>(inspector->savedTagsCloud()->chipAt(1));
    ASSERT_EQ(chip->text(), QStringLiteral("Tree"));
    // Removing "Tree" also removes "tree", which matches case-insensitively, and leaves only
    // "sky".
    chip->removeButton()->click();
    ASSERT_TRUE(storedTagsBecome(tree.id, {"sky"}));

    inspector->tagField()->clear();
    // An empty field plus the Add button saves an empty tag list.
    inspector->addTagsButton()->click();
    EXPECT_TRUE(storedTagsBecome(tree.id, {}));
}

TEST_F(ReviewDetailsViewTest, TypedTextSurvivesAReloadInTheSameOrderButNotASelectionChange) {
    select(tree);
    inspector->tagField()->setText(QStringLiteral("unsaved"));
    // A reload with the same assets in the same order keeps the unsaved text.
    assets.setVisibleAssets({tree, lake});
    EXPECT_EQ(inspector->tagField()->text(), QStringLiteral("unsaved"));
    select(lake);
    EXPECT_EQ(inspector->tagField()->text(), QStringLiteral("lake"));
    inspector->tagField()->setText(QStringLiteral("unsaved"));
    // Only the order differs from the previous window, yet the field still resets to the stored
    // "lake".
    assets.setVisibleAssets({lake, tree});
    EXPECT_EQ(inspector->tagField()->text(), QStringLiteral("lake")) << "another order is another window";
}

TEST_F(ReviewDetailsViewTest, AnalyzingShowsForTheStoreOrTheStoredStateAndClosedGroupsStayClosed) {
    select(tree);
    EXPECT_FALSE(inspector->analyzingIndicator()->isVisibleTo(inspector.get()));
    // The in-progress set in the analysis store alone is enough to show the indicator.
    analysis.insertInProgressAssetID(tree.id);
    EXPECT_TRUE(inspector->analyzingIndicator()->isVisibleTo(inspector.get()));
    analysis.removeInProgressAssetIDs({tree.id});
    EXPECT_FALSE(inspector->analyzingIndicator()->isVisibleTo(inspector.get()));
    LibraryAsset running = tree;
    running.aiAnalysisState = AIAnalysisState::inProgress;
    // Here the store's set is empty, but the stored state inProgress shows the indicator anyway.
    assets.setVisibleAssets({running, lake});
    EXPECT_TRUE(inspector->analyzingIndicator()->isVisibleTo(inspector.get()));

    // The metadata group is collapsed by hand and must stay collapsed across a selection change,
    // while the info group stays open.
    inspector->metadataGroup()->headerButton()->click();
    select(lake);
    EXPECT_FALSE(inspector->metadataGroup()->isExpanded());
    EXPECT_TRUE(inspector->infoGroup()->isExpanded());
}

TEST_F(ReviewDetailsViewTest, TheZoomMapShowsOnlyInThePreviewWithTheStoredViewport) {
    select(tree);
    // In grid mode no zoom map exists.
    EXPECT_EQ(inspector->zoomMap(), nullptr);
    app.setMode(ReviewMode::preview);
    ASSERT_NE(inspector->zoomMap(), nullptr);
    previewStore.storeFullDefinitionViewport(FullDefinitionViewport{tree.id, QRectF(0.25, 0.25, 0.5, 0.5)});
    previewStore.setChannelZoomRatio(0.5);
    EXPECT_TRUE(inspector->zoomMap()->isVisibleTo(inspector.get()));

    // Dragging stores the rectangle for the shown asset and renews the token every time.
    RadarMapImage* map = inspector->zoomMap()->map();
    // Giving the map a thumbnail is what activates its viewport, so the drag below can take
    // effect.
    map->setThumbnail(test::makeDecoded(QSize(300, 200)));
    ASSERT_TRUE(map->viewportIsActive());
    // The list starts with the current token, and every change signal appends the new one.
    QList<QUuid> tokens{previewStore.viewportUpdateToken()};
    QObject::connect(&previewStore, &ReviewPreviewStore::viewportUpdateTokenChanged, &previewStore,
                     [&] { tokens.append(previewStore.viewportUpdateToken()); });
    const QPoint centre = map->rect().center();
    QTest::mousePress(map, Qt::LeftButton, Qt::NoModifier, centre);
    QTest::mouseMove(map, centre + QPoint(10, 0));
    QTest::mouseRelease(map, Qt::LeftButton, Qt::NoModifier, centre + QPoint(10, 0));
    // Press, move and release produce at least two renewals, and the set check proves that no
    // token repeats.
    ASSERT_GE(tokens.size(), 3);
    EXPECT_EQ(QSet<QUuid>(tokens.begin(), tokens.end()).size(), tokens.size());
    const std::optional<FullDefinitionViewport> stored = previewStore.fullDefinitionViewport(tree.id);
    ASSERT_TRUE(stored.has_value());
    // The 10-pixel drag to the right moves the stored rectangle's x past 0.25 and leaves its 0.5 ×
    // 0.5 size unchanged.
    EXPECT_GT(stored->normalizedVisibleRect.x(), 0.25);
    EXPECT_EQ(stored->normalizedVisibleRect.size(), QSizeF(0.5, 0.5));
    // Only the shown asset, tree, gets a stored viewport.
    EXPECT_FALSE(previewStore.fullDefinitionViewport(lake.id).has_value());

    app.setMode(ReviewMode::grid);
    EXPECT_EQ(inspector->zoomMap(), nullptr);
    app.setSelection({});
    app.setMode(ReviewMode::preview);
    // Entering preview with nothing selected builds no map, since there is no shown asset.
    EXPECT_EQ(inspector->zoomMap(), nullptr) << "nothing shown, no map";
}

} // namespace
} // namespace tavrin
