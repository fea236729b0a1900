#pragma once

#include "core/DevelopAdjustments.h"
#include "learn/data/LearnDocument.h"
#include "learn/data/LearnInterpretationResult.h"
#include "learn/engine/AdjustmentEstimationService.h"
#include "learn/engine/LearnImageAnalysis.h"
#include "learn/engine/LearnInterpretationError.h"
#include "learn/engine/MobileNetV3ModelService.h"
#include "rendering/NativeExportService.h"

#include <QHash>
#include <QImage>
#include <QList>
#include <QSet>
#include <QSize>
#include <QString>
#include <QUuid>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <vector>

namespace tavrin {

class DevelopRenderService;

// Receives the phase of an interpretation and its (current, total, label), on the interpreting
// thread.
using LearnInterpretationProgress =
    std::function<void(LearnInterpretationPhase phase, qint64 current, qint64 total, const QString& label)>;

// What the Learn store needs of an interpretation service, so that tests can hand it another.
class LearnInterpretationServiceProviding {
public:
    virtual ~LearnInterpretationServiceProviding() = default;

    // The work items of the candidates, in candidate order; never fails.
    virtual QList<LearnInterpretationWorkItem> makeWorkItems(const QList<LearnFileRecord>& files,
                                                             const QList<LearnPairCandidate>& candidates,
                                                             const QSet<QUuid>& excluding) const = 0;
    // Interprets one pair synchronously; returns once its interpreted preview is written.
    virtual LearnInterpretationResult interpret(const LearnInterpretationWorkItem& item,
                                                const LearnInterpretationProgress& progress = {}) const = 0;
};

// Interprets pairs of an original RAW file and its edited export. It keeps no state between
// calls: everything it makes is returned or written as files. Every file it writes goes to a
// temporary name in the target's folder and is renamed into place, so a failure never leaves a
// half-written preview and never removes the previous one.
//
// Everything lives under the interpretation folder R: each pair has its folder
// R/<candidate identifier>-<edited file name>/ holding "interpreted-preview.jpg", and, only while
// one interpretation runs, the scratch folder "compare" with the two comparison previews.
class LearnInterpretationService : public LearnInterpretationServiceProviding {
public:
    // Gives the interpretation root folder; with `create` it makes sure the folder exists. Must be
    // callable from any thread.
    using DirectoryProvider = std::function<QString(bool create)>;

    static constexpr double previewJPEGQuality = 0.92;

    // The render service must outlive the service and its copies. Without a provider the Learn
    // folder's "Interpretation" folder is used.
    explicit LearnInterpretationService(DevelopRenderService& developRenderService,
                                        DirectoryProvider interpretationDirectoryProvider = {});

    static inline const QString kCompareFolderName = QStringLiteral("compare");
    static inline const QString kRawPreviewFileName = QStringLiteral("raw-preview.jpg");
    static inline const QString kEditedPreviewFileName = QStringLiteral("edited-preview.jpg");
    static inline const QString kInterpretedPreviewFileName = QStringLiteral("interpreted-preview.jpg");
    // The longest folder name, in bytes, that Linux file systems take.
    static constexpr int kMaximumFolderNameBytes = 255;

    MobileNetV3ModelService mobileNetService;
    NativeExportService nativeExportService;
    DevelopRenderService* developRenderService;
    AdjustmentEstimationService adjustmentEstimationService;
    // Longest side of the two comparison previews, of the interpreted preview, and of the pixel
    // samples that the comparison analyses.
    int comparisonPreviewDimension = 256;
    int interpretedPreviewDimension = 1024;
    // Longest side the original is rendered at for reading the edit's light, before it is scaled
    // to the comparison preview's size: large enough that the scaling, not the render's own
    // reduction of the decode, averages most of what the preview's pixels hold, as in the edit's
    // preview (a reduction before the look mixes light the look would have rolled off apart).
    int lightReadingRenderDimension = 1024;
    int analysisDimension = 96;
    DirectoryProvider interpretationDirectoryProvider;

    // --- The pipeline ---

    // One work item per usable candidate, in candidate order. A candidate gives none when it is
    // ignored, when its identifier is in `excluding`, when it has no original (the selected one
    // wins over the best match), or when its original's or edited file's record is missing.
    QList<LearnInterpretationWorkItem> makeWorkItems(const QList<LearnFileRecord>& files,
                                                     const QList<LearnPairCandidate>& candidates,
                                                     const QSet<QUuid>& excluding) const override;
    static std::optional<LearnInterpretationWorkItem> makeWorkItem(const QHash<QUuid, LearnFileRecord>& filesByID,
                                                                   const LearnPairCandidate& candidate,
                                                                   const QSet<QUuid>& excluding);

