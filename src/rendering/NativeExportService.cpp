/*
 * Exports JPEGs from image and camera raw files, keeping the source's coded bytes where it can and
 * re-encoding otherwise. exportFullDefinitionJPEG first tries a lossless route: the file's own
 * bytes when its plan says copy and every block is coded, or the bytes LosslessJPEGTurn turns
 * upright. Only when that yields nothing does it decode and re-encode through exportRAWToJPEG.
 * decodeCacheSource builds a CacheSource that writeScaledJPEG and writeFullDefinitionFromSource
 * consume later. Every write first runs prepareDestination and then writeAll, which builds the
 * file under a hidden name and renames it over the destination.
 */
#include "rendering/NativeExportService.h"

#include "core/Error.h"
#include "rendering/ImageDecoding.h"
#include "rendering/ImageResampler.h"
#include "rendering/RenderSource.h"

#include <QColorSpace>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <turbojpeg.h>

#include <cerrno>
#include <optional>
#include <cmath>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tavrin {

namespace {

// Only an empty path is refused; whether the path exists or can be opened is left to the calls
// that use it.
bool isUsablePath(const QString& path) { return !path.isEmpty(); }

// Creates the destination's missing parent folders. Nothing is removed: the file at the
// destination stays until a complete new one replaces it. A folder at the destination is
// refused rather than replaced.
void prepareDestination(const QString& path) {
    const QByteArray native = QFile::encodeName(path);
    struct stat info {};
    // lstat looks at the destination entry itself, so a link there is judged as a link, not by
    // what it points to.
    if (::lstat(native.constData(), &info) == 0 && S_ISDIR(info.st_mode)) {
        throw FileSystemError::fromErrno(QStringLiteral("Cannot replace the folder"), path, EISDIR);
    }
    const QString parent = QFileInfo(path).absolutePath();
    const QByteArray nativeParent = QFile::encodeName(parent);
    // stat follows links, so a link to a folder counts as an existing parent, and mkpath is
    // skipped.
    if (::stat(nativeParent.constData(), &info) == 0 && S_ISDIR(info.st_mode)) {
        return;
    }
    if (!QDir().mkpath(parent)) {
        // When mkpath leaves errno at zero, EIO is reported so the error always carries a non-zero
        // code.
        const int error = errno != 0 ? errno : EIO;
        if (::stat(nativeParent.constData(), &info) == 0 && S_ISDIR(info.st_mode)) {
            return;  // made by a concurrent call
        }
        throw FileSystemError::fromErrno(QStringLiteral("Cannot create folder"), parent, error);
    }
}

// Writing the JPEG over the file it is made from would destroy that file: refused, whatever
// spelling or link leads from the destination to the source.
void refuseWritingOverTheSource(const QString& source, const QString& destination) {
    struct stat sourceInfo {};
    struct stat destinationInfo {};
    // A destination that does not exist yet fails stat and is allowed. Device and inode are
    // compared, so two paths naming one file match whatever their spelling.
    if (::stat(QFile::encodeName(source).constData(), &sourceInfo) == 0 &&
        ::stat(QFile::encodeName(destination).constData(), &destinationInfo) == 0 &&
        sourceInfo.st_dev == destinationInfo.st_dev && sourceInfo.st_ino == destinationInfo.st_ino) {
        throw Error(kAppErrorDomain, 4,
                    QStringLiteral("Cannot write a JPEG of %1 over the file itself. Choose another destination.")
                        .arg(source));
    }
}

// Loops until every byte is written, because write may take only part of the buffer. EINTR is
// retried, and a zero-byte write is reported as EIO. On false, errno holds the cause.
bool writeFully(int fd, const char* data, qsizetype left) {
    while (left > 0) {
        const ssize_t n = ::write(fd, data, static_cast<size_t>(left));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            if (n == 0) {
                errno = EIO;
            }
            return false;
        }
        data += n;
        left -= n;
    }
    return true;
}

