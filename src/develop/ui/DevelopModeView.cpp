/*
 * Builds Develop mode as a two-page stack: an empty-state page, and a splitter holding toolbar,
 * canvas and filmstrip on the left and a scrolling histogram and adjustments column on the right.
 * The view follows the review store's selection and the assets store's visible assets. A changed
 * selected identifier hands the asset to the render session and the panel and switches the page;
 * any other selection change only updates the filmstrip highlight. Filmstrip clicks and arrow keys
 * write into the review and assets stores, and the view sees their effect only through those
 * stores' signals.
 */
#include "develop/ui/DevelopModeView.h"

#include "develop/DevelopRenderSession.h"
#include "develop/DevelopStore.h"
#include "develop/ui/DevelopAdjustmentsPanelView.h"
#include "develop/ui/DevelopCanvasView.h"
#include "develop/ui/DevelopToolbarView.h"
#include "develop/ui/HistogramView.h"
#include "library/AssetsStore.h"
#include "library/DevelopPreviewStore.h"
#include "library/ReviewStore.h"
#include "viewer/FilmstripView.h"
#include "widgets/EmptyStateView.h"
#include "widgets/KeyCommandCatcher.h"
#include "widgets/SharedColors.h"

#include <QFrame>
#include <QHideEvent>
#include <QMenu>
#include <QScrollArea>
#include <QSplitter>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace tavrin {

DevelopModeView::DevelopModeView(DevelopStore& developStore, DevelopRenderSession& renderSession,
                                 DevelopPreviewStore& developPreviewStore, ReviewStore& reviewStore,
                                 AssetsStore& assetsStore, PreviewImageSource& filmstripImages,
                                 DevelopModeServices services, QWidget* parent)
    : QWidget(parent), services_(std::move(services)), store_(developStore), session_(renderSession),
      developPreviewStore_(developPreviewStore), reviewStore_(reviewStore), assetsStore_(assetsStore),
      pages_(new QStackedWidget), empty_(new EmptyStateView), keys_(new KeyCommandCatcher(this)),
      toolbar_(new DevelopToolbarView(store_)), canvas_(new DevelopCanvasView(store_, session_)),
      filmstrip_(new FilmstripView(filmstripImages)), histogram_(new HistogramView(store_)),
      panel_(new DevelopAdjustmentsPanelView(store_)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(pages_);
    empty_->setContent(QStringLiteral("No asset selected"),
                       QStringLiteral("Choose a photo in Grid mode or open a folder to begin developing."),
                       Icon::sliders);
    // The empty state is page 0, and showSelectedAsset takes the splitter added below as page 1.
    pages_->addWidget(empty_);

    auto* split = new QSplitter(Qt::Horizontal);
    auto* left = new QWidget;
    auto* leftStack = new QVBoxLayout(left);
    leftStack->setContentsMargins(0, 0, 0, 0);
    leftStack->setSpacing(0);
    leftStack->addWidget(toolbar_);
    // Stretch 1 gives the canvas all the height left by the toolbar, the divider and the
    // fixed-height filmstrip.
    leftStack->addWidget(canvas_, 1);
    auto* divider = new QFrame;
    divider->setFrameShape(QFrame::HLine);
    leftStack->addWidget(divider);
    filmstrip_->setFixedHeight(FilmstripView::preferredHeight);
    filmstrip_->setAllowsMultiSelection(false);
    leftStack->addWidget(filmstrip_);
    split->addWidget(left);

    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    // The right column stays between 280 and 380 pixels wide. With the scroll bar always shown,
    // the width left for the cards does not change when their height crosses the viewport's.
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setMinimumWidth(280);
    scroll->setMaximumWidth(380);
    auto* right = new QWidget;
    auto* rightStack = new QVBoxLayout(right);
    rightStack->setContentsMargins(16, 16, 16, 16);
    rightStack->setSpacing(14);
    rightStack->addWidget(histogram_);
    rightStack->addWidget(panel_);
    rightStack->addStretch(1);
    scroll->setWidget(right);
    QPalette palette = scroll->palette();
    palette.setColor(QPalette::Window, SharedColors::windowBackground());
    scroll->setPalette(palette);
    split->addWidget(scroll);
    split->setStretchFactor(0, 1);
    // The sizes start at 800 and 340. Only the left side has a stretch factor, so when the window
    // is resized, the canvas side takes the change.
    split->setSizes({800, 340});
    pages_->addWidget(split);

    FilmstripCallbacks filmstrip;
    // Clicking in the filmstrip only changes the review store; the canvas and panel follow through
    // selectedAssetIDChanged.
    filmstrip.onSelectedChanged = [this](const LibraryAsset& asset, Qt::KeyboardModifiers) {
        reviewStore_.selectAsset(asset.id, PreviewSelectionIntent::jump, assetsStore_.visibleAssets());
    };
    filmstrip.onPicked = [this](const LibraryAsset& asset) { assetsStore_.togglePicked(asset); };
    filmstrip.onRejected = [this](const LibraryAsset& asset) { assetsStore_.toggleRejected(asset); };
    filmstrip.onContextMenu = [this](const LibraryAsset& asset, const QPoint& at) {
        if (!services_.fillContextMenu) {
            return;
        }
        // A new menu is built for each request and deleted when it closes. Without a
        // fillContextMenu service, no menu is created at all.
        auto* menu = new QMenu(this);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        services_.fillContextMenu(*menu, asset);
        menu->popup(at);
    };
    filmstrip_->setCallbacks(std::move(filmstrip));
    canvas_->setContextMenuPolicy(Qt::CustomContextMenu);
    // The canvas menu is for the asset the render session holds, not for the review selection. The
    // widget-local point is mapped to global coordinates, whereas the filmstrip callback passes
    // its point straight to popup.
    connect(canvas_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        const auto& asset = session_.asset();
        if (!asset || !services_.fillContextMenu) {
            return;
        }
        auto* menu = new QMenu(this);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        services_.fillContextMenu(*menu, *asset);
        menu->popup(canvas_->mapToGlobal(at));
    });
    connect(&developPreviewStore_, &DevelopPreviewStore::channelFilmstripScrollTokenChanged, this,
            [this] { filmstrip_->setScrollRequestToken(developPreviewStore_.channelFilmstripScrollToken()); });
    connect(&developPreviewStore_, &DevelopPreviewStore::previewCacheRefreshTokenChanged, this,
            [this] { filmstrip_->setRefreshToken(developPreviewStore_.previewCacheRefreshToken()); });
    // Both the single and the multiple selection signals go to selectionDidChange, which decides
    // whether the shown asset has changed.
    connect(&reviewStore_, &ReviewStore::selectedAssetIDChanged, this, &DevelopModeView::selectionDidChange);
    connect(&reviewStore_, &ReviewStore::selectedAssetIDsChanged, this, &DevelopModeView::selectionDidChange);
    connect(&assetsStore_, &AssetsStore::visibleAssetsChanged, this, &DevelopModeView::assetsDidChange);

    KeyCommandCallbacks keys;
    // Return does nothing unless a crop is being edited.
    keys.onReturn = [this] {
        if (store_.isEditingDevelopCrop()) {
            store_.commitCropEditing();
        }
    };
    // Without renewing the review filmstrip's scroll token: Develop's own strip follows its own.
    auto step = [this](int offset) {
        // While a crop is being edited, left and right do nothing, so arrow presses cannot switch
        // assets during the edit.
        if (!store_.isEditingDevelopCrop()) {
            reviewStore_.selectAdjacentAsset(offset,
                                             offset < 0 ? PreviewSelectionIntent::backward : PreviewSelectionIntent::forward,
                                             assetsStore_.visibleAssets(), false);
        }
    };
    keys.onLeft = [step] { step(-1); };
    keys.onRight = [step] { step(+1); };
    // Up and down nudge whichever adjustment field the store has selected, by one step per press.
    keys.onUp = [this] { store_.nudgeAdjustment(store_.selectedDevelopAdjustmentField(), AdjustmentDirection::increment); };
    keys.onDown = [this] {
        store_.nudgeAdjustment(store_.selectedDevelopAdjustmentField(), AdjustmentDirection::decrement);
    };
    // The catcher gets the store's current focus token now and a new one each time it changes.
    keys_->apply(std::move(keys), store_.developKeyboardFocusToken());
    connect(&store_, &DevelopStore::developKeyboardFocusTokenChanged, this,
            [this] { keys_->setFocusToken(store_.developKeyboardFocusToken()); });

    // Fills the filmstrip and shows the current selection. Recording it in shownSelection_ means a
    // first selection signal carrying the same identifier only refreshes the highlight.
    assetsDidChange();
    showSelectedAsset();
    shownSelection_ = reviewStore_.selectedAssetID();
}

