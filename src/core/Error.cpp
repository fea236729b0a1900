#include "core/Error.h"

#include <cstring>

namespace tavrin {

Error::Error(QString domain, int code, QString description)
    : domain_(std::move(domain)), code_(code), description_(std::move(description)),
      what_(description_.toStdString()) {}

DecodingError::DecodingError(const QString& description)
    : Error(QStringLiteral("TavrinApp.Decoding"), 1, description) {}

FileSystemError::FileSystemError(int errorNumber, const QString& description)
    : Error(QStringLiteral("TavrinApp.FileSystem"), errorNumber, description) {}

FileSystemError FileSystemError::fromErrno(const QString& operation, const QString& path, int errorNumber) {
    return FileSystemError(errorNumber, QStringLiteral("%1 %2: %3")
                                            .arg(operation, path, systemErrorText(errorNumber)));
}

QString systemErrorText(int errorNumber) {
    char buffer[256] = {};
    // The GNU strerror_r returns the text, which may or may not be the buffer.
    return QString::fromLocal8Bit(strerror_r(errorNumber, buffer, sizeof buffer));
}

QString describeException(const std::exception_ptr& error) {
    if (!error) {
        return QString();
    }
    try {
        std::rethrow_exception(error);
    } catch (const Error& e) {
        return e.description();
    } catch (const std::exception& e) {
        return QString::fromLocal8Bit(e.what());
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}

} // namespace tavrin
