#include "import/ImportService.h"

#include "catalog/StorageLayout.h"
#include "catalog/UnreadableFileError.h"
#include "core/Error.h"
#include "rendering/ImageDecoding.h"

#include <QFile>
#include <QHash>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <cstdio>
#include <condition_variable>
#include <iterator>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace tavrin {

QSet<QString> ImportService::defaultSupportedImageExtensions() {
    return {QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("png"), QStringLiteral("heic"),
            QStringLiteral("tif"), QStringLiteral("tiff"), QStringLiteral("dng"), QStringLiteral("cr2"),
            QStringLiteral("cr3"), QStringLiteral("nef"), QStringLiteral("arw"), QStringLiteral("raf"),
            QStringLiteral("rw2")};
}

namespace {

// The calling thread's share of the processor goes below every ordinary thread's (the highest
// nice value, which an unprivileged process may set for a thread of its own).
void lowerCurrentThreadPriority() {
    ::setpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)), 19);
}

} // namespace

// Bytes of full-size decodes in flight, with a limit. A decode larger than the whole limit runs
// when nothing else is in flight, so every file gets its turn.
class ImportService::DecodeBudget {
public:
    explicit DecodeBudget(qint64 limit) : limit_(limit) {}

    void acquire(qint64 bytes) {
        std::unique_lock lock(mutex_);
        released_.wait(lock, [&] { return inFlight_ == 0 || inFlight_ + bytes <= limit_; });
        inFlight_ += bytes;
    }

    void release(qint64 bytes) {
        {
            const std::lock_guard lock(mutex_);
            inFlight_ -= bytes;
        }
        released_.notify_all();
    }

    // Holds its bytes until released or destroyed.
    class Hold {
    public:
        Hold(DecodeBudget& budget, qint64 bytes) : budget_(budget), bytes_(bytes) { budget_.acquire(bytes_); }
        ~Hold() { release(); }
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;
        void release() {
            if (bytes_ >= 0) {
                budget_.release(bytes_);
                bytes_ = -1;
            }
        }

    private:
        DecodeBudget& budget_;
        qint64 bytes_;
    };

private:
    const qint64 limit_;
    std::mutex mutex_;
    std::condition_variable released_;
    qint64 inFlight_ = 0;
};

// The full-definition files one import left for after every thumbnail and preview, in the order
// they were queued. A file asked for first (a photo opened meanwhile) is taken before the rest;
// the latest asked for goes first, as that is the one on screen.
class ImportService::FullDefinitionQueue {
public:
    void add(const LibraryAsset& asset) {
        const std::lock_guard lock(mutex_);
        if (indexes_.contains(asset.id)) {
            return;
        }
        indexes_.insert(asset.id, entries_.size());
        Entry entry;
        entry.asset = asset;
        entries_.push_back(std::move(entry));
    }

    size_t size() {
        const std::lock_guard lock(mutex_);
        return entries_.size();
    }

    // Moves the asset ahead of the others; false when it is not queued or already written.
    bool askFirst(const QUuid& assetID, FullDefinitionWritten done) {
        const std::lock_guard lock(mutex_);
        const auto found = indexes_.constFind(assetID);
        if (found == indexes_.constEnd() || entries_[*found].finished) {
            return false;
        }
        Entry& entry = entries_[*found];
        if (done) {
            entry.waiters.push_back(std::move(done));
        }
        if (!entry.taken) {
            entry.askedOrder = ++asked_;
        }
        return true;
    }

    // The next file to write and its place, taken; nothing when every file of the kind is taken.
    std::optional<std::pair<size_t, LibraryAsset>> take(Take kind) {
        const std::lock_guard lock(mutex_);
        std::optional<size_t> next;
        for (size_t i = 0; i < entries_.size(); ++i) {
            const Entry& entry = entries_[i];
            if (entry.taken || (kind == Take::askedFor && entry.askedOrder == 0) ||
                (kind == Take::notAskedFor && entry.askedOrder != 0)) {
                continue;
            }
            if (!next || entry.askedOrder > entries_[*next].askedOrder) {
                next = i;
            }
        }
        if (!next) {
            return std::nullopt;
        }
        entries_[*next].taken = true;
        return std::pair{*next, entries_[*next].asset};
    }

    void finish(size_t index, std::exception_ptr error) {
        std::vector<FullDefinitionWritten> waiters;
        {
            const std::lock_guard lock(mutex_);
            Entry& entry = entries_[index];
            entry.finished = true;
            entry.error = error;
            waiters.swap(entry.waiters);
        }
        finished_.notify_all();
        for (const FullDefinitionWritten& waiter : waiters) {
            waiter(!error);
        }
    }

