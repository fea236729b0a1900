/*
 * Builds the Review toolbar from three group widgets (search, mode and actions) and places them
 * side by side in the first row or, when the width is too small, the search group alone above the
 * other two. User edits are connected straight to store slots or operations, while store change
 * signals call showSearch, showMode and refresh to copy the stores' values back into the controls.
 * refresh and resizeEvent both end in arrangeRows, which resets the search field's minimum width
 * on every call but moves the groups only when the one-row decision flips.
 */
#include "review/ReviewToolbarView.h"

#include "library/AIAnalysisStore.h"
#include "library/AssetsStore.h"
#include "library/ReviewActions.h"
#include "library/ReviewPreviewStore.h"
#include "library/ReviewStore.h"
#include "review/MultiSelectSegmentedFilterControl.h"
#include "review/ThumbnailAIAnalysisBadge.h"
#include "review/ThumbnailSizeToolbarView.h"
#include "viewer/ZoomToolbarView.h"
#include "widgets/Icons.h"
#include "widgets/SharedColors.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace tavrin {

namespace {

constexpr int kMargin = 16;
constexpr int kRowSpacing = 10;
// Between two groups of a row, so that a group left with no more than it needs does not touch the next.
constexpr int kGroupSpacing = 10;

// One of the bar's three groups: a row of controls on a widget of its own, so the group can move
// between the bar's rows.
QHBoxLayout* makeGroup(QWidget* group, int spacing) {
    // The row is laid on the group widget itself with no margins, so the group's minimum size hint
    // is just its controls and spacing, which the width sums below add up directly.
    auto* row = new QHBoxLayout(group);
    row->setSpacing(spacing);
    row->setContentsMargins(0, 0, 0, 0);
    return row;
}

void clearRow(QHBoxLayout* row) {
    // takeAt(0) returns null once the row is empty, ending the loop; the stretch items of the
    // two-row layout are deleted here as well.
    while (QLayoutItem* item = row->takeAt(0)) {
        delete item; // the group widgets stay
    }
}

// The fixed 28-pixel height matches the analysis button and the zoom control, so the actions group
// lines up.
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

ReviewToolbarView::ReviewToolbarView(AssetsStore& assetsStore, AIAnalysisStore& aiAnalysisStore,
                                     ReviewPreviewStore& reviewPreviewStore, ReviewStore& reviewStore,
                                     ReviewActions& reviewActions, QWidget* parent)
    : QWidget(parent), assetsStore_(assetsStore), aiAnalysisStore_(aiAnalysisStore),
      reviewPreviewStore_(reviewPreviewStore), reviewStore_(reviewStore), reviewActions_(reviewActions),
      search_(new QLineEdit(this)),
      flags_(new MultiSelectSegmentedFilterControl(this)), sort_(new QComboBox(this)),
      mode_(new SegmentedControl({{QStringLiteral("Grid"), 0}, {QStringLiteral("Preview"), 0}},
                                 SegmentedControl::Tracking::selectOne, this)),
      size_(new ThumbnailSizeToolbarView(reviewPreviewStore.thumbnailSize(), this)),
      zoom_(new ZoomToolbarView(28, this)),
      badge_(new ThumbnailAIAnalysisBadge(ThumbnailAIAnalysisBadge::Display{AIAnalysisState::inProgress, false}, this)),
      analyze_(new QPushButton(Icons::icon(Icon::sparkles), QStringLiteral("AI analysis"), this)),
      export_(makeIconButton(Icons::icon(Icon::share), QStringLiteral("Export Selected"), this)),
      delete_(makeIconButton(Icons::tinted(Icon::trash, SharedColors::red()), QStringLiteral("Delete Selected"),
                             this)) {
    // The groups are parented to the bar, not to a row, so moving them between rows in arrangeRows
    // never destroys them.
    searchGroup_ = new QWidget(this);
    modeGroup_ = new QWidget(this);
    actionsGroup_ = new QWidget(this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    outer->setSpacing(kRowSpacing);
    firstRow_ = new QHBoxLayout();
    firstRow_->setSpacing(kGroupSpacing);
    outer->addLayout(firstRow_);
    // Empty while the groups share the first row (an empty row takes no room and no spacing).
    secondRow_ = new QHBoxLayout();
    secondRow_->setSpacing(kGroupSpacing);
    outer->addLayout(secondRow_);

    QHBoxLayout* searchGroup = makeGroup(searchGroup_, 10);
    search_->setPlaceholderText(QStringLiteral("Search file names, tags, cameras, captions"));
    // The maximum stays fixed, while arrangeRows keeps rewriting the minimum between 120 and 360
    // to hand the field whatever width its row leaves.
    search_->setMaximumWidth(searchFieldMaximumWidth);
    search_->setMinimumWidth(searchFieldMinimumWidth);
    search_->setClearButtonEnabled(false);
    // Stretch factor 1 gives the field the group's spare width.
    searchGroup->addWidget(search_, 1);
    searchGroup->addWidget(flags_);
    // The menu is titled "Sort" on screen, not only for assistive tools.
    sortControl_ = new QWidget(searchGroup_);
    auto* sortRow = new QHBoxLayout(sortControl_);
    sortRow->setContentsMargins(0, 0, 0, 0);
    sortRow->setSpacing(6);
    sortLabel_ = new QLabel(QStringLiteral("Sort"), sortControl_);
    SharedColors::setForeground(sortLabel_, SharedColors::secondaryText());
    sortLabel_->setBuddy(sort_);
    sort_->setParent(sortControl_);
    sort_->setAccessibleName(QStringLiteral("Sort"));
    sort_->setToolTip(QStringLiteral("Sort"));
    sort_->setFocusPolicy(Qt::NoFocus);
    // Each item stores the option's integer value as its data, which is how the activated handler
    // and showSearch map between menu rows and LibrarySortOption without relying on row positions.
    for (const LibrarySortOption option : kAllLibrarySortOptions) {
        sort_->addItem(title(option), static_cast<int>(option));
    }
    sortRow->addWidget(sortLabel_);
    sortRow->addWidget(sort_);
    searchGroup->addWidget(sortControl_);
    searchGroup->addStretch(0);

    QHBoxLayout* modeGroup = makeGroup(modeGroup_, 10);
    // Up to 220 wide, never so narrow that "Preview" is cut.
    mode_->setMinimumWidth(mode_->sizeHint().width());
    mode_->setMaximumWidth(220);
    size_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    zoom_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Equal stretches on both sides centre the mode controls within the group's width.
    modeGroup->addStretch(1);
    modeGroup->addWidget(mode_);
    modeGroup->addWidget(size_);
    modeGroup->addWidget(zoom_);
    modeGroup->addStretch(1);

    QHBoxLayout* actionsGroup = makeGroup(actionsGroup_, 8);
    // The leading stretch pushes the badge and buttons to the group's trailing edge.
    actionsGroup->addStretch(1);
    actionsGroup->addWidget(badge_);
    analyze_->setFocusPolicy(Qt::NoFocus);
    analyze_->setFixedHeight(28);
    actionsGroup->addWidget(analyze_);
    actionsGroup->addWidget(export_);
    actionsGroup->addWidget(delete_);
    // Run once here so the rows are filled before the first store sync; the later refresh calls
    // reach it again.
    arrangeRows();

    // User edits go to the stores; the stores' values come back through showSearch/showMode.
    connect(search_, &QLineEdit::textEdited, &assetsStore_, &AssetsStore::editSearchQuery);
    connect(search_, &QLineEdit::returnPressed, &assetsStore_, &AssetsStore::submitSearchQuery);
    connect(flags_, &MultiSelectSegmentedFilterControl::segmentsChanged, &assetsStore_, &AssetsStore::setFlagFilters);
    // activated is emitted only for user choices, not for the setCurrentIndex in showSearch, so a
    // store-driven change does not travel back to the store.
    connect(sort_, &QComboBox::activated, this, [this](int index) {
        assetsStore_.chooseSortOption(static_cast<LibrarySortOption>(sort_->itemData(index).toInt()));
    });
    connect(mode_, &SegmentedControl::segmentClicked, this, [this](int segment) {
        // Segment 0 is Grid and 1 is Preview, the order the control was built with.
        reviewStore_.setReviewMode(segment == 0 ? ReviewMode::grid : ReviewMode::preview, visibleAssets());
        showMode(); // a refused or unchanged choice shows the store's mode again
    });
    connect(size_, &ThumbnailSizeToolbarView::thumbnailSizeChanged, &reviewPreviewStore_,
            &ReviewPreviewStore::setThumbnailSize);
    connect(zoom_, &ZoomToolbarView::zoomValueChanged, &reviewPreviewStore_, &ReviewPreviewStore::setChannelZoomRatio);
    // The three actions go through ReviewActions, not the review store, each time with the assets
    // store's current visible list.
    connect(analyze_, &QPushButton::clicked, this, [this] { reviewActions_.analyzeSelection(visibleAssets()); });
    connect(export_, &QToolButton::clicked, this, [this] { reviewActions_.exportSelectedAsset(visibleAssets()); });
    connect(delete_, &QToolButton::clicked, this,
            [this] { reviewActions_.requestDeleteSelectedAssets(visibleAssets()); });

    connect(&assetsStore_, &AssetsStore::searchQueryChanged, this, &ReviewToolbarView::showSearch);
    connect(&assetsStore_, &AssetsStore::searchFiltersChanged, this, &ReviewToolbarView::showSearch);
    connect(&assetsStore_, &AssetsStore::sortOptionChanged, this, &ReviewToolbarView::showSearch);
    connect(&assetsStore_, &AssetsStore::visibleAssetsChanged, this, &ReviewToolbarView::refresh);
    connect(&aiAnalysisStore_, &AIAnalysisStore::aiAnalysisInProgressAssetIDsChanged, this, &ReviewToolbarView::refresh);
    connect(&reviewPreviewStore_, &ReviewPreviewStore::thumbnailSizeChanged, this,
            [this] { size_->setThumbnailSize(reviewPreviewStore_.thumbnailSize()); });
    connect(&reviewPreviewStore_, &ReviewPreviewStore::channelZoomRatioChanged, this,
            [this] { zoom_->setZoomValue(reviewPreviewStore_.channelZoomRatio()); });
    // The size control took its initial value at construction; the zoom control gets its own here,
    // before any change signal arrives.
    zoom_->setZoomValue(reviewPreviewStore_.channelZoomRatio());
    connect(&reviewStore_, &ReviewStore::reviewModeChanged, this, &ReviewToolbarView::showMode);
    connect(&reviewStore_, &ReviewStore::selectedAssetIDChanged, this, &ReviewToolbarView::refresh);
    connect(&reviewStore_, &ReviewStore::selectedAssetIDsChanged, this, &ReviewToolbarView::refresh);
    // Initial sync; showMode also calls refresh, which sets the buttons and re-arranges the rows.
    showSearch();
    showMode();
}

ReviewToolbarView::~ReviewToolbarView() = default;

int ReviewToolbarView::searchGroupWidth(int searchFieldWidth) const {
    // Subtracts the field's current minimum from the group's minimum hint and adds the width asked
    // for, so the answer does not depend on the minimum arrangeRows last set. Example: a hint of
    // 500 with the field at 200 gives, for 120, 500 − 200 + 120 = 420.
    return searchGroup_->minimumSizeHint().width() - search_->minimumWidth() + searchFieldWidth;
}

int ReviewToolbarView::oneRowMinimumWidth() const {
    // The three groups' minima with the search field at 120, plus the two gaps between groups and
    // the left and right margins.
    return searchGroupWidth(searchFieldMinimumWidth) + modeGroup_->minimumSizeHint().width() +
           actionsGroup_->minimumSizeHint().width() + 2 * kGroupSpacing + 2 * kMargin;
}

QSize ReviewToolbarView::sizeHint() const {
    // One row, as tall as the rows the current width needs.
    return QSize(std::max(oneRowMinimumWidth(), QWidget::sizeHint().width()), QWidget::sizeHint().height());
}

QSize ReviewToolbarView::minimumSizeHint() const {
    // Two rows: the search group above the mode and actions groups.
    const int width =
        std::max(searchGroupWidth(searchFieldMinimumWidth),
                 modeGroup_->minimumSizeHint().width() + kGroupSpacing + actionsGroup_->minimumSizeHint().width());
    return QSize(width + 2 * kMargin, QWidget::minimumSizeHint().height());
}

void ReviewToolbarView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    arrangeRows();
}

void ReviewToolbarView::arrangeRows() {
    // The one-row minimum it is compared against itself changes as refresh shows or hides the
    // badge and the sub-mode controls.
    const bool oneRow = width() >= oneRowMinimumWidth();
    // The search field gives way first: it takes what the rest of its row leaves, up to its maximum.
    const int rest = searchGroupWidth(0) + (oneRow ? modeGroup_->minimumSizeHint().width() +
                                                         actionsGroup_->minimumSizeHint().width() + 2 * kGroupSpacing
                                                   : 0);
    search_->setMinimumWidth(
        std::clamp(width() - 2 * kMargin - rest, int{searchFieldMinimumWidth}, int{searchFieldMaximumWidth}));
    // Groups move only when the decision flips; the count check lets the constructor's first call,
    // when oneRow_ already starts true but the rows are empty, fall through and fill them.
    if (oneRow == oneRow_ && firstRow_->count() > 0) {
        return;
    }
    oneRow_ = oneRow;
    clearRow(firstRow_);
    clearRow(secondRow_);
    if (oneRow) {
        // Three groups sharing the width: leading, centred and trailing.
        modeGroup_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        actionsGroup_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        firstRow_->addWidget(searchGroup_, 1);
        firstRow_->addWidget(modeGroup_, 1);
        firstRow_->addWidget(actionsGroup_, 1);
    } else {
        // The mode group leading and the actions trailing under the search group.
        modeGroup_->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
        actionsGroup_->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
        firstRow_->addWidget(searchGroup_, 1);
        secondRow_->addWidget(modeGroup_);
        secondRow_->addStretch(1);
        secondRow_->addWidget(actionsGroup_);
    }
    updateGeometry(); // the bar's height changes with its rows
}

QList<LibraryAsset> ReviewToolbarView::visibleAssets() const { return assetsStore_.visibleAssets(); }

void ReviewToolbarView::showSearch() {
    // The text is replaced only when it differs, so the echo of the user's own edit leaves the
    // caret alone; the blocker silences textChanged for the programmatic set.
    if (search_->text() != assetsStore_.searchQuery()) {
        const QSignalBlocker blocker(search_);
        search_->setText(assetsStore_.searchQuery());
    }
    const LibraryFilters& filters = assetsStore_.searchFilters();
    flags_->setValues(filters.onlyPicked, filters.onlyRejected, filters.tagged);
    const QSignalBlocker blocker(sort_);
    // findData returns -1 for an option with no item, which leaves the menu with no current item.
    sort_->setCurrentIndex(sort_->findData(static_cast<int>(assetsStore_.sortOption())));
}

void ReviewToolbarView::showMode() {
    // Any mode other than grid counts as preview here.
    const bool grid = reviewStore_.reviewMode() == ReviewMode::grid;
    mode_->setSelected(0, grid);
    mode_->setSelected(1, !grid);
    // The two sub-mode controls never show together.
    size_->setVisible(grid);
    zoom_->setVisible(!grid);
    refresh();
}

void ReviewToolbarView::refresh() {
    // The asset the actions group is about.
    const std::optional<LibraryAsset> target = reviewStore_.selectedAsset(visibleAssets());
    const QSet<QUuid>& selected = reviewStore_.selectedAssetIDs();
    const bool running = target && aiAnalysisStore_.aiAnalysisInProgressAssetIDs().contains(target->id);
    const bool preview = reviewStore_.reviewMode() == ReviewMode::preview;
    // The badge shows only in preview mode with a target whose analysis is either running in the
    // analysis store or recorded as in progress on the asset itself.
    badge_->setVisible(preview && target && (running || target->aiAnalysisState == AIAnalysisState::inProgress));
    // Disabled with no target and while the target's analysis is already running.
    analyze_->setEnabled(target && !running);
    export_->setEnabled(!selected.isEmpty());
    delete_->setEnabled(!selected.isEmpty());
    // The badge and the sub-mode control change what one row needs.
    arrangeRows();
}

} // namespace tavrin

#include "moc_ReviewToolbarView.cpp"
