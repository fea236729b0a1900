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

class AssetsStore;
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
class ReviewStore;

// What Develop mode needs besides the stores it shows and the render session: the asset context
// menu.
struct DevelopModeServices {
    // Fills the asset context menu of the canvas and the filmstrip (Review's asset menu with the
    // "Apply AI profile" submenu, which Develop's views cannot include); none shows no menu.
    std::function<void(QMenu&, const LibraryAsset&)> fillContextMenu;
};

// Develop mode: toolbar, canvas and filmstrip on the left; histogram and adjustments on the right;
// the empty state without a selected asset. The asset shown is the review store's selected asset
// of the assets store's window; the filmstrip shows that window. The arrow keys step through the
// assets (not while a crop is edited) and nudge the selected adjustment; Return commits a crop.
class DevelopModeView final : public QWidget {
    Q_OBJECT
public:
    // The stores and the render session are the composition root's and outlive the view;
    // `filmstripImages` too. The canvas shows what the session renders; the view hands it the
    // selected asset.
    DevelopModeView(DevelopStore& developStore, DevelopRenderSession& renderSession,
                    DevelopPreviewStore& developPreviewStore, ReviewStore& reviewStore, AssetsStore& assetsStore,
                    PreviewImageSource& filmstripImages, DevelopModeServices services, QWidget* parent = nullptr);
    // Leaving Develop leaves nothing on the canvas: the render session renders no more.
    ~DevelopModeView() override;

    DevelopCanvasView& canvas() { return *canvas_; }
    FilmstripView& filmstrip() { return *filmstrip_; }
    DevelopAdjustmentsPanelView& panel() { return *panel_; }
    DevelopToolbarView& toolbar() { return *toolbar_; }
    HistogramView& histogram() { return *histogram_; }
    KeyCommandCatcher& keyCatcher() { return *keys_; }
    bool isShowingEmptyState() const;

protected:
    // Tell the develop store that the mode is on screen or gone; it loads and scrolls.
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    // The review selection changed: shows the new asset.
    void selectionDidChange();
    // The visible assets changed.
    void assetsDidChange();
    void showSelectedAsset();
    void updateFilmstripSelection();

    DevelopModeServices services_;
    DevelopStore& store_;
    DevelopRenderSession& session_;
    DevelopPreviewStore& developPreviewStore_;
    ReviewStore& reviewStore_;
    AssetsStore& assetsStore_;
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
