// Interpreting a pair: work items, the pair folder with its scratch folder, and the steps from the
// comparison previews to the assembled result.
#include "learn/engine/LearnInterpretationService.h"

#include "catalog/LibraryAsset.h"
#include "core/Error.h"
#include "core/Identifiers.h"
#include "learn/engine/LearnLightReading.h"
#include "rendering/DevelopRenderService.h"
#include "rendering/ImageDecoding.h"
#include "rendering/ImageResampler.h"
#include "rendering/NativeExportServiceError.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

#include <cerrno>
#include <new>
#include <sys/stat.h>
#include <utility>

namespace tavrin {

namespace {

// The name with control characters made visible, for an error text.
QString printableName(QString name) {
    // The name arrives as a copy and is changed in place. Every character of category
    // Other_Control, such as a newline, tab or NUL, becomes U+FFFD. Other characters, non-ASCII
    // letters included, stay as they are.
    for (QChar& c : name) {
        if (c.category() == QChar::Other_Control) {
            c = QChar::ReplacementCharacter;
        }
    }
    return name;
}

// Creates `path` and its parents; an existing folder is fine.
void createFolders(const QString& path) {
    // errno is cleared first because mkpath can fail without setting it. If errno is still 0 after
    // a failure, EIO is reported, so the error never carries a stale or zero errno.
    errno = 0;
    if (!QDir().mkpath(path)) {
        throw FileSystemError::fromErrno(QStringLiteral("Cannot create folder"), path, errno != 0 ? errno : EIO);
    }
}

// Creates one folder whose parent exists. An existing folder is fine; anything else there, a
// link included, is refused: following a link would put the pair's files outside the
// interpretation folder.
void createOwnFolder(const QString& path) {
    // mkdir and lstat take bytes, so the path is encoded once in the file-system encoding and used
    // for both calls.
    const QByteArray native = QFile::encodeName(path);
    // Only this one level is made, with mode 0755 before the process umask. A missing parent makes
    // mkdir fail with ENOENT, and that error is thrown below as it is.
    if (::mkdir(native.constData(), 0755) == 0) {
        return;
    }
    // errno is saved at once because lstat below may overwrite it.
    const int error = errno;
    struct stat info {};
    // lstat, unlike stat, looks at the entry itself, so a symbolic link to a folder is not taken
    // as a directory. If lstat itself fails, the mkdir error is thrown instead.
    if (error == EEXIST && ::lstat(native.constData(), &info) == 0) {
        if (S_ISDIR(info.st_mode)) {
            return;
        }
        // A plain file, a link or any other non-directory under the name is reported as ENOTDIR.
        throw FileSystemError::fromErrno(QStringLiteral("Cannot use as a folder"), path, ENOTDIR);
    }
    throw FileSystemError::fromErrno(QStringLiteral("Cannot create folder"), path, error);
}

// Removes the scratch folder however the interpretation ends.
class ScratchFolder {
public:
    explicit ScratchFolder(QString path) : path_(std::move(path)) {}
    // This destructor runs on a normal return and while unwinding from any throw in interpret, so
    // the scratch folder goes either way. removeItemIfPresent ignores every failure.
    ~ScratchFolder() { LearnInterpretationService::removeItemIfPresent(path_); }
    // Copying is deleted because two copies would each remove the same folder.
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

private:
    QString path_;
};

// A render scaled to a comparison preview's size and passed through the preview's JPEG, as the
// edit's preview is made: a JPEG's coarser colour moves the colour of fine detail, alike in both
// then. Throws code 2 when memory runs out.
QImage asComparisonPreview(const QImage& render, QSize previewSize) {
    try {
        // A null scaled image skips the encoder, which leaves `encoded` empty.
        const QImage scaled = flattenImage(render, previewSize.width(), previewSize.height());
        const QByteArray encoded = scaled.isNull() ? QByteArray()
                                                   : NativeExportService::encodeJPEG(
                                                         scaled, LearnInterpretationService::previewJPEGQuality);
        // An empty encoding, from a null scale or a failed encode, falls through to the throw
        // below.
        if (!encoded.isEmpty()) {
            // asStored keeps the decoded pixels in their encoded order, so the result has the
            // scaled render's layout and size.
            return decodeImageData(encoded, ImageOrientation::asStored);
        }
    } catch (const ImageDecodingError&) {
    } catch (const std::bad_alloc&) {
    }
    // A decoding error, running out of memory and an empty encoding all end in this one error.
    throw LearnInterpretationError::resizeContextUnavailable();
}

// A result of a pair, naming its files, started now.
LearnInterpretationResult resultNamingThePair(const LearnInterpretationWorkItem& item) {
    // Each call makes a fresh identifier, so interpreting the same pair twice gives two distinct
    // results. startedAt is taken at this call.
    LearnInterpretationResult result;
    result.id = makeUuid();
    result.pairCandidateID = item.pairCandidateID;
    result.startedAt = QDateTime::currentDateTimeUtc();
    result.editedFileID = item.edited.id;
    result.rawFileID = item.raw.id;
    result.editedFilePath = item.edited.filePath;
    result.rawFilePath = item.raw.filePath;
    result.editedFileName = item.edited.fileName;
    result.rawFileName = item.raw.fileName;
    return result;
}

} // namespace

// Records are indexed by id first, so each candidate costs a hash lookup rather than a scan of
// `files`. When two records share an id, QHash::insert keeps the later one.
QList<LearnInterpretationWorkItem> LearnInterpretationService::makeWorkItems(const QList<LearnFileRecord>& files,
                                                                             const QList<LearnPairCandidate>& candidates,
                                                                             const QSet<QUuid>& excluding) const {
    QHash<QUuid, LearnFileRecord> filesByID;
    filesByID.reserve(files.size());
    for (const LearnFileRecord& file : files) {
        filesByID.insert(file.id, file);
    }
    QList<LearnInterpretationWorkItem> items;
    // Candidates that yield no item are skipped without an error, so the list can be shorter than
    // `candidates`, but its order follows theirs.
    for (const LearnPairCandidate& candidate : candidates) {
        if (std::optional<LearnInterpretationWorkItem> item = makeWorkItem(filesByID, candidate, excluding)) {
            items.append(std::move(*item));
        }
    }
    return items;
}

std::optional<LearnInterpretationWorkItem> LearnInterpretationService::makeWorkItem(
    const QHash<QUuid, LearnFileRecord>& filesByID, const LearnPairCandidate& candidate, const QSet<QUuid>& excluding) {
    // Status and exclusion are checked before any lookup.
    if (candidate.status == LearnPairStatus::ignored || excluding.contains(candidate.id)) {
        return std::nullopt;
    }
    const std::optional<QUuid> originalID = candidate.originalFileID();
    if (!originalID) {
        return std::nullopt;
    }
    const auto original = filesByID.constFind(*originalID);
    const auto edited = filesByID.constFind(candidate.editedFileID);
    // A candidate whose original or edited file is not among `files` gives no item rather than
    // failing.
    if (original == filesByID.constEnd() || edited == filesByID.constEnd()) {
        return std::nullopt;
    }
    return LearnInterpretationWorkItem{candidate.id, *original, *edited};
}

QString LearnInterpretationService::pairFolderName(const QUuid& pairCandidateID, const QString& editedFileName) {
    // Only names that cannot be a single path component are refused. An empty name passes and
    // gives "<identifier>-".
    if (editedFileName == QLatin1String(".") || editedFileName == QLatin1String("..") ||
        editedFileName.contains(QLatin1Char('/')) || editedFileName.contains(QChar(0))) {
        throw FileSystemError(EINVAL, QStringLiteral("The edited file name \"%1\" cannot name a folder.")
                                          .arg(printableName(editedFileName)));
    }
    // The parts are joined and encoded before the length check because the limit counts bytes, not
    // characters.
    QByteArray name = QFile::encodeName(uuidText(pairCandidateID) + QLatin1Char('-') + editedFileName);
    if (name.size() > kMaximumFolderNameBytes) {
        // Cut before the character that would cross the limit: never between the bytes of one.
        qsizetype end = kMaximumFolderNameBytes;
        // UTF-8 continuation bytes look like 10xxxxxx, so masking with 0xC0 gives 0x80. `end`
        // starts at the first byte that would be dropped and walks back to that character's lead
        // byte. Example: if the character crossing the limit is three bytes starting at index 253,
        // bytes 255 and 254 are continuations and the walk stops at 253. The name then keeps 253
        // bytes, and that whole character is dropped.
        while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) {
            --end;
        }
        name.truncate(end);
    }
    // The cut bytes hold only whole characters, so decoding gives back a valid name.
    return QFile::decodeName(name);
}

