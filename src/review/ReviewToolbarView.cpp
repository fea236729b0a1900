#include "review/ReviewToolbarView.h"

#include "access/AIAnalysisStore.h"
#include "library/AssetsStore.h"
#include "library/ReviewPreviewStore.h"
#include "review/MultiSelectSegmentedFilterControl.h"
#include "review/ThumbnailAIAnalysisBadge.h"
#include "review/ThumbnailSizeToolbarView.h"
#include "review/ZoomToolbarView.h"
#include "widgets/Icons.h"
#include "widgets/SharedColors.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

namespace tavrin {

namespace {

// One of the bar's three equal groups: a row of controls hugging the given side (the stretches
// are added once the controls are in).
QHBoxLayout* addGroup(QHBoxLayout* bar, int spacing) {
    auto* group = new QHBoxLayout();
    group->setSpacing(spacing);
    group->setContentsMargins(0, 0, 0, 0);
    bar->addLayout(group, 1);
    return group;
}

QToolButton* makeIconButton(const QIcon& icon, const QString& label, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setIcon(icon);
    button->setToolTip(label);
    button->setAccessibleName(label);
    button->setFocusPolicy(Qt::NoFocus);
    button->setAutoRaise(false);
    button->setFixedHeight(28);
    return button;
}

} // namespace

ReviewToolbarView::ReviewToolbarView(AssetsStore* assetsStore, AIAnalysisStore* aiAnalysisStore,
                                     ReviewPreviewStore* reviewPreviewStore, ReviewStateAccess* reviewState,
                                     QWidget* parent, const SchedulerFactory& schedulers)
    : QWidget(parent), assetsStore_(assetsStore), aiAnalysisStore_(aiAnalysisStore),
      reviewPreviewStore_(reviewPreviewStore), reviewState_(reviewState), search_(new QLineEdit(this)),
      flags_(new MultiSelectSegmentedFilterControl(this)), sort_(new QComboBox(this)),
      mode_(new SegmentedControl({{QStringLiteral("Grid"), 0}, {QStringLiteral("Preview"), 0}},
                                 SegmentedControl::Tracking::selectOne, this)),
      size_(new ThumbnailSizeToolbarView(reviewPreviewStore ? reviewPreviewStore->thumbnailSize() : 180, this)),
      zoom_(new ZoomToolbarView(28, this)),
      badge_(new ThumbnailAIAnalysisBadge(ThumbnailAIAnalysisBadge::Display{AIAnalysisState::inProgress, false}, this)),
      analyze_(new QPushButton(Icons::icon(QStringLiteral("sparkles")), QStringLiteral("AI analysis"), this)),
      export_(makeIconButton(Icons::icon(QStringLiteral("square.and.arrow.up")), QStringLiteral("Export Selected"), this)),
      delete_(makeIconButton(Icons::tinted(QStringLiteral("trash"), SharedColors::red()), QStringLiteral("Delete Selected"),
                             this)),
      searchReload_(makeScheduler(schedulers)) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(16, 16, 16, 16);
    outer->setSpacing(10);
    auto* bar = new QHBoxLayout();
    bar->setSpacing(0);
    outer->addLayout(bar);

    QHBoxLayout* searchGroup = addGroup(bar, 10);
    search_->setPlaceholderText(QStringLiteral("Search file names, tags, cameras, captions"));
    search_->setMaximumWidth(360);
    search_->setMinimumWidth(160);
    search_->setClearButtonEnabled(false);
    searchGroup->addWidget(search_, 1);
    searchGroup->addWidget(flags_);
    sort_->setAccessibleName(QStringLiteral("Sort"));
    sort_->setToolTip(QStringLiteral("Sort"));
    sort_->setFocusPolicy(Qt::NoFocus);
    for (const LibrarySortOption option : kAllLibrarySortOptions) {
        sort_->addItem(title(option), static_cast<int>(option));
    }
    searchGroup->addWidget(sort_);
    searchGroup->addStretch(0);

