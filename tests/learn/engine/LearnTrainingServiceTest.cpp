/*
 * Tests how LearnTrainingService picks results inside a profile's folders, embeds their RAW files,
 * merges them into an existing artifact, reports progress and writes trained-model.json. Each call
 * to service() builds a service whose model folder is home/models/<id>. Its embedding provider
 * records every path in embedded, throws for paths listed in failingPaths, and otherwise returns
 * the fixture's embedding. Because these members belong to the fixture, tests change them between
 * calls to steer the next one, and recorder() collects every progress report into reports.
 */
#include "learn/engine/LearnTrainingService.h"

#include "catalog/StorageLayout.h"
#include "core/Error.h"
#include "core/Identifiers.h"
#include "fixtures/ImageFixtures.h"
#include "learn/engine/LearnEngineTestSupport.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <limits>
#include <tuple>

using namespace tavrin;

namespace {

using TrainingReport = std::tuple<qint64, qint64, QString>;

// Every call draws fresh identifiers, so two results share a rawFileID only when a test copies it.
// Confidence is always 0.8.
LearnInterpretationResult resultFor(const QString& editedPath, const QString& rawPath, double exposure) {
    LearnInterpretationResult r;
    r.id = QUuid::createUuid();
    r.pairCandidateID = QUuid::createUuid();
    r.rawFileID = QUuid::createUuid();
    r.editedFileID = QUuid::createUuid();
    r.editedFilePath = editedPath;
    r.rawFilePath = rawPath;
    r.adjustmentEstimate.exposure = exposure;
    r.adjustmentEstimate.confidence = 0.8;
    return r;
}

// The profile's folders decide which edited files count. With an empty list, as most tests use,
// every result is trained.
LearnProfile profileWith(QStringList folders) {
    LearnProfile p;
    p.id = QUuid::createUuid();
    p.name = QStringLiteral("Evening");
    p.sourceFolderPaths = std::move(folders);
    p.createdAt = p.updatedAt = QDateTime::currentDateTimeUtc();
    return p;
}

// A file that cannot be opened reads as an empty array, so comparing it with an earlier copy fails
// visibly.
QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class LearnTrainingServiceTest : public test::TempDataHomeTest {
protected:
    QString modelFolder(const QUuid& id) const { return QDir(home.path()).filePath(QStringLiteral("models/") + id.toString()); }
    QString modelFile(const QUuid& id) const { return QDir(modelFolder(id)).filePath(QStringLiteral("trained-model.json")); }

    // A new service is built for each call, but it reaches the fixture through this, so embedded,
    // failingPaths and embedding carry over between calls within a test.
    LearnTrainingService service() {
        return LearnTrainingService([this](const QUuid& id) { return modelFolder(id); },
                                    [this](const QString& path) {
                                        embedded << path;
                                        // The path is recorded before the throw, so
                                        // embedded.last() names the original that failed.
                                        if (failingPaths.contains(path)) {
                                            throw Error(QStringLiteral("TavrinApp.MobileNetV3Small"), 1,
                                                        QStringLiteral("Unable to decode image at %1.").arg(path));
                                        }
                                        return embedding;
                                    });
    }

    LearnTrainingService::ProgressHandler recorder() {
        return [this](qint64 done, qint64 total, const QString& label) { reports.emplace_back(done, total, label); };
    }

    Embedding embedding{0.25f, 0.5f, 1.0f};
    QStringList embedded;
    QStringList failingPaths;
    std::vector<TrainingReport> reports;
};

} // namespace

TEST(LearnTrainingPathsTest, FoldersOverlapOnlyAtPathBoundaries) {
    // Paths overlap in either direction, after a trailing slash or ".." is normalised.
    // "/photos/set1" is not inside "/photos/set", because a match must end at a path separator.
    EXPECT_TRUE(LearnTrainingService::pathsOverlap("/photos/set", "/photos/set"));
    EXPECT_TRUE(LearnTrainingService::pathsOverlap("/photos/set", "/photos/set/a/b/IMG_1.jpg"));
    EXPECT_TRUE(LearnTrainingService::pathsOverlap("/photos/set/", "/photos/set/IMG_1.jpg"));
    EXPECT_TRUE(LearnTrainingService::pathsOverlap("/photos/set/x/../", "/photos/set/IMG_1.jpg"));
    EXPECT_TRUE(LearnTrainingService::pathsOverlap("/photos/set/IMG_1.jpg", "/photos/set"));
    EXPECT_FALSE(LearnTrainingService::pathsOverlap("/photos/set", "/photos/set1/IMG_1.jpg"));
    EXPECT_FALSE(LearnTrainingService::pathsOverlap("/photos/set", "/photos/other/IMG_1.jpg"));
}

