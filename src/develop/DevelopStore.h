#pragma once

#include "catalog/LibraryAsset.h"
#include "core/Debouncer.h"
#include "core/DevelopAdjustments.h"
#include "develop/AIProfileApplicationResult.h"
#include "develop/DevelopAdjustmentQueue.h"
#include "develop/DevelopServices.h"
#include "learn/data/LearnDocument.h"
#include "learn/engine/LearnTrainedModelArtifact.h"

#include <QFuture>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUuid>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace tavrin {

struct DevelopStoreOptions {
    // The quiet time after the last edit before it is saved.
    std::chrono::milliseconds saveDelay{60};
};

// The state behind Develop mode: the selected asset's adjustments and the canvas state the views
// share, the edit loop (an edit is published at once and saved after a quiet time: catalog row
// written, full-definition, preview and thumbnail files regenerated, memory caches evicted,
// previews refreshed, status posted), the revision-guarded load of stored adjustments, reset,
// crop editing, the develop zoom viewports and the application of a trained style profile.
//
// Main thread only. Catalog work and regenerations run in the background (see
// DevelopAdjustmentQueue) and come back to the main thread before anything is published. Every
// published field notifies on every assignment, also of an equal value.
//
// An edit is never lost or written to the wrong photo:
//   - edits are saved for the asset whose stored adjustments are shown, only once they were
//     read; while a read runs, after a read failed, while a reset of the asset deletes its row
//     and while a style profile is being applied to it, edits are shown but not saved;
//   - an edit still waiting for its quiet time is saved for its own asset when the selection
//     moves (a load of any asset first starts it), and a reset drops it before deleting the row;
//   - the status texts count what was actually stored;
//   - a save the catalog refuses (a full disk) is said in Develop itself
//     (developSaveFailureMessage), and the shown asset's stored adjustments are read back, so that
//     the sliders never show as saved what is not.
class DevelopStore final : public QObject {
    Q_OBJECT
    Q_PROPERTY(double developZoomRatio READ developZoomRatio WRITE setDevelopZoomRatio NOTIFY developZoomRatioChanged)
    Q_PROPERTY(double developZoomScale READ developZoomScale WRITE setDevelopZoomScale NOTIFY developZoomScaleChanged)
    Q_PROPERTY(tavrin::DevelopAdjustments developAdjustments READ developAdjustments NOTIFY developAdjustmentsChanged)
    Q_PROPERTY(bool isEditingDevelopCrop READ isEditingDevelopCrop WRITE setIsEditingDevelopCrop NOTIFY
                   isEditingDevelopCropChanged)
    Q_PROPERTY(bool isDevelopCropAspectRatioLocked READ isDevelopCropAspectRatioLocked WRITE
                   setIsDevelopCropAspectRatioLocked NOTIFY isDevelopCropAspectRatioLockedChanged)
    Q_PROPERTY(std::optional<double> developCropAspectRatioLock READ developCropAspectRatioLock WRITE
                   setDevelopCropAspectRatioLock NOTIFY developCropAspectRatioLockChanged)
    Q_PROPERTY(QUuid developKeyboardFocusToken READ developKeyboardFocusToken WRITE setDevelopKeyboardFocusToken
                   NOTIFY developKeyboardFocusTokenChanged)
    Q_PROPERTY(std::optional<tavrin::DevelopAdjustmentField> selectedDevelopAdjustmentField READ
                   selectedDevelopAdjustmentField WRITE setSelectedDevelopAdjustmentField NOTIFY
                       selectedDevelopAdjustmentFieldChanged)
    Q_PROPERTY(bool isLoadingDevelopAdjustments READ isLoadingDevelopAdjustments NOTIFY
                   isLoadingDevelopAdjustmentsChanged)
    Q_PROPERTY(bool isShowingOriginalDevelopRender READ isShowingOriginalDevelopRender NOTIFY
                   isShowingOriginalDevelopRenderChanged)
    Q_PROPERTY(std::optional<tavrin::DevelopCropRect> developCropDraftRect READ developCropDraftRect WRITE
                   setDevelopCropDraftRect NOTIFY developCropDraftRectChanged)
    Q_PROPERTY(bool isApplyingDevelopAdjustments READ isApplyingDevelopAdjustments NOTIFY
                   isApplyingDevelopAdjustmentsChanged)
    Q_PROPERTY(bool isRenderingDevelopPreview READ isRenderingDevelopPreview WRITE setIsRenderingDevelopPreview
                   NOTIFY isRenderingDevelopPreviewChanged)
    Q_PROPERTY(bool isRenderingDevelopHistogram READ isRenderingDevelopHistogram WRITE
                   setIsRenderingDevelopHistogram NOTIFY isRenderingDevelopHistogramChanged)
    Q_PROPERTY(int developAdjustmentLoadRevision READ developAdjustmentLoadRevision NOTIFY
                   developAdjustmentLoadRevisionChanged)
    Q_PROPERTY(tavrin::DevelopHistogram developHistogram READ developHistogram WRITE setDevelopHistogram NOTIFY
                   developHistogramChanged)
    Q_PROPERTY(QUuid viewportUpdateToken READ viewportUpdateToken WRITE setViewportUpdateToken NOTIFY
                   viewportUpdateTokenChanged)
    Q_PROPERTY(bool isApplyingAIProfile READ isApplyingAIProfile NOTIFY isApplyingAIProfileChanged)
    Q_PROPERTY(QString developSaveFailureMessage READ developSaveFailureMessage NOTIFY
                   developSaveFailureMessageChanged)
    Q_PROPERTY(bool isDraggingDevelopAdjustment READ isDraggingDevelopAdjustment NOTIFY
                   isDraggingDevelopAdjustmentChanged)

public:
    // The review selection's primary asset.
    using SelectedAssetIDProvider = std::function<std::optional<QUuid>()>;
    // One short user-visible text for the status line.
    using StatusMessageSink = std::function<void(const QString&)>;
    // Renews the preview-refresh tokens of the review and develop preview stores.
    using PreviewRefreshSink = std::function<void()>;
    // A profile's trained model (the Learn store's `trainedModelArtifact`), none when no profile
    // has the identifier or it has no readable trained model.
    using TrainedModelArtifactProvider = std::function<std::optional<LearnTrainedModelArtifact>(const QUuid& profileID)>;

