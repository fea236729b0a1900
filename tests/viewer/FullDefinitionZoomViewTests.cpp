/*
 * Tests FullDefinitionZoomView, which shows one image at a display scale in a scrolling viewport,
 * and ZoomWheelCatcher's Alt+wheel zoom delta. The fixture records the visible rectangle and a
 * size after user scrolls and debounced zoom changes, the scales asked for by pinch gestures, and
 * Alt+wheel deltas. Inputs carry an asset id, the image, its size, the display scale with bounds
 * 0.2 to 1.0, and an optional requested viewport in normalised image coordinates. A requested
 * viewport centres its middle in the view and is applied again only for a new asset, a different
 * rectangle or a new view size. A manual clock drives the debounce.
 */
#include "viewer/FullDefinitionZoomView.h"

#include "viewer/ZoomWheelCatcher.h"

#include "ManualClock.h"
#include "TestSupport.h"
#include "ViewerTestSupport.h"

#include <QApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QStyle>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QPointingDevice>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>
#include <gtest/gtest.h>

namespace tavrin {
namespace {

using namespace std::chrono_literals;

class ZoomViewTest : public ::testing::Test {
protected:
    // clock is declared before view, so the view gets a live timer factory, and its debounce fires
    // only on clock.advance.
    ZoomViewTest() : view(nullptr, clock.factory()) {
        view.setCallbacks({[this](const QRectF& rect, const QSizeF& size) {
                               reports.append(rect);
                               reportSizes.append(size);
                           },
                           [this](double scale) { scales.append(scale); },
                           [this](double delta) { wheels.append(delta); }});
        view.resize(400, 300);
    }

    // Uses the fixture's asset unless another id is given. A requested rectangle carries the same
    // id, so the view takes it as this asset's own.
    FullDefinitionZoomView::Inputs inputs(const QSizeF& imageSize, double scale,
                                          std::optional<QRectF> requested = std::nullopt, QUuid id = QUuid()) const {
        FullDefinitionZoomView::Inputs in;
        in.assetID = id.isNull() ? asset : id;
        in.image = picture;
        in.imageSize = imageSize;
        in.displayScale = scale;
        in.minimumZoomScale = 0.2;
        in.maximumZoomScale = 1.0;
        if (requested) {
            in.requestedViewport = FullDefinitionViewport{in.assetID, *requested};
        }
        return in;
    }

    // Reports from the first showing are cleared, so each test counts only what follows.
    void showWith(const FullDefinitionZoomView::Inputs& in) {
        view.setInputs(in);
        view.show();
        reports.clear();
        reportSizes.clear();
    }

    void sendPinch(Qt::NativeGestureType type, double value = 0) {
        // A zoom gesture at the viewport centre (200, 150). value is the relative change, so 0.2
        // asks for 1.2 times the base scale.
        QNativeGestureEvent event(type, QPointingDevice::primaryPointingDevice(), 2, QPointF(200, 150),
                                  QPointF(200, 150), QPointF(200, 150), value, QPointF());
        QApplication::sendEvent(view.viewport(), &event);
    }

