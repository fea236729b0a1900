/*
 * Checks the root view layer against stores built as the composition root builds them, without the
 * rest of the program: the launch work's bootstrap and jobs, the mode switch and each mode's
 * panes, the root questions' texts, and StoreQuestionPresenter, which shows a QMessageBox while a
 * store flag is raised. HeldJob lets a test decide when each launch job's future finishes, so the
 * status messages can be seen in between. RootViewTest counts settings writes so tests can show
 * that nothing was saved. QuestionTest ties a presenter to the review actions' deletion flag and
 * counts confirmations.
 */
#include "app/AppModeSwitchControl.h"
#include "app/AppRootView.h"
#include "app/ModeSwitchButton.h"
#include "app/RootView.h"
#include "app/StoreQuestionPresenter.h"
#include "AppTestSupport.h"
#include "core/Async.h"
#include "library/AppStore.h"

#include <QAbstractButton>
#include <QLabel>
#include <QMessageBox>
#include <QPromise>
#include <QSplitter>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

using namespace tavrin;

namespace {

// A launch job the test finishes by hand.
struct HeldJob {
    // Created by the job when it runs, so finish() may be called only once started is true.
    std::shared_ptr<QPromise<void>> promise;
    bool started = false;

    // The job marks started, makes a new promise, starts it and returns its future, which stays
    // unfinished until finish(). The lambda captures this, so the HeldJob must outlive the launch
    // work that runs it.
    LaunchWork::Job job() {
        return [this] {
            started = true;
            promise = std::make_shared<QPromise<void>>();
            promise->start();
            return promise->future();
        };
    }
    void finish() { promise->finish(); }
};

// The root view over the stores it shows, as the composition root builds them.
class RootViewTest : public test::RootStoresTest {
protected:
    // Each settings write through the store increments saves.
    RootViewTest() { store.setSettingsWriter([this](const AppSettings&) { ++saves; }); }

    ModePanes panes;
    int saves = 0;
};

} // namespace

// Showing the view runs the bootstrap and then starts every job at once. The third job posts an
// error status and finishes at once, and that status stays while a held job is open. Only when the
// last held job finishes does the status become "Preview ready", replacing whatever was posted.
// The bootstrap records whether any job had started before it, so order holding just "bootstrap"
// proves it ran first.
TEST_F(RootViewTest, TheLaunchJobsEndInPreviewReadyWhateverTheyPostedMeanwhile) {
    HeldJob account;
    HeldJob folders;
    QList<QString> order;
    LaunchWork launch;
    launch.bootstrap = [&] {
        // Runs before any job's first step.
        order.append(account.started || folders.started ? "job first" : "bootstrap");
    };
    launch.jobs = {account.job(), folders.job(), [&] {
                       store.setStatusMessage("The catalog could not be read.");
                       return async::ready();
                   }};
    RootView view(store, library, imports, actions, panes, launch);
    view.resize(1400, 920);
    view.show();
    ASSERT_TRUE(account.started && folders.started);
    EXPECT_EQ(order, QList<QString>{"bootstrap"});

    account.finish();
    // Lets the finished future's handling run before the checks.
    QCoreApplication::processEvents();
    EXPECT_EQ(store.statusMessage(), "The catalog could not be read.");
    EXPECT_FALSE(view.content()->launchWorkFinished());

    folders.finish();
    ASSERT_TRUE(test::waitUntil([&] { return view.content()->launchWorkFinished(); }));
    EXPECT_EQ(store.statusMessage(), "Preview ready");

    // Shown again: the launch work does not run twice.
    view.hide();
    // Only the bootstrap appends to order, so a size of 1 after a second show means the launch
    // work did not run again.
    view.show();
    EXPECT_EQ(order.size(), 1);
}

// Setting the mode already shown must keep the same pane widget; only a different mode replaces
// it. saves stays 0 because switching modes here writes no settings.
TEST_F(RootViewTest, OnlyARealChangeOfTheWorkingModeRebuildsThePanes) {
    AppRootView view(store, panes, {});
    view.show();
    QWidget* reviewPanes = view.modeContent();
    store.setAppMode(AppMode::review);
    EXPECT_EQ(view.modeContent(), reviewPanes) << "the same mode again keeps the panes";
    store.setAppMode(AppMode::develop);
    EXPECT_EQ(view.shownMode(), AppMode::develop);
    EXPECT_NE(view.modeContent(), reviewPanes);
    EXPECT_EQ(saves, 0) << "the view stores nothing";
}

