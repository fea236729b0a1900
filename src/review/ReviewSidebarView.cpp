/*
 * Builds the Review sidebar as one scrolling column: an import button with a progress block, a
 * Library card with the All Photos button, photo counts and folder tree, a Filters card editing
 * the shared draft, and a Status card. Store signals drive refreshImport, refreshCounts,
 * rebuildFolderTree and refreshFolderTree, which are also run once at the end of construction so
 * the widgets start in step with the stores. Each time the pane is shown by the application the
 * draft is reloaded from the assets store's applied search.
 */
#include "review/ReviewSidebarView.h"

#include "library/AppStore.h"
#include "library/AssetsStore.h"
#include "library/ImportStore.h"
#include "library/LibraryStore.h"
#include "library/ReviewSidebarDraft.h"
#include "library/ReviewStore.h"
#include "review/AdvancedFiltersForm.h"
#include "review/ReviewPaneStyle.h"
#include "review/SidebarAccountStatusView.h"
#include "widgets/ButtonStyle.h"
#include "widgets/FolderTreeView.h"
#include "widgets/PlainText.h"
#include "widgets/SectionCard.h"
#include "widgets/SharedColors.h"
#include "widgets/TextStyle.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QShowEvent>
#include <QVBoxLayout>

namespace tavrin {

ReviewSidebarView::ReviewSidebarView(AppStore& appStore, AssetsStore& assetsStore, LibraryStore& libraryStore,
                                     ImportStore& importStore, AccessStore& accessStore, ReviewStore& reviewStore,
                                     ReviewSidebarDraft& draft, QWidget* parent)
    : QWidget(parent), assetsStore_(assetsStore), libraryStore_(libraryStore), importStore_(importStore),
      reviewStore_(reviewStore), draft_(draft) {
    draft_.begin();
    ReviewPaneStyle::setUpPane(this, minimumWidth, maximumWidth);
    // Read after the pane style is set up, so the scrolling content is filled with the pane's own
    // background.
    const QPalette palette = this->palette();

    scrollArea_ = ReviewPaneStyle::addScrollingColumn(this);

    auto* content = new QWidget;
    content->setAutoFillBackground(true);
    content->setPalette(palette);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(16);

    importButton_ = makePaneButton(QStringLiteral("Import Photos"), ButtonStyle::borderedProminent, Icon::folderAdd, content);
    connect(importButton_, &QPushButton::clicked, this, [this] { importStore_.presentImportPanel(); });
    // The trailing stretch keeps the import button at its natural width on the left.
    auto* importRow = new QHBoxLayout;
    importRow->addWidget(importButton_);
    importRow->addStretch(1);
    column->addLayout(importRow);

    // Hidden unless an import is in progress; refreshImport decides.
    progressBlock_ = new QWidget(content);
    auto* progressColumn = new QVBoxLayout(progressBlock_);
    progressColumn->setContentsMargins(0, 6, 0, 0);
    progressColumn->setSpacing(5);
    progressBar_ = new QProgressBar(progressBlock_);
    progressBar_->setTextVisible(false);
    progressBar_->setFixedHeight(6);
    progressLabel_ = makePlainLabel(QString(), progressBlock_);
    progressLabel_->setFont(textFont(TextStyle::caption2));
    SharedColors::setForeground(progressLabel_, SharedColors::secondaryText());
    progressColumn->addWidget(progressBar_);
    progressColumn->addWidget(progressLabel_);
    column->addWidget(progressBlock_);

    auto* library = new QWidget;
    libraryColumn_ = new QVBoxLayout(library);
    libraryColumn_->setContentsMargins(0, 0, 0, 0);
    libraryColumn_->setSpacing(10);
    allPhotosButton_ = new QPushButton(library);
    takeFocusByTabOnly(allPhotosButton_);
    allPhotosButton_->setFlat(true);
    allPhotosButton_->setCursor(Qt::PointingHandCursor);
    allPhotosButton_->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; }"));
    // The labels sit in a layout inside the flat button, and the minimum height below keeps the
    // button as tall as that row.
    auto* allRow = new QHBoxLayout(allPhotosButton_);
    allRow->setContentsMargins(0, 4, 0, 4);
    allRow->setSpacing(8);
    allPhotosTitle_ = makePlainLabel(QStringLiteral("All Photos"), allPhotosButton_);
    allPhotosCount_ = makePlainLabel(QString(), allPhotosButton_);
    SharedColors::setForeground(allPhotosCount_, SharedColors::secondaryText());
    allRow->addWidget(allPhotosTitle_);
    allRow->addStretch(1);
    allRow->addWidget(allPhotosCount_);
    allPhotosButton_->setMinimumHeight(allRow->sizeHint().height());
    connect(allPhotosButton_, &QPushButton::clicked, &draft_, &ReviewSidebarDraft::clearFolderFilter);
    libraryColumn_->addWidget(allPhotosButton_);
    // Only the count labels are kept; both title labels land in this throwaway pointer.
    QLabel* unused = nullptr;
    libraryColumn_->addWidget(makeCountRow(QStringLiteral("Visible Photos"), &unused, &visibleCount_, library));
    // Kept so refreshCounts can hide the row for fewer than two selected photos.
    selectedRow_ = makeCountRow(QStringLiteral("Selected Photos"), &unused, &selectedCount_, library);
    libraryColumn_->addWidget(selectedRow_);
    treeDivider_ = ReviewPaneStyle::makeDivider(library);
    libraryColumn_->addWidget(treeDivider_);
    folderTree_ = new FolderTreeView(FolderTreeView::Options{}, library);
    // Opening a folder is the library store's, choosing one is the search's.
    folderTree_->setOnToggleExpanded([this](const QString& path) {
        // Toggles by looking up whether the path is currently expanded in the library store.
        libraryStore_.setFolderExpanded(path, !libraryStore_.expandedFolderPaths().contains(path));
    });
    folderTree_->setOnActivated([this](const QString& path) { assetsStore_.showFolder(path); });
    libraryColumn_->addWidget(folderTree_);
    libraryCard_ = new SectionCard(QStringLiteral("Library"), library, content);
    column->addWidget(libraryCard_);

