#pragma once

#include "catalog/LibraryAsset.h"
#include "core/SingleShotScheduler.h"

#include <QWidget>
#include <optional>

class QStackedLayout;

namespace tavrin {

class AIAnalysisStore;
class AssetsStore;
class EmptyStateView;
class FilmstripView;
class KeyCommandCatcher;
class PreviewImageSource;
class ReviewActions;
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

    // The stores are the composition root's and outlive the view; `source` too.
    PreviewModeView(AssetsStore& assetsStore, AIAnalysisStore& aiAnalysisStore, ReviewPreviewStore& reviewPreviewStore,
                    ReviewStore& reviewStore, ReviewActions& reviewActions, PreviewImageSource& source,
                    const SchedulerFactory& schedulers = {}, QWidget* parent = nullptr);

    // The asset shown: the review store's selected asset of the window (the primary selection,
    // else the first selected asset, else the window's first asset); none when it is empty.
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

    AssetsStore& assetsStore_;
    AIAnalysisStore& aiAnalysisStore_;
    ReviewPreviewStore& reviewPreviewStore_;
    ReviewStore& reviewStore_;
    ReviewActions& reviewActions_;
    PreviewImageSource& source_;
    SchedulerFactory schedulers_;

    QStackedLayout* stack_;
    EmptyStateView* emptyState_;
    QWidget* content_;
    QWidget* previewColumn_;
    ReviewPreviewView* previewView_ = nullptr;
    FilmstripView* filmstrip_;
    KeyCommandCatcher* keyCatcher_;
};

} // namespace tavrin
