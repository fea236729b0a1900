#include "review/ReviewPreviewViewContent.h"

#include "review/AssetContextMenuView.h"
#include "viewer/ReviewPreviewLoader.h"
#include "viewer/FullDefinitionZoomView.h"
#include "viewer/ZoomGeometry.h"

#include "ReviewStoresTest.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QNativeGestureEvent>
#include <QPointingDevice>
#include <QSignalSpy>
#include <QWheelEvent>
#include <gtest/gtest.h>
#include <ostream>

namespace tavrin {
namespace {

using namespace std::chrono_literals;

// The area is 1000 × 800; the preview file is 2000 × 1000 (fitted at 0.5, 1000 × 500 on screen)
// and the full-definition file 6000 × 3000 (drawn at 1/6 for the same width).
class PreviewContentTest : public test::ReviewStoresTest {
protected:
    static constexpr QSize previewPixels{2000, 1000};

    explicit PreviewContentTest(QSize fullDefinitionPixels = QSize(6000, 3000)) : fullPixels(fullDefinitionPixels) {
        source.setFileSize(asset, ImageKind::preview, previewPixels);
        source.setFileSize(asset, ImageKind::fullDefinition, fullPixels);
        review.applySelection({asset.id}, asset.id, asset.id);
    }

    ReviewPreviewViewContent& makeContent() {
        content = std::make_unique<ReviewPreviewViewContent>(assets, analysis, previewStore, review, actions, source, asset,
                                                             clock.factory());
        content->resize(1000, 800);
        // A new ratio is drawn at once here; the ease has cases of its own, which turn it on.
        content->setZoomEaseEnabled(false);
        content->show();
        return *content;
    }
    // Completes every waiting decode of `kind` for the asset, with an image or a failure.
    void completeAll(ImageKind kind, bool succeed = true) {
        for (int i = static_cast<int>(source.pending.size()) - 1; i >= 0; --i) {
            if (source.pending[i].kind != kind || source.pending[i].asset.id != asset.id) {
                continue;
            }
            if (!succeed) {
                source.complete(i, std::nullopt);
            } else if (kind == ImageKind::fullDefinition) {
                source.complete(i, test::makeDecoded(fullPixels, QSize(600, 300), Qt::darkGreen));
            } else {
                source.complete(i, test::makeDecoded(previewPixels, QSize(200, 100), Qt::darkBlue));
            }
        }
    }
    // Shows the asset with its preview and, when asked, its full-definition image loaded.
    ReviewPreviewViewContent& showLoaded(bool withFullDefinition) {
        ReviewPreviewViewContent& made = makeContent();
        clock.advance(ReviewPreviewLoader::fullDefinitionRest);
        completeAll(ImageKind::preview);
        if (withFullDefinition) {
            completeAll(ImageKind::fullDefinition);
        }
        return made;
    }
    QSizeF drawnSize() const {
        if (FullDefinitionZoomView* zoom = content->zoomView(); zoom != nullptr && zoom->isVisible()) {
            return zoom->inputs().imageSize * zoom->inputs().displayScale;
        }
        return content->previewImageRect().size();
    }
    std::optional<QRectF> storedViewport() const {
        const std::optional<FullDefinitionViewport> stored = previewStore.fullDefinitionViewport(asset.id);
        return stored ? std::optional<QRectF>(stored->normalizedVisibleRect) : std::nullopt;
    }
    void sendToZoomView(QEvent& event) { QApplication::sendEvent(content->zoomView()->viewport(), &event); }
    void altWheel(QPoint angleDelta) {
        QWheelEvent event(QPointF(500, 400), QPointF(500, 400), QPoint(), angleDelta, Qt::NoButton, Qt::AltModifier,
                          Qt::NoScrollPhase, false);
        sendToZoomView(event);
    }
    void pinch(Qt::NativeGestureType type, double value = 0) {
        QNativeGestureEvent event(type, QPointingDevice::primaryPointingDevice(), 2, QPointF(500, 400),
                                  QPointF(500, 400), QPointF(500, 400), value, QPointF());
        sendToZoomView(event);
    }

