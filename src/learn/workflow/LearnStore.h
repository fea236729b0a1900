#pragma once

#include "catalog/LibraryFilters.h"
#include "core/Async.h"
#include "learn/data/LearnDocument.h"
#include "learn/data/LearnInterpretationResult.h"
#include "learn/data/LearnRepository.h"
#include "learn/engine/LearnImportService.h"
#include "learn/engine/LearnInterpretationService.h"
#include "learn/engine/LearnPairingService.h"
#include "learn/engine/LearnTrainedModelArtifact.h"
#include "learn/engine/LearnTrainingService.h"
#include "learn/workflow/LearnImportJob.h"
#include "learn/workflow/LearnInterpretationJob.h"
#include "learn/workflow/LearnPairingJob.h"
#include "learn/workflow/LearnTrainingJob.h"

#include <QHash>
#include <QFuture>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace tavrin {

class DevelopRenderService;
class LearnDocumentSaveQueue;

// The folder panel of the Learn imports: the folders the user chose, in the panel's order, or
// none when cancelled. The view layer supplies it (a non-native directory panel that allows
// several folders and no folder creation, with `prompt` on its accept button).
using LearnFolderChooser = std::function<QStringList(LearnFileType fileType, const QString& prompt)>;

// What the Learn store is built with besides its repository and the render service. Every empty
// member takes its default.
struct LearnStoreOptions {
    // The interpretation service; by default a LearnInterpretationService with a native export
    // service of its own, rendering through the store's render service (which is then required).
    std::shared_ptr<const LearnInterpretationServiceProviding> interpretationService;
    // The training service; by default one with the training-model provider below and the
    // embedding service's embedding of the original.
    std::optional<LearnTrainingService> trainingService;
    // Stands in for the training service's `train` (tests watch what each call receives).
    LearnTrainer trainer;
    // The folder of a profile's trained model; by default Learn/TrainingModels/<ID>, created.
    std::function<QString(const QUuid& profileID)> trainingModelDirectoryProvider;
    // The interpretation root; by default Learn/Interpretation, created when asked to.
    std::function<QString(bool create)> interpretationDirectoryProvider;
    // The file counting and the folder scan of the imports; by default the import service's.
    // Called on a background thread.
    std::function<qint64(const QStringList& folders, LearnFileType fileType)> countSupportedFiles;
    std::function<QList<LearnFileRecord>(const QString& folder, LearnFileType fileType,
                                         const LearnImportService::Progress& progress)>
        scanFolder;
};

