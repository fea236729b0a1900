#pragma once

#include "learn/data/LearnDocument.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

// Turns folders chosen by the user into indexed Learn file records. It lists files and reads
// their file-system attributes only; no image is opened.
namespace tavrin {

class LearnImportService {
public:
    // (current, total), called synchronously between files.
    using Progress = std::function<void(qint64 current, qint64 total)>;

    // Lower-case extensions without the dot. The two sets are disjoint: a DNG is always an original.
    QSet<QString> supportedOriginalExtensions{QStringLiteral("dng"), QStringLiteral("cr2"), QStringLiteral("cr3"),
                                              QStringLiteral("nef"), QStringLiteral("arw"), QStringLiteral("raf"),
                                              QStringLiteral("rw2")};
    QSet<QString> supportedEditedExtensions{QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("png"),
                                            QStringLiteral("heic"), QStringLiteral("tif"), QStringLiteral("tiff")};

    const QSet<QString>& extensions(LearnFileType type) const {
        return type == LearnFileType::original ? supportedOriginalExtensions : supportedEditedExtensions;
    }

    // The standardised paths of the supported files below the folder, depth first, each folder's
    // entries in name order. Hidden files and folders (names starting with ".") are skipped, links
    // to folders are not followed, and only files (or links to files) are listed: a folder named
    // "x.jpg" is entered, not listed. A folder that cannot be read yields nothing; never fails.
    QStringList supportedFilePaths(const QString& folder, LearnFileType type) const;

    // The number of supported files below all the folders. Never fails. Synchronous: callers run it
    // off the main thread.
    qint64 countSupportedFiles(const QStringList& folders, LearnFileType type) const;

    // One record per supported file, in listing order, each with a new identifier. Reports
    // (0, n), then (k, n) after the k-th file, and (0, 0) once more when there was nothing.
    // Throws FileSystemError when a listed file's attributes cannot be read (it vanished, say);
    // the records built so far are dropped.
    QList<LearnFileRecord> scanFolder(const QString& folder, LearnFileType type,
                                      const Progress& progress = nullptr) const;

    // The number formed by the run of numeric characters at the end of a base name: none when
    // the run is empty, holds a character that is not an ASCII digit, or exceeds 64 bits.
    static std::optional<qint64> sequenceNumber(const QString& baseName);

    // The last path component without its final extension ("a.b.jpg" gives "a.b"), and that
    // extension as written ("" when there is none).
    static QString baseName(const QString& fileName);
    static QString pathExtension(const QString& fileName);
};

} // namespace tavrin
