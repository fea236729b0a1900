// Closing the program and starting it again over the same data folder, and a start over a
// damaged catalog file.
#include "E2ETestSupport.h"

#include "app/AppComposition.h"
#include "app/AppRootView.h"
#include "app/MainWindow.h"
#include "app/RootView.h"
#include "app/StartupContentHost.h"
#include "app/StartupErrorView.h"
#include "app/StoreQuestionPresenter.h"
#include "app/TavrinAppMain.h"
#include "catalog/StorageLayout.h"
#include "develop/DevelopStore.h"
#include "fixtures/ExifFixtures.h"
#include "fixtures/ImageFixtures.h"
#include "import/ImportService.h"
#include "develop/ui/DevelopAdjustmentRowView.h"
#include "develop/ui/DevelopModeView.h"
#include "learn/ui/CreativeProfilesTab.h"
#include "learn/ui/LearnModeView.h"
#include "learn/workflow/LearnStore.h"
#include "library/AppStore.h"
#include "library/AssetsStore.h"
#include "library/LibraryStore.h"
#include "library/ReviewStore.h"
#include "library/StartupCacheIntegrityCheck.h"
#include "rendering/BackgroundWorker.h"
#include "review/GridModeView.h"
#include "widgets/TavrinSlider.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QAbstractButton>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

using namespace tavrin;
using namespace tavrin::e2e;