// The observable store behind the whole Learn mode. It builds and owns the Learn services, loads
// the stored Learn document and the interpretation results once, holds the live document in four
// published properties and saves the whole document after every change, derives the folder trees
// and counts of the library in the background, and runs imports, pairing, interpretation and
// training as jobs that report in the store's own status line. Each job is a class of its own
// beside the store (LearnImportJob, LearnPairingJob, LearnInterpretationJob, LearnTrainingJob),
// owning its running state; the store owns the jobs, decides when they run and publishes what
// they report.
//
// The stored library is never replaced by a document that did not come from it: until the load
// has been applied, every operation that would change the document or the results is refused
// with a status text. A failed load leaves the empty library showing "Ready", and the next
// `bootstrap` tries the load again.
//
// Main thread only: every operation runs there and every published property is assigned there,
// notifying on every assignment (also of an equal value). Background work holds the store weakly
// and publishes nothing once the store is gone.
class LearnStore final : public QObject {
    Q_OBJECT
    Q_PROPERTY(QList<tavrin::LearnFileRecord> files READ files NOTIFY filesChanged)
    Q_PROPERTY(QList<tavrin::LearnProfile> profiles READ profiles NOTIFY profilesChanged)
    Q_PROPERTY(std::optional<QUuid> selectedProfileID READ selectedProfileID NOTIFY selectedProfileIDChanged)
    Q_PROPERTY(QList<tavrin::LibraryFolderNode> originalFolderTree READ originalFolderTree NOTIFY
                   originalFolderTreeChanged)
    Q_PROPERTY(QList<tavrin::LibraryFolderNode> editedFolderTree READ editedFolderTree NOTIFY editedFolderTreeChanged)
    Q_PROPERTY(int originalFileCount READ originalFileCount NOTIFY originalFileCountChanged)
    Q_PROPERTY(int editedFileCount READ editedFileCount NOTIFY editedFileCountChanged)
    Q_PROPERTY(int originalFolderCount READ originalFolderCount NOTIFY originalFolderCountChanged)
    Q_PROPERTY(int editedFolderCount READ editedFolderCount NOTIFY editedFolderCountChanged)
    Q_PROPERTY(std::optional<tavrin::LearnProgressState> importProgress READ importProgress NOTIFY importProgressChanged)
    Q_PROPERTY(
        std::optional<tavrin::LearnProgressState> pairingProgress READ pairingProgress NOTIFY pairingProgressChanged)
    Q_PROPERTY(
        std::optional<tavrin::LearnProgressState> trainingProgress READ trainingProgress NOTIFY trainingProgressChanged)
    Q_PROPERTY(std::optional<tavrin::LearnProgressState> interpretationProgress READ interpretationProgress NOTIFY
                   interpretationProgressChanged)
    Q_PROPERTY(tavrin::LearnInterpretationPhase interpretationPhase READ interpretationPhase NOTIFY
                   interpretationPhaseChanged)
    Q_PROPERTY(QList<tavrin::LearnInterpretationResult> interpretationResults READ interpretationResults NOTIFY
                   interpretationResultsChanged)
    Q_PROPERTY(int interpretationResultsRevision READ interpretationResultsRevision NOTIFY
                   interpretationResultsRevisionChanged)
    Q_PROPERTY(bool isTraining READ isTraining NOTIFY isTrainingChanged)
    Q_PROPERTY(std::optional<tavrin::LearnPairingWorkspace> pairingWorkspace READ pairingWorkspace NOTIFY
                   pairingWorkspaceChanged)
    Q_PROPERTY(bool isBusy READ isBusy NOTIFY isBusyChanged)
    Q_PROPERTY(QString statusMessage READ statusMessage NOTIFY statusMessageChanged)

public:
    // The trees and counts derived from `files`.
    struct DerivedLibraryState {
        QList<LibraryFolderNode> originalFolderTree;
        QList<LibraryFolderNode> editedFolderTree;
        int originalFileCount = 0;
        int editedFileCount = 0;
        int originalFolderCount = 0;
        int editedFolderCount = 0;

        bool operator==(const DerivedLibraryState& other) const = default;
    };

    enum class LoadState { notStarted, loading, loaded, failed };

    static inline const QString kReadyText = QStringLiteral("Ready");
    static inline const QString kStillLoadingText = QStringLiteral("The creative library is still loading.");
    static inline const QString kImportEditedFirstText = QStringLiteral("Import edited photos first.");

    // The repository and the render service are shared with the composition root; the store's own
    // interpretation service renders through the render service. Construction reads, opens and
    // creates nothing.
    LearnStore(std::shared_ptr<LearnRepository> repository, std::shared_ptr<DevelopRenderService> developRenderService,
               LearnStoreOptions options = {}, QObject* parent = nullptr);
    ~LearnStore() override;

    static QString defaultTrainingModelDirectoryProvider(const QUuid& profileID);
    static QString defaultInterpretationDirectoryProvider(bool create);

    // MARK: Published state