    explicit DevelopStore(DevelopServices services, DevelopStoreOptions options = {}, QObject* parent = nullptr);
    // An edit still waiting for its quiet time is handed to the catalog queue, which stores it
    // before the queue goes away.
    ~DevelopStore() override;

    // Set by the composition root right after construction; each holds its target weakly. Until
    // then nothing is selected, texts go nowhere and no profile has a trained model.
    void setSelectedAssetIDProvider(SelectedAssetIDProvider provider);
    void setStatusMessageSink(StatusMessageSink sink);
    void setPreviewRefreshSink(PreviewRefreshSink sink);
    void setTrainedModelArtifactProvider(TrainedModelArtifactProvider provider);

    // Published fields.
    double developZoomRatio() const { return developZoomRatio_; }
    void setDevelopZoomRatio(double ratio);
    double developZoomScale() const { return developZoomScale_; }
    void setDevelopZoomScale(double scale);
    const DevelopAdjustments& developAdjustments() const { return developAdjustments_; }
    bool isEditingDevelopCrop() const { return isEditingDevelopCrop_; }
    void setIsEditingDevelopCrop(bool editing);
    bool isDevelopCropAspectRatioLocked() const { return isDevelopCropAspectRatioLocked_; }
    void setIsDevelopCropAspectRatioLocked(bool locked);
    std::optional<double> developCropAspectRatioLock() const { return developCropAspectRatioLock_; }
    void setDevelopCropAspectRatioLock(std::optional<double> ratio);
    QUuid developKeyboardFocusToken() const { return developKeyboardFocusToken_; }
    void setDevelopKeyboardFocusToken(const QUuid& token);
    void renewDevelopKeyboardFocusToken();
    std::optional<DevelopAdjustmentField> selectedDevelopAdjustmentField() const {
        return selectedDevelopAdjustmentField_;
    }
    void setSelectedDevelopAdjustmentField(std::optional<DevelopAdjustmentField> field);
    bool isLoadingDevelopAdjustments() const { return isLoadingDevelopAdjustments_; }
    bool isShowingOriginalDevelopRender() const { return isShowingOriginalDevelopRender_; }
    std::optional<DevelopCropRect> developCropDraftRect() const { return developCropDraftRect_; }
    void setDevelopCropDraftRect(std::optional<DevelopCropRect> rect);
    // True while edits of the shown asset are published but not saved.
    bool isApplyingDevelopAdjustments() const { return isApplyingDevelopAdjustments_; }
    bool isRenderingDevelopPreview() const { return isRenderingDevelopPreview_; }
    void setIsRenderingDevelopPreview(bool rendering);
    bool isRenderingDevelopHistogram() const { return isRenderingDevelopHistogram_; }
    void setIsRenderingDevelopHistogram(bool rendering);
    int developAdjustmentLoadRevision() const { return developAdjustmentLoadRevision_; }
    const DevelopHistogram& developHistogram() const { return developHistogram_; }
    void setDevelopHistogram(const DevelopHistogram& histogram);
    QUuid viewportUpdateToken() const { return viewportUpdateToken_; }
    void setViewportUpdateToken(const QUuid& token);
    void renewViewportUpdateToken();
    bool isApplyingAIProfile() const { return isApplyingAIProfile_; }
    // Why the latest save of an edit failed, for Develop's own status; empty once a later save
    // went through.
    const QString& developSaveFailureMessage() const { return developSaveFailureMessage_; }
    // A slider of the adjustments panel is held down. Meanwhile the canvas renders frames at its
    // displayed size and regenerations of cached files wait, so the frames have the cores; the
    // release renders the full picture, and the regenerations go once it is on the canvas.
    bool isDraggingDevelopAdjustment() const { return isDraggingDevelopAdjustment_; }
    void beginAdjustmentDrag();
    void endAdjustmentDrag();
    // The canvas's render session: true while the canvas works toward the picture of the current
    // edit, false once it shows it (or gives up). Meanwhile regenerations of cached files wait,
    // so the picture on screen comes first.
    void setCanvasHoldsRegenerations(bool holds);
    bool areRegenerationsHeld() const { return regenerationsHeld_; }

