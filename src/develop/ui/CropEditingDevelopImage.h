#pragma once

#include "core/DevelopAdjustments.h"
#include "develop/ui/CropResizeMath.h"

#include <QImage>
#include <QWidget>
#include <functional>
#include <optional>

namespace tavrin {

// The crop editor over the develop canvas: the whole straightened image at the display scale,
// the area outside the crop darkened, the frame with eight handles, and the drags that move and
// resize it. A drag reports the new rectangle; the editor's own rectangle changes only when the
// owner hands the stored draft back. After a click into it, Return and Enter commit and Escape
// cancels.
class CropEditingDevelopImage final : public QWidget {
    Q_OBJECT
public:
    struct Inputs {
        QImage image;
        QSize imageSize;
        double displayScale = 1;
        DevelopCropRect cropRect;
        bool isAspectRatioLocked = false;
        std::optional<double> aspectRatioLock;
    };
    struct Handlers {
        std::function<void()> onCommit;
        std::function<void()> onCancel;
        std::function<void(const DevelopCropRect&)> onCropRectChange;
        std::function<void(double)> onAspectRatioLockChange;
    };

    explicit CropEditingDevelopImage(QWidget* parent = nullptr);

    void setInputs(const Inputs& inputs);
    void setHandlers(Handlers handlers);
    const Inputs& inputs() const { return inputs_; }

    // The image as drawn, centred; the whole view without an image size.
    QRectF imageFrame() const;
    QRectF cropFrame() const;
    static Qt::CursorShape cursorFor(std::optional<CropDragRole> role);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    struct DragState {
        CropDragRole role;
        QRectF startFrame;
        QPointF startPoint;
    };
    void handleDrag(const QPointF& point);

    Inputs inputs_;
    Handlers handlers_;
    std::optional<DragState> drag_;
};

} // namespace tavrin
