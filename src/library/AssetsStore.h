#pragma once

#include "catalog/LibraryAsset.h"
#include "catalog/LibraryFilters.h"
#include "core/Async.h"
#include "core/Debouncer.h"
#include "core/SerialLane.h"
#include "import/ImportService.h"
#include "library/LibraryServices.h"

#include <QFuture>
#include <QList>
#include <QObject>
#include <QPromise>
#include <QSet>
#include <QString>
#include <QUuid>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace tavrin {

// The state behind every asset list of the main window: the current search (free text, structured
// filters, sort order) and a window of at most 200 catalogued assets matching it, with the counts
// the views show. It is the only component that loads assets for browsing; it also writes the pick
// and reject flags and deletes assets.
//
// Main thread only. Catalog work runs on the waiting pool (the catalog serialises it on its own
// thread) and comes back to the main thread before anything is published. Every published field
// notifies on every assignment, also of an equal value.
//
// The search intent: what the user asks for (typed text, the flag filters, the sort order, the
// sidebar's applied search, a folder) comes here, and this store decides when the window reloads:
// typing reloads once the typing has paused for 350 ms, everything else at once (and drops a
// pending typing reload).
//
// Reloads: the newest request wins. A reload overtaken by a newer one publishes nothing (no
// window, no count, no status text). While one reload runs, newer requests wait and only the
// newest of them runs next, so a burst of requests (an import writing batch after batch) costs
// at most two catalog round trips.
class AssetsStore final : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString searchQuery READ searchQuery WRITE setSearchQuery NOTIFY searchQueryChanged)
    Q_PROPERTY(tavrin::LibraryFilters searchFilters READ searchFilters WRITE setSearchFilters NOTIFY searchFiltersChanged)
    Q_PROPERTY(tavrin::LibrarySortOption sortOption READ sortOption WRITE setSortOption NOTIFY sortOptionChanged)
    Q_PROPERTY(QList<tavrin::LibraryAsset> visibleAssets READ visibleAssets WRITE setVisibleAssets NOTIFY visibleAssetsChanged)
    Q_PROPERTY(qint64 totalLibraryAssetCount READ totalLibraryAssetCount WRITE setTotalLibraryAssetCount NOTIFY
                   totalLibraryAssetCountChanged)
    Q_PROPERTY(int visibleAssetCount READ visibleAssetCount WRITE setVisibleAssetCount NOTIFY visibleAssetCountChanged)
    Q_PROPERTY(qint64 visibleAssetWindowStartIndex READ visibleAssetWindowStartIndex WRITE
                   setVisibleAssetWindowStartIndex NOTIFY visibleAssetWindowStartIndexChanged)
    Q_PROPERTY(int previewCacheWarmupRevision READ previewCacheWarmupRevision WRITE setPreviewCacheWarmupRevision
                   NOTIFY previewCacheWarmupRevisionChanged)

