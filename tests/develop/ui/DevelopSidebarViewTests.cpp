/*
 * Tests check the Develop sidebar over the develop store, the review selection and a LearnStore
 * seeded from a real repository file. The fixture writes profiles and trained interpretation
 * results straight to the repository, then loads a LearnStore and waits until it holds them. The
 * tests cover the empty state and the zoom map's two-way link with the stored viewport. They also
 * check how each AI profile chip's enabled state and tooltip follow training, loading and
 * applying, including a profile whose model file outlives its results.
 */
#include "core/Identifiers.h"
#include "develop/ui/AIProfileChip.h"
#include "develop/ui/AIProfilesMenu.h"
#include "develop/ui/DevelopSidebarView.h"
#include "DevelopUiTestSupport.h"
#include "learn/workflow/LearnStore.h"
#include "LearnWorkflowTestSupport.h"
#include "library/AssetsStore.h"
#include "library/DevelopPreviewStore.h"
#include "library/ReviewStore.h"
#include "viewer/RadarMapImage.h"
#include "viewer/ZoomNavigationView.h"
#include "widgets/SectionCard.h"
#include "widgets/WrappingTagCloud.h"

#include <QFile>
#include <QLabel>
#include <QTest>
#include <cmath>
#include <gtest/gtest.h>

namespace tavrin::test {
namespace {

// The Develop sidebar over the develop store, the review selection of the visible window and a
// Learn store whose document holds the style profiles, as the composition root builds it.
class DevelopSidebarViewTest : public DevelopViewsTest {
protected:
    // Only the warm profile gets a trained model artifact from the provider, and cool gets none.
    DevelopSidebarViewTest() {
        warm = learnProfile(QStringLiteral("Warm"));
        cool = learnProfile(QStringLiteral("Cool"));
        artifact.profileID = warm.id;
        artifact.profileName = warm.name;
        artifact.trainedExampleCount = 1;
        store.setTrainedModelArtifactProvider([this](const QUuid& id) -> std::optional<LearnTrainedModelArtifact> {
            return id == warm.id ? std::optional(artifact) : std::nullopt;
        });
    }
    // The destructor waits for pending saves before the Learn store is destroyed, because the
    // tests create profiles and clear results, and those saves run in the background.
    ~DevelopSidebarViewTest() override {
        if (learn) {
            waitUntil([this] { return learn->isSavingIdle(); });
        }
    }

    // The Learn store loaded from a document with these profiles and, for each, this many
    // interpretation results trained into it.
    void loadProfiles(const QList<QPair<LearnProfile, int>>& trained) {
        // Each profile gets count edited/original file pairs, with names built from the profile
        // name and index so they stay distinct. Each pair's result lists only that profile as
        // trained, so {warm, 2} gives warm two results and cool none.
        const QString database = home.path() + QStringLiteral("/learn.sqlite3");
        LearnDocument document;
        QList<LearnInterpretationResult> results;
        for (const auto& [profile, count] : trained) {
            document.profiles.append(profile);
            for (int i = 0; i < count; ++i) {
                const LearnFileRecord edited = learnFile(QStringLiteral("/e/%1-%2.jpg").arg(profile.name).arg(i), LearnFileType::edited);
                const LearnFileRecord raw = learnFile(QStringLiteral("/o/%1-%2.dng").arg(profile.name).arg(i), LearnFileType::original);
                LearnInterpretationResult result =
                    interpretationResult(pairCandidate(edited, raw.id), edited, raw, QDateTime::currentDateTimeUtc());
                result.trainedProfileIDs = {profile.id};
                results.append(result);
            }
        }
        // A separate repository writes the document, using the load generation it just read, and
        // then each result. It waits on each save so the file is complete before the store under
        // test opens its own repository on the same path.
        LearnRepository seeder(database);
        const quint64 generation = seeder.loadDocument().result().loadGeneration;
        seeder.saveDocument(document, generation).waitForFinished();
        for (const LearnInterpretationResult& result : results) {
            seeder.saveInterpretationResult(result).waitForFinished();
        }
        learn = std::make_unique<LearnStore>(std::make_shared<LearnRepository>(database),
                                             std::make_shared<DevelopRenderService>());
        learn->bootstrap();
        // Both waits are needed: the load state leaving loading does not by itself show that every
        // seeded result is visible.
        ASSERT_TRUE(waitUntil([&] { return learn->loadState() != LearnStore::LoadState::loading; }));
        ASSERT_TRUE(waitUntil([&] { return learn->interpretationResults().size() == results.size(); }));
    }
    std::unique_ptr<DevelopSidebarView> makeView() {
        // When no profiles were loaded, the Learn store is still built, over an empty document,
        // because the view needs one.
        if (!learn) {
            loadProfiles({});
        }
        auto view = std::make_unique<DevelopSidebarView>(store, previews, review, assetsStore, *learn, images);
        view->resize(240, 700);
        return view;
    }

