#pragma once

#include "core/Error.h"

#include <QString>

namespace tavrin {

inline const QString kNativeExportErrorDomain = QStringLiteral("TavrinApp.NativeExport");

// The failure of RAW decoding, rendering, flattening and JPEG writing. The render service and
// the compute passes throw it too. Cases keep this order; the error code is the case's
// position counted from 1.
class NativeExportServiceError : public Error {
public:
    enum class Case {
        rawFilterUnavailable,
        outputImageUnavailable,
        destinationCreationFailed,
        destinationFinalizationFailed,
        invalidInputPath,
        imageCreationFailed,
    };

    static NativeExportServiceError rawFilterUnavailable(const QString& source);
    static NativeExportServiceError outputImageUnavailable(const QString& source);
    // With a system error number, its text follows the message, so that a full disk says so:
    // "Unable to finalize the JPEG export at <path>. No space left on device."
    static NativeExportServiceError destinationCreationFailed(const QString& destination, int systemError = 0);
    static NativeExportServiceError destinationFinalizationFailed(const QString& destination, int systemError = 0);
    static NativeExportServiceError invalidInputPath();
    static NativeExportServiceError imageCreationFailed();

    Case errorCase() const noexcept { return case_; }
    // The file path the case carries; empty for the cases that carry none.
    const QString& path() const noexcept { return path_; }

    bool operator==(const NativeExportServiceError& other) const {
        return case_ == other.case_ && path_ == other.path_;
    }

private:
    NativeExportServiceError(Case errorCase, QString path, int systemError = 0);

    Case case_;
    QString path_;
};

} // namespace tavrin
