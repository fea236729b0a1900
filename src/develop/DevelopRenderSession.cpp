#include "develop/DevelopRenderSession.h"

#include "core/Error.h"
#include "develop/DevelopStore.h"
#include "rendering/kernels/ParallelRows.h"

#include <QPointer>
#include <QThreadPool>
#include <algorithm>

namespace tavrin {

namespace {

bool isCancellation(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const RowWorkCancelled&) {
        return true;
    } catch (...) {
        return false;
    }
}

// The canvas's renders run on threads of their own rather than on the shared worker: a render
// on a worker thread divides the cores with the other work there (its histograms, a pyramid, a
// regeneration) and gets one core of two, while the photographer waits for this one. One render
// runs per canvas; the second thread serves the first render of a newly selected photo while
// the previous photo's last render ends. Never destroyed, like the shared worker.
QThreadPool& canvasRenderPool() {
    static QThreadPool* pool = [] {
        auto* made = new QThreadPool;
        made->setObjectName(QStringLiteral("DevelopCanvas"));
        made->setMaxThreadCount(2);
        return made;
    }();
    return *pool;
}

} // namespace

DevelopRenderSession::Renderer DevelopRenderSession::serviceRenderer(std::shared_ptr<DevelopRenderService> service) {
    return [service](const LibraryAsset& asset, const DevelopCanvasRenderRequest& request, CancelFlag cancel,
                     RenderCompletion done) {
        async::runThenOnMain(
            canvasRenderPool(),
            [service, asset, request, cancel] {
                const RowWorkCancellation cancellation(cancel);
                return service->renderImage(asset, request.adjustments, request.isShowingOriginalRender,
                                            request.isEditingCrop, request.maximumSize);
            },
            std::move(done));
    };
}

DevelopRenderSession::Renderer DevelopRenderSession::serviceRenderer(DevelopRenderService& service) {
    // Not owned: the caller keeps the service.
    return serviceRenderer(std::shared_ptr<DevelopRenderService>(std::shared_ptr<void>(), &service));
}

DevelopRenderSession::HistogramComputer DevelopRenderSession::serviceHistogram(DevelopRenderService& service) {
    return [&service](const QImage& image, HistogramCompletion done) { service.computeHistogram(image, std::move(done)); };
}

DevelopRenderSession::DevelopRenderSession(DevelopStore& store, Services services, QObject* parent)
    : QObject(parent), store_(store), services_(std::move(services)) {
    connect(&store_, &DevelopStore::developAdjustmentsChanged, this, &DevelopRenderSession::adjustmentsChanged);
    connect(&store_, &DevelopStore::isShowingOriginalDevelopRenderChanged, this,
            &DevelopRenderSession::requestChanged);
    connect(&store_, &DevelopStore::isEditingDevelopCropChanged, this, &DevelopRenderSession::requestChanged);
    connect(&store_, &DevelopStore::isDraggingDevelopAdjustmentChanged, this, &DevelopRenderSession::dragChanged);
    heldStillTimer_.setSingleShot(true);
    heldStillTimer_.setInterval(kHeldStillMs);
    connect(&heldStillTimer_, &QTimer::timeout, this, &DevelopRenderSession::heldStill);
}

DevelopRenderSession::~DevelopRenderSession() {
    // Nothing of this canvas waits on screen any more.
    store_.setCanvasHoldsRegenerations(false);
}

void DevelopRenderSession::setDisplaySize(QSize size) { displaySize_ = size; }

bool DevelopRenderSession::isShownAssetSelected() const {
    if (!asset_ || !services_.selectedAssetID) {
        return false;
    }
    const std::optional<QUuid> selected = services_.selectedAssetID();
    return selected && *selected == asset_->id;
}