LearnInterpretationResult LearnInterpretationService::interpret(const LearnInterpretationWorkItem& item,
                                                                const LearnInterpretationProgress& progress) const {
    // The total is always 1, and nothing is reported when no callback was given.
    const auto report = [&progress](LearnInterpretationPhase phase, qint64 current, const QString& label) {
        if (progress) {
            progress(phase, current, 1, label);
        }
    };

    // The provider is asked to create the root, and createFolders still makes sure the root and
    // its parents exist, throwing FileSystemError if not.
    const QString root = interpretationDirectoryProvider(true);
    createFolders(root);
    // pairFolderName may throw EINVAL here, before any pair folder exists.
    const QString pairFolder = QDir(root).filePath(pairFolderName(item.pairCandidateID, item.edited.fileName));
    // The root exists by now, so one level is enough. A pair folder left by an earlier run is
    // reused, and its previous interpreted preview stays until it is replaced.
    createOwnFolder(pairFolder);
    // A scratch folder left by an interrupted run (or anything in its place) goes first.
    const QString compareFolder = QDir(pairFolder).filePath(kCompareFolderName);
    removeItemIfPresent(compareFolder);
    createOwnFolder(compareFolder);
    // The guard is made only after the folder exists. From here on, any throw removes the scratch
    // folder while unwinding, but the pair folder stays.
    const ScratchFolder scratch(compareFolder);

    const QString rawPreviewPath = QDir(compareFolder).filePath(kRawPreviewFileName);
    const QString editedPreviewPath = QDir(compareFolder).filePath(kEditedPreviewFileName);
    // Only the interpreted preview sits directly in the pair folder, so it outlives the scratch
    // folder's removal.
    const QString interpretedPreviewPath = QDir(pairFolder).filePath(kInterpretedPreviewFileName);

    report(LearnInterpretationPhase::rendering, 0, QStringLiteral("Rendering ") + item.edited.fileName);
    // Both previews share one maximum side, so the original's and the edit's samples cover
    // comparable pixels.
    renderComparisonPreview(item.raw.filePath, LearnFileType::original, rawPreviewPath, comparisonPreviewDimension);
    renderComparisonPreview(item.edited.filePath, LearnFileType::edited, editedPreviewPath, comparisonPreviewDimension);
    const QImage rawPreview = loadPreviewImage(rawPreviewPath);
    const QImage editedPreview = loadPreviewImage(editedPreviewPath);

    // The stored sizes only go into the result. The displayed sizes, with orientation applied,
    // drive the crop search and the light reading.
    const QSize rawSize = pixelDimensions(item.raw.filePath);
    const QSize editedSize = pixelDimensions(item.edited.filePath);
    const QSize rawDisplayedSize = displayedPixelDimensions(item.raw.filePath);
    const QSize editedDisplayedSize = displayedPixelDimensions(item.edited.filePath);
    const DevelopCropRect crop = searchCrop(rawPreview, editedPreview, rawDisplayedSize, editedDisplayedSize);

    report(LearnInterpretationPhase::comparing, 1, QStringLiteral("Comparing ") + item.edited.fileName);
    // The comparison is built in steps. compare sets the score and difference, readEditedLight may
    // then set the three light shifts, and only after that is the estimate made. An estimate taken
    // earlier would miss the read light.
    LearnImageComparison comparison = compare(rawPreview, editedPreview, crop);
    // rawPreview.size() is passed so each trial render is scaled to exactly the comparison
    // preview's pixels, keeping its sample aligned with the crop.
    readEditedLight(item.raw.filePath, rawDisplayedSize, rawPreview.size(), editedPreview, crop, comparison);
    const LearnInterpretationAdjustmentEstimate estimate = adjustmentEstimationService.estimate(comparison);
    const DevelopAdjustments adjustments = adjustmentEstimationService.developAdjustments(estimate);
    // The adjustments feed only this render. The returned size is the cropped full-resolution size
    // stored in the result.
    const QSize cropPixels = renderInterpretedPreview(item.raw, adjustments, interpretedPreviewPath, crop);

    // Both times describe the moment the result is assembled, after the preview is written.
    LearnInterpretationResult result = resultNamingThePair(item);
    result.completedAt = QDateTime::currentDateTimeUtc();
    result.phase = LearnInterpretationPhase::ready;
    result.rawImageWidth = rawSize.width();
    result.rawImageHeight = rawSize.height();
    result.editedImageWidth = editedSize.width();
    result.editedImageHeight = editedSize.height();
    result.interpretedPreviewPath = interpretedPreviewPath;
    result.interpretedCropRect = crop;
    result.interpretedCropPixelWidth = cropPixels.width();
    result.interpretedCropPixelHeight = cropPixels.height();
    // The light shifts read into the comparison are not copied here; they reach the result through
    // `estimate` and its summary.
    result.comparisonScore = comparison.score;
    result.averageDifference = comparison.averageDifference;
    result.adjustmentEstimate = estimate;
    result.adjustmentSummary = adjustmentEstimationService.summary(estimate);
    return result;
}

