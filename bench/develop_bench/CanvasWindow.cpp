#include "CanvasWindow.h"

#include "BenchEventLoop.h"
#include "develop/DevelopStore.h"
#include "rendering/DevelopRenderService.h"
#include "viewer/FullDefinitionZoomView.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <cstdio>

namespace tavrin::bench {

namespace {

DevelopRenderSession::Services sessionServices(DevelopRenderService& service, const std::optional<QUuid>& selection) {
    return DevelopRenderSession::Services{DevelopRenderSession::serviceRenderer(service),
                                          DevelopRenderSession::serviceHistogram(service),
                                          [&selection] { return selection; },
                                          [](const QString& text) { std::printf("status: %s\n", qPrintable(text)); }};
}

} // namespace

CanvasWindow::CanvasWindow(DevelopStore& store, DevelopRenderService& service, const LibraryAsset& asset, QSize size)
    : store_(store), session_(store, sessionServices(service, selection_)), view_(store, session_),
      selection_(asset.id) {
    view_.resize(size);
    view_.zoomView().viewport()->installEventFilter(this);
    session_.setAsset(asset, &view_);
    view_.show();
}

CanvasWindow::~CanvasWindow() { view_.zoomView().viewport()->removeEventFilter(this); }

bool CanvasWindow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Paint && watched == view_.zoomView().viewport()) {
        // The picture counts as on screen once its paint has ended: the next turn of the loop.
        const std::optional<DevelopCanvasRenderRequest> request = session_.shownRequest();
        const qint64 key = session_.renderedImage() ? session_.renderedImage()->image.cacheKey() : 0;
        QTimer::singleShot(0, this, [this, request, key] {
            paintedRequest_ = request;
            paintedImageKey_ = key;
            painted();
        });
    }
    return QObject::eventFilter(watched, event);
}

void CanvasWindow::painted() {
    if (onPainted_) {
        onPainted_();
    }
}

bool CanvasWindow::showsFullPicture() const {
    return paintedRequest_ && paintedRequest_->maximumSize.isEmpty() &&
           paintedRequest_->adjustments == store_.developAdjustments() && !view_.isEasingImageChange() &&
           session_.renderedImage() && session_.renderedImage()->image.cacheKey() == paintedImageKey_;
}

void CanvasWindow::waitForFullPicture() { spinUntil([this] { return showsFullPicture(); }, 1); }

double CanvasWindow::msToFullPictureAfter(const std::function<void()>& action) {
    QElapsedTimer clock;
    clock.start();
    paintedRequest_.reset();
    action();
    waitForFullPicture();
    return double(clock.nsecsElapsed()) / 1e6;
}

CanvasWindow::Drag CanvasWindow::drag(DevelopAdjustmentField field, double step, std::chrono::milliseconds hold) {
    waitForFullPicture();
    const double start = store_.developAdjustments().value(field);
    Drag result;
    int frames = 0;
    qint64 lastKey = paintedImageKey_;
    std::optional<double> lastShown;
    bool released = false;
    QElapsedTimer clock;
    onPainted_ = [&] {
        if (!paintedRequest_ || paintedImageKey_ == lastKey) {
            return;
        }
        lastKey = paintedImageKey_;
        const double value = paintedRequest_->adjustments.value(field);
        // The slider moves one way only: a picture of a value behind one shown before is late.
        if (lastShown && (step > 0 ? value < *lastShown : value > *lastShown)) {
            ++result.framesOutOfOrder;
        }
        lastShown = value;
        if (!released) {
            ++frames;
        } else if (result.releaseToFirstMs < 0 && paintedRequest_->adjustments == store_.developAdjustments()) {
            result.releaseToFirstMs = double(clock.nsecsElapsed()) / 1e6;
        }
    };
    store_.beginAdjustmentDrag();
    clock.start();
    int moves = 0;
    QTimer slider;
    slider.setTimerType(Qt::PreciseTimer);
    slider.setInterval(16);
    QObject::connect(&slider, &QTimer::timeout, [&] {
        ++moves;
        store_.setAdjustmentValue(field, start + step * moves);
    });
    slider.start();
    spinUntil([&] { return clock.elapsed() >= hold.count(); }, 16);
    slider.stop();
    result.framesPerSecond = frames / (double(clock.nsecsElapsed()) / 1e9);
    released = true;
    clock.restart();
    paintedRequest_.reset();
    store_.endAdjustmentDrag();
    waitForFullPicture();
    result.releaseToFullMs = double(clock.nsecsElapsed()) / 1e6;
    if (result.releaseToFirstMs < 0) {
        result.releaseToFirstMs = result.releaseToFullMs;
    }
    onPainted_ = nullptr;
    return result;
}

} // namespace tavrin::bench