// Review is a three-pane splitter with the injected pane in the middle, the left pane held to 220
// to 300 pixels and the right one to 280 to 380. Develop is a two-pane splitter. Learn is a plain
// widget named learnPane.
TEST_F(RootViewTest, EachModeShowsItsPanesWithTheirWidths) {
    panes.review = [](QWidget* parent) {
        auto* pane = new QLabel("grid", parent);
        pane->setObjectName("fakeReview");
        return pane;
    };
    AppRootView view(store, panes, {});
    view.resize(1400, 868);
    view.show();
    // qobject_cast yields null when the content is not a splitter, which the ASSERT turns into a
    // stop.
    auto* review = qobject_cast<QSplitter*>(view.modeContent());
    ASSERT_NE(review, nullptr);
    ASSERT_EQ(review->count(), 3);
    EXPECT_EQ(review->widget(1)->objectName(), "fakeReview");
    EXPECT_EQ(review->widget(0)->minimumWidth(), 220);
    EXPECT_EQ(review->widget(0)->maximumWidth(), 300);
    EXPECT_EQ(review->widget(2)->minimumWidth(), 280);
    EXPECT_EQ(review->widget(2)->maximumWidth(), 380);

    store.setAppMode(AppMode::develop);
    auto* develop = qobject_cast<QSplitter*>(view.modeContent());
    ASSERT_NE(develop, nullptr);
    EXPECT_EQ(develop->count(), 2);

    // Learn has no split view.
    store.setAppMode(AppMode::learn);
    EXPECT_EQ(qobject_cast<QSplitter*>(view.modeContent()), nullptr);
    EXPECT_EQ(view.modeContent()->objectName(), "learnPane");
}

// The switch follows the store both ways: a click sets the store's mode and checks that button,
// and a mode set on the store checks the matching button. Two clicks on Develop give two
// appModeChanged announcements, so assigning the same mode again still announces.
TEST_F(RootViewTest, TheModeSwitchSetsTheModeAndShowsTheSelectedOne) {
    AppRootView view(store, panes, {});
    view.show();
    AppModeSwitchControl* modes = view.modeSwitch();
    EXPECT_TRUE(modes->button(AppMode::review)->isChecked());
    EXPECT_EQ(modes->button(AppMode::develop)->text(), "Develop");

    int announcements = 0;
    QObject::connect(&store, &AppStore::appModeChanged, [&] { ++announcements; });
    QTest::mouseClick(modes->button(AppMode::develop), Qt::LeftButton);
    EXPECT_EQ(store.appMode(), AppMode::develop);
    EXPECT_TRUE(modes->button(AppMode::develop)->isChecked());
    EXPECT_FALSE(modes->button(AppMode::review)->isChecked());
    // Pressed again: assigned again, still selected, nothing saved twice.
    QTest::mouseClick(modes->button(AppMode::develop), Qt::LeftButton);
    EXPECT_EQ(announcements, 2);
    EXPECT_TRUE(modes->button(AppMode::develop)->isChecked());
    // The menu's mode command moves the switch too.
    store.setAppMode(AppMode::learn);
    EXPECT_TRUE(modes->button(AppMode::learn)->isChecked());
    // The Learn button must be at least 74 + 24 = 98 pixels wide.
    EXPECT_GE(modes->button(AppMode::learn)->width(), 74 + 24);
}

// deleteAssets gives the singular texts for 0 and 1 and the plural ones from 2 up, checked here at
// 2 and 200. Both are marked destructive.
TEST(RootQuestionTexts, DeletionIsSingularUpToOneAndPluralFromTwo) {
    const QuestionTexts one = rootquestions::deleteAssets(1);
    EXPECT_EQ(one.title, "Delete asset?");
    EXPECT_EQ(one.confirmTitle, "Delete Asset");
    EXPECT_EQ(one.message, "This removes the selected asset from the catalog and deletes cached previews and FD images.");
    EXPECT_TRUE(one.destructive);
    EXPECT_EQ(rootquestions::deleteAssets(0), one);

    const QuestionTexts two = rootquestions::deleteAssets(2);
    EXPECT_EQ(two.title, "Delete assets?");
    EXPECT_EQ(two.confirmTitle, "Delete Assets");
    EXPECT_EQ(two.message,
              "This removes the selected assets from the catalog and deletes cached previews and FD images.");
    EXPECT_EQ(rootquestions::deleteAssets(200), two);
}

// integrityAlert appends one space and the fixed repair sentence to the found text exactly as
// given, and the alert is not destructive. resetCatalog's texts are checked in the same test.
TEST(RootQuestionTexts, TheIntegrityMessageEndsWithTheRepairSentence) {
    const QString found = "3 assets are missing previews or thumbnails.\n\n2 assets are missing full-definition files.";
    const QuestionTexts alert = rootquestions::integrityAlert(found);
    EXPECT_EQ(alert.title, "Cache integrity issue");
    EXPECT_EQ(alert.confirmTitle, "Repair now");
    EXPECT_EQ(alert.cancelTitle, "Later");
    EXPECT_FALSE(alert.destructive);
    EXPECT_EQ(alert.message, found + " Repair will regenerate missing previews, thumbnails, and full-definition files "
                                     "from the original RAW assets.");

    const QuestionTexts reset = rootquestions::resetCatalog();
    EXPECT_EQ(reset.title, "Reset catalog?");
    EXPECT_EQ(reset.confirmTitle, "Reset Catalog");
    EXPECT_EQ(reset.message, "This deletes the local catalog and cached metadata so you can import the photos again.");
}

