#pragma once

#include "catalog/LibraryAsset.h"

#include <QSet>
#include <QUuid>
#include <QWidget>
#include <functional>
#include <optional>

class QMenu;
class QStackedWidget;

namespace tavrin {

class DevelopAdjustmentsPanelView;
class DevelopPreviewStore;
class DevelopRenderSession;
class DevelopStore;
class DevelopToolbarView;
class EmptyStateView;
class FilmstripView;
class HistogramView;
class KeyCommandCatcher;
class DevelopCanvasView;
class PreviewImageSource;

// What Develop mode needs from the rest of the application. The review selection and the
// visible assets come in through closures; the composition root calls
// DevelopModeView::selectionDidChange and assetsDidChange when they change.
struct DevelopModeServices {
    DevelopStore* developStore = nullptr;
    // What the canvas shows; the view hands it the selected asset.
    DevelopRenderSession* renderSession = nullptr;
    DevelopPreviewStore* developPreviewStore = nullptr;
    PreviewImageSource* filmstripImages = nullptr;

    std::function<std::optional<QUuid>()> selectedAssetID;
    std::function<QSet<QUuid>()> selectedAssetIDs;
    // The asset shown: the selected one among the visible assets.
    std::function<std::optional<LibraryAsset>()> selectedAsset;
    std::function<QList<LibraryAsset>()> visibleAssets;
    // ReviewStore.selectAsset with the visible assets and no warm-up hint.
    std::function<void(const QUuid&)> selectAsset;
    // ReviewStore.selectAdjacentAsset with the offset (−1 or +1), its warm-up hint and the visible
    // assets, without renewing the review filmstrip's scroll token.
    std::function<void(int offset)> selectAdjacentAsset;
    std::function<void(const LibraryAsset&)> togglePicked;
    std::function<void(const LibraryAsset&)> toggleRejected;
    // Fills the asset context menu of the canvas and the filmstrip (the review context menu with
    // the "Apply AI profile" submenu); none shows no menu.
    std::function<void(QMenu&, const LibraryAsset&)> fillContextMenu;
};

// Develop mode: toolbar, canvas and filmstrip on the left; histogram and adjustments on the right;
// the empty state without a selected asset. The arrow keys step through the assets (not while a
// crop is edited) and nudge the selected adjustment; Return commits a crop.
class DevelopModeView final : public QWidget {
    Q_OBJECT
public:
    explicit DevelopModeView(DevelopModeServices services, QWidget* parent = nullptr);
    // Leaving Develop leaves nothing on the canvas: the render session renders no more.
    ~DevelopModeView() override;

    // The review selection changed: carries the zoomed region over, shows the new asset, loads its
    // adjustments and scrolls the filmstrip to it.
    void selectionDidChange();
    // The visible assets changed.
    void assetsDidChange();

    DevelopCanvasView& canvas() { return *canvas_; }
    FilmstripView& filmstrip() { return *filmstrip_; }
    DevelopAdjustmentsPanelView& panel() { return *panel_; }
    DevelopToolbarView& toolbar() { return *toolbar_; }
    HistogramView& histogram() { return *histogram_; }
    KeyCommandCatcher& keyCatcher() { return *keys_; }
    bool isShowingEmptyState() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void showSelectedAsset();
    void loadSelectedAsset();
    void updateFilmstripSelection();

    DevelopModeServices services_;
    DevelopStore& store_;
    DevelopRenderSession& session_;
    QStackedWidget* pages_;
    EmptyStateView* empty_;
    KeyCommandCatcher* keys_;
    DevelopToolbarView* toolbar_;
    DevelopCanvasView* canvas_;
    FilmstripView* filmstrip_;
    HistogramView* histogram_;
    DevelopAdjustmentsPanelView* panel_;
    std::optional<QUuid> shownSelection_;
};

} // namespace tavrin
