// Review at work and the Learn sections. Each screen brings the program there the way a user
// would (a click on a card, typed filters, opened folders) and leaves it where the next one
// expects it.
#include "ExtraScreens.h"

#include "ScreenTour.h"
#include "TourContext.h"

#include "app/AppComposition.h"
#include "app/MainWindow.h"
#include "core/Error.h"
#include "fixtures/ImageFixtures.h"
#include "learn/ui/LearnModeView.h"
#include "learn/ui/LearnSection.h"
#include "learn/workflow/LearnStore.h"
#include "library/AssetsStore.h"
#include "library/ReviewSidebarDraft.h"
#include "library/ReviewStore.h"
#include "rendering/DefaultLook.h"
#include "review/AdvancedFiltersForm.h"
#include "review/AssetContextMenuView.h"
#include "review/AssetGridModel.h"
#include "review/AssetGridView.h"
#include "review/GridModeView.h"
#include "review/ReviewInspectorView.h"
#include "review/ReviewSidebarView.h"
#include "widgets/DisclosureGroup.h"
#include "widgets/FolderTreeView.h"
#include "widgets/SectionCard.h"

#include <QDir>
#include <QPainter>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>

namespace tavrin::tour {

namespace {

// The view on screen: panes of a mode left earlier may still wait for their deletion.
template <typename View>
View& findView(TourContext& t, const char* what) {
    for (View* view : t.mainWindow().findChildren<View*>()) {
        if (view->isVisible()) {
            return *view;
        }
    }
    throw Error(kAppErrorDomain, 1, QStringLiteral("The main window shows no %1.").arg(QLatin1String(what)));
}

GridModeView& reviewGrid(TourContext& t) {
    t.mainWindowIn(AppMode::review);
    ReviewStore& review = *t.composition().reviewStore();
    if (review.reviewMode() != ReviewMode::grid) {
        review.setReviewMode(ReviewMode::grid, t.composition().assetsStore()->visibleAssets());
    }
    GridModeView& grid = findView<GridModeView>(t, "grid");
    TourContext::waitUntil([&] { return grid.gridView()->gridModel().rowCount() > 0; }, QStringLiteral("the grid's cards"));
    return grid;
}

// The grid's card at `row`, selected alone as a click does.
const LibraryAsset& selectCard(TourContext& t, GridModeView& grid, int row) {
    const LibraryAsset& asset = grid.gridView()->gridModel().assetAt(row);
    grid.handleTap(asset.id, Qt::NoModifier);
    ReviewInspectorView& inspector = findView<ReviewInspectorView>(t, "inspector");
    TourContext::waitUntil([&] { return inspector.shownAsset() && inspector.shownAsset()->id == asset.id; },
                           QStringLiteral("the inspector to show the selected photo"));
    return asset;
}

// Every folder of the sidebar's tree opened, level by level (a level exists once its parent is
// open).
void openFolderTree(TourContext& t) {
    ReviewSidebarView& sidebar = findView<ReviewSidebarView>(t, "sidebar");
    for (int round = 0; round < 16; ++round) {
        FolderTreeView* tree = sidebar.folderTree();
        if (tree == nullptr || !tree->isVisible()) {
            throw Error(kAppErrorDomain, 1, QStringLiteral("The sidebar shows no folder tree."));
        }
        bool opened = false;
        for (QModelIndex row = tree->model()->index(0, 0); row.isValid(); row = tree->indexBelow(row)) {
            if (tree->chevronSymbol(row) && !tree->isExpanded(row)) {
                tree->toggleExpanded(row);
                opened = true;
            }
        }
        TourContext::settle();
        if (!opened) {
            return;
        }
    }
}

// The menu drawn where it opened over the window's picture.
QImage withPopup(QImage picture, QWidget& window, QWidget& popup) {
    QPainter painter(&picture);
    painter.drawImage(window.mapFromGlobal(popup.mapToGlobal(QPoint(0, 0))), TourContext::grab(popup));
    painter.end();
    return picture;
}

QImage reviewWithSelection(TourContext& t) {
    GridModeView& grid = reviewGrid(t);
    selectCard(t, grid, std::min(3, grid.gridView()->gridModel().rowCount() - 1));
    return TourContext::grab(t.mainWindow());
}

QImage reviewFiltersFilled(TourContext& t) {
    reviewGrid(t);
    ReviewSidebarView& sidebar = findView<ReviewSidebarView>(t, "sidebar");
    AdvancedFiltersForm* form = sidebar.filtersForm();
    // What a user types into the fields, not yet applied.
    ReviewSidebarDraft* draft = &sidebar.draft();
    draft->setDraftQuery(QStringLiteral("coast"));
    LibraryFilters filters = draft->draftFilters();
    filters.onlyPicked = true;
    filters.minimumRating = 3;
    filters.fileFormat = QStringLiteral("JPEG");
    filters.cameraMake = QStringLiteral("FUJIFILM");
    filters.iso = QStringLiteral("400");
    filters.focalLength = QStringLiteral("35");
    draft->setDraftFilters(filters);
    draft->setSavedFilterName(QStringLiteral("Coast picks"));
    // The fields report the user's typing to the draft; a draft set here is shown by hand.
    form->refresh();
    for (DisclosureGroup* group : {form->advancedFiltersGroup(), form->fileInfoGroup(), form->metadataGroup()}) {
        if (!group->isExpanded()) {
            group->headerButton()->click();
        }
    }
    TourContext::settle();
    sidebar.scrollArea()->ensureWidgetVisible(form->queryField(), 0, 40);
    QImage picture = TourContext::grab(t.mainWindow());
    draft->resetDraft();
    draft->setSavedFilterName({});
    form->refresh();
    TourContext::settle();
    return picture;
}

QImage reviewFolderTree(TourContext& t) {
    reviewGrid(t);
    openFolderTree(t);
    // The tree sits in the first card, at the top of the pane.
    QScrollArea* scroll = findView<ReviewSidebarView>(t, "sidebar").scrollArea();
    scroll->verticalScrollBar()->setValue(0);
    scroll->horizontalScrollBar()->setValue(0);
    return TourContext::grab(t.mainWindow());
}

QImage reviewContextMenu(TourContext& t) {
    GridModeView& grid = reviewGrid(t);
    AssetGridView* view = grid.gridView();
    const int row = std::min(1, view->gridModel().rowCount() - 1);
    const LibraryAsset& asset = view->gridModel().assetAt(row);
    // The review menu of a card, with the composition's actions, opened at the card's centre.
    AppComposition& composition = t.composition();
    AssetContextMenuView menu(*composition.assetsStore(), *composition.aiAnalysisStore(), *composition.reviewStore(),
                              *composition.reviewActions(), asset, {}, AssetContextMenuView::Form::asset,
                              &t.mainWindow());
    const QPoint at = view->viewport()->mapToGlobal(view->visualRect(view->model()->index(row, 0)).center());
    menu.popup(at);
    TourContext::settle();
    QImage picture = withPopup(TourContext::grab(t.mainWindow()), t.mainWindow(), menu);
    menu.close();
    TourContext::settle();
    return picture;
}

// A small Learn library beside the photos: four RAW originals and their edited exports (one
// under another name, one without an original), a profile over the edits, paired once.
void ensureLearnLibrary(TourContext& t) {
    LearnStore& learn = *t.composition().learnStore();
    if (!learn.files().isEmpty()) {
        return;
    }
    const QDir root(QDir(t.dataHome()).filePath(QStringLiteral("Learn samples")));
    const QString originals = root.filePath(QStringLiteral("Originals"));
    const QString edits = root.filePath(QStringLiteral("Edits"));
    QDir().mkpath(originals);
    QDir().mkpath(edits);
    const QStringList editNames{QStringLiteral("DSC_3001.jpg"), QStringLiteral("DSC_3002.jpg"),
                                QStringLiteral("DSC_3003-Edit.jpg"), QStringLiteral("Harbour at dusk.jpg")};
    for (int index = 0; index < 4; ++index) {
        const QImage picture = fixtures::makeTestPattern(360, 240);
        const QString raw = QDir(originals).filePath(QStringLiteral("DSC_%1.DNG").arg(3001 + index));
        const QString edit = QDir(edits).filePath(editNames[index]);
        // A warmer, brighter export, as an edit of the same frame would be.
        QImage edited = picture.convertToFormat(QImage::Format_RGB32);
        QPainter warm(&edited);
        warm.fillRect(edited.rect(), QColor(255, 170, 80, 60 + 20 * index));
        warm.end();
        // Exposed as a camera exposes: the default look brings the mid-tones back to the picture's.
        const fixtures::DNGExposure exposure{-DefaultLook::kDefaultBaselineExposure, std::nullopt};
        if (!fixtures::writeDNG(raw, picture, fixtures::DNGKind::bayerRGGB, exposure) || !fixtures::writeJPEG(edit, edited)) {
            throw Error(kAppErrorDomain, 1, QStringLiteral("The Learn sample files could not be written."));
        }
    }
    TourContext::waitUntil([&] { return learn.loadState() == LearnStore::LoadState::loaded; },
                           QStringLiteral("the Learn library to load"));
    // Each job marks the store busy from its start to its end.
    const auto idle = [&] { return !learn.isBusy(); };
    // A step that does not get there names where the store stands.
    const auto waitFor = [&](const std::function<bool()>& done, const QString& what) {
        try {
            TourContext::waitUntil(done, what);
        } catch (const Error&) {
            throw Error(kAppErrorDomain, 1,
                        QStringLiteral("Timed out waiting for %1 (Learn: \"%2\", %3 originals, %4 edits, busy %5).")
                            .arg(what, learn.statusMessage())
                            .arg(learn.originalFileCount())
                            .arg(learn.editedFileCount())
                            .arg(learn.isBusy()));
        }
    };
    learn.startImport({originals}, LearnFileType::original);
    waitFor([&] { return idle() && learn.originalFileCount() == 4; }, QStringLiteral("the originals"));
    learn.startImport({edits}, LearnFileType::edited);
    waitFor([&] { return idle() && learn.editedFileCount() == 4; }, QStringLiteral("the edits"));
    learn.createProfile(QStringLiteral("Coastal Film"));
    waitFor([&] { return !learn.profiles().isEmpty(); }, QStringLiteral("the profile"));
    learn.addFoldersToProfile({edits}, learn.profiles().constFirst().id);
    learn.runPairing();
    waitFor([&] { return idle() && learn.pairingWorkspace().has_value(); }, QStringLiteral("the pairing"));
}

QImage learnSection(TourContext& t, LearnSection section) {
    t.mainWindowIn(AppMode::learn);
    ensureLearnLibrary(t);
    LearnModeView& view = findView<LearnModeView>(t, "Learn view");
    view.setSelectedSection(section);
    return TourContext::grab(t.mainWindow());
}

} // namespace

void registerExtraScreens(ScreenTour& tour) {
    tour.add("review-selected-details", reviewWithSelection);
    tour.add("review-filters-filled", reviewFiltersFilled);
    tour.add("review-folder-tree", reviewFolderTree);
    tour.add("review-context-menu", reviewContextMenu);
    for (const LearnSection section : kAllLearnSections) {
        tour.add(QStringLiteral("learn-") + rawValue(section), [section](TourContext& t) { return learnSection(t, section); });
    }
}

} // namespace tavrin::tour