DevelopModeView::~DevelopModeView() {
    // This runs even if the view is destroyed while on screen, so the session and the store are
    // always told that the mode is gone.
    session_.viewerClosed(this);
    store_.developModeDidDisappear();
}

bool DevelopModeView::isShowingEmptyState() const { return pages_->currentWidget() == empty_; }

void DevelopModeView::assetsDidChange() {
    filmstrip_->setAssets(assetsStore_.visibleAssets());
    // The selection is applied again to the new asset list. Only the filmstrip is touched here;
    // the page and the session are left as they are.
    updateFilmstripSelection();
}

void DevelopModeView::updateFilmstripSelection() {
    filmstrip_->setSelection(reviewStore_.selectedAssetID(), reviewStore_.selectedAssetIDs());
}

void DevelopModeView::showSelectedAsset() {
    const std::optional<LibraryAsset> asset = reviewStore_.selectedAsset(assetsStore_.visibleAssets());
    // Page 1 is the splitter built in the constructor.
    pages_->setCurrentWidget(asset ? pages_->widget(1) : empty_);
    session_.setAsset(asset, this);
    panel_->setAsset(asset);
    updateFilmstripSelection();
}

void DevelopModeView::selectionDidChange() {
    // The develop store carries the zoomed region over and loads the new asset itself.
    const std::optional<QUuid> selected = reviewStore_.selectedAssetID();
    // With the same identifier, only the multiple selection can differ, so the session, the panel
    // and the page stay as they are.
    if (selected == shownSelection_) {
        updateFilmstripSelection();
        return;
    }
    shownSelection_ = selected;
    showSelectedAsset();
}

void DevelopModeView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // This runs on every show, including spontaneous ones.
    store_.developModeDidAppear();
}

void DevelopModeView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // A minimised window keeps the mode on screen.
    if (!event->spontaneous()) {
        store_.developModeDidDisappear();
    }
}

} // namespace tavrin

#include "moc_DevelopModeView.cpp"