bool LearnInterpretationService::isPairFileFailure(const std::exception_ptr& error) {
    // An empty pointer counts as no pair failure.
    if (!error) {
        return false;
    }
    try {
        // Rethrowing is the only way to examine the type held by an exception_ptr.
        std::rethrow_exception(error);
    } catch (const Error& failure) {
        using Code = LearnInterpretationError::Code;
        // Of the interpretation's own errors, only decoding and the two dimension failures are
        // counted. Any other code, such as running out of memory while resizing, returns false.
        if (failure.domain() == kInterpretationErrorDomain) {
            const auto code = static_cast<Code>(failure.code());
            return code == Code::imageDecodingFailed || code == Code::pixelDimensionsUnavailable ||
                   code == Code::displayedPixelDimensionsUnavailable;
        }
        if (failure.domain() == kNativeExportErrorDomain) {
            // An export error's code is one above its Case value, so the subtraction maps, for
            // example, code 1 back to the first Case.
            const auto errorCase = static_cast<NativeExportServiceError::Case>(failure.code() - 1);
            return errorCase == NativeExportServiceError::Case::rawFilterUnavailable ||
                   errorCase == NativeExportServiceError::Case::outputImageUnavailable;
        }
        // An Error of any other domain returns false, so only the listed cases let a job go on
        // with the next pair.
        return false;
    } catch (...) {
        return false;
    }
}

