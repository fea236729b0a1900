/*
 * Holds Develop mode's published state (adjustments, crop draft, zoom, flags, histogram) and
 * carries edits to storage through a shared DevelopAdjustmentQueue. An edit is shown at once
 * through edit(), then parked as one pending save that goes out when the save timer fires, when
 * another asset is edited or read, or when edits are finished. Each load bumps a revision number,
 * so only the newest read's result is applied. Loads, failed reads, resets and profile runs close
 * the applying gate, under which edits are shown but not saved. Regenerations of derived files are
 * held while a slider drags or the canvas asks, unless edits are being finished; background
 * results come back through async::whenFinished on this store, and callers' futures are finished
 * through shared promises.
 */
#include "develop/DevelopStore.h"

#include "catalog/CatalogStore.h"
#include "core/Async.h"
#include "core/Error.h"
#include "learn/engine/AdjustmentEstimationService.h"
#include "learn/engine/MobileNetV3ModelService.h"

#include <QPointer>
#include <QPromise>
#include <exception>

namespace tavrin {

namespace {

// Builds the count for status text with a plural s for every count but one: 1 gives "1 photo", 0
// gives "0 photos", 3 gives "3 photos".
QString photoCount(int count) {
    return QStringLiteral("%1 photo%2").arg(count).arg(count == 1 ? QString() : QStringLiteral("s"));
}

// Returned on paths with nothing to wait for, so callers can chain on the result of every path
// alike.
QFuture<void> finishedFuture() { return async::ready(); }

} // namespace

// What a profile run did, also when it failed part way.
struct DevelopStore::ProfileRunOutcome {
    // updatedAssetIDs counts only assets whose regeneration did not report them missing;
    // requestedCount is the number of distinct identifiers asked for.
    AIProfileApplicationResult result;
    // Assets whose row was written, regenerated or not.
    QSet<QUuid> writtenAssetIDs;
    // Null when the run went through.
    std::exception_ptr error;
};

// The queue is held by shared pointer so a profile run's worker can keep it past the store's life;
// the save timer waits options.saveDelay before a pending save goes out.
DevelopStore::DevelopStore(DevelopServices services, DevelopStoreOptions options, QObject* parent)
    : QObject(parent),
      services_(std::move(services)),
      options_(options),
      queue_(std::make_shared<DevelopAdjustmentQueue>(services_)),
      developKeyboardFocusToken_(QUuid::createUuid()),
      viewportUpdateToken_(QUuid::createUuid()),
      saveTimer_(options.saveDelay) {}

DevelopStore::~DevelopStore() {
    // Handed to the queue, which stores it before it goes away; nobody is left to report to.
    saveTimer_.cancel();
    // The pending edit skips flushPendingSave here, since saveAdjustments would attach completions
    // to a store that is going away; the write is queued and its outcome goes unreported.
    if (pendingSave_) {
        queue_->save(pendingSave_->assetID, pendingSave_->adjustments);
    }
}

// Every sink and provider is optional; the calls below check for an empty function and then do
// nothing.
void DevelopStore::setSelectedAssetIDProvider(SelectedAssetIDProvider provider) {
    selectedAssetIDProvider_ = std::move(provider);
}
void DevelopStore::setStatusMessageSink(StatusMessageSink sink) { statusMessageSink_ = std::move(sink); }
void DevelopStore::setPreviewRefreshSink(PreviewRefreshSink sink) { previewRefreshSink_ = std::move(sink); }
void DevelopStore::setTrainedModelArtifactProvider(TrainedModelArtifactProvider provider) {
    trainedModelArtifactProvider_ = std::move(provider);
}
void DevelopStore::setFilmstripScrollSink(FilmstripScrollSink sink) { filmstripScrollSink_ = std::move(sink); }

// Without a provider there is no selection, so applyAdjustments and resetAdjustments do nothing.
std::optional<QUuid> DevelopStore::selectedAssetID() const {
    return selectedAssetIDProvider_ ? selectedAssetIDProvider_() : std::nullopt;
}

void DevelopStore::postStatus(const QString& text) const {
    if (statusMessageSink_) {
        statusMessageSink_(text);
    }
}

void DevelopStore::refreshPreviews() const {
    if (previewRefreshSink_) {
        previewRefreshSink_();
    }
}

// Published fields: every assignment notifies, also of an equal value.

void DevelopStore::setDevelopZoomRatio(double ratio) {
    developZoomRatio_ = ratio;
    emit developZoomRatioChanged();
}
void DevelopStore::setDevelopZoomScale(double scale) {
    developZoomScale_ = scale;
    emit developZoomScaleChanged();
}
void DevelopStore::setDevelopAdjustments(const DevelopAdjustments& adjustments) {
    developAdjustments_ = adjustments;
    emit developAdjustmentsChanged();
}
void DevelopStore::replaceShownAdjustments(const DevelopAdjustments& adjustments, bool showingOriginal) {
    // Values read or reset in place that equal those shown bring no new render, and so no new
    // histogram: the one of the picture on screen stays.
    const bool unchanged =
        adjustments == developAdjustments_ && showingOriginal == isShowingOriginalDevelopRender_;
    // The comparison above is taken first, because this call overwrites both values it compares.
    setShownAdjustments(adjustments, showingOriginal);
    if (!unchanged) {
        setDevelopHistogram(DevelopHistogram::empty());
    }
}
void DevelopStore::setIsEditingDevelopCrop(bool editing) {
    isEditingDevelopCrop_ = editing;
    emit isEditingDevelopCropChanged();
}
void DevelopStore::setIsDevelopCropAspectRatioLocked(bool locked) {
    isDevelopCropAspectRatioLocked_ = locked;
    emit isDevelopCropAspectRatioLockedChanged();
}
void DevelopStore::setDevelopCropAspectRatioLock(std::optional<double> ratio) {
    developCropAspectRatioLock_ = ratio;
    emit developCropAspectRatioLockChanged();
}
void DevelopStore::setDevelopKeyboardFocusToken(const QUuid& token) {
    developKeyboardFocusToken_ = token;
    emit developKeyboardFocusTokenChanged();
}
void DevelopStore::renewDevelopKeyboardFocusToken() { setDevelopKeyboardFocusToken(QUuid::createUuid()); }
void DevelopStore::setSelectedDevelopAdjustmentField(std::optional<DevelopAdjustmentField> field) {
    selectedDevelopAdjustmentField_ = field;
    emit selectedDevelopAdjustmentFieldChanged();
}
void DevelopStore::setIsLoadingDevelopAdjustments(bool loading) {
    isLoadingDevelopAdjustments_ = loading;
    emit isLoadingDevelopAdjustmentsChanged();
}
void DevelopStore::setShownAdjustments(const DevelopAdjustments& adjustments, bool showingOriginal) {
    // Both assigned before either notifies: the canvas asks for one render of the two together,
    // not one for the pair half changed.
    developAdjustments_ = adjustments;
    isShowingOriginalDevelopRender_ = showingOriginal;
    emit isShowingOriginalDevelopRenderChanged();
    emit developAdjustmentsChanged();
}
void DevelopStore::setDevelopCropDraftRect(std::optional<DevelopCropRect> rect) {
    developCropDraftRect_ = rect;
    emit developCropDraftRectChanged();
}
void DevelopStore::setIsApplyingDevelopAdjustments(bool applying) {
    isApplyingDevelopAdjustments_ = applying;
    emit isApplyingDevelopAdjustmentsChanged();
}
void DevelopStore::setIsRenderingDevelopPreview(bool rendering) {
    isRenderingDevelopPreview_ = rendering;
    emit isRenderingDevelopPreviewChanged();
}
void DevelopStore::setIsRenderingDevelopHistogram(bool rendering) {
    isRenderingDevelopHistogram_ = rendering;
    emit isRenderingDevelopHistogramChanged();
}
void DevelopStore::setDevelopAdjustmentLoadRevision(int revision) {
    developAdjustmentLoadRevision_ = revision;
    emit developAdjustmentLoadRevisionChanged();
}
void DevelopStore::setDevelopHistogram(const DevelopHistogram& histogram) {
    developHistogram_ = histogram;
    emit developHistogramChanged();
}
void DevelopStore::setViewportUpdateToken(const QUuid& token) {
    viewportUpdateToken_ = token;
    emit viewportUpdateTokenChanged();
}
void DevelopStore::renewViewportUpdateToken() { setViewportUpdateToken(QUuid::createUuid()); }
void DevelopStore::setIsApplyingAIProfile(bool applying) {
    isApplyingAIProfile_ = applying;
    emit isApplyingAIProfileChanged();
}
void DevelopStore::setDevelopSaveFailureMessage(const QString& message) {
    developSaveFailureMessage_ = message;
    emit developSaveFailureMessageChanged();
}

// The hold is raised before the drag is announced, so listeners reacting to the drag already find
// regenerations held.
void DevelopStore::beginAdjustmentDrag() {
    isDraggingDevelopAdjustment_ = true;
    refreshRegenerationHold();
    emit isDraggingDevelopAdjustmentChanged();
}

void DevelopStore::endAdjustmentDrag() {
    // A second release, or one with no press before it, announces nothing.
    if (!isDraggingDevelopAdjustment_) {
        return;
    }
    isDraggingDevelopAdjustment_ = false;
    // The canvas asks for the full picture now and holds the regenerations until it shows it.
    emit isDraggingDevelopAdjustmentChanged();
    refreshRegenerationHold();
}

// The canvas's hold joins the drag's in refreshRegenerationHold instead of setting the queue
// directly, so neither can lift the other's.
void DevelopStore::setCanvasHoldsRegenerations(bool holds) {
    canvasHoldsRegenerations_ = holds;
    refreshRegenerationHold();
}

void DevelopStore::refreshRegenerationHold() {
    // Finishing edits overrides both holds: a drag in progress with isFinishingEdits_ set still
    // gives false, so the queue is never held while it drains.
    regenerationsHeld_ = !isFinishingEdits_ && (isDraggingDevelopAdjustment_ || canvasHoldsRegenerations_);
    queue_->setRegenerationsHeld(regenerationsHeld_);
}

// The flag is set before the flush and the hold is lifted after it, so the flushed save is not
// held back; the returned future is the queue's whenIdle.
QFuture<void> DevelopStore::finishEdits() {
    isFinishingEdits_ = true;
    flushPendingSave();
    refreshRegenerationHold();
    return queue_->whenIdle();
}

// Blocks the caller for at most timeout; the result is the queue's own answer to whether it went
// idle in time.
bool DevelopStore::finishEditsWithin(std::chrono::milliseconds timeout) {
    finishEdits();
    return queue_->waitUntilIdle(timeout);
}

// True while an edit waits for its timer or while the queue reports itself busy.
bool DevelopStore::hasUnfinishedEdits() const { return pendingSave_.has_value() || queue_->isBusy(); }

int DevelopStore::startedRegenerationCount() const { return queue_->startedRegenerationCount(); }

// The gate is closed during a load, after a failed read (so defaults never overwrite a row that
// could not be read), and while the shown asset is being reset or is in a profile run. Example: a
// run over A and B with B shown keeps the gate closed until finishProfileRun clears the set.
void DevelopStore::refreshApplyingGate() {
    const bool held = loadState_ == LoadState::loading || loadState_ == LoadState::failed ||
                      (shownAssetID_ && (resettingAssetIDs_.contains(*shownAssetID_) ||
                                         profileRunAssetIDs_.contains(*shownAssetID_)));
    setIsApplyingDevelopAdjustments(held);
}

// Viewports.

std::optional<FullDefinitionViewport> DevelopStore::developViewport(const QUuid& assetID) const {
    const auto found = developViewportsByAssetID_.constFind(assetID);
    if (found == developViewportsByAssetID_.constEnd()) {
        return std::nullopt;
    }
    return *found;
}

// Every store renews the update token, so listeners hear of it even when the stored rect is
// unchanged.
void DevelopStore::storeDevelopViewport(const FullDefinitionViewport& viewport) {
    developViewportsByAssetID_.insert(viewport.assetID, viewport);
    renewViewportUpdateToken();
}

// Gives the newly selected asset the visible rect of the one left; nothing happens when either
// side is missing, both are the same asset, or the old one has no viewport.
void DevelopStore::carryOverViewport(const std::optional<QUuid>& from, const std::optional<QUuid>& to) {
    if (!from || !to || *from == *to) {
        return;
    }
    const auto found = developViewportsByAssetID_.constFind(*from);
    if (found == developViewportsByAssetID_.constEnd()) {
        return;
    }
    storeDevelopViewport(FullDefinitionViewport{*to, found->normalizedVisibleRect});
}

// The edit loop.

template <typename Change>
void DevelopStore::edit(Change change) {
    // The values before the change are kept so applyAdjustments can tell a real change from one
    // that left them equal.
    const DevelopAdjustments previous = developAdjustments_;
    DevelopAdjustments next = previous;
    change(next);
    // Any edit leaves the original view: the pair is shown as edited, not as the original.
    setShownAdjustments(next, false);
    setIsRenderingDevelopPreview(false);
    setIsRenderingDevelopHistogram(false);
    // Shown first, stored second: even when the gate refuses the save, the canvas already has the
    // new values.
    applyAdjustments(previous);
}

void DevelopStore::setAdjustmentValue(DevelopAdjustmentField field, double value) {
    // Slider input is clamped to the field's range; resetAdjustmentValue below takes its value as
    // given.
    edit([&](DevelopAdjustments& next) { next.setValue(field, clamp(field, value)); });
}

void DevelopStore::resetAdjustmentValue(DevelopAdjustmentField field, double value) {
    edit([&](DevelopAdjustments& next) { next.setValue(field, value); });
}

void DevelopStore::nudgeAdjustment(std::optional<DevelopAdjustmentField> field, AdjustmentDirection direction) {
    // Nothing happens when no field is selected, the state each load and each crop start leave
    // behind.
    if (!field) {
        return;
    }
    edit([&](DevelopAdjustments& next) { next.adjust(*field, direction); });
}

void DevelopStore::stepAngle(AdjustmentDirection direction) {
    nudgeAdjustment(DevelopAdjustmentField::angleDegrees, direction);
}

void DevelopStore::applyAdjustments(const DevelopAdjustments& previous) {
    // While the gate is closed the edit is only shown. For the shown asset of a profile run it is
    // remembered, so finishProfileRun reloads the stored values over it.
    if (isApplyingDevelopAdjustments_) {
        if (shownAssetID_ && profileRunAssetIDs_.contains(*shownAssetID_)) {
            heldEditAssetIDs_.insert(*shownAssetID_);
        }
        return;
    }
    // The edit belongs to the asset whose stored adjustments are shown.
    if (!selectedAssetID() || !shownAssetID_ || loadState_ != LoadState::loaded) {
        return;
    }
    // An edit that changed nothing (a value clamped to the one already set, say) schedules no
    // save.
    if (previous == developAdjustments_) {
        return;
    }
    // One pending save at a time: a waiting edit of another asset is sent first, so the assignment
    // below does not drop it.
    if (pendingSave_ && pendingSave_->assetID != *shownAssetID_) {
        flushPendingSave();
    }
    // A newer edit of the same asset replaces the waiting values, so however many edits arrive
    // before the flush, one write of the last goes out.
    pendingSave_ = PendingSave{*shownAssetID_, developAdjustments_};
    saveTimer_.schedule([this] { flushPendingSave(); });
}

QFuture<void> DevelopStore::flushPendingSave() {
    // The pending save is taken out before the write starts, so a second flush while it runs finds
    // nothing and does not store it twice; with nothing pending a finished future is returned.
    saveTimer_.cancel();
    if (!pendingSave_) {
        return finishedFuture();
    }
    const PendingSave save = *pendingSave_;
    pendingSave_.reset();
    return saveAdjustments(save.adjustments, save.assetID);
}

QFuture<void> DevelopStore::saveAdjustments(const DevelopAdjustments& adjustments, const QUuid& assetID) {
    auto done = std::make_shared<QPromise<void>>();
    done->start();
    QFuture<void> future = done->future();
    // Each save gets a number from one counter, recorded per asset, so its completion can tell
    // whether it is still the newest: after saves 7 and 8 of one asset, 8 is recorded, and a
    // failure of 7 reloads nothing.
    const quint64 number = ++lastSaveNumber_;
    latestSaveNumbers_.insert(assetID, number);
    // The returned future finishes when reportRegeneration finishes done, after the derived files
    // settle, not when the row is stored.
    const DevelopAdjustmentQueue::Write write = queue_->save(assetID, adjustments);
    async::whenFinished(write.stored, this, [assetID, number](DevelopStore& store, WorkResult<Done> stored) {
        const bool latest = store.latestSaveNumbers_.value(assetID) == number;
        if (latest) {
            store.latestSaveNumbers_.remove(assetID);
        }
        if (stored.isSuccess()) {
            // Clears an earlier failure message on success, and only when one is set, so no
            // notification goes out for nothing.
            if (!store.developSaveFailureMessage_.isEmpty()) {
                store.setDevelopSaveFailureMessage(QString());
            }
            return;
        }
        // Nothing of the edit was stored: Develop says so, and shows what is stored unless a
        // later edit of the asset is on its way.
        store.setDevelopSaveFailureMessage(QStringLiteral("The edit was not saved: ") +
                                           describeException(stored.error()));
        const bool laterEditWaits = store.pendingSave_ && store.pendingSave_->assetID == assetID;
        // Only the newest save reloads, only while no later edit of the asset waits, and only for
        // the shown asset once loaded, so a reload never replaces values still waiting to be
        // stored.
        if (latest && !laterEditWaits && store.shownAssetID_ == assetID && store.loadState_ == LoadState::loaded) {
            store.loadAdjustments(assetID);
        }
    });
    reportRegeneration(write.regenerated, QStringLiteral("Develop adjustments saved"), done);
    return future;
}

// Finishes done once the derived files settle: a failure refreshes the views and posts its error,
// a finished regeneration refreshes and posts text, and any other outcome finishes silently.
void DevelopStore::reportRegeneration(const QFuture<DevelopRegeneration>& regenerated, const QString& text,
                                      const std::shared_ptr<QPromise<void>>& done) {
    // When the store goes first, the promise's last copy goes with its watcher and finishes it.
    async::whenFinished(regenerated, this, [text, done](DevelopStore& store, WorkResult<DevelopRegeneration> outcome) {
        if (!outcome.isSuccess()) {
            // Some of the files may have been replaced before the failure: the views read them
            // again.
            store.refreshPreviews();
            store.postStatus(describeException(outcome.error()));
            // A write the catalog refused has said so already.
            if (store.developSaveFailureMessage_.isEmpty()) {
                store.setDevelopSaveFailureMessage(QStringLiteral("The pictures of the edit could not be written: ") +
                                                   describeException(outcome.error()));
            }
        } else if (outcome.value() == DevelopRegeneration::finished) {
            // A deleted asset was not updated, and a later write of the asset reports for both.
            store.refreshPreviews();
            store.postStatus(text);
        }
        // Reached on every outcome, so every caller's future completes.
        done->finish();
    });
}

// Loading.

QFuture<void> DevelopStore::selectedAssetDidChange(const std::optional<QUuid>& assetID) {
    setSelectedDevelopAdjustmentField(std::nullopt);
    return loadAdjustments(assetID);
}

QFuture<void> DevelopStore::developModeDidAppear() {
    isDevelopModeShown_ = true;
    // The selection taken here is the baseline selectionDidChange compares against later.
    shownSelection_ = selectedAssetID();
    // Every entry reloads: the adjustments may have been stored another way meanwhile.
    return loadSelectedAssetForMode();
}

void DevelopStore::developModeDidDisappear() { isDevelopModeShown_ = false; }

QFuture<void> DevelopStore::selectionDidChange() {
    // Outside Develop a selection change loads nothing; the next appearance reloads whatever is
    // selected then.
    if (!isDevelopModeShown_) {
        return finishedFuture();
    }
    const std::optional<QUuid> selected = selectedAssetID();
    // Repeated notifications of the same selection reload nothing, so the shown values stay as
    // they are.
    if (selected == shownSelection_) {
        return finishedFuture();
    }
    // Carried over before shownSelection_ moves on, because the old identifier is where the rect
    // comes from.
    carryOverViewport(shownSelection_, selected);
    shownSelection_ = selected;
    return loadSelectedAssetForMode();
}

QFuture<void> DevelopStore::loadSelectedAssetForMode() {
    auto done = std::make_shared<QPromise<void>>();
    done->start();
    QFuture<void> future = done->future();
    // The load's outcome is ignored: the filmstrip sink is called after a failed read too.
    async::whenFinished(selectedAssetDidChange(selectedAssetID()), this, [done](DevelopStore& store, WorkResult<Done>) {
        // The filmstrip brings the asset into view once its adjustments are shown.
        if (store.filmstripScrollSink_) {
            store.filmstripScrollSink_();
        }
        done->finish();
    });
    return future;
}

QFuture<void> DevelopStore::loadAdjustments(const std::optional<QUuid>& assetID) {
    // An edit still waiting belongs to the asset shown so far; the read below comes after it.
    flushPendingSave();

    // The revision is bumped before the read starts, so any read still in flight sees a different
    // number and discards its result.
    const int revision = developAdjustmentLoadRevision_ + 1;
    setDevelopAdjustmentLoadRevision(revision);
    setSelectedDevelopAdjustmentField(std::nullopt);
    // Defaults are shown as the original until the read arrives, so the previous asset's values
    // never appear with the new asset.
    setShownAdjustments(DevelopAdjustments::defaults(), true);
    setDevelopHistogram(DevelopHistogram::empty());
    setIsRenderingDevelopPreview(false);
    setIsRenderingDevelopHistogram(false);
    shownAssetID_ = assetID;

    // With no asset nothing is read: the state goes to none and the gate opens, and
    // applyAdjustments still saves nothing because shownAssetID_ is empty.
    if (!assetID) {
        loadState_ = LoadState::none;
        setIsLoadingDevelopAdjustments(false);
        refreshApplyingGate();
        cancelCropEditing();
        return finishedFuture();
    }

    return readShownAdjustments(revision);
}

// Reads the shown asset again without clearing the screen, which keeps its values until the stored
// ones replace them; the waiting edit is flushed first so the read comes after it.
QFuture<void> DevelopStore::reloadShownAdjustments() {
    if (!shownAssetID_) {
        return finishedFuture();
    }
    flushPendingSave();
    const int revision = developAdjustmentLoadRevision_ + 1;
    setDevelopAdjustmentLoadRevision(revision);
    return readShownAdjustments(revision);
}

QFuture<void> DevelopStore::readShownAdjustments(int revision) {
    // Loading closes the gate, so edits made while the read runs are shown but not saved.
    loadState_ = LoadState::loading;
    setIsLoadingDevelopAdjustments(true);
    refreshApplyingGate();

    auto done = std::make_shared<QPromise<void>>();
    done->start();
    QFuture<void> future = done->future();
    async::whenFinished(
        queue_->read(*shownAssetID_), this,
        [revision, done](DevelopStore& store, WorkResult<std::optional<DevelopAdjustments>> outcome) {
            if (store.developAdjustmentLoadRevision_ != revision) {
                done->finish(); // a newer load started
                return;
            }
            // The gate is kept closed while the read values are put in place; refreshApplyingGate
            // below sets it again from the new load state.
            store.setIsApplyingDevelopAdjustments(true);
            // A successful read with no row shows defaults as the original, like a failed read,
            // but only a failure leaves the state failed and the gate closed.
            if (outcome.isSuccess() && outcome.value()) {
                store.replaceShownAdjustments(*outcome.value(), false);
            } else {
                store.replaceShownAdjustments(DevelopAdjustments::defaults(), true);
            }
            store.loadState_ = outcome.isSuccess() ? LoadState::loaded : LoadState::failed;
            store.setIsRenderingDevelopPreview(false);
            store.setIsRenderingDevelopHistogram(false);
            store.cancelCropEditing();
            store.setIsLoadingDevelopAdjustments(false);
            store.refreshApplyingGate();
            if (!outcome.isSuccess()) {
                // Saves stay blocked: the first edit must not write defaults over a row that
                // could not be read.
                store.postStatus(describeException(outcome.error()));
            }
            done->finish();
        });
    return future;
}

// Reset.

QFuture<void> DevelopStore::resetAdjustments() {
    // Reset acts on the selected asset; the shown values change only when the shown asset is that
    // one.
    const std::optional<QUuid> selected = selectedAssetID();
    if (!selected) {
        return finishedFuture();
    }
    const QUuid assetID = *selected;
    // A waiting save of this asset would write the old values back after the delete; it is kept
    // aside in case the delete fails.
    std::optional<PendingSave> dropped;
    if (pendingSave_ && pendingSave_->assetID == assetID) {
        saveTimer_.cancel();
        dropped = pendingSave_;
        pendingSave_.reset();
    }
    // Marked before the delete starts, so the gate blocks saves of this asset while it is shown
    // until the outcome arrives.
    resettingAssetIDs_.insert(assetID);
    refreshApplyingGate();

    auto done = std::make_shared<QPromise<void>>();
    done->start();
    QFuture<void> future = done->future();
    const DevelopAdjustmentQueue::Write write = queue_->remove(assetID);
    async::whenFinished(write.stored, this, [assetID, dropped, done, regenerated = write.regenerated](
                                                DevelopStore& store, WorkResult<Done> outcome) {
        // Unmarked on both outcomes, before either path refreshes the gate.
        store.resettingAssetIDs_.remove(assetID);
        if (!outcome.isSuccess()) {
            store.refreshApplyingGate();
            store.postStatus(describeException(outcome.error()));
            if (dropped) {
                // Nothing was deleted, so the edit is stored after all.
                store.saveAdjustments(dropped->adjustments, dropped->assetID);
            }
            done->finish();
            return;
        }
        // Only when the asset is still shown; for an asset no longer shown the reset changes
        // storage alone.
        if (store.shownAssetID_ == assetID) {
            store.setIsApplyingDevelopAdjustments(true);
            store.replaceShownAdjustments(DevelopAdjustments::defaults(), true);
            store.setIsRenderingDevelopPreview(false);
            store.setIsRenderingDevelopHistogram(false);
            store.cancelCropEditing();
            // A read started meanwhile keeps its loading state and brings the stored row itself.
            if (store.loadState_ != LoadState::loading) {
                // The asset has no row now: what is shown is what is stored.
                store.loadState_ = LoadState::loaded;
                store.setIsLoadingDevelopAdjustments(false);
            }
        }
        store.refreshApplyingGate();
        // On success the future finishes once the regeneration after the delete is reported; a
        // failed delete finishes it at once above.
        store.reportRegeneration(regenerated, QStringLiteral("Develop adjustments reset"), done);
    });
    return future;
}

// Crop editing.

void DevelopStore::beginCropEditing(const std::optional<QUuid>& assetID, double aspectRatio) {
    if (!assetID) {
        return;
    }
    setIsEditingDevelopCrop(true);
    setSelectedDevelopAdjustmentField(std::nullopt);
    setDevelopZoomRatio(0);
    setIsDevelopCropAspectRatioLocked(true);
    // The draft starts from the current crop, clamped, and the lock is switched on with the
    // caller's aspect ratio.
    setDevelopCropDraftRect(developAdjustments_.cropRect.clamped());
    setDevelopCropAspectRatioLock(aspectRatio);
}

void DevelopStore::commitCropEditing() {
    if (!isEditingDevelopCrop_) {
        return;
    }
    // The commit goes through edit, so the crop is saved like any slider change and the gate
    // applies to it; with no draft the commit only ends editing.
    if (developCropDraftRect_) {
        const DevelopCropRect crop = developCropDraftRect_->clamped();
        edit([&](DevelopAdjustments& next) { next.cropRect = crop; });
    }
    setIsEditingDevelopCrop(false);
    setDevelopCropDraftRect(std::nullopt);
    // Both ways out of crop editing, commit and cancel, renew the focus token, so its listeners
    // always see a change.
    renewDevelopKeyboardFocusToken();
}

void DevelopStore::cancelCropEditing() {
    if (!isEditingDevelopCrop_) {
        return;
    }
    setIsEditingDevelopCrop(false);
    setDevelopCropDraftRect(std::nullopt);
    renewDevelopKeyboardFocusToken();
}

void DevelopStore::updateCropDraft(const DevelopCropRect& rect) {
    if (!isEditingDevelopCrop_) {
        return;
    }
    setDevelopCropDraftRect(rect.clamped());
}

// Locking takes the ratio passed in now, not one locked earlier.
void DevelopStore::toggleCropAspectRatioLock(double aspectRatio) {
    if (isDevelopCropAspectRatioLocked_) {
        setIsDevelopCropAspectRatioLocked(false);
        setDevelopCropAspectRatioLock(std::nullopt);
    } else {
        setIsDevelopCropAspectRatioLocked(true);
        setDevelopCropAspectRatioLock(aspectRatio);
    }
}

// While cropping, the draft is the crop in effect, otherwise the stored one; either is clamped on
// the way out.
DevelopCropRect DevelopStore::activeCropRect() const {
    if (isEditingDevelopCrop_ && developCropDraftRect_) {
        return developCropDraftRect_->clamped();
    }
    return developAdjustments_.cropRect.clamped();
}

// Style profiles.

QFuture<void> DevelopStore::applyAIProfile(const LearnProfile& profile, const QList<QUuid>& assetIDs) {
    // One run at a time: a request while one runs is dropped, not queued, and its future is
    // already finished.
    if (isApplyingAIProfile_) {
        return finishedFuture();
    }
    // Duplicates and the null identifier are removed: [A, A, null] becomes {A}, a requested count
    // of 1.
    QSet<QUuid> distinct(assetIDs.begin(), assetIDs.end());
    distinct.remove(QUuid());
    if (distinct.isEmpty()) {
        return finishedFuture();
    }
    std::optional<LearnTrainedModelArtifact> artifact =
        trainedModelArtifactProvider_ ? trainedModelArtifactProvider_(profile.id) : std::nullopt;
    // Without a trained artifact the run does not start; the gate and the sets stay untouched.
    if (!artifact) {
        postStatus(QStringLiteral("That profile has no trained photos yet."));
        return finishedFuture();
    }

    // A waiting edit is queued ahead of the run's writes; edits of these assets made during the
    // run are shown but not saved.
    flushPendingSave();
    // Replaces any earlier set; with the flag set and the gate refreshed, the shown asset, when it
    // is in the set, takes edits without saving them.
    profileRunAssetIDs_ = distinct;
    heldEditAssetIDs_.clear();
    setIsApplyingAIProfile(true);
    refreshApplyingGate();
    const int requested = int(distinct.size());
    postStatus(QStringLiteral("Applying ") + profile.name + QStringLiteral(" to ") + photoCount(requested) +
               QStringLiteral("..."));

    // The worker gets copies and a guarded pointer: it never touches the store itself and only
    // posts back to the main thread, where the QPointer tells whether the store still exists.
    const QList<QUuid> ids(distinct.begin(), distinct.end());
    QPointer<DevelopStore> self(this);
    auto work = [catalog = services_.catalogStore, queue = queue_, artifact = std::move(*artifact),
                 name = profile.name, ids, requested, self] {
        ProfileRunOutcome outcome;
        outcome.result.profileName = name;
        outcome.result.requestedCount = requested;
        // The model service is made per run, on the worker thread that uses it.
        const MobileNetV3ModelService embeddings;
        try {
            for (const QUuid& id : ids) {
                const std::optional<LibraryAsset> asset = catalog->assetByID(id);
                // Identifiers the catalog no longer knows are skipped and counted nowhere.
                if (!asset) {
                    continue;
                }
                const Embedding embedding = embeddings.embedImageFile(asset->filePath);
                const DevelopAdjustments adjustments =
                    AdjustmentEstimationService::developAdjustments(artifact.estimateAdjustments(embedding));
                // Through the queue, so the write follows every edit saved before the run.
                DevelopAdjustmentQueue::Write write = queue->save(id, adjustments);
                write.stored.waitForFinished(); // rethrows the catalog's error
                // Recorded before the regeneration is awaited, so a later failure still reloads
                // and refreshes what was already written.
                outcome.writtenAssetIDs.insert(id);
                // The photo on screen shows its new values now; its files follow.
                async::postToMain([self, id] {
                    if (self) {
                        self->profileRunStored(id);
                    }
                });
                // The worker waits for each asset's regeneration before starting the next asset.
                write.regenerated.waitForFinished();
                const DevelopRegeneration regeneration = write.regenerated.result();
                // An asset missing at regeneration time has been stored but is not counted as
                // updated.
                if (regeneration != DevelopRegeneration::assetMissing) {
                    outcome.result.updatedAssetIDs.insert(id);
                }
            }
        } catch (...) {
            // Any error ends the loop; the assets written so far stay in writtenAssetIDs.
            outcome.error = std::current_exception();
        }
        return outcome;
    };
    return async::publish(async::waitingPool(), this, std::move(work),
                          [](DevelopStore& store, WorkResult<ProfileRunOutcome> outcome) {
                              // The work catches its own errors; an outcome always arrives.
                              store.finishProfileRun(outcome.value());
                          });
}

void DevelopStore::profileRunStored(const QUuid& assetID) {
    const std::optional<QUuid> selected = selectedAssetID();
    // Reloads the shown asset right after its row is written, while the run still holds the gate;
    // assets not shown are not read here.
    if (isApplyingAIProfile_ && selected == assetID && shownAssetID_ == assetID && loadState_ == LoadState::loaded) {
        reloadShownAdjustments();
    }
}

void DevelopStore::finishProfileRun(const ProfileRunOutcome& outcome) {
    // Copied before the clear below, which would empty the set the reload decision needs.
    const QSet<QUuid> held = heldEditAssetIDs_;
    profileRunAssetIDs_.clear();
    heldEditAssetIDs_.clear();
    setIsApplyingAIProfile(false);
    refreshApplyingGate();

    // Also after a failure: what the run already stored must show (read in place: what is on
    // screen already stays until the stored values replace it).
    const std::optional<QUuid> selected = selectedAssetID();
    // Reloads when the run wrote the shown asset, or when an edit of it was held during the run:
    // that edit was never saved, so the stored values replace it.
    if (selected && shownAssetID_ == selected &&
        (outcome.writtenAssetIDs.contains(*selected) || held.contains(*selected))) {
        reloadShownAdjustments();
    }
    // The views re-read files only when something was written, and also after a failure.
    if (!outcome.writtenAssetIDs.isEmpty()) {
        refreshPreviews();
    }
    if (outcome.error) {
        postStatus(describeException(outcome.error));
        return;
    }
    // Counts updated assets, which can be fewer than requested: unknown identifiers and assets
    // missing at regeneration are left out.
    const int updated = int(outcome.result.updatedAssetIDs.size());
    postStatus(QStringLiteral("Applied ") + outcome.result.profileName + QStringLiteral(" to ") + photoCount(updated) +
               QStringLiteral("."));
}

} // namespace tavrin

#include "moc_DevelopStore.cpp"