TEST(LearnTrainingPathsTest, LabelsAndSummaries) {
    // The general label is used at 0 and at the total; only the steps in between name the photo
    // and the count.
    EXPECT_EQ(LearnTrainingService::progressLabel(0, 3), "Training photos");
    EXPECT_EQ(LearnTrainingService::progressLabel(1, 3), "Training photo 1 of 3");
    EXPECT_EQ(LearnTrainingService::progressLabel(3, 3), "Training photos");
    EXPECT_EQ(LearnTrainingService::trainedSummary(1), "Trained 1 photo.");
    EXPECT_EQ(LearnTrainingService::trainedSummary(5), "Trained 5 photos.");
}

TEST_F(LearnTrainingServiceTest, NothingRelevantWritesNothingAndReportsNothing) {
    const LearnProfile profile = profileWith({"/photos/set"});
    const QList<LearnInterpretationResult> results{resultFor("/photos/set1/a.jpg", "/raw/a.dng", 0.1),
                                                   resultFor("/elsewhere/b.jpg", "/raw/b.dng", 0.2)};
    // Both an empty list and a list whose edits all lie outside the profile train nothing and
    // count every given result as skipped. Neither call reports progress or creates the model
    // folder.
    for (const QList<LearnInterpretationResult>& given : {QList<LearnInterpretationResult>{}, results}) {
        const LearnTrainingResult r = service().train(given, profile, std::nullopt, recorder());
        EXPECT_EQ(r.trainedExampleCount, 0);
        EXPECT_EQ(r.skippedExampleCount, given.size());
        EXPECT_EQ(r.summary, "No training photos were available.");
        EXPECT_EQ(r.averageAdjustmentEstimate, LearnInterpretationAdjustmentEstimate{});
        EXPECT_FALSE(r.trainedModelURL);
    }
    EXPECT_TRUE(reports.empty());
    EXPECT_FALSE(QFileInfo::exists(modelFolder(profile.id)));
}

TEST_F(LearnTrainingServiceTest, FirstPhotoOfAProfileStartsItsArtifact) {
    const LearnProfile profile = profileWith({"/photos/set"});
    // An edit in a deep subfolder of the profile's folder still counts.
    const LearnInterpretationResult inside = resultFor("/photos/set/deep/a.jpg", "/raw/a.dng", 0.3);
    const LearnTrainingResult r = service().train({inside, resultFor("/photos/set1/b.jpg", "/raw/b.dng", 0.2)},
                                                  profile, std::nullopt, recorder());
    EXPECT_EQ(r.trainedExampleCount, 1);
    EXPECT_EQ(r.skippedExampleCount, 1);
    EXPECT_EQ(r.summary, "Trained 1 photo.");
    EXPECT_EQ(r.averageAdjustmentEstimate, inside.adjustmentEstimate);
    ASSERT_TRUE(r.trainedModelURL);
    EXPECT_EQ(*r.trainedModelURL, modelFile(profile.id));
    // Only the RAW path of the trained result is embedded; the edited file and the skipped result
    // are not.
    EXPECT_EQ(embedded, QStringList{"/raw/a.dng"});

    const LearnTrainedModelArtifact stored = LearnTrainedModelArtifact::readFile(*r.trainedModelURL);
    EXPECT_EQ(stored.profileID, profile.id);
    EXPECT_EQ(stored.profileName, "Evening");
    EXPECT_EQ(stored.trainedExampleCount, 1);
    EXPECT_EQ(stored.skippedExampleCount, 1);
    EXPECT_EQ(stored.sourceInterpretationIDs, QList<QUuid>{inside.id});
    ASSERT_EQ(stored.trainingExamples.size(), 1);
    EXPECT_EQ(stored.trainingExamples[0], (LearnTrainingArtifactExample{inside.id, inside.rawFileID, "/raw/a.dng",
                                                                        embedding, inside.adjustmentEstimate}));
    // trainedAt is stored in whole seconds and must be within 5 s of the current time.
    EXPECT_EQ(stored.trainedAt.time().msec(), 0);
    EXPECT_LE(qAbs(stored.trainedAt.secsTo(QDateTime::currentDateTimeUtc())), 5);
}

