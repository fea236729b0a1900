// The image files of an interpretation: comparison previews, scaled JPEGs, pixel sizes and the
// interpreted preview.
#include "learn/engine/LearnInterpretationService.h"

#include "catalog/LibraryAsset.h"
#include "catalog/StorageLayout.h"
#include "core/Identifiers.h"
#include "learn/engine/LearnFileWriter.h"
#include "rendering/DevelopRenderService.h"
#include "rendering/ImageDecoding.h"
#include "rendering/ImageResampler.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTransform>

#include <cerrno>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace tavrin {

namespace {

void createFolder(const QString& folder) {
    if (QFileInfo(folder).isDir()) {
        return;
    }
    errno = 0;
    if (!QDir().mkpath(folder) && !QFileInfo(folder).isDir()) {
        throw FileSystemError::fromErrno(QStringLiteral("Cannot create folder"), folder, errno != 0 ? errno : EIO);
    }
}

QString parentFolder(const QString& path) {
    return QFileInfo(path).absolutePath();
}

// The stored picture turned the way its EXIF orientation says it is displayed.
QImage upright(const QImage& image, int orientation) {
    switch (orientation) {
    case 2: return image.mirrored(true, false);
    case 3: return image.mirrored(true, true);
    case 4: return image.mirrored(false, true);
    case 5: return image.transformed(QTransform().rotate(90)).mirrored(true, false);
    case 6: return image.transformed(QTransform().rotate(90));
    case 7: return image.transformed(QTransform().rotate(270)).mirrored(true, false);
    case 8: return image.transformed(QTransform().rotate(270));
    default: return image;
    }
}

bool swapsSides(int orientation) {
    return orientation >= 5 && orientation <= 8;
}

// The header of the file's picture. A file the RAW decoder refuses (a picture saved under a
// camera file's name, a camera file it cannot open) is read by the image decoders, TIFF
// included. Throws the image decoders' ImageDecodingError.
ImageHeader readHeaderFallingBack(const QString& path) {
    try {
        return readImageHeader(path, ImageOrientation::asStored);
    } catch (const ImageDecodingError&) {
        if (!isCameraRawFile(path)) {
            throw;
        }
    }
    return readImageHeaderFromData(readImageFile(path), ImageOrientation::asStored);
}

// The file's picture decoded at no less than `box` (a large JPEG may come back DCT-scaled) with
// its header; the RAW decoder's refusal falls back to the image decoders as above. Throws
// ImageDecodingError.
QImage decodeForSize(const QString& path, int maximumSide, ImageHeader& header, QSize& target) {
    if (isCameraRawFile(path)) {
        try {
            header = readImageHeader(path, ImageOrientation::asStored);
            target = scaledSizeToFit(header.width, header.height, maximumSide);
            if (target.isEmpty()) {
                throw ImageDecodingError(QStringLiteral("No usable picture size."));
            }
            return decodeImageFile(path, ImageOrientation::asStored, ImageDecodeOptions{target.width(), target.height()});
        } catch (const ImageDecodingError&) {
            // The image decoders below decide.
        }
    }
    const QByteArray data = readImageFile(path);
    header = readImageHeaderFromData(data, ImageOrientation::asStored);
    target = scaledSizeToFit(header.width, header.height, maximumSide);
    if (target.isEmpty()) {
        throw ImageDecodingError(QStringLiteral("No usable picture size."));
    }
    return decodeImageData(data, ImageOrientation::asStored, ImageDecodeOptions{target.width(), target.height()});
}

using PathError = LearnInterpretationError (*)(const QString& path);

// Encodes 8-bit RGB pixels as a JPEG and writes it in place of the destination. A temporary file
// that cannot be made fails with `creationFailed`, anything after that with `finalizationFailed`.
void writeJPEGFile(const QImage& rgb, const QString& destinationPath, double quality, PathError creationFailed,
                   PathError finalizationFailed) {
    const QByteArray bytes = NativeExportService::encodeJPEG(rgb, quality);
    if (bytes.isEmpty()) {
        throw finalizationFailed(destinationPath);
    }
    try {
        LearnFileWriter::write(destinationPath, bytes);
    } catch (const LearnFileWriter::WriteError& error) {
        throw (error.stage() == LearnFileWriter::Stage::creation ? creationFailed : finalizationFailed)(destinationPath);
    }
}

void removeTree(const QByteArray& native) {
    struct stat info {};
    if (::lstat(native.constData(), &info) != 0) {
        return;
    }
    if (S_ISDIR(info.st_mode)) {
        const QDir dir(QFile::decodeName(native));
        const QStringList entries =
            dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        for (const QString& entry : entries) {
            removeTree(native + '/' + QFile::encodeName(entry));
        }
        ::rmdir(native.constData());
        return;
    }
    ::unlink(native.constData());
}

} // namespace

