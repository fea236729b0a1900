// The road of one develop edit: Ctrl+2 over a selected RAW file, a slider moved by the mouse, the
// canvas and histogram following, the save and the asset's cache files written again.
#include "E2ETestSupport.h"

#include "app/AppComposition.h"
#include "app/TavrinAppMain.h"
#include "develop/DevelopRenderSession.h"
#include "develop/DevelopStore.h"
#include "develop/ui/DevelopAdjustmentRowView.h"
#include "develop/ui/DevelopCanvasView.h"
#include "develop/ui/DevelopModeView.h"
#include "develop/ui/DevelopSidebarView.h"
#include "fixtures/ImageFixtures.h"
#include "viewer/FullDefinitionZoomView.h"
#include "viewer/RadarMapImage.h"
#include "viewer/ZoomNavigationView.h"
#include "develop/ui/HistogramGraph.h"
#include "develop/ui/HistogramView.h"
#include "library/AppStore.h"
#include "library/LibraryStore.h"
#include "library/ReviewStore.h"
#include "review/GridModeView.h"
#include "review/ReviewView.h"
#include "widgets/TavrinSlider.h"

#include "app/MainWindow.h"
#include "app/SavingEditsView.h"
#include "app/TavrinCommands.h"
#include "catalog/StorageLayout.h"
#include "rendering/BackgroundWorker.h"
#include "rendering/DevelopRenderService.h"

#include <QBuffer>
#include <QDir>
#include <QTest>
#include <cmath>

using namespace tavrin;
using namespace tavrin::e2e;