    QHBoxLayout* modeGroup = addGroup(bar, 10);
    mode_->setFixedWidth(160);
    size_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    zoom_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    modeGroup->addStretch(1);
    modeGroup->addWidget(mode_);
    modeGroup->addWidget(size_);
    modeGroup->addWidget(zoom_);
    modeGroup->addStretch(1);

    QHBoxLayout* actionsGroup = addGroup(bar, 8);
    actionsGroup->addStretch(1);
    actionsGroup->addWidget(badge_);
    analyze_->setFocusPolicy(Qt::NoFocus);
    analyze_->setFixedHeight(28);
    actionsGroup->addWidget(analyze_);
    actionsGroup->addWidget(export_);
    actionsGroup->addWidget(delete_);

    // User edits go to the stores; the stores' values come back through showSearch/showMode.
    connect(search_, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (assetsStore_) {
            assetsStore_->setSearchQuery(text);
        }
        searchReload_->schedule(searchReloadDelay, [this] { reloadNow(); });
    });
    connect(search_, &QLineEdit::returnPressed, this, &ReviewToolbarView::reloadNow);
    connect(flags_, &MultiSelectSegmentedFilterControl::segmentsChanged, this, &ReviewToolbarView::writeFlags);
    connect(sort_, &QComboBox::activated, this, [this](int index) {
        if (!assetsStore_) {
            return;
        }
        assetsStore_->setSortOption(static_cast<LibrarySortOption>(sort_->itemData(index).toInt()));
        reloadNow();
    });
    connect(mode_, &SegmentedControl::segmentClicked, this, [this](int segment) {
        if (reviewState_) {
            reviewState_->setReviewMode(segment == 0 ? ReviewMode::grid : ReviewMode::preview, visibleAssets());
        }
        showMode(); // a refused or unchanged choice shows the store's mode again
    });
    connect(size_, &ThumbnailSizeToolbarView::thumbnailSizeChanged, this, [this](double size) {
        if (reviewPreviewStore_) {
            reviewPreviewStore_->setThumbnailSize(size);
        }
    });
    connect(zoom_, &ZoomToolbarView::zoomValueChanged, this, [this](double ratio) {
        if (reviewPreviewStore_) {
            reviewPreviewStore_->setChannelZoomRatio(ratio);
        }
    });
    connect(analyze_, &QPushButton::clicked, this, [this] {
        if (reviewState_) {
            reviewState_->analyzeSelection(visibleAssets());
        }
    });
    connect(export_, &QToolButton::clicked, this, [this] {
        if (reviewState_) {
            reviewState_->exportSelectedAsset(visibleAssets());
        }
    });
    connect(delete_, &QToolButton::clicked, this, [this] {
        if (reviewState_) {
            reviewState_->requestDeleteSelectedAssets(visibleAssets());
        }
    });

    if (assetsStore_) {
        connect(assetsStore_, &AssetsStore::searchQueryChanged, this, &ReviewToolbarView::showSearch);
        connect(assetsStore_, &AssetsStore::searchFiltersChanged, this, &ReviewToolbarView::showSearch);
        connect(assetsStore_, &AssetsStore::sortOptionChanged, this, &ReviewToolbarView::showSearch);
        connect(assetsStore_, &AssetsStore::visibleAssetsChanged, this, &ReviewToolbarView::refresh);
    }
    if (aiAnalysisStore_) {
        connect(aiAnalysisStore_, &AIAnalysisStore::aiAnalysisInProgressAssetIDsChanged, this,
                &ReviewToolbarView::refresh);
    }
    if (reviewPreviewStore_) {
        connect(reviewPreviewStore_, &ReviewPreviewStore::thumbnailSizeChanged, this,
                [this] { size_->setThumbnailSize(reviewPreviewStore_->thumbnailSize()); });
        connect(reviewPreviewStore_, &ReviewPreviewStore::channelZoomRatioChanged, this,
                [this] { zoom_->setZoomValue(reviewPreviewStore_->channelZoomRatio()); });
        zoom_->setZoomValue(reviewPreviewStore_->channelZoomRatio());
    }
    if (reviewState_) {
        connect(reviewState_, &ReviewStateAccess::reviewModeChanged, this, &ReviewToolbarView::showMode);
        connect(reviewState_, &ReviewStateAccess::selectedAssetIDChanged, this, &ReviewToolbarView::refresh);
        connect(reviewState_, &ReviewStateAccess::selectedAssetIDsChanged, this, &ReviewToolbarView::refresh);
    }
    showSearch();
    showMode();
}

