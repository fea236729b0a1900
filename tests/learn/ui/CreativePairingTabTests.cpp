/*
 * Widget tests for CreativePairingTab, reached through the learn mode view with its pairing
 * section selected. The first test covers what the tab shows before pairing: an empty state, or a
 * start card that begins a store run and then gives way to the workspace view. A document with
 * four edited files, two originals and two conflicts drives the remaining checks: list header
 * counts, row text, confidence pills, progress display during a re-run, the conflict picker and
 * Ignore button going to the store, and row deletion. The expandable lists keep exactly one open,
 * and the tests fix which list opens when the open one is closed.
 */
#include "learn/ui/CreativePairingStatPill.h"
#include "learn/ui/CreativePairingStatsCard.h"
#include "learn/ui/CreativePairingTab.h"
#include "learn/ui/LearnConflictRow.h"
#include "learn/ui/LearnGridListView.h"
#include "learn/ui/LearnListModel.h"
#include "learn/ui/LearnPairRow.h"
#include "learn/ui/LearnProgressBlock.h"
#include "learn/ui/LearnSectionView.h"
#include "learn/workflow/LearnStore.h"
#include "LearnUiTestSupport.h"
#include "widgets/EmptyStateView.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

namespace tavrin::test {
namespace {

class CreativePairingTabTest : public LearnUiTest {
protected:
    // Unlike the interpretation tests, no events are settled before the current view is read.
    CreativePairingTab* showPairing(const LearnDocument& document) {
        LearnModeView& modeView = showView(document);
        modeView.setSelectedSection(LearnSection::pairing);
        return qobject_cast<CreativePairingTab*>(modeView.sectionView()->currentView());
    }

    // Two matched pairs, one edited file without an original and one conflict between two originals.
    LearnDocument pairedDocument() {
        LearnDocument document;
        document.files = {edited1, edited2, edited3, edited4, raw1, raw2};
        // Confidences of 0.9, 0.125 and 0.5 put one pair in each of the 75%+, <25% and 50-74%
        // pills. The edited3 candidate has no original and ends up in Unmatched.
        LearnPairCandidate good = pairCandidate(edited1, raw1.id);
        good.confidence = 0.9;
        LearnPairCandidate weak = pairCandidate(edited2, raw2.id);
        weak.confidence = 0.125;
        LearnPairCandidate none = pairCandidate(edited3, std::nullopt);
        LearnPairCandidate review = pairCandidate(edited4, raw1.id);
        review.confidence = 0.5;
        LearnConflict missing;
        missing.id = QUuid::createUuid();
        missing.editedFileID = edited3.id;
        missing.kind = LearnConflictKind::missingRaw;
        missing.title = "No original";
        conflict.id = QUuid::createUuid();
        conflict.editedFileID = edited4.id;
        conflict.kind = LearnConflictKind::burstAmbiguous;
        conflict.title = "<b>Burst</b> \"match\"";
        conflict.message = "Two originals fit.";
        // The middle id belongs to no file in the document; the picker must leave it out.
        conflict.candidateRawFileIDs = {raw1.id, QUuid::createUuid(), raw2.id};
        // The workspace holds two conflicts, but the Conflicts header counts only one; the
        // missingRaw entry is not counted there.
        document.pairingWorkspace = workspace({path("E")}, {good, weak, none, review}, {missing, conflict});
        // Saved so the delete test can check that this pair's row is gone.
        goodID = good.id;
        return document;
    }