LearnInterpretationResult LearnInterpretationService::failedResult(const LearnInterpretationWorkItem& item,
                                                                   const QString& error) {
    LearnInterpretationResult result = resultNamingThePair(item);
    // completedAt copies startedAt, so a failed result spans no time. Every other field keeps its
    // default.
    result.completedAt = result.startedAt;
    result.phase = LearnInterpretationPhase::failed;
    // The error text takes the field that a ready result fills with the estimate's summary.
    result.adjustmentSummary = error;
    return result;
}

DevelopCropRect LearnInterpretationService::searchCrop(const QImage& originalPreview, const QImage& editedPreview,
                                                       QSize originalDisplayedSize, QSize editedDisplayedSize) const {
    // A new analysis object is made per call from analysisDimension, so nothing carries over
    // between calls.
    return LearnImageAnalysis(analysisDimension)
        .searchCrop(originalPreview, editedPreview, originalDisplayedSize, editedDisplayedSize);
}

LearnImageComparison LearnInterpretationService::compare(const QImage& originalPreview, const QImage& editedPreview,
                                                         const DevelopCropRect& crop) const {
    // The callback embeds the original's region before the edited image and scores the pair.
    // LearnImageAnalysis chooses which two images it passes.
    const auto similarity = [this](const QImage& originalRegion, const QImage& edited) {
        const Embedding region = mobileNetService.embedding(originalRegion);
        return MobileNetV3ModelService::similarityScore(region, mobileNetService.embedding(edited));
    };
    return LearnImageAnalysis(analysisDimension).compare(originalPreview, editedPreview, crop, similarity);
}