namespace {

// A question over the review actions' deletion flag.
class QuestionTest : public RootViewTest {
protected:
    // The presenter reads, sets and watches showingDeleteAssetsConfirmation through member
    // pointers and takes its texts from deleteAssets(pending). Its confirm action only counts
    // confirmations. window is passed as its parent, which the box's window modality needs.
    std::unique_ptr<StoreQuestionPresenter> presenter(qsizetype pending) {
        return std::make_unique<StoreQuestionPresenter>(
            actions, &ReviewActions::showingDeleteAssetsConfirmation, &ReviewActions::setShowingDeleteAssetsConfirmation,
            &ReviewActions::showingDeleteAssetsConfirmationChanged,
            StoreQuestion{"deleteConfirmation", [pending] { return rootquestions::deleteAssets(pending); },
                          [this] { ++confirmations; }},
            &window);
    }
    bool showing() const { return actions.showingDeleteAssetsConfirmation(); }
    void setShowing(bool value) { actions.setShowingDeleteAssetsConfirmation(value); }

    QWidget window;
    int confirmations = 0;
};

} // namespace

// No box exists until the flag rises. Raised, it shows a window-modal box with plain-text title
// and informative text, the confirm button in the destructive role and cancel in the reject role.
// The handler records, when the flag falls, whether the action had run yet: lowered true proves
// the presenter lowers the flag before it confirms.
TEST_F(QuestionTest, TheFlagPresentsTheQuestionAndTheConfirmationLowersItFirst) {
    const auto shown = presenter(2);
    StoreQuestionPresenter& presenter = *shown;
    window.show();
    EXPECT_EQ(presenter.messageBox(), nullptr);

    setShowing(true);
    QMessageBox* box = presenter.messageBox();
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->isVisible());
    EXPECT_EQ(box->windowModality(), Qt::WindowModal);
    EXPECT_EQ(box->text(), "Delete assets?");
    EXPECT_EQ(box->textFormat(), Qt::PlainText);
    EXPECT_EQ(box->buttonRole(presenter.confirmButton()), QMessageBox::DestructiveRole);
    EXPECT_EQ(box->buttonRole(presenter.cancelButton()), QMessageBox::RejectRole);
    EXPECT_EQ(presenter.confirmButton()->text(), "Delete Assets");
    // The object name QMessageBox gives its informative-text label, used to reach the label and
    // check its text format.
    const auto* informative = box->findChild<QLabel*>("qt_msgbox_informativelabel");
    ASSERT_NE(informative, nullptr);
    EXPECT_EQ(informative->textFormat(), Qt::PlainText);

    bool lowered = false;
    QObject::connect(&actions, &ReviewActions::showingDeleteAssetsConfirmationChanged, [&] {
        if (!showing()) {
            lowered = confirmations == 0;
        }
    });
    presenter.confirmButton()->click();
    EXPECT_EQ(confirmations, 1);
    EXPECT_TRUE(lowered);
    EXPECT_FALSE(showing());
    EXPECT_EQ(presenter.messageBox(), nullptr);
}

// The box closes without the action in three ways: the cancel button, Escape, and the store
// lowering the flag itself. confirmations stays 0 through all three.
TEST_F(QuestionTest, CancelEscapeAndTheStoreCloseItWithoutTheAction) {
    const auto shown = presenter(1);
    StoreQuestionPresenter& presenter = *shown;
    window.show();

    setShowing(true);
    ASSERT_NE(presenter.messageBox(), nullptr);
    EXPECT_EQ(presenter.messageBox()->text(), "Delete asset?");
    presenter.cancelButton()->click();
    EXPECT_FALSE(showing());
    EXPECT_EQ(presenter.messageBox(), nullptr);

    // Raised again: presented again; Escape cancels.
    setShowing(true);
    ASSERT_NE(presenter.messageBox(), nullptr);
    QTest::keyClick(presenter.messageBox(), Qt::Key_Escape);
    EXPECT_FALSE(showing());

    // The store lowers the flag itself: the box goes, nothing runs.
    setShowing(true);
    // Held in a QPointer because the presenter may delete the box; either deleted or hidden
    // passes.
    QPointer<QMessageBox> box = presenter.messageBox();
    setShowing(false);
    EXPECT_EQ(presenter.messageBox(), nullptr);
    EXPECT_TRUE(box.isNull() || !box->isVisible());
    EXPECT_EQ(confirmations, 0);
}
