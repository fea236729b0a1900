#include "FakeStoreState.h"
#include "TestSupport.h"
#include "app/AppModeSwitchControl.h"
#include "app/AppRootView.h"
#include "app/ModeSwitchButton.h"
#include "app/RootView.h"
#include "app/StoreQuestionPresenter.h"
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
    std::shared_ptr<QPromise<void>> promise;
    bool started = false;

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

class RootViewTest : public ::testing::Test {
protected:
    RootViewBindings bindings() {
        RootViewBindings b;
        b.appStore = &store;
        b.saveSettings = [this] { ++saves; };
        b.reviewMode = [this] { return review.reviewMode; };
        b.reviewModeChanged = watchSignal(&review, &test::FakeStoreState::changed);
        b.handleAppModeChange = [this](AppMode mode) { reactions.append(mode); };
        return b;
    }

    AppStore store{AppSettings{}};
    test::FakeStoreState review;
    int saves = 0;
    QList<AppMode> reactions;
};

} // namespace

TEST_F(RootViewTest, TheLaunchJobsEndInPreviewReadyWhateverTheyPostedMeanwhile) {
    HeldJob account;
    HeldJob folders;
    QList<QString> order;
    RootViewBindings b = bindings();
    b.launch.bootstrap = [&] {
        // Runs before any job's first step.
        order.append(account.started || folders.started ? "job first" : "bootstrap");
    };
    b.launch.jobs = {account.job(), folders.job(), [&] {
                         store.setStatusMessage("The catalog could not be read.");
                         return async::ready();
                     }};
    RootView view(b);
    view.resize(1400, 920);
    view.show();
    ASSERT_TRUE(account.started && folders.started);
    EXPECT_EQ(order, QList<QString>{"bootstrap"});

    account.finish();
    QCoreApplication::processEvents();
    EXPECT_EQ(store.statusMessage(), "The catalog could not be read.");
    EXPECT_FALSE(view.content()->launchWorkFinished());

    folders.finish();
    ASSERT_TRUE(test::waitUntil([&] { return view.content()->launchWorkFinished(); }));
    EXPECT_EQ(store.statusMessage(), "Preview ready");

    // Shown again: the launch work does not run twice.
    view.hide();
    view.show();
    EXPECT_EQ(order.size(), 1);
}

TEST_F(RootViewTest, OnlyARealChangeOfTheModesReactsAndStoresBothStartUpModes) {
    AppRootView view(bindings());
    view.show();
    int settingsWrites = 0;
    QObject::connect(&store, &AppStore::settingsChanged, [&] { ++settingsWrites; });

    // The same working mode again: no reaction, no save.
    store.setAppMode(AppMode::review);
    review.setReviewMode(ReviewMode::grid);
    EXPECT_TRUE(reactions.isEmpty());
    EXPECT_EQ(saves, 0);

    // Grid to preview: both start-up modes written (two publications), one save.
    review.setReviewMode(ReviewMode::preview);
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(settingsWrites, 2);
    EXPECT_EQ(store.settings().general.defaultReviewMode, ReviewMode::preview);
    EXPECT_EQ(store.settings().general.defaultAppMode, AppMode::review);

    // A new working mode: the stores react first, the panes follow, then the modes are stored.
    store.setAppMode(AppMode::develop);
    EXPECT_EQ(reactions, QList<AppMode>{AppMode::develop});
    EXPECT_EQ(view.shownMode(), AppMode::develop);
    EXPECT_EQ(saves, 2);
    EXPECT_EQ(store.settings().general.defaultAppMode, AppMode::develop);
    EXPECT_EQ(store.settings().general.defaultReviewMode, ReviewMode::preview);

    store.setAppMode(AppMode::develop);
    EXPECT_EQ(saves, 2);
    EXPECT_EQ(reactions.size(), 1);
}

TEST_F(RootViewTest, EachModeShowsItsPanesWithTheirWidths) {
    RootViewBindings b = bindings();
    b.panes.review = [](QWidget* parent) {
        auto* pane = new QLabel("grid", parent);
        pane->setObjectName("fakeReview");
        return pane;
    };
    AppRootView view(b);
    view.resize(1400, 868);
    view.show();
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

TEST_F(RootViewTest, TheModeSwitchSetsTheModeAndShowsTheSelectedOne) {
    AppRootView view(bindings());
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
    EXPECT_EQ(saves, 1);
    // The menu's mode command moves the switch too.
    store.setAppMode(AppMode::learn);
    EXPECT_TRUE(modes->button(AppMode::learn)->isChecked());
    EXPECT_GE(modes->button(AppMode::learn)->width(), 74 + 24);
}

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

class QuestionTest : public ::testing::Test {
protected:
    StoreQuestion question(qsizetype pending) {
        return {"deleteConfirmation", state.flag(), [pending] { return rootquestions::deleteAssets(pending); },
                [this] { ++confirmations; }};
    }

    QWidget window;
    test::FakeStoreState state;
    int confirmations = 0;
};

} // namespace

TEST_F(QuestionTest, TheFlagPresentsTheQuestionAndTheConfirmationLowersItFirst) {
    StoreQuestionPresenter presenter(question(2), &window);
    window.show();
    EXPECT_EQ(presenter.messageBox(), nullptr);

    state.setShowing(true);
    QMessageBox* box = presenter.messageBox();
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->isVisible());
    EXPECT_EQ(box->windowModality(), Qt::WindowModal);
    EXPECT_EQ(box->text(), "Delete assets?");
    EXPECT_EQ(box->textFormat(), Qt::PlainText);
    EXPECT_EQ(box->buttonRole(presenter.confirmButton()), QMessageBox::DestructiveRole);
    EXPECT_EQ(box->buttonRole(presenter.cancelButton()), QMessageBox::RejectRole);
    EXPECT_EQ(presenter.confirmButton()->text(), "Delete Assets");
    const auto* informative = box->findChild<QLabel*>("qt_msgbox_informativelabel");
    ASSERT_NE(informative, nullptr);
    EXPECT_EQ(informative->textFormat(), Qt::PlainText);

    bool lowered = false;
    QObject::connect(&state, &test::FakeStoreState::changed, [&] {
        if (!state.showing) {
            lowered = confirmations == 0;
        }
    });
    presenter.confirmButton()->click();
    EXPECT_EQ(confirmations, 1);
    EXPECT_TRUE(lowered);
    EXPECT_FALSE(state.showing);
    EXPECT_EQ(presenter.messageBox(), nullptr);
}

TEST_F(QuestionTest, CancelEscapeAndTheStoreCloseItWithoutTheAction) {
    StoreQuestionPresenter presenter(question(1), &window);
    window.show();

    state.setShowing(true);
    ASSERT_NE(presenter.messageBox(), nullptr);
    EXPECT_EQ(presenter.messageBox()->text(), "Delete asset?");
    presenter.cancelButton()->click();
    EXPECT_FALSE(state.showing);
    EXPECT_EQ(presenter.messageBox(), nullptr);

    // Raised again: presented again; Escape cancels.
    state.setShowing(true);
    ASSERT_NE(presenter.messageBox(), nullptr);
    QTest::keyClick(presenter.messageBox(), Qt::Key_Escape);
    EXPECT_FALSE(state.showing);

    // The store lowers the flag itself: the box goes, nothing runs.
    state.setShowing(true);
    QPointer<QMessageBox> box = presenter.messageBox();
    state.setShowing(false);
    EXPECT_EQ(presenter.messageBox(), nullptr);
    EXPECT_TRUE(box.isNull() || !box->isVisible());
    EXPECT_EQ(confirmations, 0);
}
