/*
 * Runs folder imports for the window and applies their results to the assets, library and analysis
 * stores. An import walks the folder's subfolders off the main thread, points the assets filter at
 * the folder, counts its files to open a progress session, then runs the import service on a
 * dedicated thread. Its batch handler writes each phase through one ImportBatchWriter and posts
 * reloads to the main thread. Success and failure both flush pending analysis, may give the
 * earlier folder filter back, end the session and post a status line. The store also applies
 * analysis outcomes, rebuilds the folder tree and resets the catalog.
 */
#include "library/ImportStore.h"

#include "access/AiAnalysisQueueService.h"
#include "catalog/CatalogStore.h"
#include "catalog/LibraryFolderTree.h"
#include "catalog/StorageLayout.h"
#include "core/Error.h"
#include "import/PreviewCacheService.h"
#include "library/AIAnalysisStore.h"
#include "library/AssetsStore.h"
#include "library/ImportBatchWriter.h"
#include "library/LibraryStore.h"
#include "rendering/BackgroundWorker.h"

#include <QDateTime>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QPromise>
#include <QThreadPool>
#include <algorithm>
#include <atomic>

namespace tavrin {

namespace {

BackgroundWorker& workerOf(const LibraryServices& services) {
    // Falls back to the shared worker when the services carry no pool of their own.
    return services.backgroundTaskPool != nullptr ? *services.backgroundTaskPool : BackgroundWorker::shared();
}

// The threads the running imports block, one each. Not the waiting pool: an import holds its
// thread for its whole length, and the window's reloads (the first thumbnails among them) must
// never wait for a free thread behind imports. Never destroyed: the end of the process waits for
// a running import through waitForRunningImports.
QThreadPool& importThreads() {
    static QThreadPool* const pool = [] {
        auto* made = new QThreadPool;
        made->setMaxThreadCount(64); // imports side by side, never queued behind one another
        return made;
    }();
    return *pool;
}

} // namespace

// One import from its start to its status text.
struct ImportStore::ImportRun {
    // Other runs' folderFilterBefore is compared with this value when an import ends, so both must
    // use the same standardized spelling.
    QString folder;
    // Set once beginImportSession has run for this run; endFailedImport reads it to decide between
    // ending a session and only dropping the import root.
    bool sessionBegun = false;
    // Set on the import's thread when a catalogued photo that was gone turned up in the folder:
    // its row moved there, which the folder counts learn from a rebuild at the end.
    std::atomic<bool> movedRows{false};
    // The assets filter's folder when the import pointed it at its own.
    QString folderFilterBefore;
    // Finished at the end of either finishImport's chain or endFailedImport; the future that
    // importFolder returns waits on it.
    std::shared_ptr<QPromise<void>> done = std::make_shared<QPromise<void>>();
};

ImportStore::ImportStore(LibraryServices services, AssetsStore* assetsStore, AIAnalysisStore* aiAnalysisStore,
                         LibraryStore* libraryStore, QObject* parent)
    : QObject(parent), services_(std::move(services)), assetsStore_(assetsStore), aiAnalysisStore_(aiAnalysisStore),
      libraryStore_(libraryStore) {
    // The default counter turns the callback-based count into a QFuture: the promise is shared
    // with the callback, which adds either the count or the error and then finishes it.
    fileCounter_ = [importService = services_.importService, worker = &workerOf(services_)](const QString& folder) {
        auto promise = std::make_shared<QPromise<int>>();
        promise->start();
        QFuture<int> counted = promise->future();
        importService->countSupportedImageFiles(folder, *worker, [promise](WorkResult<int> count) {
            if (count.isSuccess()) {
                promise->addResult(count.value());
            } else {
                promise->setException(count.error());
            }
            promise->finish();
        });
        return counted;
    };
    // The photos on screen get their previews first; the others wait while the walk catalogues
    // every photo, so those on screen keep their places.
    importRunner_ = [importService = services_.importService,
                     screenOrder = assetsStore != nullptr ? assetsStore->screenOrder() : ImportService::ScreenOrder{}](
                        const QString& folder, const ImportBatchHandler& handler) {
        // The first batch holds firstImportBatchSize files and later batches hold importBatchSize.
        return importService->importFolder(folder, firstImportBatchSize, importBatchSize, handler, screenOrder);
    };
}

ImportStore::~ImportStore() = default;

void ImportStore::setStatusMessageSink(StatusMessageSink sink) { statusMessageSink_ = std::move(sink); }

void ImportStore::setFolderChooser(FolderChooser chooser) { folderChooser_ = std::move(chooser); }

// Replaces the counter the constructor installed; countFiles calls whatever is set here, and an
// exception it throws fails the import.
void ImportStore::setFileCounter(FileCounter counter) { fileCounter_ = std::move(counter); }

// Replaces the default runner; runImport copies the current runner into the import thread's task,
// so a change affects only imports started later.
void ImportStore::setImportRunner(ImportRunner runner) { importRunner_ = std::move(runner); }

void ImportStore::setFullDefinitionGenerationSink(std::function<void(const QUuid&, bool)> sink) {
    fullDefinitionGenerationSink_ = std::move(sink);
}

void ImportStore::setPreviewRefreshSink(std::function<void()> sink) { previewRefreshSink_ = std::move(sink); }

bool ImportStore::writeFullDefinitionFirst(const LibraryAsset& asset) {
    // Works only while at least one import session is active; otherwise nothing is queued and the
    // caller gets false.
    if (activeImportSessions_ < 1 || !services_.importService) {
        return false;
    }
    const QUuid id = asset.id;
    const bool queued = services_.importService->writeFullDefinitionFirst(
        id, [store = QPointer<ImportStore>(this), id](bool) {
            async::postToMain([store, id] {
                if (!store) {
                    return;
                }
                if (store->fullDefinitionGenerationSink_) {
                    store->fullDefinitionGenerationSink_(id, false);
                }
                // Also after a failure: the preview then shows why it has no image.
                if (store->previewRefreshSink_) {
                    store->previewRefreshSink_();
                }
            });
        });
    // The sink hears true when the job is queued, and false later when it ends, whatever the
    // outcome flag says.
    if (queued && fullDefinitionGenerationSink_) {
        fullDefinitionGenerationSink_(id, true);
    }
    return queued;
}

void ImportStore::setShowingResetCatalogConfirmation(bool showing) {
    // Each of these setters notifies even when the value is unchanged.
    showingResetCatalogConfirmation_ = showing;
    emit showingResetCatalogConfirmationChanged();
}

void ImportStore::setImportProgress(const std::optional<ImportProgressState>& progress) {
    importProgress_ = progress;
    emit importProgressChanged();
}

void ImportStore::setActiveImportSessions(int count) {
    activeImportSessions_ = count;
    emit activeImportSessionsChanged();
}

void ImportStore::setImportedPhotosInSession(int count) {
    importedPhotosInSession_ = count;
    emit importedPhotosInSessionChanged();
}

void ImportStore::setTotalPhotosToImportInSession(int count) {
    totalPhotosToImportInSession_ = count;
    emit totalPhotosToImportInSessionChanged();
}

void ImportStore::post(const QString& text) const {
    // Status text is dropped when no sink is set.
    if (statusMessageSink_) {
        statusMessageSink_(text);
    }
}

// MARK: Progress

void ImportStore::beginImportSession(int fileCount) {
    // Sessions add up: a second import started while one runs raises the total rather than
    // replacing it, so progress covers all running imports together.
    setActiveImportSessions(activeImportSessions_ + 1);
    setTotalPhotosToImportInSession(totalPhotosToImportInSession_ + fileCount);
    updateImportProgress();
}

void ImportStore::updateImportProgress() {
    if (activeImportSessions_ < 1) {
        setImportProgress(std::nullopt);
        return;
    }
    // The total is clamped to at least 1 and the done count to the total. Example: 0 files counted
    // gives a total of 1; 130 imported of 120 counted shows 120 of 120.
    const int total = std::max(totalPhotosToImportInSession_, 1);
    setImportProgress(ImportProgressState{std::min(total, importedPhotosInSession_), total});
}

void ImportStore::endImportSession(const QString& folder) {
    if (libraryStore_) {
        // The import root is removed whether the import finished or failed after its session
        // began.
        libraryStore_->removeImportRootPath(folder);
    }
    // The session count never goes below zero. Progress clears only when the last session ends;
    // the imported and total counts are not reset here and keep adding up across later imports
    // until resetImportProgress.
    setActiveImportSessions(std::max(activeImportSessions_ - 1, 0));
    updateImportProgress();
}

// Clears the counters as well as the session count; the catalog reset path calls it.
void ImportStore::resetImportProgress() {
    setImportProgress(std::nullopt);
    setActiveImportSessions(0);
    setImportedPhotosInSession(0);
    setTotalPhotosToImportInSession(0);
}

// MARK: The import road

void ImportStore::waitForRunningImports() { importThreads().waitForDone(); }

void ImportStore::presentImportPanel() {
    if (!folderChooser_) {
        return;
    }
    // An absent or empty choice starts nothing.
    const std::optional<QString> folder = folderChooser_();
    if (folder && !folder->isEmpty()) {
        importFolder(*folder);
    }
}

QSet<QString> ImportStore::collectFolderPaths(const QString& folder) {
    QSet<QString> paths;
    // An empty standardized path gives an empty set, so registerImportFolder then adds only the
    // root itself to the tree.
    const QString standardized = standardizedPath(folder);
    if (standardized.isEmpty()) {
        return paths;
    }
    paths.insert(standardized);
    // Like the import's own walk: hidden folders are neither listed nor entered, links not followed.
    QDirIterator it(standardized, QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        // Every entry is standardized like the root, so the tree sees one spelling per folder.
        paths.insert(standardizedPath(it.next()));
    }
    return paths;
}

QFuture<void> ImportStore::importFolder(const QString& folder) {
    auto run = std::make_shared<ImportRun>();
    // One spelling of the folder for the filter, the roots and the walk, so they agree.
    run->folder = standardizedPath(folder);
    // Started before any work, so the caller's future stays pending until one of the end paths
    // finishes it.
    run->done->start();
    QFuture<void> done = run->done->future();
    // The walk may be long on a large card; it runs off the main thread.
    async::publish(
        workerOf(services_).queue(), this, [folder = run->folder] { return collectFolderPaths(folder); },
        [run](ImportStore& store, WorkResult<QSet<QString>> folderPaths) {
            // A failed walk does not fail the import: it goes on with no subfolders added to the
            // tree ahead of time.
            store.registerImportFolder(run, folderPaths.isSuccess() ? folderPaths.value() : QSet<QString>{});
            store.countFiles(run);
        });
    return done;
}

void ImportStore::registerImportFolder(const std::shared_ptr<ImportRun>& run, const QSet<QString>& folderPaths) {
    // Listed before its filter changes, so a later run's ending can find this run through its
    // folderFilterBefore.
    runningImports_.append(run);
    if (assetsStore_) {
        LibraryFilters filters = assetsStore_->searchFilters();
        // The earlier filter is kept so it can be put back if the import catalogues nothing.
        run->folderFilterBefore = filters.folderPath;
        filters.folderPath = run->folder;
        assetsStore_->setSearchFilters(filters);
        assetsStore_->reload(true);
    }
    if (libraryStore_) {
        libraryStore_->insertImportRootPath(run->folder);
        libraryStore_->insertFolderIntoTree(run->folder);
        libraryStore_->insertFoldersIntoTree(folderPaths);
    }
}

void ImportStore::countFiles(const std::shared_ptr<ImportRun>& run) {
    QFuture<int> counted;
    try {
        // Called inside try: a counter that throws at once fails the import the same way as one
        // whose future holds an error.
        counted = fileCounter_(run->folder);
    } catch (...) {
        failImport(run, std::current_exception());
        return;
    }
    async::whenFinished(counted, this, [run](ImportStore& store, WorkResult<int> count) {
        if (!count.isSuccess()) {
            store.failImport(run, count.error());
            return;
        }
        store.beginImportSession(count.value());
        // Set only after the session began, so a later failure ends the session this run opened.
        run->sessionBegun = true;
        store.post(QStringLiteral("Preparing import..."));
        store.runImport(run);
    });
}

void ImportStore::runImport(const std::shared_ptr<ImportRun>& run) {
    struct Imported {
        ImportFolderResult result;
        std::optional<QString> reportPath;
    };
    // The import service blocks its caller for the whole import, so it gets a thread of its own.
    QFuture<Imported> imported =
        async::run(importThreads(), [runner = importRunner_, folder = run->folder, handler = makeBatchHandler(run)] {
            Imported done{runner(folder, handler), std::nullopt};
            done.reportPath = writeImportReport(folder, done.result);
            return done;
        });
    async::whenFinished(imported, this, [run](ImportStore& store, WorkResult<Imported> result) {
        if (result.isSuccess()) {
            store.finishImport(run, result.value().result, result.value().reportPath);
        } else {
            store.failImport(run, result.error());
        }
    });
}

ImportBatchHandler ImportStore::makeBatchHandler(const std::shared_ptr<ImportRun>& run) {
    // One writer per run: its record of created rows must span every batch of this import and no
    // other.
    auto writer = std::make_shared<ImportBatchWriter>(services_.catalogStore);
    return [writer, run, store = QPointer<ImportStore>(this), assetsStore = assetsStore_, libraryStore = libraryStore_,
            aiAnalysisStore = aiAnalysisStore_](const QList<LibraryAsset>& assets,
                                                ImportBatchPhase phase) -> std::optional<QList<LibraryAsset>> {
        // Runs on the import's thread: the catalog write happens here, what is shown is posted to
        // the main thread, where the store pointers are checked.
        switch (phase) {
        case ImportBatchPhase::placeholder: {
            ImportBatchWriter::StoredPlaceholders batch = writer->storePlaceholders(assets);
            if (!batch.moved.isEmpty()) {
                // movedRows is atomic because it is set here on the import thread and read on the
                // main thread when the run ends.
                run->movedRows = true;
            }
            // The window shows each phase as soon as it is stored: the placeholders first, so new
            // files appear before their previews are made.
            async::postToMain([store, assetsStore, libraryStore, created = batch.created,
                               fileCount = int(assets.size())] {
                // The created rows and the batch size are copied into the posted task; the
                // imported count rises by the whole batch, placeholders that turned out to be
                // re-imports included.
                if (assetsStore) {
                    assetsStore->reload(true);
                }
                if (libraryStore) {
                    libraryStore->mergeBatchIntoFolderTree(created);
                }
                if (store) {
                    store->setImportedPhotosInSession(store->importedPhotosInSession() + fileCount);
                    store->updateImportProgress();
                }
            });
            return batch.stored;
        }
        case ImportBatchPhase::metadata: {
            QList<LibraryAsset> stored = writer->storeMetadata(assets);
            async::postToMain([assetsStore] {
                if (assetsStore) {
                    assetsStore->reload(true);
                }
            });
            return stored;
        }
        case ImportBatchPhase::previews: {
            QList<LibraryAsset> stored = writer->storePreviews(assets);
            // stored is copied into the task; the store pointer is checked before asking it for
            // the outcome handler, so analysis is queued only while the ImportStore lives.
            async::postToMain([store, assetsStore, aiAnalysisStore, stored] {
                // Pictures change no photo's place: the window stays where the user has it.
                if (assetsStore) {
                    // The photo the user looks at gets its pictures at once rather than behind
                    // the window's reloads the import keeps asking for.
                    assetsStore->replaceSelectedAssetAmong(stored);
                    assetsStore->reload(false);
                }
                if (store && aiAnalysisStore) {
                    aiAnalysisStore->enqueueAutomaticAnalysis(stored, store->analysisOutcomeHandler());
                }
            });
            return stored;
        }
        case ImportBatchPhase::unreadable: {
            // The import goes on without these files; rows this import made for them go again.
            const QList<LibraryAsset> discarded = writer->discardUnreadable(assets);
            // Nothing is posted when no row was removed.
            if (!discarded.isEmpty()) {
                async::postToMain([libraryStore, assetsStore, discarded] {
                    if (libraryStore) {
                        libraryStore->removeAssetsFromFolderCounts(discarded);
                    }
                    if (assetsStore) {
                        assetsStore->reload(true);
                    }
                });
            }
            return std::nullopt;
        }
        }
        // Reached only for a phase value outside the switch's cases.
        return std::nullopt;
    };
}

QFuture<void> ImportStore::flushAnalysisQueue() const {
    // With no analysis queue there is nothing to flush, and a ready future stands in.
    return services_.aiAnalysisQueue != nullptr ? services_.aiAnalysisQueue->flushPendingAssets() : async::ready();
}

void ImportStore::finishImport(const std::shared_ptr<ImportRun>& run, const ImportFolderResult& result,
                               const std::optional<QString>& reportPath) {
    // The chain runs in this order: flush pending analysis, restore the filter if the folder
    // stayed empty, reload assets in place, end the session, rebuild the folder tree after moves,
    // then post the status and finish the run. The flush's result is ignored, so a failed flush
    // still ends the import.
    async::whenFinished(flushAnalysisQueue(), this, [run, result, reportPath](ImportStore& store, WorkResult<Done>) {
        const auto reload = [run, result, reportPath](ImportStore& store, WorkResult<bool>) {
            // In place; a folder filter given back is another search, which starts at its top.
            QFuture<void> reloaded = store.assetsStore_ ? store.assetsStore_->reloadAssets(false) : async::ready();
            async::whenFinished(reloaded, &store, [run, result, reportPath](ImportStore& store, WorkResult<Done>) {
                store.endImportSession(run->folder);
                async::whenFinished(store.rebuildFolderTreeAfterMoves(run), &store,
                                    [run, result, reportPath](ImportStore& store, WorkResult<Done>) {
                                        store.post(importedStatusText(result, reportPath));
                                        run->done->finish();
                                    });
            });
        };
        async::whenFinished(store.restoreFolderFilterIfNothingCatalogued(run), &store, reload);
    });
}

void ImportStore::failImport(const std::shared_ptr<ImportRun>& run, const std::exception_ptr& error) {
    // Opens the same way as finishImport; assets are reloaded only when the filter was actually
    // given back, and otherwise the failure ends at once.
    async::whenFinished(flushAnalysisQueue(), this, [run, error](ImportStore& store, WorkResult<Done>) {
        const auto end = [run, error](ImportStore& store, WorkResult<bool> restored) {
            if (!restored.isSuccess() || !restored.value() || !store.assetsStore_) {
                store.endFailedImport(run, error);
                return;
            }
            async::whenFinished(store.assetsStore_->reloadAssets(false), &store,
                                [run, error](ImportStore& store, WorkResult<Done>) { store.endFailedImport(run, error); });
        };
        async::whenFinished(store.restoreFolderFilterIfNothingCatalogued(run), &store, end);
    });
}

QFuture<bool> ImportStore::restoreFolderFilterIfNothingCatalogued(const std::shared_ptr<ImportRun>& run) {
    // The run leaves the list first, so it is never among the other runs checked below.
    runningImports_.removeOne(run);
    const auto goesBackHere = [folder = run->folder](const std::shared_ptr<ImportRun>& other) {
        return other->folderFilterBefore == folder;
    };
    const bool shown = assetsStore_ && assetsStore_->searchFilters().folderPath == run->folder;
    // There is nothing to restore when this folder is neither the shown filter nor another running
    // import's earlier filter, and the future answers false at once.
    if (!shown && std::none_of(runningImports_.cbegin(), runningImports_.cend(), goesBackHere)) {
        return async::ready(false);
    }
    LibrarySearchState inFolder;
    inFolder.filters.folderPath = run->folder;
    auto restored = std::make_shared<QPromise<bool>>();
    restored->start();
    QFuture<bool> future = restored->future();
    // The count runs off the main thread; the decision is made back on it, against the filter as
    // it stands then.
    async::publish(
        async::waitingPool(), this,
        [catalog = services_.catalogStore, inFolder] { return catalog->countAssets(inFolder); },
        [run, restored, goesBackHere](ImportStore& store, WorkResult<qint64> count) {
            // A failed count is treated as something catalogued: the filter stays and no other run
            // is relinked.
            const bool nothingCatalogued = count.isSuccess() && count.value() == 0;
            // A folder the user chose meanwhile stays.
            const bool restore = nothingCatalogued && store.assetsStore_ &&
                                 store.assetsStore_->searchFilters().folderPath == run->folder;
            if (restore) {
                LibraryFilters filters = store.assetsStore_->searchFilters();
                filters.folderPath = run->folderFilterBefore;
                store.assetsStore_->setSearchFilters(filters);
            }
            if (nothingCatalogued) {
                // An import started during this one goes back past this folder to the one before.
                for (const std::shared_ptr<ImportRun>& other : std::as_const(store.runningImports_)) {
                    if (goesBackHere(other)) {
                        // Example: import A of /a starts while the filter is /x, and import B of
                        // /b starts while /a is shown, so B's earlier filter is /a. If A
                        // catalogues nothing, B's earlier filter becomes /x, so B ending empty
                        // later does not return to the empty /a.
                        other->folderFilterBefore = run->folderFilterBefore;
                    }
                }
            }
            // Answers whether the filter was put back; failImport reloads the assets only in that
            // case.
            restored->addResult(restore);
            restored->finish();
        });
    return future;
}

void ImportStore::endFailedImport(const std::shared_ptr<ImportRun>& run, const std::exception_ptr& error) {
    if (run->sessionBegun) {
        endImportSession(run->folder);
    } else if (libraryStore_) {
        // No session was begun (the count failed): the sessions and progress belong to other
        // imports and stay as they are.
        libraryStore_->removeImportRootPath(run->folder);
    }
    // Said with the folder: imports run side by side, and what they stored before the failure
    // stays.
    QString folderName = QFileInfo(run->folder).fileName();
    // An empty file name, as for a root folder, falls back to the full path.
    if (folderName.isEmpty()) {
        folderName = run->folder;
    }
    const QString notDone = run->sessionBegun ? QStringLiteral("The import of %1 did not finish: %2")
                                              : QStringLiteral("The import of %1 did not start: %2");
    // The tree is rebuilt after moves even when the import failed, since batches stored before the
    // failure may have moved rows.
    async::whenFinished(rebuildFolderTreeAfterMoves(run), this,
                        [run, text = notDone.arg(folderName, describeException(error))](ImportStore& store,
                                                                                       WorkResult<Done>) {
                            store.post(text);
                            run->done->finish();
                        });
}

QFuture<void> ImportStore::rebuildFolderTreeAfterMoves(const std::shared_ptr<ImportRun>& run) {
    // A moved row leaves one folder for another: the counts that batches add up know only new rows.
    return run->movedRows ? reloadImportedFolders() : async::ready();
}

namespace {

// " <count> file(s) could not be read: a, b, c, …" for the first three names; a single one with
// its reason, as the report gives it.
QString problemSentence(const QStringList& names, const QList<ImportProblem>& problems, const QString& singular,
                        const QString& plural) {
    // Example: five names a to e show as "a, b, c, …" after the count 5.
    constexpr qsizetype shownNames = 3;
    QStringList shown = names.mid(0, shownNames);
    if (names.size() > shownNames) {
        shown.append(QStringLiteral("\u2026"));
    }
    // The reason is attached only when there is exactly one problem and its reason is not empty,
    // and it goes after the first shown name.
    if (problems.size() == 1 && !problems.front().reason.isEmpty()) {
        shown.front() += QStringLiteral(" (%1)").arg(problems.front().reason);
    }
    const qsizetype count = names.size();
    // Starts with ". " so it can be appended right after the previous sentence, for example ". 2
    // files could not be read: a, b".
    return QStringLiteral(". %1 %2 could not be read: %3")
        .arg(count)
        .arg(count == 1 ? singular : plural)
        .arg(shown.join(QStringLiteral(", ")));
}

} // namespace

QString ImportStore::importedStatusText(const ImportFolderResult& result, const std::optional<QString>& reportPath) {
    // Built from sentences that each begin with ". ", for example "Imported 40 assets. 1 file was
    // already in the library. The full list is in <path>".
    QString text = QStringLiteral("Imported %1 assets").arg(result.importedCount);
    if (const qsizetype copies = result.alreadyCatalogued.size(); copies > 0) {
        text += copies == 1 ? QStringLiteral(". 1 file was already in the library")
                            : QStringLiteral(". %1 files were already in the library").arg(copies);
    }
    if (!result.unreadableFiles.isEmpty()) {
        text += problemSentence(result.unreadableFileNames(), result.unreadableFiles, QStringLiteral("file"),
                                QStringLiteral("files"));
    }
    if (!result.unreadableFolders.isEmpty()) {
        QStringList folders;
        for (const ImportProblem& folder : result.unreadableFolders) {
            folders.append(folder.path);
        }
        text += problemSentence(folders, result.unreadableFolders, QStringLiteral("folder"), QStringLiteral("folders"));
    }
    // A report path is present only when writeImportReport wrote a file, which it does only when
    // there was something to list.
    if (reportPath) {
        text += QStringLiteral(". The full list is in ") + *reportPath;
    }
    return text;
}

std::optional<QString> ImportStore::writeImportReport(const QString& folder, const ImportFolderResult& result) {
    // No report for a clean import: nothing was already catalogued and nothing was unreadable.
    if (result.alreadyCatalogued.isEmpty() && result.unreadableFiles.isEmpty() && result.unreadableFolders.isEmpty()) {
        return std::nullopt;
    }
    QString text = QStringLiteral("Import of %1, %2\nImported %3 assets.\n")
                       .arg(folder, QDateTime::currentDateTime().toString(Qt::ISODate))
                       .arg(result.importedCount);
    // Appends a titled, counted section of "path: reason" lines; an empty list adds nothing.
    const auto section = [&text](const QString& title, const QList<ImportProblem>& problems) {
        if (problems.isEmpty()) {
            return;
        }
        text += QStringLiteral("\n%1 (%2):\n").arg(title).arg(problems.size());
        for (const ImportProblem& problem : problems) {
            text += problem.path + QStringLiteral(": ") + problem.reason + QLatin1Char('\n');
        }
    };
    // Already catalogued files get their own section because each line names the catalogued path
    // instead of a reason.
    if (!result.alreadyCatalogued.isEmpty()) {
        text += QStringLiteral("\nFiles already in the library under another path (%1):\n")
                    .arg(result.alreadyCatalogued.size());
        for (const AlreadyCataloguedFile& copy : result.alreadyCatalogued) {
            text += copy.path + QStringLiteral(": catalogued as ") + copy.cataloguedPath + QLatin1Char('\n');
        }
    }
    section(QStringLiteral("Files that could not be read"), result.unreadableFiles);
    section(QStringLiteral("Folders that could not be read"), result.unreadableFolders);
    try {
        // Anything thrown in this block, from the folder lookup on, means no report is written.
        const QString reports = cacheSubdirectory(QStringLiteral("Import reports"));
        const QString stem = reports + QStringLiteral("/import-") +
                             QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd-HHmmss"));
        const QByteArray bytes = text.toUtf8();
        // Up to 99 names are tried: import-<stamp>.txt, then -2.txt through -99.txt; after that no
        // report is written.
        for (int attempt = 1; attempt < 100; ++attempt) {
            const QString path = attempt == 1 ? stem + QStringLiteral(".txt")
                                              : stem + QStringLiteral("-%1.txt").arg(attempt);
            QFile file(path);
            // A new file each time: two imports ending in the same second keep both lists.
            if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
                // NewOnly refuses a file that already exists; only that case moves on to the next
                // name, and any other open failure gives up.
                if (QFileInfo::exists(path)) {
                    continue;
                }
                return std::nullopt;
            }
            // A short write or a failed flush removes the partial file, so the status does not
            // name a partial report.
            if (file.write(bytes) != bytes.size() || !file.flush()) {
                file.close();
                file.remove();
                return std::nullopt;
            }
            return path;
        }
    } catch (...) {
        // No application folder: the status names what it can without the list.
    }
    return std::nullopt;
}