    std::unique_ptr<LearnStore> learn;
    LearnProfile warm;
    LearnProfile cool;
    LearnTrainedModelArtifact artifact;
};

TEST_F(DevelopSidebarViewTest, EmptyUnlessTheWindowHasTheSelectedAsset) {
    const LibraryAsset shown = addAsset(QStringLiteral("a.jpg"));
    auto view = makeView();
    EXPECT_TRUE(view->isShowingEmptyState());

    show({shown}, shown);
    EXPECT_FALSE(view->isShowingEmptyState());
    EXPECT_EQ(view->shownAsset()->id, shown.id);
    EXPECT_EQ(view->profilesCard().title(), QStringLiteral("AI Profiles"));
    EXPECT_EQ(view->noProfilesLabel().text(), QStringLiteral("No AI profiles are available yet."));
    EXPECT_FALSE(view->noProfilesLabel().isHidden());
    EXPECT_TRUE(view->profileCloud().isHidden());
}

TEST_F(DevelopSidebarViewTest, TheMapShowsTheViewportWhenZoomedAndItsDragMovesTheCanvasRegion) {
    const LibraryAsset asset = addAsset(QStringLiteral("a.jpg"));
    const LibraryAsset other = addAsset(QStringLiteral("b.jpg"));
    show({asset, other}, asset);
    auto view = makeView();
    view->show();
    RadarMapImage* map = view->zoomMap().map();
    map->setThumbnail(DecodedImage{QImage(300, 200, QImage::Format_RGB32), 300, 200});
    store.storeDevelopViewport(FullDefinitionViewport{asset.id, QRectF(0.25, 0.25, 0.5, 0.5)});
    EXPECT_FALSE(map->viewportIsActive()) << "at fit the map shows no viewport";
    store.setDevelopZoomRatio(0.5);
    ASSERT_TRUE(map->viewportIsActive());

    // Every change of the token is appended. Press, move and release each give at least one new
    // token, and no token value repeats.
    QList<QUuid> tokens{store.viewportUpdateToken()};
    QObject::connect(&store, &DevelopStore::viewportUpdateTokenChanged, &store,
                     [&] { tokens.append(store.viewportUpdateToken()); });
    const QPoint centre = map->rect().center();
    QTest::mousePress(map, Qt::LeftButton, Qt::NoModifier, centre);
    QTest::mouseMove(map, centre + QPoint(10, 0));
    QTest::mouseRelease(map, Qt::LeftButton, Qt::NoModifier, centre + QPoint(10, 0));
    ASSERT_GE(tokens.size(), 3);
    EXPECT_EQ(QSet<QUuid>(tokens.begin(), tokens.end()).size(), tokens.size());
    const std::optional<FullDefinitionViewport> moved = store.developViewport(asset.id);
    ASSERT_TRUE(moved.has_value());
    // Dragging the map 10 pixels right moves the stored rectangle right while keeping its 0.5×0.5
    // size. Only the selected asset gets a viewport; the other one stays without.
    EXPECT_GT(moved->normalizedVisibleRect.x(), 0.25);
    EXPECT_EQ(moved->normalizedVisibleRect.size(), QSizeF(0.5, 0.5));
    EXPECT_FALSE(store.developViewport(other.id).has_value());

    // The canvas's scrolling reaches the map through the same table: a press reports the map's
    // rectangle unmoved, which is the one the canvas stored last.
    const QRectF scrolled(0, 0, 0.2, 0.2);
    store.storeDevelopViewport(FullDefinitionViewport{asset.id, scrolled});
    QTest::mousePress(map, Qt::LeftButton, Qt::NoModifier, centre);
    QTest::mouseRelease(map, Qt::LeftButton, Qt::NoModifier, centre);
    EXPECT_EQ(store.developViewport(asset.id)->normalizedVisibleRect, scrolled);
}

TEST_F(DevelopSidebarViewTest, ChipsFollowTrainingAndApplyToTheCurrentPhotoOnly) {
    const QList<LibraryAsset> three{addAsset(QStringLiteral("a.jpg")), addAsset(QStringLiteral("b.jpg")),
                                    addAsset(QStringLiteral("c.jpg"))};
    show(three, three[1]);
    // Warm gets two trained results and cool none, so only the first chip can be applied.
    loadProfiles({{warm, 2}, {cool, 0}});
    auto view = makeView();
    QList<AIProfileChip*> chips = view->chips();
    ASSERT_EQ(chips.size(), 2);
    EXPECT_TRUE(view->noProfilesLabel().isHidden());
    EXPECT_EQ(chips[0]->profile().name, QStringLiteral("Warm"));
    EXPECT_TRUE(chips[0]->isEnabled());
    EXPECT_EQ(chips[0]->toolTip(), QStringLiteral("Apply this AI profile to the current photo."));
    EXPECT_FALSE(chips[1]->isEnabled());
    EXPECT_EQ(chips[1]->toolTip(), QStringLiteral("Train this profile in Learn first."));
    // The chip's size hint is its text's advance rounded up plus 24, and its text height rounded
    // up plus 16.
    const QSize ideal = chips[0]->sizeHint();
    const QFontMetricsF metrics(chips[0]->font());
    EXPECT_EQ(ideal.width(), std::ceil(metrics.horizontalAdvance(QStringLiteral("Warm"))) + 24);
    EXPECT_EQ(ideal.height(), std::ceil(metrics.height()) + 16);

    // Loading the photo's adjustments holds the chips back.
    QFuture<void> load = store.loadAdjustments(three[1].id);
    EXPECT_FALSE(chips[0]->isEnabled());
    ASSERT_TRUE(await(load));
    EXPECT_TRUE(chips[0]->isEnabled());

    // The chip applies to the photo shown, whatever else the review selection holds.
    chips[0]->click();
    EXPECT_TRUE(store.isApplyingAIProfile());
    EXPECT_FALSE(chips[0]->isEnabled());
    // The run ends by reloading the photo shown.
    ASSERT_TRUE(waitUntil([&] { return !store.isApplyingAIProfile() && !store.isLoadingDevelopAdjustments(); }, 30000));
    // The status names the profile and counts one photo: only three[1], the photo shown, gets
    // stored adjustments, and three[0] gets none.
    EXPECT_EQ(statuses.value(0), QStringLiteral("Applying Warm to 1 photo..."));
    EXPECT_TRUE(stored(three[1].id).has_value());
    EXPECT_FALSE(stored(three[0].id).has_value());
    EXPECT_TRUE(chips[0]->isEnabled());

    // A new profile in the Learn store shows as a chip at once, untrained.
    learn->createProfile(QStringLiteral("Fresh"));
    ASSERT_TRUE(waitUntil([&] { return view->chips().size() == 3; }));
    chips = view->chips();
    EXPECT_FALSE(chips[2]->isEnabled());
    EXPECT_EQ(chips[2]->toolTip(), QStringLiteral("Train this profile in Learn first."));
}

TEST_F(DevelopSidebarViewTest, AProfileWithATrainedModelStaysApplicableWhenTheResultsAreCleared) {
    const LibraryAsset photo = addAsset(QStringLiteral("a.jpg"));
    show({photo}, photo);
    // An empty JSON file is enough for trainedModelPath to point at an existing file.
    const QString model = home.path() + QStringLiteral("/Warm.json");
    {
        QFile file(model);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("{}");
    }
    warm.trainedModelPath = model;
    loadProfiles({{warm, 1}, {cool, 0}});
    auto view = makeView();
    ASSERT_TRUE(view->chips().value(0) && view->chips()[0]->isEnabled());

    // Once the results are cleared, warm stays enabled through its model file alone, while cool,
    // with neither results nor a model, stays disabled. The menu entries agree with the chips.
    learn->clearInterpretationResults();
    ASSERT_TRUE(waitUntil([&] { return learn->interpretationResults().isEmpty(); }));
    ASSERT_TRUE(waitUntil([&] { return view->chips().size() == 2; }));
    const QList<AIProfileChip*> chips = view->chips();
    EXPECT_TRUE(chips[0]->isEnabled()) << "the trained model is still there";
    EXPECT_EQ(chips[0]->toolTip(), QStringLiteral("Apply this AI profile to the current photo."));
    EXPECT_FALSE(chips[1]->isEnabled()) << "never trained";
    const QList<AIProfileMenuEntry> entries = AIProfilesMenu::entries(*learn);
    ASSERT_EQ(entries.size(), 2);
    EXPECT_TRUE(entries[0].isApplicable());
    EXPECT_FALSE(entries[1].isApplicable());

    // Without the model file on disk nothing is left to apply: neither the menu nor a new chip
    // offers the profile.
    ASSERT_TRUE(QFile::remove(model));
    EXPECT_FALSE(AIProfilesMenu::entries(*learn).value(0).isApplicable());
    auto fresh = makeView();
    ASSERT_EQ(fresh->chips().size(), 2);
    EXPECT_FALSE(fresh->chips()[0]->isEnabled());
    EXPECT_EQ(fresh->chips()[0]->toolTip(), QStringLiteral("Train this profile in Learn first."));
}

} // namespace
} // namespace tavrin::test