namespace {

// Adds to E2ETest only a lookup of Develop's exposure row; launch, restart, composition and the
// status helpers are E2ETest's.
class Restart : public E2ETest {
protected:
    // Returns null while Develop is not the shown view or its rows are not built yet, so callers
    // poll it inside waitUntil and dereference it only after that succeeds.
    DevelopAdjustmentRowView* exposureRow() const {
        DevelopModeView* develop = shown<DevelopModeView>();
        if (develop == nullptr) {
            return nullptr;
        }
        // findChildren searches recursively, so the row is found however deeply the panel nests
        // it.
        for (DevelopAdjustmentRowView* row : develop->findChildren<DevelopAdjustmentRowView*>()) {
            if (row->field() == DevelopAdjustmentField::exposureEV) {
                return row;
            }
        }
        return nullptr;
    }
};

// State saved in one run (the imported library, a Develop exposure edit, a Learn profile, and
// Learn as the current mode) must all come back when the program starts again over the same data
// folder.
TEST_F(Restart, TheNextStartShowsTheSameLibraryModeLearnDocumentAndAdjustments) {
    const QString photos = QDir(home.path()).filePath(QStringLiteral("Photos"));
    const QStringList names = writePhotoLibrary(photos, 2, false);
    launch();
    importThroughMenu(photos, static_cast<int>(names.size()));
    // The grid's names are captured before the restart so their order can be compared afterwards.
    const QStringList library = visibleNames();

    // An edit in Develop, saved.
    const std::optional<LibraryAsset> raw = visibleAsset(QStringLiteral("DSC_0200.DNG"));
    ASSERT_TRUE(raw.has_value());
    // Selecting the photo in Review is what gives Develop an asset to load.
    clickCard(raw->id);
    ASSERT_TRUE(test::waitUntil([&] { return composition().reviewStore()->selectedAssetID() == raw->id; }));
    switchMode(AppMode::develop);
    DevelopStore* develop = composition().developStore();
    // Waits for both the row and the end of the adjustments load, so the click below acts on the
    // loaded panel.
    ASSERT_TRUE(test::waitUntil([&] { return exposureRow() != nullptr && !develop->isLoadingDevelopAdjustments(); },
                                kWorkTimeoutMs));
    TavrinSlider& slider = exposureRow()->slider();
    // A click at three quarters of the slider's width gives a positive exposure; the exact value
    // is read back from the store rather than assumed, and the restart check compares against it.
    QTest::mouseClick(&slider, Qt::LeftButton, {}, QPoint(slider.width() * 3 / 4, slider.height() / 2));
    const double exposure = develop->developAdjustments().exposureEV;
    ASSERT_GT(exposure, 0);
    // The saved status means the edit reached storage before the program is closed.
    ASSERT_TRUE(waitForStatus([](const QString& text) { return text == QStringLiteral("Develop adjustments saved"); }))
        << status().toStdString();

    // A Learn profile, created in Learn, which is the mode the program is left in.
    switchMode(AppMode::learn);
    // openLearnSection returns a plain widget; the cast gives null if the section is not a
    // CreativeProfilesTab, which the next assert catches.
    auto* profiles = qobject_cast<CreativeProfilesTab*>(openLearnSection(LearnSection::profiles));
    ASSERT_NE(profiles, nullptr);
    LearnStore* learn = composition().learnStore();
    // The form is used only after Learn has finished loading.
    ASSERT_TRUE(test::waitUntil([&] { return learn->loadState() == LearnStore::LoadState::loaded; }, kWorkTimeoutMs));
    QTest::keyClicks(profiles->nameField(), QStringLiteral("Coast look"));
    QTest::mouseClick(profiles->createButton(), Qt::LeftButton);
    // The profile is checked right after the click, with no wait.
    ASSERT_EQ(learn->profiles().size(), 1);
    const LearnProfile profile = learn->profiles().constFirst();
    EXPECT_EQ(profile.name, QStringLiteral("Coast look"));
    // Waits until Learn's saving is idle so the profile is written before the program closes.
    ASSERT_TRUE(test::waitUntil([&] { return learn->isSavingIdle(); }, kWorkTimeoutMs));

    // Closed and started again over the same folder.
    restart();
    AppComposition& again = composition();
    // The mode is checked both in the store and in what the window shows.
    EXPECT_EQ(again.appStore()->appMode(), AppMode::learn);
    EXPECT_EQ(root->content()->shownMode(), AppMode::learn);
    EXPECT_EQ(status(), QStringLiteral("Preview ready"));
    EXPECT_EQ(again.assetsStore()->totalLibraryAssetCount(), names.size());
    EXPECT_EQ(visibleNames(), library);
    EXPECT_FALSE(again.libraryStore()->folderTree().isEmpty());
    LearnStore* learnAgain = again.learnStore();
    ASSERT_TRUE(test::waitUntil([&] { return learnAgain->loadState() == LearnStore::LoadState::loaded; },
                                kWorkTimeoutMs));
    ASSERT_EQ(learnAgain->profiles().size(), 1);
    EXPECT_EQ(learnAgain->profiles().constFirst().id, profile.id);
    EXPECT_EQ(learnAgain->profiles().constFirst().name, profile.name);

    // The edit is still the photo's: Develop loads it back into the panel.
    switchMode(AppMode::review);
    clickCard(raw->id);
    ASSERT_TRUE(test::waitUntil([&] { return again.reviewStore()->selectedAssetID() == raw->id; }));
    switchMode(AppMode::develop);
    DevelopStore* developAgain = again.developStore();
    // The wait includes the exposure value, so it passes only once the stored value, not an
    // initial one, has loaded.
    ASSERT_TRUE(test::waitUntil(
        [&] {
            return exposureRow() != nullptr && !developAgain->isLoadingDevelopAdjustments() &&
                   developAgain->developAdjustments().exposureEV == exposure;
        },
        kWorkTimeoutMs));
    // The slider holds the value too, so the panel was refreshed and not only the store.
    EXPECT_DOUBLE_EQ(exposureRow()->slider().value(), exposure);
}

// A start after an interrupted import removes leftover temporary files, raises the integrity
// alert, and its repair fills in the placeholder row.
TEST_F(Restart, AnImportStoppedByAKillIsRepairedAtTheNextStart) {
    const QString photos = QDir(home.path()).filePath(QStringLiteral("Photos"));
    const QStringList names = writePhotoLibrary(photos, 2, false);
    launch();
    importThroughMenu(photos, static_cast<int>(names.size()));
    // root is cleared together with app so nothing later reaches into the destroyed window.
    app.reset();
    root = nullptr;

    // Killed while a new photo was imported: its row is there as a placeholder, without its
    // metadata or cache files, and the files being written lie half-done beside their places.
    const QString added = QDir(photos).filePath(QStringLiteral("Coast/IMG_777.jpg"));
    // The new photo is written after the first run's import, so only the placeholder row written
    // below records it.
    ASSERT_TRUE(fixtures::writeJPEG(added, samplePicture(7, 192, 128)));
    fixtures::ExifFields fields;
    fields.make = QStringLiteral("FUJIFILM");
    fields.model = QStringLiteral("X-T5");
    fields.dateTimeOriginal = QStringLiteral("2024:05:20 10:00:00");
    fixtures::writeExif(added, fields);
    const LibraryAsset placeholder = ImportService::makePlaceholderAsset(added);
    {
        // The catalog is opened directly on the app folder's database file; the block closes it
        // before launch opens it again.
        CatalogStore catalog(QDir(home.appDir()).filePath(QStringLiteral("tavrin.sqlite3")));
        catalog.upsertAssets({placeholder});
    }
    // Each half-written name replaces the last four characters of a cache path (".jpg") with
    // ".5e1f.tmp.jpg", so "x.jpg" becomes "x.5e1f.tmp.jpg".
    const QString fullDefinition = fullDefinitionFilePath(placeholder);
    const QString preview = previewFilePath(placeholder);
    const QStringList halfWritten{fullDefinition.left(fullDefinition.size() - 4) + QStringLiteral(".5e1f.tmp.jpg"),
                                  preview.left(preview.size() - 4) + QStringLiteral(".5e1f.tmp.jpg")};
    for (const QString& path : halfWritten) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(4096, 'x'));
        ASSERT_TRUE(file.flush());
        // Each file gets 4096 bytes and a modification time two minutes in the past.
        ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(-120), QFileDevice::FileModificationTime));
    }

    // The next start sweeps the half-written files and asks to repair the row.
    launch();
    LibraryStore* library = composition().libraryStore();
    // The alert is raised after startup's own scan, so the test waits for it.
    ASSERT_TRUE(test::waitUntil([&] { return library->showingStartupIntegrityAlert(); }, kWorkTimeoutMs));
    // The single placeholder is counted in both sentences: it lacks preview/thumbnail caches and
    // also the full-definition cache.
    EXPECT_EQ(library->startupIntegrityMessage(),
              QStringLiteral("1 asset(s) are missing preview or thumbnail caches. 1 asset(s) are missing "
                             "full-definition caches."));
    // Checked only after the alert appeared, so the sweep has run by then.
    for (const QString& path : halfWritten) {
        EXPECT_FALSE(QFileInfo::exists(path)) << path.toStdString();
    }
    // The presenter is looked up by the alert's name; its message box appears later, hence the
    // wait.
    StoreQuestionPresenter* alert = root->question(QStringLiteral("startupIntegrityAlert"));
    ASSERT_NE(alert, nullptr);
    ASSERT_TRUE(test::waitUntil([&] { return alert->messageBox() != nullptr; }));
    alert->confirmButton()->click();
    // Waits for any "Cache repair" status, then requires exactly "completed", so a failure status
    // fails here and prints its text.
    ASSERT_TRUE(waitForStatus([](const QString& text) { return text.startsWith(QStringLiteral("Cache repair")); }))
        << status().toStdString();
    EXPECT_EQ(status(), QStringLiteral("Cache repair completed"));

    // The photo is complete now: its metadata, and the files its row names.
    const std::optional<LibraryAsset> repaired = storedAsset(placeholder.id);
    ASSERT_TRUE(repaired.has_value());
    EXPECT_EQ(repaired->cameraMake, QStringLiteral("FUJIFILM"));
    EXPECT_EQ(repaired->width, 192);
    ASSERT_TRUE(repaired->thumbnailPath && repaired->previewPath);
    EXPECT_TRUE(QFileInfo::exists(*repaired->thumbnailPath));
    EXPECT_TRUE(QFileInfo::exists(*repaired->previewPath));
    EXPECT_TRUE(QFileInfo::exists(fullDefinitionFilePath(*repaired, false)));
    EXPECT_TRUE(test::waitUntil([&] { return visibleAsset(QStringLiteral("IMG_777.jpg")).has_value(); }, kWorkTimeoutMs));

    // And the start after it finds nothing more to repair.
    restart();
    const std::optional<StartupCacheIntegrityReport> again = onCatalog([](CatalogStore& catalog) {
        return StartupCacheIntegrityCheck::scanCatalogCacheIntegrity(catalog, BackgroundWorker::shared());
    });
    EXPECT_FALSE(again.has_value());
}