TEST_F(LearnTrainingServiceTest, OnePhotoOntoFourExamplesAveragesAllFive) {
    const LearnProfile profile = profileWith({});
    std::optional<LearnTrainedModelArtifact> artifact;
    for (double exposure : {0.1, 0.2, 0.3, 0.4}) {
        // Each round hands in the artifact read back from disk, so the examples grow to four, one
        // per round.
        service().train({resultFor("/e/x.jpg", QStringLiteral("/raw/%1.dng").arg(exposure), exposure)}, profile, artifact);
        artifact = LearnTrainedModelArtifact::readFile(modelFile(profile.id));
    }
    ASSERT_EQ(artifact->trainingExamples.size(), 4);

    const LearnInterpretationResult fifth = resultFor("/e/y.jpg", "/raw/5.dng", 0.5);
    const LearnTrainingResult r = service().train({fifth}, profile, artifact, recorder());
    // With a single photo there are only the start and end reports, and both carry the general
    // label because progressLabel(1, 1) is the general one.
    EXPECT_EQ(reports, (std::vector<TrainingReport>{{0, 1, "Training photos"}, {1, 1, "Training photos"}}));
    EXPECT_EQ(r.trainedExampleCount, 1);
    // The summary counts all five examples in the artifact, while trainedExampleCount counts only
    // the one from this call. The average is (0.1 + 0.2 + 0.3 + 0.4 + 0.5) / 5 = 0.3.
    EXPECT_EQ(r.summary, "Trained 5 photos.");
    EXPECT_NEAR(r.averageAdjustmentEstimate.exposure, 0.3, 1e-12);
    EXPECT_NEAR(r.averageAdjustmentEstimate.confidence, 0.8, 1e-12);

    const LearnTrainedModelArtifact stored = LearnTrainedModelArtifact::readFile(modelFile(profile.id));
    // In the stored file trainedExampleCount is the total of 5, unlike the result's 1.
    EXPECT_EQ(stored.trainedExampleCount, 5);
    EXPECT_EQ(stored.trainingExamples.size(), 5);
    EXPECT_EQ(stored.sourceInterpretationIDs.size(), 5);
    EXPECT_EQ(stored.sourceInterpretationIDs.last(), fifth.id);
    EXPECT_EQ(stored.averageAdjustmentEstimate, r.averageAdjustmentEstimate);
    // The stored average is recomputed from the examples, not carried over.
    LearnTrainedModelArtifact skewed = stored;
    skewed.averageAdjustmentEstimate.exposure = 9;
    // The skewed average of 9 is ignored. The new average comes from the six examples: (0.1 + … +
    // 0.6) / 6 = 0.35.
    const LearnTrainingResult again = service().train({resultFor("/e/z.jpg", "/raw/6.dng", 0.6)}, profile, skewed);
    EXPECT_NEAR(again.averageAdjustmentEstimate.exposure, 0.35, 1e-12);
}

TEST_F(LearnTrainingServiceTest, ThreePhotosReportEachStep) {
    const LearnTrainingResult r = service().train(
        {resultFor("/e/a.jpg", "/raw/a.dng", 0.1), resultFor("/e/b.jpg", "/raw/b.dng", 0.2),
         resultFor("/e/c.jpg", "/raw/c.dng", 0.3)},
        std::nullopt, std::nullopt, recorder());
    // Three photos give a report at 0/3, one after each of the first two photos, and a last one at
    // 3/3 with the general label.
    EXPECT_EQ(reports, (std::vector<TrainingReport>{{0, 3, "Training photos"},
                                            {1, 3, "Training photo 1 of 3"},
                                            {2, 3, "Training photo 2 of 3"},
                                            {3, 3, "Training photos"}}));
    EXPECT_EQ(r.summary, "Trained 3 photos.");
    // Without a profile: the default name under a new identifier.
    const LearnTrainedModelArtifact stored = LearnTrainedModelArtifact::readFile(*r.trainedModelURL);
    EXPECT_EQ(stored.profileName, "Local Style Model");
    // Without a profile, each call trains under a new identifier, so the two model URLs differ.
    const LearnTrainingResult other = service().train({resultFor("/e/a.jpg", "/raw/a.dng", 0.1)}, std::nullopt, std::nullopt);
    EXPECT_NE(*other.trainedModelURL, *r.trainedModelURL);
}

