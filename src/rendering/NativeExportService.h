#pragma once

#include "rendering/ImageDecoding.h"
#include "rendering/LosslessJPEGTurn.h"
#include "rendering/NativeExportServiceError.h"

#include <QImage>
#include <QString>

namespace tavrin {

// Writes the JPEG files of the caches as 8-bit sRGB without alpha. Sources and destinations are
// local file paths; an empty one is refused (invalidInputPath) before anything on disk changes.
// No state: one instance may serve any number of threads at once. Each operation creates the
// destination's missing parent folders (file-system failures are thrown as FileSystemError) and
// writes the JPEG to a new file beside the destination that replaces it in one step once
// complete: the old file stays until then, and a failure leaves it untouched. Decoding,
// flattening and encoding failures are NativeExportServiceError; a failed write carries the
// system's reason. A destination that is the source file itself (by any path or link) is refused
// (Error, domain "TavrinApp", code 4).
class NativeExportService final {
public:
    static constexpr double defaultQuality = 0.9;
    // The longest side a JPEG file can hold.
    static constexpr int maximumJPEGSide = 65500;

    // Decodes a camera RAW file, or any ordinary image, at full resolution with as-shot white
    // balance and no adjustments, upright (the file's orientation applied), and writes it as a
    // JPEG. A file with a RAW extension or signature is read by the RAW decoder only. A picture
    // with a side longer than JPEG can hold (a panorama) is scaled down to fit, keeping its
    // aspect ratio.
    void exportRAWToJPEG(const QString& source, const QString& destination, double quality = defaultQuality) const;

    // Writes an already rendered image at its own size, scaled down like the above only when a
    // side is longer than JPEG can hold. A colour space other than sRGB (for example linear sRGB
    // of a float image) is converted.
    void writeJPEG(const QImage& image, const QString& destination, double quality = defaultQuality) const;

    // Writes an image file scaled down to fit maximumPixelSize (never enlarged), with the
    // pixels as stored (no orientation applied). quality is 0…1.
    void exportResizedJPEG(const QString& source, const QString& destination, double maximumPixelSize,
                           double quality) const;

    // An original decoded once for the cache files an import makes of it.
    struct CacheSource {
        // Upright: the whole picture, or for a JPEG a DCT-reduced one that still covers the
        // largest scaled file asked for.
        QImage picture;
        // The upright size of the whole picture.
        QSize fullSize;
        // A JPEG original's bytes; empty for other files.
        QByteArray jpegData;

        bool isFullSize() const { return picture.size() == fullSize; }
    };
    // Reads the original once and decodes it upright: a JPEG at the smallest DCT scale whose
    // picture covers `largestScaledSide` fitted to it, anything else (camera files included) at
    // full resolution. Fails like exportRAWToJPEG.
    CacheSource decodeCacheSource(const QString& source, int largestScaledSide) const;
    // Writes the source's picture scaled down to fit maximumPixelSize (never enlarged), like
    // exportResizedJPEG of the full-definition file would.
    void writeScaledJPEG(const CacheSource& source, const QString& destination, double maximumPixelSize,
                         double quality) const;
    // Writes the full-definition file when the source allows it without another decode: a full-size
    // picture is encoded, a JPEG that is upright already is copied as it is. False (nothing
    // written) when it needs exportFullDefinitionJPEG.
    bool writeFullDefinitionFromSource(const CacheSource& source, const QString& destination,
                                       double quality) const;
    // exportRAWToJPEG for an import's full-definition file, without a decode where a re-encode
    // would give the same picture: an upright baseline sRGB JPEG is copied byte for byte, one
    // whose orientation needs a turn is turned losslessly when its sides are whole coding blocks.
    // A caller that writes many files passes a workspace of its own, whose buffers then serve
    // every file instead of being allocated afresh for each.
    void exportFullDefinitionJPEG(const QString& source, const QString& destination,
                                  double quality = defaultQuality, LosslessJPEGTurn* workspace = nullptr) const;

    // Encodes an 8-bit RGB888 image into JPEG bytes; the writer behind the three operations.
    static QByteArray encodeJPEG(const QImage& rgb888, double quality);
};

} // namespace tavrin
