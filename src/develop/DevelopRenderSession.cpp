#include "develop/DevelopRenderSession.h"

#include "core/Error.h"
#include "develop/DevelopStore.h"

#include <QPointer>

namespace tavrin {

DevelopRenderSession::Renderer DevelopRenderSession::serviceRenderer(std::shared_ptr<DevelopRenderService> service) {
    return [service](const LibraryAsset& asset, const DevelopCanvasRenderRequest& request, RenderCompletion done) {
        async::runThenOnMain(
            service->backgroundExecutor().queue(),
            [service, asset, request] {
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
    connect(&store_, &DevelopStore::developAdjustmentsChanged, this, &DevelopRenderSession::requestChanged);
    connect(&store_, &DevelopStore::isShowingOriginalDevelopRenderChanged, this,
            &DevelopRenderSession::requestChanged);
    connect(&store_, &DevelopStore::isEditingDevelopCropChanged, this, &DevelopRenderSession::requestChanged);
    connect(&store_, &DevelopStore::isDraggingDevelopAdjustmentChanged, this, &DevelopRenderSession::requestChanged);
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
    // would take too long to follow the slider; the release renders the full picture.
    const bool reduced = store_.isDraggingDevelopAdjustment() && !store_.isEditingDevelopCrop() &&
                         !store_.isShowingOriginalDevelopRender() && !displaySize_.isEmpty();
    return DevelopCanvasRenderRequest{asset_->id, store_.developAdjustments(), store_.isShowingOriginalDevelopRender(),
                                     store_.isEditingDevelopCrop(), reduced ? displaySize_ : QSize()};
}

void DevelopRenderSession::viewerClosed(const QObject* viewer) {
    if (viewer != nullptr && viewer == viewer_) {
        setAsset(std::nullopt);
    }
}

void DevelopRenderSession::setAsset(const std::optional<LibraryAsset>& asset, const QObject* viewer) {
    viewer_ = viewer;
    const bool sameAsset = asset_.has_value() == asset.has_value() && (!asset || asset_->id == asset->id);
    asset_ = asset;
    if (sameAsset) {
        emit assetChanged();
        return;
    }
    // A new generation: whatever still runs for the previous asset is dropped when it ends, and
    // the new asset's renders do not wait for it.
    ++generation_;
    renders_ = std::make_unique<SerialLane>(SerialLane::Backlog::newest);
    const bool hadImage = renderedImage_.has_value();
    renderedImage_.reset();
    shownRequest_.reset();
    isPreviewRendering_ = false;
    ++histogramSequence_;
    pendingPreviewRequest_.reset();
    lastRequest_.reset();
    store_.setIsRenderingDevelopPreview(false);
    // The previous asset's histogram never arrives now; a flag left set would spin for ever.
    store_.setIsRenderingDevelopHistogram(false);
    setRenderError({});
    if (hadImage) {
        emit renderedImageChanged();
    }
    requestRender();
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
    }
    const quint64 generation = generation_;
    renders_->submit([this, request, generation](SerialLane::Done done) {
        runRender(request, generation, std::move(done));
    });
}

void DevelopRenderSession::runRender(const DevelopCanvasRenderRequest& request, quint64 generation,
                                     SerialLane::Done done) {
    setRenderingFlags(true);
    pendingPreviewRequest_.reset();
    ++submittedRenderCount_;
    QPointer<DevelopRenderSession> self(this);
    services_.render(*asset_, request,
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
    if (!isShownAssetSelected() || request.assetID != asset_->id) {
        renders_->dropWaiting();
        pendingPreviewRequest_.reset();
        setRenderingFlags(false);
        done();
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
