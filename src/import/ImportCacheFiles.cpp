// The cache files of one asset: its thumbnail, preview and full-definition JPEGs, each decode
// within the service's budget of decoded bytes.
#include "import/ImportService.h"

#include "catalog/StorageLayout.h"
#include "core/Error.h"
#include "import/DecodeBudget.h"
#include "rendering/ImageDecoding.h"

#include <QFile>
#include <QRandomGenerator>
#include <algorithm>
#include <cerrno>
#include <cstdio>

namespace tavrin {

void ImportService::writeFullDefinition(const LibraryAsset& asset, LosslessJPEGTurn* workspace) const {
    const QString target = fullDefinitionFilePath(asset, true);
    QString stem = target;
    stem.chop(4); // ".jpg"
    const QString temporary = fullDefinitionTemporaryFilePath(
        stem + QStringLiteral(".") + QString::number(QRandomGenerator::global()->generate64(), 16) +
        QStringLiteral(".jpg"));
    try {
        {
            // A lossless turn holds the coded blocks of the picture (the turned ones are made a
            // strip at a time) and the two files' bytes: about what a decode takes.
            DecodeBudget::Hold decoding(*decodeBudget_, estimatedDecodeBytes(asset.filePath));
            nativeExportService_->exportFullDefinitionJPEG(asset.filePath, temporary, cacheJPEGQuality, workspace);
        }
        if (std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(target).constData()) != 0) {
            const int error = errno;
            throw FileSystemError::fromErrno(QStringLiteral("Cannot move into place"), target, error);
        }
    } catch (...) {
        QFile::remove(temporary);
        throw;
    }
}

LibraryAsset ImportService::generatePreviews(const LibraryAsset& asset) const { return makeCacheFiles(asset, nullptr); }

void ImportService::setEditedAssetRendering(EditedAssetRendering rendering) {
    editedAssetRendering_ = std::move(rendering);
}

LibraryAsset ImportService::makeCacheFiles(const LibraryAsset& asset, bool* fullDefinitionLeft) const {
    const QString thumbnail = thumbnailFilePath(asset);
    const QString preview = previewFilePath(asset);
    if (editedAssetRendering_.storedEdit && editedAssetRendering_.render) {
        // A re-imported photo that was edited keeps its edited look in all three files.
        if (const std::optional<DevelopAdjustments> edit = editedAssetRendering_.storedEdit(asset.id)) {
            {
                DecodeBudget::Hold decoding(*decodeBudget_, estimatedDecodeBytes(asset.filePath));
                editedAssetRendering_.render(asset, *edit);
            }
            if (fullDefinitionLeft != nullptr) {
                *fullDefinitionLeft = false;
            }
            LibraryAsset result = asset;
            result.thumbnailPath = thumbnail;
            result.previewPath = preview;
            return result;
        }
    }
    const QString fullDefinition = fullDefinitionFilePath(asset, true);
    // Each file is written under its temporary name, and the three are moved over the earlier
    // files only once all are complete: an original that cannot be read leaves no cache file
    // behind, and the files of an asset imported before stay as they were. The names are this
    // call's own ("<id>-fd.<random>.tmp.jpg"); a kill leaves them to the start-up sweep.
    const QString targets[] = {fullDefinition, preview, thumbnail};
    const QString unique = QStringLiteral(".") + QString::number(QRandomGenerator::global()->generate64(), 16);
    QString temporaries[3];
    for (int i = 0; i < 3; ++i) {
        QString stem = targets[i];
        stem.chop(4); // ".jpg"
        temporaries[i] = fullDefinitionTemporaryFilePath(stem + unique + QStringLiteral(".jpg"));
    }
    const auto removeTemporaries = [&] {
        for (const QString& temporary : temporaries) {
            QFile::remove(temporary);
        }
    };
    bool fullDefinitionWritten = false;
    QSize decodedSize;
    try {
        {
            // The decoded picture lives only while its files are made. One decode serves all
            // three: a JPEG's is DCT-reduced to the preview's size, and its full definition is
            // then its own bytes, or left for a decode or a turn of its own.
            DecodeBudget::Hold decoding(*decodeBudget_, estimatedDecodeBytes(asset.filePath));
            const NativeExportService::CacheSource source =
                nativeExportService_->decodeCacheSource(asset.filePath, previewMaximumPixelSize);
            decodedSize = source.fullSize;
            nativeExportService_->writeScaledJPEG(source, temporaries[1], previewMaximumPixelSize, cacheJPEGQuality);
            nativeExportService_->writeScaledJPEG(source, temporaries[2], thumbnailMaximumPixelSize,
                                                  cacheJPEGQuality);
            fullDefinitionWritten =
                nativeExportService_->writeFullDefinitionFromSource(source, temporaries[0], cacheJPEGQuality);
        }
        if (!fullDefinitionWritten && fullDefinitionLeft == nullptr) {
            DecodeBudget::Hold decoding(*decodeBudget_, estimatedDecodeBytes(asset.filePath));
            nativeExportService_->exportFullDefinitionJPEG(asset.filePath, temporaries[0], cacheJPEGQuality);
            fullDefinitionWritten = true;
        }
        for (int i = fullDefinitionWritten ? 0 : 1; i < 3; ++i) {
            // rename() replaces the earlier file in one step.
            if (std::rename(QFile::encodeName(temporaries[i]).constData(), QFile::encodeName(targets[i]).constData()) !=
                0) {
                const int error = errno;
                throw FileSystemError::fromErrno(QStringLiteral("Cannot move into place"), targets[i], error);
            }
        }
    } catch (...) {
        removeTemporaries();
        throw;
    }
    if (fullDefinitionLeft != nullptr) {
        *fullDefinitionLeft = !fullDefinitionWritten;
    }
    LibraryAsset result = asset;
    result.thumbnailPath = thumbnail;
    result.previewPath = preview;
    // The size the picture decoded at, which the cache files have: a header can lie (a HEIC's
    // 'ispe' box) or be unreadable (a damaged file whose metadata gave no size).
    if (!decodedSize.isEmpty()) {
        result.width = decodedSize.width();
        result.height = decodedSize.height();
    }
    return result;
}

qint64 ImportService::estimatedDecodeBytes(const QString& filePath) {
    // Measured peaks per pixel: a camera file holds LibRaw's sensor data and 16-bit picture beside
    // the 8-bit result; any other file its compressed bytes and the 8-bit result.
    constexpr qint64 cameraBytesPerPixel = 18;
    constexpr qint64 ordinaryBytesPerPixel = 4;
    try {
        // The header of an ordinary image lies in its first bytes: reading the whole file for it
        // would cost as much as the read that decodes it. A header that reaches further (or a
        // camera file) takes the full road.
        std::optional<ImageHeader> head;
        QFile file(filePath);
        if (!isCameraRawFile(filePath) && file.open(QIODevice::ReadOnly)) {
            try {
                head = readImageHeaderFromData(file.read(qint64(1) << 20), ImageOrientation::asStored);
            } catch (const ImageDecodingError&) {
            }
        }
        const ImageHeader header = head ? *head : readImageHeader(filePath, ImageOrientation::asStored);
        const qint64 pixels = qint64(std::max(header.width, 0)) * std::max(header.height, 0);
        return pixels * (header.format == ImageFileFormat::raw ? cameraBytesPerPixel : ordinaryBytesPerPixel);
    } catch (...) {
        return 0;
    }
}

} // namespace tavrin
