// The Learn road: originals and edits imported, paired with a conflict resolved by hand,
// interpreted, a style profile created and trained, then applied to a photo in Develop.
#include "E2ETestSupport.h"

#include "app/AppComposition.h"
#include "app/MainWindow.h"
#include "develop/DevelopRenderSession.h"
#include "develop/DevelopStore.h"
#include "develop/ui/DevelopCanvasView.h"
#include "develop/ui/DevelopModeView.h"
#include "fixtures/ImageFixtures.h"
#include "learn/ui/CreativeInterpretationProcessCard.h"
#include "learn/ui/CreativeInterpretationTab.h"
#include "learn/ui/CreativePairingTab.h"
#include "learn/ui/CreativeProfilesTab.h"
#include "learn/ui/CreativeTrainingTab.h"
#include "learn/ui/LearnConflictRow.h"
#include "learn/ui/LearnHeaderCard.h"
#include "learn/ui/LearnProfileRow.h"
#include "learn/ui/LearnTab.h"
#include "learn/workflow/LearnStore.h"
#include "library/ReviewStore.h"
#include "rendering/DefaultLook.h"
#include "widgets/FolderTreeView.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QTreeWidgetItem>

using namespace tavrin;
using namespace tavrin::e2e;

namespace {

// The photo as a photographer's edit would leave it: brighter and warmer.
QImage editedVersion(const QImage& original) {
    // Converting to RGB888 makes each pixel three bytes in R, G, B order, so the loop can address
    // channels as 3*x, 3*x+1 and 3*x+2.
    QImage edited = original.convertToFormat(QImage::Format_RGB888);
    for (int y = 0; y < edited.height(); ++y) {
        // Rows are reached through scanLine because Qt pads each row to a 32-bit boundary, so
        // bytes cannot be indexed straight through the whole image.
        uchar* line = edited.scanLine(y);
        for (int x = 0; x < edited.width(); ++x) {
            // Red rises most, green less and blue least, which is what makes the edit warmer; for
            // a channel value of 100, red becomes 100*5/4+20 = 145, green 135 and blue 112, while
            // a red of 240 gives 320 and is clamped to 255.
            line[3 * x] = static_cast<uchar>(std::min(255, line[3 * x] * 5 / 4 + 20));
            line[3 * x + 1] = static_cast<uchar>(std::min(255, line[3 * x + 1] * 5 / 4 + 10));
            line[3 * x + 2] = static_cast<uchar>(std::min(255, line[3 * x + 2] * 9 / 8));
        }
    }
    return edited;
}

// Each test gets a Learn folder under the test's home holding Originals/CardA, Originals/CardB and
// Edits, filled in SetUp before the test body runs.
class LearnRoad : public E2ETest {
protected:
    void SetUp() override {
        const QDir learn(QDir(home.path()).filePath(QStringLiteral("Learn")));
        originals = learn.filePath(QStringLiteral("Originals"));
        firstCard = QDir(originals).filePath(QStringLiteral("CardA"));
        secondCard = QDir(originals).filePath(QStringLiteral("CardB"));
        edits = learn.filePath(QStringLiteral("Edits"));
        // mkpath also creates the missing parents, so Learn and Originals appear along with the
        // leaf folders.
        for (const QString& folder : {firstCard, secondCard, edits}) {
            QDir().mkpath(folder);
        }
        // Exposed as a camera exposes: the default look brings the mid-tones back to the picture's.
        const fixtures::DNGExposure asTheCameraExposes{-DefaultLook::kDefaultBaselineExposure, std::nullopt};
        // Writes IMG_0001 and IMG_0002 as DNGs on CardA, each with a JPEG edit of the same base
        // name in Edits; the name pattern holds only for single-digit indexes.
        for (int index = 1; index <= 2; ++index) {
            const QImage picture = samplePicture(index, 160, 120);
            const QString name = QStringLiteral("IMG_000%1").arg(index);
            ASSERT_TRUE(fixtures::writeDNG(QDir(firstCard).filePath(name + ".DNG"), picture, fixtures::DNGKind::bayerRGGB,
                                           asTheCameraExposes));
            // The edit is built from the very picture written as the DNG, so the only difference
            // between pair members is the brightening and warming that the exposure checks later
            // rely on.
            ASSERT_TRUE(fixtures::writeJPEG(QDir(edits).filePath(name + ".jpg"), editedVersion(picture)));
        }
        // The second card holds another IMG_0002, so its edit has two equally likely originals.
        ASSERT_TRUE(fixtures::writeDNG(QDir(secondCard).filePath(QStringLiteral("IMG_0002.DNG")), samplePicture(7, 160, 120),
                                       fixtures::DNGKind::bayerRGGB));
    }

