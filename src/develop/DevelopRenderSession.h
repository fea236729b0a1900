#pragma once

#include "catalog/LibraryAsset.h"
#include "core/Async.h"
#include "core/DevelopAdjustments.h"
#include "core/SerialLane.h"
#include "develop/DevelopCanvasRenderRequest.h"
#include "rendering/DevelopRenderService.h"

#include <QObject>
#include <QTimer>
#include <QUuid>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

namespace tavrin {

class DevelopStore;

// The render sequencing of the develop canvas. It renders the asset the canvas shows with the
// develop store's adjustments, publishes the rendered image, and keeps the store's rendering
// flags and histogram. At most one render runs; requests arriving meanwhile collapse into one
// queued request, the newest. A result is published only when it answers the newest request of
// the asset that is shown: a result that a newer request overtook, or that belongs to an earlier
// asset, is dropped unseen (a full render overtaken while it runs is stopped early, so that the
// newer request gets the cores); only a frame of a slider drag is shown even when overtaken, so
// that the picture follows the slider. Renders run one after another, so what is shown never goes
// back to an older value. A slider held still for a moment gets the full render of its value
// (stopped again when it moves on), and after a slider's release the last value's frame comes
// first (when it is not on screen yet), then its full render. While the canvas renders, the develop store holds the
// regenerations of cached files back, so that the picture on screen comes first. Every asset
// change starts a new generation; a result or histogram of an earlier generation changes nothing
// at all, so the newer asset keeps its own state.
//
// The composition root owns one for the life of the process; the canvas reads it. Main thread
// only, like the store.
class DevelopRenderSession final : public QObject {
    Q_OBJECT
public:
    // How long a held slider has to stay still before its value is rendered in full.
    static constexpr int kHeldStillMs = 250;

    using RenderCompletion = std::function<void(WorkResult<DevelopRenderResult>)>;
    // Set once a newer request has made a render pointless: the render may stop early, and then
    // completes with RowWorkCancelled.
    using CancelFlag = std::shared_ptr<std::atomic_bool>;
    // Starts one render; calls the completion once, on the main thread, on a later turn.
    using Renderer =
        std::function<void(const LibraryAsset&, const DevelopCanvasRenderRequest&, CancelFlag, RenderCompletion)>;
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

    DevelopRenderSession(DevelopStore& store, Services services, QObject* parent = nullptr);
    ~DevelopRenderSession() override;

    // The asset on the canvas, none while no canvas shows one; `viewer` is the view that shows
    // it. A new identifier clears the image at once and renders the new asset; the same
    // identifier only takes the record (its file may have moved). Announced by assetChanged on
    // every call.
    void setAsset(const std::optional<LibraryAsset>& asset, const QObject* viewer = nullptr);
    const std::optional<LibraryAsset>& asset() const { return asset_; }
    // A view went away. When it was the one that set the asset, nothing is on screen any more:
    // the asset is cleared and nothing renders until a view sets one again. A view replaced by a
    // newer one (which may set its asset before the old one is destroyed) changes nothing.
    void viewerClosed(const QObject* viewer);

    // The canvas's size on screen in device pixels; frames rendered during a slider drag are
    // reduced to it. Empty (the default) renders every frame in full.
    void setDisplaySize(QSize size);

    // Builds a request from the develop store and starts or queues it; nothing when the asset
    // shown is not the selected one.
    void requestRender();
    // The canvas came into view: renders unless an image is shown or a render runs (an earlier
    // request may have been dropped while the asset was not the selected one).
    void renderUnlessShown();

    // The image on the canvas; announced by renderedImageChanged (also when it goes).
    const std::optional<DevelopRenderResult>& renderedImage() const { return renderedImage_; }
    bool isPreviewRendering() const { return isPreviewRendering_; }
    const std::optional<DevelopCanvasRenderRequest>& pendingPreviewRequest() const { return pendingPreviewRequest_; }
    int histogramSequence() const { return histogramSequence_; }
    // Renders submitted since construction, for tests and the benchmark.
    int submittedRenderCount() const { return submittedRenderCount_; }
    // Why the asset on the canvas could not be rendered (its file moved, say), while no image of
    // it is shown; empty otherwise. Announced by renderErrorChanged.
    const QString& renderError() const { return renderError_; }
    // The request whose result is on screen.
    const std::optional<DevelopCanvasRenderRequest>& shownRequest() const { return shownRequest_; }

signals:
    void assetChanged();
    void renderedImageChanged();
    void renderErrorChanged();

private:
    bool isShownAssetSelected() const;
    std::optional<DevelopCanvasRenderRequest> currentRequest() const;
    void requestChanged();
    void startRender(const DevelopCanvasRenderRequest& request);
    // Stops the render under way when it is a full render: a newer request overtook it and its
    // result would not be shown.
    void stopOvertakenRender();
    void runRender(const DevelopCanvasRenderRequest& request, quint64 generation, SerialLane::Done done);
    void finishRender(WorkResult<DevelopRenderResult> result, const DevelopCanvasRenderRequest& request,
                      quint64 generation, const SerialLane::Done& done);
    void handleResult(WorkResult<DevelopRenderResult> result, const DevelopCanvasRenderRequest& request,
                      const SerialLane::Done& done);
    // A slider was pressed or released.
    void dragChanged();
    // The adjustments changed; during a drag, the slider moved.
    void adjustmentsChanged();
    // The slider has been held still: the full picture of its value is asked for.
    void heldStill();
    // Holds the regenerations of cached files on the develop store while the canvas renders.
    void updateRegenerationHold();
    void showResult(DevelopRenderResult result, const DevelopCanvasRenderRequest& request);
    void requestHistogram(const QImage& image);
    void finishHistogram(const WorkResult<DevelopHistogram>& result, int sequence, quint64 generation);
    void setRenderingFlags(bool rendering);
    void setRenderError(const QString& error);

    DevelopStore& store_;
    Services services_;
    std::optional<LibraryAsset> asset_;
    // Compared only, never followed: the view that set the asset last.
    const QObject* viewer_ = nullptr;
    std::optional<DevelopRenderResult> renderedImage_;
    std::optional<DevelopCanvasRenderRequest> shownRequest_;
    QString renderError_;
    bool isPreviewRendering_ = false;
    // One render at a time; of the requests made meanwhile only the newest waits (and is the
    // pending request). Each asset gets a lane of its own.
    std::unique_ptr<SerialLane> renders_ = std::make_unique<SerialLane>(SerialLane::Backlog::newest);
    std::optional<DevelopCanvasRenderRequest> pendingPreviewRequest_;
    // The render under way and how to stop it.
    std::optional<DevelopCanvasRenderRequest> runningRequest_;
    CancelFlag runningCancel_;
    // The last request built from the stores: the store notifies on equal values too, and only
    // a change of the request's value asks for a render.
    std::optional<DevelopCanvasRenderRequest> lastRequest_;
    QSize displaySize_;
    // Released while the canvas did not show the slider's last value: a frame of it at the
    // canvas's size is rendered before the full picture.
    bool isAwaitingReleaseFrame_ = false;
    // The slider held still long enough for the full render of its value.
    bool isHeldStill_ = false;
    QTimer heldStillTimer_;
    int histogramSequence_ = 0;
    quint64 generation_ = 0;
    int submittedRenderCount_ = 0;
};

} // namespace tavrin