LearnInterpretationService::LearnInterpretationService(DevelopRenderService& renderService,
                                                       DirectoryProvider directoryProvider)
    : developRenderService(&renderService), interpretationDirectoryProvider(std::move(directoryProvider)) {
    if (!interpretationDirectoryProvider) {
        interpretationDirectoryProvider = [](bool create) { return learnInterpretationDirectory(create); };
    }
}

void LearnInterpretationService::renderComparisonPreview(const QString& sourcePath, LearnFileType kind,
                                                         const QString& destinationPath, int maximumSide) const {
    const QString folder = parentFolder(destinationPath);
    createFolder(folder);
    // Files are decoded at the smallest size the preview needs (a RAW file at half size, without
    // demosaicing, a large JPEG DCT-scaled) rather than at full size first: scaled down to the
    // preview, both give the same picture. An original RAW file goes through the render service
    // (as-shot balance, no adjustments), which keeps its decode for the interpreted preview.
    bool camera = false;
    try {
        camera = kind == LearnFileType::original && isCameraRawFile(sourcePath);
    } catch (const ImageDecodingError&) {
    }
    if (camera) {
        try {
            writeRenderedOriginalPreview(sourcePath, destinationPath, maximumSide);
            return;
        } catch (const std::exception&) {
            // Dropped: the file itself is scaled through the image decoders below, and only their
            // failure is reported.
        }
    }
    writeResizedJPEG(sourcePath, destinationPath, maximumSide, previewJPEGQuality);
}

void LearnInterpretationService::writeRenderedOriginalPreview(const QString& sourcePath,
                                                              const QString& destinationPath, int maximumSide) const {
    LibraryAsset asset;
    asset.filePath = sourcePath;
    QImage scaled;
    try {
        const DevelopRenderResult render =
            developRenderService->renderImage(asset, DevelopAdjustments::defaults(), /*isShowingOriginalRender=*/true,
                                              false, QSize(maximumSide, maximumSide));
        scaled = downscaled(render.image, maximumSide);
    } catch (const NativeExportServiceError&) {
        throw LearnInterpretationError::imageDecodingFailed(sourcePath);
    } catch (const std::bad_alloc&) {
        throw LearnInterpretationError::imageDecodingFailed(sourcePath);
    }
    QImage flat;
    try {
        flat = scaled.isNull() ? QImage() : flattenImage(scaled, scaled.width(), scaled.height());
    } catch (const std::bad_alloc&) {
        throw LearnInterpretationError::resizeContextUnavailable();
    }
    if (flat.isNull()) {
        throw LearnInterpretationError::resizeContextUnavailable();
    }
    writeJPEGFile(flat, destinationPath, previewJPEGQuality, &LearnInterpretationError::jpegDestinationUnavailable,
                  &LearnInterpretationError::jpegFinalizationFailed);
}

void LearnInterpretationService::writeResizedJPEG(const QString& sourcePath, const QString& destinationPath,
                                                  int maximumSide, double quality) const {
    ImageHeader header;
    QSize target;
    QImage decoded;
    try {
        decoded = decodeForSize(sourcePath, maximumSide, header, target);
    } catch (const ImageDecodingError&) {
        throw LearnInterpretationError::imageDecodingFailed(sourcePath);
    } catch (const std::bad_alloc&) {
        throw LearnInterpretationError::imageDecodingFailed(sourcePath);
    }
    if (decoded.isNull()) {
        throw LearnInterpretationError::imageDecodingFailed(sourcePath);
    }
    QImage scaled;
    try {
        // Turned after scaling: the small picture is cheaper to turn.
        scaled = upright(flattenImage(decoded, target.width(), target.height()), header.orientation);
    } catch (const std::bad_alloc&) {
        throw LearnInterpretationError::resizeContextUnavailable();
    }
    if (scaled.isNull()) {
        throw LearnInterpretationError::resizeContextUnavailable();
    }
    writeJPEGFile(scaled, destinationPath, quality, &LearnInterpretationError::jpegDestinationUnavailable,
                  &LearnInterpretationError::jpegFinalizationFailed);
}

