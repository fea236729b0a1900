#pragma once

#include "core/Error.h"

#include <QByteArray>
#include <QString>

namespace tavrin {

// Every file the Learn engine writes goes through here: the bytes go to a new hidden file in the
// target's folder, are flushed to disk and renamed over the target in one step. A reader sees the
// previous file or the new one, never half a file; a failure leaves the previous file untouched
// (it is never removed first) and no temporary file behind.
class LearnFileWriter {
public:
    enum class Stage {
        creation,      // the temporary file could not be made
        finalization,  // its content could not be written, flushed or moved into place
    };

    // A failed write; the code is the operating system's error number.
    class WriteError : public FileSystemError {
    public:
        WriteError(Stage stage, int errorNumber, const QString& description);
        Stage stage() const noexcept { return stage_; }

    private:
        Stage stage_;
    };

    // The target's folder must exist. A folder at the target is never replaced. Throws WriteError.
    static void write(const QString& targetPath, const QByteArray& bytes);

    // The name a write's temporary file starts with, so that leftovers of a crash can be told
    // apart: "." + the target's file name + ".tmp-".
    static QString temporaryPrefix(const QString& targetFileName);
};

} // namespace tavrin