public:
    static constexpr int visibleAssetWindowSize = 200;
    // How long typing in the search field must pause before the window reloads.
    static constexpr std::chrono::milliseconds searchReloadDelay{350};

    // Reads the review selection's primary asset (none when nothing is selected).
    using SelectedAssetIDProvider = std::function<std::optional<QUuid>()>;
    // Makes the asset the review selection; none clears it.
    using SelectAssetCallback = std::function<void(const std::optional<QUuid>&)>;
    // The identifiers of the deleted assets, or the error; always called on the main thread.
    using DeletionCompletion = std::function<void(WorkResult<QSet<QUuid>>)>;
    // The catalog rows a deletion removed, as they were stored; main thread.
    using AssetsDeletedSink = std::function<void(const QList<LibraryAsset>&)>;

    // Uses the services' catalog store and preview cache; the typing pause is timed by the
    // factory's schedulers (real timers by default).
    explicit AssetsStore(LibraryServices services, QObject* parent = nullptr, const SchedulerFactory& schedulers = {});
    ~AssetsStore() override;

    // Callbacks set by the composition root; each holds its target weakly. An absent provider
    // counts as nothing selected; an absent callback or sink is skipped.
    void setCurrentSelectedAssetIDProvider(SelectedAssetIDProvider provider);
    void setUpdateSelectedAssetID(SelectAssetCallback callback);
    void setStatusMessageSink(StatusMessageSink sink);
    // Told of every successful deletion before the window reloads (the folder counts follow it).
    void setAssetsDeletedSink(AssetsDeletedSink sink);

    // The search. Assigning does not reload: the window follows at the next reload.
    const QString& searchQuery() const { return searchQuery_; }
    void setSearchQuery(const QString& query);
    const LibraryFilters& searchFilters() const { return searchFilters_; }
    void setSearchFilters(const LibraryFilters& filters);
    LibrarySortOption sortOption() const { return sortOption_; }
    void setSortOption(LibrarySortOption option);
    LibrarySearchState searchState() const;

    // The search intent. Each reloads the window from its start, at once unless said otherwise.
    // Typing: the query as typed; the reload waits for a pause in the typing.
    void editSearchQuery(const QString& query);
    // Return in the search field.
    void submitSearchQuery();
    // The toolbar's flag filters: only these three change, the folder and every other filter stay.
    void setFlagFilters(bool onlyPicked, bool onlyRejected, bool tagged);
    void chooseSortOption(LibrarySortOption option);
    // The sidebar's Apply and a saved filter's Apply: the whole query and filters.
    void applySearch(const QString& query, const LibraryFilters& filters);
    // A folder of the tree (a blank path shows every folder again); the other filters stay.
    void showFolder(const QString& folderPath);
    bool isSearchReloadPending() const { return searchReload_.isPending(); }

    // The window and its counts. Besides the reloads, the import store writes these (folder
    // reload, catalog reset, AI results), the library store raises the total during imports.
    const QList<LibraryAsset>& visibleAssets() const { return visibleAssets_; }
    void setVisibleAssets(const QList<LibraryAsset>& assets);
    // Replaces the window's asset with this identifier, keeping order and size; false when it is
    // not in the window. Either way `assetStored` announces the row, so that a copy held outside
    // the window (a selected photo the window has moved away from) follows it.
    bool replaceVisibleAsset(const LibraryAsset& asset);
    // Rows just stored with their photos' pictures: the selected photo's goes in at once (as
    // `replaceVisibleAsset`), the others come with the window's next reload.
    void replaceSelectedAssetAmong(const QList<LibraryAsset>& stored);
    // After a reload: the number of assets matching the search. The folder reload writes the
    // whole catalog's count, an import adds each batch of new assets.
    qint64 totalLibraryAssetCount() const { return totalLibraryAssetCount_; }
    void setTotalLibraryAssetCount(qint64 count);
    int visibleAssetCount() const { return visibleAssetCount_; }
    void setVisibleAssetCount(int count);
    // Position of the window's first asset in the whole sorted result.
    qint64 visibleAssetWindowStartIndex() const { return visibleAssetWindowStartIndex_; }
    void setVisibleAssetWindowStartIndex(qint64 index);
    // The cards the grid shows now, in its order (the grid tells it as it scrolls and lays out).
    const QList<QUuid>& assetsOnScreen() const { return assetsOnScreen_; }
    void setAssetsOnScreen(const QList<QUuid>& assetIDs);
    // What the screen wants of a running import: the selected photo, shown on its own (in the
    // preview, the inspector), and the order of the window's pictures: the cards on screen,
    // then the selected photo and the photos around it in the window, nearest first (the next
    // one before the previous one), then the rest of the window in its order. The function
    // follows the store and may be called from any thread (the import asks it as it goes).
    ImportService::ScreenOrder screenOrder() const;
    // Rebuilds the screen order after the review selection moved (the review store calls it).
    void refreshScreenOrder() { updateScreenOrder(); }
    // Incremented by the review store before each preview-cache warm-up; never changed here.
    int previewCacheWarmupRevision() const { return previewCacheWarmupRevision_; }
    void setPreviewCacheWarmupRevision(int revision);

    // Schedules a reload and returns at once.
    void reload(bool resetWindow);
    // Reloads and finishes once the outcome is published, or once a newer reload has overtaken it.
    // The window starts at 0 when `resetWindow`; else, without an anchor, where it is now (pulled
    // back when the result shrank); else with `anchorIndex` (an index into the whole sorted result)
    // at position 100 as far as the result allows, and the asset there becomes the selection.
    // Afterwards the selection stays when it is in the window, else the window's first asset (or
    // nothing) is selected. A failed count publishes nothing; a failed page keeps the new count and
    // the old window. Failures go to the status sink.
    QFuture<void> reloadAssets(bool resetWindow, std::optional<qint64> anchorIndex = std::nullopt);
    // Reloads where the user is: anchored at the selection when it is in the window, else
    // keeping the window's start. The selection stays; when it has left the result, the asset now
    // at its place takes over. Used after a pick, a reject or an analysis, so a long culling run
    // keeps its place.
    QFuture<void> reloadKeepingPlace();
    // Browsing past the window's edge: moves the window so that the asset at `anchorIndex` (an
    // index into the whole sorted result, normally the one at the middle of what is on screen)
    // comes to its middle, as far as the result allows. Unlike the anchored reload above it
    // selects nothing: the selection stays as it is, also when it is outside the new window.
    // Returns none, and reloads nothing, while such a move runs or when the window would not move.
    std::optional<QFuture<void>> moveWindowAround(qint64 anchorIndex);
    bool isMovingWindow() const { return windowMovesRunning_ > 0; }
    // Where the review selection's primary asset lies in the whole sorted result: its place in
    // the window, else where a window of the same search last held it (the window has moved on
    // since); none when that is not known.
    std::optional<qint64> selectedAssetIndex() const;
    // Brings the window back around the selected asset (to its middle, as far as the result
    // allows), selecting nothing. Finishes at once when its place is not known.
    QFuture<void> revealSelectedAsset();
    // Every reload requested so far publishes nothing (the catalog was reset under them).
    void discardPendingReloads();
    // How many reloads actually queried the catalog (a diagnostic for benchmarks).
    int reloadsRun() const { return reloadLane_.startedCount(); }

    // Catalog writes of the views; each returns at once. Picking clears a reject and rejecting
    // clears a pick; the flags come from the asset passed in. On success the window reloads in
    // place; on failure the text says what was not done and why ("IMG_1.jpg was not picked:
    // database or disk is full").
    void togglePicked(const LibraryAsset& asset);
    void toggleRejected(const LibraryAsset& asset);
    // Deletes the assets' catalog rows, then their cache files. An empty list completes at once,
    // before returning, with an empty set. Afterwards the completion runs on the main thread, also
    // when the store is gone (a failure is its to report; this store posts nothing for it), and
    // then the window reloads in place (while the store lives). When
    // that leaves no selection, or a deleted one, the photo that followed the deleted ones (else
    // the one before them) becomes the selection, and the window moves around it. The future
    // finishes once that window is out (at once after a failure; cancelled when the store is gone).
    QFuture<void> deleteAssets(const QList<LibraryAsset>& assets, DeletionCompletion completion);

    // The window start a reload publishes for `count` matching assets.
    static qint64 windowStart(qint64 count, bool resetWindow, qint64 currentStart, std::optional<qint64> anchorIndex);