    const QList<LearnFileRecord>& files() const { return files_; }
    const QList<LearnProfile>& profiles() const { return profiles_; }
    const std::optional<QUuid>& selectedProfileID() const { return selectedProfileID_; }
    const QList<LibraryFolderNode>& originalFolderTree() const { return derived_.originalFolderTree; }
    const QList<LibraryFolderNode>& editedFolderTree() const { return derived_.editedFolderTree; }
    int originalFileCount() const { return derived_.originalFileCount; }
    int editedFileCount() const { return derived_.editedFileCount; }
    int originalFolderCount() const { return derived_.originalFolderCount; }
    int editedFolderCount() const { return derived_.editedFolderCount; }
    const std::optional<LearnProgressState>& importProgress() const { return importProgress_; }
    const std::optional<LearnProgressState>& pairingProgress() const { return pairingProgress_; }
    const std::optional<LearnProgressState>& trainingProgress() const { return trainingProgress_; }
    const std::optional<LearnProgressState>& interpretationProgress() const { return interpretationProgress_; }
    LearnInterpretationPhase interpretationPhase() const { return interpretationPhase_; }
    const QList<LearnInterpretationResult>& interpretationResults() const { return interpretationResults_; }
    int interpretationResultsRevision() const { return interpretationResultsRevision_; }
    bool isTraining() const { return isTraining_; }
    const std::optional<LearnPairingWorkspace>& pairingWorkspace() const { return pairingWorkspace_; }
    // True while an import, a pairing run, an interpretation job or a re-run runs; it falls back to
    // false only when the last of them has ended.
    bool isBusy() const { return isBusy_; }
    const QString& statusMessage() const { return statusMessage_; }

    // MARK: Lifecycle and queries

    // Starts the load of the stored document and results, unless it runs or has succeeded; after a
    // failed load it tries again. Returns at once.
    void bootstrap();
    LoadState loadState() const { return loadState_; }

    std::optional<LearnInterpretationResult> latestInterpretationResult() const;
    // The profile with the selected id (none when no profile has it), or the first profile when no
    // id is selected.
    std::optional<LearnProfile> selectedProfile() const;

    // The folder panel; without one, `importFolders` does nothing.
    void setFolderChooser(LearnFolderChooser chooser) { folderChooser_ = std::move(chooser); }

    // No save runs or waits (tests and the benchmark wait for it).
    bool isSavingIdle() const;

    // MARK: Library imports

    // Asks the folder panel for folders and imports the supported files of the type below them.
    // The views call it with (original, "Import Originals") and (edited, "Import Edited Photos").
    void importFolders(LearnFileType fileType, const QString& prompt);
    // Imports the folders without asking (the panel's second half).
    void startImport(const QStringList& folders, LearnFileType fileType);

    // "Importing original photos" or "Importing edited photos".
    static QString importLabel(LearnFileType fileType) { return LearnImportJob::label(fileType); }
    // The label while the k-th of n files of a folder is scanned: "<label> • k/n" (n at least 1).
    static QString importFolderProgressLabel(const QString& label, qint64 current, qint64 total) {
        return LearnImportJob::folderProgressLabel(label, current, total);
    }
    // `files` with the records merged in by file path: a record whose path is already listed
    // replaces the first such record but keeps its identifier, so pairs, results and training
    // marks stay attached; other records are appended. The list is returned in library order.
    static QList<LearnFileRecord> mergedFiles(QList<LearnFileRecord> files, const QList<LearnFileRecord>& records) {
        return LearnImportJob::mergedFiles(std::move(files), records);
    }
    // Newest modification date first, files without one last; equal dates by name, ignoring case.
    static bool isInLibraryOrder(const LearnFileRecord& a, const LearnFileRecord& b) {
        return LearnImportJob::isInLibraryOrder(a, b);
    }
    static void sortInLibraryOrder(QList<LearnFileRecord>& files) { LearnImportJob::sortInLibraryOrder(files); }

    // MARK: Profiles and library folders

