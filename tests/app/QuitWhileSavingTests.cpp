// Quitting with an edit still being saved, through the program's own run: the window stays with
// "Saving edits..." (closing it included) and a new start is shown it, until the saving ends or
// the time given to it is over; then the program ends. And the repair at the next start of what
// such a quit left: the window paints and answers a new start while it waits for its render.
#include "AppTestSupport.h"

#include "app/AppComposition.h"
#include "app/MainWindow.h"
#include "app/SavingEditsView.h"
#include "app/SingleInstance.h"
#include "app/TavrinAppMain.h"
#include "catalog/CatalogStore.h"
#include "core/Async.h"
#include "develop/DevelopStore.h"
#include "develop/ui/DevelopCanvasView.h"
#include "library/AppStore.h"
#include "fixtures/ImageFixtures.h"
#include "library/ImportStore.h"
#include "library/LibraryStore.h"
#include "library/ReviewStore.h"
#include "library/StartupCacheIntegrityReport.h"
#include "rendering/BackgroundWorker.h"

#include <QDir>
#include <QElapsedTimer>
#include <QScopeGuard>
#include <QTest>
#include <QThreadPool>
#include <atomic>
#include <condition_variable>
#include <future>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>

using namespace tavrin;

namespace {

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
        edited = *asset;
        composition.reviewStore()->setSelectedAssetID(asset->id);
        const QFuture<void> opened = composition.developStore()->developModeDidAppear();
        ASSERT_TRUE(test::waitUntil([&] { return opened.isFinished(); }, 60000));
        composition.developStore()->setAdjustmentValue(DevelopAdjustmentField::exposureEV, 1);
        ASSERT_TRUE(composition.hasUnfinishedEdits());
    }

    // What a second start of the program does first: ask the running one for its window, from
    // another thread, as from another program.
    std::future<bool> askAsANewStart() const {
        const QString folder = app->composition()->environment().dataFolderLock->folder();
        return std::async(std::launch::async, [folder] { return askRunningInstanceToShow(folder); });
    }
    // Runs the event loop until the new start has its answer; whether it was shown the window.
    static bool shownTheWindow(std::future<bool>& asked) {
        return test::waitUntil(
                   [&] { return asked.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 20000) &&
               asked.get();
    }

    // While the edit is being saved the window stays, saying so, and a new start is shown it.
    void expectTheWindowToWaitForTheSaving() {
        MainWindow* main = app->mainWindow();
        EXPECT_TRUE(app->isQuitting());
        EXPECT_TRUE(main->isVisible());
        ASSERT_NE(main->savingEditsView(), nullptr);
        EXPECT_TRUE(main->savingEditsView()->isVisible());
        std::future<bool> asked = askAsANewStart();
        EXPECT_TRUE(shownTheWindow(asked));
        EXPECT_TRUE(main->isVisible());
        EXPECT_TRUE(app->composition()->hasUnfinishedEdits());
    }

    // Ctrl+Q, then a close of the window while the edit is being saved.
    void quitAndTryToClose() {
        MainWindow* main = app->mainWindow();
        main->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(main));
        QTest::keyClick(main, Qt::Key_Q, Qt::ControlModifier);
        ASSERT_TRUE(app->isQuitting());
        EXPECT_FALSE(main->close());
        expectTheWindowToWaitForTheSaving();
    }

    test::GatedWorker gate;
    LibraryAsset edited;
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

// Closing the window (its close button, Alt+F4) with an edit not yet saved, no Ctrl+Q before:
// the window stays with "Saving edits...", a new start is shown it, and the program ends once
// the edit is saved.
TEST_F(QuitWhileSavingTest, ClosingTheWindowWithAnUnsavedEditWaitsForItsSaving) {
    startWithAnEdit();
    gate.shut();
    MainWindow* main = app->mainWindow();
    const test::ProgramRun run = test::runProgram(
        *app,
        [&] {
            EXPECT_FALSE(main->close());
            expectTheWindowToWaitForTheSaving();
            gate.open();
        },
        20000);
    EXPECT_TRUE(run.endedByItself);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_FALSE(app->composition()->hasUnfinishedEdits());
}

// The start-up repair of an edit the last run left unsaved, waiting for its render (the worker is
// shut): the window still paints and answers a new start. Qt's painting splits a large fill over
// Qt's own thread pool and waits for it, and on one core that pool has a single thread, so the
// repair's wait must never be parked there.
TEST_F(QuitWhileSavingTest, WhileTheRepairWaitsForARenderTheWindowPaintsAndAnswersANewStart) {
    startWithAnEdit();
    // Develop: its canvas is a large card with rounded corners, drawn through Qt's pool.
    app->composition()->appStore()->setAppMode(AppMode::develop);
    ASSERT_TRUE(test::waitUntil([&] { return app->mainWindow()->findChild<DevelopCanvasView*>() != nullptr; }));
    QThreadPool& qtPool = *QThreadPool::globalInstance();
    const int qtThreads = qtPool.maxThreadCount();
    qtPool.setMaxThreadCount(1);
    const auto restore = qScopeGuard([&] { qtPool.setMaxThreadCount(qtThreads); });
    gate.shut();
    StartupCacheIntegrityReport report;
    report.staleEditAssets = {edited};
    const QFuture<QList<ImportProblem>> repaired =
        app->composition()->libraryStore()->repairStartupIntegrityCaches(report);
    ASSERT_TRUE(test::waitUntil([] { return async::waitingPool().activeThreadCount() > 0; }));

    // Only the render's end could end a paint that waited for it; the test opens the worker after
    // a long while if nothing else does.
    std::mutex lock;
    std::condition_variable ended;
    bool testEnded = false;
    std::atomic<bool> openedByTheTest{false};
    std::thread opener([&] {
        std::unique_lock held(lock);
        if (!ended.wait_for(held, std::chrono::seconds(30), [&] { return testEnded; })) {
            openedByTheTest = true;
            gate.open();
        }
    });
    std::future<bool> asked = askAsANewStart();
    app->mainWindow()->repaint();
    EXPECT_FALSE(openedByTheTest) << "the paint waited for the repair's render";
    EXPECT_TRUE(shownTheWindow(asked));
    EXPECT_TRUE(gate.isShut());
    EXPECT_FALSE(repaired.isFinished());
    {
        const std::lock_guard held(lock);
        testEnded = true;
        ended.notify_all();
    }
    opener.join();

    gate.open();
    ASSERT_TRUE(test::waitUntil([&] { return repaired.isFinished(); }, 60000));
    EXPECT_TRUE(repaired.result().isEmpty());
}

} // namespace