std::optional<DevelopCanvasRenderRequest> DevelopRenderSession::currentRequest() const {
    if (!asset_) {
        return std::nullopt;
    }
    // During a slider drag a frame at the size the canvas shows is enough, and a full render
    // would take too long to follow the slider; after the release, a frame of the last value
    // comes first when the canvas does not show it yet, then the full picture.
    const bool dragging = store_.isDraggingDevelopAdjustment();
    const bool reduced = ((dragging && !isHeldStill_) || isAwaitingReleaseFrame_) &&
                         !store_.isEditingDevelopCrop() && !store_.isShowingOriginalDevelopRender() &&
                         !displaySize_.isEmpty();
    QSize maximumSize;
    if (reduced) {
        // The frames of the drag itself at three quarters of the shown size: the eye follows the
        // change, not the detail, and a frame of half the pixels comes sooner. The frame of the
        // released value is as sharp as the canvas shows it.
        maximumSize = dragging ? QSize(std::max(1, displaySize_.width() * 3 / 4),
                                       std::max(1, displaySize_.height() * 3 / 4))
                               : displaySize_;
    }
    return DevelopCanvasRenderRequest{asset_->id, store_.developAdjustments(), store_.isShowingOriginalDevelopRender(),
                                     store_.isEditingDevelopCrop(), maximumSize};
}

void DevelopRenderSession::viewerClosed(const QObject* viewer) {
    if (viewer != nullptr && viewer == viewer_) {
        setAsset(std::nullopt);
    }
}

void DevelopRenderSession::adjustmentsChanged() {
    if (store_.isDraggingDevelopAdjustment()) {
        isHeldStill_ = false;
        heldStillTimer_.start();
    }
    requestChanged();
}

void DevelopRenderSession::heldStill() {
    if (!store_.isDraggingDevelopAdjustment() || isHeldStill_) {
        return;
    }
    // The photographer looks at the value: its full picture is made while the slider is still
    // held, and the next move stops it again.
    isHeldStill_ = true;
    requestChanged();
}

void DevelopRenderSession::dragChanged() {
    heldStillTimer_.stop();
    isHeldStill_ = false;
    if (!store_.isDraggingDevelopAdjustment()) {
        // Released: unless the last value is already on screen (or its full render, started while
        // the slider was held still, is on its way), a frame of it comes before the full picture,
        // which takes several times as long.
        const bool fullUnderWay = runningRequest_ && runningRequest_->maximumSize.isEmpty() &&
                                  runningRequest_->adjustments == store_.developAdjustments();
        isAwaitingReleaseFrame_ = !fullUnderWay && shownRequest_.has_value() &&
                                  !(shownRequest_->adjustments == store_.developAdjustments());
        if (isAwaitingReleaseFrame_ && renders_->isRunning() && lastRequest_ &&
            !lastRequest_->maximumSize.isEmpty() && lastRequest_->adjustments == store_.developAdjustments()) {
            // The drag's last frame, of that very value, is on its way.
            updateRegenerationHold();
            return;
        }
    } else {
        isAwaitingReleaseFrame_ = false;
    }
    requestChanged();
    if (isAwaitingReleaseFrame_ && !renders_->isRunning()) {
        // That frame was made already and could not be shown: straight to the full picture.
        isAwaitingReleaseFrame_ = false;
        requestChanged();
    }
}

void DevelopRenderSession::updateRegenerationHold() {
    // While the canvas renders for the photo on screen, the cached files of an edit wait: the
    // picture the photographer looks at comes first.
    const bool working = asset_.has_value() && (isPreviewRendering_ || renders_->isRunning() || renders_->hasWaiting());
    store_.setCanvasHoldsRegenerations(working);
}

