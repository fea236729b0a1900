// A photo opened in the preview while its import still writes the pictures: whatever the moment,
// the pane shows the best picture there is or that it is loading, never an error or the name of a
// cache file.
#include "E2ETestSupport.h"

#include "app/AppComposition.h"
#include "app/TavrinAppMain.h"
#include "app/TavrinCommands.h"
#include "fixtures/ImageFixtures.h"
#include "library/ImportStore.h"
#include "library/ReviewStore.h"
#include "review/GridKeyCommandCatcher.h"
#include "review/GridModeView.h"
#include "review/PreviewModeView.h"
#include "review/ReviewPreviewView.h"
#include "review/ReviewPreviewViewContent.h"
#include "viewer/FullDefinitionZoomView.h"
#include "widgets/KeyCommandCatcher.h"

#include <QDir>
#include <QTest>

using namespace tavrin;
using namespace tavrin::e2e;

namespace {

class ImportPreview : public E2ETest {};

// Photos a camera turns (an EXIF orientation): their full-size files are written last, after
// every thumbnail and preview, so the preview opens long before they are there.
QStringList writeTurnedPhotos(const QString& folder, int count) {
    QDir().mkpath(folder);
    QStringList names;
    for (int index = 0; index < count; ++index) {
        const QString name = QStringLiteral("DSCF%1.JPG").arg(1000 + index);
        EXPECT_TRUE(fixtures::writeJPEG(QDir(folder).filePath(name), samplePicture(index, 1200, 800), 6, 90));
        names.append(name);
    }
    return names;
}

TEST_F(ImportPreview, APhotoOpenedRightAfterTheImportStartsNeverShowsAnError) {
    const QString photos = QDir(home.path()).filePath(QStringLiteral("Turned"));
    const int count = static_cast<int>(writeTurnedPhotos(photos, 24).size());
    launch();
    AppComposition& running = composition();
    ReviewStore& reviewStore = *running.reviewStore();

    chosenImportFolder = photos;
    app->commands()->action(TavrinCommands::Command::importPhotos)->trigger();
    // Return in the grid as soon as the import's first photo is there and selected.
    ASSERT_TRUE(test::waitUntil([&] { return !visibleAssets().isEmpty() && reviewStore.selectedAssetID().has_value(); },
                                kWorkTimeoutMs));
    ASSERT_TRUE(running.importStore()->activeImportSessions() > 0) << "the import ended before the preview opened";
    GridModeView* grid = shown<GridModeView>();
    ASSERT_NE(grid, nullptr);
    QTest::keyClick(grid->keyCatcher(), Qt::Key_Return);
    PreviewModeView* preview = nullptr;
    ASSERT_TRUE(test::waitUntil([&] { return (preview = shown<PreviewModeView>()) != nullptr && preview->previewView(); }));
    ReviewPreviewViewContent& pane = preview->previewView()->content();

    // Every text the pane shows from now on, and whether it ever showed a picture.
    QStringList texts;
    const auto record = [&] {
        if (pane.showsStatus() && (texts.isEmpty() || texts.last() != pane.statusText())) {
            texts.append(pane.statusText());
        }
    };
    record();
    QObject::connect(&pane, &ReviewPreviewViewContent::displayChanged, &pane, record);

    // Steps through the photos while they are written, each until it shows its picture, then
    // back at once.
    const auto showsPicture = [&] { return !pane.displayedImage().isNull(); };
    for (int step = 0; step < 6; ++step) {
        QTest::keyClick(&preview->keyCatcher(), Qt::Key_Right);
        EXPECT_TRUE(test::waitUntil(showsPicture, kWorkTimeoutMs)) << pane.statusText().toStdString();
    }
    for (int step = 0; step < 6; ++step) {
        QTest::keyClick(&preview->keyCatcher(), Qt::Key_Left);
    }
    ASSERT_TRUE(waitForStatus([&](const QString& text) { return text.startsWith(QStringLiteral("Imported ")); }))
        << status().toStdString();
    EXPECT_EQ(status(), QStringLiteral("Imported %1 assets").arg(count));
    // Once everything is written the photo shows its full-size picture.
    EXPECT_TRUE(test::waitUntil([&] { return pane.zoomView() != nullptr && pane.zoomView()->isVisible(); }, kWorkTimeoutMs));
    record();

    const QStringList calm = {QStringLiteral("Loading Preview..."), QStringLiteral("FD image loading..."),
                              QStringLiteral("Generating Full Definition...")};
    for (const QString& text : std::as_const(texts)) {
        EXPECT_TRUE(calm.contains(text)) << text.toStdString();
    }
    EXPECT_FALSE(pane.showsStatus()) << pane.statusText().toStdString();
}

} // namespace