void LearnInterpretationService::readEditedLight(const QString& originalPath, QSize originalDisplayedSize,
                                                 QSize previewSize, const QImage& editedPreview,
                                                 const DevelopCropRect& crop, LearnImageComparison& comparison) const {
    // Only filePath is set. Every other asset field keeps its default for the renders.
    LibraryAsset asset;
    asset.filePath = originalPath;
    // Each trial starts from the default adjustments and changes only temperature, tint and
    // exposure, so trials differ in light alone.
    const auto renderAt = [&](const LearnLightSetting& setting, QSize maximumSize) {
        DevelopAdjustments adjustments = DevelopAdjustments::defaults();
        adjustments.temperatureOffsetK = setting.temperatureOffsetK;
        adjustments.tint = setting.tint;
        adjustments.exposureEV = setting.exposureEV;
        return developRenderService->renderImage(asset, adjustments, false, false, maximumSize);
    };
    // Each trial render takes the same scaling and JPEG round trip as the edit's preview before it
    // is sampled in the crop.
    const auto sampleOf = [&](const DevelopRenderResult& rendered) {
        return samplePixels(asComparisonPreview(rendered.image, previewSize), crop, analysisDimension);
    };
    // The picture's shape, so that its longer side decides the reduction.
    const QSize quickSize = scaledSizeToFit(originalDisplayedSize.width(), originalDisplayedSize.height(),
                                            lightReadingRenderDimension);
    // Half the full size: a file large enough is kept at half size, and rendered from that
    // without a reduction.
    const QSize finestSize(std::max(originalDisplayedSize.width() / 2, 1),
                           std::max(originalDisplayedSize.height() / 2, 1));
    // The flag starts false, so a finest request made before any quick render is rendered. Each
    // quick render resets it.
    bool quickIsFinest = false;
    const LearnOriginalRender render = [&](const LearnLightSetting& setting,
                                           LearnRenderDetail detail) -> std::optional<LearnPixelSample> {
        if (detail == LearnRenderDetail::quick) {
            const DevelopRenderResult rendered = renderAt(setting, quickSize);
            // Example: a 1024-wide quick render of a 6000-wide file gives 2048 < 6000, so a finer
            // render is still worth making. For an 1800-wide file, 2048 ≥ 1800, so the quick
            // render is already as fine as half size.
            quickIsFinest = rendered.width * 2 >= rendered.fullWidth;
            return sampleOf(rendered);
        }
        if (quickIsFinest) {
            // Returning nothing tells LearnLightReading that no finer sample exists, instead of
            // rendering the same detail twice.
            return std::nullopt;
        }
        return sampleOf(renderAt(setting, finestSize));
    };
    const std::optional<LearnLightSetting> light =
        LearnLightReading::read(render, samplePixels(editedPreview, std::nullopt, analysisDimension));
    // When no light can be read, the comparison keeps whatever shifts it had.
    if (light) {
        comparison.temperatureShiftK = light->temperatureOffsetK;
        comparison.tintShift = light->tint;
        comparison.exposureShiftEV = light->exposureEV;
    }
}

LearnPixelSample LearnInterpretationService::samplePixels(const QImage& image, const std::optional<DevelopCropRect>& crop,
                                                          int side) {
    // This and the static methods below forward unchanged to LearnImageAnalysis, so the analysis
    // can be reached through the service.
    return LearnImageAnalysis::samplePixels(image, crop, side);
}

double LearnInterpretationService::pixelSimilarity(const std::uint8_t* a, const std::uint8_t* b, std::size_t count) {
    return LearnImageAnalysis::pixelSimilarity(a, b, count);
}

LearnImageStatistics LearnInterpretationService::imageStatistics(const LearnPixelSample& sample) {
    return LearnImageAnalysis::imageStatistics(sample);
}

double LearnInterpretationService::darkestQuarterMean(const std::vector<double>& sortedLuma) {
    return LearnImageAnalysis::darkestQuarterMean(sortedLuma);
}

double LearnInterpretationService::brightestQuarterMean(const std::vector<double>& sortedLuma) {
    return LearnImageAnalysis::brightestQuarterMean(sortedLuma);
}

double LearnInterpretationService::edgeStrength(const std::uint8_t* bytes, std::size_t byteCount, int width, int height) {
    return LearnImageAnalysis::edgeStrength(bytes, byteCount, width, height);
}

LearnImageComparison LearnInterpretationService::compareStatistics(const LearnPixelSample& original,
                                                                   const LearnPixelSample& edited, double similarity) {
    return LearnImageAnalysis::compareStatistics(original, edited, similarity);
}

} // namespace tavrin