QImage LearnInterpretationService::loadPreviewImage(const QString& path) const {
    QImage image;
    try {
        image = decodeImageFile(path, ImageOrientation::asStored);
    } catch (const ImageDecodingError&) {
        throw LearnInterpretationError::previewDecodingFailed(path);
    } catch (const std::bad_alloc&) {
        throw LearnInterpretationError::previewDecodingFailed(path);
    }
    if (image.isNull()) {
        throw LearnInterpretationError::previewDecodingFailed(path);
    }
    return image;
}

QSize LearnInterpretationService::pixelDimensions(const QString& path) const {
    ImageHeader header;
    try {
        header = readHeaderFallingBack(path);
    } catch (const ImageDecodingError&) {
        throw LearnInterpretationError::pixelDimensionsUnavailable(path);
    }
    if (header.width < 1 || header.height < 1) {
        throw LearnInterpretationError::pixelDimensionsUnavailable(path);
    }
    return QSize(header.width, header.height);
}

QSize LearnInterpretationService::displayedPixelDimensions(const QString& path) const {
    ImageHeader header;
    try {
        header = readHeaderFallingBack(path);
    } catch (const ImageDecodingError&) {
        throw LearnInterpretationError::displayedPixelDimensionsUnavailable(path);
    }
    if (header.width < 1 || header.height < 1) {
        throw LearnInterpretationError::displayedPixelDimensionsUnavailable(path);
    }
    return swapsSides(header.orientation) ? QSize(header.height, header.width) : QSize(header.width, header.height);
}

QSize LearnInterpretationService::renderInterpretedPreview(const LearnFileRecord& original,
                                                           const DevelopAdjustments& adjustments,
                                                           const QString& destinationPath,
                                                           const DevelopCropRect& crop) const {
    LibraryAsset asset;
    asset.id = original.id;
    asset.filePath = original.filePath;
    asset.fileName = original.fileName;
    DevelopAdjustments cropped = adjustments;
    cropped.cropRect = crop;
    // As-shot white balance moved by the offsets, the passes, then straighten and crop, rendered
    // at the size the preview needs; the crop's size is that of the full-resolution render.
    const DevelopRenderResult render = developRenderService->renderImage(
        asset, cropped, false, false, QSize(interpretedPreviewDimension, interpretedPreviewDimension));
    const QSize cropSize(std::max(render.fullWidth, 0), std::max(render.fullHeight, 0));
    QImage scaled;
    try {
        scaled = downscaled(render.image, interpretedPreviewDimension);
    } catch (const std::bad_alloc&) {
        throw LearnInterpretationError::interpretedRenderFailed();
    }
    writeInterpretedJPEG(scaled, destinationPath);
    return cropSize;
}

QImage LearnInterpretationService::downscaled(const QImage& image, int maximumSide) {
    const int longest = std::max(image.width(), image.height());
    if (longest <= 0 || maximumSide >= longest) {
        return image;
    }
    const QSize target = scaledSizeToFit(image.width(), image.height(), maximumSide);
    if (target.isEmpty()) {
        return image;
    }
    return resampleImage(image, target.width(), target.height());
}

void LearnInterpretationService::writeInterpretedJPEG(const QImage& image, const QString& destinationPath) const {
    createFolder(parentFolder(destinationPath));
    QImage flat;
    try {
        flat = image.isNull() ? QImage() : flattenImage(image, image.width(), image.height());
    } catch (const std::bad_alloc&) {
        throw LearnInterpretationError::interpretedRenderFailed();
    }
    if (flat.isNull()) {
        throw LearnInterpretationError::interpretedRenderFailed();
    }
    writeJPEGFile(flat, destinationPath, previewJPEGQuality, &LearnInterpretationError::interpretedDestinationUnavailable,
                  &LearnInterpretationError::interpretedFinalizationFailed);
}

void LearnInterpretationService::removeItemIfPresent(const QString& path) {
    if (path.isEmpty()) {
        return;
    }
    removeTree(QFile::encodeName(path));
}

} // namespace tavrin