    // Quitting: the edit still waiting for its quiet time is saved now, and every regeneration
    // asked for runs, held or not. The future finishes once every edit is stored and its files
    // are written (or failed). Later holds are ignored.
    QFuture<void> finishEdits();
    // The same, blocking the calling thread for at most `timeout`; true when everything ended.
    // What is left unfinished carries its mark and is redone by the next start's cache check.
    bool finishEditsWithin(std::chrono::milliseconds timeout);
    // Whether an edit waits for its quiet time, is being stored or has its files regenerated.
    bool hasUnfinishedEdits() const;
    // Regenerations of cached files that have started rendering, for tests and benchmarks.
    int startedRegenerationCount() const;

    // Not published: the last visible region of the develop zoom per asset. The canvas and the
    // zoom map store through storeDevelopViewport, which renews the update token.
    const QHash<QUuid, FullDefinitionViewport>& developViewportsByAssetID() const { return developViewportsByAssetID_; }
    std::optional<FullDefinitionViewport> developViewport(const QUuid& assetID) const;
    void storeDevelopViewport(const FullDefinitionViewport& viewport);
    // The new asset shows the region the previous one showed; nothing when either is none, they
    // are equal, or the previous asset has no region.
    void carryOverViewport(const std::optional<QUuid>& from, const std::optional<QUuid>& to);

    // Edits. Each publishes the new adjustments at once, sets isShowingOriginalDevelopRender to
    // false, clears both rendering flags and schedules the save when something changed.
    // The value clamped to the field's range.
    void setAdjustmentValue(DevelopAdjustmentField field, double value);
    // The value as given (a field's default, or 0 for the angle).
    void resetAdjustmentValue(DevelopAdjustmentField field, double value);
    // One step of the field, clamped to its range; without a field nothing at all happens.
    void nudgeAdjustment(std::optional<DevelopAdjustmentField> field, AdjustmentDirection direction);
    // One step (0.5 degree) of the straightening angle.
    void stepAngle(AdjustmentDirection direction);
    // The shared tail of every edit, given the adjustments before it: schedules the save of the
    // shown asset when they changed and may be saved.
    void applyAdjustments(const DevelopAdjustments& previous);

    // Whether an edit waits for its quiet time.
    bool hasPendingSave() const { return pendingSave_.has_value(); }
    // Starts the waiting save now, for the asset it belongs to. The future finishes once its
    // outcome is posted (at once when nothing waits).
    QFuture<void> flushPendingSave();

    // The field selection is cleared and the asset's adjustments are loaded (a waiting save is
    // first started for its own asset).
    QFuture<void> selectedAssetDidChange(const std::optional<QUuid>& assetID);

