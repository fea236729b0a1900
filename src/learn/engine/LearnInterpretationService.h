#pragma once

#include "core/DevelopAdjustments.h"
#include "learn/data/LearnDocument.h"
#include "learn/engine/LearnInterpretationError.h"
#include "learn/engine/MobileNetV3ModelService.h"
#include "rendering/NativeExportService.h"

#include <QImage>
#include <QSize>
#include <QString>
#include <QUrl>
#include <functional>

namespace tavrin {

class DevelopRenderService;

// Interprets pairs of an original RAW file and its edited export. It keeps no state between
// calls: everything it makes is returned or written as files. Every file it writes goes to a
// temporary name in the target's folder and is renamed into place, so a failure never leaves a
// half-written preview and never removes the previous one.
//
// The operations here are the image files of an interpretation: the two small comparison
// previews, scaled JPEGs, preview decoding, pixel sizes, and the interpreted preview rendered
// through the develop render service.
class LearnInterpretationService {
public:
    // Gives the interpretation root folder; with `create` it makes sure the folder exists. Must be
    // callable from any thread.
    using DirectoryProvider = std::function<QString(bool create)>;
    // Renders a RAW file into a full-size JPEG.
    using RawExport = std::function<void(const QUrl& source, const QUrl& destination)>;

    static constexpr double previewJPEGQuality = 0.92;

    // The render service must outlive the service and its copies. Without a provider the Learn
    // folder's "Interpretation" folder is used.
    explicit LearnInterpretationService(DevelopRenderService& developRenderService,
                                        DirectoryProvider interpretationDirectoryProvider = {});

    MobileNetV3ModelService mobileNetService;
    NativeExportService nativeExportService;
    DevelopRenderService* developRenderService;
    // Longest side of the two comparison previews, of the interpreted preview, and of the pixel
    // samples that the comparison analyses.
    int comparisonPreviewDimension = 256;
    int interpretedPreviewDimension = 1024;
    int analysisDimension = 96;
    DirectoryProvider interpretationDirectoryProvider;
    // Used instead of nativeExportService's RAW export when set (tests simulate a failing export).
    RawExport rawExportOverride;

    // Writes the comparison preview of one file, creating the destination's folder. An edited file
    // is scaled directly. An original is first exported at full size to a scratch JPEG
    // "source-<UUID>.jpg" beside the destination, which is scaled and removed; when that export or
    // its scaling fails, silently, the RAW file itself is decoded and scaled instead, and only a
    // failure of that is thrown. Throws FileSystemError for the folder and the codes of
    // writeResizedJPEG.
    void renderComparisonPreview(const QString& sourcePath, LearnFileType kind, const QString& destinationPath,
                                 int maximumSide) const;

    // Scales the picture of an image or RAW file to fit maximumSide (never enlarged: sides
    // round(s · w), at least 1), turned upright by its orientation, and writes it as an sRGB JPEG.
    // The destination's folder must exist. Throws codes 1 (decoding, with the source's path),
    // 2, 3 and 4 (with the destination's path).
    void writeResizedJPEG(const QString& sourcePath, const QString& destinationPath, int maximumSide,
                          double quality) const;

    // Decodes a preview file. Throws code 5.
    QImage loadPreviewImage(const QString& path) const;

    // The pixel size as stored. Throws code 11.
    QSize pixelDimensions(const QString& path) const;
    // The pixel size as displayed: width and height exchanged for orientations 5 to 8. For a RAW
    // file, the size its full-size export has. Throws code 12.
    QSize displayedPixelDimensions(const QString& path) const;

    // Renders the original at full resolution with the adjustments and the crop through the
    // render service, writes it scaled to interpretedPreviewDimension, and returns the size of the
    // cropped full-resolution render. Throws NativeExportServiceError (rawFilterUnavailable for a
    // file that cannot be opened), the passes' errors and the codes of writeInterpretedJPEG.
    QSize renderInterpretedPreview(const LearnFileRecord& original, const DevelopAdjustments& adjustments,
                                   const QString& destinationPath, const DevelopCropRect& crop) const;

    // The image scaled so that its longest side is at most maximumSide; unchanged when it already
    // fits (never enlarged).
    static QImage downscaled(const QImage& image, int maximumSide);

    // Writes the image as an sRGB JPEG of quality 0.92, creating the destination's folder. Throws
    // FileSystemError for the folder, codes 8, 9 and 10.
    void writeInterpretedJPEG(const QImage& image, const QString& destinationPath) const;

    // Removes a file, a link (never what it points to) or a folder with everything in it; every
    // failure is ignored.
    static void removeItemIfPresent(const QString& path);
};

} // namespace tavrin