namespace {

class DevelopRoad : public E2ETest {};

TEST_F(DevelopRoad, ASliderEditRendersSavesAndRegeneratesTheCaches) {
    const QString photos = QDir(home.path()).filePath(QStringLiteral("Photos"));
    const QStringList names = writePhotoLibrary(photos, 2, false);
    launch();
    importThroughMenu(photos, static_cast<int>(names.size()));
    const std::optional<LibraryAsset> raw = visibleAsset(QStringLiteral("DSC_0200.DNG"));
    ASSERT_TRUE(raw.has_value());
    ASSERT_TRUE(raw->thumbnailPath && raw->previewPath);
    const QByteArray thumbnailBefore = fileBytes(*raw->thumbnailPath);
    const QByteArray previewBefore = fileBytes(*raw->previewPath);
    ASSERT_FALSE(thumbnailBefore.isEmpty());
    ASSERT_FALSE(previewBefore.isEmpty());

    // The RAW file selected in the grid, then Ctrl+2.
    clickCard(raw->id);
    ASSERT_TRUE(test::waitUntil([&] { return composition().reviewStore()->selectedAssetID() == raw->id; }));
    QTest::keyClick(review()->grid(), Qt::Key_2, Qt::ControlModifier);
    ASSERT_EQ(composition().appStore()->appMode(), AppMode::develop);
    DevelopModeView* develop = nullptr;
    ASSERT_TRUE(test::waitUntil([&] { return (develop = shown<DevelopModeView>()) != nullptr; }));
    DevelopStore* store = composition().developStore();
    DevelopRenderSession& session = develop->canvas().renderSession();

    // The canvas renders the photo as it is and the histogram is computed from that render.
    ASSERT_TRUE(test::waitUntil(
        [&] {
            return session.asset() && session.asset()->id == raw->id && session.renderedImage().has_value() &&
                   !store->isLoadingDevelopAdjustments() && !store->isRenderingDevelopHistogram() &&
                   !(store->developHistogram() == DevelopHistogram::empty());
        },
        kWorkTimeoutMs));
    EXPECT_FALSE(develop->isShowingEmptyState());
    EXPECT_FALSE(develop->histogram().graph().isShowingUnavailableText());
    const QImage renderedBefore = session.renderedImage()->image;
    const DevelopHistogram histogramBefore = store->developHistogram();
    const int rendersBefore = session.submittedRenderCount();

    // Exposure dragged up with the mouse: a click three quarters along its slider.
    DevelopAdjustmentRowView* exposure = nullptr;
    for (DevelopAdjustmentRowView* row : develop->findChildren<DevelopAdjustmentRowView*>()) {
        if (row->field() == DevelopAdjustmentField::exposureEV) {
            exposure = row;
        }
    }
    ASSERT_NE(exposure, nullptr);
    TavrinSlider& slider = exposure->slider();
    QTest::mouseClick(&slider, Qt::LeftButton, {}, QPoint(slider.width() * 3 / 4, slider.height() / 2));
    const double edited = store->developAdjustments().exposureEV;
    EXPECT_GT(edited, 0);
    EXPECT_EQ(exposure->displayedValueText(), DevelopAdjustmentRowView::valueText(DevelopAdjustmentField::exposureEV, edited));

    // A new render with the edit reaches the canvas, and its histogram replaces the old one.
    ASSERT_TRUE(test::waitUntil(
        [&] {
            return session.submittedRenderCount() > rendersBefore && session.renderedImage() &&
                   session.renderedImage()->image != renderedBefore && !store->isRenderingDevelopHistogram() &&
                   !(store->developHistogram() == histogramBefore);
        },
        kWorkTimeoutMs));
    ASSERT_TRUE(session.shownRequest().has_value());

    // The save, then the thumbnail and preview files written again from the edit.
    ASSERT_TRUE(waitForStatus([](const QString& text) { return text == QStringLiteral("Develop adjustments saved"); }))
        << status().toStdString();
    const std::optional<DevelopAdjustments> stored =
        onCatalog([id = raw->id](CatalogStore& catalog) { return catalog.developAdjustments(id); });
    ASSERT_TRUE(stored.has_value());
    EXPECT_DOUBLE_EQ(stored->exposureEV, edited);
    const std::optional<LibraryAsset> after = storedAsset(raw->id);
    ASSERT_TRUE(after && after->thumbnailPath && after->previewPath);
    EXPECT_NE(fileBytes(*after->thumbnailPath), thumbnailBefore);
    EXPECT_NE(fileBytes(*after->previewPath), previewBefore);
}

TEST_F(DevelopRoad, DraggingTheSidebarZoomMapMovesTheCanvas) {
    const QString photos = QDir(home.path()).filePath(QStringLiteral("Photos"));
    ASSERT_TRUE(QDir().mkpath(photos));
    ASSERT_TRUE(fixtures::writeJPEG(QDir(photos).filePath(QStringLiteral("Wide.jpg")), samplePicture(3, 3000, 2000)));
    launch();
    importThroughMenu(photos, 1);
    const std::optional<LibraryAsset> photo = visibleAsset(QStringLiteral("Wide.jpg"));
    ASSERT_TRUE(photo.has_value());
    clickCard(photo->id);
    ASSERT_TRUE(test::waitUntil([&] { return composition().reviewStore()->selectedAssetID() == photo->id; }));
    switchMode(AppMode::develop);
    DevelopModeView* develop = shown<DevelopModeView>();
    DevelopSidebarView* sidebar = shown<DevelopSidebarView>();
    ASSERT_TRUE(develop && sidebar);
    DevelopStore* store = composition().developStore();
    DevelopRenderSession& session = develop->canvas().renderSession();
    FullDefinitionZoomView& canvas = develop->canvas().zoomView();
    ASSERT_TRUE(test::waitUntil([&] { return session.renderedImage().has_value() && canvas.isVisible(); },
                                kWorkTimeoutMs));

    // Zoomed to 1:1, the map shows the canvas's region; dragging it right moves the canvas right.
    store->setDevelopZoomRatio(1);
    RadarMapImage* map = sidebar->zoomMap().map();
    ASSERT_TRUE(test::waitUntil([&] { return map->viewportIsActive() && map->isVisible(); }));
    ASSERT_TRUE(test::waitUntil([&] { return store->developViewport(photo->id).has_value(); }));
    const QRectF before = canvas.visibleRect();
    const QPoint centre = map->rect().center();
    QTest::mousePress(map, Qt::LeftButton, Qt::NoModifier, centre);
    QTest::mouseMove(map, centre + QPoint(20, 0));
    QTest::mouseRelease(map, Qt::LeftButton, Qt::NoModifier, centre + QPoint(20, 0));
    const std::optional<FullDefinitionViewport> dragged = store->developViewport(photo->id);
    ASSERT_TRUE(dragged.has_value());
    QTRY_VERIFY(canvas.visibleRect().x() > before.x() + 1);
    EXPECT_NEAR(canvas.visibleRect().y(), before.y(), 1);

    // The canvas's own pan keeps the stored region in step and moves nothing back.
    canvas.panBy(QPointF(-30, 0));
    const QRectF panned = canvas.visibleRect();
    QTRY_VERIFY(store->developViewport(photo->id)->normalizedVisibleRect != dragged->normalizedVisibleRect);
    EXPECT_EQ(canvas.visibleRect(), panned);
}

// How far a cached file is from a render, beyond what a JPEG of the caches' quality costs the
// render itself: about 0 when the file shows it.
double distanceBeyondJPEG(const QImage& file, const QImage& render) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    render.convertToFormat(QImage::Format_RGB888).save(&buffer, "JPEG", 90);
    return fixtures::meanChannelDifference(file, render) - fixtures::meanChannelDifference(QImage::fromData(bytes, "JPEG"), render);
}

