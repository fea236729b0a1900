/*
 * Helpers for end-to-end tests that drive the whole application. They write fixture photo folders,
 * start the program with file and export choosers answered in code, and then work it through menu
 * commands, keyboard shortcuts and mouse clicks on grid cards. Results are read back from the
 * status message, the visible asset list and the catalog. launch() must run before any helper that
 * reaches the composition or its views, and restart() ends the running program before starting a
 * new one.
 */
#include "E2ETestSupport.h"

#include "app/AppComposition.h"
#include "app/AppRootView.h"
#include "app/MainWindow.h"
#include "app/RootView.h"
#include "app/TavrinAppMain.h"
#include "app/TavrinCommands.h"
#include "fixtures/ExifFixtures.h"
#include "fixtures/ImageFixtures.h"
#include "learn/ui/LearnModeView.h"
#include "learn/ui/LearnSectionSidebarItem.h"
#include "learn/ui/LearnSectionView.h"
#include "learn/ui/LearnSidebarView.h"
#include "library/AppStore.h"
#include "library/AssetsStore.h"
#include "library/ImportStore.h"
#include "library/ReviewActions.h"
#include "library/ReviewStore.h"
#include "review/AssetGridModel.h"
#include "review/AssetGridView.h"
#include "review/GridModeView.h"
#include "review/ReviewInspectorView.h"
#include "review/ReviewSidebarView.h"
#include "review/ReviewView.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPainter>
#include <QTest>

namespace tavrin::e2e {

// Returns an empty string when the sample file is missing, so callers skip the CR2 rather than
// failing.
QString canonSamplePath() {
    const QString path = QStringLiteral("/usr/share/doc/rawtran/IMG_5952.CR2");
    return QFile::exists(path) ? path : QString();
}

// Draws a diagonal two-colour gradient with a lighter rectangle on top. Its hues depend on `index`
// modulo 360; for index 1 they are 47 and 167, and the rectangle's hue is 83. For 192x128 the
// rectangle is (48,32,64,42).
QImage samplePicture(int index, int width, int height) {
    QImage image(width, height, QImage::Format_RGB888);
    QPainter painter(&image);
    QLinearGradient ground(0, 0, width, height);
    ground.setColorAt(0, QColor::fromHsv((index * 47) % 360, 90, 200));
    ground.setColorAt(1, QColor::fromHsv((index * 47 + 120) % 360, 140, 70));
    painter.fillRect(image.rect(), ground);
    painter.fillRect(QRect(width / 4, height / 4, width / 3, height / 3), QColor::fromHsv((index * 83) % 360, 200, 230));
    return image;
}

// Writes the JPEGs into folder/Coast and one DNG into folder/Raw, and returns only the file names
// in the order they were written. For jpegCount 3 the result is Harbour_100.jpg, IMG_101.jpg,
// IMG_102.jpg, DSC_0200.DNG.
QStringList writePhotoLibrary(const QString& folder, int jpegCount, bool withCanonSample) {
    QStringList names;
    const QString jpegs = QDir(folder).filePath(QStringLiteral("Coast"));
    const QString raws = QDir(folder).filePath(QStringLiteral("Raw"));
    QDir().mkpath(jpegs);
    QDir().mkpath(raws);
    for (int index = 0; index < jpegCount; ++index) {
        const QString name = index == 0 ? QStringLiteral("Harbour_%1.jpg").arg(100 + index)
                                        : QStringLiteral("IMG_%1.jpg").arg(100 + index);
        const QString path = QDir(jpegs).filePath(name);
        EXPECT_TRUE(fixtures::writeJPEG(path, samplePicture(index, 192, 128)));
        fixtures::ExifFields fields;
        fields.make = QStringLiteral("FUJIFILM");
        // Even indexes get one camera model and odd ones the other, so the camera facts differ
        // between photos.
        fields.model = index % 2 == 0 ? QStringLiteral("X-T5") : QStringLiteral("X100V");
        fields.dateTimeOriginal = QStringLiteral("2024:05:%1 10:00:00").arg(index + 1, 2, 10, QLatin1Char('0'));
        fields.iso = 200;
        // Exif rationals are given as numerator/denominator pairs, here 28/10 and 1/250.
        fields.fNumber = std::make_pair(28, 10);
        fields.exposureTime = std::make_pair(1, 250);
        fixtures::writeExif(path, fields);
        names.append(name);
    }
    const QString dng = QStringLiteral("DSC_0200.DNG");
    EXPECT_TRUE(fixtures::writeDNG(QDir(raws).filePath(dng), samplePicture(50, 160, 120), fixtures::DNGKind::bayerRGGB));
    names.append(dng);
    // The CR2 is added, and named in the result, only when asked for and installed on the machine.
    if (withCanonSample && !canonSamplePath().isEmpty()) {
        EXPECT_TRUE(QFile::copy(canonSamplePath(), QDir(raws).filePath(QStringLiteral("IMG_5952.CR2"))));
        names.append(QStringLiteral("IMG_5952.CR2"));
    }
    return names;
}

// An unreadable file yields an empty array, which the tests treat as a failure through their
// non-empty checks.
QByteArray fileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

E2ETest::~E2ETest() = default;

void E2ETest::launch() {
    start();
    ASSERT_NE(app->composition(), nullptr);
    // The choosers must be in place before any import or export command is triggered.
    injectPanels();
    // The menu shortcuts act in the window in front.
    app->mainWindow()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(app->mainWindow()));
}

void E2ETest::restart() {
    // The old program is destroyed before the new one starts, and `root` is cleared so nothing
    // points into the ended one.
    app.reset();
    root = nullptr;
    launch();
}

