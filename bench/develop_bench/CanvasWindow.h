#pragma once

// The develop canvas as the window shows it, for the develop benchmarks: a render session and
// a canvas view on the offscreen platform over a develop store, timed by what is painted.

#include "catalog/LibraryAsset.h"
#include "core/DevelopAdjustments.h"
#include "develop/DevelopRenderSession.h"
#include "develop/ui/DevelopCanvasView.h"

#include <QElapsedTimer>
#include <QObject>
#include <QSize>
#include <chrono>
#include <optional>

namespace tavrin {

class DevelopRenderService;
class DevelopStore;

namespace bench {

// One photo on a canvas of `size`, rendered through `service` with the store's adjustments.
// The store's selection provider must name the photo.
class CanvasWindow final : public QObject {
public:
    CanvasWindow(DevelopStore& store, DevelopRenderService& service, const LibraryAsset& asset,
                 QSize size = QSize(1200, 800));
    ~CanvasWindow() override;

    DevelopRenderSession& session() { return session_; }
    DevelopCanvasView& view() { return view_; }

    // Whether the full render of the store's adjustments has been painted on the canvas and no
    // earlier picture fades over it any more.
    bool showsFullPicture() const;
    // Spins the event loop until it does.
    void waitForFullPicture();

    struct Drag {
        double framesPerSecond = 0; // pictures of the drag painted per second
        double releaseToFirstMs = -1; // from the release to the first picture of the last value
        double releaseToFullMs = -1; // ... and to its full render, painted and settled
        int framesOutOfOrder = 0; // pictures showing an older value than one painted before them
    };
    // A slider held down and moved by `step` every 16 ms for `hold`, as a hand drags it, then
    // released. The main thread sleeps in the event loop between moves.
    Drag drag(DevelopAdjustmentField field, double step, std::chrono::milliseconds hold);

    // The time from `action` (an edit, say) to the full render of the store's adjustments
    // after it on the canvas.
    double msToFullPictureAfter(const std::function<void()>& action);

private:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void painted();

    DevelopStore& store_;
    DevelopRenderSession session_;
    DevelopCanvasView view_;
    std::optional<QUuid> selection_;
    // The render on screen when the canvas was last painted.
    std::optional<DevelopCanvasRenderRequest> paintedRequest_;
    qint64 paintedImageKey_ = 0;
    std::function<void()> onPainted_;
};

} // namespace bench
} // namespace tavrin