// Writes the bytes to a new file beside the destination and renames it over the destination in
// one step, so a reader (or a crash) finds the old file or the complete new one, never a part.
// The new file has no name until it is complete (O_TMPFILE) where the file system allows; a
// failure leaves the old file and no temporary file behind.
void writeAll(const char* bytes, qsizetype size, const QString& destination) {
    const QFileInfo target(destination);
    const QByteArray targetPath = QFile::encodeName(target.filePath());
    const QByteArray folder = QFile::encodeName(target.absolutePath());
    // The temporary name sits in the destination's own folder so the rename never crosses file
    // systems; for "/a/b.jpg" it reads "/a/.b.jpg.<random hex>.tmp".
    const QByteArray temporaryPath =
        QFile::encodeName(target.absolutePath() + QStringLiteral("/.") + target.fileName() + QStringLiteral(".") +
                          QString::number(QRandomGenerator::global()->generate64(), 16) + QStringLiteral(".tmp"));
    // O_TMPFILE makes a file with no name in the folder; where the file system refuses it, a named
    // file is created instead, and O_EXCL keeps an existing name from being reused.
    int fd = ::open(folder.constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0644);
    const bool unnamed = fd >= 0;
    if (!unnamed) {
        fd = ::open(temporaryPath.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0) {
            throw NativeExportServiceError::destinationCreationFailed(destination, errno);
        }
    }
    // named records whether a folder entry exists that must be unlinked on failure; an unnamed
    // file vanishes on close by itself.
    bool named = !unnamed;
    int error = 0;
    if (!writeFully(fd, bytes, size)) {
        error = errno;
    } else if (unnamed) {
        const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd);
        // Linking /proc/self/fd/N with AT_SYMLINK_FOLLOW gives the complete unnamed file the
        // temporary name, so that rename can move it over the destination.
        if (::linkat(AT_FDCWD, self.constData(), AT_FDCWD, temporaryPath.constData(), AT_SYMLINK_FOLLOW) == 0) {
            named = true;
        } else {
            error = errno;
        }
    }
    // A failing close is recorded only when nothing failed before, so the first cause is the one
    // reported.
    if (::close(fd) != 0 && error == 0) {
        error = errno;
    }
    // rename replaces the destination in one step, so readers see either the old file or the new
    // one.
    if (error == 0 && ::rename(temporaryPath.constData(), targetPath.constData()) != 0) {
        error = errno;
    }
    if (error != 0) {
        if (named) {
            ::unlink(temporaryPath.constData());
        }
        throw NativeExportServiceError::destinationFinalizationFailed(destination, error);
    }
}

void writeAll(const QByteArray& bytes, const QString& destination) {
    writeAll(bytes.constData(), bytes.size(), destination);
}

// Takes the image by value so that this copy's pixels can be released before the write. An empty
// encoder result carries no errno and is reported as a finalization failure.
void encodeTo(QImage flat, const QString& destination, double quality) {
    const QByteArray bytes = NativeExportService::encodeJPEG(flat, quality);
    flat = QImage(); // the pixels go before the file is written
    if (bytes.isEmpty()) {
        throw NativeExportServiceError::destinationFinalizationFailed(destination);
    }
    writeAll(bytes, destination);
}

// The size a full-resolution picture is written at: its own, unless a side is longer than JPEG
// can hold; then it is scaled down to fit, keeping its aspect ratio.
QSize encodableSize(int width, int height) {
    // Sizes within the limit on both sides pass through unchanged; only a side beyond
    // maximumJPEGSide leads to scaling.
    if (width <= NativeExportService::maximumJPEGSide && height <= NativeExportService::maximumJPEGSide) {
        return {width, height};
    }
    return scaledSizeToFit(width, height, NativeExportService::maximumJPEGSide);
}

// The encoder's input: 8-bit RGB at the size asked for. The encoder writes no colour space, so an
// image that is already that (untagged or sRGB) goes to it as it is, without a copy to tag it.
QImage flattenOrFail(QImage image, int width, int height) {
    // A null image or a requested side below 1 is refused before any conversion is tried.
    if (image.isNull() || width < 1 || height < 1) {
        throw NativeExportServiceError::imageCreationFailed();
    }
    // The fast path returns the image itself, sharing its pixels, only when format, size and
    // colour space already match; anything else goes through flattenImage.
    if (image.format() == QImage::Format_RGB888 && image.width() == width && image.height() == height &&
        (!image.colorSpace().isValid() || image.colorSpace() == QColorSpace(QColorSpace::SRgb))) {
        return image;
    }
    QImage flat = flattenImage(std::move(image), width, height);
    if (flat.isNull()) {
        throw NativeExportServiceError::imageCreationFailed();
    }
    return flat;
}

} // namespace