    void createProfile(const QString& name);
    void selectProfile(const std::optional<QUuid>& profileID);
    void deleteProfile(const QUuid& profileID);
    void addFoldersToProfile(const QStringList& folderPaths, const QUuid& profileID);
    void removeFolderFromProfile(const QString& folderPath, const QUuid& profileID);
    // Why the library folder cannot be removed, or none when it can.
    std::optional<QString> removalReason(const QString& folderPath, LearnFileType fileType) const;
    void removeLibraryFolder(const QString& folderPath, LearnFileType fileType);
    // Applies `change` to the profile with the id and saves; nothing when no profile has it.
    void updateProfile(const QUuid& profileID, const std::function<void(LearnProfile&)>& change);

    // Equal after standardisation, or one lies below the other ("/P/AB" is not below "/P/A").
    static bool pathsOverlap(const QString& a, const QString& b);
    bool pairCandidateUsesFolder(const LearnPairCandidate& candidate, const QString& folderPath,
                                 LearnFileType fileType) const;
    bool conflictUsesFolder(const LearnConflict& conflict, const QString& folderPath, LearnFileType fileType) const;
    bool pairingWorkspaceUsesFolder(const LearnPairingWorkspace& workspace, const QString& folderPath,
                                    LearnFileType fileType) const;

    // MARK: Pairing

    void runPairing();
    void updatePairingWorkspace(const std::function<void(LearnPairingWorkspace&)>& mutation);
    void chooseConflictOriginal(const QUuid& conflictID, const std::optional<QUuid>& rawFileID);
    void ignoreConflict(const QUuid& conflictID);
    void deletePairing(const QUuid& pairCandidateID);
    void clearPairings();
    bool canStartPairing() const;
    // Starts a pairing run when nothing holds the store busy and the library has an edited file.
    void repairAfterLibraryChange();

    static int unresolvedConflictCount(const LearnPairingWorkspace& workspace);
    static int pairedCandidateCount(const LearnPairingWorkspace& workspace);
    // The candidates that hold only the engine's guess: those whose edited file has a conflict
    // that the user has not decided.
    QSet<QUuid> undecidedPairCandidateIDs() const;

    // MARK: Interpretation

    // The workspace's candidates that are not ignored, have an original and await no conflict
    // decision, the first of each edited and original pair only, in workspace order.
    QList<LearnPairCandidate> interpretablePairCandidates() const;
    // The work items of the interpretable pairs that have no result yet (a result in any phase counts).
    QList<LearnInterpretationWorkItem> pendingInterpretationWorkItems() const;
    // Interprets the pending pairs one at a time in the background, saving and listing each result.
    // A pair whose own files cannot be read gets a failed result carrying the error, and the job
    // goes on; any other failure ends the job. Does nothing while the store is busy.
    void runInterpretation();
    // Asks the running interpretation job to stop after the item in progress; nothing without one.
    void requestInterpretationStop();
    bool isInterpretationRunning() const { return interpretationJob_->isRunning(); }
    // Interprets the pair of a listed result again and replaces the result.
    void rerunInterpretation(const QUuid& resultID);
    // Deletes every result, their rows and the interpretation folder.
    void clearInterpretationResults();
    // Deletes one result, its row and its own folder in the interpretation folder.
    void deleteInterpretationResult(const QUuid& resultID);

    static inline const QString kResultsLockedText =
        QStringLiteral("Interpretation results cannot be changed while a Learn job runs.");
    static inline const QString kStoppingInterpretationText =
        QStringLiteral("Stopping after the current interpretation finishes...");

    // MARK: Training

