/*
 * Runs library imports on the shared background worker. It counts files, scans each folder while
 * posting progress to the main thread, then merges the records into a library snapshot and sorts
 * it. Progress reaches the job through a `QPointer`, so updates for a destroyed job are dropped.
 * Library order (newest date first, then name by locale collation) is shared by the static
 * comparator and the sort.
 */
#include "learn/workflow/LearnImportJob.h"

#include "rendering/BackgroundWorker.h"

#include <QCollator>
#include <QHash>
#include <QLocale>
#include <QPointer>
#include <algorithm>
#include <limits>
#include <numeric>
#include <optional>
#include <vector>

namespace tavrin {

namespace {

// Each call builds a new collator. The comparator builds one per comparison, while the sort builds
// at most one.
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

bool LearnImportJob::isInLibraryOrder(const LearnFileRecord& a, const LearnFileRecord& b) {
    // Descending keys put newer dates first and undated files (minimum key) last.
    const qint64 keyA = modificationKey(a);
    const qint64 keyB = modificationKey(b);
    if (keyA != keyB) {
        return keyA > keyB;
    }
    return fileNameCollator().compare(a.fileName, b.fileName) < 0;
}

void LearnImportJob::sortInLibraryOrder(QList<LearnFileRecord>& files) {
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
    // The collator is created lazily, only when at least two files share a date.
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
    // Records are moved out of `files` in sorted order, and then `files` is replaced wholesale.
    for (const qsizetype index : order) {
        sorted.append(std::move(files[index]));
    }
    files = std::move(sorted);
}

QList<LearnFileRecord> LearnImportJob::mergedFiles(QList<LearnFileRecord> files, const QList<LearnFileRecord>& records) {
    QHash<QString, qsizetype> indexByPath;
    indexByPath.reserve(files.size() + records.size());
    // Walked backwards so that the first record of a path is the one replaced.
    for (qsizetype i = files.size() - 1; i >= 0; --i) {
        // `insert` overwrites, so after the backward walk each path maps to its lowest index.
        indexByPath.insert(files[i].filePath, i);
    }
    for (const LearnFileRecord& record : records) {
        const auto found = indexByPath.constFind(record.filePath);
        if (found != indexByPath.constEnd()) {
            LearnFileRecord replacement = record;
            // The replaced entry keeps its existing id, and the record supplies everything else.
            replacement.id = files[*found].id;
            files[*found] = std::move(replacement);
        } else {
            // New paths are registered too, so a later record with the same path, such as a file
            // scanned under two folders, replaces the appended one and the list holds it once.
            indexByPath.insert(record.filePath, files.size());
            files.append(record);
        }
    }
    sortInLibraryOrder(files);
    return files;
}

// MARK: Labels

QString LearnImportJob::label(LearnFileType fileType) {
    return fileType == LearnFileType::original ? QStringLiteral("Importing original photos")
                                               : QStringLiteral("Importing edited photos");
}

QString LearnImportJob::folderProgressLabel(const QString& label, qint64 current, qint64 total) {
    // Example: ("Importing edited photos", 3, 10) gives "Importing edited photos • 3/10". A total
    // of 0 is shown as 1.
    return QStringLiteral("%1 \u2022 %2/%3").arg(label).arg(current).arg(std::max<qint64>(total, 1));
}

// MARK: Import

LearnImportJob::LearnImportJob(FileCounter countSupportedFiles, FolderScanner scanFolder, QObject* parent)
    : QObject(parent), countSupportedFiles_(std::move(countSupportedFiles)), scanFolder_(std::move(scanFolder)) {
    if (!countSupportedFiles_ || !scanFolder_) {
        // The fallbacks capture a copy of a default-constructed `LearnImportService`.
        const LearnImportService service;
        if (!countSupportedFiles_) {
            countSupportedFiles_ = [service](const QStringList& folders, LearnFileType type) {
                return service.countSupportedFiles(folders, type);
            };
        }
        if (!scanFolder_) {
            scanFolder_ = [service](const QString& folder, LearnFileType type,
                                    const LearnImportService::Progress& progress) {
                return service.scanFolder(folder, type, progress);
            };
        }
    }
}

LearnImportJob::~LearnImportJob() = default;

void LearnImportJob::start(QStringList folders, LearnFileType fileType, QList<LearnFileRecord> library,
                           std::function<void(async::Outcome<Outcome>)> finished) {
    const QString text = label(fileType);
    const QPointer<LearnImportJob> weak(this);
    // Progress is posted from the scan to the main thread; Qt keeps the posts of one thread in
    // order, and the completion is posted after the last of them.
    const auto post = [weak](LearnProgressState progress) {
        async::postToMain([weak, progress = std::move(progress)]() mutable {
            // The handler runs only while the job still exists and a handler is set.
            if (LearnImportJob* job = weak.data(); job != nullptr && job->progressHandler_) {
                job->progressHandler_(std::move(progress));
            }
        });
    };
    async::publish(
        BackgroundWorker::shared().queue(), this,
        [count = countSupportedFiles_, scan = scanFolder_, folders = std::move(folders), fileType, text, post,
         library = std::move(library)]() {
            Outcome outcome;
            outcome.total = count(folders, fileType);
            // A zero count returns before any progress is posted, with empty records and merged
            // lists.
            if (outcome.total == 0) {
                return outcome;
            }
            const qint64 total = outcome.total;
            post(LearnProgressState{0, total, text});
            outcome.records.reserve(256);
            for (const QString& folder : folders) {
                // `base` offsets each folder's progress by the records already collected. Example:
                // with a total of 100 and 40 records from the first folder, the second folder's
                // 5th file reports 45/100. `min` caps the progress when the scan finds more files
                // than were counted.
                const qint64 base = outcome.records.size();
                outcome.records.append(scan(folder, fileType, [&](qint64 current, qint64 folderTotal) {
                    post(LearnProgressState{std::min(total, base + current), total,
                                            folderProgressLabel(text, current, folderTotal)});
                }));
            }
            // `merged` stays empty when the scan found nothing.
            if (!outcome.records.isEmpty()) {
                outcome.merged = mergedFiles(library, outcome.records);
            }
            return outcome;
        },
        [finished = std::move(finished)](LearnImportJob&, async::Outcome<Outcome> outcome) {
            finished(std::move(outcome));
        });
}

} // namespace tavrin

#include "moc_LearnImportJob.cpp"
