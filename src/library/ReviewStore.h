#pragma once

#include "catalog/AppSettings.h"
#include "catalog/LibraryAsset.h"
#include "core/Async.h"
#include "import/PreviewWarmup.h"
#include "library/AIAnalysisStore.h"
#include "library/LibraryServices.h"

#include <QFuture>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QUuid>
#include <functional>
#include <memory>
#include <optional>

namespace tavrin {

class AssetsStore;
class ReviewPreviewStore;

// The direction of an arrow-key move in the grid.
enum class GridMoveDirection { left = 0, right = 1, up = 2, down = 3 };

// Where the grid aligns the selected cell when it scrolls it into view.
enum class GridScrollAnchor { leading, trailing, top, bottom, center };

// The selection of the whole application: which asset is primary (shown in the preview, the inspector and Develop), which
// assets are selected together, the anchor of a Shift range, and the Review sub-mode. Operations
// work on the list the caller passes (normally the assets store's window); only
// `selectAdjacentAsset` looks past it, by moving the window. Every change goes through one
// writer, which carries the zoomed viewport over to a new primary and writes the set, the anchor
// and the primary in this order, so an observer of the primary finds the other two up to date.
// Each new primary starts a preview-cache warm-up around it; a newer warm-up supersedes an older
// one, and one that has not started yet is replaced rather than queued, so quick key presses
// leave no backlog of decodes. The actions on the selected photos are ReviewActions'.
//
// The selection outlives the window: when the grid scrolls and the assets store moves its window
// away, the chosen photos stay selected. The store keeps a copy of each selected asset, updated
// from every window that holds it and from the catalog while none does, so the inspector and
// every action still find the primary; the arrow keys step from it by first bringing the window
// back around it. When such a copy changes, the selected set is announced again (an equal value).
//
// Main thread only. Every published field notifies on every assignment, also of an equal value.
class ReviewStore final : public QObject {
    Q_OBJECT
    Q_PROPERTY(tavrin::ReviewMode reviewMode READ reviewMode NOTIFY reviewModeChanged)
    Q_PROPERTY(std::optional<QUuid> selectedAssetID READ selectedAssetID NOTIFY selectedAssetIDChanged)
    Q_PROPERTY(QSet<QUuid> selectedAssetIDs READ selectedAssetIDs NOTIFY selectedAssetIDsChanged)
    Q_PROPERTY(std::optional<QUuid> selectionAnchorAssetID READ selectionAnchorAssetID NOTIFY
                   selectionAnchorAssetIDChanged)
    Q_PROPERTY(bool isUpdatingSelectionState READ isUpdatingSelectionState NOTIFY isUpdatingSelectionStateChanged)
    Q_PROPERTY(QUuid gridScrollToken READ gridScrollToken WRITE setGridScrollToken NOTIFY gridScrollTokenChanged)
    Q_PROPERTY(tavrin::GridScrollAnchor gridScrollAnchor READ gridScrollAnchor WRITE setGridScrollAnchor NOTIFY
                   gridScrollAnchorChanged)

public:
    // How the preview warm-ups of this store went (a diagnostic for benchmarks). A request that a
    // newer one replaced before it started is skipped; one that started either finished its
    // whole window or stopped because a newer one had begun.
    struct WarmupCounts {
        qint64 requested = 0;
        qint64 skipped = 0;
        qint64 started = 0;
        qint64 finished = 0;
        qint64 stopped = 0;
    };

    // Uses the services' preview cache and background worker. The linked stores are owned by the
    // caller and outlive this one (the composition root owns them all); absent ones are skipped.
    ReviewStore(LibraryServices services, AssetsStore* assetsStore, AIAnalysisStore* aiAnalysisStore,
                ReviewPreviewStore* reviewPreviewStore, QObject* parent = nullptr);
    ~ReviewStore() override;

    // Published state.
    ReviewMode reviewMode() const { return reviewMode_; }
    const std::optional<QUuid>& selectedAssetID() const { return selectedAssetID_; }
    const QSet<QUuid>& selectedAssetIDs() const { return selectedAssetIDs_; }
    const std::optional<QUuid>& selectionAnchorAssetID() const { return selectionAnchorAssetID_; }
    // True while a selection change writes its fields.
    bool isUpdatingSelectionState() const { return isUpdatingSelectionState_; }
    // The grid renews it after an arrow-key move to scroll the selection into view.
    QUuid gridScrollToken() const { return gridScrollToken_; }
    void setGridScrollToken(const QUuid& token);
    void renewGridScrollToken();
    GridScrollAnchor gridScrollAnchor() const { return gridScrollAnchor_; }
    void setGridScrollAnchor(GridScrollAnchor anchor);

    // Selection. Each takes the list the caller shows (normally the assets store's window).