    // Develop mode came on screen, or went. While it is on screen, every change of the selected
    // asset carries the zoomed region over to the new asset, loads its adjustments and then asks
    // the filmstrip to bring it into view; every entry loads the selected asset's adjustments
    // again (they may have been stored another way meanwhile) and scrolls the filmstrip to it.
    // The futures finish once the load is published.
    QFuture<void> developModeDidAppear();
    void developModeDidDisappear();
    // The review selection changed (the composition root forwards it); the selected asset is
    // read from the provider.
    QFuture<void> selectionDidChange();
    // Asks the develop filmstrip to bring the selected asset into view; set by the composition
    // root to renew the develop preview store's scroll token.
    using FilmstripScrollSink = std::function<void()>;
    void setFilmstripScrollSink(FilmstripScrollSink sink);
    // Shows the defaults at once, then the asset's stored adjustments; only the load started
    // last publishes. A failed read is posted and keeps the asset's edits from being saved until
    // a later load succeeds. The future finishes once the result is published or dropped.
    QFuture<void> loadAdjustments(const std::optional<QUuid>& assetID);
    // Deletes the selected asset's stored adjustments, then shows the defaults and regenerates
    // its files; "Develop adjustments reset" follows the regeneration. A failed delete posts its
    // error and changes nothing (an edit still waiting is then saved after all). The future
    // finishes once the outcome is posted.
    QFuture<void> resetAdjustments();

    // Crop editing.
    // Starts editing with a draft of the stored crop, the lock on at `aspectRatio` and the zoom
    // at fit; nothing without an asset.
    void beginCropEditing(const std::optional<QUuid>& assetID, double aspectRatio);
    // Makes the normalised draft the crop through the edit loop and ends editing.
    void commitCropEditing();
    // Ends editing without changing the crop.
    void cancelCropEditing();
    // The crop editor's drag result, normalised; only while editing.
    void updateCropDraft(const DevelopCropRect& rect);
    // Locks at the given ratio, or unlocks.
    void toggleCropAspectRatioLock(double aspectRatio);
    // The rectangle to show: the normalised draft while editing, else the normalised crop.
    DevelopCropRect activeCropRect() const;

    // Applies a trained style profile to the assets (duplicates count once), one after another
    // in a background job: each photo's adjustments are estimated from its embedding, stored and
    // its files regenerated. Posts a start text and an end text counting the photos updated.
    // Nothing happens while a run is in progress or for an empty list. The future finishes once
    // the end text is posted.
    QFuture<void> applyAIProfile(const LearnProfile& profile, const QList<QUuid>& assetIDs);

signals:
    void developZoomRatioChanged();
    void developZoomScaleChanged();
    void developAdjustmentsChanged();
    void isEditingDevelopCropChanged();
    void isDevelopCropAspectRatioLockedChanged();
    void developCropAspectRatioLockChanged();
    void developKeyboardFocusTokenChanged();
    void selectedDevelopAdjustmentFieldChanged();
    void isLoadingDevelopAdjustmentsChanged();
    void isShowingOriginalDevelopRenderChanged();
    void developCropDraftRectChanged();
    void isApplyingDevelopAdjustmentsChanged();
    void isRenderingDevelopPreviewChanged();
    void isRenderingDevelopHistogramChanged();
    void developAdjustmentLoadRevisionChanged();
    void developHistogramChanged();
    void viewportUpdateTokenChanged();
    void isApplyingAIProfileChanged();
    void developSaveFailureMessageChanged();
    void isDraggingDevelopAdjustmentChanged();

private:
    struct PendingSave {
        QUuid assetID;
        DevelopAdjustments adjustments;
    };
    // Where the shown asset's stored adjustments are.
    enum class LoadState { none, loading, loaded, failed };
    struct ProfileRunOutcome;

    std::optional<QUuid> selectedAssetID() const;
    void postStatus(const QString& text) const;
    void refreshPreviews() const;

