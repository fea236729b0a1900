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
#include "library/ReviewStore.h"
#include "review/GridModeView.h"
#include "review/ReviewView.h"
#include "widgets/TavrinSlider.h"

#include <QDir>
#include <QTest>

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

} // namespace
