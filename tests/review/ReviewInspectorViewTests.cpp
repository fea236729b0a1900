/*
 * Tests the Review inspector pane. The static row builders infoRows and metadataRows are checked
 * against a hand-built asset. A fixture then puts two assets into the catalog and the visible
 * window, builds the pane over the shared stores, and drives it through selection, tag editing,
 * analysis state, disclosure groups, layout at several sizes and the zoom map. The pane shows the
 * review store's selected asset within the window, so each test selects first and then reads the
 * pane. Tag edits go through the inspector store to the catalog, and the fixture's sink copies
 * each updated asset back into the window, which the pane redraws from.
 */
#include "library/AIAnalysisStore.h"
#include "library/InspectorStore.h"
#include "library/ReviewPreviewStore.h"
#include "review/ByteCountText.h"
#include "review/ReviewInspectorView.h"
#include "viewer/RadarMapImage.h"
#include "viewer/ZoomNavigationView.h"
#include "widgets/DisclosureGroup.h"
#include "widgets/EmptyStateView.h"
#include "widgets/SectionCard.h"
#include "widgets/TagChip.h"
#include "widgets/WrappingTagCloud.h"

#include "ReviewStoresTest.h"
#include "ViewerTestSupport.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace tavrin {
namespace {

using Row = ReviewInspectorView::Row;

// Returns the value of the first row whose label matches exactly. A marker string comes back when
// no row has the label, so a dropped row fails the comparison instead of passing as an empty
// value.
QString valueOf(const QList<Row>& rows, const char* label) {
    for (const Row& row : rows) {
        if (row.first == QString::fromUtf8(label)) {
            return row.second;
        }
    }
    return QStringLiteral("<missing>");
}

// Checks the labels, their order and their values, and which empty fields read Unknown.
TEST(ReviewInspectorRowsTest, RowsShowStoredFactsAndUnknownOnlyForEmptyValues) {
    LibraryAsset asset;
    // Markup in the file name is expected back unchanged, as text.
    asset.fileName = QStringLiteral("<b>IMG</b>.jpg");
    asset.width = 6000;
    asset.height = 4000;
    asset.gpsLatitude = 47.5;
    asset.gpsLongitude = 8.25;
    // A lens of one space is not empty, so it is expected as it is rather than as Unknown.
    asset.lens = QStringLiteral(" ");
    asset.cameraModel = QStringLiteral("R5");
    asset.fileSize = 6300;
    const QList<Row> info = ReviewInspectorView::infoRows(asset);
    QStringList labels;
    for (const Row& row : info) {
        labels.append(row.first);
    }
    // Info has exactly these five labels in this order. No capture time was set, so Captured reads
    // Unknown.
    EXPECT_EQ(labels, (QStringList{"File name", "Format", "File size", "Dimensions", "Captured"}));
    EXPECT_EQ(valueOf(info, "File name"), QStringLiteral("<b>IMG</b>.jpg"));
    // The expectation calls the same formatter, so this pins agreement with the grid card rather
    // than a literal.
    EXPECT_EQ(valueOf(info, "File size"), byteCountFileText(6300)) << "the size reads as on the grid card";
    EXPECT_EQ(valueOf(info, "Dimensions"), QStringLiteral("6000 × 4000"));
    EXPECT_EQ(valueOf(info, "Captured"), QStringLiteral("Unknown"));
    const QList<Row> metadata = ReviewInspectorView::metadataRows(asset);
    // Each coordinate is printed with six decimals and the two are joined by a comma and a space:
    // 47.5 gives 47.500000.
    EXPECT_EQ(valueOf(metadata, "GPS"), QStringLiteral("47.500000, 8.250000"));
    EXPECT_EQ(valueOf(metadata, "Camera"), QStringLiteral("R5"));
    EXPECT_EQ(valueOf(metadata, "Lens"), QStringLiteral(" ")) << "a blank is shown as it is";
    EXPECT_EQ(valueOf(metadata, "ISO"), QStringLiteral("Unknown"));
    EXPECT_EQ(valueOf(metadata, "Focal length"), QStringLiteral("Unknown"));

    // Second pass: a zero width makes the dimensions unknown, and one missing coordinate makes GPS
    // Unavailable rather than Unknown. A make is put before the model with a space between.
    asset.width = 0;
    asset.gpsLongitude.reset();
    asset.cameraMake = QStringLiteral("Canon");
    EXPECT_EQ(valueOf(ReviewInspectorView::infoRows(asset), "Dimensions"), QStringLiteral("Unknown"));
    EXPECT_EQ(valueOf(ReviewInspectorView::metadataRows(asset), "GPS"), QStringLiteral("Unavailable"));
    EXPECT_EQ(valueOf(ReviewInspectorView::metadataRows(asset), "Camera"), QStringLiteral("Canon R5"));
    asset.cameraMake.clear();
    asset.cameraModel.clear();
    // With make and model both empty, the Camera row is still present but its value is empty, not
    // Unknown.
    EXPECT_EQ(valueOf(ReviewInspectorView::metadataRows(asset), "Camera"), QString());
}

// In this fixture, tree has three user tags, two of them differing only in case, plus one AI tag
// and an analyzed state. Lake has one tag and a caption containing markup. Both assets go to the
// catalog and to the window before the pane is built.
class ReviewInspectorViewTest : public test::ReviewStoresTest {
protected:
    ReviewInspectorViewTest() {
        tree = makeAsset(QStringLiteral("/p/tree.jpg"), 1000, 1);
        tree.userTags = QStringList{"tree", "Tree", "sky"};
        tree.aiAnalysisTags = {AIAnalysisTag{QStringLiteral("Forest"), 0.9}};
        tree.aiAnalysisState = AIAnalysisState::analyzed;
        lake = makeAsset(QStringLiteral("/p/lake.jpg"), 1000, 2);
        lake.userTags = QStringList{"lake"};
        lake.captionText = QStringLiteral("A <i>calm</i> lake at dawn");
        services.catalogStore->upsertAssets({tree, lake});
        assets.setVisibleAssets({tree, lake});
        // The sink mirrors each asset the inspector store updates into the window; that is how
        // saved tags reach the pane's chips.
        inspector.setAssetUpdatedSink([this](const LibraryAsset& asset) { assets.replaceVisibleAsset(asset); });
        pane = std::make_unique<ReviewInspectorView>(analysis, previewStore, inspector, assets, review, source);
        // The pane is shown so that isVisibleTo and the geometry checks work on a laid-out widget.
        pane->resize(340, 900);
        pane->show();
    }