// A camera file large enough that its renders take a moment, opened in Develop.
class DevelopRawRoad : public E2ETest {
protected:
    LibraryAsset openRawInDevelop() {
        const QString photos = QDir(home.path()).filePath(QStringLiteral("Photos"));
        EXPECT_TRUE(QDir().mkpath(photos));
        EXPECT_TRUE(fixtures::writeDNG(QDir(photos).filePath(QStringLiteral("DSC_0300.DNG")),
                                       fixtures::makePhotoLikePattern(1500, 1000), fixtures::DNGKind::bayerRGGB));
        launch();
        importThroughMenu(photos, 1);
        const std::optional<LibraryAsset> raw = visibleAsset(QStringLiteral("DSC_0300.DNG"));
        EXPECT_TRUE(raw.has_value());
        clickCard(raw->id);
        EXPECT_TRUE(test::waitUntil([&] { return composition().reviewStore()->selectedAssetID() == raw->id; }));
        switchMode(AppMode::develop);
        DevelopModeView* develop = shown<DevelopModeView>();
        EXPECT_NE(develop, nullptr);
        DevelopStore* store = composition().developStore();
        DevelopRenderSession* session = composition().developRenderSession();
        EXPECT_TRUE(test::waitUntil(
            [&] {
                return session->renderedImage().has_value() && !store->isLoadingDevelopAdjustments() &&
                       !session->isPreviewRendering();
            },
            kWorkTimeoutMs));
        return *raw;
    }

    DevelopAdjustmentRowView* exposureRow(DevelopModeView& develop) {
        for (DevelopAdjustmentRowView* row : develop.findChildren<DevelopAdjustmentRowView*>()) {
            if (row->field() == DevelopAdjustmentField::exposureEV) {
                return row;
            }
        }
        return nullptr;
    }
};

// Ctrl+Q a moment after a slider edit: the window says it is saving, and after the restart the
// full-definition file (what Review's 1:1 shows) is the stored edit, not the picture before it.
TEST_F(DevelopRawRoad, QuittingRightAfterAnEditKeepsTheEditInTheFullDefinitionFile) {
    const LibraryAsset raw = openRawInDevelop();
    const QImage before(fullDefinitionFilePath(raw, false));
    ASSERT_FALSE(before.isNull());
    DevelopModeView* develop = shown<DevelopModeView>();
    DevelopAdjustmentRowView* exposure = exposureRow(*develop);
    ASSERT_NE(exposure, nullptr);
    TavrinSlider& slider = exposure->slider();
    QTest::mouseClick(&slider, Qt::LeftButton, {}, QPoint(slider.width() * 7 / 8, slider.height() / 2));
    ASSERT_GT(composition().developStore()->developAdjustments().exposureEV, 1);

    const DevelopAdjustments edited = composition().developStore()->developAdjustments();

    app->commands()->action(TavrinCommands::Command::quit)->trigger();
    ASSERT_TRUE(app->isQuitting());
    ASSERT_NE(app->mainWindow()->savingEditsView(), nullptr);
    EXPECT_TRUE(app->mainWindow()->savingEditsView()->isVisible());
    // The program ends; what it leaves on disk is looked at before anything else can run.
    app.reset();
    root = nullptr;
    const QImage written(fullDefinitionFilePath(raw, false));
    DevelopRenderService renders(BackgroundWorker::shared());
    const QImage expected = renders.renderImage(raw, edited, false, false).image;
    EXPECT_LT(distanceBeyondJPEG(written, expected), 2);
    EXPECT_GT(distanceBeyondJPEG(before, expected), 10);

    // The next start has the edit and nothing to repair.
    launch();
    const std::optional<DevelopAdjustments> stored =
        onCatalog([id = raw.id](CatalogStore& catalog) { return catalog.developAdjustments(id); });
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(*stored, edited);
    EXPECT_FALSE(composition().libraryStore()->startupIntegrityReport().has_value());
}

