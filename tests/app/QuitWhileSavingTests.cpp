// Quitting with an edit still being saved, through the program's own run: the window stays with
// "Saving edits..." (closing it included) and a new start is shown it, until the saving ends or
// the time given to it is over; then the program ends.
#include "AppTestSupport.h"

#include "app/AppComposition.h"
#include "app/MainWindow.h"
#include "app/SavingEditsView.h"
#include "app/SingleInstance.h"
#include "app/TavrinAppMain.h"
#include "catalog/CatalogStore.h"
#include "core/Async.h"
#include "develop/DevelopStore.h"
#include "fixtures/ImageFixtures.h"
#include "library/ImportStore.h"
#include "library/ReviewStore.h"
#include "rendering/BackgroundWorker.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTest>
#include <condition_variable>
#include <future>
#include <gtest/gtest.h>
#include <mutex>

using namespace tavrin;

namespace {

// The program's background worker, which the test can stop: while it is shut, every thread of it
// waits, so a regeneration given to it never ends.
class GatedWorker {
public:
    static constexpr int kWidth = 4;

    ~GatedWorker() { open(); }

    BackgroundWorker& worker() { return worker_; }

    void shut() {
        {
            const std::lock_guard lock(mutex_);
            shut_ = true;
        }
        for (int i = 0; i < kWidth; ++i) {
            worker_.submit([this] {
                std::unique_lock lock(mutex_);
                ++waiting_;
                changed_.notify_all();
                changed_.wait(lock, [this] { return !shut_; });
                --waiting_;
            });
        }
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return waiting_ == kWidth; });
    }

    void open() {
        const std::lock_guard lock(mutex_);
        shut_ = false;
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool shut_ = false;
    int waiting_ = 0;
    // Destroyed first, so that it waits for its threads while the gate still exists.
    BackgroundWorker worker_{kWidth};
};

class QuitWhileSavingTest : public test::RunningAppTest {
protected:
    ~QuitWhileSavingTest() override {
        gate.open();
        app.reset();
    }

    // The program over the gated worker, with one photo imported and open in Develop, and an edit
    // of it not yet saved.
    void startWithAnEdit() {
        start([this] {
            AppEnvironment environment = this->environment.build();
            environment.backgroundTaskPool = &gate.worker();
            return environment;
        });
        const QString photos = QDir(home.path()).filePath(QStringLiteral("Photos"));
        ASSERT_TRUE(QDir().mkpath(photos));
        const QString file = QDir(photos).filePath(QStringLiteral("IMG_0001.jpg"));
        ASSERT_TRUE(fixtures::writeJPEG(file, fixtures::makePhotoLikePattern(320, 240)));
        AppComposition& composition = *app->composition();
        const QFuture<void> imported = composition.importStore()->importFolder(photos);
        ASSERT_TRUE(test::waitUntil([&] { return imported.isFinished(); }, 60000));
        const std::shared_ptr<CatalogStore> catalog = composition.environment().catalogStore;
        const std::optional<LibraryAsset> asset = catalog->assetByFilePath(file);
        ASSERT_TRUE(asset.has_value());
        composition.reviewStore()->setSelectedAssetID(asset->id);
        const QFuture<void> opened = composition.developStore()->developModeDidAppear();
        ASSERT_TRUE(test::waitUntil([&] { return opened.isFinished(); }, 60000));
        composition.developStore()->setAdjustmentValue(DevelopAdjustmentField::exposureEV, 1);
        ASSERT_TRUE(composition.hasUnfinishedEdits());
    }

    // Ctrl+Q, then a close of the window and a new start while the edit is being saved; the
    // window stays, saying so, and the new start is shown it.
    void quitAndTryToClose() {
        MainWindow* main = app->mainWindow();
        main->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(main));
        QTest::keyClick(main, Qt::Key_Q, Qt::ControlModifier);
        ASSERT_TRUE(app->isQuitting());
        ASSERT_NE(main->savingEditsView(), nullptr);
        EXPECT_TRUE(main->savingEditsView()->isVisible());

        EXPECT_FALSE(main->close());
        EXPECT_TRUE(main->isVisible());
        EXPECT_TRUE(main->savingEditsView()->isVisible());

        // What a second start of the program does first: ask the running one for its window.
        const QString folder = app->composition()->environment().dataFolderLock->folder();
        std::future<bool> answered = std::async(std::launch::async, [folder] { return askRunningInstanceToShow(folder); });
        ASSERT_TRUE(test::waitUntil(
            [&] { return answered.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 10000));
        EXPECT_TRUE(answered.get());
        EXPECT_TRUE(main->isVisible());
        EXPECT_TRUE(app->composition()->hasUnfinishedEdits());
    }

    GatedWorker gate;
};

// A regeneration that never ends: the program ends once the time given to the edits is over,
// not before.
TEST_F(QuitWhileSavingTest, ASavingThatNeverEndsEndsTheProgramAfterItsTime) {
    startWithAnEdit();
    gate.shut();
    constexpr std::chrono::milliseconds bound{2000};
    app->setEditSavingTimeout(bound);
    QElapsedTimer sinceQuit;
    const test::ProgramRun run = test::runProgram(
        *app,
        [&] {
            sinceQuit.start();
            quitAndTryToClose();
        },
        20000);
    EXPECT_TRUE(run.endedByItself);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_GE(sinceQuit.elapsed(), bound.count());
    EXPECT_TRUE(app->composition()->hasUnfinishedEdits()) << "the regeneration was still waiting";
}

// The saving ends: so does the program, without waiting for the rest of its time.
TEST_F(QuitWhileSavingTest, TheProgramEndsWhenTheSavingEnds) {
    startWithAnEdit();
    gate.shut();
    const test::ProgramRun run = test::runProgram(
        *app,
        [&] {
            quitAndTryToClose();
            gate.open();
        },
        20000);
    EXPECT_TRUE(run.endedByItself);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_FALSE(app->composition()->hasUnfinishedEdits());
}

} // namespace