// MARK: AI analysis results

std::function<QFuture<void>(const AIAnalysisBatchOutcome&)> ImportStore::analysisOutcomeHandler() {
    // The returned handler may be called off the main thread: it posts the work to the main thread
    // and returns a future that finishes once the outcome is applied there, or at once if the
    // store is gone.
    return [store = QPointer<ImportStore>(this)](const AIAnalysisBatchOutcome& outcome) {
        auto promise = std::make_shared<QPromise<void>>();
        promise->start();
        QFuture<void> applied = promise->future();
        async::postToMain([store, outcome, promise] {
            if (!store) {
                promise->finish();
                return;
            }
            store->applyAnalysisOutcome(outcome).then([promise] { promise->finish(); });
        });
        return applied;
    };
}

// Only the loaded visible assets are searched; any other asset is named "a photo" in the message.
QString ImportStore::fileNameShown(const QUuid& assetID) const {
    if (assetsStore_) {
        for (const LibraryAsset& asset : assetsStore_->visibleAssets()) {
            if (asset.id == assetID) {
                return asset.fileName;
            }
        }
    }
    return QStringLiteral("a photo");
}

QFuture<void> ImportStore::applyAnalysisOutcome(const AIAnalysisBatchOutcome& outcome) {
    struct ResultWrite {
        QUuid assetID;
        AIAnalysisResult result;
        std::optional<LibraryAsset> stored;
        std::exception_ptr error;
    };
    QList<ResultWrite> writes;
    // Each successful result becomes one write; failures carry only their identifiers to the
    // main-thread half.
    for (auto it = outcome.resultsByAssetID.cbegin(); it != outcome.resultsByAssetID.cend(); ++it) {
        writes.append(ResultWrite{it.key(), it.value(), std::nullopt, nullptr});
    }
    const QList<QUuid> failures = outcome.failuresByAssetID.keys();
    return async::publish(
        async::waitingPool(), this,
        [catalog = services_.catalogStore, writes]() mutable {
            // Each write is its own update inside its own try, so a failing write keeps its error
            // and the rest still run.
            for (ResultWrite& write : writes) {
                try {
                    write.stored = catalog->updateAsset(write.assetID, [&](LibraryAsset& asset) {
                        asset.aiAnalysisTags = write.result.tags;
                        // The tags replace the stored ones; the caption changes only when the
                        // result carries one.
                        asset.aiAnalysisState = AIAnalysisState::analyzed;
                        if (write.result.captionText) {
                            asset.captionText = *write.result.captionText;
                        }
                    });
                } catch (...) {
                    write.error = std::current_exception();
                }
            }
            return writes;
        },
        [failures](ImportStore& store, WorkResult<QList<ResultWrite>> applied) {
            // Errors come back inside the writes, since the background half catches each one.
            for (const ResultWrite& write : applied.value()) {
                if (write.error) {
                    store.post(QStringLiteral("The AI analysis of %1 was not saved: %2")
                                   .arg(store.fileNameShown(write.assetID), describeException(write.error)));
                    continue;
                }
                if (!write.stored) {
                    continue; // deleted meanwhile
                }
                if (store.assetsStore_) {
                    store.assetsStore_->replaceVisibleAsset(*write.stored);
                }
                if (store.aiAnalysisStore_) {
                    store.aiAnalysisStore_->setAIAnalysisResult(write.result);
                    // Only written results leave the in-progress set here; a write that failed is
                    // only reported.
                    store.aiAnalysisStore_->removeInProgressAssetIDs({write.assetID});
                }
            }
            if (store.aiAnalysisStore_) {
                for (const QUuid& failed : failures) {
                    // Each failure clears the shown result before its asset leaves the in-progress
                    // set.
                    store.aiAnalysisStore_->setAIAnalysisResult(std::nullopt);
                    store.aiAnalysisStore_->removeInProgressAssetIDs({failed});
                }
            }
        });
}