void DevelopRenderSession::setAsset(const std::optional<LibraryAsset>& asset, const QObject* viewer) {
    viewer_ = viewer;
    const bool sameAsset = asset_.has_value() == asset.has_value() && (!asset || asset_->id == asset->id);
    asset_ = asset;
    if (sameAsset) {
        emit assetChanged();
        return;
    }
    // A new generation: whatever still runs for the previous asset stops and is dropped when it
    // ends, and the new asset's renders do not wait for it.
    if (runningCancel_) {
        runningCancel_->store(true);
    }
    runningCancel_.reset();
    runningRequest_.reset();
    ++generation_;
    renders_ = std::make_unique<SerialLane>(SerialLane::Backlog::newest);
    const bool hadImage = renderedImage_.has_value();
    renderedImage_.reset();
    shownRequest_.reset();
    isPreviewRendering_ = false;
    ++histogramSequence_;
    pendingPreviewRequest_.reset();
    lastRequest_.reset();
    isAwaitingReleaseFrame_ = false;
    isHeldStill_ = false;
    heldStillTimer_.stop();
    store_.setIsRenderingDevelopPreview(false);
    // The previous asset's histogram never arrives now; a flag left set would spin for ever.
    store_.setIsRenderingDevelopHistogram(false);
    setRenderError({});
    if (hadImage) {
        emit renderedImageChanged();
    }
    requestRender();
    updateRegenerationHold();
    emit assetChanged();
}

void DevelopRenderSession::requestChanged() {
    const std::optional<DevelopCanvasRenderRequest> request = currentRequest();
    if (request == lastRequest_) {
        return;
    }
    if (request && shownRequest_ && shownRequest_->maximumSize.isEmpty() && !isPreviewRendering_ &&
        !renders_->isRunning()) {
        // Pressing or releasing a slider without moving it: the full picture of these values
        // is already on screen.
        DevelopCanvasRenderRequest full = *request;
        full.maximumSize = QSize();
        if (full == *shownRequest_) {
            lastRequest_ = request;
            return;
        }
    }
    requestRender();
}

void DevelopRenderSession::requestRender() {
    if (!isShownAssetSelected()) {
        return;
    }
    const std::optional<DevelopCanvasRenderRequest> request = currentRequest();
    lastRequest_ = request;
    startRender(*request);
    updateRegenerationHold();
}

void DevelopRenderSession::renderUnlessShown() {
    if (!isPreviewRendering_ && !renderedImage_) {
        requestRender();
    }
}

void DevelopRenderSession::setRenderError(const QString& error) {
    if (error == renderError_) {
        return;
    }
    renderError_ = error;
    emit renderErrorChanged();
}

void DevelopRenderSession::setRenderingFlags(bool rendering) {
    isPreviewRendering_ = rendering;
    store_.setIsRenderingDevelopPreview(rendering);
}

void DevelopRenderSession::startRender(const DevelopCanvasRenderRequest& request) {
    if (!isShownAssetSelected()) {
        return;
    }
    if (renders_->isRunning()) {
        pendingPreviewRequest_ = request;
        if (runningRequest_ && !(*runningRequest_ == request)) {
            stopOvertakenRender();
        }
    }
    const quint64 generation = generation_;
    renders_->submit([this, request, generation](SerialLane::Done done) {
        runRender(request, generation, std::move(done));
    });
}

void DevelopRenderSession::stopOvertakenRender() {
    // A frame of a drag is shown even when overtaken; a full render's result would be dropped.
    if (runningCancel_ && runningRequest_ && runningRequest_->maximumSize.isEmpty()) {
        runningCancel_->store(true);
    }
}

void DevelopRenderSession::runRender(const DevelopCanvasRenderRequest& request, quint64 generation,
                                     SerialLane::Done done) {
    setRenderingFlags(true);
    pendingPreviewRequest_.reset();
    ++submittedRenderCount_;
    runningRequest_ = request;
    runningCancel_ = std::make_shared<std::atomic_bool>(false);
    QPointer<DevelopRenderSession> self(this);
    services_.render(*asset_, request, runningCancel_,
                     [self, request, generation, done = std::move(done)](WorkResult<DevelopRenderResult> result) {
                         if (self) {
                             self->finishRender(std::move(result), request, generation, done);
                         }
                     });
}

