#pragma once

#include "catalog/LibraryAsset.h"
#include "review/AssetContextMenuView.h"
#include "review/PreviewImageSource.h"
#include "review/SingleShotScheduler.h"

#include <QPointer>
#include <QWidget>
#include <optional>

class QStackedLayout;

namespace tavrin {

class AIAnalysisStore;
class AssetsStore;
class EmptyStateView;
class FilmstripView;
class KeyCommandCatcher;
class ReviewPreviewStore;
class ReviewPreviewView;
class ReviewStore;

// The Review mode's single-image screen: the asset picked from the selection, large, above the
// 170-point filmstrip of the visible window; the empty state when the window is empty. Keys and
// filmstrip clicks become operations of the review and assets stores; every published change
// of the stores updates the screen at once.
class PreviewModeView : public QWidget {
    Q_OBJECT
public:
    static constexpr int filmstripHeight = 170;

    // The stores are held weakly (the composition root owns them); `source` must outlive the view.
    PreviewModeView(AssetsStore* assetsStore, AIAnalysisStore* aiAnalysisStore, ReviewPreviewStore* reviewPreviewStore,
                    ReviewStore* reviewStore, PreviewImageSource& source, const SchedulerFactory& schedulers = {},
                    QWidget* parent = nullptr);

    // The actions of the asset context menu (on the image and on the filmstrip cards); by default
    // those of the review store, posting no status text.
    void setContextMenuActions(AssetContextMenuActions actions);

    // The asset shown: the primary selection in the window, else the first selected asset of the
    // window, else the window's first asset; none when the window is empty.
    std::optional<LibraryAsset> previewAsset() const;

    bool showsEmptyState() const;
    EmptyStateView& emptyState() const { return *emptyState_; }
    // Null while the empty state shows and before the first asset.
    ReviewPreviewView* previewView() const { return previewView_; }
    FilmstripView& filmstrip() const { return *filmstrip_; }
    KeyCommandCatcher& keyCatcher() const { return *keyCatcher_; }

private:
    void refresh();
    void refreshFilmstripSelection();
    void handleFilmstripSelection(const LibraryAsset& asset, Qt::KeyboardModifiers modifiers);
    void selectAdjacent(int offset, bool forward);
    void showContextMenu(const LibraryAsset& asset, const QPoint& globalPosition);
    QList<LibraryAsset> visibleAssets() const;

    QPointer<AssetsStore> assetsStore_;
    QPointer<AIAnalysisStore> aiAnalysisStore_;
    QPointer<ReviewPreviewStore> reviewPreviewStore_;
    QPointer<ReviewStore> reviewStore_;
    PreviewImageSource& source_;
    SchedulerFactory schedulers_;
    AssetContextMenuActions contextMenuActions_;

    QStackedLayout* stack_;
    EmptyStateView* emptyState_;
    QWidget* content_;
    QWidget* previewColumn_;
    ReviewPreviewView* previewView_ = nullptr;
    FilmstripView* filmstrip_;
    KeyCommandCatcher* keyCatcher_;
};

} // namespace tavrin
