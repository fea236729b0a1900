/*
 * Widget tests for CreativeInterpretationTab, reached through the learn mode view with its
 * interpretation section selected. A document with four edited/original pairs, three of them with
 * saved results, drives checks of the process card counts and buttons, arrow-key stepping through
 * results, and the metric cards and pills derived from each result's numbers. Further checks cover
 * how a failed result shows its stored error, and the context menu's reveal and delete actions.
 * CreativeInterpretationPreviewImage is tested for which files it will read, inside or outside the
 * Learn folder. The fixture replaces the view's file revealer so revealed paths are recorded
 * instead of opened.
 */
#include "LearnUiTestSupport.h"
#include "learn/ui/LearnProgressBlock.h"
#include "learn/ui/CreativeInterpretationComparisonCard.h"
#include "learn/ui/CreativeInterpretationImageCard.h"
#include "learn/ui/CreativeInterpretationPreviewImage.h"
#include "learn/ui/CreativeInterpretationProcessCard.h"
#include "learn/ui/CreativeInterpretationResultBrowserPane.h"
#include "learn/ui/CreativeInterpretationResultCard.h"
#include "learn/ui/CreativeInterpretationTab.h"
#include "learn/ui/CreativeInterpretationAdjustmentPill.h"
#include "learn/ui/CreativeInterpretationMetricCard.h"
#include "learn/ui/LearnListModel.h"
#include "learn/ui/LearnSectionView.h"
#include "learn/workflow/LearnStore.h"
#include "widgets/KeyCommandCatcher.h"

#include <QAction>
#include <QDir>
#include <QImage>
#include <QListView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimeZone>

namespace tavrin::test {
namespace {

class CreativeInterpretationTabTest : public LearnUiTest {
protected:
    CreativeInterpretationTab* showInterpretation(const LearnDocument& document,
                                                  const QList<LearnInterpretationResult>& results) {
        // Reveal requests land in revealed, so tests can compare the exact paths and their order.
        LearnModeView& modeView = showView(document, results);
        modeView.setFileRevealer([this](const QString& p) { revealed << p; });
        modeView.setSelectedSection(LearnSection::interpretation);
        // Pending events are processed before the current view is read, so the switch to the
        // interpretation section has taken effect; qobject_cast yields null if another view is
        // shown.
        settleEvents();
        return qobject_cast<CreativeInterpretationTab*>(modeView.sectionView()->currentView());
    }

