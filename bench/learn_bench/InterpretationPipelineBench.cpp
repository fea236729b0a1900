// Interpretation figures of learn_bench: one pair of a generated 24-megapixel DNG (6000 × 4000
// Bayer mosaic) and a 6000 × 4000 JPEG edit of it (its full-size export, brightened), with the
// grey-level fallback embedding (no network ships).
//
//   interpret_pair_24mp_ms: the whole interpretation, as the Learn store runs it.
//   interpret_step_<step>_ms: its steps run one by one in the same order: the RAW comparison
//     preview (the RAW decoded at half size, scaled to 256), the edited comparison preview,
//     decoding both previews, the four pixel-size reads, the crop search, the comparison (two
//     embeddings and the statistics), the reading of the edit's white balance and exposure
//     against renders of the original (quick ones, then the finest the half-size decode gives),
//     the estimate with its develop adjustments, and the interpreted preview (rendered with the
//     adjustments and crop from the kept half-size decode at about 1,024 pixels, scaled and
//     written).
// Each run has a new render service, as with a new pair each time; within a run it keeps the
// original's decode from the comparison preview for the interpreted preview, as the application's
// does.
#include "LearnBenchFigures.h"

#include "catalog/StorageLayout.h"
#include "core/Identifiers.h"
#include "fixtures/ImageFixtures.h"
#include "learn/engine/LearnInterpretationService.h"
#include "learn/engine/LearnEngineTestSupport.h"
#include "rendering/DevelopRenderService.h"
#include "rendering/ImageDecoding.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace tavrin::bench {

namespace {

// The picture a photographer's edit might be: brighter, a little warmer.
QImage brightened(const QImage& source) {
    QImage image = source.convertToFormat(QImage::Format_RGB888);
    for (int y = 0; y < image.height(); ++y) {
        uchar* line = image.scanLine(y);
        for (int x = 0; x < image.width() * 3; x += 3) {
            line[x] = static_cast<uchar>(std::min(255, line[x] * 9 / 8 + 6));
            line[x + 1] = static_cast<uchar>(std::min(255, line[x + 1] * 9 / 8));
            line[x + 2] = static_cast<uchar>(std::min(255, line[x + 2] * 17 / 16));
        }
    }
    return image;
}

} // namespace

void runInterpretationPipelineFigures(const LearnBenchOptions& options) {
    QTemporaryDir dir;
    const test::EmbeddingResources resources(dir.filePath(QStringLiteral("resources")));

    const QString rawPath = dir.filePath(QStringLiteral("IMG_0001.dng"));
    const QString editedPath = dir.filePath(QStringLiteral("IMG_0001-edit.jpg"));
    if (!fixtures::writeDNG(rawPath, 6000, 4000, fixtures::DNGKind::bayerRGGB)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(rawPath));
        return;
    }
    auto renderService = std::make_unique<DevelopRenderService>();
    const QString root = dir.filePath(QStringLiteral("Interpretation"));
    LearnInterpretationService service(*renderService, [&root](bool create) {
        if (create) {
            QDir().mkpath(root);
        }
        return root;
    });
    {
        const QString exported = dir.filePath(QStringLiteral("export.jpg"));
        service.nativeExportService.exportRAWToJPEG(rawPath, exported);
        const QImage edit = brightened(decodeImageFile(exported, ImageOrientation::asStored));
        QFile::remove(exported);
        if (edit.size() != QSize(6000, 4000) || !fixtures::writeJPEG(editedPath, edit, 0, 92)) {
            std::fprintf(stderr, "cannot write the edit %s (export %dx%d)\n", qPrintable(editedPath), edit.width(),
                         edit.height());
            return;
        }
    }
    const LearnInterpretationWorkItem item{makeUuid(), test::learnFileRecord(rawPath, LearnFileType::original),
                                           test::learnFileRecord(editedPath, LearnFileType::edited)};

    LearnInterpretationResult result;
    metric("interpret_pair_24mp_ms", medianMs(options.pipelineRuns, [&] {
               renderService = std::make_unique<DevelopRenderService>();
               service.developRenderService = renderService.get();
               result = service.interpret(item);
           }), "ms");
    std::printf("pair: crop (%.3f, %.3f, %.3f, %.3f), score %.1f, %s\n", result.interpretedCropRect.x,
                result.interpretedCropRect.y, result.interpretedCropRect.width, result.interpretedCropRect.height,
                result.comparisonScore, qPrintable(result.adjustmentSummary));

    // The same steps one by one, on a new pair's render service.
    renderService = std::make_unique<DevelopRenderService>();
    service.developRenderService = renderService.get();
    const QString scratch = dir.filePath(QStringLiteral("steps"));
    QDir().mkpath(scratch);
    const QString rawPreviewPath = scratch + QStringLiteral("/raw-preview.jpg");
    const QString editedPreviewPath = scratch + QStringLiteral("/edited-preview.jpg");
    const QString interpretedPath = scratch + QStringLiteral("/interpreted-preview.jpg");
    const int side = service.comparisonPreviewDimension;
    QImage rawPreview;
    QImage editedPreview;
    QSize sizes[4];
    DevelopCropRect crop;
    LearnImageComparison comparison;
    DevelopAdjustments adjustments;
    const struct {
        const char* name;
        std::function<void()> step;
    } steps[] = {
        {"interpret_step_raw_preview_ms",
         [&] { service.renderComparisonPreview(rawPath, LearnFileType::original, rawPreviewPath, side); }},
        {"interpret_step_edited_preview_ms",
         [&] { service.renderComparisonPreview(editedPath, LearnFileType::edited, editedPreviewPath, side); }},
        {"interpret_step_load_previews_ms",
         [&] {
             rawPreview = service.loadPreviewImage(rawPreviewPath);
             editedPreview = service.loadPreviewImage(editedPreviewPath);
         }},
        {"interpret_step_pixel_sizes_ms",
         [&] {
             sizes[0] = service.pixelDimensions(rawPath);
             sizes[1] = service.pixelDimensions(editedPath);
             sizes[2] = service.displayedPixelDimensions(rawPath);
             sizes[3] = service.displayedPixelDimensions(editedPath);
         }},
        {"interpret_step_crop_search_ms", [&] { crop = service.searchCrop(rawPreview, editedPreview, sizes[2], sizes[3]); }},
        {"interpret_step_compare_ms", [&] { comparison = service.compare(rawPreview, editedPreview, crop); }},
        {"interpret_step_read_light_ms",
         [&] { service.readEditedLight(rawPath, sizes[2], rawPreview.size(), editedPreview, crop, comparison); }},
        {"interpret_step_estimate_ms",
         [&] { adjustments = AdjustmentEstimationService::developAdjustments(AdjustmentEstimationService::estimate(comparison)); }},
        {"interpret_step_interpreted_preview_ms",
         [&] { service.renderInterpretedPreview(item.raw, adjustments, interpretedPath, crop); }},
    };
    double sum = 0;
    for (const auto& s : steps) {
        // Once each: a second run of the RAW preview would find its decode kept.
        const double ms = medianMs(1, s.step);
        sum += ms;
        metric(s.name, ms, "ms");
    }
    metric("interpret_steps_sum_ms", sum, "ms");
    std::printf("sizes: raw %dx%d (displayed %dx%d), edit %dx%d (displayed %dx%d)\n", sizes[0].width(),
                sizes[0].height(), sizes[2].width(), sizes[2].height(), sizes[1].width(), sizes[1].height(),
                sizes[3].width(), sizes[3].height());
}

} // namespace tavrin::bench