    // Scans the store's imported files for an exact folder and name match, and returns nullopt
    // when that file has not been imported yet.
    std::optional<LearnFileRecord> record(const QString& folder, const QString& fileName) const {
        for (const LearnFileRecord& file : composition().learnStore()->files()) {
            if (file.folderPath == folder && file.fileName == fileName) {
                return file;
            }
        }
        return std::nullopt;
    }

    // Only the Originals root is handed to the folder chooser, and the test then expects three
    // originals, the DNGs of both cards together.
    QString originals, firstCard, secondCard, edits;
};

TEST_F(LearnRoad, PairInterpretTrainAndApplyAProfileInDevelop) {
    launch();
    // The photo the profile will be applied to, in the library.
    importThroughMenu(firstCard, 2);

    switchMode(AppMode::learn);
    LearnStore* learn = composition().learnStore();
    // The chooser is swapped in only after the store has loaded, before any import button is
    // clicked.
    ASSERT_TRUE(test::waitUntil([&] { return learn->loadState() == LearnStore::LoadState::loaded; }, kWorkTimeoutMs));
    // The folder panel, answered as the user would.
    learn->setFolderChooser([this](LearnFileType type, const QString&) {
        // The second argument is ignored; every request gets a single folder chosen by file type
        // alone.
        return QStringList{type == LearnFileType::original ? originals : edits};
    });

    // Library: originals, then edits.
    auto* library = qobject_cast<LearnTab*>(openLearnSection(LearnSection::library));
    ASSERT_NE(library, nullptr);
    QTest::mouseClick(library->headerCard()->importOriginalsButton(), Qt::LeftButton);
    // Three originals means both CardA DNGs plus CardB's IMG_0002; waiting for !isBusy keeps the
    // edited import from starting while the first import is still running.
    ASSERT_TRUE(test::waitUntil([&] { return learn->originalFileCount() == 3 && !learn->isBusy(); }, kWorkTimeoutMs))
        << learn->statusMessage().toStdString();
    QTest::mouseClick(library->headerCard()->importEditedButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return learn->editedFileCount() == 2 && !learn->isBusy(); }, kWorkTimeoutMs))
        << learn->statusMessage().toStdString();
    // CardA's IMG_0002 is the true original of IMG_0002.jpg, while CardB's file of the same name
    // holds a different sample picture.
    const std::optional<LearnFileRecord> wanted = record(firstCard, QStringLiteral("IMG_0002.DNG"));
    ASSERT_TRUE(wanted.has_value());

    // Pairing: one edit pairs on its own; the other waits for the user to choose its original.
    auto* pairing = qobject_cast<CreativePairingTab*>(openLearnSection(LearnSection::pairing));
    ASSERT_NE(pairing, nullptr);
    // Pairing may already have produced candidates when the section opens; the start button is
    // clicked only when it has not, so pairing is not started a second time.
    if (!learn->pairingWorkspace() || learn->pairingWorkspace()->pairCandidates.isEmpty()) {
        QTest::mouseClick(pairing->startButton(), Qt::LeftButton);
    }
    // Two candidates means one per edit, and the wait for !isBusy lets the conflict count be read
    // from a settled workspace.
    ASSERT_TRUE(test::waitUntil(
        [&] { return learn->pairingWorkspace() && learn->pairingWorkspace()->pairCandidates.size() == 2 && !learn->isBusy(); },
        kWorkTimeoutMs))
        << learn->statusMessage().toStdString();
    // The single conflict is IMG_0002.jpg, which has two originals of the same name.
    ASSERT_EQ(LearnStore::unresolvedConflictCount(*learn->pairingWorkspace()), 1);
    ASSERT_TRUE(test::waitUntil([&] { return pairing->conflictRows().size() == 1; }));
    // The original chosen from the conflict's menu: opened, and the wanted one clicked.
    QComboBox* picker = pairing->conflictRows().constFirst()->picker();
    ASSERT_NE(picker, nullptr);
    // findData returns -1 when the id is missing; the check below also rejects index 0, so the
    // wanted original must come after the picker's first entry.
    const int wantedIndex = picker->findData(wanted->id);
    ASSERT_GT(wantedIndex, 0);
    // The entry is clicked in the open popup rather than set by index, so the choice reaches the
    // picker the way a user's choice does.
    picker->showPopup();
    QAbstractItemView* list = picker->view();
    ASSERT_TRUE(test::waitUntil([&] { return list->isVisible(); }));
    // visualRect is in the view's viewport coordinates, which is why the click goes to the
    // viewport and not to the list widget itself.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualRect(picker->model()->index(wantedIndex, 0)).center());
    ASSERT_TRUE(test::waitUntil([&] { return LearnStore::unresolvedConflictCount(*learn->pairingWorkspace()) == 0; }));
    // The offscreen platform takes the activation from the window when the menu's popup closes,
    // which a desktop does not; the user's next click in the window would give it back.
    ASSERT_TRUE(test::waitUntil([] { return QApplication::activePopupWidget() == nullptr; }));
    // The window is activated only once no popup remains, since an active popup would keep the
    // activation.
    app->mainWindow()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(app->mainWindow()));
    // Confirms that the resolution survived the window being reactivated.
    ASSERT_EQ(LearnStore::unresolvedConflictCount(*learn->pairingWorkspace()), 0);
    const std::optional<LearnFileRecord> secondEdit = record(edits, QStringLiteral("IMG_0002.jpg"));
    ASSERT_TRUE(secondEdit.has_value());
    // Only the candidate for the second edit is checked; if no candidate carried its id, the loop
    // would check nothing.
    for (const LearnPairCandidate& candidate : learn->pairingWorkspace()->pairCandidates) {
        if (candidate.editedFileID == secondEdit->id) {
            EXPECT_EQ(candidate.selectedRawFileID, wanted->id);
        }
    }
    EXPECT_EQ(learn->interpretablePairCandidates().size(), 2);

    // Interpretation of both pairs.
    auto* interpretation = qobject_cast<CreativeInterpretationTab*>(openLearnSection(LearnSection::interpretation));
    ASSERT_NE(interpretation, nullptr);
    // The run button must be enabled because both pairs are waiting to be interpreted.
    ASSERT_TRUE(interpretation->processCard()->runButton()->isEnabled());
    QTest::mouseClick(interpretation->processCard()->runButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return learn->interpretationResults().size() == 2 && !learn->isBusy(); },
                                kWorkTimeoutMs))
        << learn->statusMessage().toStdString();
    for (const LearnInterpretationResult& result : learn->interpretationResults()) {
        EXPECT_EQ(result.phase, LearnInterpretationPhase::ready) << result.editedFilePath.toStdString();
        EXPECT_TRUE(QFileInfo::exists(result.interpretedPreviewPath)) << result.interpretedPreviewPath.toStdString();
        // The edit is brighter than the original; the estimate says so.
        EXPECT_GT(result.adjustmentEstimate.exposure, 0) << result.editedFilePath.toStdString();
    }

    // Pairing again, as a later import does: the pairs keep their identities, so both results
    // stay attached and nothing waits for interpretation.
    const QList<LearnPairCandidate> pairsBefore = learn->pairingWorkspace()->pairCandidates;
    pairing = qobject_cast<CreativePairingTab*>(openLearnSection(LearnSection::pairing));
    ASSERT_NE(pairing, nullptr);
    // Right after the section opens, the start button can still be disabled, so the test waits
    // before clicking.
    ASSERT_TRUE(test::waitUntil([&] { return pairing->startButton()->isEnabled(); }));
    QTest::mouseClick(pairing->startButton(), Qt::LeftButton);
    // The candidate count does not change on a second run, so only the exact finished status shows
    // that the run has ended.
    ASSERT_TRUE(test::waitUntil(
        [&] { return !learn->isBusy() && learn->statusMessage() == QStringLiteral("Pairing finished."); }, kWorkTimeoutMs))
        << learn->statusMessage().toStdString();
    // The whole list, ids included, must match, which is what keeps the earlier results attached
    // to their pairs.
    EXPECT_EQ(learn->pairingWorkspace()->pairCandidates, pairsBefore);
    EXPECT_EQ(learn->interpretationResults().size(), 2);
    EXPECT_TRUE(learn->pendingInterpretationWorkItems().isEmpty());
    interpretation = qobject_cast<CreativeInterpretationTab*>(openLearnSection(LearnSection::interpretation));
    ASSERT_NE(interpretation, nullptr);
    // With nothing pending, the run button becomes disabled.
    ASSERT_TRUE(test::waitUntil([&] { return !interpretation->processCard()->runButton()->isEnabled(); }));

    // A profile over the edits folder.
    auto* profiles = qobject_cast<CreativeProfilesTab*>(openLearnSection(LearnSection::profiles));
    ASSERT_NE(profiles, nullptr);
    // This name is what the Develop menu entry is later matched against.
    QTest::keyClicks(profiles->nameField(), QStringLiteral("Coast look"));
    QTest::mouseClick(profiles->createButton(), Qt::LeftButton);
    // Read at once with no wait, so profile creation is expected to finish within the click.
    ASSERT_EQ(learn->profiles().size(), 1);
    const QUuid profileID = learn->profiles().constFirst().id;
    // The profile's row opens it, with the tree of edited folders.
    ASSERT_TRUE(test::waitUntil([&] { return profiles->profileRows().size() == 1; }));
    QTest::mouseClick(profiles->profileRows().constFirst(), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return profiles->showsProfile() && profiles->folderTree()->isVisible(); }));
    // The folder tree fills in later, so the test waits until the Edits path has an index.
    ASSERT_TRUE(test::waitUntil([&] { return profiles->folderTree()->indexForPath(edits).isValid(); }));
    const QModelIndex folder = profiles->folderTree()->indexForPath(edits);
    // Scrolling first keeps the row's visualRect inside the viewport, so the click lands on it.
    profiles->folderTree()->scrollTo(folder);
    QTest::mouseClick(profiles->folderTree()->viewport(), Qt::LeftButton, {},
                      profiles->folderTree()->visualRect(folder).center());
    // The button follows the selection once the tab has refreshed.
    ASSERT_TRUE(test::waitUntil([&] { return profiles->addFoldersButton()->isEnabled(); }));
    QTest::mouseClick(profiles->addFoldersButton(), Qt::LeftButton);
    ASSERT_EQ(learn->profiles().constFirst().sourceFolderPaths, QStringList{edits});
    // Both interpretations come from edits in the Edits folder, so both can train the profile.
    EXPECT_EQ(learn->trainableInterpretationCount(profileID), 2);

    // Training, kept small: two photos.
    auto* training = qobject_cast<CreativeTrainingTab*>(openLearnSection(LearnSection::training));
    ASSERT_NE(training, nullptr);
    ASSERT_TRUE(training->trainButton()->isEnabled());
    QTest::mouseClick(training->trainButton(), Qt::LeftButton);
    // A set lastTrainedAt, together with training having stopped, marks the run as finished.
    ASSERT_TRUE(test::waitUntil(
        [&] { return !learn->isTraining() && learn->profiles().constFirst().lastTrainedAt.has_value(); }, kWorkTimeoutMs))
        << learn->statusMessage().toStdString();
    const LearnProfile trained = learn->profiles().constFirst();
    ASSERT_TRUE(trained.trainedModelPath.has_value());
    EXPECT_TRUE(QFileInfo::exists(*trained.trainedModelPath));
    EXPECT_TRUE(learn->trainedModelArtifact(profileID).has_value());
    // After training, no interpretation is left waiting for this profile.
    EXPECT_EQ(learn->trainableInterpretationCount(profileID), 0);

    // Develop: the profile from the canvas's menu, applied to the selected photo.
    switchMode(AppMode::review);
    const std::optional<LibraryAsset> photo = visibleAsset(QStringLiteral("IMG_0001.DNG"));
    ASSERT_TRUE(photo.has_value());
    // The selection is made in review mode so that Develop opens on this photo.
    clickCard(photo->id);
    ASSERT_TRUE(test::waitUntil([&] { return composition().reviewStore()->selectedAssetID() == photo->id; }));
    switchMode(AppMode::develop);
    DevelopModeView* develop = shown<DevelopModeView>();
    ASSERT_NE(develop, nullptr);
    DevelopStore* store = composition().developStore();
    // Waiting for the render session to hold this photo, with its adjustments loaded, makes the
    // default check below read this photo's state and not a stale one.
    ASSERT_TRUE(test::waitUntil(
        [&] {
            return develop->canvas().renderSession().asset() && develop->canvas().renderSession().asset()->id == photo->id &&
                   !store->isLoadingDevelopAdjustments();
        },
        kWorkTimeoutMs));
    // Starting from default adjustments means any later change can come only from the profile.
    EXPECT_EQ(store->developAdjustments(), DevelopAdjustments{});
    // The signal is emitted directly in place of a right-click; the menu is then looked up as a
    // direct child of the Develop view.
    emit develop->canvas().customContextMenuRequested(QPoint(10, 10));
    QMenu* menu = develop->findChild<QMenu*>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_NE(menu, nullptr);
    QAction* apply = nullptr;
    // The profile entry is searched inside the "Apply AI profile" submenu; if several entries
    // match, the last one wins.
    for (QAction* item : menu->actions()) {
        if (item->menu() != nullptr && item->text() == QStringLiteral("Apply AI profile")) {
            for (QAction* entry : item->menu()->actions()) {
                if (entry->text() == QStringLiteral("Coast look")) {
                    apply = entry;
                }
            }
        }
    }
    ASSERT_NE(apply, nullptr);
    ASSERT_TRUE(apply->isEnabled());
    apply->trigger();
    // The menu is closed by hand because the action is triggered without a click on it.
    menu->close();
    // The prefix wait finishes on any applied count, and the exact check after it then shows the
    // real count on failure.
    ASSERT_TRUE(waitForStatus([](const QString& text) { return text.startsWith(QStringLiteral("Applied Coast look to ")); }))
        << status().toStdString();
    EXPECT_EQ(status(), QStringLiteral("Applied Coast look to 1 photo."));
    const std::optional<DevelopAdjustments> stored =
        onCatalog([id = photo->id](CatalogStore& catalog) { return catalog.developAdjustments(id); });
    ASSERT_TRUE(stored.has_value());
    EXPECT_NE(*stored, DevelopAdjustments{});
    // A positive exposure carries the brightening learned from the edits through to the stored
    // adjustments.
    EXPECT_GT(stored->exposureEV, 0);
    // The panel shows what was stored.
    ASSERT_TRUE(test::waitUntil([&] { return !store->isLoadingDevelopAdjustments() && store->developAdjustments() == *stored; },
                                kWorkTimeoutMs));
}

} // namespace
