/*
 * Shows the selected asset in a large preview above a fixed-height filmstrip of the loaded window,
 * or an empty state when no selected asset is found among the visible assets. Store signals drive
 * refresh, which picks the stack page, creates the ReviewPreviewView on the first selected asset
 * and afterwards only swaps its asset. Filmstrip clicks, arrow keys and Escape are all sent to
 * ReviewStore, and its change signals come back through refresh; the filmstrip's cards are
 * replaced only when the visible assets change.
 */
#include "review/PreviewModeView.h"

#include "library/AssetsStore.h"
#include "library/ReviewPreviewStore.h"
#include "library/ReviewStore.h"
#include "review/AssetContextMenuView.h"
#include "review/ReviewPreviewView.h"
#include "review/ReviewKeyCommandCatcher.h"
#include "review/ReviewPreviewViewContent.h"
#include "viewer/FilmstripView.h"
#include "widgets/EmptyStateView.h"

#include <QFrame>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace tavrin {

PreviewModeView::PreviewModeView(AssetsStore& assetsStore, AIAnalysisStore& aiAnalysisStore,
                                 ReviewPreviewStore& reviewPreviewStore, ReviewStore& reviewStore,
                                 ReviewActions& reviewActions, PreviewImageSource& source,
                                 const SchedulerFactory& schedulers, QWidget* parent)
    : QWidget(parent), assetsStore_(assetsStore), aiAnalysisStore_(aiAnalysisStore),
      reviewPreviewStore_(reviewPreviewStore), reviewStore_(reviewStore), reviewActions_(reviewActions),
      source_(source), schedulers_(schedulers) {
    // The stack holds the empty state and the content page; showsEmptyState tells them apart by
    // the current widget.
    stack_ = new QStackedLayout(this);
    emptyState_ = new EmptyStateView(QStringLiteral("No asset selected"),
                                     QStringLiteral("Choose a photo in Grid mode or open a folder to begin reviewing."),
                                     Icon::film, this);
    stack_->addWidget(emptyState_);

    content_ = new QWidget(this);
    auto* column = new QVBoxLayout(content_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    previewColumn_ = new QWidget(content_);
    auto* previewLayout = new QVBoxLayout(previewColumn_);
    previewLayout->setContentsMargins(16, 18, 16, 18);
    previewLayout->setSpacing(18);
    // Stretch 1 gives the preview column all the height left over by the divider and the
    // fixed-height filmstrip.
    column->addWidget(previewColumn_, 1);
    auto* divider = new QFrame(content_);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    column->addWidget(divider);
    filmstrip_ = new FilmstripView(source, content_, schedulers);
    filmstrip_->setFixedHeight(filmstripHeight);
    // Multi-selection lets Shift and Ctrl clicks reach handleFilmstripSelection with their
    // modifiers.
    filmstrip_->setAllowsMultiSelection(true);
    column->addWidget(filmstrip_);
    stack_->addWidget(content_);

    KeyCommandCallbacks keys;
    // Escape switches the review store back to grid mode, passing the current window.
    keys.onEscape = [this] { reviewStore_.setReviewMode(ReviewMode::grid, visibleAssets()); };
    keys.onCommandA = [this] { reviewStore_.selectAll(visibleAssets()); };
    // Left pairs a step of -1 with the backward intent, right a step of 1 with the forward intent.
    keys.onLeft = [this] { selectAdjacent(-1, false); };
    keys.onRight = [this] { selectAdjacent(1, true); };
    // The catcher sits behind the image; it needs no room of its own. Like the grid's, it keeps
    // the keys while the preview shows: a click on a sidebar button hands them back.
    keyCatcher_ = new ReviewKeyCommandCatcher(keys, previewColumn_);

    FilmstripCallbacks callbacks;
    callbacks.onSelectedChanged = [this](const LibraryAsset& asset, Qt::KeyboardModifiers modifiers) {
        handleFilmstripSelection(asset, modifiers);
    };
    callbacks.onPicked = [this](const LibraryAsset& asset) { assetsStore_.togglePicked(asset); };
    callbacks.onRejected = [this](const LibraryAsset& asset) { assetsStore_.toggleRejected(asset); };
    callbacks.onContextMenu = [this](const LibraryAsset& asset, const QPoint& globalPosition) {
        showContextMenu(asset, globalPosition);
    };
    filmstrip_->setCallbacks(std::move(callbacks));

    // The filmstrip gets the new cards before refresh, so the selection rings it sets land on the
    // new window.
    connect(&assetsStore_, &AssetsStore::visibleAssetsChanged, this, [this] {
        filmstrip_->setAssets(visibleAssets());
        refresh();
    });
    // Both the primary selection and the selected set refresh, since the preview follows the first
    // and the filmstrip rings show both.
    connect(&reviewStore_, &ReviewStore::selectedAssetIDChanged, this, &PreviewModeView::refresh);
    connect(&reviewStore_, &ReviewStore::selectedAssetIDsChanged, this, &PreviewModeView::refresh);
    connect(&reviewPreviewStore_, &ReviewPreviewStore::channelFilmstripScrollTokenChanged, this,
            [this] { filmstrip_->setScrollRequestToken(reviewPreviewStore_.channelFilmstripScrollToken()); });
    connect(&reviewPreviewStore_, &ReviewPreviewStore::previewCacheRefreshTokenChanged, this,
            [this] { filmstrip_->setRefreshToken(reviewPreviewStore_.previewCacheRefreshToken()); });
    // The current tokens and assets are pushed once here because the connected signals only report
    // later changes.
    filmstrip_->setScrollRequestToken(reviewPreviewStore_.channelFilmstripScrollToken());
    filmstrip_->setRefreshToken(reviewPreviewStore_.previewCacheRefreshToken());
    filmstrip_->setAssets(visibleAssets());
    refresh();
}

QList<LibraryAsset> PreviewModeView::visibleAssets() const { return assetsStore_.visibleAssets(); }

// The selected asset looked up in the visible assets; when nothing is found, refresh shows the
// empty state.
std::optional<LibraryAsset> PreviewModeView::previewAsset() const { return reviewStore_.selectedAsset(visibleAssets()); }

bool PreviewModeView::showsEmptyState() const {
    return stack_->currentWidget() == emptyState_;
}

// A selection change repaints only the rings: the cards are set when the window changes.
void PreviewModeView::refresh() {
    refreshFilmstripSelection();
    const std::optional<LibraryAsset> asset = previewAsset();
    if (!asset) {
        stack_->setCurrentWidget(emptyState_);
        return;
    }
    // The preview is built only when a first asset needs it and then reused through setAsset.
    if (!previewView_) {
        previewView_ = new ReviewPreviewView(assetsStore_, aiAnalysisStore_, reviewPreviewStore_, reviewStore_,
                                             reviewActions_, source_, *asset, schedulers_, previewColumn_);
        previewColumn_->layout()->addWidget(previewView_);
        // Lowering keeps the key catcher behind the newly added preview, so the preview stays on
        // top of it.
        keyCatcher_->lower();
    } else {
        previewView_->setAsset(*asset);
    }
    stack_->setCurrentWidget(content_);
}

// Passes the primary selection and the whole set together, so the filmstrip can mark both.
void PreviewModeView::refreshFilmstripSelection() {
    filmstrip_->setSelection(reviewStore_.selectedAssetID(), reviewStore_.selectedAssetIDs());
}

void PreviewModeView::handleFilmstripSelection(const LibraryAsset& asset, Qt::KeyboardModifiers modifiers) {
    const QList<LibraryAsset> assets = visibleAssets();
    // Shift is tested first, so Shift with Ctrl extends, as in the grid.
    if (modifiers.testFlag(Qt::ShiftModifier)) {
        reviewStore_.extendSelection(asset.id, assets, PreviewSelectionIntent::jump);
    } else if (modifiers.testFlag(Qt::ControlModifier)) {
        reviewStore_.toggleSelection(asset.id, assets, PreviewSelectionIntent::jump);
    } else {
        reviewStore_.selectAsset(asset.id, PreviewSelectionIntent::jump, assets);
    }
}

void PreviewModeView::selectAdjacent(int offset, bool forward) {
    reviewStore_.selectAdjacentAsset(offset, forward ? PreviewSelectionIntent::forward : PreviewSelectionIntent::backward,
                                     visibleAssets(), true);
}

// Always the asset form, never the thumbnail form. WA_DeleteOnClose frees the menu once it closes,
// so nothing keeps the pointer.
void PreviewModeView::showContextMenu(const LibraryAsset& asset, const QPoint& globalPosition) {
    auto* menu = new AssetContextMenuView(assetsStore_, aiAnalysisStore_, reviewStore_, reviewActions_, asset, {},
                                          AssetContextMenuView::Form::asset, this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(globalPosition);
}

} // namespace tavrin

#include "moc_PreviewModeView.cpp"
