/*
 * Checks what the Learn mode view's training tab shows for a profile: its name, the trained and
 * trainable photo counts, and whether Train can be pressed. showTraining seeds a document plus
 * interpretation results and opens the training section. The counts come from results whose edited
 * files lie in the profile's folders. A result counts as trained when its trainedProfileIDs holds
 * the profile's id, and as trainable when it does not.
 */
#include "LearnUiTestSupport.h"
#include "learn/ui/LearnProgressBlock.h"
#include "learn/ui/CreativeTrainingTab.h"
#include "learn/ui/LearnSectionView.h"
#include "learn/workflow/LearnStore.h"

#include <QLabel>
#include <QPushButton>
#include <QTimeZone>

namespace tavrin::test {
namespace {

class CreativeTrainingTabTest : public LearnUiTest {
protected:
    // Passes both the document and the interpretation results to showView, then casts the training
    // section's current view. The pointer is null if that view is some other widget.
    CreativeTrainingTab* showTraining(const LearnDocument& document, const QList<LearnInterpretationResult>& results = {}) {
        LearnModeView& modeView = showView(document, results);
        modeView.setSelectedSection(LearnSection::training);
        return qobject_cast<CreativeTrainingTab*>(modeView.sectionView()->currentView());
    }
};

TEST_F(CreativeTrainingTabTest, NoProfileShowsTheEmptyState) {
    CreativeTrainingTab* tab = showTraining({});
    ASSERT_NE(tab, nullptr);
    EXPECT_FALSE(tab->showsProfile());
}

TEST_F(CreativeTrainingTabTest, CountsOneTrainedAndOneTrainablePhoto) {
    LearnDocument document;
    const LearnFileRecord edited1 = learnFile(path("E/a/one.jpg"), LearnFileType::edited);
    const LearnFileRecord edited2 = learnFile(path("E/a/two.jpg"), LearnFileType::edited);
    const LearnFileRecord raw = learnFile(path("O/one.cr2"), LearnFileType::original);
    document.files = {edited1, edited2, raw};
    // Attaching E/a puts both edited files inside the profile, so each of their results counts
    // toward it.
    LearnProfile profile = learnProfile("Film", {path("E/a")});
    document.profiles = {profile};
    const QDateTime when = QDateTime::fromSecsSinceEpoch(1'700'000'000, QTimeZone::utc());
    LearnInterpretationResult trained = interpretationResult(pairCandidate(edited1, raw.id), edited1, raw, when);
    // Only this result names the profile as trained. The pending one, for the other edited file,
    // is left as the single trainable photo.
    trained.trainedProfileIDs = {profile.id};
    const LearnInterpretationResult pending = interpretationResult(pairCandidate(edited2, raw.id), edited2, raw, when);
    CreativeTrainingTab* tab = showTraining(document, {trained, pending});
    ASSERT_TRUE(tab->showsProfile());
    EXPECT_EQ(tab->nameLabel()->text(), "Film");
    EXPECT_EQ(tab->trainedLabel()->text(), "1 trained photo");
    EXPECT_EQ(tab->trainableLabel()->text(), "1 trainable photo");
    // When the tab is idle with work to do, the nothing-to-train notice, the Stop button and the
    // progress block are all hidden.
    EXPECT_FALSE(tab->nothingToTrainLabel()->isVisibleTo(tab));
    EXPECT_TRUE(tab->trainButton()->isEnabled());
    EXPECT_FALSE(tab->stopButton()->isVisibleTo(tab));
    EXPECT_FALSE(tab->progressBlock()->isVisibleTo(tab));
}

TEST_F(CreativeTrainingTabTest, NothingToTrainDisablesTrain) {
    LearnDocument document;
    // The profile has a folder but the document holds no files or results, so both counts are
    // zero.
    document.profiles = {learnProfile("Film", {path("E/a")})};
    CreativeTrainingTab* tab = showTraining(document);
    EXPECT_EQ(tab->trainedLabel()->text(), "0 trained photos");
    EXPECT_EQ(tab->trainableLabel()->text(), "0 trainable photos");
    EXPECT_TRUE(tab->nothingToTrainLabel()->isVisibleTo(tab));
    EXPECT_FALSE(tab->trainButton()->isEnabled());
}

} // namespace
} // namespace tavrin::test