// A catalog with a destroyed header stops the start with the error view and no composition, and
// the file and app folder stay byte for byte as they were.
TEST_F(Restart, AStartOverADamagedCatalogShowsTheErrorAndLeavesTheFileAsItWas) {
    const QString photos = QDir(home.path()).filePath(QStringLiteral("Photos"));
    const QStringList names = writePhotoLibrary(photos, 1, false);
    launch();
    importThroughMenu(photos, static_cast<int>(names.size()));
    app.reset();
    root = nullptr;

    // The catalog's header overwritten, as a disk fault or a stray write would leave it.
    const QString catalogPath = QDir(home.appDir()).filePath(QStringLiteral("tavrin.sqlite3"));
    QFile catalog(catalogPath);
    ASSERT_TRUE(catalog.open(QIODevice::ReadWrite));
    // An SQLite database begins with a 100-byte header, so these 100 bytes replace all of it.
    ASSERT_EQ(catalog.write(QByteArray(100, 'x')), 100);
    catalog.close();
    // The damaged bytes and the folder's file list are captured for comparison after the failed
    // start.
    const QByteArray damaged = fileBytes(catalogPath);
    const QStringList folderBefore = QDir(home.appDir()).entryList(QDir::Files, QDir::Name);

    // The app is built directly from the test environment instead of through launch().
    app = std::make_unique<TavrinAppMain>([this] { return environment.build(); });
    app->showMainWindow();
    ASSERT_TRUE(test::waitUntil([&] { return app->startupErrorMessage().has_value(); }, kWorkTimeoutMs));
    EXPECT_EQ(app->composition(), nullptr);
    StartupErrorView* error = app->mainWindow()->contentHost()->errorView();
    ASSERT_NE(error, nullptr);
    // The title label is found by its object name.
    EXPECT_EQ(error->findChild<QLabel*>(QStringLiteral("startupErrorTitle"))->text(), QStringLiteral("Unable to start Tavrin"));
    EXPECT_FALSE(error->message().isEmpty());
    EXPECT_EQ(error->message(), *app->startupErrorMessage());
    // The app is closed before comparing, so anything written while shutting down would also show.
    app.reset();
    EXPECT_EQ(fileBytes(catalogPath), damaged);
    // An unchanged file list means no journal, backup or new catalog was left beside the damaged
    // file.
    EXPECT_EQ(QDir(home.appDir()).entryList(QDir::Files, QDir::Name), folderBefore);
}

} // namespace
