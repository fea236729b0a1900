#pragma once

#include "core/Async.h"
#include "learn/data/LearnDocument.h"
#include "learn/engine/LearnImportService.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

namespace tavrin {

// The library import of the Learn store: counts the supported files of one type below the chosen
// folders, scans them folder by folder with progress over the whole count, and merges the records
// into the library as it was when the import started, all on the shared worker. Several imports
// may run side by side; the store decides what their results do to the library.
//
// Main thread only. Background work holds the job weakly: once it is gone (with its store) no
// progress and no outcome is reported.
class LearnImportJob final : public QObject {
    Q_OBJECT

public:
    // Called on a background thread.
    using FileCounter = std::function<qint64(const QStringList& folders, LearnFileType fileType)>;
    using FolderScanner = std::function<QList<LearnFileRecord>(const QString& folder, LearnFileType fileType,
                                                               const LearnImportService::Progress& progress)>;

    struct Outcome {
        // Supported files counted before the scan; 0 ends the import with the no-files message.
        qint64 total = 0;
        // Every scanned record, in scan order (a file below two chosen folders comes twice).
        QList<LearnFileRecord> records;
        // The records merged into the library the import started from.
        QList<LearnFileRecord> merged;
    };

    // An empty counter or scanner takes the import service's.
    LearnImportJob(FileCounter countSupportedFiles, FolderScanner scanFolder, QObject* parent = nullptr);
    ~LearnImportJob() override;

    // Progress of every running import, in the order each posts it; every update comes before the
    // outcome of its import.
    void setProgressHandler(std::function<void(LearnProgressState)> handler) { progressHandler_ = std::move(handler); }

    // Imports the folders' files of the type, merging them into `library`; `finished` gets the
    // outcome on the main thread.
    void start(QStringList folders, LearnFileType fileType, QList<LearnFileRecord> library,
               std::function<void(async::Outcome<Outcome>)> finished);

    // "Importing original photos" or "Importing edited photos".
    static QString label(LearnFileType fileType);
    // The label while the k-th of n files of a folder is scanned: "<label> • k/n" (n at least 1).
    static QString folderProgressLabel(const QString& label, qint64 current, qint64 total);
    // The files with the records merged in by file path: a record whose path is already listed
    // replaces the first such record but keeps its identifier; other records are appended. The
    // list is returned in library order.
    static QList<LearnFileRecord> mergedFiles(QList<LearnFileRecord> files, const QList<LearnFileRecord>& records);
    // Newest modification date first, files without one last; equal dates by name, ignoring case.
    static bool isInLibraryOrder(const LearnFileRecord& a, const LearnFileRecord& b);
    static void sortInLibraryOrder(QList<LearnFileRecord>& files);

private:
    FileCounter countSupportedFiles_;
    FolderScanner scanFolder_;
    std::function<void(LearnProgressState)> progressHandler_;
};

} // namespace tavrin
