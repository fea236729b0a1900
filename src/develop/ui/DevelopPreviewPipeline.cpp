/*
 * Sequences the renders of the develop canvas and their histograms against the develop store.
 * Store signals and setAsset lead to requestRender, which builds a request from the store and
 * either starts it or parks it as the single pending request. finishRender drops an earlier
 * generation's result, hands over to a newer pending request, or keeps the image, emits
 * renderedImageChanged and starts a histogram. finishHistogram accepts only the newest histogram
 * sequence of the current generation. The store's rendering flags mirror the pipeline's state.
 */
#include "develop/ui/DevelopPreviewPipeline.h"

#include "core/Error.h"
#include "develop/DevelopStore.h"

#include <QPointer>

namespace tavrin {

DevelopPreviewPipeline::Renderer DevelopPreviewPipeline::serviceRenderer(std::shared_ptr<DevelopRenderService> service) {
    // Each render copies the shared pointer, the asset and the request into the background job.
    // The service therefore lives until the job ends, and the result is handed to done through
    // runThenOnMain.
    return [service](const LibraryAsset& asset, const MetalPreviewRenderRequest& request, RenderCompletion done) {
        async::runThenOnMain(
            service->backgroundExecutor().queue(),
            [service, asset, request] {
                return service->renderImage(asset, request.adjustments, request.isShowingOriginalRender,
                                            request.isEditingCrop);
            },
            std::move(done));
    };
}

DevelopPreviewPipeline::Renderer DevelopPreviewPipeline::serviceRenderer(DevelopRenderService& service) {
    // Not owned: the caller keeps the service.
    return serviceRenderer(std::shared_ptr<DevelopRenderService>(std::shared_ptr<void>(), &service));
}

DevelopPreviewPipeline::HistogramComputer DevelopPreviewPipeline::serviceHistogram(DevelopRenderService& service) {
    // The service is captured by reference, so it must outlive every histogram started through
    // this callback.
    return [&service](const QImage& image, HistogramCompletion done) { service.computeHistogram(image, std::move(done)); };
}

DevelopPreviewPipeline::DevelopPreviewPipeline(DevelopStore& store, Services services, QObject* parent)
    : QObject(parent), store_(store), services_(std::move(services)) {
    connect(&store_, &DevelopStore::developAdjustmentsChanged, this, &DevelopPreviewPipeline::requestChanged);
    connect(&store_, &DevelopStore::isShowingOriginalDevelopRenderChanged, this,
            &DevelopPreviewPipeline::requestChanged);
    connect(&store_, &DevelopStore::isEditingDevelopCropChanged, this, &DevelopPreviewPipeline::requestChanged);
}

bool DevelopPreviewPipeline::isShownAssetSelected() const {
    // Without an asset or a selection provider this is false, so nothing is ever rendered.
    if (!asset_ || !services_.selectedAssetID) {
        return false;
    }
    const std::optional<QUuid> selected = services_.selectedAssetID();
    return selected && *selected == asset_->id;
}

std::optional<MetalPreviewRenderRequest> DevelopPreviewPipeline::currentRequest() const {
    if (!asset_) {
        return std::nullopt;
    }
    return MetalPreviewRenderRequest{asset_->id, store_.developAdjustments(), store_.isShowingOriginalDevelopRender(),
                                     store_.isEditingDevelopCrop()};
}

void DevelopPreviewPipeline::setAsset(const std::optional<LibraryAsset>& asset) {
    // Two records are the same asset when both are empty or both have the same id. For example,
    // the same id at a new file path only replaces the record and starts no render.
    const bool sameAsset = asset_.has_value() == asset.has_value() && (!asset || asset_->id == asset->id);
    asset_ = asset;
    if (sameAsset) {
        return;
    }
    // A new generation: whatever still runs for the previous asset is dropped when it ends.
    ++generation_;
    const bool hadImage = renderedImage_.has_value();
    renderedImage_.reset();
    shownRequest_.reset();
    isPreviewRendering_ = false;
    ++histogramSequence_;
    pendingPreviewRequest_.reset();
    // If requestRender below returns early because the asset is not selected, the next store
    // notification then sees a different request and renders.
    lastRequest_.reset();
    store_.setIsRenderingDevelopPreview(false);
    // The previous asset's histogram never arrives now; a flag left set would spin for ever.
    store_.setIsRenderingDevelopHistogram(false);
    // The signal is sent only when an image was on screen, so clearing an empty canvas emits
    // nothing.
    if (hadImage) {
        emit renderedImageChanged();
    }
    requestRender();
}

void DevelopPreviewPipeline::requestChanged() {
    // Without an asset, both sides are nullopt and nothing happens.
    if (currentRequest() == lastRequest_) {
        return;
    }
    requestRender();
}

void DevelopPreviewPipeline::requestRender() {
    if (!isShownAssetSelected()) {
        return;
    }
    const std::optional<MetalPreviewRenderRequest> request = currentRequest();
    // isShownAssetSelected ensures asset_ is set, so request holds a value here.
    lastRequest_ = request;
    startRender(*request);
}

void DevelopPreviewPipeline::setRenderingFlags(bool rendering) {
    isPreviewRendering_ = rendering;
    store_.setIsRenderingDevelopPreview(rendering);
}

void DevelopPreviewPipeline::startRender(const MetalPreviewRenderRequest& request) {
    if (!isShownAssetSelected()) {
        return;
    }
    // While a render runs, only the newest request is kept. For example, three slider moves during
    // one render leave only the third one pending.
    if (isPreviewRendering_) {
        pendingPreviewRequest_ = request;
        return;
    }
    setRenderingFlags(true);
    pendingPreviewRequest_.reset();
    ++submittedRenderCount_;
    // The QPointer makes the completion do nothing if the pipeline is destroyed first. The
    // captured generation lets finishRender recognise a render started for an earlier asset.
    QPointer<DevelopPreviewPipeline> self(this);
    const quint64 generation = generation_;
    services_.render(*asset_, request, [self, request, generation](WorkResult<DevelopRenderResult> result) {
        if (self) {
            self->finishRender(std::move(result), request, generation);
        }
    });
}

void DevelopPreviewPipeline::finishRender(WorkResult<DevelopRenderResult> result,
                                          const MetalPreviewRenderRequest& request, quint64 generation) {
    if (generation != generation_) {
        // An earlier asset's render: the current asset's own render may be running.
        return;
    }
    // The generation is the same, but the asset is no longer the selected one: the result is
    // dropped, the busy state ends and the queue is emptied.
    if (!isShownAssetSelected() || request.assetID != asset_->id) {
        setRenderingFlags(false);
        pendingPreviewRequest_.reset();
        return;
    }
    if (pendingPreviewRequest_) {
        const MetalPreviewRenderRequest pending = *pendingPreviewRequest_;
        pendingPreviewRequest_.reset();
        // If the pending request equals the one that just finished, this result already answers it
        // and is shown without another render.
        if (!(pending == request)) {
            // Overtaken: render the newest request; the flag stays set over the hand-over.
            isPreviewRendering_ = false;
            startRender(pending);
            return;
        }
    }
    if (!result.isSuccess()) {
        // On failure, the previous image stays on screen and only a status message is sent.
        if (services_.statusMessage) {
            services_.statusMessage(describeException(result.error()));
        }
    } else {
        renderedImage_ = std::move(result).value();
        shownRequest_ = request;
        emit renderedImageChanged();
        requestHistogram(renderedImage_->image);
    }
    setRenderingFlags(false);
}

void DevelopPreviewPipeline::requestHistogram(const QImage& image) {
    // Each histogram gets the next sequence number, and only the latest one started may update the
    // store.
    const int sequence = ++histogramSequence_;
    store_.setIsRenderingDevelopHistogram(true);
    QPointer<DevelopPreviewPipeline> self(this);
    const quint64 generation = generation_;
    services_.histogram(image, [self, sequence, generation](WorkResult<DevelopHistogram> result) {
        if (self) {
            self->finishHistogram(result, sequence, generation);
        }
    });
}

void DevelopPreviewPipeline::finishHistogram(const WorkResult<DevelopHistogram>& result, int sequence,
                                             quint64 generation) {
    // A stale histogram leaves the busy flag as it is: a newer histogram clears it, or setAsset
    // has already cleared it.
    if (generation != generation_ || sequence != histogramSequence_ || !isShownAssetSelected()) {
        return;
    }
    if (result.isSuccess()) {
        store_.setDevelopHistogram(result.value());
    }
    store_.setIsRenderingDevelopHistogram(false);
}

} // namespace tavrin

#include "moc_DevelopPreviewPipeline.cpp"