    // Interprets one pair: comparison previews in the pair's scratch folder, the crop search, the
    // comparison with the edit's light read against renders of the original (readEditedLight),
    // the estimate, and the pair's interpreted preview. Reports `rendering` (0 of 1)
    // and `comparing` (1 of 1). The scratch folder is removed however it ends. Throws the errors of
    // the folder provider, FileSystemError (folders, an edited file name that cannot name a
    // folder), LearnInterpretationError, NativeExportServiceError, the render passes' errors and
    // the embedding errors.
    LearnInterpretationResult interpret(const LearnInterpretationWorkItem& item,
                                        const LearnInterpretationProgress& progress = {}) const override;

    // Whether a failure of `interpret` comes from the pair's own files (an original or an edit
    // that is missing, unreadable or damaged) rather than from the interpretation folder or the
    // machine: such a pair gets a failed result and a job goes on with the next pair.
    static bool isPairFileFailure(const std::exception_ptr& error);
    // The result of a pair that could not be interpreted: phase `failed`, the two files, no
    // preview and no estimate; the error's description stands as its summary.
    static LearnInterpretationResult failedResult(const LearnInterpretationWorkItem& item, const QString& error);

    // "<identifier>-<edited file name>", cut to at most 255 bytes (UTF-8, never inside a
    // character). Throws FileSystemError (EINVAL) for a name that is not a file name: one holding
    // "/" or NUL, or "." or "..".
    static QString pairFolderName(const QUuid& pairCandidateID, const QString& editedFileName);

    // --- Crop search and comparison, on samples of at most analysisDimension pixels a side ---

    // The region of the original preview that the edit shows, from the two files' displayed
    // sizes; the full frame when the sizes are unusable or equal. Throws codes 6 and 7.
    DevelopCropRect searchCrop(const QImage& originalPreview, const QImage& editedPreview, QSize originalDisplayedSize,
                               QSize editedDisplayedSize) const;
    // Compares the crop's region of the original preview with the edited preview; their
    // similarity is the score of their embeddings (the region embedded first). Throws codes 6
    // and 7 and the embedding errors.
    LearnImageComparison compare(const QImage& originalPreview, const QImage& editedPreview,
                                 const DevelopCropRect& crop) const;
    // Reads the edit's white balance and exposure against renders of the original (of
    // `originalDisplayedSize` at full size) at trial settings (LearnLightReading), each scaled to
    // `previewSize` and sampled in the crop as the comparison samples the original's preview,
    // and sets them as the comparison's temperatureShiftK, tintShift and exposureShiftEV; leaves
    // the comparison as it is when they cannot be read. Throws the render service's errors and
    // code 2.
    void readEditedLight(const QString& originalPath, QSize originalDisplayedSize, QSize previewSize,
                         const QImage& editedPreview, const DevelopCropRect& crop,
                         LearnImageComparison& comparison) const;
    static LearnPixelSample samplePixels(const QImage& image, const std::optional<DevelopCropRect>& crop, int side);
    static double pixelSimilarity(const std::uint8_t* a, const std::uint8_t* b, std::size_t count);
    static LearnImageStatistics imageStatistics(const LearnPixelSample& sample);
    static double darkestQuarterMean(const std::vector<double>& sortedLuma);
    static double brightestQuarterMean(const std::vector<double>& sortedLuma);
    static double edgeStrength(const std::uint8_t* bytes, std::size_t byteCount, int width, int height);
    static LearnImageComparison compareStatistics(const LearnPixelSample& original, const LearnPixelSample& edited,
                                                  double similarity);

    // --- Image files ---

    // Writes the comparison preview of one file, creating the destination's folder: the file
    // decoded at the smallest size the preview needs, without adjustments at its as-shot balance,
    // and scaled; an original RAW file through the render service, which keeps the decode for
    // the interpreted preview. Throws FileSystemError for the folder and the codes of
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

    // The pixel size as stored; for a file the RAW decoder refuses, the size the image decoders
    // read. Throws code 11.
    QSize pixelDimensions(const QString& path) const;
    // The pixel size as displayed: width and height exchanged for orientations 5 to 8. For a RAW
    // file, the size its full-size export has; the image decoders' as above. Throws code 12.
    QSize displayedPixelDimensions(const QString& path) const;

    // Renders the original with the adjustments and the crop through the render service at the
    // size of the preview (from a half-size decode when the file is large enough), writes it
    // scaled to interpretedPreviewDimension, and returns the size the cropped full-resolution
    // render has. Throws NativeExportServiceError (rawFilterUnavailable for a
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

private:
    // An original RAW file's comparison preview through the render service. Throws codes 1
    // (the render), 2, 3 and 4.
    void writeRenderedOriginalPreview(const QString& sourcePath, const QString& destinationPath,
                                      int maximumSide) const;
};

} // namespace tavrin