    void select(const LibraryAsset& asset) { review.selectAsset(asset.id, PreviewSelectionIntent::jump, assets.visibleAssets()); }
    std::optional<LibraryAsset> stored(const QUuid& id) { return services.catalogStore->assetByID(id); }
    // Polls the catalog until the asset's user tags equal the list exactly, with order and case
    // counted. The wait lets the save land after the click returns.
    bool storedTagsBecome(const QUuid& id, const QStringList& tags) {
        return test::waitUntil([&] {
            const std::optional<LibraryAsset> asset = stored(id);
            return asset && asset->userTags == tags;
        });
    }
    // Returns the chip texts in cloud order; a null cloud gives an empty list. The cast treats
    // every chip in the cloud as a CapsuleChip.
    QStringList chipTexts(WrappingTagCloud* cloud) const {
        QStringList texts;
        for (int i = 0; cloud != nullptr && i < cloud->chipCount(); ++i) {
            texts.append(static_cast<CapsuleChip*>(cloud->chipAt(i))->text());
        }
        return texts;
    }

    LibraryAsset tree;
    LibraryAsset lake;
    std::unique_ptr<ReviewInspectorView> pane;
};

TEST_F(ReviewInspectorViewTest, AnEmptyWindowShowsTheEmptyStateAndOtherwiseTheReviewStoresSelectedAssetIsShown) {
    // Nothing selected: the window's first asset, as the review store's selected asset.
    ASSERT_TRUE(pane->shownAsset().has_value());
    EXPECT_EQ(pane->shownAsset()->id, tree.id);
    // Emptying the window leaves nothing to show: the empty state replaces the details card and
    // the tag field is cleared.
    assets.setVisibleAssets({});
    EXPECT_TRUE(pane->emptyState()->isVisibleTo(pane.get()));
    EXPECT_FALSE(pane->detailsCard()->isVisibleTo(pane.get()));
    EXPECT_EQ(pane->emptyState()->title(), QStringLiteral("Nothing selected"));
    EXPECT_EQ(pane->tagField()->text(), QString());
    assets.setVisibleAssets({tree, lake});

    // The primary lies outside the window: the first selected asset of the window is shown.
    const QUuid outside = makeUuid();
    // The selection holds an id outside the window, then lake, then tree. The pane is expected to
    // show tree, the first selected asset in window order, not lake, which comes first in the
    // selection.
    review.applySelection({outside, lake.id, tree.id}, outside, outside);
    ASSERT_TRUE(pane->shownAsset().has_value());
    EXPECT_EQ(pane->shownAsset()->id, tree.id);
    EXPECT_TRUE(pane->detailsCard()->isVisibleTo(pane.get()));
    EXPECT_EQ(pane->infoValues()[0]->text(), QStringLiteral("tree.jpg"));
    // Saved chips keep the stored order and both spellings of tree.
    EXPECT_EQ(chipTexts(pane->savedTagsCloud()), (QStringList{"tree", "Tree", "sky"}));
    EXPECT_EQ(chipTexts(pane->aiTagsCloud()), QStringList{"Forest"});
    // Tree has no caption, so no caption label is built at all.
    EXPECT_EQ(pane->captionLabel(), nullptr);

    select(lake);
    ASSERT_NE(pane->captionLabel(), nullptr);
    EXPECT_EQ(pane->captionLabel()->text(), QStringLiteral("A <i>calm</i> lake at dawn"));
    // The caption's markup is expected literally because the label uses plain text format.
    EXPECT_EQ(pane->captionLabel()->textFormat(), Qt::PlainText);
    // Lake has no AI tags, so there is no AI tags section.
    EXPECT_EQ(pane->aiTagsSection(), nullptr);
}

TEST_F(ReviewInspectorViewTest, TheTagFieldSavesTrimmedEntriesAndChipsRemoveEverySpelling) {
    select(tree);
    EXPECT_EQ(pane->tagField()->text(), QStringLiteral("tree, Tree, sky"));
    // Empty entries are dropped and spaces are trimmed, so "tree, , Sky ,autumn" is expected to
    // store tree, Sky and autumn.
    pane->tagField()->setText(QStringLiteral("tree, , Sky ,autumn"));
    QTest::keyClick(pane->tagField(), Qt::Key_Return);
    ASSERT_TRUE(storedTagsBecome(tree.id, {"tree", "Sky", "autumn"}));
    // The stored asset reaches the window after the catalog: it must not overwrite the window
    // set up below.
    ASSERT_TRUE(test::waitUntil([&] {
        return !assets.visibleAssets().isEmpty() &&
               assets.visibleAssets().constFirst().userTags == QStringList{"tree", "Sky", "autumn"};
    }));
    // Saving leaves the text as typed; the field is not normalised.
    EXPECT_EQ(pane->tagField()->text(), QStringLiteral("tree, , Sky ,autumn")) << "the field is not rewritten";

    // The chip removes "Tree" in every case from the stored tags.
    services.catalogStore->upsertAssets({tree});
    assets.setVisibleAssets({tree, lake});
    auto* chip = static_cast<TagChip*>(pane->savedTagsCloud()->chipAt(1));
    ASSERT_EQ(chip->text(), QStringLiteral("Tree"));
    // Removing Tree also removes tree, because removal ignores case, which leaves only sky stored.
    chip->removeButton()->click();
    ASSERT_TRUE(storedTagsBecome(tree.id, {"sky"}));

    // An empty field plus Add tags stores an empty list.
    pane->tagField()->clear();
    pane->addTagsButton()->click();
    EXPECT_TRUE(storedTagsBecome(tree.id, {}));
}

TEST_F(ReviewInspectorViewTest, ARemovedChipLeavesTheFieldSoTheNextAddDoesNotStoreItAgain) {
    select(tree);
    ASSERT_EQ(pane->tagField()->text(), QStringLiteral("tree, Tree, sky"));
    pane->tagField()->setText(QStringLiteral("tree, Tree, sky, typed"));
    auto* chip = static_cast<TagChip*>(pane->savedTagsCloud()->chipAt(0));
    ASSERT_EQ(chip->text(), QStringLiteral("tree"));
    // Removing a chip also edits the field: both spellings are taken out of the text, while the
    // unsaved entry stays.
    chip->removeButton()->click();
    EXPECT_EQ(pane->tagField()->text(), QStringLiteral("sky, typed")) << "every spelling goes, typed text stays";
    ASSERT_TRUE(storedTagsBecome(tree.id, {"sky"}));
    // Waits for the window to hold the new tags so the next add starts from the updated asset.
    ASSERT_TRUE(test::waitUntil([&] { return assets.visibleAssets().constFirst().userTags == QStringList{"sky"}; }));

    // The field now reads "sky, typed", so Add stores those two and the removed tree does not come
    // back.
    pane->addTagsButton()->click();
    ASSERT_TRUE(storedTagsBecome(tree.id, {"sky", "typed"}));
    EXPECT_TRUE(test::waitUntil([&] { return chipTexts(pane->savedTagsCloud()) == QStringList({"sky", "typed"}); }));
}

TEST_F(ReviewInspectorViewTest, TypedTextSurvivesAReloadInTheSameOrderButNotASelectionChange) {
    select(tree);
    pane->tagField()->setText(QStringLiteral("unsaved"));
    // Publishing the same assets in the same order counts as a reload, so the unsaved text stays.
    assets.setVisibleAssets({tree, lake});
    EXPECT_EQ(pane->tagField()->text(), QStringLiteral("unsaved"));
    // A selection change refills the field from the stored tags.
    select(lake);
    EXPECT_EQ(pane->tagField()->text(), QStringLiteral("lake"));
    pane->tagField()->setText(QStringLiteral("unsaved"));
    // The same two assets in the other order count as a different window, so the field is
    // refilled.
    assets.setVisibleAssets({lake, tree});
    EXPECT_EQ(pane->tagField()->text(), QStringLiteral("lake")) << "another order is another window";
}

TEST_F(ReviewInspectorViewTest, AnalyzingShowsForTheStoreOrTheStoredStateAndClosedGroupsStayClosed) {
    select(tree);
    EXPECT_FALSE(pane->analyzingIndicator()->isVisibleTo(pane.get()));
    // The indicator follows the analysis store's in-progress set for the shown asset.
    analysis.insertInProgressAssetID(tree.id);
    EXPECT_TRUE(pane->analyzingIndicator()->isVisibleTo(pane.get()));
    analysis.removeInProgressAssetIDs({tree.id});
    EXPECT_FALSE(pane->analyzingIndicator()->isVisibleTo(pane.get()));
    // It also shows when the asset's own stored state is in progress while the store's set is
    // empty.
    LibraryAsset running = tree;
    running.aiAnalysisState = AIAnalysisState::inProgress;
    assets.setVisibleAssets({running, lake});
    EXPECT_TRUE(pane->analyzingIndicator()->isVisibleTo(pane.get()));

    // Clicking the header closes Metadata. The group stays closed when another asset is selected,
    // and Info stays open.
    pane->metadataGroup()->headerButton()->click();
    select(lake);
    EXPECT_FALSE(pane->metadataGroup()->isExpanded());
    EXPECT_TRUE(pane->infoGroup()->isExpanded());
}

TEST_F(ReviewInspectorViewTest, WithTheZoomMapEveryRowKeepsItsWrappedHeightAndTheColumnScrolls) {
    // The long file name, model, lens and caption force wrapping in the narrow column.
    LibraryAsset canon = makeAsset(QStringLiteral("/p/2024-06-01_Holiday_in_the_mountains_with_friends_0001.CR2"), 1000, 3);
    canon.cameraMake = QStringLiteral("Canon");
    canon.cameraModel = QStringLiteral("Canon EOS 250D with a long model name");
    canon.lens = QStringLiteral("EF-S18-55mm f/3.5-5.6 IS STM");
    canon.focalLength = QStringLiteral("18.0 mm");
    canon.iso = QStringLiteral("100");
    canon.captionText = QStringLiteral("A long caption that wraps over several lines of the inspector's card.");
    canon.userTags = QStringList{"mountains", "holiday", "friends", "summer"};
    services.catalogStore->upsertAssets({canon});
    assets.setVisibleAssets({canon, tree, lake});
    select(canon);
    // The zoom map exists only in preview mode.
    review.setReviewMode(ReviewMode::preview, assets.visibleAssets());
    ASSERT_NE(pane->zoomMap(), nullptr);

    for (const QSize size : {QSize(280, 640), QSize(340, 760), QSize(380, 900)}) {
        pane->resize(size);
        // Processes events so the layout settles before any geometry is read.
        QCoreApplication::processEvents();
        QScrollArea* scroll = pane->scrollArea();
        QWidget* content = scroll->widget();
        // There must be no horizontal scrolling, so the content has to wrap to the viewport width.
        // The vertical bar shows the column is taller than the pane.
        EXPECT_EQ(scroll->horizontalScrollBar()->maximum(), 0) << size.width();
        EXPECT_GT(scroll->verticalScrollBar()->maximum(), 0) << size.width() << ": the column scrolls";
        QList<QLabel*> values = pane->infoValues();
        values << pane->metadataValues() << pane->captionLabel();
        for (QLabel* value : values) {
            const QRect shown(value->mapTo(content, QPoint(0, 0)), value->size());
            // Each value label must be at least as tall as its wrapped text needs at its width, so
            // no line is clipped. Its right edge must also stay inside the viewport.
            EXPECT_GE(value->height(), value->heightForWidth(value->width()))
                << size.width() << ": " << value->text().toStdString();
            EXPECT_LE(shown.right(), scroll->viewport()->width()) << value->text().toStdString();
        }
        // The map sits under the card, whole, at the end of what scrolls.
        const QRect card(pane->detailsCard()->mapTo(content, QPoint(0, 0)), pane->detailsCard()->size());
        const QRect map(pane->zoomMap()->mapTo(content, QPoint(0, 0)), pane->zoomMap()->size());
        // The map must start at least 12 pixels below the card, must not be squeezed below its
        // size hint, and must end inside the scrolled content.
        EXPECT_GE(map.top(), card.bottom() + 12);
        EXPECT_GE(pane->zoomMap()->height(), pane->zoomMap()->sizeHint().height());
        EXPECT_LE(map.bottom(), content->height());
    }
}

TEST_F(ReviewInspectorViewTest, TheZoomMapShowsOnlyInThePreviewWithTheStoredViewport) {
    select(tree);
    // The default grid mode has no zoom map.
    EXPECT_EQ(pane->zoomMap(), nullptr);
    review.setReviewMode(ReviewMode::preview, assets.visibleAssets());
    ASSERT_NE(pane->zoomMap(), nullptr);
    // A viewport over the middle half of tree and a channel zoom ratio of 0.5 give the map a
    // rectangle to draw.
    previewStore.storeFullDefinitionViewport(FullDefinitionViewport{tree.id, QRectF(0.25, 0.25, 0.5, 0.5)});
    previewStore.setChannelZoomRatio(0.5);
    EXPECT_TRUE(pane->zoomMap()->isVisibleTo(pane.get()));

    // Dragging stores the rectangle for the shown asset and renews the token every time.
    RadarMapImage* map = pane->zoomMap()->map();
    // A decoded thumbnail makes the viewport active, so a drag can move it.
    map->setThumbnail(test::makeDecoded(QSize(300, 200)));
    ASSERT_TRUE(map->viewportIsActive());
    // Holds the token before the drag and every token published after it, so the test can check
    // that each one is new.
    QList<QUuid> tokens{previewStore.viewportUpdateToken()};
    QObject::connect(&previewStore, &ReviewPreviewStore::viewportUpdateTokenChanged, &previewStore,
                     [&] { tokens.append(previewStore.viewportUpdateToken()); });
    const QPoint centre = map->rect().center();
    QTest::mousePress(map, Qt::LeftButton, Qt::NoModifier, centre);
    QTest::mouseMove(map, centre + QPoint(10, 0));
    QTest::mouseRelease(map, Qt::LeftButton, Qt::NoModifier, centre + QPoint(10, 0));
    // The drag should publish at least twice, and the set comparison shows that no token repeats.
    ASSERT_GE(tokens.size(), 3);
    EXPECT_EQ(QSet<QUuid>(tokens.begin(), tokens.end()).size(), tokens.size());
    const std::optional<FullDefinitionViewport> stored = previewStore.fullDefinitionViewport(tree.id);
    ASSERT_TRUE(stored.has_value());
    // The rectangle moved right from x 0.25 but kept its 0.5 by 0.5 size, and only tree gained a
    // stored viewport.
    EXPECT_GT(stored->normalizedVisibleRect.x(), 0.25);
    EXPECT_EQ(stored->normalizedVisibleRect.size(), QSizeF(0.5, 0.5));
    EXPECT_FALSE(previewStore.fullDefinitionViewport(lake.id).has_value());

    // Going back to grid removes the map. Preview over an empty window has no shown asset, so
    // there is still no map.
    review.setReviewMode(ReviewMode::grid, assets.visibleAssets());
    EXPECT_EQ(pane->zoomMap(), nullptr);
    assets.setVisibleAssets({});
    review.setReviewMode(ReviewMode::preview, {});
    EXPECT_EQ(pane->zoomMap(), nullptr) << "nothing shown, no map";
}

} // namespace
} // namespace tavrin
