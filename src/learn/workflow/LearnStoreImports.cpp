// The Learn library imports: folder panel, count, scan, merge by path, progress, re-pairing.
#include "learn/workflow/LearnStore.h"

#include "core/Error.h"
#include "rendering/BackgroundWorker.h"

#include <QCollator>
#include <QHash>
#include <QLocale>
#include <QPointer>
#include <algorithm>
#include <numeric>
#include <vector>

namespace tavrin {

struct LearnStore::ImportOutcome {
    // Supported files counted before the scan; 0 ends the import with the no-files message.
    qint64 total = 0;
    // Every scanned record, in scan order (a file below two chosen folders comes twice).
    QList<LearnFileRecord> records;
    // The records merged into the snapshot of `files` the import started from.
    QList<LearnFileRecord> merged;
};

namespace {

QCollator fileNameCollator() {
    QLocale locale;
    if (locale.language() == QLocale::C) {
        // The C locale would collate by code point; the neutral English rules order names as
        // people read them.
        locale = QLocale(QLocale::English, QLocale::UnitedStates);
    }
    QCollator collator(locale);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    return collator;
}

// Milliseconds of the modification date; files without one sort as the distant past.
qint64 modificationKey(const LearnFileRecord& record) {
    return record.modifiedAt ? record.modifiedAt->toMSecsSinceEpoch() : std::numeric_limits<qint64>::min();
}

} // namespace

// MARK: Library order

bool LearnStore::isInLibraryOrder(const LearnFileRecord& a, const LearnFileRecord& b) {
    const qint64 keyA = modificationKey(a);
    const qint64 keyB = modificationKey(b);
    if (keyA != keyB) {
        return keyA > keyB;
    }
    return fileNameCollator().compare(a.fileName, b.fileName) < 0;
}

void LearnStore::sortInLibraryOrder(QList<LearnFileRecord>& files) {
    // Dates first, on plain keys; the collator only orders runs of equal dates.
    std::vector<qint64> keys(static_cast<std::size_t>(files.size()));
    for (qsizetype i = 0; i < files.size(); ++i) {
        keys[static_cast<std::size_t>(i)] = modificationKey(files[i]);
    }
    std::vector<qsizetype> order(keys.size());
    std::iota(order.begin(), order.end(), qsizetype{0});
    std::stable_sort(order.begin(), order.end(), [&keys](qsizetype a, qsizetype b) {
        return keys[static_cast<std::size_t>(a)] > keys[static_cast<std::size_t>(b)];
    });
    std::optional<QCollator> collator;
    for (std::size_t start = 0; start < order.size();) {
        std::size_t end = start + 1;
        const qint64 key = keys[static_cast<std::size_t>(order[start])];
        while (end < order.size() && keys[static_cast<std::size_t>(order[end])] == key) {
            ++end;
        }
        if (end - start > 1) {
            if (!collator) {
                collator = fileNameCollator();
            }
            std::stable_sort(order.begin() + static_cast<std::ptrdiff_t>(start),
                             order.begin() + static_cast<std::ptrdiff_t>(end), [&](qsizetype a, qsizetype b) {
                                 return collator->compare(files[a].fileName, files[b].fileName) < 0;
                             });
        }
        start = end;
    }
    QList<LearnFileRecord> sorted;
    sorted.reserve(files.size());
    for (const qsizetype index : order) {
        sorted.append(std::move(files[index]));
    }
    files = std::move(sorted);
}

QList<LearnFileRecord> LearnStore::mergedFiles(QList<LearnFileRecord> files, const QList<LearnFileRecord>& records) {
    QHash<QString, qsizetype> indexByPath;
    indexByPath.reserve(files.size() + records.size());
    // Walked backwards so that the first record of a path is the one replaced.
    for (qsizetype i = files.size() - 1; i >= 0; --i) {
        indexByPath.insert(files[i].filePath, i);
    }
    for (const LearnFileRecord& record : records) {
        const auto found = indexByPath.constFind(record.filePath);
        if (found != indexByPath.constEnd()) {
            LearnFileRecord replacement = record;
            replacement.id = files[*found].id;
            files[*found] = std::move(replacement);
        } else {
            indexByPath.insert(record.filePath, files.size());
            files.append(record);
        }
    }
    sortInLibraryOrder(files);
    return files;
}

// MARK: Labels

QString LearnStore::importLabel(LearnFileType fileType) {
    return fileType == LearnFileType::original ? QStringLiteral("Importing original photos")
                                               : QStringLiteral("Importing edited photos");
}

QString LearnStore::importFolderProgressLabel(const QString& label, qint64 current, qint64 total) {
    return QStringLiteral("%1 \u2022 %2/%3").arg(label).arg(current).arg(std::max<qint64>(total, 1));
}

// MARK: Import

void LearnStore::importFolders(LearnFileType fileType, const QString& prompt) {
    if (refuseUntilLoaded() || !folderChooser_) {
        return;
    }
    const QStringList folders = folderChooser_(fileType, prompt);
    if (folders.isEmpty()) {
        return;
    }
    startImport(folders, fileType);
}

void LearnStore::startImport(const QStringList& folders, LearnFileType fileType) {
    if (refuseUntilLoaded()) {
        return;
    }
    beginBusyJob();
    const QString label = importLabel(fileType);
    const QPointer<LearnStore> weak(this);
    // Progress is posted from the scan to the main thread; Qt keeps the posts of one thread in
    // order, and the completion is posted after the last of them.
    const auto post = [weak](LearnProgressState progress) {
        async::postToMain([weak, progress = std::move(progress)]() mutable {
            if (LearnStore* store = weak.data()) {
                store->setImportProgress(std::move(progress));
            }
        });
    };
    const quint64 filesRevision = filesRevision_;
    async::publish(
        BackgroundWorker::shared().queue(), this,
        [count = options_.countSupportedFiles, scan = options_.scanFolder, folders, fileType, label, post,
         snapshot = files_]() {
            ImportOutcome outcome;
            outcome.total = count(folders, fileType);
            if (outcome.total == 0) {
                return outcome;
            }
            const qint64 total = outcome.total;
            post(LearnProgressState{0, total, label});
            outcome.records.reserve(256);
            for (const QString& folder : folders) {
                const qint64 base = outcome.records.size();
                outcome.records.append(scan(folder, fileType, [&](qint64 current, qint64 folderTotal) {
                    post(LearnProgressState{std::min(total, base + current), total,
                                            importFolderProgressLabel(label, current, folderTotal)});
                }));
            }
            if (!outcome.records.isEmpty()) {
                outcome.merged = mergedFiles(snapshot, outcome.records);
            }
            return outcome;
        },
        [fileType, filesRevision](LearnStore& store, async::Outcome<ImportOutcome> outcome) {
            store.finishImport(fileType, filesRevision, std::move(outcome));
        });
}

void LearnStore::finishImport(LearnFileType fileType, quint64 filesRevision, async::Outcome<ImportOutcome> outcome) {
    if (!outcome.isSuccess()) {
        // Nothing of a failed import reaches `files`: the folders scanned before are dropped too.
        setImportProgress(std::nullopt);
        endBusyJob();
        setStatusMessage(describeException(outcome.error()));
        return;
    }
    ImportOutcome result = std::move(outcome).value();
    if (result.total == 0) {
        setImportProgress(std::nullopt);
        endBusyJob();
        setStatusMessage(QStringLiteral("No supported %1 files were found.").arg(rawValue(fileType)));
        return;
    }
    endBusyJob();
    // The list merged in the background is current only when `files` has not changed since the
    // import started (another import may have finished meanwhile).
    std::optional<QList<LearnFileRecord>> merged;
    if (filesRevision == filesRevision_) {
        merged = std::move(result.merged);
    }
    mergeImportedFiles(result.records, std::move(merged));
    setImportProgress(LearnProgressState{result.total, result.total, QStringLiteral("Import complete")});
    setStatusMessage(QStringLiteral("Imported %1 files.").arg(result.records.size()));
}

void LearnStore::mergeImportedFiles(const QList<LearnFileRecord>& records,
                                    std::optional<QList<LearnFileRecord>> merged) {
    if (records.isEmpty()) {
        return;
    }
    setFiles(merged ? std::move(*merged) : mergedFiles(files_, records));
    persistDocument();
    repairAfterLibraryChange();
    resetInterpretationDisplay();
}

} // namespace tavrin
