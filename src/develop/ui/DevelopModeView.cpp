#include "develop/ui/DevelopModeView.h"

#include "develop/DevelopRenderSession.h"
#include "develop/DevelopStore.h"
#include "develop/ui/DevelopAdjustmentsPanelView.h"
#include "develop/ui/DevelopCanvasView.h"
#include "develop/ui/DevelopToolbarView.h"
#include "develop/ui/HistogramView.h"
#include "library/DevelopPreviewStore.h"
#include "review/FilmstripView.h"
#include "widgets/EmptyStateView.h"
#include "widgets/KeyCommandCatcher.h"
#include "widgets/SharedColors.h"

#include <QFrame>
#include <QMenu>
#include <QScrollArea>
#include <QSplitter>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace tavrin {

DevelopModeView::DevelopModeView(DevelopModeServices services, QWidget* parent)
    : QWidget(parent), services_(std::move(services)), store_(*services_.developStore),
      session_(*services_.renderSession), pages_(new QStackedWidget), empty_(new EmptyStateView),
      keys_(new KeyCommandCatcher(this)), toolbar_(new DevelopToolbarView(store_)),
      canvas_(new DevelopCanvasView(store_, session_)),
      filmstrip_(new FilmstripView(*services_.filmstripImages)), histogram_(new HistogramView(store_)),
      panel_(new DevelopAdjustmentsPanelView(store_)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(pages_);
    empty_->setContent(QStringLiteral("No asset selected"),
                       QStringLiteral("Choose a photo in Grid mode or open a folder to begin developing."),
                       QStringLiteral("slider.horizontal.3"));
    pages_->addWidget(empty_);

    auto* split = new QSplitter(Qt::Horizontal);
    auto* left = new QWidget;
    auto* leftStack = new QVBoxLayout(left);
    leftStack->setContentsMargins(0, 0, 0, 0);
    leftStack->setSpacing(0);
    leftStack->addWidget(toolbar_);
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
    split->setSizes({800, 340});
    pages_->addWidget(split);

    FilmstripCallbacks filmstrip;
    filmstrip.onSelectedChanged = [this](const LibraryAsset& asset, Qt::KeyboardModifiers) {
        if (services_.selectAsset) {
            services_.selectAsset(asset.id);
        }
    };
    filmstrip.onPicked = [this](const LibraryAsset& asset) {
        if (services_.togglePicked) {
            services_.togglePicked(asset);
        }
    };
    filmstrip.onRejected = [this](const LibraryAsset& asset) {
        if (services_.toggleRejected) {
            services_.toggleRejected(asset);
        }
    };
    filmstrip.onContextMenu = [this](const LibraryAsset& asset, const QPoint& at) {
        if (!services_.fillContextMenu) {
            return;
        }
        auto* menu = new QMenu(this);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        services_.fillContextMenu(*menu, asset);
        menu->popup(at);
    };
    filmstrip_->setCallbacks(std::move(filmstrip));
    canvas_->setContextMenuPolicy(Qt::CustomContextMenu);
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
    if (services_.developPreviewStore) {
        DevelopPreviewStore* previews = services_.developPreviewStore;
        connect(previews, &DevelopPreviewStore::channelFilmstripScrollTokenChanged, this,
                [this, previews] { filmstrip_->setScrollRequestToken(previews->channelFilmstripScrollToken()); });
        connect(previews, &DevelopPreviewStore::previewCacheRefreshTokenChanged, this,
                [this, previews] { filmstrip_->setRefreshToken(previews->previewCacheRefreshToken()); });
    }

    KeyCommandCallbacks keys;
    keys.onReturn = [this] {
        if (store_.isEditingDevelopCrop()) {
            store_.commitCropEditing();
        }
    };
    auto step = [this](int offset) {
        if (!store_.isEditingDevelopCrop() && services_.selectAdjacentAsset) {
            services_.selectAdjacentAsset(offset);
        }
    };
    keys.onLeft = [step] { step(-1); };
    keys.onRight = [step] { step(+1); };
    keys.onUp = [this] { store_.nudgeAdjustment(store_.selectedDevelopAdjustmentField(), AdjustmentDirection::increment); };
    keys.onDown = [this] {
        store_.nudgeAdjustment(store_.selectedDevelopAdjustmentField(), AdjustmentDirection::decrement);
    };
    keys_->apply(std::move(keys), store_.developKeyboardFocusToken());
    connect(&store_, &DevelopStore::developKeyboardFocusTokenChanged, this,
            [this] { keys_->setFocusToken(store_.developKeyboardFocusToken()); });

    assetsDidChange();
    showSelectedAsset();
    shownSelection_ = services_.selectedAssetID ? services_.selectedAssetID() : std::nullopt;
}

DevelopModeView::~DevelopModeView() { session_.viewerClosed(this); }

bool DevelopModeView::isShowingEmptyState() const { return pages_->currentWidget() == empty_; }

void DevelopModeView::assetsDidChange() {
    filmstrip_->setAssets(services_.visibleAssets ? services_.visibleAssets() : QList<LibraryAsset>{});
    updateFilmstripSelection();
}

void DevelopModeView::updateFilmstripSelection() {
    filmstrip_->setSelection(services_.selectedAssetID ? services_.selectedAssetID() : std::nullopt,
                             services_.selectedAssetIDs ? services_.selectedAssetIDs() : QSet<QUuid>{});
}

void DevelopModeView::showSelectedAsset() {
    const std::optional<LibraryAsset> asset = services_.selectedAsset ? services_.selectedAsset() : std::nullopt;
    pages_->setCurrentWidget(asset ? pages_->widget(1) : empty_);
    session_.setAsset(asset, this);
    panel_->setAsset(asset);
    updateFilmstripSelection();
}

void DevelopModeView::loadSelectedAsset() {
    const std::optional<QUuid> selected = services_.selectedAssetID ? services_.selectedAssetID() : std::nullopt;
    async::whenFinished(store_.selectedAssetDidChange(selected), this, [](DevelopModeView& view, auto) {
        if (view.services_.developPreviewStore) {
            view.services_.developPreviewStore->renewChannelFilmstripScrollToken();
        }
    });
}

void DevelopModeView::selectionDidChange() {
    const std::optional<QUuid> selected = services_.selectedAssetID ? services_.selectedAssetID() : std::nullopt;
    if (selected == shownSelection_) {
        updateFilmstripSelection();
        return;
    }
    store_.carryOverViewport(shownSelection_, selected);
    shownSelection_ = selected;
    showSelectedAsset();
    if (isVisible()) {
        loadSelectedAsset();
    }
}

void DevelopModeView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Every entry into Develop reloads the stored adjustments and brings the asset into view.
    loadSelectedAsset();
}

} // namespace tavrin

#include "moc_DevelopModeView.cpp"