    filtersForm_ = new AdvancedFiltersForm(draft_, appStore);
    column->addWidget(new SectionCard(QStringLiteral("Filters"), filtersForm_, content));

    statusView_ = new SidebarAccountStatusView(appStore, accessStore, assetsStore);
    column->addWidget(new SectionCard(QStringLiteral("Status"), statusView_, content));
    column->addStretch(1);
    scrollArea_->setWidget(content);

    connect(&importStore_, &ImportStore::importProgressChanged, this, &ReviewSidebarView::refreshImport);
    connect(&assetsStore_, &AssetsStore::totalLibraryAssetCountChanged, this, &ReviewSidebarView::refreshCounts);
    connect(&assetsStore_, &AssetsStore::visibleAssetCountChanged, this, &ReviewSidebarView::refreshCounts);
    // A folder change affects both the All Photos title colour and the tree's selected row, hence
    // the two connections.
    connect(&assetsStore_, &AssetsStore::searchFiltersChanged, this, &ReviewSidebarView::refreshCounts);
    connect(&assetsStore_, &AssetsStore::searchFiltersChanged, this, &ReviewSidebarView::refreshFolderTree);
    connect(&reviewStore_, &ReviewStore::selectedAssetIDsChanged, this, &ReviewSidebarView::refreshCounts);
    connect(&reviewStore_, &ReviewStore::selectedAssetIDChanged, this, &ReviewSidebarView::refreshCounts);
    // A new folder list rebuilds the nodes; a change in expansion only re-applies state to the
    // existing ones.
    connect(&libraryStore_, &LibraryStore::folderTreeChanged, this, &ReviewSidebarView::rebuildFolderTree);
    connect(&libraryStore_, &LibraryStore::expandedFolderPathsChanged, this, &ReviewSidebarView::refreshFolderTree);
    refreshImport();
    refreshCounts();
    rebuildFolderTree();
}

// Only the width is fixed at the ideal; the height stays the default hint.
QSize ReviewSidebarView::sizeHint() const { return QSize(idealWidth, QWidget::sizeHint().height()); }

void ReviewSidebarView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Spontaneous shows come from the window system, such as restoring a window, and are skipped
    // so they keep unapplied edits; a show by the application discards them in favour of the
    // store's search.
    if (!event->spontaneous()) {
        draft_.loadDraftFromStore();
    }
}

QWidget* ReviewSidebarView::makeCountRow(const QString& title, QLabel** titleLabel, QLabel** countLabel,
                                         QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    *titleLabel = makePlainLabel(title, row);
    (*titleLabel)->setFont(textFont(TextStyle::callout));
    *countLabel = makePlainLabel(QString(), row);
    (*countLabel)->setFont(textFont(TextStyle::callout));
    SharedColors::setForeground(*countLabel, SharedColors::secondaryText());
    layout->addWidget(*titleLabel);
    layout->addStretch(1);
    layout->addWidget(*countLabel);
    return row;
}

void ReviewSidebarView::refreshImport() {
    const std::optional<ImportProgressState> progress = importStore_.importProgress();
    importButton_->setEnabled(!progress.has_value());
    progressBlock_->setVisible(progress.has_value());
    if (progress) {
        // An import that has not counted its files yet still draws an empty bar.
        progressBar_->setRange(0, std::max(progress->total, 1));
        // Clamping keeps a current count above the total from overrunning the bar, e.g. 7 of 5
        // fills it at 5.
        progressBar_->setValue(std::clamp(progress->current, 0, std::max(progress->total, 1)));
        progressLabel_->setText(QStringLiteral("%1/%2").arg(progress->current).arg(progress->total));
    }
}

void ReviewSidebarView::refreshCounts() {
    const bool folderActive = draft_.isFolderFilterActive();
    // The All Photos title is dimmed while a folder filter narrows the results and full strength
    // when the whole library shows.
    SharedColors::setForeground(allPhotosTitle_, folderActive ? SharedColors::secondaryText() : SharedColors::primaryText());
    allPhotosCount_->setText(QString::number(assetsStore_.totalLibraryAssetCount()));
    visibleCount_->setText(QString::number(assetsStore_.visibleAssetCount()));
    const qsizetype selected = reviewStore_.selectedAssetIDs().size();
    selectedCount_->setText(QString::number(selected));
    // A single selection or none hides the row.
    selectedRow_->setVisible(selected >= 2);
}

void ReviewSidebarView::rebuildFolderTree() {
    const QList<LibraryFolderNode> nodes = libraryStore_.folderTree();
    // With no folders both the divider and the tree are hidden.
    treeDivider_->setVisible(!nodes.isEmpty());
    folderTree_->setVisible(!nodes.isEmpty());
    folderTree_->setNodes(nodes);
    // Setting new nodes is followed by re-applying expansion and selection so the rebuilt tree
    // matches the stores.
    refreshFolderTree();
}

void ReviewSidebarView::refreshFolderTree() {
    folderTree_->setExpandedPaths(libraryStore_.expandedFolderPaths());
    // The selected path is the applied folder, empty when no folder filter is active.
    folderTree_->setSelectedPath(assetsStore_.searchFilters().folderPath);
}

} // namespace tavrin

#include "moc_ReviewSidebarView.cpp"
