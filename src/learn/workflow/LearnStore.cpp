/*
 * Builds the Learn store's services and jobs, loads the stored document and results once, gates
 * every change on that load, hands saves to the save queue and derives folder trees and counts off
 * the main thread. The constructor wires each job's reports into the private setters, so published
 * state is assigned through them. `bootstrap` runs both loads on a waiting pool and `applyLoad`
 * publishes them, setting `loadState_`, which `refuseUntilLoaded` and `persistDocument` read
 * before any change or save. Every `setFiles` bumps `filesRevision_`, which invalidates the lazy
 * record index, and starts a derivation tagged with `derivedLibraryStateRevision_` so that only
 * the newest one publishes.
 */
#include "learn/workflow/LearnStore.h"

#include "catalog/LibraryAsset.h"
#include "catalog/StorageLayout.h"
#include "core/Error.h"
#include "core/Identifiers.h"
#include "learn/workflow/LearnDocumentSaveQueue.h"
#include "rendering/BackgroundWorker.h"
#include "rendering/DevelopRenderService.h"

#include <QHash>
#include <QSet>
#include <stdexcept>
#include <utility>

namespace tavrin {

// Carries the background load back to the main thread. Each half holds its own error, so a failed
// results read does not discard a document that loaded, and the reverse.
struct LearnStore::LoadOutcome {
    LearnDocument document;
    // The repository's name for the document load; saves must carry it.
    quint64 loadGeneration = 0;
    // Empty when the results half failed.
    QList<LearnInterpretationResult> results;
    // Null when that half loaded.
    std::exception_ptr documentError;
    std::exception_ptr resultsError;
};

// MARK: Construction

LearnStore::LearnStore(std::shared_ptr<LearnRepository> repository,
                       std::shared_ptr<DevelopRenderService> developRenderService, LearnStoreOptions options,
                       QObject* parent)
    : QObject(parent), repository_(std::move(repository)), developRenderService_(std::move(developRenderService)) {
    // An empty option falls back to the static default. The chosen provider is also handed to the
    // default training service below.
    trainingModelDirectoryProvider_ = options.trainingModelDirectoryProvider
                                          ? options.trainingModelDirectoryProvider
                                          : &LearnStore::defaultTrainingModelDirectoryProvider;
    // This provider is shared by the default interpretation service and by the interpretation job.
    interpretationDirectoryProvider_ = options.interpretationDirectoryProvider
                                           ? options.interpretationDirectoryProvider
                                           : &LearnStore::defaultInterpretationDirectoryProvider;
    // An injected service is used as is, and then no render service is needed.
    if (options.interpretationService) {
        interpretationService_ = options.interpretationService;
    } else {
        // The store's interpretation service has a native export service of its own.
        if (!developRenderService_) {
            // Thrown before any job exists, so construction fails as a whole.
            throw std::invalid_argument("the Learn store's interpretation service needs a render service");
        }
        auto service =
            std::make_shared<LearnInterpretationService>(*developRenderService_, interpretationDirectoryProvider_);
        service->comparisonPreviewDimension = 256;
        service->interpretedPreviewDimension = 1024;
        service->analysisDimension = 96;
        interpretationService_ = std::move(service);
    }
    // The trainer is chosen in this order: the injected trainer, else `train` of the injected
    // training service, else `train` of a default service built on the training-model provider.
    LearnTrainer trainer = options.trainer;
    if (!trainer) {
        const LearnTrainingService trainingService =
            options.trainingService ? *options.trainingService
                                    : LearnTrainingService(trainingModelDirectoryProvider_,
                                                           &LearnTrainingService::defaultRawEmbeddingProvider);
        // The service is captured by value, so the trainer owns its own copy and outlives this
        // constructor's local.
        trainer = [trainingService](const QList<LearnInterpretationResult>& results,
                                    const std::optional<LearnProfile>& profile,
                                    const std::optional<LearnTrainedModelArtifact>& existing,
                                    const LearnTrainingService::ProgressHandler& progress) {
            return trainingService.train(results, profile, existing, progress);
        };
    }

    // Parented to the store, as are the four jobs below, so Qt deletes them along with the store.
    saveQueue_ = new LearnDocumentSaveQueue(repository_, this);
    // A change that did not reach the database is said, never dropped in silence.
    saveQueue_->setFailureHandler([this](const std::exception_ptr& failure) {
        setStatusMessage(QStringLiteral("The creative library could not be saved: %1").arg(describeException(failure)));
    });

    importJob_ = new LearnImportJob(std::move(options.countSupportedFiles), std::move(options.scanFolder), this);
    importJob_->setProgressHandler([this](LearnProgressState progress) { setImportProgress(std::move(progress)); });

    pairingJob_ = new LearnPairingJob(this);

    interpretationJob_ = new LearnInterpretationJob(interpretationService_, repository_, interpretationDirectoryProvider_, this);
    interpretationJob_->setReports({
        .progress =
            [this](LearnInterpretationPhase phase, qint64 index, qint64 count, const QString& label) {
                // The phase is set before the progress, so a listener to progress already reads
                // the matching phase.
                setInterpretationPhase(phase);
                setInterpretationProgress(LearnProgressState{index, count, label});
            },
        .saved = [this](LearnInterpretationResult result, qint64 index,
                        qint64 count) { appendInterpretationResult(std::move(result), index, count); },
        .finished = [this](qint64 itemCount,
                           async::Outcome<LearnInterpretationJob::LoopEnd> end) { finishInterpretation(itemCount, std::move(end)); },
    });

    // The trainer is moved into the job; the repository is shared with it.
    trainingJob_ = new LearnTrainingJob(std::move(trainer), repository_, this);
    trainingJob_->setReports({
        .progress = [this](LearnProgressState progress) { setTrainingProgress(std::move(progress)); },
        .trained =
            [this](const LearnTrainingQueueItem& item, const LearnTrainingResult& result, const QDateTime& trainedAt,
                   bool marked) { recordTrainedPhoto(item, result, trainedAt, marked); },
        .finished = [this](std::exception_ptr failure, bool stopped) { finishTraining(std::move(failure), stopped); },
    });
}

LearnStore::~LearnStore() = default;

QString LearnStore::defaultTrainingModelDirectoryProvider(const QUuid& profileID) {
    // Passes true, asking for the profile's folder to be created.
    return learnTrainingModelsDirectory(profileID, true);
}

QString LearnStore::defaultInterpretationDirectoryProvider(bool create) { return learnInterpretationDirectory(create); }

// MARK: Published state

void LearnStore::setFiles(QList<LearnFileRecord> files) {
    // Each assignment bumps `filesRevision_`, which invalidates the record index and any import
    // snapshot, and starts a fresh derivation. Until that derivation publishes, the counts and
    // trees still describe the previous files.
    files_ = std::move(files);
    ++filesRevision_;
    emit filesChanged();
    refreshDerivedLibraryState();
}

void LearnStore::setProfiles(QList<LearnProfile> profiles) {
    profiles_ = std::move(profiles);
    emit profilesChanged();
}

void LearnStore::setSelectedProfileID(std::optional<QUuid> id) {
    selectedProfileID_ = std::move(id);
    emit selectedProfileIDChanged();
}

void LearnStore::setImportProgress(std::optional<LearnProgressState> progress) {
    importProgress_ = std::move(progress);
    emit importProgressChanged();
}

void LearnStore::setPairingProgress(std::optional<LearnProgressState> progress) {
    pairingProgress_ = std::move(progress);
    emit pairingProgressChanged();
}

void LearnStore::setTrainingProgress(std::optional<LearnProgressState> progress) {
    trainingProgress_ = std::move(progress);
    emit trainingProgressChanged();
}

void LearnStore::setInterpretationProgress(std::optional<LearnProgressState> progress) {
    interpretationProgress_ = std::move(progress);
    emit interpretationProgressChanged();
}

void LearnStore::setInterpretationPhase(LearnInterpretationPhase phase) {
    interpretationPhase_ = phase;
    emit interpretationPhaseChanged();
}

void LearnStore::setInterpretationResults(QList<LearnInterpretationResult> results) {
    interpretationResults_ = std::move(results);
    emit interpretationResultsChanged();
}

void LearnStore::setInterpretationResultsRevision(int revision) {
    interpretationResultsRevision_ = revision;
    emit interpretationResultsRevisionChanged();
}

void LearnStore::bumpInterpretationResultsRevision() {
    // Goes through the setter so the revision's signal fires.
    setInterpretationResultsRevision(interpretationResultsRevision_ + 1);
}

void LearnStore::setIsTraining(bool training) {
    isTraining_ = training;
    emit isTrainingChanged();
}

void LearnStore::setPairingWorkspace(std::optional<LearnPairingWorkspace> workspace) {
    pairingWorkspace_ = std::move(workspace);
    ++pairingWorkspaceRevision_;
    emit pairingWorkspaceChanged();
}

void LearnStore::setIsBusy(bool busy) {
    isBusy_ = busy;
    emit isBusyChanged();
}

void LearnStore::setStatusMessage(const QString& text) {
    statusMessage_ = text;
    emit statusMessageChanged();
}

void LearnStore::publishDerivedLibraryState(DerivedLibraryState state) {
    // Each field is assigned just before its own signal, so a handler of an earlier signal still
    // reads the later fields' old values. A listener keyed on the sum of the four counts can
    // therefore see that sum change up to four times in one publication.
    derived_.originalFolderTree = std::move(state.originalFolderTree);
    emit originalFolderTreeChanged();
    derived_.editedFolderTree = std::move(state.editedFolderTree);
    emit editedFolderTreeChanged();
    derived_.originalFileCount = state.originalFileCount;
    emit originalFileCountChanged();
    derived_.editedFileCount = state.editedFileCount;
    emit editedFileCountChanged();
    derived_.originalFolderCount = state.originalFolderCount;
    emit originalFolderCountChanged();
    derived_.editedFolderCount = state.editedFolderCount;
    emit editedFolderCountChanged();
}

// Several jobs may hold the store busy at once (two imports, an import and an interpretation);
// the flag clears only when the last of them ends, so one job's end never hides another's.
void LearnStore::beginBusyJob() {
    ++busyJobCount_;
    setIsBusy(true);
}

void LearnStore::endBusyJob() {
    // Clamped at zero, so an unmatched end cannot drive the count negative. Example: with a count
    // of 2, one end leaves 1 and isBusy stays true; the next end leaves 0 and clears it.
    busyJobCount_ = std::max(0, busyJobCount_ - 1);
    setIsBusy(busyJobCount_ > 0);
}

void LearnStore::resetInterpretationDisplay() {
    setInterpretationPhase(LearnInterpretationPhase::idle);
    setInterpretationProgress(std::nullopt);
}

// MARK: Load

void LearnStore::bootstrap() {
    // A running or finished load is not restarted; the not-started and failed states both fall
    // through to a new attempt.
    if (loadState_ == LoadState::loading || loadState_ == LoadState::loaded) {
        return;
    }
    // Set before the work starts, so a second call during the load returns above.
    loadState_ = LoadState::loading;
    async::publish(
        async::waitingPool(), this,
        [repository = repository_] {
            LoadOutcome outcome;
            try {
                // Each half waits for the open itself, so the results half still tries after the
                // document half failed to open.
                repository->openIfNeeded().waitForFinished();
                LoadedLearnDocument loaded = repository->loadDocument().result();
                outcome.document = std::move(loaded.document);
                outcome.loadGeneration = loaded.loadGeneration;
            } catch (...) {
                // Any partial document is dropped, so a failed half publishes only an empty
                // document.
                outcome.document = LearnDocument{};
                outcome.documentError = std::current_exception();
            }
            try {
                repository->openIfNeeded().waitForFinished();
                outcome.results = repository->loadInterpretationResults().result();
            } catch (...) {
                // Cleared so that results read before a failure are not published.
                outcome.results.clear();
                outcome.resultsError = std::current_exception();
            }
            return outcome;
        },
        [](LearnStore& store, async::Outcome<LoadOutcome> outcome) {
            // When the task itself failed, both halves carry its error, so applyLoad records a
            // failed load and publishes empty state.
            if (!outcome.isSuccess()) {
                LoadOutcome failed;
                failed.documentError = outcome.error();
                failed.resultsError = outcome.error();
                store.applyLoad(std::move(failed));
                return;
            }
            store.applyLoad(std::move(outcome).value());
        });
}

void LearnStore::applyLoad(LoadOutcome outcome) {
    // Paths are filled from the document's files before publishing. When the document half failed
    // those files are empty, and nothing is filled.
    QList<LearnInterpretationResult> results =
        fillMissingResultFilePaths(std::move(outcome.results), outcome.document.files);
    const LearnDocument& document = outcome.document;
    // The document is published whether or not the load succeeded; only the load state set below
    // decides whether changes are allowed.
    setFiles(document.files);
    setProfiles(document.profiles);
    setPairingWorkspace(document.pairingWorkspace);
    // The first profile stands in for a missing selection; the load itself writes nothing back.
    std::optional<QUuid> selected = document.selectedProfileID;
    // Example: with no stored selection and profiles [A, B], A is selected. persistDocument is not
    // called here, so the stored selection stays empty until the next save.
    if (!selected && !document.profiles.isEmpty()) {
        selected = document.profiles.first().id;
    }
    setSelectedProfileID(selected);
    setInterpretationResults(std::move(results));
    bumpInterpretationResultsRevision();
    const std::optional<LearnInterpretationResult> latest = latestInterpretationResult();
    // The phase shown is that of the last listed result, or idle when there is none.
    setInterpretationPhase(latest ? latest->phase : LearnInterpretationPhase::idle);

    // Both halves must load before anything may change: a document that never saw the stored one
    // would replace it at the first save, and results that were not read would be re-interpreted
    // over the stored ones. The next bootstrap tries again.
    const std::exception_ptr failure = outcome.documentError ? outcome.documentError : outcome.resultsError;
    if (failure) {
        loadState_ = LoadState::failed;
        loadFailureDescription_ = describeException(failure);
    } else {
        loadState_ = LoadState::loaded;
        // Kept only on success, so every save names the generation of a load that fully applied.
        loadGeneration_ = outcome.loadGeneration;
        loadFailureDescription_.clear();
    }
}

bool LearnStore::refuseUntilLoaded() {
    // Returns false only for a loaded store; every refusal also replaces the status line.
    switch (loadState_) {
    case LoadState::loaded:
        return false;
    case LoadState::failed:
        setStatusMessage(QStringLiteral("The creative library could not be loaded, so it cannot be changed yet: %1")
                             .arg(loadFailureDescription_));
        return true;
    case LoadState::notStarted:
    case LoadState::loading:
        setStatusMessage(kStillLoadingText);
        return true;
    }
    // Reached only for a value outside the four states, which is refused as well.
    return true;
}

// MARK: Persistence

void LearnStore::persistDocument() {
    if (loadState_ != LoadState::loaded) {
        return; // never reached: every changing operation is refused first
    }
    // The whole document is rebuilt from the four published properties on every save.
    saveQueue_->save(LearnDocument{files_, profiles_, pairingWorkspace_, selectedProfileID_}, loadGeneration_);
}

bool LearnStore::isSavingIdle() const { return saveQueue_->isIdle(); }

// MARK: Derived library state

void LearnStore::refreshDerivedLibraryState() {
    // Taken before the work starts; a later setFiles raises the counter, and the handler then
    // drops this older result.
    const quint64 revision = ++derivedLibraryStateRevision_;
    // The work receives its own copy of `files_`, so later assignments do not change what it
    // derives. A failed derivation leaves the previous derived state in place.
    async::publish(
        BackgroundWorker::shared().queue(), this, [files = files_] { return computeDerivedLibraryState(files); },
        [revision](LearnStore& store, async::Outcome<DerivedLibraryState> state) {
            // A newer assignment of `files` started a newer computation: this one is stale.
            if (revision != store.derivedLibraryStateRevision_ || !state.isSuccess()) {
                return;
            }
            store.publishDerivedLibraryState(std::move(state).value());
        });
}

LearnStore::DerivedLibraryState LearnStore::computeDerivedLibraryState(const QList<LearnFileRecord>& files) {
    QList<LearnFileRecord> originals;
    QList<LearnFileRecord> edits;
    QSet<QString> originalFolders;
    QSet<QString> editedFolders;
    // Any type other than original counts as edited. Folders are counted by distinct exact
    // folderPath strings: two original records in /a and one edited record in /b give 2 original
    // files in 1 folder and 1 edited file in 1 folder.
    for (const LearnFileRecord& record : files) {
        if (record.fileType == LearnFileType::original) {
            originals.append(record);
            originalFolders.insert(record.folderPath);
        } else {
            edits.append(record);
            editedFolders.insert(record.folderPath);
        }
    }
    DerivedLibraryState state;
    state.originalFolderTree = buildFolderTree(originals);
    state.editedFolderTree = buildFolderTree(edits);
    state.originalFileCount = static_cast<int>(originals.size());
    state.editedFileCount = static_cast<int>(edits.size());
    state.originalFolderCount = static_cast<int>(originalFolders.size());
    state.editedFolderCount = static_cast<int>(editedFolders.size());
    return state;
}

QList<LibraryFolderNode> LearnStore::buildFolderTree(const QList<LearnFileRecord>& records) {
    QList<LibraryAsset> assets;
    assets.reserve(records.size());
    for (const LearnFileRecord& record : records) {
        LibraryAsset asset;
        // Each build gives the assets new ids, so asset ids differ from one derivation to the
        // next. Only the path, name, extension, size and capture date are carried over from the
        // record.
        asset.id = makeUuid();
        asset.filePath = record.filePath;
        asset.fileName = record.fileName;
        asset.fileFormat = record.fileExtension;
        asset.fileSize = record.fileSize;
        asset.capturedAt = record.capturedAt;
        assets.append(std::move(asset));
    }
    return LibraryFolderNode::buildTree(assets, {});
}

QList<LearnInterpretationResult> LearnStore::fillMissingResultFilePaths(QList<LearnInterpretationResult> results,
                                                                        const QList<LearnFileRecord>& files) {
    // With nothing to fill, or nothing to fill from, the list comes back untouched.
    if (results.isEmpty() || files.isEmpty()) {
        return results;
    }
    QHash<QUuid, QString> pathByID;
    pathByID.reserve(files.size());
    for (const LearnFileRecord& record : files) {
        // A duplicate id keeps the path of its last record, since insert replaces the earlier
        // entry.
        pathByID.insert(record.id, record.filePath);
    }
    for (LearnInterpretationResult& result : results) {
        if (result.rawFilePath.isEmpty()) {
            // An id with no record yields an empty string, so that path stays empty.
            result.rawFilePath = pathByID.value(result.rawFileID);
        }
        if (result.editedFilePath.isEmpty()) {
            result.editedFilePath = pathByID.value(result.editedFileID);
        }
    }
    return results;
}

// MARK: Queries

const QHash<QUuid, qsizetype>& LearnStore::recordIndexByID() const {
    // The cached revision starts empty, so the first call always builds. Example: ids [x, y, x]
    // insert x→2, then y→1, then x→0, leaving x at 0.
    if (recordIndexRevision_ != filesRevision_) {
        recordIndex_.clear();
        recordIndex_.reserve(files_.size());
        // Backwards, so that the first record of an id wins (ids should be unique anyway).
        for (qsizetype i = files_.size() - 1; i >= 0; --i) {
            recordIndex_.insert(files_[i].id, i);
        }
        recordIndexRevision_ = filesRevision_;
    }
    return recordIndex_;
}

std::optional<LearnInterpretationResult> LearnStore::latestInterpretationResult() const {
    if (interpretationResults_.isEmpty()) {
        return std::nullopt;
    }
    // The last listed result counts as the latest.
    return interpretationResults_.last();
}

std::optional<LearnProfile> LearnStore::selectedProfile() const {
    if (!selectedProfileID_) {
        if (profiles_.isEmpty()) {
            return std::nullopt;
        }
        return profiles_.first();
    }
    for (const LearnProfile& profile : profiles_) {
        // A selected id that no profile has yields none, without falling back to the first
        // profile.
        if (profile.id == *selectedProfileID_) {
            return profile;
        }
    }
    return std::nullopt;
}

} // namespace tavrin

#include "moc_LearnStore.cpp"