    // Takes back the files of a report that failed: those not taken yet are never written (a
    // caller waiting for one hears false), those being written are waited for, so that the
    // caller may then remove what they wrote.
    void withdraw(const QSet<QUuid>& assetIDs) {
        std::vector<FullDefinitionWritten> waiters;
        {
            std::unique_lock lock(mutex_);
            for (const QUuid& id : assetIDs) {
                const auto found = indexes_.constFind(id);
                if (found != indexes_.constEnd() && !entries_[*found].taken) {
                    Entry& entry = entries_[*found];
                    entry.taken = true;
                    entry.finished = true;
                    std::move(entry.waiters.begin(), entry.waiters.end(), std::back_inserter(waiters));
                    entry.waiters.clear();
                }
            }
            finished_.wait(lock, [&] {
                return std::all_of(assetIDs.cbegin(), assetIDs.cend(), [&](const QUuid& id) {
                    const auto found = indexes_.constFind(id);
                    return found == indexes_.constEnd() || entries_[*found].finished;
                });
            });
        }
        for (const FullDefinitionWritten& waiter : waiters) {
            waiter(false);
        }
    }

    // Waits until every taken file is finished; then the assets with their outcomes, in order.
    std::vector<std::pair<LibraryAsset, std::exception_ptr>> waitForTaken() {
        std::unique_lock lock(mutex_);
        finished_.wait(lock, [&] {
            return std::all_of(entries_.cbegin(), entries_.cend(),
                               [](const Entry& entry) { return !entry.taken || entry.finished; });
        });
        std::vector<std::pair<LibraryAsset, std::exception_ptr>> outcomes;
        for (const Entry& entry : entries_) {
            if (entry.finished) {
                outcomes.emplace_back(entry.asset, entry.error);
            }
        }
        return outcomes;
    }

private:
    struct Entry {
        LibraryAsset asset;
        quint64 askedOrder = 0;
        bool taken = false;
        bool finished = false;
        std::exception_ptr error;
        std::vector<FullDefinitionWritten> waiters;
    };
    std::mutex mutex_;
    std::condition_variable finished_;
    std::vector<Entry> entries_;
    QHash<QUuid, size_t> indexes_;
    quint64 asked_ = 0;
};

// The queues of the running imports.
class ImportService::FullDefinitionQueues {
public:
    void insert(const std::shared_ptr<FullDefinitionQueue>& queue) {
        const std::lock_guard lock(mutex_);
        queues_.push_back(queue);
    }

    void remove(const std::shared_ptr<FullDefinitionQueue>& queue) {
        const std::lock_guard lock(mutex_);
        std::erase(queues_, queue);
    }

    // The queue that holds the asset, now asked to write it first.
    std::shared_ptr<FullDefinitionQueue> askFirst(const QUuid& assetID, const FullDefinitionWritten& done) {
        const std::lock_guard lock(mutex_);
        for (const auto& queue : queues_) {
            if (queue->askFirst(assetID, done)) {
                return queue;
            }
        }
        return nullptr;
    }

private:
    std::mutex mutex_;
    std::vector<std::shared_ptr<FullDefinitionQueue>> queues_;
};

ImportService::ImportService(QString versionDescription, std::shared_ptr<MetadataEngineBridge> bridge,
                             std::shared_ptr<const NativeExportService> nativeExportService,
                             QSet<QString> supportedImageExtensions, BackgroundWorker* worker)
    : decodeBudget_(std::make_shared<DecodeBudget>(decodedBytesInFlight)),
      fullDefinitionQueues_(std::make_shared<FullDefinitionQueues>()),
      versionDescription_(std::move(versionDescription)), bridge_(std::move(bridge)),
      nativeExportService_(std::move(nativeExportService)),
      supportedImageExtensions_(std::move(supportedImageExtensions)),
      worker_(worker != nullptr ? worker : &BackgroundWorker::shared()) {}

namespace {

// A name as the user may read it: its UTF-8 text, with each byte that is not part of a valid
// UTF-8 sequence written as \xNN.
QString printableName(const QByteArray& bytes) {
    QString text;
    qsizetype i = 0;
    while (i < bytes.size()) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        const int length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
        if (length > 0 && i + length <= bytes.size()) {
            const QByteArray sequence = bytes.mid(i, length);
            const QString decoded = QString::fromUtf8(sequence);
            if (decoded.toUtf8() == sequence) {
                text += decoded;
                i += length;
                continue;
            }
        }
        text += QStringLiteral("\\x%1").arg(lead, 2, 16, QLatin1Char('0'));
        ++i;
    }
    return text;
}

// Whether the bytes are valid UTF-8, so that the name survives the round trip through a QString.
bool isUtf8Name(const QByteArray& bytes) { return QString::fromUtf8(bytes).toUtf8() == bytes; }

QByteArray lowerExtension(const QByteArray& name) {
    const qsizetype dot = name.lastIndexOf('.');
    return dot < 0 ? QByteArray() : name.mid(dot + 1).toLower();
}

struct DirectoryEntry {
    QByteArray name;
    unsigned char type;
};

} // namespace