ReviewToolbarView::~ReviewToolbarView() = default;

std::optional<LibraryAsset> ReviewToolbarView::analysisTargetAsset(const QList<LibraryAsset>& visibleAssets,
                                                                   const std::optional<QUuid>& selectedAssetID,
                                                                   const QSet<QUuid>& selectedAssetIDs) {
    if (selectedAssetID) {
        for (const LibraryAsset& asset : visibleAssets) {
            if (asset.id == *selectedAssetID) {
                return asset;
            }
        }
    }
    for (const LibraryAsset& asset : visibleAssets) {
        if (selectedAssetIDs.contains(asset.id)) {
            return asset;
        }
    }
    if (!visibleAssets.isEmpty()) {
        return visibleAssets.first();
    }
    return std::nullopt;
}

QList<LibraryAsset> ReviewToolbarView::visibleAssets() const {
    return assetsStore_ ? assetsStore_->visibleAssets() : QList<LibraryAsset>();
}

void ReviewToolbarView::showSearch() {
    if (!assetsStore_) {
        return;
    }
    if (search_->text() != assetsStore_->searchQuery()) {
        const QSignalBlocker blocker(search_);
        search_->setText(assetsStore_->searchQuery());
    }
    const LibraryFilters& filters = assetsStore_->searchFilters();
    flags_->setValues(filters.onlyPicked, filters.onlyRejected, filters.tagged);
    const QSignalBlocker blocker(sort_);
    sort_->setCurrentIndex(sort_->findData(static_cast<int>(assetsStore_->sortOption())));
}

void ReviewToolbarView::showMode() {
    const bool grid = !reviewState_ || reviewState_->reviewMode() == ReviewMode::grid;
    mode_->setSelected(0, grid);
    mode_->setSelected(1, !grid);
    // The two sub-mode controls never show together.
    size_->setVisible(grid);
    zoom_->setVisible(!grid);
    refresh();
}

void ReviewToolbarView::refresh() {
    const QList<LibraryAsset> assets = visibleAssets();
    const std::optional<QUuid> primary = reviewState_ ? reviewState_->selectedAssetID() : std::nullopt;
    const QSet<QUuid> selected = reviewState_ ? reviewState_->selectedAssetIDs() : QSet<QUuid>();
    const std::optional<LibraryAsset> target = analysisTargetAsset(assets, primary, selected);
    const bool running = target && aiAnalysisStore_ && aiAnalysisStore_->aiAnalysisInProgressAssetIDs().contains(target->id);
    const bool preview = reviewState_ && reviewState_->reviewMode() == ReviewMode::preview;
    badge_->setVisible(preview && target && (running || target->aiAnalysisState == AIAnalysisState::inProgress));
    analyze_->setEnabled(target && !running);
    export_->setEnabled(!selected.isEmpty());
    delete_->setEnabled(!selected.isEmpty());
}

void ReviewToolbarView::writeFlags(bool picked, bool rejected, bool tagged) {
    if (!assetsStore_) {
        return;
    }
    // Only the three flags change; the folder and every other filter keep their values.
    LibraryFilters filters = assetsStore_->searchFilters();
    filters.onlyPicked = picked;
    filters.onlyRejected = rejected;
    filters.tagged = tagged;
    assetsStore_->setSearchFilters(filters);
    reloadNow();
}

void ReviewToolbarView::reloadNow() {
    searchReload_->cancel();
    if (assetsStore_) {
        assetsStore_->reload(true);
    }
}

} // namespace tavrin