signals:
    void searchQueryChanged();
    void searchFiltersChanged();
    void sortOptionChanged();
    void visibleAssetsChanged();
    void totalLibraryAssetCountChanged();
    void visibleAssetCountChanged();
    void visibleAssetWindowStartIndexChanged();
    void previewCacheWarmupRevisionChanged();
    // A newly stored row of one asset (see replaceVisibleAsset).
    void assetStored(const tavrin::LibraryAsset& asset);

private:
    // What a reload does with the selection once its window is out.
    enum class SelectionRule {
        // The asset at the anchor becomes the selection (without an anchor: none does).
        selectAnchor,
        // The same, and an anchor past the end of the result selects the last asset.
        selectAnchorOrLast,
        // The anchor is where the selection was: it stays, and only when it has left the window
        // does the asset now at that place take over.
        keepPlace,
        // A move of the window while browsing: the selection is not touched.
        untouched,
    };
    struct ReloadRequest {
        LatestRequest::Ticket ticket = 0;
        bool resetWindow = true;
        std::optional<qint64> anchorIndex;
        LibrarySearchState state;
        std::shared_ptr<QPromise<void>> done;
        SelectionRule rule = SelectionRule::selectAnchor;
        // The selection when the reload was asked for: the anchor stands for a choice made
        // then, and a selection made since is newer than it.
        std::optional<QUuid> selectionAtRequest;
        // A window move: counted in windowMovesRunning_ until its future finishes.
        bool movesWindow = false;
    };
    struct ReloadOutcome;
    // Where a window of `search` held the selected asset.
    struct SelectionPlace {
        QUuid assetID;
        qint64 index = 0;
    };

    QFuture<void> submitReload(bool resetWindow, std::optional<qint64> anchorIndex, SelectionRule rule,
                               bool movesWindow = false);
    void startReload(ReloadRequest request, SerialLane::Done finished);
    void finishReload(const ReloadRequest& request, WorkResult<ReloadOutcome> outcome);
    // The request's future finishes; a window move stops counting first, so that whoever awaited
    // it may move the window again at once.
    void endReloadRequest(const ReloadRequest& request);
    void keepSelectionInWindow(const ReloadRequest& request, qint64 start, qint64 count, bool sameSearch);
    // A reload that moves the window and leaves the selection; counted while it runs.
    QFuture<void> moveWindow(qint64 anchorIndex);
    // After a successful deletion: the reload that puts the selection where culling expects it.
    QFuture<void> reloadAfterDeletion(const QList<LibraryAsset>& deleted);
    std::optional<QUuid> currentSelection() const;
    std::optional<qsizetype> positionInWindow(const QUuid& assetID) const;
    // Remembers where the selection lies while the window holds it.
    void noteSelectionPlace();
    // `notDone` says what a failure leaves undone.
    void setPickedRejected(const QUuid& assetID, bool isPicked, bool isRejected, const QString& notDone);
    void post(const QString& text) const;
    // Drops a pending typing reload and reloads from the start.
    void reloadSearchNow();

    LibraryServices services_;
    QString searchQuery_;
    LibraryFilters searchFilters_;
    LibrarySortOption sortOption_ = LibrarySortOption::captureDateDescending;
    QList<LibraryAsset> visibleAssets_;
    qint64 totalLibraryAssetCount_ = 0;
    int visibleAssetCount_ = 0;
    qint64 visibleAssetWindowStartIndex_ = 0;
    int previewCacheWarmupRevision_ = 0;

    SelectedAssetIDProvider currentSelectedAssetIDProvider_;
    SelectAssetCallback updateSelectedAssetID_;
    StatusMessageSink statusMessageSink_;
    AssetsDeletedSink assetsDeletedSink_;
    int windowMovesRunning_ = 0;
    QList<QUuid> assetsOnScreen_;
    struct SharedScreenDemand;
    // Rebuilt on the main thread whenever the window or the cards on screen change.
    std::shared_ptr<SharedScreenDemand> screenDemand_;
    void updateScreenOrder();
    // The search of the published window, and where in its result the selection was last seen.
    std::optional<LibrarySearchState> publishedSearch_;
    std::optional<SelectionPlace> selectionPlace_;

    // The typing pause.
    Debouncer<> searchReload_;
    LatestRequest reloads_;
    // One reload queries the catalog at a time; of those asked for meanwhile only the newest runs.
    SerialLane reloadLane_{SerialLane::Backlog::newest};
};

} // namespace tavrin