    bool sendWheel(QPoint angleDelta, Qt::KeyboardModifiers modifiers) {
        QWheelEvent event(QPointF(200, 150), QPointF(200, 150), QPoint(), angleDelta, Qt::NoButton, modifiers,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(view.viewport(), &event);
        // Returns whether the view accepted the wheel event.
        return event.isAccepted();
    }

    test::ManualClock clock;
    FullDefinitionZoomView view;
    QUuid asset = QUuid::createUuid();
    // imageSize is given apart from this 100 × 80 picture, and the first test's geometry follows
    // imageSize.
    QImage picture = [] {
        QImage image(100, 80, QImage::Format_RGB32);
        image.fill(Qt::red);
        return image;
    }();
    QList<QRectF> reports;
    QList<QSizeF> reportSizes;
    QList<double> scales;
    QList<double> wheels;
};

TEST_F(ZoomViewTest, ImageSmallerThanTheViewIsCentredAndEveryViewportScrollsToTheOrigin) {
    showWith(inputs(QSizeF(200, 100), 1.0));
    const ZoomGeometry geometry = view.geometryNow();
    // The 200 × 100 image fits the 400 × 300 view, so the document takes the view's size. The
    // image is centred at (400 − 200) / 2 = 100 and (300 − 100) / 2 = 100.
    EXPECT_EQ(geometry.documentSize(), QSizeF(400, 300));
    EXPECT_EQ(geometry.imageRect(), QRectF(100, 100, 200, 100));
    for (const QRectF& rect : {QRectF(0.9, 0.9, 0.1, 0.1), QRectF(0, 0, 0.2, 0.2), QRectF(0.3, 0.6, 0.5, 0.1)}) {
        view.setInputs(inputs(QSizeF(200, 100), 1.0, rect));
        // Nothing can scroll, so every rectangle leaves the origin at zero, yet each is still
        // recorded as applied.
        EXPECT_EQ(view.scrollOrigin(), QPointF(0, 0));
        ASSERT_TRUE(view.lastAppliedViewport());
        EXPECT_EQ(view.lastAppliedViewport()->normalizedVisibleRect, rect);
    }
    EXPECT_TRUE(reports.isEmpty()); // programmatic scrolls report nothing
}

TEST_F(ZoomViewTest, RequestedViewportCentresItsMiddleAndTheOriginStaysInsideTheDocument) {
    showWith(inputs(QSizeF(1000, 800), 1.0));
    struct Case {
        QRectF requested;
        QPointF origin;
    };
    // The first centre (0.5, 0.5) is (500, 400) in the 1000 × 800 image; less half the 400 × 300
    // view gives (300, 250). Centres near an edge clamp to 0, or to 1000 − 400 = 600 and 800 − 300
    // = 500.
    const Case cases[] = {
        {QRectF(0.45, 0.45, 0.1, 0.1), QPointF(300, 250)},
        {QRectF(0.9, 0.9, 0.1, 0.1), QPointF(600, 500)}, // W − vw, H − vh
        {QRectF(0, 0, 0.1, 0.1), QPointF(0, 0)},
        {QRectF(0.95, 0.0, 0.05, 0.02), QPointF(600, 0)},
        {QRectF(0.2, 0.3, 0.6, 0.4), QPointF(300, 250)}, // only the centre counts
    };
    for (const Case& c : cases) {
        view.setInputs(inputs(QSizeF(1000, 800), 1.0, c.requested));
        EXPECT_EQ(view.scrollOrigin(), c.origin) << c.requested.x() << "," << c.requested.y();
    }
    EXPECT_DOUBLE_EQ(view.inputs().displayScale, 1.0); // the rectangle's size never zooms
}

TEST_F(ZoomViewTest, AnotherAssetsViewportIsIgnoredAndAnEqualOneWaitsForAResize) {
    const QRectF middle(0.45, 0.45, 0.1, 0.1);
    showWith(inputs(QSizeF(1000, 800), 1.0, middle));
    EXPECT_EQ(view.scrollOrigin(), QPointF(300, 250));

    // panBy shifts the origin by the given amount: (300, 250) + (50, 0).
    view.panBy(QPointF(50, 0));
    EXPECT_EQ(view.scrollOrigin(), QPointF(350, 250));

    FullDefinitionZoomView::Inputs other = inputs(QSizeF(1000, 800), 1.0);
    other.requestedViewport = FullDefinitionViewport{QUuid::createUuid(), QRectF(0, 0, 0.1, 0.1)};
    // This rectangle belongs to another asset id, so it is not applied and the pan stays.
    view.setInputs(other);
    EXPECT_EQ(view.scrollOrigin(), QPointF(350, 250));

    view.setInputs(inputs(QSizeF(1000, 800), 1.0, middle)); // equal to the last applied one
    EXPECT_EQ(view.scrollOrigin(), QPointF(350, 250));

    view.resize(500, 300); // a new size applies it again, centred in the new size
    // Now 500 wide: 500 − 500 / 2 = 250 for x, and y stays 400 − 150 = 250.
    EXPECT_EQ(view.scrollOrigin(), QPointF(250, 250));
}

TEST_F(ZoomViewTest, UserPansReportOnceEachAndProgrammaticMovesNever) {
    showWith(inputs(QSizeF(1000, 800), 1.0));
    view.panBy(QPointF(30, 40)); // moves both scroll bars
    ASSERT_EQ(reports.size(), 1);
    // At scale 1 the report is the origin (30, 40) with the view's 400 × 300.
    EXPECT_EQ(reports.first(), QRectF(30, 40, 400, 300));
    EXPECT_EQ(reportSizes.first(), QSizeF(400, 300));

    view.panBy(QPointF(-100, -100)); // clamped at the origin, still a move
    ASSERT_EQ(reports.size(), 2);
    EXPECT_EQ(reports.last(), QRectF(0, 0, 400, 300));
    view.panBy(QPointF(-10, 0)); // at the edge: nothing moves, nothing reported
    EXPECT_EQ(reports.size(), 2);

    // Applying a requested viewport scrolls programmatically and adds no report.
    view.setInputs(inputs(QSizeF(1000, 800), 1.0, QRectF(0.5, 0.5, 0.1, 0.1)));
    EXPECT_EQ(reports.size(), 2);

    // The first user scroll after a programmatic one is reported: none is swallowed.
    view.horizontalScrollBar()->setValue(view.horizontalScrollBar()->value() + 5);
    EXPECT_EQ(reports.size(), 3);
}

TEST_F(ZoomViewTest, ZoomStepsCloserThanTheDelayGiveOneReportAfterTheLast) {
    // The steps come 10 ms apart and each restarts the wait. The single report arrives 16 ms after
    // the last step: none at 35 ms, one at 36 ms.
    showWith(inputs(QSizeF(1000, 800), 0.5));
    view.setInputs(inputs(QSizeF(1000, 800), 0.6));
    clock.advance(10ms);
    view.setInputs(inputs(QSizeF(1000, 800), 0.7));
    clock.advance(10ms);
    view.setInputs(inputs(QSizeF(1000, 800), 0.8));
    clock.advance(15ms);
    EXPECT_TRUE(reports.isEmpty());
    clock.advance(1ms);
    ASSERT_EQ(reports.size(), 1);
    EXPECT_EQ(reports.first().size(), QSizeF(400, 300));

    // An image-size change is debounced the same way.
    view.setInputs(inputs(QSizeF(2000, 1600), 0.8));
    // Two size changes 5 ms apart likewise give one report, 16 ms after the second.
    clock.advance(5ms);
    view.setInputs(inputs(QSizeF(1000, 800), 0.8));
    clock.advance(16ms);
    EXPECT_EQ(reports.size(), 2);
}

TEST_F(ZoomViewTest, HidingWithinTheDelayDropsThePendingReport) {
    showWith(inputs(QSizeF(1000, 800), 0.5));
    view.setInputs(inputs(QSizeF(1000, 800), 0.9));
    clock.advance(10ms);
    // Hiding within the 16 ms wait cancels the report; nothing arrives even 50 ms later.
    view.hide();
    clock.advance(50ms);
    EXPECT_TRUE(reports.isEmpty());
}

TEST_F(ZoomViewTest, ZoomKeepsTheImagePointAtTheCentre) {
    showWith(inputs(QSizeF(1000, 800), 1.0, QRectF(0.7, 0.4, 0.1, 0.1)));
    // normalizedCentre maps the origin to the image point at the view's middle. Zooming from 1.0
    // to 0.8 must keep that point within 0.002.
    const QPointF before = view.geometryNow().normalizedCentre(view.scrollOrigin());
    view.setInputs(inputs(QSizeF(1000, 800), 0.8, QRectF(0.7, 0.4, 0.1, 0.1)));
    const QPointF after = view.geometryNow().normalizedCentre(view.scrollOrigin());
    EXPECT_NEAR(after.x(), before.x(), 0.002);
    EXPECT_NEAR(after.y(), before.y(), 0.002);
}

TEST_F(ZoomViewTest, ANewAssetStartsAfreshWithItsOwnViewport) {
    showWith(inputs(QSizeF(1000, 800), 1.0, QRectF(0.45, 0.45, 0.1, 0.1)));
    const QUuid next = QUuid::createUuid();
    // A new asset with its own rectangle applies it at once, and as a programmatic move it reports
    // nothing.
    view.setInputs(inputs(QSizeF(1000, 800), 1.0, QRectF(0, 0, 0.1, 0.1), next));
    EXPECT_EQ(view.scrollOrigin(), QPointF(0, 0));
    EXPECT_EQ(view.lastAppliedViewport()->assetID, next);
    EXPECT_TRUE(reports.isEmpty());

    // Without a viewport of its own it reports what it shows.
    view.setInputs(inputs(QSizeF(1000, 800), 1.0, std::nullopt, QUuid::createUuid()));
    // A new asset without a rectangle shows from the origin and reports the visible 400 × 300
    // rectangle once.
    ASSERT_EQ(reports.size(), 1);
    EXPECT_EQ(reports.first(), QRectF(0, 0, 400, 300));
}

TEST_F(ZoomViewTest, PinchBeyondTheBoundsRequestsExactlyTheBound) {
    showWith(inputs(QSizeF(1000, 800), 0.5));
    sendPinch(Qt::BeginNativeGesture);
    sendPinch(Qt::ZoomNativeGesture, 0.2); // 1.2 × 0.5
    ASSERT_EQ(scales.size(), 1);
    EXPECT_DOUBLE_EQ(scales.last(), 0.6);
    // The base stays 0.5 for the whole gesture. 0.5 × 3 = 1.5 clamps to 1.0, and 0.5 × 0.05 =
    // 0.025 clamps to 0.2.
    EXPECT_EQ(view.gestureBaseScale(), 0.5);
    sendPinch(Qt::ZoomNativeGesture, 2.0); // far above the maximum
    EXPECT_DOUBLE_EQ(scales.last(), 1.0);
    sendPinch(Qt::ZoomNativeGesture, -0.95); // far below the minimum
    EXPECT_DOUBLE_EQ(scales.last(), 0.2);
    const qsizetype before = scales.size();
    sendPinch(Qt::ZoomNativeGesture, 0.001); // below the smallest change acted on
    EXPECT_EQ(scales.size(), before);
    sendPinch(Qt::EndNativeGesture);
    // Ending the gesture clears the base.
    EXPECT_FALSE(view.gestureBaseScale());

    // A second pinch starts from the scale current at its first change.
    view.setInputs(inputs(QSizeF(1000, 800), 0.8));
    sendPinch(Qt::BeginNativeGesture);
    sendPinch(Qt::ZoomNativeGesture, 0.1);
    // 0.8 × 1.1 = 0.88.
    EXPECT_DOUBLE_EQ(scales.last(), 0.88);
}

TEST_F(ZoomViewTest, AltWheelReportsWhicheverDeltaIsSetAndNeverPans) {
    showWith(inputs(QSizeF(1000, 800), 1.0));
    EXPECT_TRUE(sendWheel(QPoint(120, 0), Qt::AltModifier)); // X11 turns Alt+wheel sideways
    // With both deltas non-zero, the vertical −120 is reported.
    EXPECT_TRUE(sendWheel(QPoint(35, -120), Qt::AltModifier));
    EXPECT_TRUE(sendWheel(QPoint(0, 0), Qt::AltModifier));
    ASSERT_EQ(wheels.size(), 3);
    EXPECT_DOUBLE_EQ(wheels[0], 120);
    EXPECT_DOUBLE_EQ(wheels[1], -120);
    EXPECT_DOUBLE_EQ(wheels[2], 0);
    // Alt-wheels are accepted without panning, so the origin and reports are untouched.
    EXPECT_EQ(view.scrollOrigin(), QPointF(0, 0));
    EXPECT_TRUE(reports.isEmpty());

    sendWheel(QPoint(0, -120), Qt::NoModifier); // a plain wheel pans down
    EXPECT_EQ(wheels.size(), 3);
    EXPECT_GT(view.scrollOrigin().y(), 0);
    // A plain wheel is a user pan and reports once.
    EXPECT_EQ(reports.size(), 1);
}

TEST(ZoomWheelCatcherTest, DeltaNeedsAlt) {
    QWheelEvent plain(QPointF(), QPointF(), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                      false);
    // Without Alt there is no zoom delta.
    EXPECT_FALSE(ZoomWheelCatcher::zoomDelta(plain));
    QWheelEvent pixels(QPointF(), QPointF(), QPoint(0, -7), QPoint(0, -120), Qt::NoButton, Qt::AltModifier,
                       Qt::NoScrollPhase, false);
    EXPECT_EQ(ZoomWheelCatcher::zoomDelta(pixels), -7.0); // a touchpad's pixels win
}

TEST(ZoomWheelCatcherTest, AnAltHeldForAWheelZoomLeavesTheMenuBarAlone) {
    QMainWindow window;
    QMenuBar* bar = window.menuBar();
    bar->addMenu(QStringLiteral("&File"))->addAction(QStringLiteral("Open"));
    // Under a style without Alt navigation the menu bar never activates, so there is nothing to
    // check.
    if (!bar->style()->styleHint(QStyle::SH_MenuBar_AltKeyNavigation, nullptr, bar)) {
        GTEST_SKIP() << "this style gives Alt no menu-bar navigation";
    }
    // The window owns the view through its parent and as central widget.
    auto* zoom = new FullDefinitionZoomView(&window);
    QList<double> wheels;
    zoom->setCallbacks({{}, {}, [&](double delta) { wheels.append(delta); }});
    window.setCentralWidget(zoom);
    window.resize(400, 300);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    zoom->setFocus();
    // Presses Alt on the view, optionally sends an Alt+wheel at the viewport centre, then releases
    // Alt.
    const auto tapAlt = [&](bool wheel) {
        QTest::keyPress(zoom, Qt::Key_Alt, Qt::AltModifier);
        if (wheel) {
            const QPoint inside = zoom->viewport()->rect().center();
            QWheelEvent event(inside, zoom->viewport()->mapToGlobal(inside), QPoint(), QPoint(0, 120), Qt::NoButton,
                              Qt::AltModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(zoom->viewport(), &event);
        }
        QTest::keyRelease(zoom, Qt::Key_Alt);
    };

    // A plain Alt tap still opens the menu bar's keyboard mode.
    tapAlt(false);
    ASSERT_NE(bar->activeAction(), nullptr);
    // Escape goes to whatever has focus; the wait below confirms the bar lost its active action
    // before focus returns to the view.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    ASSERT_TRUE(test::waitUntil([&] { return bar->activeAction() == nullptr; }));
    zoom->setFocus();

    // An Alt that zoomed does not: the keys stay with the view.
    tapAlt(true);
    // The wheel's 120 reaches the callback, and the Alt release that follows leaves the bar
    // inactive and focus on the view.
    EXPECT_EQ(wheels, QList<double>{120});
    EXPECT_EQ(bar->activeAction(), nullptr);
    EXPECT_EQ(QApplication::focusWidget(), zoom);
}

TEST_F(ZoomViewTest, PaintsTheVisiblePartFromAPyramidLevelNearItsDrawnSize) {
    // Red left half and green right half, so the painted side can be told apart.
    QImage big(2000, 1600, QImage::Format_RGB888);
    big.fill(Qt::red);
    QPainter(&big).fillRect(1000, 0, 1000, 1600, Qt::green);
    picture = big;
    view.setBackgroundBrush(Qt::blue);
    QSignalSpy ready(&view, &FullDefinitionZoomView::pyramidReady);
    // 0.15 × 2000 = 300 and 0.15 × 1600 = 240, centred with margins of (400 − 300) / 2 = 50 and
    // (300 − 240) / 2 = 30.
    showWith(inputs(QSizeF(2000, 1600), 0.15)); // 300 × 240, centred
    // Waits up to five seconds for the pyramid to be built.
    ASSERT_TRUE(ready.wait(5000));
    EXPECT_EQ(view.pyramidLevelCount(), 3); // 2000, 1000 and 500 wide

    QImage shot = view.grab().toImage();
    // Level 2, 500 wide, is the level nearest the drawn width of 300.
    EXPECT_EQ(view.lastPaintedLevel(), 2);
    EXPECT_EQ(shot.pixelColor(5, 5), QColor(Qt::blue));       // margin around the image
    // The image's middle is at view x 50 + 150 = 200, so x 100 is red and x 300 is green.
    EXPECT_EQ(shot.pixelColor(100, 150), QColor(Qt::red));    // left half
    EXPECT_EQ(shot.pixelColor(300, 150), QColor(Qt::green));  // right half

    // At 1:1 the base level is drawn as it is, scrolled.
    view.setInputs(inputs(QSizeF(2000, 1600), 1.0, QRectF(0.45, 0.5, 0.1, 0.1)));
    // Centre (0.5, 0.55) of 2000 × 1600 is (1000, 880); less half the view this gives origin (800,
    // 730).
    shot = view.grab().toImage();
    EXPECT_EQ(view.lastPaintedLevel(), 0);
    EXPECT_EQ(view.scrollOrigin(), QPointF(800, 730));
    // View x 199 and 200 are image x 999 and 1000, on either side of the red-green edge.
    EXPECT_EQ(shot.pixelColor(199, 10), QColor(Qt::red));
    EXPECT_EQ(shot.pixelColor(200, 10), QColor(Qt::green));
}

} // namespace
} // namespace tavrin