void DevelopRenderSession::finishRender(WorkResult<DevelopRenderResult> result,
                                        const DevelopCanvasRenderRequest& request, quint64 generation,
                                        const SerialLane::Done& done) {
    if (generation != generation_) {
        // An earlier asset's render, from a lane that is gone: the current asset's own render
        // may be running.
        return;
    }
    handleResult(std::move(result), request, done);
    if (isAwaitingReleaseFrame_ && !renders_->isRunning() && shownRequest_ &&
        shownRequest_->adjustments == store_.developAdjustments()) {
        // The released value is on screen: now its full picture.
        isAwaitingReleaseFrame_ = false;
        requestChanged();
    } else if (isAwaitingReleaseFrame_ && !renders_->isRunning()) {
        // The frame failed or was not shown: the full picture is asked for all the same.
        isAwaitingReleaseFrame_ = false;
        requestChanged();
    }
    updateRegenerationHold();
}

void DevelopRenderSession::handleResult(WorkResult<DevelopRenderResult> result,
                                        const DevelopCanvasRenderRequest& request, const SerialLane::Done& done) {
    runningRequest_.reset();
    runningCancel_.reset();
    if (!isShownAssetSelected() || request.assetID != asset_->id) {
        renders_->dropWaiting();
        pendingPreviewRequest_.reset();
        setRenderingFlags(false);
        done();
        return;
    }
    if (!result.isSuccess() && isCancellation(result.error())) {
        // Stopped for the newer request, which renders next; nothing of it shows.
        if (renders_->hasWaiting()) {
            isPreviewRendering_ = false;
            done();
        } else {
            setRenderingFlags(false);
            done();
            requestRender();
        }
        return;
    }
    if (renders_->hasWaiting()) {
        if (!(*pendingPreviewRequest_ == request)) {
            // Overtaken: the newest request renders next, at once; the flag stays set over the
            // hand-over. A frame of a slider drag is shown all the same: the slider moves on
            // faster than any render, and the frame is newer than the picture on screen.
            if (!request.maximumSize.isEmpty() && result.isSuccess()) {
                showResult(std::move(result).value(), request);
            }
            isPreviewRendering_ = false;
            done();
            return;
        }
        renders_->dropWaiting();
        pendingPreviewRequest_.reset();
    }
    if (!result.isSuccess()) {
        const QString error = describeException(result.error());
        if (services_.statusMessage) {
            services_.statusMessage(error);
        }
        // A picture already on screen stays; without one the canvas says why it is empty.
        if (!renderedImage_) {
            setRenderError(error);
        }
    } else {
        showResult(std::move(result).value(), request);
    }
    setRenderingFlags(false);
    done();
}

void DevelopRenderSession::showResult(DevelopRenderResult result, const DevelopCanvasRenderRequest& request) {
    setRenderError({});
    renderedImage_ = std::move(result);
    shownRequest_ = request;
    emit renderedImageChanged();
    requestHistogram(renderedImage_->image);
}

void DevelopRenderSession::requestHistogram(const QImage& image) {
    const int sequence = ++histogramSequence_;
    store_.setIsRenderingDevelopHistogram(true);
    QPointer<DevelopRenderSession> self(this);
    const quint64 generation = generation_;
    services_.histogram(image, [self, sequence, generation](WorkResult<DevelopHistogram> result) {
        if (self) {
            self->finishHistogram(result, sequence, generation);
        }
    });
}

void DevelopRenderSession::finishHistogram(const WorkResult<DevelopHistogram>& result, int sequence,
                                             quint64 generation) {
    if (generation != generation_ || sequence != histogramSequence_ || !isShownAssetSelected()) {
        return;
    }
    if (result.isSuccess()) {
        store_.setDevelopHistogram(result.value());
    }
    store_.setIsRenderingDevelopHistogram(false);
}

} // namespace tavrin

#include "moc_DevelopRenderSession.cpp"
