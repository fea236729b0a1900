#pragma once

#include "core/Error.h"

namespace tavrin {

// A file that exists but whose content cannot be read (no permission, a read error of the
// medium, a folder or a pipe under a photo's name). It names the file, so that a caller working
// through many files can set that one aside and go on with the others.
class UnreadableFileError : public FileSystemError {
public:
    UnreadableFileError(const QString& path, int errorNumber)
        : FileSystemError(fromErrno(QStringLiteral("Cannot read"), path, errorNumber)), path_(path) {}

    const QString& path() const noexcept { return path_; }

private:
    QString path_;
};

} // namespace tavrin