    // Three pairs, each with a saved result; a fourth pair is still pending.
    LearnDocument documentWithResults(QList<LearnInterpretationResult>& results) {
        LearnDocument document;
        QList<LearnPairCandidate> candidates;
        // Each pair has an edited JPEG in E and a CR2 original in O; only the first three get a
        // result.
        for (int i = 0; i < 4; ++i) {
            const LearnFileRecord edited = learnFile(path(QStringLiteral("E/e%1.jpg").arg(i)), LearnFileType::edited);
            const LearnFileRecord raw = learnFile(path(QStringLiteral("O/r%1.cr2").arg(i)), LearnFileType::original);
            document.files << edited << raw;
            LearnPairCandidate candidate = pairCandidate(edited, raw.id, LearnPairStatus::suggested, raw.id);
            candidates << candidate;
            if (i < 3) {
                LearnInterpretationResult result = interpretationResult(
                    candidate, edited, raw, QDateTime::fromSecsSinceEpoch(1'700'000'000 + i, QTimeZone::utc()));
                // These numbers feed the displayed values. A score of 87.5 shows as "88%" and a
                // confidence of 0.345 as "35%". Exposure 0.12 and tint -0.05 appear as "+12%" and
                // "-5%", and the raw size appears as "6000 x 4000".
                result.comparisonScore = 87.5;
                result.adjustmentEstimate.confidence = 0.345;
                result.adjustmentEstimate.exposure = 0.12;
                result.adjustmentEstimate.tint = -0.05;
                result.rawImageWidth = 6000;
                result.rawImageHeight = 4000;
                results << result;
            }
        }
        // All four candidates belong to the workspace, including the pending one without a result.
        document.pairingWorkspace = workspace({path("E")}, candidates);
        return document;
    }

    QStringList revealed;
};

TEST_F(CreativeInterpretationTabTest, NoResultsShowTheEmptyBrowser) {
    CreativeInterpretationTab* tab = showInterpretation({}, {});
    ASSERT_NE(tab, nullptr);
    // With no results, both buttons are disabled and the pane shows neither a browser nor a result
    // card.
    EXPECT_FALSE(tab->browserPane()->showsBrowser());
    EXPECT_FALSE(tab->processCard()->clearButton()->isEnabled());
    EXPECT_FALSE(tab->processCard()->runButton()->isEnabled());
    EXPECT_EQ(tab->processCard()->countsLabel()->text(), "0 / 0");
    EXPECT_EQ(tab->processCard()->processLabel()->text(), "Idle");
    EXPECT_EQ(tab->browserPane()->resultCard(), nullptr);
    EXPECT_FALSE(tab->selectedBrowserResultID().has_value());
}

TEST_F(CreativeInterpretationTabTest, SelectsTheLastResultAndStepsWithTheArrowKeys) {
    QList<LearnInterpretationResult> results;
    CreativeInterpretationTab* tab = showInterpretation(documentWithResults(results), results);
    ASSERT_TRUE(tab->browserPane()->showsBrowser());
    // The counts label is expected to read "1 / 4" for this document.
    EXPECT_EQ(tab->processCard()->countsLabel()->text(), "1 / 4");
    EXPECT_TRUE(tab->processCard()->runButton()->isEnabled());
    EXPECT_TRUE(tab->processCard()->clearButton()->isEnabled());
    // The last result is selected and shown when the tab opens.
    EXPECT_EQ(tab->selectedBrowserResultID(), results[2].id);
    EXPECT_EQ(tab->browserPane()->shownResultID(), results[2].id);

    KeyCommandCatcher* catcher = tab->browserPane()->keyCatcher();
    // Down at the last result keeps it selected; Up moves one result back and also changes the
    // shown result.
    QTest::keyClick(catcher, Qt::Key_Down);
    EXPECT_EQ(tab->selectedBrowserResultID(), results[2].id);
    QTest::keyClick(catcher, Qt::Key_Up);
    EXPECT_EQ(tab->selectedBrowserResultID(), results[1].id);
    EXPECT_EQ(tab->browserPane()->shownResultID(), results[1].id);
    // Two Ups from results[1] end at results[0]; the second press has nowhere further to go.
    QTest::keyClick(catcher, Qt::Key_Up);
    QTest::keyClick(catcher, Qt::Key_Up);
    EXPECT_EQ(tab->selectedBrowserResultID(), results[0].id);

    CreativeInterpretationResultCard* card = tab->browserPane()->resultCard();
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->metricCards()[0]->value(), "88%");
    EXPECT_EQ(card->metricCards()[1]->value(), "35%");
    // Seven pills; the values of the second and third match the tint and exposure set in
    // documentWithResults.
    ASSERT_EQ(card->pills().size(), 7);
    EXPECT_EQ(card->pills()[0]->title(), "WB");
    EXPECT_EQ(card->pills()[1]->valueText(), "-5%");
    EXPECT_EQ(card->pills()[2]->valueText(), "+12%");
}

// A pair that could not be read is explained where its result is shown, in the words stored with
// it: no score, size or estimate that never existed.
TEST_F(CreativeInterpretationTabTest, AFailedResultShowsItsStoredError) {
    QList<LearnInterpretationResult> results;
    const LearnDocument document = documentWithResults(results);
    // The stored error text doubles as the adjustment summary that the card must show.
    const QString error = QStringLiteral("Unable to decode image at %1.").arg(results[1].rawFilePath);
    // The fields are zeroed as they would be for a pair that was never read, so the test can check
    // that none of them is displayed.
    results[1].phase = LearnInterpretationPhase::failed;
    results[1].comparisonScore = 0;
    results[1].adjustmentEstimate = LearnInterpretationAdjustmentEstimate{};
    results[1].rawImageWidth = results[1].rawImageHeight = 0;
    results[1].editedImageWidth = results[1].editedImageHeight = 0;
    results[1].adjustmentSummary = error;
    CreativeInterpretationTab* tab = showInterpretation(document, results);
    tab->setSelectedBrowserResultID(results[1].id);
    settleEvents();

    CreativeInterpretationResultCard* card = tab->browserPane()->resultCard();
    ASSERT_NE(card, nullptr);
    // A failed result gets an error label and no metric cards or pills.
    ASSERT_NE(card->errorLabel(), nullptr);
    EXPECT_EQ(card->errorLabel()->text(), error);
    EXPECT_TRUE(card->metricCards().isEmpty());
    EXPECT_TRUE(card->pills().isEmpty());
    // Zero sizes must not appear as "0 x 0" anywhere in the comparison card.
    for (const QLabel* label : tab->browserPane()->comparisonCard()->findChildren<QLabel*>()) {
        EXPECT_NE(label->text(), QStringLiteral("0 x 0"));
    }

    // One row per result, so the pending fourth pair is not listed.
    const QAbstractItemModel* model = tab->browserPane()->list()->model();
    ASSERT_EQ(model->rowCount(), 3);
    // Each row's LearnListRow is read through kRowRole. The failed row carries a "Failed" badge
    // and the error as its detail, while a good row has no badge and shows the raw size.
    const LearnListRow failed = model->index(1, 0).data(LearnListModel::kRowRole).value<LearnListRow>();
    EXPECT_EQ(failed.badge, QStringLiteral("Failed"));
    EXPECT_EQ(failed.detail, error);
    const LearnListRow interpreted = model->index(0, 0).data(LearnListModel::kRowRole).value<LearnListRow>();
    EXPECT_TRUE(interpreted.badge.isEmpty());
    EXPECT_EQ(interpreted.detail, QStringLiteral("6000 x 4000"));

    // A result that succeeded shows its numbers, not an error.
    tab->setSelectedBrowserResultID(results[0].id);
    settleEvents();
    ASSERT_NE(tab->browserPane()->resultCard(), nullptr);
    EXPECT_EQ(tab->browserPane()->resultCard()->errorLabel(), nullptr);
    EXPECT_EQ(tab->browserPane()->resultCard()->metricCards().size(), 2);
}

TEST_F(CreativeInterpretationTabTest, ContextMenuRevealsAndDeletingTheSelectionMovesToTheLast) {
    QList<LearnInterpretationResult> results;
    CreativeInterpretationTab* tab = showInterpretation(documentWithResults(results), results);
    tab->setSelectedBrowserResultID(results[1].id);
    // The menu has no parent, so the unique_ptr owns and deletes it.
    std::unique_ptr<QMenu> menu(tab->browserPane()->makeContextMenu(results[1].id, nullptr));
    const QList<QAction*> actions = menu->actions();
    // Five entries: re-run, two reveal actions, a separator and delete.
    ASSERT_EQ(actions.size(), 5);
    EXPECT_EQ(actions[0]->text(), "Re-Run Interpretation");
    EXPECT_TRUE(actions[3]->isSeparator());
    // The first reveal action opens the original and the second the edited file, as the recorded
    // order shows.
    actions[1]->trigger();
    actions[2]->trigger();
    EXPECT_EQ(revealed, QStringList({results[1].rawFilePath, results[1].editedFilePath}));

    // Deleting the selected middle result finishes asynchronously, and selection moves to the last
    // remaining result.
    actions[4]->trigger();
    ASSERT_TRUE(waitUntil([&] { return tab->selectedBrowserResultID() == results[2].id; }));
    EXPECT_EQ(store->interpretationResults().size(), 2);
    EXPECT_EQ(store->statusMessage(), "Deleted interpretation result.");
}

TEST_F(CreativeInterpretationTabTest, PreviewsReadOnlyRegularFilesAndInterpretedOnesOnlyFromTheLearnFolder) {
    QImage picture(40, 30, QImage::Format_RGB888);
    picture.fill(Qt::red);
    // Previews produced by interpretation must lie under this root.
    const QString root = LearnStore::defaultInterpretationDirectoryProvider(true);
    const QString inside = root + "/pair/preview.png";
    QDir().mkpath(root + "/pair");
    ASSERT_TRUE(picture.save(inside));
    const QString outside = path("elsewhere.png");
    ASSERT_TRUE(picture.save(outside));

    // With a root given, only files under it are accepted. An empty root accepts any existing
    // regular file, but never a folder or a missing path.
    EXPECT_TRUE(CreativeInterpretationPreviewImage::isReadablePreviewFile(inside, root));
    EXPECT_FALSE(CreativeInterpretationPreviewImage::isReadablePreviewFile(outside, root));
    EXPECT_TRUE(CreativeInterpretationPreviewImage::isReadablePreviewFile(outside, {}));
    EXPECT_FALSE(CreativeInterpretationPreviewImage::isReadablePreviewFile(path(""), {})); // a folder
    EXPECT_FALSE(CreativeInterpretationPreviewImage::isReadablePreviewFile(path("missing.png"), {}));
    // A symbolic link inside the root that points outside is refused even though its own path is
    // under the root.
    ASSERT_TRUE(QFile::link(outside, root + "/pair/link.png"));
    EXPECT_FALSE(CreativeInterpretationPreviewImage::isReadablePreviewFile(root + "/pair/link.png", root));

    LearnInterpretationResult result;
    result.id = QUuid::createUuid();
    result.interpretedPreviewPath = inside;
    // The edited preview comes from a file outside the root while the interpreted one lies inside
    // it; both are expected to load, asynchronously.
    CreativeInterpretationComparisonCard card(result, outside, 540, root);
    card.resize(800, 700);
    card.show();
    ASSERT_TRUE(waitUntil([&] {
        return !card.editedCard()->preview()->image().isNull() && !card.interpretedCard()->preview()->image().isNull();
    }));

    result.interpretedPreviewPath = outside; // a database path outside the Learn folder is never read
    // The edited file is missing and the interpreted path lies outside the root. Loading must
    // finish with both previews empty, so the test waits for loading to end, not for images.
    CreativeInterpretationComparisonCard refused(result, path("missing.png"), 540, root);
    refused.show();
    ASSERT_TRUE(waitUntil([&] {
        return !refused.editedCard()->preview()->isLoading() && !refused.interpretedCard()->preview()->isLoading();
    }));
    EXPECT_TRUE(refused.editedCard()->preview()->image().isNull());
    EXPECT_TRUE(refused.interpretedCard()->preview()->image().isNull());
}

} // namespace
} // namespace tavrin::test