    // Built when the fixture is constructed, so every pairedDocument call in a test reuses the
    // same records and ids.
    LearnFileRecord edited1 = learnFile(path("E/one.jpg"), LearnFileType::edited);
    LearnFileRecord edited2 = learnFile(path("E/two.jpg"), LearnFileType::edited);
    LearnFileRecord edited3 = learnFile(path("E/three.jpg"), LearnFileType::edited);
    LearnFileRecord edited4 = learnFile(path("E/four.jpg"), LearnFileType::edited);
    LearnFileRecord raw1 = learnFile(path("O/one.cr2"), LearnFileType::original);
    LearnFileRecord raw2 = learnFile(path("O/two.cr2"), LearnFileType::original);
    LearnConflict conflict;
    QUuid goodID;
};

TEST_F(CreativePairingTabTest, BeforePairingShowsTheEmptyStateOrTheStartCard) {
    CreativePairingTab* tab = showPairing({});
    ASSERT_NE(tab, nullptr);
    // An empty document shows the empty state.
    EXPECT_EQ(tab->shownContent(), static_cast<QWidget*>(tab->emptyState()));

    LearnDocument document;
    document.files = {learnFile(path("E/a/one.jpg"), LearnFileType::edited)};
    // Drops the first view and store and opens a new repository on the same database before
    // showing a document that has files but no pairing workspace.
    view.reset();
    store.reset();
    repository = std::make_shared<LearnRepository>(databasePath());
    tab = showPairing(document);
    // Files without a workspace show the start card; starting a run makes the store busy, and the
    // workspace view appears once the run settles.
    EXPECT_EQ(tab->shownContent(), tab->startCard());
    EXPECT_TRUE(tab->startButton()->isEnabled());
    tab->startButton()->click();
    EXPECT_TRUE(store->isBusy());
    settle(*store);
    ASSERT_TRUE(waitUntil([&] { return tab->shownContent() == tab->workspaceView(); }));
}

TEST_F(CreativePairingTabTest, ListsCountsAndRowsFollowTheWorkspace) {
    CreativePairingTab* tab = showPairing(pairedDocument());
    ASSERT_EQ(tab->shownContent(), tab->workspaceView());
    // Matched Pairs counts three pairs, including the one for four.jpg that is also in conflict;
    // Unmatched counts only three.jpg.
    EXPECT_EQ(tab->header(CreativePairingTab::List::matchedPairs)->text(), "Matched Pairs (3)");
    EXPECT_EQ(tab->header(CreativePairingTab::List::conflicts)->text(), "Conflicts (1)");
    EXPECT_EQ(tab->header(CreativePairingTab::List::unmatched)->text(), "Unmatched (1)");
    // A listed conflict opens Conflicts.
    EXPECT_TRUE(tab->isExpanded(CreativePairingTab::List::conflicts));
    EXPECT_FALSE(tab->isExpanded(CreativePairingTab::List::matchedPairs));

    // Rows show the edited file name first and the original's name second.
    const QList<LearnListRow>& pairs = tab->matchedList()->listModel()->rows();
    ASSERT_EQ(pairs.size(), 3);
    EXPECT_EQ(pairs[0].primary, "one.jpg");
    EXPECT_EQ(pairs[0].secondary, "one.cr2");
    ASSERT_EQ(tab->unmatchedList()->listModel()->rows().size(), 1);
    EXPECT_EQ(tab->unmatchedList()->listModel()->rows()[0].primary, "three.jpg");

    QStringList pills;
    for (CreativePairingStatPill* pill : tab->statsCard()->firstRowPills()) {
        pills << pill->title() + "=" + QString::number(pill->value());
    }
    EXPECT_EQ(pills, QStringList({"Matched=3", "75%+=1", "50-74%=1", "<25%=1"}));
    // Clear and Re-run are enabled and the progress block stays hidden while idle.
    EXPECT_TRUE(tab->statsCard()->clearButton()->isEnabled());
    EXPECT_TRUE(tab->statsCard()->rerunButton()->isEnabled());
    EXPECT_TRUE(tab->statsCard()->progressBlock()->isHidden());

    // A re-run shows its progress with the store's label above the bar.
    tab->statsCard()->rerunButton()->click();
    ASSERT_TRUE(store->pairingProgress().has_value());
    // The section redraws a moment later; the run may be over by then.
    tab->statsCard()->refresh();
    LearnProgressBlock* progress = tab->statsCard()->progressBlock();
    EXPECT_FALSE(progress->isHidden());
    EXPECT_TRUE(progress->label()->isVisibleTo(progress));
    // The store's label is shown as plain text above the bar, and Re-run is disabled during the
    // run.
    EXPECT_EQ(progress->label()->textFormat(), Qt::PlainText);
    EXPECT_EQ(progress->label()->text(), "Pairing original and edited files");
    EXPECT_FALSE(tab->statsCard()->rerunButton()->isEnabled());
    // Lets the run finish so no work outlives the test.
    settle(*store);
    ASSERT_TRUE(waitUntil([&] { return !store->pairingProgress().has_value(); }));
}

TEST_F(CreativePairingTabTest, ConflictPickerAndIgnoreGoToTheStore) {
    CreativePairingTab* tab = showPairing(pairedDocument());
    ASSERT_EQ(tab->conflictRows().size(), 1);
    LearnConflictRow* row = tab->conflictRows()[0];
    ASSERT_NE(row->picker(), nullptr);
    QStringList entries;
    for (int i = 0; i < row->picker()->count(); ++i) {
        entries << row->picker()->itemText(i);
    }
    EXPECT_EQ(entries, QStringList({"Choose an original", "one.cr2", "two.cr2"})); // the unknown id is left out
    // Index 0 is the placeholder, so nothing is picked at first.
    EXPECT_EQ(row->picker()->currentIndex(), 0);
    EXPECT_NE(row->findChild<QLabel*>(), nullptr);

    // setCurrentIndex does not emit activated, which QComboBox emits only for user choices, so the
    // signal is emitted by hand.
    row->picker()->setCurrentIndex(2);
    emit row->picker()->activated(2);
    ASSERT_TRUE(store->pairingWorkspace().has_value());
    // conflicts[1] is the burst conflict, the second entry in the workspace's list.
    EXPECT_EQ(store->pairingWorkspace()->conflicts[1].selectedRawFileID, raw2.id);
    // The rebuilt row must keep the chosen original selected.
    ASSERT_TRUE(waitUntil([&] {
        return tab->conflictRows().size() == 1 && tab->conflictRows()[0]->picker()->currentIndex() == 2;
    }));
    tab->conflictRows()[0]->ignoreButton()->click();
    // Ignoring sets the conflict's resolution in the store, yet the row stays counted.
    EXPECT_EQ(store->pairingWorkspace()->conflicts[1].resolution, LearnPairStatus::ignored);
    settleEvents();
    EXPECT_EQ(tab->header(CreativePairingTab::List::conflicts)->text(), "Conflicts (1)"); // still listed
}

TEST(LearnConflictRowTest, OriginalsOfTheSameNameShowTheirFolders) {
    const LearnFileRecord first = learnFile("/shoot/A/IMG_3001.dng", LearnFileType::original);
    const LearnFileRecord second = learnFile("/shoot/B/IMG_3001.dng", LearnFileType::original);
    LearnConflict conflict;
    conflict.id = QUuid::createUuid();
    conflict.candidateRawFileIDs = {first.id, second.id};
    QList<std::optional<QUuid>> picked;
    // Arguments: the conflict, no chosen original yet, the originals to name, a pick callback and
    // an ignore callback that does nothing.
    LearnConflictRow row(conflict, std::nullopt, {first, second},
                         [&](const std::optional<QUuid>& id) { picked.append(id); }, [] {});
    ASSERT_NE(row.picker(), nullptr);
    ASSERT_EQ(row.picker()->count(), 3);
    // Two originals with the same file name are told apart by their parent folder.
    EXPECT_EQ(row.picker()->itemText(1), "A/IMG_3001.dng");
    EXPECT_EQ(row.picker()->itemText(2), "B/IMG_3001.dng");
    row.picker()->setCurrentIndex(2);
    emit row.picker()->activated(2);
    // Choosing the second entry reports that original's id exactly once.
    EXPECT_EQ(picked, (QList<std::optional<QUuid>>{second.id}));
}

TEST_F(CreativePairingTabTest, DeleteButtonRemovesThePairAndResetsTheExpansion) {
    CreativePairingTab* tab = showPairing(pairedDocument());
    // The matched list must be open and laid out before a row's rectangle can be hit; qWait(0)
    // lets pending layout run.
    tab->setExpanded(CreativePairingTab::List::matchedPairs, true);
    ASSERT_TRUE(waitUntil([&] { return tab->matchedList()->isVisible(); }));
    QTest::qWait(0);
    const QRect rect = tab->matchedList()->visualRect(tab->matchedList()->model()->index(0, 0));
    // The click lands on the centre of the first row's delete button.
    QTest::mouseClick(tab->matchedList()->viewport(), Qt::LeftButton, {}, LearnPairRow::deleteButtonRect(rect).center());
    // Deletion reaches the list asynchronously, so the test waits for the row count to drop to
    // two.
    ASSERT_TRUE(waitUntil([&] { return tab->matchedList()->listModel()->rows().size() == 2; }));
    EXPECT_EQ(store->statusMessage(), "Deleted pairing.");
    EXPECT_EQ(tab->matchedList()->listModel()->indexOf(goodID), -1);
    EXPECT_TRUE(tab->isExpanded(CreativePairingTab::List::conflicts)); // the counts changed
}

TEST_F(CreativePairingTabTest, OneListIsOpenAtATime) {
    CreativePairingTab* tab = showPairing(pairedDocument());
    using List = CreativePairingTab::List;
    // Opening one list closes the other two.
    tab->setExpanded(List::unmatched, true);
    EXPECT_TRUE(tab->isExpanded(List::unmatched));
    EXPECT_FALSE(tab->isExpanded(List::matchedPairs));
    EXPECT_FALSE(tab->isExpanded(List::conflicts));
    // Closing Unmatched opens Matched Pairs, closing Matched Pairs opens Conflicts, and closing
    // Conflicts opens Matched Pairs again.
    tab->setExpanded(List::unmatched, false);
    EXPECT_TRUE(tab->isExpanded(List::matchedPairs));
    tab->setExpanded(List::matchedPairs, false);
    EXPECT_TRUE(tab->isExpanded(List::conflicts));
    tab->setExpanded(List::conflicts, false);
    EXPECT_TRUE(tab->isExpanded(List::matchedPairs));

    // The headers are plain disclosures: a click opens or closes, and the open one is drawn
    // like the closed ones (no sunken frame around it).
    QTest::mouseClick(tab->header(List::unmatched), Qt::LeftButton);
    EXPECT_TRUE(tab->isExpanded(List::unmatched));
    EXPECT_FALSE(tab->isExpanded(List::matchedPairs));
    // Not checkable, so a click toggles expansion without a checked state on the button.
    EXPECT_FALSE(tab->header(List::unmatched)->isCheckable());
    const QImage open = tab->header(List::unmatched)->grab().toImage();
    const QImage closed = tab->header(List::matchedPairs)->grab().toImage();
    // Pixels at the top-left corner and at the middle of the right edge must match between the
    // open and a closed header, which rules out a sunken frame.
    EXPECT_EQ(open.pixel(1, 1), closed.pixel(1, 1));
    EXPECT_EQ(open.pixel(open.width() - 2, open.height() / 2), closed.pixel(closed.width() - 2, closed.height() / 2));
    QTest::mouseClick(tab->header(List::unmatched), Qt::LeftButton);
    EXPECT_FALSE(tab->isExpanded(List::unmatched));
    EXPECT_TRUE(tab->isExpanded(List::matchedPairs));
}

} // namespace
} // namespace tavrin::test