    void setDevelopAdjustments(const DevelopAdjustments& adjustments);
    void setIsLoadingDevelopAdjustments(bool loading);
    void setShownAdjustments(const DevelopAdjustments& adjustments, bool showingOriginal);
    void replaceShownAdjustments(const DevelopAdjustments& adjustments, bool showingOriginal);
    void setIsApplyingDevelopAdjustments(bool applying);
    void setDevelopAdjustmentLoadRevision(int revision);
    void setIsApplyingAIProfile(bool applying);
    void setDevelopSaveFailureMessage(const QString& message);
    // isApplyingDevelopAdjustments from the load, the resets and the profile run.
    void refreshApplyingGate();
    // Holds or releases the queue's regenerations from the drag, the canvas and the quit.
    void refreshRegenerationHold();
    // Loads the selected asset's adjustments, then scrolls the filmstrip to it.
    QFuture<void> loadSelectedAssetForMode();

    // The edit step, with the change to make.
    template <typename Change>
    void edit(Change change);
    // Writes the adjustments for the asset, whatever is selected by then.
    QFuture<void> saveAdjustments(const DevelopAdjustments& adjustments, const QUuid& assetID);
    // Posts the outcome of a write's regeneration: the error, or the refresh and `text` once the
    // files are done. Nothing for an asset that no longer exists, or one a later write overtook.
    void reportRegeneration(const QFuture<DevelopRegeneration>& regenerated, const QString& text,
                            const std::shared_ptr<QPromise<void>>& done);
    void finishProfileRun(const ProfileRunOutcome& outcome);
    // A profile run has stored the asset's row: the photo on screen shows it at once.
    void profileRunStored(const QUuid& assetID);
    // Reads the shown asset's stored adjustments again and publishes them in place, with no
    // defaults shown meanwhile; only the load started last publishes.
    QFuture<void> reloadShownAdjustments();
    // The read and publication shared by the loads, numbered `revision`.
    QFuture<void> readShownAdjustments(int revision);

    DevelopServices services_;
    DevelopStoreOptions options_;
    std::shared_ptr<DevelopAdjustmentQueue> queue_;

    SelectedAssetIDProvider selectedAssetIDProvider_;
    StatusMessageSink statusMessageSink_;
    PreviewRefreshSink previewRefreshSink_;
    TrainedModelArtifactProvider trainedModelArtifactProvider_;
    FilmstripScrollSink filmstripScrollSink_;

    double developZoomRatio_ = 0;
    double developZoomScale_ = 1;
    DevelopAdjustments developAdjustments_;
    bool isEditingDevelopCrop_ = false;
    bool isDevelopCropAspectRatioLocked_ = true;
    std::optional<double> developCropAspectRatioLock_;
    QUuid developKeyboardFocusToken_;
    std::optional<DevelopAdjustmentField> selectedDevelopAdjustmentField_;
    bool isLoadingDevelopAdjustments_ = false;
    bool isShowingOriginalDevelopRender_ = false;
    std::optional<DevelopCropRect> developCropDraftRect_;
    bool isApplyingDevelopAdjustments_ = false;
    bool isRenderingDevelopPreview_ = false;
    bool isRenderingDevelopHistogram_ = false;
    int developAdjustmentLoadRevision_ = 0;
    DevelopHistogram developHistogram_ = DevelopHistogram::empty();
    QUuid viewportUpdateToken_;
    bool isApplyingAIProfile_ = false;
    QString developSaveFailureMessage_;
    bool isDraggingDevelopAdjustment_ = false;
    bool canvasHoldsRegenerations_ = false;
    bool regenerationsHeld_ = false;
    // Set when quitting: nothing holds the regenerations any more.
    bool isFinishingEdits_ = false;
    // Develop mode on screen, and the selection it showed last.
    bool isDevelopModeShown_ = false;
    std::optional<QUuid> shownSelection_;
    QHash<QUuid, FullDefinitionViewport> developViewportsByAssetID_;
    // The number of each asset's latest save, so that a failed save reads the stored adjustments
    // back only when no later save of the asset follows it.
    QHash<QUuid, quint64> latestSaveNumbers_;
    quint64 lastSaveNumber_ = 0;

    Debouncer<void> saveTimer_;
    std::optional<PendingSave> pendingSave_;
    // The asset whose adjustments are shown (the one loaded last) and where its stored ones are.
    std::optional<QUuid> shownAssetID_;
    LoadState loadState_ = LoadState::none;
    // Assets whose row a reset is deleting.
    QSet<QUuid> resettingAssetIDs_;
    // The assets of the running profile application, and those of them edited meanwhile.
    QSet<QUuid> profileRunAssetIDs_;
    QSet<QUuid> heldEditAssetIDs_;
};

} // namespace tavrin