// Camera raw files are never read as bytes. They and non-JPEG files are decoded whole by
// decodeNeutralPicture, jpegData is cleared, and fullSize is the picture's size. A JPEG keeps its
// bytes, and its header gives the full size. Its picture is decoded reduced to fit
// largestScaledSide, so the picture can be smaller than fullSize. Read failures surface as
// rawFilterUnavailable and decode failures as outputImageUnavailable.
NativeExportService::CacheSource NativeExportService::decodeCacheSource(const QString& source,
                                                                       int largestScaledSide) const {
    if (!isUsablePath(source)) {
        throw NativeExportServiceError::invalidInputPath();
    }
    CacheSource result;
    bool camera = false;
    try {
        camera = isCameraRawFile(source);
        if (!camera) {
            result.jpegData = readImageFile(source);
        }
    } catch (const ImageDecodingError&) {
        throw NativeExportServiceError::rawFilterUnavailable(source);
    }
    const auto* bytes = reinterpret_cast<const unsigned char*>(result.jpegData.constData());
    // For a camera file jpegData is still empty here, so the sniff sees no bytes; camera
    // short-circuits the test anyway.
    if (camera || sniffImageFormat(bytes, size_t(result.jpegData.size())) != ImageFileFormat::jpeg) {
        // Clearing the bytes keeps writeFullDefinitionFromSource from taking the lossless copy for
        // a non-JPEG source.
        result.jpegData.clear();
        result.picture = decodeNeutralPicture(source);
        if (result.picture.isNull()) {
            throw NativeExportServiceError::outputImageUnavailable(source);
        }
        result.fullSize = result.picture.size();
        return result;
    }
    ImageHeader header;
    try {
        header = readImageHeaderFromData(result.jpegData, ImageOrientation::upright);
    } catch (const ImageDecodingError&) {
        throw NativeExportServiceError::rawFilterUnavailable(source);
    }
    result.fullSize = QSize(header.width, header.height);
    const QSize box = scaledSizeToFit(header.width, header.height, largestScaledSide);
    try {
        result.picture = decodeImageData(result.jpegData, ImageOrientation::upright,
                                         ImageDecodeOptions{box.width(), box.height()});
    } catch (const ImageDecodingError&) {
        throw NativeExportServiceError::outputImageUnavailable(source);
    }
    return result;
}

void NativeExportService::writeScaledJPEG(const CacheSource& source, const QString& destination,
                                          double maximumPixelSize, double quality) const {
    if (!isUsablePath(destination)) {
        throw NativeExportServiceError::invalidInputPath();
    }
    prepareDestination(destination);
    // The target comes from fullSize, not from the decoded picture, so a reduced picture is
    // resampled to the size the full image would scale to.
    const QSize target = scaledSizeToFit(source.fullSize.width(), source.fullSize.height(), maximumPixelSize);
    // A zero-sized target, as from a zero full size, is refused before any pixels are touched.
    if (target.isEmpty()) {
        throw NativeExportServiceError::imageCreationFailed();
    }
    encodeTo(flattenOrFail(source.picture, target.width(), target.height()), destination, quality);
}

// Returns false when neither the full-size picture nor the JPEG's own bytes can be written,
// leaving the caller to export from the source file.
bool NativeExportService::writeFullDefinitionFromSource(const CacheSource& source, const QString& destination,
                                                        double quality) const {
    if (source.isFullSize()) {
        writeJPEG(source.picture, destination, quality);
        return true;
    }
    if (!source.jpegData.isEmpty() && losslessJPEGPlan(source.jpegData).route == LosslessJPEGRoute::copy) {
        // The reduced decode of these very bytes found every block coded.
        prepareDestination(destination);
        writeAll(source.jpegData, destination);
        return true;
    }
    return false;
}

void NativeExportService::exportFullDefinitionJPEG(const QString& source, const QString& destination,
                                                   double quality, LosslessJPEGTurn* workspace) const {
    if (!isUsablePath(source) || !isUsablePath(destination)) {
        throw NativeExportServiceError::invalidInputPath();
    }
    std::optional<LosslessJPEGTurn> own;
    // Without a workspace, one is made for this call alone. It lives until return, so the bytes it
    // hands out stay valid through writeAll.
    LosslessJPEGTurn& turn = workspace != nullptr ? *workspace : own.emplace();
    QByteArray data;
    try {
        if (!isCameraRawFile(source)) {
            data = turn.readFile(source);
        }
    } catch (const ImageDecodingError&) {
        throw NativeExportServiceError::rawFilterUnavailable(source);
    }
    // Camera raw files leave data empty and get a default plan, which reaches the re-encode unless
    // its route is copy or transform.
    const LosslessJPEGPlan plan = data.isEmpty() ? LosslessJPEGPlan{} : losslessJPEGPlan(data);
    LosslessJPEGTurn::Bytes lossless;
    // A copy also needs jpegCodesEveryBlock, so a file with uncoded blocks is re-encoded rather
    // than copied as it is.
    if (plan.route == LosslessJPEGRoute::copy && jpegCodesEveryBlock(data)) {
        lossless = {data.constData(), data.size()};
    } else if (plan.route == LosslessJPEGRoute::transform) {
        lossless = turn.turnUpright(data, plan.orientation);
    }
    if (lossless.isEmpty()) {
        data = QByteArray(); // the workspace's buffer is free for the next file again
        exportRAWToJPEG(source, destination, quality);
        return;
    }
    // The refusal comes before prepareDestination, so a refused export creates no folders.
    refuseWritingOverTheSource(source, destination);
    prepareDestination(destination);
    writeAll(lossless.data, lossless.size, destination);
}

