#pragma once

#include "core/DevelopAdjustments.h"
#include "develop/DevelopServices.h"

#include <QFuture>
#include <QThreadPool>
#include <chrono>
#include <QUuid>
#include <memory>
#include <optional>

namespace tavrin {

// What became of the regeneration that follows a write of an asset's develop row.
enum class DevelopRegeneration {
    // The asset's full-definition, preview and thumbnail files show the written adjustments.
    finished,
    // A later write of the same asset came before it finished; that write's regeneration follows
    // (or was rendered in its place) and reports the outcome.
    superseded,
    // No catalog row has the identifier: nothing was regenerated (and a save wrote nothing).
    assetMissing,
};

// The catalog work of develop edits, one item at a time in the order it was asked for. A read
// therefore sees every write asked for before it (returning to a photo shows the edit saved as
// the selection left it), and a reset's delete and a save of the same asset are stored in the
// order they were made. Each write hands its regeneration to the asset's serialised
// regeneration before the next item runs, so the files of an asset follow the order of its
// writes and end up showing the last one; regenerations still waiting when a later write of the
// same asset comes are rendered once, by the latest. Any thread; the catalog work runs on a
// thread of its own, the regenerations on the background worker.
class DevelopAdjustmentQueue {
public:
    struct Write {
        // Finishes once the row is written (or the asset was found missing); carries the
        // catalog's error.
        QFuture<void> stored;
        // The regeneration's outcome; carries the catalog's or the regeneration's error.
        QFuture<DevelopRegeneration> regenerated;
    };

    explicit DevelopAdjustmentQueue(DevelopServices services);
    // Waits for the catalog work already queued; regenerations go on without the queue.
    ~DevelopAdjustmentQueue();
    DevelopAdjustmentQueue(const DevelopAdjustmentQueue&) = delete;
    DevelopAdjustmentQueue& operator=(const DevelopAdjustmentQueue&) = delete;

    // The asset's stored row, none when it was never edited.
    QFuture<std::optional<DevelopAdjustments>> read(const QUuid& assetID);
    // Looks the asset up; when it exists, stores the adjustments as its row and regenerates its
    // files with them.
    Write save(const QUuid& assetID, const DevelopAdjustments& adjustments);
    // Deletes the asset's row (an absent row is no failure), then regenerates its files with
    // the default adjustments when the asset exists.
    Write remove(const QUuid& assetID);

    // While held, regenerations do not start: the canvas keeps the cores for the frames of a
    // slider drag. Each asset keeps only its latest regeneration meanwhile (the ones it replaces
    // report superseded); releasing starts them in the order of their assets' first writes.
    // Catalog writes go on either way. Any thread.
    void setRegenerationsHeld(bool held);

    // Finishes once every write asked for so far (and any asked for meanwhile) has stored its
    // row and ended its regeneration, at once when none runs. Held regenerations keep it waiting
    // until released.
    QFuture<void> whenIdle();
    // Blocks until the queue is idle as above, or until `timeout` has passed; true when idle.
    bool waitUntilIdle(std::chrono::milliseconds timeout);
    // Whether a write has not ended yet.
    bool isBusy() const;
    // Regenerations that have started rendering since construction, for tests and benchmarks.
    int startedRegenerationCount() const;

private:
    struct Ledger;
    Write write(const QUuid& assetID, const std::optional<DevelopAdjustments>& adjustments);

    DevelopServices services_;
    std::shared_ptr<Ledger> ledger_;
    std::unique_ptr<QThreadPool> queue_;
};

} // namespace tavrin