    // One item per profile with source folders and per result trainable for it, in profile order;
    // results of pairs that await a conflict decision are left out.
    QList<LearnTrainingQueueItem> makeTrainingQueue() const;
    // Interpreted successfully, not yet trained for the profile and edited in one of its source
    // folders.
    static bool isTrainable(const LearnInterpretationResult& result, const LearnProfile& profile);
    int trainableInterpretationCount(const QUuid& profileID) const;
    static bool isInterpretationResultTrained(const LearnInterpretationResult& result, const QUuid& profileID);
    // Whether the profile's trained model path names a file that is still on disk: after its
    // results were cleared, a profile can be applied only while that file exists.
    static bool hasTrainedModelFile(const LearnProfile& profile);
    bool canStartTraining() const;
    // Trains the queue photo by photo; does nothing while a training job runs.
    void startTraining();
    // Asks the running training job to stop after the photo in progress and says so in the status
    // line; nothing without one.
    void requestTrainingStop();
    // The artifact stored at the profile's model path; none when there is no profile or path, or
    // the file is missing or cannot be read or decoded. Reads the file: may run on any thread.
    static std::optional<LearnTrainedModelArtifact> loadTrainedModelArtifact(const std::optional<LearnProfile>& profile);
    // The artifact of the profile with the id; none when no profile has it. Develop reads a
    // profile's artifact here before applying it (a large artifact takes a while to read: a caller
    // on the main thread may rather copy the profile and read it elsewhere with the function above).
    std::optional<LearnTrainedModelArtifact> trainedModelArtifact(const QUuid& profileID) const;

    // MARK: Derived library state

    static DerivedLibraryState computeDerivedLibraryState(const QList<LearnFileRecord>& files);
    static QList<LibraryFolderNode> buildFolderTree(const QList<LearnFileRecord>& records);
    // The results with empty file paths filled from the records with their file ids.
    static QList<LearnInterpretationResult> fillMissingResultFilePaths(QList<LearnInterpretationResult> results,
                                                                       const QList<LearnFileRecord>& files);

signals:
    void filesChanged();
    void profilesChanged();
    void selectedProfileIDChanged();
    void originalFolderTreeChanged();
    void editedFolderTreeChanged();
    void originalFileCountChanged();
    void editedFileCountChanged();
    void originalFolderCountChanged();
    void editedFolderCountChanged();
    void importProgressChanged();
    void pairingProgressChanged();
    void trainingProgressChanged();
    void interpretationProgressChanged();
    void interpretationPhaseChanged();
    void interpretationResultsChanged();
    void interpretationResultsRevisionChanged();
    void isTrainingChanged();
    void pairingWorkspaceChanged();
    void isBusyChanged();
    void statusMessageChanged();

private:
    struct LoadOutcome;

    void setFiles(QList<LearnFileRecord> files);
    void setProfiles(QList<LearnProfile> profiles);
    void setSelectedProfileID(std::optional<QUuid> id);
    void setImportProgress(std::optional<LearnProgressState> progress);
    void setPairingProgress(std::optional<LearnProgressState> progress);
    void setTrainingProgress(std::optional<LearnProgressState> progress);
    void setInterpretationProgress(std::optional<LearnProgressState> progress);
    void setInterpretationPhase(LearnInterpretationPhase phase);
    void setInterpretationResults(QList<LearnInterpretationResult> results);
    void setInterpretationResultsRevision(int revision);
    void setIsTraining(bool training);
    void setPairingWorkspace(std::optional<LearnPairingWorkspace> workspace);
    void setIsBusy(bool busy);
    void setStatusMessage(const QString& text);
    void publishDerivedLibraryState(DerivedLibraryState state);

    // True (after posting why) while the loaded document has not been applied.
    bool refuseUntilLoaded();
    void applyLoad(LoadOutcome outcome);
    void persistDocument();
    void refreshDerivedLibraryState();
    void resetInterpretationDisplay();
    void beginBusyJob();
    void endBusyJob();
    void bumpInterpretationResultsRevision();
    // Position of the first record of each id in `files`, rebuilt after `files` changed.
    const QHash<QUuid, qsizetype>& recordIndexByID() const;
    // The standardised folders of the records of one type that the workspace's pairs and conflicts
    // name, and every folder enclosing one of them.
    struct WorkspaceFolders {
        QSet<QString> used;
        QSet<QString> usedOrEnclosing;
    };
    // Built once after `files` or the workspace changed: a folder tree asks for every node.
    const WorkspaceFolders& workspaceFolders(LearnFileType fileType) const;