void ImportService::forEachSupportedFile(const QString& folder, const std::function<void(const QString&)>& visit,
                                         SupportedFileWalk* problems) const {
    if (folder.isEmpty()) {
        return;
    }
    QByteArray root = QFile::encodeName(folder);
    while (root.size() > 1 && root.endsWith('/')) {
        root.chop(1);
    }
    struct stat rootInfo {};
    if (::stat(root.constData(), &rootInfo) != 0 || !S_ISDIR(rootInfo.st_mode)) {
        return; // a missing folder, or no folder at all, visits nothing
    }
    QSet<QByteArray> extensions;
    for (const QString& extension : supportedImageExtensions_) {
        extensions.insert(extension.toUtf8());
    }
    const auto reportFolder = [&](const QByteArray& path, const QString& reason) {
        if (problems != nullptr) {
            problems->unreadableFolders.append(ImportProblem{printableName(path), reason});
        }
    };
    // Depth first, each folder's entries in the order the system lists them, a sub-folder walked
    // where it is met. Names are bytes: one that is not UTF-8 cannot be carried through the
    // catalog, so the file is named as unreadable instead of passed over.
    std::function<void(const QByteArray&)> walk = [&](const QByteArray& path) {
        // A folder that may be listed but not entered (no search permission) names its files, but
        // none of them can be opened.
        if (::faccessat(AT_FDCWD, path.constData(), X_OK, AT_EACCESS) != 0) {
            reportFolder(path, systemErrorText(errno));
            return;
        }
        DIR* directory = ::opendir(path.constData());
        if (directory == nullptr) {
            reportFolder(path, systemErrorText(errno));
            return;
        }
        std::vector<DirectoryEntry> entries;
        errno = 0;
        while (const dirent* entry = ::readdir(directory)) {
            // Hidden entries are neither listed nor entered, like "." and "..".
            if (entry->d_name[0] == '.') {
                continue;
            }
            entries.push_back(DirectoryEntry{QByteArray(entry->d_name), entry->d_type});
        }
        const int listError = errno;
        ::closedir(directory);
        if (listError != 0) {
            reportFolder(path, systemErrorText(listError));
        }
        const QByteArray prefix = path == "/" ? path : path + '/';
        for (const DirectoryEntry& entry : entries) {
            const QByteArray entryPath = prefix + entry.name;
            bool isFolder = entry.type == DT_DIR;
            bool isFile = entry.type == DT_REG;
            if (entry.type == DT_UNKNOWN) {
                struct stat info {};
                if (::lstat(entryPath.constData(), &info) == 0) {
                    isFolder = S_ISDIR(info.st_mode);
                    isFile = S_ISREG(info.st_mode);
                }
            } else if (entry.type == DT_LNK) {
                // A link to a file counts as that file; a link to a folder is not entered, so a
                // link back up the tree cannot trap the walk.
                struct stat info {};
                isFile = ::stat(entryPath.constData(), &info) == 0 && S_ISREG(info.st_mode);
            }
            if (isFolder) {
                if (!isUtf8Name(entry.name)) {
                    reportFolder(entryPath, QStringLiteral("its name is not valid UTF-8"));
                    continue;
                }
                walk(entryPath);
                continue;
            }
            // Only regular files: a folder named "x.jpg" is walked into, never imported.
            if (!isFile || !extensions.contains(lowerExtension(entry.name))) {
                continue;
            }
            if (!isUtf8Name(entry.name)) {
                if (problems != nullptr) {
                    problems->unreadableFiles.append(
                        ImportProblem{printableName(entryPath), QStringLiteral("its name is not valid UTF-8")});
                }
                continue;
            }
            visit(QFile::decodeName(entryPath));
        }
    };
    if (!isUtf8Name(root)) {
        reportFolder(root, QStringLiteral("its name is not valid UTF-8"));
        return;
    }
    walk(root);
}

int ImportService::countSupportedImageFilesNow(const QString& folder) const {
    int count = 0;
    forEachSupportedFile(folder, [&count](const QString&) { ++count; });
    return count;
}

void ImportService::countSupportedImageFiles(const QString& folder, BackgroundWorker& worker,
                                             std::function<void(WorkResult<int>)> completion) const {
    // The walk only reads the constant extension set, so a copy keeps the work independent of
    // this service's lifetime.
    ImportService copy = *this;
    worker.submitReturningResult([copy, folder] { return copy.countSupportedImageFilesNow(folder); },
                                 std::move(completion));
}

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
    return importFolder(folder, batchSize, batchSize, handler);
}

QStringList ImportFolderResult::unreadableFileNames() const {
    QStringList names;
    for (const ImportProblem& problem : unreadableFiles) {
        names.append(problem.path.mid(problem.path.lastIndexOf(QLatin1Char('/')) + 1));
    }
    return names;
}

