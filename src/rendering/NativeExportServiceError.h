#pragma once

#include "core/Error.h"

#include <QString>
#include <QUrl>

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
        invalidInputURL,
        imageCreationFailed,
    };

    static NativeExportServiceError rawFilterUnavailable(const QUrl& source);
    static NativeExportServiceError outputImageUnavailable(const QUrl& source);
    // With a system error number, its text follows the message, so that a full disk says so:
    // "Unable to finalize the JPEG export at <path>. No space left on device."
    static NativeExportServiceError destinationCreationFailed(const QUrl& destination, int systemError = 0);
    static NativeExportServiceError destinationFinalizationFailed(const QUrl& destination, int systemError = 0);
    static NativeExportServiceError invalidInputURL();
    static NativeExportServiceError imageCreationFailed();

    Case errorCase() const noexcept { return case_; }
    // The URL the case carries; empty for the cases that carry none.
    const QUrl& url() const noexcept { return url_; }

    bool operator==(const NativeExportServiceError& other) const {
        return case_ == other.case_ && url_ == other.url_;
    }

private:
    NativeExportServiceError(Case errorCase, QUrl url, int systemError = 0);

    Case case_;
    QUrl url_;
};

} // namespace tavrin