// MARK: Folder reload and catalog reset

QFuture<void> ImportStore::reloadImportedFolders() {
    // Each call takes a new ticket; only the newest reload's result is applied, and
    // clearBrowsingStateAfterReset invalidates all pending ones.
    const LatestRequest::Ticket ticket = folderReloads_.next();
    // The roots are read on the main thread before the task starts, so the tree is built with the
    // roots as they were at the call.
    const QSet<QString> roots = libraryStore_ ? libraryStore_->importRootPaths() : QSet<QString>{};
    struct FolderReload {
        QList<LibraryFolderNode> tree;
        qint64 assetCount = 0;
    };
    return async::publish(
        async::waitingPool(), this,
        [catalog = services_.catalogStore, roots] {
            // Every asset in the default order: newest capture first, then by file name.
            const QList<LibraryAsset> assets = catalog->searchAssets(LibrarySearchState{});
            // The tree is built from every asset in the catalog, so a moved row lands under its
            // new folder and the count is the library total.
            return FolderReload{LibraryFolderNode::buildUnfoldedTree(assets, roots), assets.size()};
        },
        [ticket](ImportStore& store, WorkResult<FolderReload> reloaded) {
            // A newer reload or an invalidation discards this result, errors included.
            if (!store.folderReloads_.isLatest(ticket)) {
                return;
            }
            if (!reloaded.isSuccess()) {
                store.post(describeException(reloaded.error()));
                return;
            }
            if (store.libraryStore_) {
                store.libraryStore_->replaceFolderTree(reloaded.value().tree);
            }
            if (store.assetsStore_) {
                store.assetsStore_->setTotalLibraryAssetCount(reloaded.value().assetCount);
            }
        });
}

