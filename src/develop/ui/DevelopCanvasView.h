#pragma once

#include "catalog/LibraryAsset.h"
#include "develop/DevelopCanvasRenderRequest.h"

#include <QRectF>
#include <QSize>
#include <QSizeF>
#include <QWidget>
#include <optional>

class QLabel;

namespace tavrin {

class CropEditingDevelopImage;
class DevelopImageFade;
class DevelopRenderSession;
class DevelopStore;
class FullDefinitionZoomView;

// The large image area of Develop mode. It shows the image its render session publishes in the
// zoom view at the display scale the develop store's zoom ratio gives, and records the visible
// region per asset on the store. While a crop is edited the crop editor takes the zoom view's
// place.
class DevelopCanvasView final : public QWidget {
    Q_OBJECT
public:
    DevelopCanvasView(DevelopStore& store, DevelopRenderSession& session, QWidget* parent = nullptr);

    DevelopRenderSession& renderSession() { return session_; }
    FullDefinitionZoomView& zoomView() { return *zoomView_; }
    CropEditingDevelopImage& cropEditor() { return *cropEditor_; }
    // The render error shown where the picture would be, while there is none.
    QLabel& errorLabel() { return *error_; }
    // The pixel size of the image on screen; none before the first image.
    std::optional<QSize> imageSize() const;
    double fitScale() const;
    double displayScale() const;
    // Whether the previous render is still fading out over the newest one.
    bool isEasingImageChange() const;

    // Zoom view reports, also reachable for tests.
    void recordViewport(const QRectF& visibleRect, const QSizeF& viewSize);
    void applyZoomScale(double scale);
    void applyWheelZoom(double delta);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void showRenderedImage();
    void updateContent();
    void updateDisplayScale();
    void followStoredViewport();

    DevelopStore& store_;
    DevelopRenderSession& session_;
    FullDefinitionZoomView* zoomView_;
    CropEditingDevelopImage* cropEditor_;
    DevelopImageFade* fade_;
    QLabel* error_;
    bool shown_ = false;
    // The region this canvas stored last: its own report coming back through the store moves
    // nothing.
    std::optional<FullDefinitionViewport> recordedViewport_;
    double publishedScale_ = -1;
    // The render shown last, to tell a new picture from a sharper one of the same values.
    std::optional<DevelopCanvasRenderRequest> easedRequest_;
};

} // namespace tavrin
