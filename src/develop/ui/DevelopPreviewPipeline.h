#pragma once

#include "catalog/LibraryAsset.h"
#include "core/Async.h"
#include "core/DevelopAdjustments.h"
#include "develop/ui/MetalPreviewRenderRequest.h"
#include "rendering/DevelopRenderService.h"

#include <QObject>
#include <QUuid>
#include <functional>
#include <memory>
#include <optional>

namespace tavrin {

class DevelopStore;

// The render sequencing of the develop canvas, apart from its widget. At most one render of the
// canvas runs; requests arriving meanwhile collapse into one queued request, the newest. A result
// is shown only when it answers the newest request of the asset that is shown: a result that a
// newer request overtook, or that belongs to an earlier asset, is dropped unseen. Every asset
// change starts a new generation; a result or histogram of an earlier generation changes nothing
// at all, so the newer asset's pipeline keeps its own state. Main thread only.
class DevelopPreviewPipeline final : public QObject {
    Q_OBJECT
public:
    using RenderCompletion = std::function<void(WorkResult<DevelopRenderResult>)>;
    // Starts one render; calls the completion once, on the main thread, on a later turn.
    using Renderer = std::function<void(const LibraryAsset&, const MetalPreviewRenderRequest&, RenderCompletion)>;
    using HistogramCompletion = std::function<void(WorkResult<DevelopHistogram>)>;
    // Starts one histogram; calls the completion once, on the main thread, on a later turn.
    using HistogramComputer = std::function<void(const QImage&, HistogramCompletion)>;
    using SelectedAssetIDProvider = std::function<std::optional<QUuid>()>;
    using StatusMessageSink = std::function<void(const QString&)>;

    struct Services {
        Renderer render;
        HistogramComputer histogram;
        SelectedAssetIDProvider selectedAssetID;
        StatusMessageSink statusMessage;
    };

    // Renders and histograms through the render service, on its background worker. The shared
    // form keeps the service alive until every render it started has ended, so a render still
    // running when the program closes never reaches a destroyed service; the plain form is for
    // callers that outlive their renders themselves.
    static Renderer serviceRenderer(std::shared_ptr<DevelopRenderService> service);
    static Renderer serviceRenderer(DevelopRenderService& service);
    static HistogramComputer serviceHistogram(DevelopRenderService& service);

    DevelopPreviewPipeline(DevelopStore& store, Services services, QObject* parent = nullptr);

    // The asset shown. A new identifier clears the image at once and renders the new asset; the
    // same identifier only takes the record (its file may have moved).
    void setAsset(const std::optional<LibraryAsset>& asset);
    const std::optional<LibraryAsset>& asset() const { return asset_; }

    // Builds a request from the develop store and starts or queues it; nothing when the asset
    // shown is not the selected one.
    void requestRender();

    const std::optional<DevelopRenderResult>& renderedImage() const { return renderedImage_; }
    bool isPreviewRendering() const { return isPreviewRendering_; }
    const std::optional<MetalPreviewRenderRequest>& pendingPreviewRequest() const { return pendingPreviewRequest_; }
    int histogramSequence() const { return histogramSequence_; }
    // Renders submitted since construction, for tests and the benchmark.
    int submittedRenderCount() const { return submittedRenderCount_; }
    // The request whose result is on screen.
    const std::optional<MetalPreviewRenderRequest>& shownRequest() const { return shownRequest_; }

signals:
    // The image on screen changed (also to none).
    void renderedImageChanged();

private:
    bool isShownAssetSelected() const;
    std::optional<MetalPreviewRenderRequest> currentRequest() const;
    void requestChanged();
    void startRender(const MetalPreviewRenderRequest& request);
    void finishRender(WorkResult<DevelopRenderResult> result, const MetalPreviewRenderRequest& request,
                      quint64 generation);
    void requestHistogram(const QImage& image);
    void finishHistogram(const WorkResult<DevelopHistogram>& result, int sequence, quint64 generation);
    void setRenderingFlags(bool rendering);

    DevelopStore& store_;
    Services services_;
    std::optional<LibraryAsset> asset_;
    std::optional<DevelopRenderResult> renderedImage_;
    std::optional<MetalPreviewRenderRequest> shownRequest_;
    bool isPreviewRendering_ = false;
    std::optional<MetalPreviewRenderRequest> pendingPreviewRequest_;
    // The last request built from the stores: the store notifies on equal values too, and only
    // a change of the request's value asks for a render.
    std::optional<MetalPreviewRenderRequest> lastRequest_;
    int histogramSequence_ = 0;
    quint64 generation_ = 0;
    int submittedRenderCount_ = 0;
};

} // namespace tavrin