ImportFolderResult ImportService::importFolder(const QString& folder, int firstBatchSize, int batchSize,
                                              const ImportBatchHandler& handler) const {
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
    try {
        forEachSupportedFile(
            folder,
            [&](const QString& path) {
                takeWalkProblems();
                batch.append(path);
                ++result.fileCount;
                if (batch.size() >= currentBatchSize) {
                    processBatch(batch, handler, &result, fullDefinitionsLeft.get());
                    batch.clear();
                    currentBatchSize = laterBatchSize;
                }
            },
            &walked);
        if (!batch.isEmpty()) {
            processBatch(batch, handler, &result, fullDefinitionsLeft.get());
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

namespace {

// The handler's stored records, one per asset. The later phases go on with them, so a handler
// that answers with no list, or with a list of another length, ends the import: going on with
// the records as reported would write a re-imported file's caches under a second identity.
QList<LibraryAsset> report(const ImportBatchHandler& handler, QList<LibraryAsset> assets, ImportBatchPhase phase) {
    if (!handler) {
        return assets;
    }
    auto stored = handler(assets, phase);
    if (!stored || stored->size() != assets.size()) {
        throw Error(kAppErrorDomain, 1,
                    QStringLiteral("The import stored %1 records for a batch of %2 files.")
                        .arg(stored ? stored->size() : 0)
                        .arg(assets.size()));
    }
    return std::move(*stored);
}

// A failure to decode the asset's own file. Failures to write the cache files, or of anything
// else, are not the file's fault and end the import.
bool isUnreadableOriginal(const std::exception_ptr& error, const LibraryAsset& asset) {
    try {
        std::rethrow_exception(error);
    } catch (const NativeExportServiceError& failure) {
        using Case = NativeExportServiceError::Case;
        return (failure.errorCase() == Case::rawFilterUnavailable ||
                failure.errorCase() == Case::outputImageUnavailable) &&
               failure.path() == asset.filePath;
    } catch (...) {
        return false;
    }
}

QString unreadableReason(const LibraryAsset& asset) {
    // A file that cannot be looked up is gone only when nothing names it any more; one in a
    // folder that can no longer be entered says why.
    struct stat info {};
    if (::stat(QFile::encodeName(asset.filePath).constData(), &info) != 0) {
        const int error = errno;
        return error == ENOENT || error == ENOTDIR ? QStringLiteral("the file is gone") : systemErrorText(error);
    }
    // A file that cannot be opened says why (no permission, most often); one that opens holds a
    // picture the decoders cannot read.
    const int descriptor = ::open(QFile::encodeName(asset.filePath).constData(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) {
        return systemErrorText(errno);
    }
    ::close(descriptor);
    return QStringLiteral("the picture cannot be read");
}

// Names the asset's file as unreadable, and with it the files set aside as copies of it: they
// hold the same content, and no catalogued asset stands for them now.
void nameUnreadable(ImportFolderResult& result, const LibraryAsset& asset) {
    result.unreadableFiles.append(ImportProblem{asset.filePath, unreadableReason(asset)});
    result.alreadyCatalogued.removeIf([&](const AlreadyCataloguedFile& copy) {
        if (copy.cataloguedPath != asset.filePath) {
            return false;
        }
        LibraryAsset file;
        file.filePath = copy.path;
        result.unreadableFiles.append(ImportProblem{copy.path, unreadableReason(file)});
        return true;
    });
}

qsizetype indexOfPath(const QList<LibraryAsset>& assets, const QString& path) {
    for (qsizetype i = 0; i < assets.size(); ++i) {
        if (assets[i].filePath == path) {
            return i;
        }
    }
    return -1;
}

// The cache files an asset's previews step writes, for removing them again.
void removeCacheFiles(const LibraryAsset& asset) {
    if (asset.thumbnailPath) {
        QFile::remove(*asset.thumbnailPath);
    }
    if (asset.previewPath) {
        QFile::remove(*asset.previewPath);
    }
    try {
        QFile::remove(fullDefinitionFilePath(asset, false));
    } catch (...) {
        // No application folder: nothing was written there either.
    }
}

} // namespace

QList<LibraryAsset> ImportService::processBatch(const QStringList& filePaths, const ImportBatchHandler& handler,
                                                ImportFolderResult* result) const {
    return processBatch(filePaths, handler, result, nullptr);
}

QList<LibraryAsset> ImportService::processBatch(const QStringList& filePaths, const ImportBatchHandler& handler,
                                                ImportFolderResult* result,
                                                FullDefinitionQueue* fullDefinitionsLeft) const {
    QList<LibraryAsset> placeholders;
    placeholders.reserve(filePaths.size());
    for (const QString& path : filePaths) {
        placeholders.append(makePlaceholderAsset(path));
    }
    // The engine reads each file before its placeholder is reported, so that the placeholder
    // already sorts where the photo will stay (its capture date) rather than among today's
    // files; the metadata phase then merges what was read. The engine takes one file at a time.
    MetadataEngineBridge* bridge = bridge_.get();
    QHash<QString, MetadataEnginePayload> payloads;
    for (LibraryAsset& placeholder : placeholders) {
        MetadataEnginePayload payload;
        if (bridge != nullptr) {
            try {
                payload = bridge->extractMetadata(placeholder.filePath);
            } catch (const std::exception&) {
                payload = MetadataEnginePayload{}; // the file keeps its file facts
            }
        }
        if (const auto date = parseCaptureDate(payload.capturedAt)) {
            placeholder.capturedAt = date;
        }
        payloads.insert(placeholder.filePath, std::move(payload));
    }
    // A file the catalog cannot read leaves the batch, named as unreadable, and the others are
    // reported again: the failed report stored nothing.
    QList<LibraryAsset> stored;
    while (!placeholders.isEmpty()) {
        try {
            stored = report(handler, placeholders, ImportBatchPhase::placeholder);
            break;
        } catch (const UnreadableFileError& error) {
            const qsizetype at = indexOfPath(placeholders, error.path());
            if (at < 0) {
                throw;
            }
            if (result != nullptr) {
                result->unreadableFiles.append(ImportProblem{error.path(), systemErrorText(error.code())});
            }
            placeholders.removeAt(at);
        }
    }
    // Content the catalog holds under another path is not imported again; and one asset, one
    // render: two files the catalog maps to one asset go on as one, so that two renders of it
    // never write the same cache files at once.
    {
        QSet<QUuid> seen;
        QList<LibraryAsset> carriedOn;
        for (qsizetype i = 0; i < stored.size(); ++i) {
            if (stored[i].filePath != placeholders[i].filePath) {
                if (result != nullptr) {
                    result->alreadyCatalogued.append(
                        AlreadyCataloguedFile{placeholders[i].filePath, stored[i].filePath});
                }
                continue;
            }
            if (!seen.contains(stored[i].id)) {
                seen.insert(stored[i].id);
                carriedOn.append(stored[i]);
            }
        }
        placeholders = std::move(carriedOn);
    }

    // The assets of the previews phase whose full-definition file is left for later.
    std::mutex leftMutex;
    QSet<QUuid> left;
    const auto phase = [&](const QList<LibraryAsset>& assets, ImportBatchPhase reported,
                           const std::function<LibraryAsset(const LibraryAsset&)>& operation) {
        PhaseResult outcome = runPhase(assets, operation);
        QList<LibraryAsset> finished;
        QSet<QUuid> queued;
        if (reported == ImportBatchPhase::previews && fullDefinitionsLeft != nullptr) {
            // Queued before the report, so that a photo opened as soon as its preview shows can
            // have its full-definition file first.
            for (const qsizetype index : outcome.finishedIndexes) {
                if (left.contains(assets[index].id)) {
                    fullDefinitionsLeft->add(assets[index]);
                    queued.insert(assets[index].id);
                }
            }
        }
        if (!outcome.finished.isEmpty()) {
            try {
                finished = report(handler, outcome.finished, reported);
            } catch (...) {
                if (fullDefinitionsLeft != nullptr && !queued.isEmpty()) {
                    fullDefinitionsLeft->withdraw(queued);
                }
                if (reported == ImportBatchPhase::previews) {
                    // No row will name the files these assets just got (a re-imported asset's
                    // row named its files before and still does).
                    for (qsizetype i = 0; i < outcome.finished.size(); ++i) {
                        if (!assets[outcome.finishedIndexes[i]].thumbnailPath) {
                            removeCacheFiles(outcome.finished[i]);
                        }
                    }
                }
                throw;
            }
        }
        if (!outcome.unreadable.isEmpty()) {
            if (handler) {
                handler(outcome.unreadable, ImportBatchPhase::unreadable);
            }
            if (result != nullptr) {
                for (const LibraryAsset& asset : outcome.unreadable) {
                    nameUnreadable(*result, asset);
                }
            }
        }
        if (outcome.failure) {
            // The files done before the failure are in the catalog now; the import ends here.
            std::rethrow_exception(outcome.failure);
        }
        return finished;
    };

    const auto merged = phase(placeholders, ImportBatchPhase::metadata, [&payloads, bridge](const LibraryAsset& asset) {
        const auto read = payloads.constFind(asset.filePath);
        return read != payloads.cend() ? mergeMetadata(asset, *read) : extractMetadata(asset, bridge);
    });
    auto finished = phase(merged, ImportBatchPhase::previews, [&](const LibraryAsset& asset) {
        bool fullDefinitionLeft = false;
        LibraryAsset done = makeCacheFiles(asset, fullDefinitionsLeft != nullptr ? &fullDefinitionLeft : nullptr);
        if (fullDefinitionLeft) {
            const std::lock_guard lock(leftMutex);
            left.insert(asset.id);
        }
        return done;
    });
    if (result != nullptr) {
        result->importedCount += int(finished.size());
    }
    return finished;
}

ImportService::PhaseResult ImportService::runPhase(
    const QList<LibraryAsset>& assets, const std::function<LibraryAsset(const LibraryAsset&)>& operation) const {
    std::exception_ptr firstError;
    std::vector<StepOutcome> outcomes = runConcurrently(assets, operation, &firstError);
    PhaseResult result;
    for (qsizetype i = 0; i < assets.size(); ++i) {
        StepOutcome& outcome = outcomes[static_cast<size_t>(i)];
        if (!outcome.error) {
            result.finished.append(std::move(*outcome.result));
            result.finishedIndexes.append(i);
        } else if (isUnreadableOriginal(outcome.error, assets[i])) {
            result.unreadable.append(assets[i]);
        } else if (!result.failure) {
            result.failure = outcome.error;
        }
    }
    return result;
}

QList<LibraryAsset> ImportService::mapAssetsConcurrently(
    const QList<LibraryAsset>& assets, const std::function<LibraryAsset(const LibraryAsset&)>& operation) const {
    std::exception_ptr firstError;
    std::vector<StepOutcome> outcomes = runConcurrently(assets, operation, &firstError);
    if (firstError) {
        std::rethrow_exception(firstError);
    }
    QList<LibraryAsset> results;
    results.reserve(assets.size());
    for (auto& outcome : outcomes) {
        if (!outcome.result) {
            throw Error(kAppErrorDomain, 1, QStringLiteral("A worker task did not return an asset."));
        }
        results.append(std::move(*outcome.result));
    }
    return results;
}

std::vector<ImportService::StepOutcome> ImportService::runConcurrently(
    const QList<LibraryAsset>& assets, const std::function<LibraryAsset(const LibraryAsset&)>& operation,
    std::exception_ptr* firstError) const {
    const qsizetype count = assets.size();
    std::vector<StepOutcome> outcomes(static_cast<size_t>(count));
    if (count == 0) {
        return outcomes;
    }
    if (count == 1) {
        try {
            outcomes.front().result = operation(assets.front());
        } catch (...) {
            outcomes.front().error = std::current_exception();
            *firstError = outcomes.front().error;
        }
        return outcomes;
    }
    // Every element is offered to the worker and also taken up by this thread in order, whichever
    // comes first: the call makes progress even when all worker threads are busy, including with
    // the caller itself, and waits only for elements that are actually running.
    struct Group {
        explicit Group(qsizetype n) : claimed(static_cast<size_t>(n)), outcomes(static_cast<size_t>(n)) {}
        std::vector<std::atomic<bool>> claimed;
        std::mutex mutex;
        std::condition_variable done;
        std::vector<StepOutcome> outcomes;
        qsizetype finished = 0;
        std::exception_ptr firstError;
        QList<LibraryAsset> inputs;
        std::function<LibraryAsset(const LibraryAsset&)> operation;
    };
    auto group = std::make_shared<Group>(count);
    group->inputs = assets;
    group->operation = operation;
    const auto runChild = [](const std::shared_ptr<Group>& g, qsizetype index) {
        if (g->claimed[static_cast<size_t>(index)].exchange(true)) {
            return;
        }
        std::optional<LibraryAsset> result;
        std::exception_ptr error;
        try {
            // at(): a non-const subscript would detach the shared list from several threads at once.
            result = g->operation(g->inputs.at(index));
        } catch (...) {
            error = std::current_exception();
        }
        const std::lock_guard lock(g->mutex);
        if (error && !g->firstError) {
            g->firstError = error;
        }
        g->outcomes[static_cast<size_t>(index)] = StepOutcome{std::move(result), error};
        ++g->finished;
        g->done.notify_all();
    };
    for (qsizetype i = 1; i < count; ++i) {
        worker_->submit([group, i, runChild] { runChild(group, i); });
    }
    for (qsizetype i = 0; i < count; ++i) {
        runChild(group, i);
    }
    std::unique_lock lock(group->mutex);
    group->done.wait(lock, [&] { return group->finished == count; });
    *firstError = group->firstError;
    return std::move(group->outcomes);
}

void ImportService::finishFullDefinitions(const std::shared_ptr<FullDefinitionQueue>& queue,
                                          const ImportBatchHandler& handler, ImportFolderResult* result) const {
    const size_t count = queue->size();
    if (count == 0) {
        return;
    }
    // Threads of their own at the lowest priority, never the shared worker: the screen's decodes
    // and a photo asked for first run there and must not queue behind this phase, and the phase
    // takes only the time the screen leaves. Each writer keeps its turn buffers from one file to
    // the next and gives them back when the phase ends.
    const size_t writerCount = std::min(count, size_t(fullDefinitionWriterCount()));
    std::vector<std::thread> writers;
    writers.reserve(writerCount);
    for (size_t i = 0; i < writerCount; ++i) {
        writers.emplace_back([service = *this, queue] {
            lowerCurrentThreadPriority();
            try {
                LosslessJPEGTurn workspace;
                for (;;) {
                    service.waitWhileScreenIsBusy();
                    if (!service.writeNextFullDefinition(*queue, Take::notAskedFor, &workspace)) {
                        break;
                    }
                }
            } catch (...) {
                // Out of memory for the workspace: the files left are written below.
            }
        });
    }
    for (std::thread& writer : writers) {
        writer.join();
    }
    // What is left was asked for first and has not been started by its own task yet.
    {
        LosslessJPEGTurn workspace;
        while (writeNextFullDefinition(*queue, Take::any, &workspace)) {
        }
    }
    QList<LibraryAsset> unreadable;
    std::exception_ptr failure;
    for (const auto& [asset, error] : queue->waitForTaken()) {
        if (!error) {
            continue;
        }
        if (isUnreadableOriginal(error, asset)) {
            unreadable.append(asset);
        } else if (!failure) {
            failure = error;
        }
    }
    if (!unreadable.isEmpty()) {
        // The original changed or went since its thumbnail was made: it leaves the import as
        // any unreadable file does.
        for (const LibraryAsset& asset : unreadable) {
            removeCacheFiles(asset);
        }
        if (handler) {
            handler(unreadable, ImportBatchPhase::unreadable);
        }
        if (result != nullptr) {
            for (const LibraryAsset& asset : unreadable) {
                nameUnreadable(*result, asset);
                --result->importedCount;
            }
        }
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
}

bool ImportService::writeNextFullDefinition(FullDefinitionQueue& queue, Take kind, LosslessJPEGTurn* workspace) const {
    const auto next = queue.take(kind);
    if (!next) {
        return false;
    }
    std::exception_ptr error;
    try {
        writeFullDefinition(next->second, workspace);
    } catch (...) {
        error = std::current_exception();
    }
    queue.finish(next->first, error);
    return true;
}

bool ImportService::writeFullDefinitionFirst(const QUuid& assetID, FullDefinitionWritten done) const {
    const std::shared_ptr<FullDefinitionQueue> queue = fullDefinitionQueues_->askFirst(assetID, done);
    if (!queue) {
        return false;
    }
    // Written now, beside the import's own work, rather than after every thumbnail still to come.
    // The task holds the queue, so it may run after the import ended; the import has then taken
    // every file and the task finds none.
    worker_->submit([service = *this, queue] { service.writeNextFullDefinition(*queue, Take::askedFor, nullptr); });
    return true;
}

void ImportService::setScreenWorkPending(std::function<bool()> pending) {
    screenWorkPending_ = std::make_shared<const std::function<bool()>>(std::move(pending));
}

int ImportService::fullDefinitionWriterCount() {
    // As many as there are cores, up to four: each holds a picture's coded blocks.
    return std::clamp(QThread::idealThreadCount(), 1, 4);
}

void ImportService::waitWhileScreenIsBusy() const {
    if (!screenWorkPending_ || !*screenWorkPending_) {
        return;
    }
    // Bounded, so that a screen that keeps decoding (a held key) still lets the phase on.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while ((*screenWorkPending_)() && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

void ImportService::writeFullDefinition(const LibraryAsset& asset, LosslessJPEGTurn* workspace) const {
    const QString target = fullDefinitionFilePath(asset, true);
    QString stem = target;
    stem.chop(4); // ".jpg"
    const QString temporary = fullDefinitionTemporaryFilePath(
        stem + QStringLiteral(".") + QString::number(QRandomGenerator::global()->generate64(), 16) +
        QStringLiteral(".jpg"));
    try {
        {
            // A lossless turn holds the coded blocks of the picture (the turned ones are made a
            // strip at a time) and the two files' bytes: about what a decode takes.
            DecodeBudget::Hold decoding(*decodeBudget_, estimatedDecodeBytes(asset.filePath));
            nativeExportService_->exportFullDefinitionJPEG(asset.filePath, temporary, cacheJPEGQuality, workspace);
        }
        if (std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(target).constData()) != 0) {
            const int error = errno;
            throw FileSystemError::fromErrno(QStringLiteral("Cannot move into place"), target, error);
        }
    } catch (...) {
        QFile::remove(temporary);
        throw;
    }
}

LibraryAsset ImportService::generatePreviews(const LibraryAsset& asset) const { return makeCacheFiles(asset, nullptr); }

void ImportService::setEditedAssetRendering(EditedAssetRendering rendering) {
    editedAssetRendering_ = std::move(rendering);
}

LibraryAsset ImportService::makeCacheFiles(const LibraryAsset& asset, bool* fullDefinitionLeft) const {
    const QString thumbnail = thumbnailFilePath(asset);
    const QString preview = previewFilePath(asset);
    if (editedAssetRendering_.storedEdit && editedAssetRendering_.render) {
        // A re-imported photo that was edited keeps its edited look in all three files.
        if (const std::optional<DevelopAdjustments> edit = editedAssetRendering_.storedEdit(asset.id)) {
            {
                DecodeBudget::Hold decoding(*decodeBudget_, estimatedDecodeBytes(asset.filePath));
                editedAssetRendering_.render(asset, *edit);
            }
            if (fullDefinitionLeft != nullptr) {
                *fullDefinitionLeft = false;
            }
            LibraryAsset result = asset;
            result.thumbnailPath = thumbnail;
            result.previewPath = preview;
            return result;
        }
    }
    const QString fullDefinition = fullDefinitionFilePath(asset, true);
    // Each file is written under its temporary name, and the three are moved over the earlier
    // files only once all are complete: an original that cannot be read leaves no cache file
    // behind, and the files of an asset imported before stay as they were. The names are this
    // call's own ("<id>-fd.<random>.tmp.jpg"); a kill leaves them to the start-up sweep.
    const QString targets[] = {fullDefinition, preview, thumbnail};
    const QString unique = QStringLiteral(".") + QString::number(QRandomGenerator::global()->generate64(), 16);
    QString temporaries[3];
    for (int i = 0; i < 3; ++i) {
        QString stem = targets[i];
        stem.chop(4); // ".jpg"
        temporaries[i] = fullDefinitionTemporaryFilePath(stem + unique + QStringLiteral(".jpg"));
    }
    const auto removeTemporaries = [&] {
        for (const QString& temporary : temporaries) {
            QFile::remove(temporary);
        }
    };
    bool fullDefinitionWritten = false;
    QSize decodedSize;
    try {
        {
            // The decoded picture lives only while its files are made. One decode serves all
            // three: a JPEG's is DCT-reduced to the preview's size, and its full definition is
            // then its own bytes, or left for a decode or a turn of its own.
            DecodeBudget::Hold decoding(*decodeBudget_, estimatedDecodeBytes(asset.filePath));
            const NativeExportService::CacheSource source =
                nativeExportService_->decodeCacheSource(asset.filePath, previewMaximumPixelSize);
            decodedSize = source.fullSize;
            nativeExportService_->writeScaledJPEG(source, temporaries[1], previewMaximumPixelSize, cacheJPEGQuality);
            nativeExportService_->writeScaledJPEG(source, temporaries[2], thumbnailMaximumPixelSize,
                                                  cacheJPEGQuality);
            fullDefinitionWritten =
                nativeExportService_->writeFullDefinitionFromSource(source, temporaries[0], cacheJPEGQuality);
        }
        if (!fullDefinitionWritten && fullDefinitionLeft == nullptr) {
            DecodeBudget::Hold decoding(*decodeBudget_, estimatedDecodeBytes(asset.filePath));
            nativeExportService_->exportFullDefinitionJPEG(asset.filePath, temporaries[0], cacheJPEGQuality);
            fullDefinitionWritten = true;
        }
        for (int i = fullDefinitionWritten ? 0 : 1; i < 3; ++i) {
            // rename() replaces the earlier file in one step.
            if (std::rename(QFile::encodeName(temporaries[i]).constData(), QFile::encodeName(targets[i]).constData()) !=
                0) {
                const int error = errno;
                throw FileSystemError::fromErrno(QStringLiteral("Cannot move into place"), targets[i], error);
            }
        }
    } catch (...) {
        removeTemporaries();
        throw;
    }
    if (fullDefinitionLeft != nullptr) {
        *fullDefinitionLeft = !fullDefinitionWritten;
    }
    LibraryAsset result = asset;
    result.thumbnailPath = thumbnail;
    result.previewPath = preview;
    // The size the picture decoded at, which the cache files have: a header can lie (a HEIC's
    // 'ispe' box) or be unreadable (a damaged file whose metadata gave no size).
    if (!decodedSize.isEmpty()) {
        result.width = decodedSize.width();
        result.height = decodedSize.height();
    }
    return result;
}

qint64 ImportService::estimatedDecodeBytes(const QString& filePath) {
    // Measured peaks per pixel: a camera file holds LibRaw's sensor data and 16-bit picture beside
    // the 8-bit result; any other file its compressed bytes and the 8-bit result.
    constexpr qint64 cameraBytesPerPixel = 18;
    constexpr qint64 ordinaryBytesPerPixel = 4;
    try {
        // The header of an ordinary image lies in its first bytes: reading the whole file for it
        // would cost as much as the read that decodes it. A header that reaches further (or a
        // camera file) takes the full road.
        std::optional<ImageHeader> head;
        QFile file(filePath);
        if (!isCameraRawFile(filePath) && file.open(QIODevice::ReadOnly)) {
            try {
                head = readImageHeaderFromData(file.read(qint64(1) << 20), ImageOrientation::asStored);
            } catch (const ImageDecodingError&) {
            }
        }
        const ImageHeader header = head ? *head : readImageHeader(filePath, ImageOrientation::asStored);
        const qint64 pixels = qint64(std::max(header.width, 0)) * std::max(header.height, 0);
        return pixels * (header.format == ImageFileFormat::raw ? cameraBytesPerPixel : ordinaryBytesPerPixel);
    } catch (...) {
        return 0;
    }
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
