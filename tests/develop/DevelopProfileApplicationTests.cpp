/*
 * Tests DevelopStore::applyAIProfile, which runs a learned profile over a list of asset IDs. It
 * stores each photo's estimated adjustments and then writes the photo's preview and thumbnail
 * files. The fixture supplies a trained artifact through setTrainedModelArtifactProvider. The
 * tests follow a run through the status texts it posts, the stored rows, the files, the preview
 * refresh count, and what the panel shows for the selected photo during and after the run.
 * Refusals, failed writes, undecodable photos and edits made while a run holds an asset are
 * covered too.
 */
#include "DevelopTestSupport.h"
#include "learn/engine/AdjustmentEstimationService.h"

#include <QFile>
#include <gtest/gtest.h>

namespace tavrin {
namespace {

using test::DevelopStoreTest;

// Runs each test against a profile named Warm. The provider hands out its artifact only while
// trained is true, so a test can make the same profile untrained.
class DevelopProfileApplicationTest : public DevelopStoreTest {
protected:
    DevelopProfileApplicationTest() {
        profile.id = makeUuid();
        profile.name = QStringLiteral("Warm");
        artifact.profileID = profile.id;
        artifact.profileName = profile.name;
        artifact.trainedExampleCount = 1;
        // No examples: every photo gets the average.
        artifact.averageAdjustmentEstimate.exposure = 0.3;
        artifact.averageAdjustmentEstimate.contrast = 0.2;
        artifact.averageAdjustmentEstimate.confidence = 0.8;
        // The provider matches the requested ID against this profile and reads trained on each
        // call, so a change to trained takes effect on the next run.
        store.setTrainedModelArtifactProvider([this](const QUuid& id) -> std::optional<LearnTrainedModelArtifact> {
            if (id == profile.id && trained) {
                return artifact;
            }
            return std::nullopt;
        });
    }

    // The values every photo in a run is expected to get, converted from the artifact's average
    // estimate.
    DevelopAdjustments estimated() const {
        return AdjustmentEstimationService::developAdjustments(artifact.averageAdjustmentEstimate);
    }

    bool awaitRunEnd() {
        return test::waitUntil([&] { return !store.isApplyingAIProfile(); }, 30000);
    }