TEST_F(LearnTrainingServiceTest, ATrainedResultOrRawFileIsReplacedNotAddedTwice) {
    const LearnProfile profile = profileWith({});
    const LearnInterpretationResult first = resultFor("/e/a.jpg", "/raw/a.dng", 0.1);
    const LearnInterpretationResult second = resultFor("/e/b.jpg", "/raw/b.dng", 0.2);
    service().train({first, second}, profile, std::nullopt);
    auto artifact = LearnTrainedModelArtifact::readFile(modelFile(profile.id));

    // The same result again.
    service().train({first}, profile, artifact);
    artifact = LearnTrainedModelArtifact::readFile(modelFile(profile.id));
    EXPECT_EQ(artifact.trainingExamples.size(), 2);
    EXPECT_EQ(artifact.sourceInterpretationIDs, (QList<QUuid>{first.id, second.id}));

    // A re-run of the first pair: a new result for the same RAW file takes its place.
    LearnInterpretationResult rerun = resultFor("/e/a.jpg", "/raw/a.dng", 0.5);
    // A result with the first one's rawFileID takes its place at index 0. The average becomes (0.5
    // + 0.2) / 2 = 0.35.
    rerun.rawFileID = first.rawFileID;
    const LearnTrainingResult r = service().train({rerun}, profile, artifact);
    artifact = LearnTrainedModelArtifact::readFile(modelFile(profile.id));
    EXPECT_EQ(r.summary, "Trained 2 photos.");
    EXPECT_EQ(artifact.trainedExampleCount, 2);
    EXPECT_EQ(artifact.sourceInterpretationIDs, (QList<QUuid>{rerun.id, second.id}));
    EXPECT_EQ(artifact.trainingExamples[0].sourceInterpretationID, rerun.id);
    EXPECT_NEAR(artifact.averageAdjustmentEstimate.exposure, 0.35, 1e-12);

    // A re-imported RAW file under a new identifier is still the same file by its path.
    LearnInterpretationResult reimported = resultFor("/e/b.jpg", "/raw/./b.dng", 0.4);
    service().train({reimported}, profile, artifact);
    artifact = LearnTrainedModelArtifact::readFile(modelFile(profile.id));
    EXPECT_EQ(artifact.sourceInterpretationIDs, (QList<QUuid>{rerun.id, reimported.id}));
}

TEST_F(LearnTrainingServiceTest, AFailureLeavesTheFileAsItWas) {
    const LearnProfile profile = profileWith({});
    service().train({resultFor("/e/a.jpg", "/raw/a.dng", 0.1)}, profile, std::nullopt);
    const QByteArray before = readAll(modelFile(profile.id));
    const auto artifact = LearnTrainedModelArtifact::readFile(modelFile(profile.id));

    failingPaths << "/raw/c.dng";
    // b is embedded, c throws, and d is never reached, which is why embedded.last() is c. The file
    // keeps exactly its earlier bytes.
    EXPECT_THROW(service().train({resultFor("/e/b.jpg", "/raw/b.dng", 0.2), resultFor("/e/c.jpg", "/raw/c.dng", 0.3),
                                  resultFor("/e/d.jpg", "/raw/d.dng", 0.4)},
                                 profile, artifact),
                 Error);
    EXPECT_EQ(embedded.last(), "/raw/c.dng");
    EXPECT_EQ(readAll(modelFile(profile.id)), before);

    // A non-finite estimate or embedding value cannot be written.
    LearnInterpretationResult broken = resultFor("/e/e.jpg", "/raw/e.dng", std::numeric_limits<double>::quiet_NaN());
    EXPECT_THROW(service().train({broken}, profile, artifact), Error);
    embedding = {1.0f, std::numeric_limits<float>::infinity()};
    EXPECT_THROW(service().train({resultFor("/e/f.jpg", "/raw/f.dng", 0.1)}, profile, artifact), Error);
    EXPECT_EQ(readAll(modelFile(profile.id)), before);

    // Nor is anything written when the caller cancels.
    embedding = {1.0f};
    // No progress handler is given, and a cancel check that always returns true makes training
    // throw LearnTrainingCancelledError.
    EXPECT_THROW(service().train({resultFor("/e/g.jpg", "/raw/g.dng", 0.1)}, profile, artifact, {}, [] { return true; }),
                 LearnTrainingCancelledError);
    EXPECT_EQ(readAll(modelFile(profile.id)), before);

    // With the folder removed, a fresh profile whose only result cannot be encoded leaves no model
    // file and no other files, hidden ones included.
    QDir(modelFolder(profile.id)).removeRecursively();
    const LearnProfile fresh = profileWith({});
    EXPECT_THROW(service().train({broken}, fresh, std::nullopt), Error);
    EXPECT_FALSE(QFileInfo::exists(modelFile(fresh.id)));
    EXPECT_EQ(QDir(modelFolder(fresh.id)).entryList(QDir::Files | QDir::Hidden).size(), 0);
}