    void finishImport(LearnFileType fileType, quint64 filesRevision, async::Outcome<LearnImportJob::Outcome> outcome);
    void mergeImportedFiles(const QList<LearnFileRecord>& records, std::optional<QList<LearnFileRecord>> merged);
    void applyPairingResult(async::Outcome<LearnPairingResult> outcome, const QStringList& sourceFolders);
    void removeTrainedModelFiles(const std::optional<LearnProfile>& profile);
    // Re-run, clear and delete wait for every running Learn job (and say so).
    bool refuseWhileJobRuns();
    void appendInterpretationResult(LearnInterpretationResult result, qint64 index, qint64 count);
    void finishInterpretation(qint64 itemCount, async::Outcome<LearnInterpretationJob::LoopEnd> outcome);
    void finishRerun(async::Outcome<LearnInterpretationResult> outcome);
    void reportFailedDeletion(const QFuture<void>& deletion);
    void recordTrainedPhoto(const LearnTrainingQueueItem& item, const LearnTrainingResult& result,
                            const QDateTime& trainedAt, bool marked);
    void finishTraining(std::exception_ptr failure, bool stopped);
    static void mergeProfileFolders(LearnProfile& profile, const QStringList& folderPaths);

    std::shared_ptr<LearnRepository> repository_;
    std::shared_ptr<DevelopRenderService> developRenderService_;
    std::shared_ptr<const LearnInterpretationServiceProviding> interpretationService_;
    std::function<QString(const QUuid&)> trainingModelDirectoryProvider_;
    std::function<QString(bool)> interpretationDirectoryProvider_;
    LearnFolderChooser folderChooser_;
    // Children of the store: built with it, gone with it.
    LearnDocumentSaveQueue* saveQueue_ = nullptr;
    LearnImportJob* importJob_ = nullptr;
    LearnPairingJob* pairingJob_ = nullptr;
    LearnInterpretationJob* interpretationJob_ = nullptr;
    LearnTrainingJob* trainingJob_ = nullptr;

    LoadState loadState_ = LoadState::notStarted;
    QString loadFailureDescription_;
    // The repository's name for the applied load; every save names it.
    quint64 loadGeneration_ = 0;
    quint64 derivedLibraryStateRevision_ = 0;
    // Increased by every assignment of `files`; an import merges its precomputed list only when
    // `files` has not changed since its snapshot.
    quint64 filesRevision_ = 0;
    int busyJobCount_ = 0;
    mutable QHash<QUuid, qsizetype> recordIndex_;
    mutable std::optional<quint64> recordIndexRevision_;
    // Increased by every assignment of `pairingWorkspace`.
    quint64 pairingWorkspaceRevision_ = 0;
    mutable WorkspaceFolders workspaceOriginalFolders_;
    mutable WorkspaceFolders workspaceEditedFolders_;
    // The revisions of `files` and of the workspace the two sets above were built from.
    mutable std::optional<std::pair<quint64, quint64>> workspaceFoldersRevision_;

    QList<LearnFileRecord> files_;
    QList<LearnProfile> profiles_;
    std::optional<QUuid> selectedProfileID_;
    DerivedLibraryState derived_;
    std::optional<LearnProgressState> importProgress_;
    std::optional<LearnProgressState> pairingProgress_;
    std::optional<LearnProgressState> trainingProgress_;
    std::optional<LearnProgressState> interpretationProgress_;
    LearnInterpretationPhase interpretationPhase_ = LearnInterpretationPhase::idle;
    QList<LearnInterpretationResult> interpretationResults_;
    int interpretationResultsRevision_ = 0;
    bool isTraining_ = false;
    std::optional<LearnPairingWorkspace> pairingWorkspace_;
    bool isBusy_ = false;
    QString statusMessage_ = kReadyText;
};

} // namespace tavrin