    LearnProfile profile;
    LearnTrainedModelArtifact artifact;
    bool trained = true;
};

TEST_F(DevelopProfileApplicationTest, UpdatesTheAssetsThatExistOnceEachAndCountsThem) {
    const LibraryAsset first = addAsset(QStringLiteral("a.jpg"));
    const LibraryAsset second = addAsset(QStringLiteral("b.jpg"));
    const QUuid missing = makeUuid();

    // Four IDs, with first given twice and one unknown. The start status counts the 3 distinct
    // photos, and the end status counts the 2 that exist.
    ASSERT_TRUE(await(store.applyAIProfile(profile, {first.id, second.id, missing, first.id})));
    EXPECT_FALSE(store.isApplyingAIProfile());
    EXPECT_FALSE(store.isApplyingDevelopAdjustments());
    EXPECT_EQ(statuses, (QStringList{QStringLiteral("Applying Warm to 3 photos..."),
                                     QStringLiteral("Applied Warm to 2 photos.")}));
    EXPECT_EQ(stored(first.id), estimated());
    EXPECT_EQ(stored(second.id), estimated());
    EXPECT_FALSE(stored(missing).has_value());
    EXPECT_TRUE(QFileInfo::exists(first.previewPath.value_or(QString())));
    EXPECT_TRUE(QFileInfo::exists(second.thumbnailPath.value_or(QString())));
    // The whole run asks for a single preview refresh, not one per photo.
    EXPECT_EQ(previewRefreshes, 1);
}

TEST_F(DevelopProfileApplicationTest, OnePhotoIsSingularAndTheSelectedOneReloads) {
    const LibraryAsset asset = addAsset(QStringLiteral("a.jpg"));
    select(asset.id);
    // Nothing is stored yet, so the panel shows the original render.
    EXPECT_TRUE(store.isShowingOriginalDevelopRender());

    ASSERT_TRUE(await(store.applyAIProfile(profile, {asset.id})));
    EXPECT_EQ(statuses, (QStringList{QStringLiteral("Applying Warm to 1 photo..."),
                                     QStringLiteral("Applied Warm to 1 photo.")}));
    // The panel reloads the selected photo after the run, so the test waits for that load to end
    // before reading its values.
    ASSERT_TRUE(test::waitUntil([&] { return !store.isLoadingDevelopAdjustments(); }));
    EXPECT_EQ(store.developAdjustments(), estimated());
    EXPECT_FALSE(store.isShowingOriginalDevelopRender());
}

// A run that stores the values already on screen brings no new render: the histogram of the
// picture on screen stays rather than going blank for good.
TEST_F(DevelopProfileApplicationTest, ARunThatStoresTheValuesShownKeepsTheHistogram) {
    test::ManualRenders renders;
    // The session renders through ManualRenders, whose renders and histograms stay open until the
    // test finishes them.
    DevelopRenderSession session(store, renders.services(selection, statuses));
    const LibraryAsset asset = addAsset(QStringLiteral("a.jpg"));
    select(asset.id);
    session.setAsset(asset);
    // The canvas's renders end as they come (the run's files wait for them), each picture's
    // histogram with it.
    int finishedRenders = 0;
    int finishedHistograms = 0;
    // Each poll finishes every render and histogram asked for so far, each histogram with the
    // value 0.75. It keeps polling until the run is done and the panel reload has ended.
    const auto run = [&] {
        const QFuture<void> applied = store.applyAIProfile(profile, {asset.id});
        return test::waitUntil(
            [&] {
                while (finishedRenders < renders.renders.size()) {
                    renders.finish(finishedRenders++);
                }
                while (finishedHistograms < renders.histograms.size()) {
                    renders.finishHistogram(finishedHistograms++, 0.75);
                }
                return applied.isFinished() && !store.isLoadingDevelopAdjustments();
            },
            20000);
    };
    ASSERT_TRUE(run());
    ASSERT_EQ(store.developAdjustments(), estimated());
    ASSERT_DOUBLE_EQ(store.developHistogram().red[10], 0.75);
    // The render count after the first run; a second run with the same values must add none.
    const qsizetype rendered = renders.renders.size();

    ASSERT_TRUE(run());
    EXPECT_EQ(renders.renders.size(), rendered);
    // The histogram from the first run stays instead of clearing.
    EXPECT_DOUBLE_EQ(store.developHistogram().red[10], 0.75);
}

// The photo on screen shows what the run stored as soon as it is stored, while its files are still
// to be written, and goes from its old values straight to the new ones.
TEST_F(DevelopProfileApplicationTest, ThePhotoOnScreenShowsItsNewValuesOnceStoredAndNeverTheDefaultsBetween) {
    const LibraryAsset asset = addAsset(QStringLiteral("a.jpg"));
    select(asset.id);
    store.setAdjustmentValue(DevelopAdjustmentField::texture, 40);
    ASSERT_TRUE(await(store.flushPendingSave()));
    const DevelopAdjustments edited = store.developAdjustments();
    QList<DevelopAdjustments> shown;
    QList<bool> original;
    QObject watching;
    // Records every set of values the panel publishes during the run, and whether the original
    // render was shown with it.
    QObject::connect(&store, &DevelopStore::developAdjustmentsChanged, &watching, [&] {
        shown.append(store.developAdjustments());
        original.append(store.isShowingOriginalDevelopRender());
    });

    // The canvas is at work: the files wait.
    store.setCanvasHoldsRegenerations(true);
    const QFuture<void> run = store.applyAIProfile(profile, {asset.id});
    ASSERT_TRUE(test::waitUntil([&] { return store.developAdjustments() == estimated(); }));
    // The files are held, so the run is still going when the stored values appear.
    EXPECT_TRUE(store.isApplyingAIProfile()) << "the values show before the files are written";
    EXPECT_FALSE(store.isShowingOriginalDevelopRender());
    store.setCanvasHoldsRegenerations(false);
    ASSERT_TRUE(await(run));
    ASSERT_TRUE(test::waitUntil([&] { return !store.isLoadingDevelopAdjustments(); }));
    EXPECT_EQ(store.developAdjustments(), estimated());
    EXPECT_EQ(statuses.back(), QStringLiteral("Applied Warm to 1 photo."));
    // Each published set is either the old edit or the profile's values, never defaults in
    // between, and none shows the original render.
    for (qsizetype i = 0; i < shown.size(); ++i) {
        EXPECT_TRUE(shown[i] == edited || shown[i] == estimated()) << "published " << i;
        EXPECT_FALSE(original[i]) << "published " << i;
    }
}

TEST_F(DevelopProfileApplicationTest, RefusesUntrainedProfilesEmptyListsAndASecondRun) {
    const LibraryAsset asset = addAsset(QStringLiteral("a.jpg"));
    auto flags = test::countEmissions(&store, &DevelopStore::isApplyingAIProfileChanged);

    // The provider now returns nothing, so the run ends at once with a status and never raises the
    // applying flag.
    trained = false;
    ASSERT_TRUE(await(store.applyAIProfile(profile, {asset.id})));
    EXPECT_EQ(statuses, QStringList{QStringLiteral("That profile has no trained photos yet.")});
    EXPECT_EQ(*flags, 0);
    EXPECT_FALSE(store.isApplyingAIProfile());
    EXPECT_FALSE(store.isApplyingDevelopAdjustments());

    trained = true;
    statuses.clear();
    // An empty list finishes without posting any status.
    ASSERT_TRUE(await(store.applyAIProfile(profile, {})));
    EXPECT_TRUE(statuses.isEmpty());

    const QFuture<void> run = store.applyAIProfile(profile, {asset.id});
    EXPECT_TRUE(store.isApplyingAIProfile());
    // A second run while the first is active finishes at once and posts nothing.
    const QFuture<void> second = store.applyAIProfile(profile, {asset.id});
    EXPECT_TRUE(second.isFinished());
    EXPECT_EQ(statuses, QStringList{QStringLiteral("Applying Warm to 1 photo...")});
    ASSERT_TRUE(await(run));
    // Only the first run's end status is added.
    EXPECT_EQ(statuses.size(), 2);
}

TEST_F(DevelopProfileApplicationTest, EditsOfCoveredAssetsDuringTheRunAreShownButNotSaved) {
    const LibraryAsset covered = addAsset(QStringLiteral("a.jpg"));
    const LibraryAsset other = addAsset(QStringLiteral("b.jpg"));
    select(covered.id);

    const QFuture<void> run = store.applyAIProfile(profile, {covered.id});
    // The selected photo is covered by the run, so its adjustments are kept from saving.
    EXPECT_TRUE(store.isApplyingDevelopAdjustments());
    // The edit shows in the panel, but no save is queued for it.
    store.setAdjustmentValue(DevelopAdjustmentField::texture, 50);
    EXPECT_EQ(store.developAdjustments().texture, 50);
    EXPECT_FALSE(store.hasPendingSave());
    ASSERT_TRUE(await(run));

    // The panel reloads and shows what the run stored.
    ASSERT_TRUE(test::waitUntil([&] { return !store.isLoadingDevelopAdjustments(); }));
    EXPECT_EQ(store.developAdjustments(), estimated());
    EXPECT_EQ(stored(covered.id), estimated());

    // Assets outside a run stay editable while it runs.
    select(other.id);
    // This run covers only the covered asset, so the selected other asset stays editable and its
    // edit is saved.
    const QFuture<void> again = store.applyAIProfile(profile, {covered.id});
    EXPECT_FALSE(store.isApplyingDevelopAdjustments());
    store.setAdjustmentValue(DevelopAdjustmentField::texture, 30);
    EXPECT_TRUE(store.hasPendingSave());
    ASSERT_TRUE(await(again));
    ASSERT_TRUE(await(store.flushPendingSave()));
    ASSERT_TRUE(stored(other.id).has_value());
    EXPECT_EQ(stored(other.id)->texture, 30);
}

TEST_F(DevelopProfileApplicationTest, RunFailingPartWayReloadsWhatItStored) {
    const LibraryAsset asset = addAsset(QStringLiteral("a.jpg"));
    // The photo can be embedded, but its files cannot be written: the dated cache folder is a file.
    const QString folder = QFileInfo(fullDefinitionFilePath(asset, false)).path();
    // Makes the parent folder so the blocking file can be created at the cache folder's own path.
    QDir().mkpath(QFileInfo(folder).path());
    QFile blocker(folder);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    select(asset.id);

    ASSERT_TRUE(await(store.applyAIProfile(profile, {asset.id})));
    ASSERT_EQ(statuses.size(), 2);
    EXPECT_NE(statuses.back(), QStringLiteral("Applied Warm to 1 photo."));
    EXPECT_FALSE(store.isApplyingAIProfile());
    // The values were stored before the file writes failed, and the panel reloads them. One
    // preview refresh is still asked for.
    EXPECT_EQ(stored(asset.id), estimated());
    ASSERT_TRUE(test::waitUntil([&] { return !store.isLoadingDevelopAdjustments(); }));
    EXPECT_FALSE(store.isApplyingDevelopAdjustments());
    EXPECT_EQ(store.developAdjustments(), estimated());
    EXPECT_EQ(previewRefreshes, 1);
}

TEST_F(DevelopProfileApplicationTest, UndecodablePhotoEndsTheRunWithItsError) {
    // With no file on disk, decoding fails, so the run ends with the decode error, stores nothing
    // and refreshes no preview.
    const LibraryAsset asset = addAsset(QStringLiteral("gone.jpg"), /*withFile=*/false);
    ASSERT_TRUE(await(store.applyAIProfile(profile, {asset.id})));
    ASSERT_EQ(statuses.size(), 2);
    EXPECT_TRUE(statuses.back().startsWith(QStringLiteral("Unable to decode image at "))) << statuses.back().toStdString();
    EXPECT_FALSE(stored(asset.id).has_value());
    EXPECT_EQ(previewRefreshes, 0);
}

} // namespace
} // namespace tavrin