void ImportStore::resetCatalog() {
    // The confirmation closes at once, before the reset has either run or failed.
    setShowingResetCatalogConfirmation(false);
    async::publish(
        async::waitingPool(), this,
        [catalog = services_.catalogStore, previewCache = services_.previewCache] {
            catalog->replaceAllAssets({});
            // Only after the catalog is empty: a failed reset keeps the caches its rows point at.
            if (previewCache != nullptr) {
                previewCache->resetCaches();
            }
        },
        [](ImportStore& store, WorkResult<Done> reset) {
            if (!reset.isSuccess()) {
                store.post(QStringLiteral("The catalog was not reset: ") + describeException(reset.error()));
                return;
            }
            // Browsing state is cleared only after a successful reset; a failure leaves the window
            // as it was and says why.
            store.clearBrowsingStateAfterReset();
        });
}

void ImportStore::clearBrowsingStateAfterReset() {
    // Reloads started before the reset may have read the old catalog.
    folderReloads_.invalidate();
    if (assetsStore_) {
        assetsStore_->discardPendingReloads();
        assetsStore_->setVisibleAssets({});
    }
    if (libraryStore_) {
        libraryStore_->replaceFolderTree({});
        libraryStore_->setExpandedFolderPaths({});
        libraryStore_->setImportRootPaths({});
    }
    if (assetsStore_) {
        assetsStore_->setVisibleAssetCount(0);
        assetsStore_->setTotalLibraryAssetCount(0);
        assetsStore_->setVisibleAssetWindowStartIndex(0);
    }
    // The sessions, counts and progress all go back to zero.
    resetImportProgress();
    post(QStringLiteral("Catalog and caches reset"));
}

} // namespace tavrin

#include "moc_ImportStore.cpp"
