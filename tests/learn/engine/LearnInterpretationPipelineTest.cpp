/*
 * Tests the learn interpretation service, which turns accepted pair candidates into work items and
 * then interprets each edited image against its RAW original. Results go into a per-pair folder
 * under a scratch root. The fixture writes a 240x160 Bayer DNG and exports it to JPEG through the
 * service's own native export. It then decodes that JPEG as the reference picture that every
 * edited file is cut, turned or copied from. After each success or failure, the tests check the
 * exact folder contents, the progress reports in the order they arrive, and the error domain and
 * code.
 */
#include "learn/engine/LearnInterpretationService.h"

#include "catalog/StorageLayout.h"
#include "core/Identifiers.h"
#include "fixtures/ImageFixtures.h"
#include "learn/engine/LearnEngineTestSupport.h"
#include "rendering/DevelopRenderService.h"
#include "rendering/ImageDecoding.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTransform>
#include <gtest/gtest.h>

#include <cerrno>
#include <tuple>
#include <vector>

using namespace tavrin;
using tavrin::test::errorOf;
namespace fx = tavrin::fixtures;

namespace {

using Report = std::tuple<LearnInterpretationPhase, qint64, qint64, QString>;

using test::learnFileRecord;

// Builds an accepted candidate with a fresh id that links the edit to an optional original; tests
// change its status or selected original afterwards to make each rejected case.
LearnPairCandidate candidateFor(const LearnFileRecord& edited, std::optional<QUuid> rawFileID) {
    LearnPairCandidate c;
    c.id = makeUuid();
    c.editedFileID = edited.id;
    c.rawFileID = rawFileID;
    c.status = LearnPairStatus::accepted;
    return c;
}

// Lists hidden and system entries too, sorted by name and without "." and "..", so an exact-list
// comparison also catches leftover dot-files or scratch folders.
QStringList entries(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// Each test gets a temporary data home; the interpretation root lies inside it and the edited
// files go under "edits".
class LearnInterpretationPipelineTest : public test::TempDataHomeTest {
protected:
    void SetUp() override {
        rawPath = file(QStringLiteral("originals/IMG_0001.dng"));
        ASSERT_TRUE(QDir().mkpath(QFileInfo(rawPath).absolutePath()));
        ASSERT_TRUE(fx::writeDNG(rawPath, 240, 160, fx::DNGKind::bayerRGGB));
        ASSERT_TRUE(QDir().mkpath(file(QStringLiteral("edits"))));
        const QString exported = file(QStringLiteral("full.jpg"));
        // The export's own result is not checked here; the null check on the decoded picture below
        // catches a failed export.
        service.nativeExportService.exportRAWToJPEG(rawPath, exported);
        rawPicture = decodeImageFile(exported, ImageOrientation::asStored);
        ASSERT_FALSE(rawPicture.isNull());
    }
    QString file(const QString& name) const { return home.path() + QLatin1Char('/') + name; }
    QString root() const { return file(QStringLiteral("interpretation")); }

    // Each call pairs the fixture original with the given edit under a new pair candidate id, so
    // each item maps to its own pair folder.
    LearnInterpretationWorkItem itemFor(const QString& editedPath) const {
        return {makeUuid(), learnFileRecord(rawPath, LearnFileType::original), learnFileRecord(editedPath, LearnFileType::edited)};
    }

    // The returned callback appends every progress report to reports, so a test can compare the
    // whole sequence, or just its length, after one or more runs.
    LearnInterpretationProgress recorder() {
        return [this](LearnInterpretationPhase phase, qint64 current, qint64 total, const QString& label) {
            reports.emplace_back(phase, current, total, label);
        };
    }

    // No network: the embeddings are the grey-level fallback, the same on every machine.
    test::EmbeddingResources resources{home.path() + QStringLiteral("/resources")};
    QString rawPath;
    QImage rawPicture;
    DevelopRenderService renderService;
    // The root callback creates the interpretation folder only when asked to create it, but
    // returns the same path either way.
    LearnInterpretationService service{renderService, [this](bool create) {
                                           if (create) {
                                               QDir().mkpath(root());
                                           }
                                           return root();
                                       }};
    std::vector<Report> reports;
};

} // namespace

// Candidates are dropped if ignored, excluded by id, missing an original, or pointing at an edit,
// original or selected original that is not among the files; the rest keep their input order.
TEST(LearnInterpretationWorkItemsTest, OnlyUsableCandidatesGiveWorkItemsInTheirOrder) {
    DevelopRenderService renderService;
    const LearnInterpretationService service(renderService, [](bool) { return QString(); });
    const LearnFileRecord raw1 = learnFileRecord(QStringLiteral("/raw/a.dng"), LearnFileType::original);
    const LearnFileRecord raw2 = learnFileRecord(QStringLiteral("/raw/b.dng"), LearnFileType::original);
    const LearnFileRecord edit1 = learnFileRecord(QStringLiteral("/edits/a.jpg"), LearnFileType::edited);
    const LearnFileRecord edit2 = learnFileRecord(QStringLiteral("/edits/b.jpg"), LearnFileType::edited);
    const LearnFileRecord gone = learnFileRecord(QStringLiteral("/edits/gone.jpg"), LearnFileType::edited);
    const QList<LearnFileRecord> files{raw1, raw2, edit1, edit2};

    // The best-match original raw1 gives way to the selected raw2, so this item pairs raw2 with
    // edit2.
    LearnPairCandidate selected = candidateFor(edit2, raw1.id);  // the chosen original wins over the best match
    selected.selectedRawFileID = raw2.id;
    const LearnPairCandidate plain = candidateFor(edit1, raw1.id);
    LearnPairCandidate ignored = candidateFor(edit1, raw1.id);
    ignored.status = LearnPairStatus::ignored;
    const LearnPairCandidate excluded = candidateFor(edit2, raw2.id);
    const LearnPairCandidate originalLess = candidateFor(edit1, std::nullopt);
    const LearnPairCandidate editGone = candidateFor(gone, raw1.id);
    const LearnPairCandidate originalGone = candidateFor(edit1, makeUuid());
    LearnPairCandidate selectedGone = candidateFor(edit1, raw1.id);
    selectedGone.selectedRawFileID = makeUuid();

    // The third argument lists the ids of excluded candidates; here the inputs run from selected
    // to plain, and only those two survive, in that order.
    const QList<LearnInterpretationWorkItem> items = service.makeWorkItems(
        files, {selected, ignored, excluded, originalLess, editGone, originalGone, selectedGone, plain}, {excluded.id});
    const QList<LearnInterpretationWorkItem> expected{{selected.id, raw2, edit2}, {plain.id, raw1, edit1}};
    EXPECT_EQ(items, expected);

    // One saved pair rebuilt on its own.
    EXPECT_EQ(service.makeWorkItems(files, {excluded}, {}), (QList<LearnInterpretationWorkItem>{{excluded.id, raw2, edit2}}));
    // With no file records, no candidate's ids can be resolved, so no items come back.
    EXPECT_TRUE(service.makeWorkItems({}, {plain}, {}).isEmpty());
}

TEST_F(LearnInterpretationPipelineTest, InterpretsACroppedEditAndLeavesOnlyTheInterpretedPreview) {
    // The edit shows the middle of the original at half its size.
    const QRect shown(rawPicture.width() / 4, rawPicture.height() / 4, rawPicture.width() / 2, rawPicture.height() / 2);
    const QString editedPath = file(QStringLiteral("edits/IMG_0001-edit.jpg"));
    ASSERT_TRUE(fx::writeJPEG(editedPath, rawPicture.copy(shown), 0, 95));
    const LearnInterpretationWorkItem item = itemFor(editedPath);

    const LearnInterpretationResult result = service.interpret(item, recorder());

    // A pair folder is named with the candidate id's text, a hyphen, and the edited file's name.
    const QString pairFolder = root() + QLatin1Char('/') + uuidText(item.pairCandidateID) + QStringLiteral("-IMG_0001-edit.jpg");
    EXPECT_EQ(entries(root()), QStringList{QFileInfo(pairFolder).fileName()});
    EXPECT_EQ(entries(pairFolder), QStringList{QStringLiteral("interpreted-preview.jpg")});
    EXPECT_EQ(result.interpretedPreviewPath, pairFolder + QStringLiteral("/interpreted-preview.jpg"));

    // One rendering report at 0 of 1, then one comparing report at 1 of 1, each labelled with the
    // edited file name.
    const std::vector<Report> expectedReports{
        {LearnInterpretationPhase::rendering, 0, 1, QStringLiteral("Rendering IMG_0001-edit.jpg")},
        {LearnInterpretationPhase::comparing, 1, 1, QStringLiteral("Comparing IMG_0001-edit.jpg")}};
    EXPECT_EQ(reports, expectedReports);

    EXPECT_EQ(result.pairCandidateID, item.pairCandidateID);
    EXPECT_EQ(result.phase, LearnInterpretationPhase::ready);
    EXPECT_EQ(result.rawFileID, item.raw.id);
    EXPECT_EQ(result.editedFileID, item.edited.id);
    EXPECT_EQ(result.rawFilePath, rawPath);
    EXPECT_EQ(result.editedFilePath, editedPath);
    EXPECT_EQ(result.rawFileName, QStringLiteral("IMG_0001.dng"));
    EXPECT_EQ(result.editedFileName, QStringLiteral("IMG_0001-edit.jpg"));
    EXPECT_EQ(QSize(result.rawImageWidth, result.rawImageHeight), QSize(240, 160));
    EXPECT_EQ(QSize(result.editedImageWidth, result.editedImageHeight), shown.size());
    ASSERT_TRUE(result.completedAt);
    EXPECT_LE(result.startedAt, *result.completedAt);
    EXPECT_TRUE(result.trainedProfileIDs.isEmpty());
    EXPECT_FALSE(result.trainedAt);

    // The search finds the shown region, within a pixel or two of the preview.
    const DevelopCropRect crop = result.interpretedCropRect;
    // The tolerance is two pixels as a fraction of the size: for a width of 240 it is about 0.0083
    // around 0.25.
    EXPECT_NEAR(crop.x, 0.25, 2.0 / rawPicture.width());
    EXPECT_NEAR(crop.y, 0.25, 2.0 / rawPicture.height());
    // Width and height must be exact ratios, e.g. 120 / 240 = 0.5, even though the origin may be
    // off by a pixel or two.
    EXPECT_DOUBLE_EQ(crop.width, static_cast<double>(shown.width()) / rawPicture.width());
    EXPECT_DOUBLE_EQ(crop.height, static_cast<double>(shown.height()) / rawPicture.height());
    EXPECT_NEAR(result.interpretedCropPixelWidth, shown.width(), 1);
    EXPECT_NEAR(result.interpretedCropPixelHeight, shown.height(), 1);
    const ImageHeader preview = readImageHeader(result.interpretedPreviewPath, ImageOrientation::asStored);
    EXPECT_EQ(QSize(preview.width, preview.height),
              QSize(result.interpretedCropPixelWidth, result.interpretedCropPixelHeight));

    // A copied region should score well and differ little, and the estimated adjustments should be
    // confident with a matching summary.
    EXPECT_GT(result.comparisonScore, 50);
    EXPECT_LT(result.averageDifference, 0.1);
    EXPECT_EQ(result.adjustmentSummary, AdjustmentEstimationService::summary(result.adjustmentEstimate));
    EXPECT_GT(result.adjustmentEstimate.confidence, 0.5);

    // Again: the same folder, one preview, a new result.
    const LearnInterpretationResult again = service.interpret(item);
    EXPECT_NE(again.id, result.id);
    EXPECT_EQ(again.interpretedPreviewPath, result.interpretedPreviewPath);
    EXPECT_EQ(entries(pairFolder), QStringList{QStringLiteral("interpreted-preview.jpg")});
    EXPECT_EQ(reports.size(), 2u);
}

TEST_F(LearnInterpretationPipelineTest, TurnedEditKeepsItsStoredSizeAndIsSearchedUpright) {
    // Stored on its side with orientation 6; displayed, it is the whole original.
    const QString editedPath = file(QStringLiteral("edits/turned.jpg"));
    // The picture is turned a quarter turn and tagged with orientation 6, so a viewer that applies
    // the tag shows it upright and identical to the original.
    ASSERT_TRUE(fx::writeJPEG(editedPath, rawPicture.transformed(QTransform().rotate(-90)), 6, 95));
    const LearnInterpretationResult result = service.interpret(itemFor(editedPath));

    // The recorded edit size is the stored one: for a 240x160 original, this is 160x240.
    EXPECT_EQ(QSize(result.editedImageWidth, result.editedImageHeight), rawPicture.size().transposed());
    // The stored sizes would have given a crop of two thirds of the width.
    EXPECT_EQ(result.interpretedCropRect, DevelopCropRect::full());
    // The whole, upright original matches the edit, so the score clears the same threshold as a
    // cropped edit.
    EXPECT_GT(result.comparisonScore, 50);
}

// The pair folder is the one that interpretation of this edit would use.
TEST_F(LearnInterpretationPipelineTest, FailuresLeaveNoScratchFolder) {
    const QString editedPath = file(QStringLiteral("edits/edit.jpg"));
    ASSERT_TRUE(fx::writeJPEG(editedPath, rawPicture, 0, 95));
    const LearnInterpretationWorkItem good = itemFor(editedPath);
    const QString pairFolder = root() + QLatin1Char('/') + uuidText(good.pairCandidateID) + QStringLiteral("-edit.jpg");

    // A scratch folder left behind by an interrupted run does not survive the next one.
    ASSERT_TRUE(QDir().mkpath(pairFolder + QStringLiteral("/compare/old")));

    // Early: the edited file cannot be decoded.
    QFile(editedPath).rename(file(QStringLiteral("edits/kept.jpg")));
    {
        // The real JPEG was moved aside, and a text file now takes its name so decoding fails; the
        // JPEG is moved back for the late failure.
        QFile text(editedPath);
        ASSERT_TRUE(text.open(QIODevice::WriteOnly));
        text.write("not a picture");
    }
    // errorOf catches the thrown error; only the rendering report is made before decoding fails.
    std::optional<Error> error = errorOf([&] { service.interpret(good, recorder()); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain(), QStringLiteral("TavrinApp.Interpretation"));
    EXPECT_EQ(error->code(), 1);
    // Even the stale compare/old folder made above has been removed, so the pair folder is left
    // empty.
    EXPECT_TRUE(entries(pairFolder).isEmpty());
    EXPECT_EQ(reports.size(), 1u);

    // Late: the interpreted preview cannot take the place of a folder of that name.
    QFile::remove(editedPath);
    QFile(file(QStringLiteral("edits/kept.jpg"))).rename(editedPath);
    // A directory now sits where the preview file must go, so the final step fails; either code 9
    // or 10 is accepted.
    ASSERT_TRUE(QDir().mkpath(pairFolder + QStringLiteral("/interpreted-preview.jpg")));
    error = errorOf([&] { service.interpret(good, recorder()); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain(), QStringLiteral("TavrinApp.Interpretation"));
    EXPECT_TRUE(error->code() == 9 || error->code() == 10) << error->code();
    // The scratch work is removed, but the blocking directory stays, still a directory.
    EXPECT_EQ(entries(pairFolder), QStringList{QStringLiteral("interpreted-preview.jpg")});
    EXPECT_TRUE(QFileInfo(pairFolder + QStringLiteral("/interpreted-preview.jpg")).isDir());
}

TEST_F(LearnInterpretationPipelineTest, EmbeddingFailuresPassThroughAndLeaveNoScratchFolder) {
    // The path of the generated test networks comes from the build; it is empty when they could
    // not be generated.
    const QString networks = QStringLiteral(TAVRIN_TEST_EMBEDDING_NETWORKS);
    if (networks.isEmpty()) {
        GTEST_SKIP() << "python3 with the onnx module (Debian python3-onnx) was not found when the build was "
                        "configured, so no test network was generated";
    }
    // A network whose output name is wrong is copied under the model file name in the resources
    // folder, so loading the embedding model fails.
    ASSERT_TRUE(QFile::copy(networks + QStringLiteral("/misnamed-output.onnx"),
                            resources.path() + QStringLiteral("/MobileNetV3Small.onnx")));
    const QString editedPath = file(QStringLiteral("edits/edit.jpg"));
    ASSERT_TRUE(fx::writeJPEG(editedPath, rawPicture, 0, 95));
    const LearnInterpretationWorkItem item = itemFor(editedPath);

    const std::optional<Error> error = errorOf([&] { service.interpret(item, recorder()); });
    ASSERT_TRUE(error);
    // The model's own error domain and code reach the caller unchanged, not rewrapped as an
    // interpretation error.
    EXPECT_EQ(error->domain(), QStringLiteral("TavrinApp.MobileNetV3Small"));
    EXPECT_EQ(error->code(), 2);
    EXPECT_TRUE(entries(root() + QLatin1Char('/') + uuidText(item.pairCandidateID) + QStringLiteral("-edit.jpg")).isEmpty());
    // Both the rendering and comparing reports arrive before the failure, and the pair folder is
    // left empty.
    EXPECT_EQ(reports.size(), 2u);
}

// Each of these names is refused with EINVAL: ones with separators, "." or "..", or an embedded
// NUL. No error text may carry the NUL.
TEST_F(LearnInterpretationPipelineTest, PairFolderNamesStayInsideTheInterpretationFolder) {
    const QUuid id = makeUuid();
    for (const QString& name : {QStringLiteral("../../escape.jpg"), QStringLiteral("a/b.jpg"), QStringLiteral(".."),
                                QStringLiteral("."), QStringLiteral("nul") + QChar(0) + QStringLiteral(".jpg")}) {
        const std::optional<Error> error = errorOf([&] { LearnInterpretationService::pairFolderName(id, name); });
        ASSERT_TRUE(error) << qPrintable(name);
        EXPECT_EQ(error->code(), EINVAL);
        EXPECT_FALSE(error->description().contains(QChar(0)));
    }

    // Interpreting such a pair fails before anything is made, inside or outside.
    LearnInterpretationWorkItem item = itemFor(rawPath);
    item.edited.fileName = QStringLiteral("../../escape.jpg");
    ASSERT_TRUE(QDir().mkpath(root()));
    const QStringList before = entries(home.path());
    // Nothing is created in the root or beside it, and no progress is reported.
    EXPECT_TRUE(errorOf([&] { service.interpret(item, recorder()); }));
    EXPECT_TRUE(entries(root()).isEmpty());
    EXPECT_EQ(entries(home.path()), before);
    EXPECT_TRUE(reports.empty());

    // Long names are cut to 255 bytes, never inside a character.
    const QString prefix = uuidText(id) + QLatin1Char('-');
    const QString ascii = QString(300, QLatin1Char('a')) + QStringLiteral(".jpg");
    // 37 + 304 ASCII bytes are cut to exactly 255 characters, since each ASCII character is one
    // byte.
    EXPECT_EQ(LearnInterpretationService::pairFolderName(id, ascii), (prefix + ascii).left(255));
    // Two bytes a character after 38 bytes: the 109th would end at byte 256.
    const QString accented = QStringLiteral("x") + QString(150, QChar(0x00E9)) + QStringLiteral(".jpg");
    const QString cut = LearnInterpretationService::pairFolderName(id, accented);
    EXPECT_EQ(QFile::encodeName(cut).size(), 254);
    // 38 + 108 characters take 38 + 216 = 254 bytes, one short of the limit, because the next é
    // would not fit.
    EXPECT_EQ(cut, (prefix + accented).left(38 + 108));
    const QString fits = QString(218, QLatin1Char('b'));
    // 37 + 218 = 255 bytes exactly, so the name is kept whole.
    EXPECT_EQ(LearnInterpretationService::pairFolderName(id, fits), prefix + fits);

    // A pair with such a name is interpreted into its cut folder.
    const QString editedPath = file(QStringLiteral("edits/") + QString(120, QChar(0x00E9)) + QStringLiteral(".jpg"));
    ASSERT_TRUE(fx::writeJPEG(editedPath, rawPicture, 0, 90));
    const LearnInterpretationWorkItem longItem = itemFor(editedPath);
    const LearnInterpretationResult result = service.interpret(longItem);
    const QString folder = QFileInfo(result.interpretedPreviewPath).absolutePath();
    // The cut folder sits directly in the root, within the byte limit, and holds the preview.
    EXPECT_EQ(QFileInfo(folder).absolutePath(), root());
    EXPECT_LE(QFile::encodeName(QFileInfo(folder).fileName()).size(), 255);
    EXPECT_TRUE(QFileInfo::exists(result.interpretedPreviewPath));
}

TEST_F(LearnInterpretationPipelineTest, APairFolderThatIsALinkIsRefused) {
    const QString outside = file(QStringLiteral("outside"));
    ASSERT_TRUE(QDir().mkpath(outside));
    ASSERT_TRUE(QDir().mkpath(root()));
    const QString editedPath = file(QStringLiteral("edits/edit.jpg"));
    ASSERT_TRUE(fx::writeJPEG(editedPath, rawPicture, 0, 90));
    const LearnInterpretationWorkItem item = itemFor(editedPath);
    // A symbolic link to a folder outside the root is placed where this pair's folder would be
    // made.
    ASSERT_TRUE(QFile::link(outside, root() + QLatin1Char('/') + uuidText(item.pairCandidateID) + QStringLiteral("-edit.jpg")));

    const std::optional<Error> error = errorOf([&] { service.interpret(item); });
    ASSERT_TRUE(error);
    // The link is refused with ENOTDIR, and nothing is written into the folder it points at.
    EXPECT_EQ(error->code(), ENOTDIR);
    EXPECT_TRUE(entries(outside).isEmpty());
}
