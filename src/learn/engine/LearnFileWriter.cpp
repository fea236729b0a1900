#include "learn/engine/LearnFileWriter.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace tavrin {

namespace {

QString systemMessage(int errorNumber) {
    return QString::fromLocal8Bit(std::strerror(errorNumber));
}

} // namespace

LearnFileWriter::WriteError::WriteError(Stage stage, int errorNumber, const QString& description)
    : FileSystemError(errorNumber, description), stage_(stage) {}

QString LearnFileWriter::temporaryPrefix(const QString& targetFileName) {
    return QLatin1Char('.') + targetFileName + QStringLiteral(".tmp-");
}

void LearnFileWriter::write(const QString& targetPath, const QByteArray& bytes) {
    const QFileInfo target(targetPath);
    const QString folder = target.absolutePath();
    const QString temporary = folder + QLatin1Char('/') + temporaryPrefix(target.fileName()) +
                              QString::number(QRandomGenerator::global()->generate64(), 16);
    const QByteArray nativeTemporary = QFile::encodeName(temporary);
    const QByteArray nativeTarget = QFile::encodeName(target.absoluteFilePath());

    // O_EXCL: never write through a file or link that is already there.
    const int fd = ::open(nativeTemporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
        const int error = errno;
        throw WriteError(Stage::creation, error,
                         QStringLiteral("Cannot create %1: %2").arg(temporary, systemMessage(error)));
    }
    const auto fail = [&](int error, const QString& operation, int openFd) {
        if (openFd >= 0) {
            ::close(openFd);
        }
        ::unlink(nativeTemporary.constData());
        throw WriteError(Stage::finalization, error,
                         QStringLiteral("%1 %2: %3").arg(operation, targetPath, systemMessage(error)));
    };

    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, data, size_t(left));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            fail(n < 0 ? errno : EIO, QStringLiteral("Cannot write"), fd);
        }
        data += n;
        left -= n;
    }
    if (::fsync(fd) != 0) {
        fail(errno, QStringLiteral("Cannot write"), fd);
    }
    if (::close(fd) != 0) {
        fail(errno, QStringLiteral("Cannot write"), -1);
    }
    if (::rename(nativeTemporary.constData(), nativeTarget.constData()) != 0) {
        fail(errno, QStringLiteral("Cannot move into place"), -1);
    }
    // Make the rename itself durable; a failure here changes nothing the caller can act on.
    const int folderFd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd >= 0) {
        ::fsync(folderFd);
        ::close(folderFd);
    }
}

} // namespace tavrin