// A drag with every adjustment set: the frames on the canvas never go back to an older value,
// and the cached files are not regenerated before the full picture of the released value is on
// the canvas.
TEST_F(DevelopRawRoad, ADragNeverShowsAnOlderFrameAndTheFilesWaitForTheFinalPicture) {
    const LibraryAsset raw = openRawInDevelop();
    DevelopStore* store = composition().developStore();
    DevelopRenderSession* session = composition().developRenderSession();
    for (const DevelopAdjustmentField field :
         {DevelopAdjustmentField::contrast, DevelopAdjustmentField::highlights, DevelopAdjustmentField::shadows,
          DevelopAdjustmentField::clarity, DevelopAdjustmentField::luminanceNoiseReduction,
          DevelopAdjustmentField::angleDegrees}) {
        store->setAdjustmentValue(field, 12);
    }
    ASSERT_TRUE(waitForStatus([](const QString& text) { return text == QStringLiteral("Develop adjustments saved"); }));
    ASSERT_TRUE(test::waitUntil([&] { return !session->isPreviewRendering(); }, kWorkTimeoutMs));
    const int regenerationsBefore = store->startedRegenerationCount();

    struct Shown {
        double exposure;
        bool full;
        int regenerations;
    };
    QList<Shown> shownFrames;
    QObject watching; // ends the recording with the test's own variables
    QObject::connect(session, &DevelopRenderSession::renderedImageChanged, &watching, [&] {
        if (session->shownRequest()) {
            shownFrames.append({session->shownRequest()->adjustments.exposureEV,
                                session->shownRequest()->maximumSize.isEmpty(), store->startedRegenerationCount()});
        }
    });
    store->beginAdjustmentDrag();
    for (int step = 1; step <= 12; ++step) {
        store->setAdjustmentValue(DevelopAdjustmentField::exposureEV, 0.1 * step);
        if (step % 4 == 0) {
            // A hand pauses now and then: a frame reaches the canvas.
            const qsizetype frames = shownFrames.size();
            ASSERT_TRUE(test::waitUntil([&] { return shownFrames.size() > frames; }, kWorkTimeoutMs));
        }
    }
    store->endAdjustmentDrag();
    // The edit is stored at once (as when the selection moves on), while the full picture of the
    // released value is still being rendered.
    store->flushPendingSave();
    ASSERT_TRUE(test::waitUntil(
        [&] { return !shownFrames.isEmpty() && shownFrames.last().full && !session->isPreviewRendering(); },
        kWorkTimeoutMs));
    ASSERT_TRUE(test::waitUntil([&] { return store->startedRegenerationCount() > regenerationsBefore; },
                                kWorkTimeoutMs));

    for (qsizetype i = 1; i < shownFrames.size(); ++i) {
        EXPECT_GE(shownFrames[i].exposure, shownFrames[i - 1].exposure) << "frame " << i << " went back";
    }
    EXPECT_DOUBLE_EQ(shownFrames.last().exposure, 1.2);
    for (const Shown& frame : std::as_const(shownFrames)) {
        EXPECT_EQ(frame.regenerations, regenerationsBefore) << "a regeneration started before the final picture";
    }
    ASSERT_TRUE(waitForStatus([](const QString& text) { return text == QStringLiteral("Develop adjustments saved"); }));
}

} // namespace