void E2ETest::injectPanels() {
    // The panels a user would answer; nothing opens a dialog.
    composition().importStore()->setFolderChooser([this]() -> std::optional<QString> {
        // An empty folder answers like a cancelled dialog.
        if (chosenImportFolder.isEmpty()) {
            return std::nullopt;
        }
        return chosenImportFolder;
    });
    composition().reviewActions()->setExportDestinationChooser([this](const QString& suggested) -> std::optional<QString> {
        // Every suggested name is recorded, even when the answer is a cancel.
        suggestedExportNames.append(suggested);
        if (chosenExportPath.isEmpty()) {
            return std::nullopt;
        }
        return chosenExportPath;
    });
}

AppComposition& E2ETest::composition() const { return *app->composition(); }

std::shared_ptr<CatalogStore> E2ETest::environmentCatalog() const { return composition().environment().catalogStore; }

ReviewView* E2ETest::review() const { return shown<ReviewView>(); }
ReviewSidebarView* E2ETest::sidebar() const { return shown<ReviewSidebarView>(); }
ReviewInspectorView* E2ETest::inspector() const { return shown<ReviewInspectorView>(); }

QString E2ETest::status() const { return composition().appStore()->statusMessage(); }

bool E2ETest::waitForStatus(const std::function<bool(const QString&)>& done, int timeoutMs) {
    return test::waitUntil([&] { return done(status()); }, timeoutMs);
}

// The folder is set before the command so that the chooser answers with it. For count 4 the wait
// is for a status starting "Imported 4 assets", and the exact check then flags any extra text.
void E2ETest::importThroughMenu(const QString& folder, int count) {
    chosenImportFolder = folder;
    const QString expected = QStringLiteral("Imported %1 assets").arg(count);
    app->commands()->action(TavrinCommands::Command::importPhotos)->trigger();
    ASSERT_TRUE(waitForStatus([&](const QString& text) { return text.startsWith(expected); })) << status().toStdString();
    EXPECT_EQ(status(), expected);
    // The window's last reload may still be on its way.
    ASSERT_TRUE(test::waitUntil([&] { return visibleAssets().size() >= count; }, kWorkTimeoutMs));
}

void E2ETest::switchMode(AppMode mode) {
    // Review maps to Ctrl+1, develop to Ctrl+2, and any other mode to Ctrl+3.
    const Qt::Key key = mode == AppMode::review ? Qt::Key_1 : mode == AppMode::develop ? Qt::Key_2 : Qt::Key_3;
    QWidget* focus = QApplication::focusWidget() ? QApplication::focusWidget() : app->mainWindow();
    QTest::keyClick(focus, key, Qt::ControlModifier);
    ASSERT_EQ(composition().appStore()->appMode(), mode);
    // The mode changes at once in the store, but the shown content may switch later, so it is
    // waited for.
    ASSERT_TRUE(test::waitUntil([&] { return root->content()->shownMode() == mode; }));
    QCoreApplication::processEvents();
}

LearnModeView* E2ETest::learnView() const { return shown<LearnModeView>(); }

// Clicks the sidebar item whose section matches and returns the section's current view, or nullptr
// when Learn is not shown.
QWidget* E2ETest::openLearnSection(LearnSection section) {
    LearnModeView* learn = learnView();
    EXPECT_NE(learn, nullptr);
    if (learn == nullptr) {
        return nullptr;
    }
    for (LearnSectionSidebarItem* item : learn->sidebar()->items()) {
        if (item->section() == section) {
            QTest::mouseClick(item, Qt::LeftButton);
        }
    }
    EXPECT_EQ(learn->selectedSection(), section);
    QCoreApplication::processEvents();
    return learn->sectionView()->currentView();
}

QList<LibraryAsset> E2ETest::visibleAssets() const { return composition().assetsStore()->visibleAssets(); }

// Sorted so the names can be compared with expected lists whatever order the grid uses.
QStringList E2ETest::visibleNames() const {
    QStringList names;
    for (const LibraryAsset& asset : visibleAssets()) {
        names.append(asset.fileName);
    }
    names.sort();
    return names;
}

// The first visible asset with that file name, or nullopt.
std::optional<LibraryAsset> E2ETest::visibleAsset(const QString& fileName) const {
    for (const LibraryAsset& asset : visibleAssets()) {
        if (asset.fileName == fileName) {
            return asset;
        }
    }
    return std::nullopt;
}

// nullopt when Review is not shown or the asset has no row in the grid model.
std::optional<QRect> E2ETest::cardRect(const QUuid& assetID) const {
    ReviewView* view = review();
    if (view == nullptr) {
        return std::nullopt;
    }
    AssetGridView* grid = view->grid()->gridView();
    const int row = grid->gridModel().rowOf(assetID);
    if (row < 0) {
        return std::nullopt;
    }
    return grid->visualRect(grid->gridModel().index(row));
}

void E2ETest::clickInCard(const QUuid& assetID, const std::function<QPoint(const QRect&)>& where,
                          Qt::KeyboardModifiers modifiers) {
    std::optional<QRect> card;
    // Waits until the card exists, because the grid may still be loading after an import.
    ASSERT_TRUE(test::waitUntil([&] { return (card = cardRect(assetID)).has_value(); }));
    QTest::mouseClick(review()->grid()->gridView()->viewport(), Qt::LeftButton, modifiers, where(*card));
}

void E2ETest::clickCard(const QUuid& assetID, Qt::KeyboardModifiers modifiers) {
    clickInCard(assetID, [](const QRect& card) { return card.center(); }, modifiers);
}

std::optional<LibraryAsset> E2ETest::storedAsset(const QUuid& assetID) {
    return onCatalog([assetID](CatalogStore& catalog) { return catalog.assetByID(assetID); });
}

} // namespace tavrin::e2e