TEST_F(LearnTrainingServiceTest, ADamagedArtifactIsNeverOverwritten) {
    const LearnProfile profile = profileWith({});
    QDir().mkpath(modelFolder(profile.id));
    // Hand-written, truncated JSON stands in for a damaged artifact.
    const QByteArray damaged("{\"profileID\": \"not quite");
    {
        QFile file(modelFile(profile.id));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(damaged);
    }
    try {
        service().train({resultFor("/e/a.jpg", "/raw/a.dng", 0.1)}, profile, std::nullopt);
        FAIL() << "training over a damaged artifact succeeded";
    } catch (const LearnTrainedModelUnreadableError& error) {
        EXPECT_TRUE(error.description().contains(modelFile(profile.id))) << error.what();
    }
    EXPECT_EQ(readAll(modelFile(profile.id)), damaged);
    EXPECT_TRUE(embedded.isEmpty());
}

TEST_F(LearnTrainingServiceTest, AnArtifactOnDiskKeepsItsExamplesWhenNoneIsHandedIn) {
    const LearnProfile profile = profileWith({});
    service().train({resultFor("/e/a.jpg", "/raw/a.dng", 0.2)}, profile, std::nullopt);
    // nullopt is passed, yet the artifact on disk is read and kept, so the average is (0.2 + 0.4)
    // / 2 = 0.3.
    const LearnTrainingResult r = service().train({resultFor("/e/b.jpg", "/raw/b.dng", 0.4)}, profile, std::nullopt);
    EXPECT_EQ(r.summary, "Trained 2 photos.");
    EXPECT_NEAR(r.averageAdjustmentEstimate.exposure, 0.3, 1e-12);
}

TEST_F(LearnTrainingServiceTest, TheStoresProvidersEmbedTheOriginalFiles) {
    // No network installed: the grey-level fallback, 256 values.
    const test::EmbeddingResources resources(QDir(home.path()).filePath(QStringLiteral("resources")));
    const auto photo = [this](const QString& name) {
        const QString path = QDir(home.path()).filePath(name);
        EXPECT_TRUE(fixtures::writePNG(path, fixtures::makeTestPattern(64, 48)));
        return path;
    };
    // A file with a .dng name that holds plain text, which the default provider cannot decode.
    const QString notAPicture = QDir(home.path()).filePath(QStringLiteral("b.dng"));
    {
        QFile file(notAPicture);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("not a picture");
    }
    // These are the default model directory and embedding provider. The model lands under
    // home.appDir() in Learn/TrainingModels/<uuidText of the profile id>.
    const LearnTrainingService store(&LearnTrainingService::defaultModelDirectory,
                                     &LearnTrainingService::defaultRawEmbeddingProvider);
    const LearnProfile profile = profileWith({});
    const LearnTrainingResult first = store.train({resultFor("/e/a.jpg", photo("a.png"), 0.1)}, profile, std::nullopt);
    ASSERT_TRUE(first.trainedModelURL);
    EXPECT_EQ(QFileInfo(*first.trainedModelURL).absolutePath(),
              QDir(home.appDir()).filePath(QStringLiteral("Learn/TrainingModels/") + uuidText(profile.id)));
    const LearnTrainedModelArtifact artifact = LearnTrainedModelArtifact::readFile(*first.trainedModelURL);
    ASSERT_EQ(artifact.trainingExamples.size(), 1);
    EXPECT_EQ(artifact.trainingExamples[0].rawEmbedding.size(), 256u);
    const QByteArray before = readAll(*first.trainedModelURL);

    // The second of three originals cannot be decoded: nothing of this call is kept.
    try {
        // c decodes and b fails. The error's domain, code and description reach the caller as the
        // provider raised them.
        store.train({resultFor("/e/c.jpg", photo("c.png"), 0.2), resultFor("/e/b.jpg", notAPicture, 0.3),
                     resultFor("/e/d.jpg", photo("d.png"), 0.4)},
                    profile, artifact, recorder());
        FAIL() << "training with an undecodable original succeeded";
    } catch (const Error& error) {
        EXPECT_EQ(error.domain(), QStringLiteral("TavrinApp.MobileNetV3Small"));
        EXPECT_EQ(error.code(), 1);
        EXPECT_EQ(error.description(), QStringLiteral("Unable to decode image at %1.").arg(notAPicture));
    }
    EXPECT_EQ(reports.size(), 2u);  // the start and the first photo
    EXPECT_EQ(readAll(*first.trainedModelURL), before);
    // Afterwards the model folder holds only trained-model.json; the failed call left no other
    // file behind.
    EXPECT_EQ(QDir(QFileInfo(*first.trainedModelURL).absolutePath())
                  .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("trained-model.json")});
}