    const QSize fullPixels;
    LibraryAsset asset = test::makeAsset(QStringLiteral("IMG_1.JPG"));
    std::unique_ptr<ReviewPreviewViewContent> content;
};

TEST_F(PreviewContentTest, TheZoomRatioSetsTheChannelTheZoomScaleAndTheDrawnSize) {
    const double base = 0.5 * 2000.0 / 6000.0;
    struct Case {
        const char* name;
        bool fullDefinitionLoaded;
        double ratio;
        ChannelPreviewState state;
        double zoomScale;
        QSizeF drawn;
    };
    const Case cases[] = {
        {"preview only, fitted", false, 0, ChannelPreviewState::preview, 0.5, QSizeF(1000, 500)},
        // Until the full-definition image is there the preview stays at its fit.
        {"preview only, zoomed", false, 0.5, ChannelPreviewState::fullDefinition, 0.75, QSizeF(1000, 500)},
        // Ratio 0 with both images: the full-definition image at exactly the fitted preview's size.
        {"both, fitted", true, 0, ChannelPreviewState::preview, 0.5, QSizeF(1000, 500)},
        {"both, half way", true, 0.5, ChannelPreviewState::fullDefinition, base + 0.5 * (1 - base),
         QSizeF(6000, 3000) * (base + 0.5 * (1 - base))},
        {"both, 1:1", true, 1, ChannelPreviewState::fullDefinition, 1.0, QSizeF(6000, 3000)},
        {"both, beyond 1:1", true, 7, ChannelPreviewState::fullDefinition, 1.0, QSizeF(6000, 3000)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        showLoaded(c.fullDefinitionLoaded);
        previewStore.setChannelZoomRatio(c.ratio);
        EXPECT_EQ(previewStore.channelPreviewState(), c.state);
        EXPECT_NEAR(previewStore.channelZoomScale(), c.zoomScale, 1e-9);
        const QSizeF drawn = drawnSize();
        EXPECT_NEAR(drawn.width(), c.drawn.width(), 1e-6);
        EXPECT_NEAR(drawn.height(), c.drawn.height(), 1e-6);
        FullDefinitionZoomView* zoom = content->zoomView();
        EXPECT_EQ(zoom != nullptr && zoom->isVisible(), c.fullDefinitionLoaded);
        if (c.fullDefinitionLoaded) {
            EXPECT_EQ(zoom->inputs().image.size(), QSize(600, 300)) << "the full-definition image is drawn";
            EXPECT_DOUBLE_EQ(zoom->inputs().maximumZoomScale, 1.0);
            EXPECT_NEAR(zoom->inputs().minimumZoomScale, c.state == ChannelPreviewState::preview ? 0.5 : base, 1e-9);
        }
    }
}

TEST_F(PreviewContentTest, AltWheelAndPinchChangeTheRatio) {
    showLoaded(true);
    previewStore.setChannelZoomRatio(0);
    struct Step {
        const char* name;
        QPoint angleDelta;
        double ratio;
        ChannelPreviewState state;
    };
    const Step steps[] = {
        {"one step up, whatever its size", QPoint(0, 15), 0.03, ChannelPreviewState::fullDefinition},
        {"one step down", QPoint(0, -480), 0.0, ChannelPreviewState::preview},
        {"a step down at 0 stays there", QPoint(0, -120), 0.0, ChannelPreviewState::preview},
        {"no delta does nothing", QPoint(0, 0), 0.0, ChannelPreviewState::preview},
        {"a purely horizontal step counts", QPoint(120, 0), 0.03, ChannelPreviewState::fullDefinition},
        {"the vertical part wins", QPoint(120, -120), 0.0, ChannelPreviewState::preview},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        altWheel(step.angleDelta);
        EXPECT_NEAR(previewStore.channelZoomRatio(), step.ratio, 1e-9);
        EXPECT_EQ(previewStore.channelPreviewState(), step.state);
    }
    EXPECT_EQ(content->zoomView()->scrollOrigin(), QPointF(0, 0)) << "Alt+wheel never pans";

    // A pinch far beyond either bound asks for exactly that bound: ratio 1, then ratio 0.
    pinch(Qt::BeginNativeGesture);
    pinch(Qt::ZoomNativeGesture, 20);
    EXPECT_DOUBLE_EQ(previewStore.channelZoomRatio(), 1.0);
    EXPECT_EQ(previewStore.channelPreviewState(), ChannelPreviewState::fullDefinition);
    pinch(Qt::ZoomNativeGesture, -0.999);
    EXPECT_DOUBLE_EQ(previewStore.channelZoomRatio(), 0.0);
    EXPECT_EQ(previewStore.channelPreviewState(), ChannelPreviewState::preview);
    pinch(Qt::EndNativeGesture);
}

// Where a change of ratio leaves the screen and the stored viewport.
struct ZoomLanding {
    double zoomScale = 0;
    double displayScale = 0;
    QSizeF imageSize;
    QPointF origin;
    std::optional<FullDefinitionViewport> viewport;
    bool operator==(const ZoomLanding&) const = default;
};

std::ostream& operator<<(std::ostream& out, const ZoomLanding& l) {
    out << "scale " << l.zoomScale << "/" << l.displayScale << " size " << l.imageSize.width() << "x"
        << l.imageSize.height() << " origin " << l.origin.x() << "," << l.origin.y();
    if (l.viewport) {
        const QRectF r = l.viewport->normalizedVisibleRect;
        out << " viewport " << r.x() << "," << r.y() << " " << r.width() << "x" << r.height();
    }
    return out;
}

TEST_F(PreviewContentTest, AnEasedRatioHoldsTheCentreAndLandsWhereTheInstantChangeLands) {
    struct Case {
        const char* name;
        double from;
        QRectF startViewport; // where the view is scrolled before the change
        double to;
    };
    const Case cases[] = {
        {"fit to 1:1", 0, QRectF(0, 0, 1, 1), 1},
        {"1:1 to fit, off-centre", 1, QRectF(0.22, 0.3, 0.1, 0.1), 0},
        {"1:1 to half way, off-centre", 1, QRectF(0.61, 0.58, 0.1, 0.1), 0.5},
        {"half way to 1:1, off-centre", 0.5, QRectF(0.35, 0.62, 0.1, 0.1), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<ZoomLanding> instant;
        for (const bool eased : {false, true}) {
            SCOPED_TRACE(eased ? "eased" : "at once");
            showLoaded(true);
            FullDefinitionZoomView& zoom = *content->zoomView();
            previewStore.setChannelZoomRatio(c.from);
            previewStore.storeFullDefinitionViewport(FullDefinitionViewport{asset.id, c.startViewport});
            clock.advance(FullDefinitionZoomView::viewportReportDelay);
            content->setZoomEaseEnabled(eased);

            // Every frame keeps the image point that was under the view's centre there, to half a
            // pixel, unless the image's edge holds the view back.
            const QPointF held = zoom.geometryNow().normalizedCentre(zoom.scrollOrigin());
            int framesBetween = 0;
            double worst = 0;
            const QMetaObject::Connection frames = QObject::connect(content.get(), &ReviewPreviewViewContent::displayChanged, content.get(), [&] {
                const ZoomGeometry g = zoom.geometryNow();
                const QRectF image = g.imageRect();
                const QPointF onScreen(image.left() + held.x() * image.width() - zoom.scrollOrigin().x(),
                                       image.top() + held.y() * image.height() - zoom.scrollOrigin().y());
                const QPointF wanted = g.originCentringPoint(held);
                const QPointF unclamped(image.left() + held.x() * image.width() - g.viewSize.width() / 2,
                                        image.top() + held.y() * image.height() - g.viewSize.height() / 2);
                if (std::abs(wanted.x() - unclamped.x()) < 1e-9) {
                    worst = std::max(worst, std::abs(onScreen.x() - g.viewSize.width() / 2));
                }
                if (std::abs(wanted.y() - unclamped.y()) < 1e-9) {
                    worst = std::max(worst, std::abs(onScreen.y() - g.viewSize.height() / 2));
                }
                const double lo = std::min(c.from, c.to);
                const double hi = std::max(c.from, c.to);
                framesBetween += content->shownZoomRatio() > lo + 1e-6 && content->shownZoomRatio() < hi - 1e-6;
            });

            previewStore.setChannelZoomRatio(c.to);
            if (eased) {
                EXPECT_TRUE(content->isZoomEasing());
                // The zoom view's reports come due while the frames go by, as they do on screen.
                EXPECT_TRUE(test::waitUntil([&] {
                    clock.advance(FullDefinitionZoomView::viewportReportDelay);
                    return !content->isZoomEasing();
                }));
                EXPECT_GE(framesBetween, 2) << "drawn at the ratios between";
            } else {
                EXPECT_EQ(framesBetween, 0);
            }
            QObject::disconnect(frames);
            EXPECT_LE(worst, 0.5 + 1e-9);
            clock.advance(FullDefinitionZoomView::viewportReportDelay);
            const ZoomLanding landed{previewStore.channelZoomScale(), zoom.inputs().displayScale,
                                     zoom.inputs().imageSize, zoom.scrollOrigin(),
                                     previewStore.fullDefinitionViewport(asset.id)};
            if (!instant) {
                instant = landed;
            } else {
                EXPECT_EQ(landed, *instant);
            }
        }
    }
}

// A full-definition file so large (12000 × 6000) that the width of the fitted preview (1000)
// would need a scale below the smallest one (0.1): in the full-definition state its ratio 0 is
// drawn 1200 wide, wider than the fitted preview.
class LargeFullDefinitionTest : public PreviewContentTest {
protected:
    LargeFullDefinitionTest() : PreviewContentTest(QSize(12000, 6000)) {}
};

TEST_F(LargeFullDefinitionTest, AnEaseStartsAtTheSizeOnScreenAndEndsExactlyOnTheSettledSize) {
    showLoaded(true);
    ASSERT_NEAR(drawnSize().width(), 1000, 1e-6) << "fitted";
    content->setZoomEaseEnabled(true);
    struct Frame {
        double width;
        bool easing;
    };
    std::vector<Frame> frames;
    QObject::connect(content.get(), &ReviewPreviewViewContent::displayChanged, content.get(),
                     [&] { frames.push_back({drawnSize().width(), content->isZoomEasing()}); });
    const struct Case {
        const char* name;
        double to;
        double fromWidth;
        double toWidth;
    } cases[] = {
        {"fit to 1:1", 1, 1000, 12000},
        {"1:1 to fit", 0, 12000, 1000},
        {"fit to a small ratio", 0.02, 1000, 12000 * (0.1 + 0.02 * 0.9)},
        {"a small ratio back to fit", 0, 12000 * (0.1 + 0.02 * 0.9), 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        frames.clear();
        previewStore.setChannelZoomRatio(c.to);
        ASSERT_TRUE(content->isZoomEasing());
        ASSERT_TRUE(test::waitUntil([&] {
            clock.advance(FullDefinitionZoomView::viewportReportDelay);
            return !content->isZoomEasing();
        }));
        ASSERT_GE(frames.size(), 3u);
        EXPECT_NEAR(frames.front().width, c.fromWidth, 0.5) << "the ease starts where the screen was";
        const auto lastEased = std::find_if(frames.rbegin(), frames.rend(), [](const Frame& f) { return f.easing; });
        ASSERT_NE(lastEased, frames.rend());
        EXPECT_NEAR(lastEased->width, c.toWidth, 0.5) << "the ease ends on the settled size: no snap after it";
        EXPECT_NEAR(frames.back().width, c.toWidth, 0.5);
        const double low = std::min(c.fromWidth, c.toWidth);
        const double high = std::max(c.fromWidth, c.toWidth);
        for (const Frame& frame : frames) {
            EXPECT_GE(frame.width, low - 0.5);
            EXPECT_LE(frame.width, high + 0.5);
        }
    }
}

TEST_F(PreviewContentTest, TheUsersWheelEndsARunningEaseAtItsTarget) {
    showLoaded(true);
    FullDefinitionZoomView& zoom = *content->zoomView();
    content->setZoomEaseEnabled(true);
    const double base = 0.5 * 2000.0 / 6000.0;

    // A plain wheel (a pan) during the ease: the target at once, then the pan.
    previewStore.setChannelZoomRatio(1);
    ASSERT_TRUE(content->isZoomEasing());
    ASSERT_TRUE(test::waitUntil([&] { return content->shownZoomRatio() > 0; }));
    EXPECT_LT(zoom.inputs().displayScale, 1.0);
    QWheelEvent pan(QPointF(500, 400), QPointF(500, 400), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                    Qt::NoScrollPhase, false);
    sendToZoomView(pan);
    EXPECT_FALSE(content->isZoomEasing());
    EXPECT_DOUBLE_EQ(zoom.inputs().displayScale, 1.0);
    EXPECT_DOUBLE_EQ(content->shownZoomRatio(), 1.0);
    EXPECT_GT(zoom.scrollOrigin().y(), 1100) << "the wheel panned from the centred 1:1 view";

    // Alt+wheel during an ease: one step from the target, at once.
    previewStore.setChannelZoomRatio(0.5);
    ASSERT_TRUE(content->isZoomEasing());
    altWheel(QPoint(0, 120));
    EXPECT_FALSE(content->isZoomEasing());
    EXPECT_NEAR(previewStore.channelZoomRatio(), 0.53, 1e-9);
    EXPECT_NEAR(content->shownZoomRatio(), 0.53, 1e-9);
    EXPECT_NEAR(zoom.inputs().displayScale, base + 0.53 * (1 - base), 1e-9);
}

TEST_F(PreviewContentTest, WhatTheViewShowsIsStoredNormalisedAndAStoredViewportComesBack) {
    showLoaded(true);
    FullDefinitionZoomView& zoom = *content->zoomView();
    QSignalSpy tokens(&previewStore, &ReviewPreviewStore::viewportUpdateTokenChanged);

    // Fitted, the whole image shows.
    clock.advance(FullDefinitionZoomView::viewportReportDelay);
    ASSERT_TRUE(storedViewport());
    EXPECT_EQ(*storedViewport(), QRectF(0, 0, 1, 1));

    // 1:1 keeps the image's centre in the view's centre and reports once, 16 ms later.
    previewStore.setChannelZoomRatio(1);
    EXPECT_EQ(zoom.scrollOrigin(), QPointF(2500, 1100));
    const qsizetype before = tokens.size();
    clock.advance(FullDefinitionZoomView::viewportReportDelay);
    EXPECT_EQ(tokens.size(), before + 1);
    EXPECT_EQ(*storedViewport(), QRectF(2500.0 / 6000, 1100.0 / 3000, 1000.0 / 6000, 800.0 / 3000));

    // A user pan is stored at once, and the view stays where the user put it.
    zoom.panBy(QPointF(-500, -300));
    EXPECT_EQ(*storedViewport(), QRectF(2000.0 / 6000, 800.0 / 3000, 1000.0 / 6000, 800.0 / 3000));
    EXPECT_EQ(zoom.scrollOrigin(), QPointF(2000, 800));

    // Another asset's viewport moves nothing.
    previewStore.storeFullDefinitionViewport(FullDefinitionViewport{QUuid::createUuid(), QRectF(0, 0, 0.1, 0.1)});
    EXPECT_EQ(zoom.scrollOrigin(), QPointF(2000, 800));

    // A viewport stored for this asset (the zoom map's drag) is centred, inside the image.
    struct Case {
        QRectF requested;
        QPointF origin;
    };
    const Case cases[] = {
        {QRectF(0.2, 0.2, 0.1, 0.1), QPointF(1500 - 500, 750 - 400)},
        {QRectF(0.95, 0.95, 0.1, 0.1), QPointF(5000, 2200)}, // clamped to the last origin
        {QRectF(-1, -1, 0.1, 0.1), QPointF(0, 0)},
    };
    for (const Case& c : cases) {
        previewStore.storeFullDefinitionViewport(FullDefinitionViewport{asset.id, c.requested});
        EXPECT_EQ(zoom.scrollOrigin(), c.origin) << c.requested.x();
    }
}

// 1:1 chosen while the full-definition file is still being written (an import's full-size
// phase): when the file arrives, the image opens at 1:1 around its centre, or around the centre
// of the region carried over from the previous photo, and the stored region, which the zoom map
// frames, is what the view shows.
TEST_F(PreviewContentTest, AFullDefinitionFileWrittenAfter1To1WasChosenOpensCentredAndFramedRight) {
    struct Case {
        const char* name;
        std::optional<QRectF> carried;
        QPointF origin;
    };
    const Case cases[] = {
        {"no region of its own", std::nullopt, QPointF(2500, 1100)},
        {"the previous photo's whole picture", QRectF(0, 0, 1, 1), QPointF(2500, 1100)},
        {"the previous photo's corner", QRectF(0.5, 0.5, 0.5, 0.5), QPointF(4000, 1850)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        content.reset();
        previewStore.setChannelZoomRatio(0);
        previewStore.removeViewports({asset.id});
        source.pending.clear();
        source.forgetMemory();
        if (c.carried) {
            previewStore.storeFullDefinitionViewport(FullDefinitionViewport{asset.id, *c.carried});
        }
        ReviewPreviewViewContent& area = makeContent();
        clock.advance(ReviewPreviewLoader::fullDefinitionRest);
        completeAll(ImageKind::preview);
        // Not written yet.
        completeAll(ImageKind::fullDefinition, false);
        previewStore.setChannelZoomRatio(1);
        EXPECT_TRUE(area.zoomView() == nullptr || !area.zoomView()->isVisible());

        // Written now: the import's refresh loads it.
        previewStore.renewPreviewCacheRefreshToken();
        clock.advance(ReviewPreviewLoader::fullDefinitionRest);
        completeAll(ImageKind::preview);
        completeAll(ImageKind::fullDefinition);
        ASSERT_TRUE(area.zoomView() && area.zoomView()->isVisible());
        FullDefinitionZoomView& zoom = *area.zoomView();
        EXPECT_EQ(zoom.inputs().displayScale, 1.0);
        EXPECT_EQ(zoom.scrollOrigin(), c.origin);
        const QRectF shown(c.origin.x() / 6000, c.origin.y() / 3000, 1000.0 / 6000, 800.0 / 3000);
        ASSERT_TRUE(storedViewport());
        EXPECT_EQ(*storedViewport(), shown);
        // Nothing moves afterwards.
        clock.advance(100ms);
        EXPECT_EQ(zoom.scrollOrigin(), c.origin);
        EXPECT_EQ(*storedViewport(), shown);
    }
}

TEST_F(PreviewContentTest, ZoomAndViewportChangesReloadNothingHeldAndARefreshReloadsBoth) {
    showLoaded(true);
    source.forgetMemory(); // so that any reload shows as a decode request
    const qsizetype before = source.history.size();
    previewStore.setChannelZoomRatio(0.4);
    content->zoomView()->panBy(QPointF(50, 50));
    previewStore.storeFullDefinitionViewport(FullDefinitionViewport{asset.id, QRectF(0.5, 0.5, 0.1, 0.1)});
    clock.advance(100ms);
    EXPECT_EQ(source.history.size(), before);

    // A new refresh token reloads both, keeping the images on screen until the new ones arrive.
    previewStore.renewPreviewCacheRefreshToken();
    previewStore.renewPreviewCacheRefreshToken();
    clock.advance(ReviewPreviewLoader::fullDefinitionRest);
    EXPECT_EQ(source.requestCount(ImageKind::preview), 2);
    EXPECT_EQ(source.requestCount(ImageKind::fullDefinition), 2);
    EXPECT_FALSE(content->displayedImage().isNull());
    EXPECT_TRUE(content->zoomView()->isVisible());
}

TEST_F(PreviewContentTest, StatusColumnGradientAndContextMenu) {
    QList<QUuid> fullDefinitionsAskedFor;
    previewStore.setFullDefinitionRequestSink(
        [&](const LibraryAsset& unavailable) { fullDefinitionsAskedFor.append(unavailable.id); });
    ReviewPreviewViewContent& area = makeContent();
    EXPECT_TRUE(area.showsStatus());
    EXPECT_EQ(area.statusText(), QStringLiteral("Loading Preview..."));
    previewStore.setChannelZoomRatio(0.5);
    EXPECT_EQ(area.statusText(), QStringLiteral("FD image loading..."));
    previewStore.insertFullDefinitionGenerationInProgressAssetID(asset.id);
    EXPECT_EQ(area.statusText(), QStringLiteral("Generating Full Definition..."));

    const QImage empty = area.grab().toImage();
    const auto near = [](QColor a, QColor b) {
        return std::abs(a.red() - b.red()) <= 2 && std::abs(a.green() - b.green()) <= 2 &&
               std::abs(a.blue() - b.blue()) <= 2;
    };
    EXPECT_TRUE(near(empty.pixelColor(0, 0), ReviewPreviewViewContent::gradientStartColor()));
    EXPECT_TRUE(near(empty.pixelColor(999, 799), ReviewPreviewViewContent::gradientEndColor()));

    // Both files unreadable: the error shows in place of the loading text.
    clock.advance(ReviewPreviewLoader::fullDefinitionRest);
    completeAll(ImageKind::preview, false);
    completeAll(ImageKind::fullDefinition, false);
    ASSERT_TRUE(area.loadError());
    EXPECT_EQ(area.statusText(), *area.loadError());
    EXPECT_TRUE(area.showsStatus());
    // The store hears of the missing full-definition image (it may have it written sooner) and
    // hands it on once the preview has rested on the photo.
    clock.advance(ReviewPreviewStore::fullDefinitionRequestRest);
    EXPECT_EQ(fullDefinitionsAskedFor, QList<QUuid>{asset.id});

    // The preview shows fitted over the gradient; the status column goes.
    previewStore.setChannelZoomRatio(0);
    previewStore.renewPreviewCacheRefreshToken();
    clock.advance(ReviewPreviewLoader::fullDefinitionRest);
    completeAll(ImageKind::preview);
    EXPECT_FALSE(area.showsStatus());
    EXPECT_EQ(area.previewImageRect(), QRectF(0, 150, 1000, 500));
    const QImage shown = area.grab().toImage();
    EXPECT_EQ(shown.pixelColor(500, 400), QColor(Qt::darkBlue));
    EXPECT_TRUE(near(shown.pixelColor(2, 2), ReviewPreviewViewContent::gradientStartColor()));

    // A right-click anywhere on the area, the zoom view included, opens the asset's menu.
    completeAll(ImageKind::fullDefinition);
    ASSERT_TRUE(area.zoomView() && area.zoomView()->isVisible());
    QSignalSpy menus(&area, &ReviewPreviewViewContent::contextMenuOpened);
    QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(500, 400), area.mapToGlobal(QPoint(500, 400)));
    sendToZoomView(click);
    ASSERT_EQ(menus.size(), 1);
    auto* menu = menus.first().first().value<AssetContextMenuView*>();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->asset().id, asset.id);
    EXPECT_EQ(menu->form(), AssetContextMenuView::Form::asset);
    menu->close();
}

} // namespace
} // namespace tavrin