// Returns empty rather than throwing on a wrong format or an encoder failure; encodeTo turns that
// into an error.
QByteArray NativeExportService::encodeJPEG(const QImage& rgb888, double quality) {
    if (rgb888.isNull() || rgb888.format() != QImage::Format_RGB888) {
        return {};
    }
    // Quality runs from 0 to 1 and is scaled to libjpeg's 1 to 100. For example 0.85 gives 85, 0
    // is raised to 1, and 1.2 is capped at 100.
    const int q = std::clamp(static_cast<int>(std::lround(quality * 100)), 1, 100);
    tjhandle handle = tjInitCompress();
    if (!handle) {
        return {};
    }
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // bytesPerLine is passed as the pitch, so padded rows are read correctly. Chroma is always
    // subsampled 4:2:0.
    const int rc = tjCompress2(handle, rgb888.constBits(), rgb888.width(), static_cast<int>(rgb888.bytesPerLine()),
                               rgb888.height(), TJPF_RGB, &buffer, &size, TJSAMP_420, q, 0);
    QByteArray bytes;
    if (rc == 0 && buffer && size > 0) {
        // The encoder's buffer is copied into the array and then freed, so the result owns its
        // bytes.
        bytes = QByteArray(reinterpret_cast<const char*>(buffer), static_cast<qsizetype>(size));
    }
    tjFree(buffer);
    tjDestroy(handle);
    return bytes;
}

void NativeExportService::exportRAWToJPEG(const QString& source, const QString& destination, double quality) const {
    if (!isUsablePath(source) || !isUsablePath(destination)) {
        throw NativeExportServiceError::invalidInputPath();
    }
    refuseWritingOverTheSource(source, destination);
    prepareDestination(destination);
    // The whole picture is decoded at full size; encodableSize then scales it down only if a side
    // exceeds the JPEG limit.
    QImage decoded = decodeNeutralPicture(source);
    if (decoded.isNull()) {
        throw NativeExportServiceError::outputImageUnavailable(source);
    }
    const QSize size = encodableSize(decoded.width(), decoded.height());
    encodeTo(flattenOrFail(std::move(decoded), size.width(), size.height()), destination, quality);
}

// This route performs no path check and no refusal of writing over a source; only the
// destination's folders are prepared.
void NativeExportService::writeJPEG(const QImage& image, const QString& destination, double quality) const {
    prepareDestination(destination);
    const QSize size = encodableSize(image.width(), image.height());
    encodeTo(flattenOrFail(image, size.width(), size.height()), destination, quality);
}

void NativeExportService::exportResizedJPEG(const QString& source, const QString& destination, double maximumPixelSize,
                                            double quality) const {
    if (!isUsablePath(source) || !isUsablePath(destination)) {
        throw NativeExportServiceError::invalidInputPath();
    }
    refuseWritingOverTheSource(source, destination);
    prepareDestination(destination);
    const QString& path = source;
    QImage decoded;
    QSize target;
    try {
        // Pixels as stored: the source is a cache file, whose pixels are already upright.
        constexpr ImageOrientation orientation = ImageOrientation::asStored;
        // Camera raw files are sized from their header and decoded straight from the file. Other
        // files are read once, and that one buffer serves both the header and the decode.
        if (isCameraRawFile(path)) {
            const ImageHeader header = readImageHeader(path, orientation);
            target = scaledSizeToFit(header.width, header.height, maximumPixelSize);
            if (target.isEmpty()) {
                throw NativeExportServiceError::imageCreationFailed();
            }
            decoded = decodeImageFile(path, orientation, ImageDecodeOptions{target.width(), target.height()});
        } else {
            const QByteArray data = readImageFile(path);
            const ImageHeader header = readImageHeaderFromData(data, orientation);
            target = scaledSizeToFit(header.width, header.height, maximumPixelSize);
            if (target.isEmpty()) {
                throw NativeExportServiceError::imageCreationFailed();
            }
            decoded = decodeImageData(data, orientation, ImageDecodeOptions{target.width(), target.height()});
        }
    } catch (const ImageDecodingError&) {
        throw NativeExportServiceError::imageCreationFailed();
    }
    encodeTo(flattenOrFail(std::move(decoded), target.width(), target.height()), destination, quality);
}

} // namespace tavrin
