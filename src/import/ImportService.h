#pragma once

#include "catalog/LibraryAsset.h"
#include "core/DevelopAdjustments.h"
#include "import/MetadataEngineBridge.h"
#include "rendering/BackgroundWorker.h"
#include "rendering/NativeExportService.h"

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tavrin {

class DecodeBudget;
class FullDefinitionQueue;
class FullDefinitionQueues;

// The three reports of one import batch, in this order, and the report of the files a phase
// could not read.
enum class ImportBatchPhase { placeholder, metadata, previews, unreadable };

// Called after each phase of a batch with the batch's assets in walk order, and waited for; an
// exception it throws ends the import with that error. It returns the assets as it stored them,
// in the same order: the catalog maps a re-imported file to its stored identity, and the later
// phases then work on that identity (so a re-import refreshes the stored asset's cache files).
// nullopt, or a list of another length, ends the import with an error (domain "TavrinApp",
// code 1).
// The later reports carry the record as it was when the handler returned it: the metadata phase
// changes only the camera facts, the previews phase only the cache paths, so a handler applies
// those to the stored row rather than writing the whole record back over a rating, flag or tag
// the photographer set in the meantime.
// A placeholder report may answer a file with the record of an asset catalogued under another
// path (the same content, already in the library): that file is not imported a second time and
// takes no part in the later phases. A placeholder report that fails with `UnreadableFileError`
// for one of its files (the catalog could not read it) is made again without that file, which is
// named as unreadable; nothing of the failed report may have been kept.
// A file whose original cannot be read does not stop the import: after the phase that failed on
// it (and after that phase's report of the other files, when there are any), the handler is
// called once with `unreadable` and the dropped assets as it last returned them, so with their
// stored identity; what it returns then is not used. The file takes no part in the later phases
// and has no cache files of its own; cache files that an earlier import made for its stored
// identity stay as they were.
using ImportBatchHandler =
    std::function<std::optional<QList<LibraryAsset>>(const QList<LibraryAsset>& assets, ImportBatchPhase phase)>;

// A file or folder that an import could not take, and why. The path is printable: the bytes of a
// name that are not UTF-8 are written as \xNN.
struct ImportProblem {
    QString path;
    QString reason;

    bool operator==(const ImportProblem&) const = default;
};

// What the folder walk could not take: supported files whose names cannot be carried through the
// catalog, and folders whose content could not be listed or entered (they are left out with all
// below them).
struct SupportedFileWalk {
    QList<ImportProblem> unreadableFiles;
    QList<ImportProblem> unreadableFolders;
};

// A file whose content the catalog already holds under another path, so that it was not
// catalogued a second time.
struct AlreadyCataloguedFile {
    QString path;
    // The path of the catalogued asset with the same content.
    QString cataloguedPath;

    bool operator==(const AlreadyCataloguedFile&) const = default;
};

// What an import found.
struct ImportFolderResult {
    // Supported files the walk found, the unreadable ones and the copies included.
    int fileCount = 0;
    // The catalogued assets whose cache files the import made, each counted once.
    int importedCount = 0;
    // The files that could not be read, in walk order.
    QList<ImportProblem> unreadableFiles;
    // The folders whose content could not be listed or entered.
    QList<ImportProblem> unreadableFolders;
    // The files that were already in the library under another path, in walk order.
    QList<AlreadyCataloguedFile> alreadyCatalogued;

    // The file names of `unreadableFiles`.
    QStringList unreadableFileNames() const;

    bool operator==(const ImportFolderResult&) const = default;
};

// Turns the photo files under a folder into catalogued assets: the walk, placeholders, camera
// metadata through the engine bridge, and the full-definition, preview and thumbnail JPEGs.
// Holds no state besides its constant collaborators; any thread may use it.
// Its work lies in files named after each part: the walk (SupportedFileWalk.cpp), the
// placeholder and metadata reports (CatalogueBatch.cpp, MetadataMerge.cpp), the phases of a
// batch and their reports (ImportBatchPhases.cpp, MapAssetsConcurrently.cpp), the cache files of
// one asset (ImportCacheFiles.cpp, DecodeBudget.h), the full-definition files left for the end
// (FullDefinitionWriters.cpp, FullDefinitionQueue.h) and the screen's order of the previews
// (PreviewQueue.h); this file's source holds the course of a whole import.
class ImportService {
public:
    static constexpr int previewMaximumPixelSize = 1024;
    static constexpr int thumbnailMaximumPixelSize = 256;
    static constexpr double cacheJPEGQuality = 0.9;
    static constexpr int collectBatchSize = 32;

    // The informational text the application builds the service with: metadata from the engine
    // library, JPEG files from the native export service.
    static QString defaultVersionDescription() { return QStringLiteral("Exiv2 metadata, native JPEG"); }

    // jpg, jpeg, png, heic, tif, tiff, dng, cr2, cr3, nef, arw, raf, rw2.
    static QSet<QString> defaultSupportedImageExtensions();

    // A null bridge imports every file with its file facts only. `worker` runs the files of a
    // batch in parallel (the shared worker when null).
    ImportService(QString versionDescription, std::shared_ptr<MetadataEngineBridge> bridge,
                  std::shared_ptr<const NativeExportService> nativeExportService,
                  QSet<QString> supportedImageExtensions = defaultSupportedImageExtensions(),
                  BackgroundWorker* worker = nullptr);

    const QString& versionDescription() const noexcept { return versionDescription_; }
    const QSet<QString>& supportedImageExtensions() const noexcept { return supportedImageExtensions_; }
    const std::shared_ptr<MetadataEngineBridge>& bridge() const noexcept { return bridge_; }

    // Calls `visit` with the path of every supported regular file under `folder`, at any depth,
    // as the directory listing yields them. Hidden entries are skipped and not entered; links to
    // folders are not followed; a folder whose name carries a supported extension is entered but
    // never visited itself. A missing folder visits nothing. Supported files whose names are not
    // UTF-8, and folders that cannot be listed or entered (the given one included), are not
    // visited but named in `problems` when given.
    void forEachSupportedFile(const QString& folder, const std::function<void(const QString&)>& visit,
                              SupportedFileWalk* problems = nullptr) const;

    // Counts on `worker` and calls `completion` there, once, with the number (never an error).
    void countSupportedImageFiles(const QString& folder, BackgroundWorker& worker,
                                  std::function<void(WorkResult<int>)> completion) const;
    int countSupportedImageFilesNow(const QString& folder) const;

    // A new asset for the file with a fresh identifier, the file facts and nothing read from it.
    static LibraryAsset makePlaceholderAsset(const QString& filePath);

    // The asset with the engine's metadata merged in; any failure of the bridge leaves the
    // asset as it is (an all-absent payload). Never throws.
    static LibraryAsset extractMetadata(const LibraryAsset& asset, MetadataEngineBridge* bridge);
    static LibraryAsset mergeMetadata(const LibraryAsset& asset, const MetadataEnginePayload& payload);
    // "2024:05:17 14:03:22" and "2024-05-17 14:03:22" as local times, "2024-05-17T14:03:22+02:00"
    // (or "Z") with its offset; anything else gives nothing.
    static std::optional<QDateTime> parseCaptureDate(const std::optional<QString>& text);

    // Imports the folder in batches (a batch size below 1 counts as 1), reporting every batch to
    // `handler` after each phase. Runs on the calling thread, which it blocks. A file whose
    // original cannot be decoded is reported as `unreadable` and skipped. A failure to write the
    // cache files (a full disk) and every failure of the handler end the import with that error;
    // the files of the batch that were done by then are reported first, and when that report
    // fails too, the cache files they got are removed again, so nothing is left that no catalog
    // row names.
    ImportFolderResult importFolder(const QString& folder, int batchSize, const ImportBatchHandler& handler) const;
    // What a screen wants of a running import, by stored identity: the photo it shows on its own
    // (a preview), whose pictures are made as soon as the walk has catalogued it, and the order
    // in which it wants the others' pictures, most wanted first.
    struct ScreenDemand {
        std::optional<QUuid> shown;
        QList<QUuid> order;
    };
    // Asked on the import's thread after each batch the walk catalogues and before each batch of
    // previews.
    using ScreenOrder = std::function<ScreenDemand()>;
    // How many catalogued photos may wait for their previews while the walk goes on.
    static constexpr int catalogueAheadLimit = 1000;
    // With a screen order, how many photos' previews are made at once: one per core, so that a
    // photo the screen opens meanwhile waits for one of them rather than for a whole batch.
    static qsizetype previewTurnWidth();

    // The same with a first batch of its own size: a first batch of one file shows its thumbnail
    // as soon as that file is done, while the later, larger batches keep the files in parallel
    // and the handler's catalog writes and reloads few.
    // With a screen order, the later batches are catalogued (their placeholder and metadata
    // reports) as the walk meets them, up to `catalogueAheadLimit` photos ahead of their
    // previews, so that the library soon holds what every photo sorts by and a photo on screen
    // keeps its place while others arrive. The previews follow in batches of `batchSize`: first
    // the photos the screen order names, in its order, then the others in walk order, made
    // `previewTurnWidth()` at a time; the photo the screen shows on its own waits neither for the
    // walk nor for a batch under way (which then starts no further photo, reports what it made
    // and leaves the rest waiting), and is made next in a batch of its own. Each photo's three
    // reports keep their order; only the previews of different batches are reported in the
    // screen's order rather than the walk's.
    ImportFolderResult importFolder(const QString& folder, int firstBatchSize, int batchSize,
                                    const ImportBatchHandler& handler, const ScreenOrder& screenOrder = {}) const;

    // The three phases for one batch of files; returns the finished assets in batch order (the
    // unreadable ones and those already catalogued under another path left out and appended to
    // `result` when given, the finished ones counted there). Files that the placeholder report
    // maps to one stored asset are carried on once: each asset is rendered once per batch.
    QList<LibraryAsset> processBatch(const QStringList& filePaths, const ImportBatchHandler& handler,
                                     ImportFolderResult* result = nullptr) const;

    // Runs `operation` on every asset at once on the worker; results come back in input order.
    // The first failure (in completion order) is thrown once every started operation has ended.
    QList<LibraryAsset> mapAssetsConcurrently(const QList<LibraryAsset>& assets,
                                              const std::function<LibraryAsset(const LibraryAsset&)>& operation) const;

    // Writes the asset's preview and thumbnail from one decode of the original (for a JPEG a
    // DCT-reduced one) and its full-definition JPEG (copied or turned losslessly where a
    // re-encode would give the same picture), and moves the three into place over any earlier
    // files once all are complete;
    // returns the asset with both cache paths set and the size its picture decoded at, upright
    // (which wins over the size the metadata gave). A failure leaves the earlier files untouched
    // and no new file behind. The temporary files have names of their own for each call, so two
    // calls for one asset at once (two imports of overlapping folders) cannot take each other's. The full-size decode waits while the decodes already running hold
    // `decodedBytesInFlight`, so that an import's memory stays bounded however many files run.
    LibraryAsset generatePreviews(const LibraryAsset& asset) const;

    // Whether the screen waits for a decode of its own (a preview or full-definition image on
    // its way): the import's full-definition writers wait before their next file while it does,
    // up to two seconds. Set once, before the service is used.
    void setScreenWorkPending(std::function<bool()> pending);
    // The writers of an import's full-definition files: threads of their own, at the lowest
    // priority, one per core up to four.
    static int fullDefinitionWriterCount();

    // Called once when a full-definition file asked for first is written (true) or could not be.
    using FullDefinitionWritten = std::function<void(bool written)>;
    // A photo opened while an import still has its full-definition file to write: the running
    // import that holds the asset's file queued writes it next, ahead of the files it queued
    // before, and `done` is called on the writing thread once it is there (or failed). True when
    // an import holds the file queued or is writing it; false (and `done` never called) when no
    // running import will write it, so nothing changes.
    bool writeFullDefinitionFirst(const QUuid& assetID, FullDefinitionWritten done) const;

    // The bytes the full-size pictures decoded at once by this service's imports may take.
    static constexpr qint64 decodedBytesInFlight = qint64(640) << 20;
    // What decoding the file at full size takes at its peak, from its header; 0 when the header
    // cannot be read (the decode then fails with the file's own error).
    static qint64 estimatedDecodeBytes(const QString& filePath);

    // How an import makes the cache files of a photo the catalog holds a develop edit for: with
    // that edit, as the develop store would, rather than from the original as it stands, so that
    // a re-import keeps the edited look in the grid and at 1:1. Both any thread.
    struct EditedAssetRendering {
        // The asset's stored edit; none when it was never edited.
        std::function<std::optional<DevelopAdjustments>(const QUuid& assetID)> storedEdit;
        // Writes the asset's full-definition, preview and thumbnail files with the edit.
        std::function<void(const LibraryAsset& asset, const DevelopAdjustments& edit)> render;
    };
    // Set once, before the first import; without it every photo is made from its original.
    void setEditedAssetRendering(EditedAssetRendering rendering);

    // Conveniences without a handler: every finished asset of a folder (unreadable files left
    // out), or of one file (an unreadable one fails with its error).
    QList<LibraryAsset> collectFolderAssets(const QString& folder) const;
    LibraryAsset importSingleFile(const QString& filePath) const;

private:
    // One phase over a batch, once every step has ended: the assets it finished, in order (with
    // their places in the batch), those whose original could not be read, and the first other
    // failure, which ends the import once the rest is reported.
    struct PhaseResult {
        QList<LibraryAsset> finished;
        QList<qsizetype> finishedIndexes;
        QList<LibraryAsset> unreadable;
        std::exception_ptr failure;
    };
    // The cache files of one asset. With `fullDefinitionLeft`, a full-definition file that needs
    // a decode or a turn of its own is not written and the flag is set: an import makes those
    // after every file's thumbnail and preview.
    LibraryAsset makeCacheFiles(const LibraryAsset& asset, bool* fullDefinitionLeft) const;
    // The full-definition files an import left, all at once; files that cannot be read then lose
    // their cache files and are reported as unreadable, another failure is thrown after the rest.
    void finishFullDefinitions(const std::shared_ptr<FullDefinitionQueue>& queue, const ImportBatchHandler& handler,
                               ImportFolderResult* result) const;
    // Writes the asset's full-definition file from its original (copied or turned losslessly
    // where that gives the same picture) and moves it into place once complete.
    void writeFullDefinition(const LibraryAsset& asset, LosslessJPEGTurn* workspace) const;
    void waitWhileScreenIsBusy() const;
    QList<LibraryAsset> processBatch(const QStringList& filePaths, const ImportBatchHandler& handler,
                                     ImportFolderResult* result, FullDefinitionQueue* fullDefinitionsLeft) const;
    // The placeholder and metadata reports of a batch; returns the assets carried on to their
    // previews (the stored records, copies of catalogued files left out).
    QList<LibraryAsset> catalogueBatch(const QStringList& filePaths, const ImportBatchHandler& handler,
                                       ImportFolderResult* result) const;
    // How the steps of a phase take turns: at most `width` at once (every one at once when 0);
    // once each runner has had its first, `stopBeforeNext` may end the phase early, leaving the
    // rest unstarted.
    // (No member initialisers: `{}` stands for every step at once as a default argument here.)
    struct StepTurns {
        qsizetype width;
        std::function<bool()> stopBeforeNext;
    };
    // The previews phase and its report; returns the finished assets, counted in `result`. The
    // assets `turns` left unstarted are handed to `notStarted` (and not reported).
    QList<LibraryAsset> makePreviews(const QList<LibraryAsset>& assets, const ImportBatchHandler& handler,
                                     ImportFolderResult* result, FullDefinitionQueue* fullDefinitionsLeft,
                                     const StepTurns& turns = {}, QList<LibraryAsset>* notStarted = nullptr) const;
    // One phase over the assets and its report: the finished ones reported, then the unreadable
    // ones; the first other failure is thrown after both. `left` names the assets whose
    // full-definition file the phase left for `fullDefinitionsLeft`.
    QList<LibraryAsset> reportPhase(const QList<LibraryAsset>& assets, ImportBatchPhase reported,
                                    const ImportBatchHandler& handler, ImportFolderResult* result,
                                    FullDefinitionQueue* fullDefinitionsLeft, const QSet<QUuid>& left,
                                    const std::function<LibraryAsset(const LibraryAsset&)>& operation,
                                    const StepTurns& turns = {}, QList<LibraryAsset>* notStarted = nullptr) const;
    // The steps `turns` left unstarted are handed to `notStarted`.
    PhaseResult runPhase(const QList<LibraryAsset>& assets,
                         const std::function<LibraryAsset(const LibraryAsset&)>& operation,
                         const StepTurns& turns = {}, QList<LibraryAsset>* notStarted = nullptr) const;
    // Every step's outcome, in input order: its result, or its failure.
    struct StepOutcome {
        std::optional<LibraryAsset> result;
        std::exception_ptr error;
    };
    // `started` gets how many steps, from the first, were started (all but those `turns` left).
    std::vector<StepOutcome> runConcurrently(const QList<LibraryAsset>& assets,
                                             const std::function<LibraryAsset(const LibraryAsset&)>& operation,
                                             std::exception_ptr* firstError, const StepTurns& turns = {},
                                             qsizetype* started = nullptr) const;

    std::shared_ptr<DecodeBudget> decodeBudget_;
    // The full-definition files the running imports still have to write, shared by the copies of
    // the service so that any of them can ask for one first.
    std::shared_ptr<FullDefinitionQueues> fullDefinitionQueues_;
    std::shared_ptr<const std::function<bool()>> screenWorkPending_;

    QString versionDescription_;
    std::shared_ptr<MetadataEngineBridge> bridge_;
    std::shared_ptr<const NativeExportService> nativeExportService_;
    QSet<QString> supportedImageExtensions_;
    BackgroundWorker* worker_;
    EditedAssetRendering editedAssetRendering_;
};

} // namespace tavrin
