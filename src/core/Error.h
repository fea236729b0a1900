#pragma once

#include <QString>
#include <exception>
#include <string>

namespace tavrin {

inline const QString kAppErrorDomain = QStringLiteral("TavrinApp");
inline const QString kSQLiteErrorDomain = QStringLiteral("TavrinApp.SQLite");

// The one failure type of the application: a domain, a code within it, and a readable
// description. Specific error kinds derive from it so that stores can show any of them.
class Error : public std::exception {
public:
    Error(QString domain, int code, QString description);
    ~Error() override = default;

    const QString& domain() const noexcept { return domain_; }
    int code() const noexcept { return code_; }
    const QString& description() const noexcept { return description_; }
    const char* what() const noexcept override { return what_.c_str(); }

private:
    QString domain_;
    int code_;
    QString description_;
    std::string what_;
};

// Raised when a JSON value or a stored text does not have the expected shape.
class DecodingError : public Error {
public:
    explicit DecodingError(const QString& description);
};

// A failure of the file system (creating a folder, reading or writing a file), with the
// operating system's error number as its code.
class FileSystemError : public Error {
public:
    FileSystemError(int errorNumber, const QString& description);
    // "<operation> <path>: <system message>" from errno or an explicit error number.
    static FileSystemError fromErrno(const QString& operation, const QString& path, int errorNumber);
};

// The operating system's text for an error number, as "No space left on device".
QString systemErrorText(int errorNumber);

// A readable text for any exception a background task may surface.
QString describeException(const std::exception_ptr& error);

} // namespace tavrin
