#include "import/ImportService.h"

#include "import/DecodeBudget.h"
#include "import/FullDefinitionQueue.h"
#include "import/PreviewQueue.h"

#include <QFileInfo>
#include <algorithm>

namespace tavrin {

QSet<QString> ImportService::defaultSupportedImageExtensions() {
    return {QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("png"), QStringLiteral("heic"),
            QStringLiteral("tif"), QStringLiteral("tiff"), QStringLiteral("dng"), QStringLiteral("cr2"),
            QStringLiteral("cr3"), QStringLiteral("nef"), QStringLiteral("arw"), QStringLiteral("raf"),
            QStringLiteral("rw2")};
}

ImportService::ImportService(QString versionDescription, std::shared_ptr<MetadataEngineBridge> bridge,
                             std::shared_ptr<const NativeExportService> nativeExportService,
                             QSet<QString> supportedImageExtensions, BackgroundWorker* worker)
    : decodeBudget_(std::make_shared<DecodeBudget>(decodedBytesInFlight)),
      fullDefinitionQueues_(std::make_shared<FullDefinitionQueues>()),
      versionDescription_(std::move(versionDescription)), bridge_(std::move(bridge)),
      nativeExportService_(std::move(nativeExportService)),
      supportedImageExtensions_(std::move(supportedImageExtensions)),
      worker_(worker != nullptr ? worker : &BackgroundWorker::shared()) {}

LibraryAsset ImportService::makePlaceholderAsset(const QString& filePath) {
    LibraryAsset asset;
    asset.id = QUuid::createUuid();
    asset.filePath = filePath;
    const QFileInfo info(filePath);
    asset.fileName = info.fileName();
    const qsizetype dot = asset.fileName.lastIndexOf(QLatin1Char('.'));
    asset.fileFormat = dot < 0 ? QString() : asset.fileName.mid(dot + 1).toUpper();
    if (info.exists()) {
        asset.fileSize = info.size();
        const QDateTime modified = info.lastModified().toUTC();
        if (modified.isValid()) {
            asset.capturedAt = modified;
        }
    }
    asset.aiAnalysisState = AIAnalysisState::notAnalyzed;
    return asset;
}

ImportFolderResult ImportService::importFolder(const QString& folder, int batchSize,
                                              const ImportBatchHandler& handler) const {
    return importFolder(folder, batchSize, batchSize, handler, {});
}

QStringList ImportFolderResult::unreadableFileNames() const {
    QStringList names;
    for (const ImportProblem& problem : unreadableFiles) {
        names.append(problem.path.mid(problem.path.lastIndexOf(QLatin1Char('/')) + 1));
    }
    return names;
}

ImportFolderResult ImportService::importFolder(const QString& folder, int firstBatchSize, int batchSize,
                                              const ImportBatchHandler& handler, const ScreenOrder& screenOrder) const {
    const int laterBatchSize = std::max(1, batchSize);
    int currentBatchSize = std::max(1, firstBatchSize);
    QStringList batch;
    ImportFolderResult result;
    SupportedFileWalk walked;
    qsizetype namesReported = 0;
    const auto takeWalkProblems = [&] {
        // Files the walk could not name join the list where they were met.
        for (; namesReported < walked.unreadableFiles.size(); ++namesReported) {
            result.unreadableFiles.append(walked.unreadableFiles[namesReported]);
            ++result.fileCount;
        }
    };
    // Every file's thumbnail and preview first, so that the grid fills at once; the
    // full-definition files that need a decode or a turn of their own follow at the end, except
    // one asked for meanwhile, which is written at once.
    const auto fullDefinitionsLeft = std::make_shared<FullDefinitionQueue>();
    fullDefinitionQueues_->insert(fullDefinitionsLeft);
    struct Unregister {
        FullDefinitionQueues& queues;
        const std::shared_ptr<FullDefinitionQueue>& queue;
        ~Unregister() { queues.remove(queue); }
    } unregister{*fullDefinitionQueues_, fullDefinitionsLeft};
    // With a screen order: the photos catalogued whose previews are still to be made.
    PreviewQueue waiting;
    // The photo the screen shows on its own goes before the rest, in a batch of its own: once
    // catalogued, and whenever the user opens another one meanwhile. A batch in progress then
    // starts no further photo: those it has not started go back to the queue, and what it has
    // made is reported.
    const auto shownAlone = [&] {
        if (const std::optional<QUuid> shown = screenOrder().shown) {
            if (const std::optional<LibraryAsset> found = waiting.take(*shown)) {
                makePreviews({*found}, handler, &result, fullDefinitionsLeft.get());
                return true;
            }
        }
        return false;
    };
    const StepTurns turns{previewTurnWidth(), [&] {
                              const std::optional<QUuid> shown = screenOrder().shown;
                              return shown && waiting.contains(*shown);
                          }};
    const auto previewsOfNextBatch = [&] {
        if (shownAlone()) {
            return;
        }
        const QList<LibraryAsset> next = waiting.takeScreenFirst(laterBatchSize, screenOrder().order);
        QList<LibraryAsset> notStarted;
        makePreviews(next, handler, &result, fullDefinitionsLeft.get(), turns, &notStarted);
        waiting.putBack(notStarted);
    };
    bool firstBatch = true;
    const auto runBatch = [&] {
        // The first batch keeps its three reports together, so that its thumbnail shows at once.
        if (!screenOrder || firstBatch) {
            processBatch(batch, handler, &result, fullDefinitionsLeft.get());
        } else {
            waiting.add(catalogueBatch(batch, handler, &result));
            // The photo the screen shows on its own does not wait for the walk.
            shownAlone();
            while (waiting.size() >= catalogueAheadLimit) {
                previewsOfNextBatch();
            }
        }
        firstBatch = false;
        batch.clear();
        currentBatchSize = laterBatchSize;
    };
    try {
        forEachSupportedFile(
            folder,
            [&](const QString& path) {
                takeWalkProblems();
                batch.append(path);
                ++result.fileCount;
                if (batch.size() >= currentBatchSize) {
                    runBatch();
                }
            },
            &walked);
        if (!batch.isEmpty()) {
            runBatch();
        }
        while (!waiting.isEmpty()) {
            previewsOfNextBatch();
        }
    } catch (...) {
        // The files reported complete before the failure still get their full definitions.
        try {
            finishFullDefinitions(fullDefinitionsLeft, nullptr, nullptr);
        } catch (...) {
        }
        throw;
    }
    finishFullDefinitions(fullDefinitionsLeft, handler, &result);
    takeWalkProblems();
    result.unreadableFolders = walked.unreadableFolders;
    return result;
}

QList<LibraryAsset> ImportService::collectFolderAssets(const QString& folder) const {
    QList<LibraryAsset> all;
    QStringList batch;
    const auto flush = [&] {
        all.append(processBatch(batch, nullptr));
        batch.clear();
    };
    forEachSupportedFile(folder, [&](const QString& path) {
        batch.append(path);
        if (batch.size() >= collectBatchSize) {
            flush();
        }
    });
    if (!batch.isEmpty()) {
        flush();
    }
    return all;
}

LibraryAsset ImportService::importSingleFile(const QString& filePath) const {
    // The steps themselves, so that a file that cannot be read fails with its own error.
    return generatePreviews(extractMetadata(makePlaceholderAsset(filePath), bridge_.get()));
}

} // namespace tavrin