    // Selects the asset alone (primary and anchor) and warms the cache around it; none clears the
    // selection without a warm-up. The asset need not be in the list.
    void selectAsset(const std::optional<QUuid>& assetID, PreviewSelectionIntent intent,
                     const QList<LibraryAsset>& assets);
    // Makes the asset primary, keeping the set and the anchor; no warm-up. For the window's
    // selection callback when the assets store is gone.
    void setSelectedAssetID(const std::optional<QUuid>& assetID);
    // Shift-click: the range from the anchor (else the primary, else the first listed asset) to
    // the asset; the anchor stays, the asset becomes primary. An asset or anchor outside the
    // list selects the asset alone.
    void extendSelection(const QUuid& assetID, const QList<LibraryAsset>& assets, PreviewSelectionIntent intent);
    // Ctrl-click: adds or removes the asset. Adding never moves an existing primary; removing the
    // primary makes the first remaining selected asset in list order primary.
    void toggleSelection(const QUuid& assetID, const QList<LibraryAsset>& assets, PreviewSelectionIntent intent);
    // Every listed asset; the first becomes primary and anchor. An empty list clears.
    void selectAll(const QList<LibraryAsset>& assets);
    // Arrow keys in the grid: one step left or right, one row (`columnCount`, at least 1) up or
    // down, clamped to the list; the target is selected alone, also when it is the current asset.
    // False, changing nothing, for an empty list. Sets the grid's scroll anchor; the grid renews
    // the scroll token itself. A primary the window has moved away from is stepped from where it
    // is: the window comes back around it first, then the step is made there and the store renews
    // the scroll token.
    bool moveSelection(GridMoveDirection direction, int columnCount, const QList<LibraryAsset>& assets);
    // Left and right in the preview and in Develop: the previous or next asset (`offset` -1 or +1).
    // Past the window's edge the assets store moves its window around the neighbour, which it
    // then selects; before the first or past the last asset of the search nothing happens. A
    // primary the window has moved away from is stepped from where it is, as in `moveSelection`.
    // When `renewFilmstrip`, the filmstrip scroll token is renewed once the neighbour is selected.
    // The future finishes then (at once when nothing was started; cancelled when this store is
    // gone before the window has moved).
    QFuture<void> selectAdjacentAsset(int offset, PreviewSelectionIntent intent, const QList<LibraryAsset>& assets,
                                      bool renewFilmstrip);
    // Switching to the preview warms the cache around the primary (and brings the window back
    // around it when it had moved away); switching to the grid centres the scroll anchor; the
    // current mode changes nothing.
    void setReviewMode(ReviewMode mode, const QList<LibraryAsset>& assets);
    // None for an empty list. Else the primary when listed, else the store's copy of it when it
    // has one (the window has moved away from it); else the first listed asset that is selected;
    // else the first listed asset.
    std::optional<LibraryAsset> selectedAsset(const QList<LibraryAsset>& assets) const;
    // Every selected asset: those listed, in list order, then the copies of the others; none for
    // an empty list.
    QList<LibraryAsset> selectedAssets(const QList<LibraryAsset>& assets) const;
    // After a change of working mode: warms the cache around the primary in the window.
    void warmPreviewCacheForSelection(PreviewSelectionIntent intent);
    // After a deletion: the deleted assets leave the selection (a remaining selected asset
    // becomes primary and anchor), their viewports and generation marks go, and the AI analysis
    // result is cleared. Nothing changes when no selected asset was deleted. No viewport is
    // carried over to the new primary.
    void clearDeletedAssets(const QSet<QUuid>& deletedAssetIDs);

    // The one selection writer: carries the viewport over when the primary changes, then writes
    // the set, the anchor and the primary. Copies of the selected assets come from `listed` and
    // the window.
    void applySelection(const QSet<QUuid>& assetIDs, const std::optional<QUuid>& primary,
                        const std::optional<QUuid>& anchor, const QList<LibraryAsset>& listed = {});
    // Stops the running warm-up and drops a waiting one, starting none.
    void stopPreviewWarmup();
    // Counts the warm-up revision up and hands the newest request to the preview cache; a request
    // still waiting to start is replaced. Nothing for none.
    void warmPreviewCache(const std::optional<QUuid>& assetID, PreviewSelectionIntent intent,
                          const QList<LibraryAsset>& assets);
    WarmupCounts warmupCounts() const;

signals:
    void reviewModeChanged();
    void selectedAssetIDChanged();
    void selectedAssetIDsChanged();
    void selectionAnchorAssetIDChanged();
    void isUpdatingSelectionStateChanged();
    void gridScrollTokenChanged();
    void gridScrollAnchorChanged();

private:
    struct WarmupSlot;

    // Steps `offset` places from a primary the window has moved away from (see moveSelection);
    // none when its place is not known.
    using WindowSelection = std::function<void(ReviewStore& store, const QUuid& assetID, const QList<LibraryAsset>& window)>;
    std::optional<QFuture<void>> stepFromOutsideWindow(qsizetype offset, bool clampToWindow, WindowSelection select);
    // The copies: taken from the list and the window for every selected asset they hold, kept
    // for the others.
    void keepSelectedAssetCopies(const QSet<QUuid>& assetIDs, const std::optional<QUuid>& primary,
                                 const QList<LibraryAsset>& listed);
    bool isSelected(const QUuid& assetID) const;
    bool isInWindow(const QUuid& assetID) const;
    void refreshSelectedAssetCopy(const LibraryAsset& asset);
    // A new window: copies of the assets it holds are refreshed from it, the others from the catalog.
    void windowDidChange();

    void setReviewModeValue(ReviewMode mode);
    void setSelectedAssetIDValue(const std::optional<QUuid>& id);
    void setSelectedAssetIDsValue(const QSet<QUuid>& ids);
    void setSelectionAnchorAssetIDValue(const std::optional<QUuid>& id);
    void setIsUpdatingSelectionState(bool updating);
    BackgroundWorker& worker() const;

    LibraryServices services_;
    QPointer<AssetsStore> assetsStore_;
    QPointer<AIAnalysisStore> aiAnalysisStore_;
    QPointer<ReviewPreviewStore> reviewPreviewStore_;
    std::shared_ptr<WarmupSlot> warmupSlot_;
    QHash<QUuid, LibraryAsset> selectedAssetCopies_;
    LatestRequest copyReads_;

    ReviewMode reviewMode_ = ReviewMode::grid;
    std::optional<QUuid> selectedAssetID_;
    QSet<QUuid> selectedAssetIDs_;
    std::optional<QUuid> selectionAnchorAssetID_;
    bool isUpdatingSelectionState_ = false;
    QUuid gridScrollToken_;
    GridScrollAnchor gridScrollAnchor_ = GridScrollAnchor::center;
};

} // namespace tavrin
