/*
 * Copies an asset's original file byte for byte to a destination with POSIX calls. It opens and
 * stats the source, refuses a source that is not a regular file or a destination that is the same
 * file, writes into a hidden temporary file in the destination's folder, syncs it and renames it
 * over the destination. exportAsset runs that same work on the waiting pool and hands any
 * exception to its completion.
 */
#include "rendering/ExportService.h"

#include "core/Async.h"
#include "core/Error.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace tavrin {

namespace {

// Owns one descriptor and closes it on destruction; a negative value means it owns none, so a
// failed open needs no cleanup.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }
    // Gives up ownership so the caller can close the descriptor itself and check the result, which
    // the destructor ignores.
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }

private:
    int fd_;
};

[[noreturn]] void throwErrno(const char* operation, const QString& path) {
    throw FileSystemError::fromErrno(QString::fromLatin1(operation), path, errno);
}

// Two paths name the same file when device and inode match, whatever links or spellings lead
// there.
bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Copies in 1 MiB chunks until read returns 0 at end of file, retrying reads and writes
// interrupted by EINTR. A short write resumes at the offset reached: if 1048576 bytes were read
// and 400000 written, the next write sends the remaining 648576.
void copyContents(int from, int to, const QString& source, const QString& target) {
    std::vector<char> buffer(1 << 20);
    for (;;) {
        const ssize_t got = ::read(from, buffer.data(), buffer.size());
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            throwErrno("Cannot read", source);
        }
        if (got == 0) {
            return;
        }
        ssize_t done = 0;
        while (done < got) {
            const ssize_t wrote = ::write(to, buffer.data() + done, static_cast<size_t>(got - done));
            if (wrote < 0) {
                if (errno == EINTR) {
                    continue;
                }
                throwErrno("Cannot write", target);
            }
            done += wrote;
        }
    }
}

} // namespace

void ExportService::exportAsset(const LibraryAsset& asset, const QString& destination, Completion completion) const {
    // A copy waits on the disk: it goes with the other waits, never to the pool Qt paints with.
    async::waitingPool().start([asset, destination, completion = std::move(completion)] {
        std::exception_ptr error;
        try {
            exportAssetNow(asset, destination);
        } catch (...) {
            error = std::current_exception();
        }
        if (completion) {
            completion(error);
        }
    });
}

void ExportService::exportAssetNow(const LibraryAsset& asset, const QString& destination) {
    const QString source = asset.filePath;
    const QByteArray sourcePath = QFile::encodeName(source);
    const QByteArray destinationPath = QFile::encodeName(destination);

    // O_CLOEXEC keeps the descriptor out of any child process started meanwhile.
    FileDescriptor input(::open(sourcePath.constData(), O_RDONLY | O_CLOEXEC));
    if (input.get() < 0) {
        throwErrno("Cannot open", source);
    }
    struct stat sourceInfo {};
    // fstat on the open descriptor describes the very file that will be read.
    if (::fstat(input.get(), &sourceInfo) != 0) {
        throwErrno("Cannot read", source);
    }
    if (!S_ISREG(sourceInfo.st_mode)) {
        throw FileSystemError(EISDIR, QStringLiteral("Cannot export %1: it is not a regular file.").arg(source));
    }

    // Replacing the original with a copy of itself would destroy it: refuse, whatever path
    // (link, "..", another spelling) leads to it.
    struct stat destinationInfo {};
    // If the destination does not exist yet, stat fails and the check is skipped.
    if (::stat(destinationPath.constData(), &destinationInfo) == 0 && sameFile(sourceInfo, destinationInfo)) {
        throw Error(kAppErrorDomain, 4,
                    QStringLiteral("Cannot export %1 onto its own original file. Choose another name or folder.")
                        .arg(asset.fileName.isEmpty() ? QFileInfo(source).fileName() : asset.fileName));
    }

    const QFileInfo target(destination);
    // The temporary name is "." plus the destination's name, ".tavrin-export-" and a random 64-bit
    // hex number, in the destination's own folder so the final rename stays within one file
    // system.
    const QString temporary = target.absolutePath() + QStringLiteral("/.") + target.fileName() +
                              QStringLiteral(".tavrin-export-") + QString::number(QRandomGenerator::global()->generate64(), 16);
    const QByteArray temporaryPath = QFile::encodeName(temporary);
    FileDescriptor output(
        ::open(temporaryPath.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, sourceInfo.st_mode & 07777));
    if (output.get() < 0) {
        throwErrno("Cannot create", temporary);
    }
    try {
        copyContents(input.get(), output.get(), source, temporary);
        const struct timespec times[2] = {sourceInfo.st_atim, sourceInfo.st_mtim};
        ::futimens(output.get(), times);
        // The data is synced before the rename, so the name never points at a file whose contents
        // are still unwritten.
        if (::fsync(output.get()) != 0) {
            throwErrno("Cannot write", temporary);
        }
        // The descriptor is released first, so the destructor will not close it a second time even
        // when this close fails.
        if (::close(output.release()) != 0) {
            throwErrno("Cannot write", temporary);
        }
        // rename replaces any file already at the destination in one step.
        if (::rename(temporaryPath.constData(), destinationPath.constData()) != 0) {
            throwErrno("Cannot replace", destination);
        }
    } catch (...) {
        ::unlink(temporaryPath.constData());
        // Every failure after the temporary file exists removes it before the exception goes on.
        throw;
    }
}

} // namespace tavrin
