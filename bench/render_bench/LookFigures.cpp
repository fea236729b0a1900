// render_bench --look: what the default look and the exposure do to highlights and mid-tones,
// measured on full-resolution renders (default adjustments but the ones named):
//
//   look.<file>.<case>.pure_white: share of pixels white in all three channels (8-bit 255);
//   look.<file>.<case>.any_channel_clipped: share of pixels with any channel at 255;
//   look.<file>.<case>.mean_linear: the mean linear light of the picture's colour samples.
//
// Files: the Canon sample of rawtran-doc at 0, +1 and +2 EV (and Highlights -100), and a
// generated 24-megapixel DNG of a sky whose brightest parts record at 0.85 of the sensor's white
// (0, +1, +1 with Highlights -100, Highlights -100 alone, -0.5). Beside them: the neutral Canon
// render against the camera's own JPEG embedded in the file (EV of the mean linear luminance), a
// mid-grey DNG at +1 EV (EV of its centre against 0 EV), two exposures of one scene 1.5 EV
// apart (EV of their mid-tones), and files tagged with a BaselineExposure of 0 and +1 against the
// same file without the tag.
//
// render_bench --tone: what Highlights -100 does to the Canon sample's tones as the exposure
// rises, against its neutral render (all full resolution, default adjustments but the ones named):
//
//   tone.cr2.<case>.mean: the mean linear luminance of the picture;
//   tone.cr2.<case>.band<lo>-<hi>: the median EV change of the pixels whose neutral luminance
//     lies in that band;
//   tone.cr2.recovery_brightest5: EV of the brightest 5 % at +1 EV with Highlights -100 against
//     those of +1 EV alone; tone.cr2.recovery_below0.03: the median EV change of the pixels below
//     0.03 between the same two.
#include "BenchMetrics.h"
#include "catalog/LibraryAsset.h"
#include "fixtures/ImageFixtures.h"
#include "rendering/DevelopRenderService.h"
#include "rendering/ImageResampler.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <cmath>
#include <cstdio>

namespace tavrin::bench {

namespace {

const QString kCanonSample = QStringLiteral("/usr/share/doc/rawtran/IMG_5952.CR2");

struct PictureFigures {
    double pureWhite = 0;   // %
    double anyClipped = 0;  // %
    double meanLinear = 0;
    double meanLuminance = 0;
};

PictureFigures measure(const QImage& picture) {
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB888);
    PictureFigures f;
    double white = 0, clipped = 0, sum = 0, luminance = 0;
    for (int y = 0; y < rgb.height(); ++y) {
        const uchar* px = rgb.constScanLine(y);
        for (int x = 0; x < rgb.width(); ++x, px += 3) {
            const bool r = px[0] == 255, g = px[1] == 255, b = px[2] == 255;
            white += r && g && b;
            clipped += r || g || b;
            const double lr = fixtures::linearLight(px[0]), lg = fixtures::linearLight(px[1]), lb = fixtures::linearLight(px[2]);
            sum += lr + lg + lb;
            luminance += 0.2126 * lr + 0.7152 * lg + 0.0722 * lb;
        }
    }
    const double n = double(rgb.width()) * rgb.height();
    f.pureWhite = 100 * white / n;
    f.anyClipped = 100 * clipped / n;
    f.meanLinear = sum / (3 * n);
    f.meanLuminance = luminance / n;
    return f;
}

QImage render(DevelopRenderService& service, const QString& path, double exposureEV, double highlights = 0) {
    LibraryAsset asset;
    asset.filePath = path;
    DevelopAdjustments a = DevelopAdjustments::defaults();
    a.exposureEV = exposureEV;
    a.highlights = highlights;
    return service.renderImage(asset, a, false, false).image;
}

void report(const QString& name, const QImage& picture) {
    const PictureFigures f = measure(picture);
    std::printf("  %-28s pure white %6.2f %%, any channel clipped %6.2f %%, mean linear %.3f\n",
                qPrintable(name.section(QLatin1Char('.'), 2)), f.pureWhite, f.anyClipped, f.meanLinear);
    metric(name + QStringLiteral(".pure_white"), f.pureWhite, "%", 2);
    metric(name + QStringLiteral(".any_channel_clipped"), f.anyClipped, "%", 2);
    metric(name + QStringLiteral(".mean_linear"), f.meanLinear, "", 4);
}

} // namespace

void runToneFigures() {
    if (!QFileInfo::exists(kCanonSample)) {
        std::printf("rawtran-doc is not installed: no Canon figures\n");
        return;
    }
    DevelopRenderService service;
    const QImage neutral = render(service, kCanonSample, 0);
    std::printf("IMG_5952.CR2: mean linear luminance; median EV change per band of the neutral render\n");
    std::printf("  %-24s %6s", "render", "mean");
    const auto& edges = fixtures::ToneBands::kEdges;
    for (std::size_t band = 0; band + 1 < edges.size(); ++band) {
        std::printf("  %4.2f-%-4.2f", edges[band], std::min(edges[band + 1], 1.0));
    }
    std::printf("\n");
    struct Case {
        const char* name;
        double exposureEV;
        double highlights;
    };
    QImage plusOne, recovered;
    double plusOneDark = 0, recoveredDark = 0; // the 0.01-0.03 band
    for (const Case c : {Case{"ev0", 0, 0}, Case{"ev+1", 1, 0}, Case{"ev+2", 2, 0}, Case{"ev0_highlights-100", 0, -100},
                         Case{"ev+1_highlights-100", 1, -100}, Case{"ev+2_highlights-100", 2, -100},
                         Case{"ev+3_highlights-100", 3, -100}}) {
        const QImage picture = c.exposureEV == 0 && c.highlights == 0 ? neutral
                                                                       : render(service, kCanonSample, c.exposureEV, c.highlights);
        const fixtures::ToneBands bands = fixtures::toneBands(neutral, picture);
        std::printf("  %-24s %6.3f", c.name, bands.meanLuminance);
        for (std::size_t band = 0; band < bands.medianChangeEV.size(); ++band) {
            std::printf("  %+9.2f", bands.medianChangeEV[band]);
        }
        std::printf("\n");
        std::fflush(stdout);
        const QString name = QStringLiteral("tone.cr2.%1").arg(QLatin1String(c.name));
        metric(name + QStringLiteral(".mean"), bands.meanLuminance, "", 3);
        for (std::size_t band = 0; band < bands.medianChangeEV.size(); ++band) {
            metric(name + QStringLiteral(".band%1-%2").arg(edges[band], 0, 'f', 2).arg(std::min(edges[band + 1], 1.0), 0, 'f', 2),
                   bands.medianChangeEV[band], "EV", 2);
        }
        if (c.exposureEV == 1) {
            (c.highlights == 0 ? plusOne : recovered) = picture;
            (c.highlights == 0 ? plusOneDark : recoveredDark) = bands.medianChangeEV[0];
        }
    }
    const double brightest =
        std::log2(fixtures::brightestLuminance(recovered, 0.05) / fixtures::brightestLuminance(plusOne, 0.05));
    std::printf("  +1 EV, Highlights -100 against +1 EV: brightest 5 %% %+.2f EV, 0.01-0.03 %+.2f EV\n", brightest,
                recoveredDark - plusOneDark);
    metric("tone.cr2.recovery_brightest5", brightest, "EV", 2);
    metric("tone.cr2.recovery_below0.03", recoveredDark - plusOneDark, "EV", 2);
}

void runLookFigures() {
    QTemporaryDir dir;
    DevelopRenderService service;

    if (QFileInfo::exists(kCanonSample)) {
        std::printf("IMG_5952.CR2 (rawtran-doc)\n");
        for (const double ev : {0.0, 1.0, 2.0}) {
            report(QStringLiteral("look.cr2.ev%1").arg(ev, 0, 'f', 0), render(service, kCanonSample, ev));
        }
        const QImage neutral = render(service, kCanonSample, 0);
        const QImage darkened = render(service, kCanonSample, 0, -100);
        report(QStringLiteral("look.cr2.ev0_highlights-100"), darkened);
        metric("look.cr2.highlights-100_ev_change",
               std::log2(measure(darkened).meanLinear / measure(neutral).meanLinear), "EV", 2);
        const QImage camera = fixtures::largestEmbeddedJPEG(kCanonSample);
        if (!camera.isNull()) {
            const QImage ours = resampleImage(neutral, camera.width(), camera.height());
            const double ev = std::log2(measure(ours).meanLuminance / measure(camera).meanLuminance);
            std::printf("  neutral render against the camera's JPEG (%d x %d): %+.2f EV\n", camera.width(),
                        camera.height(), ev);
            metric("look.cr2.neutral_vs_camera_jpeg", ev, "EV", 2);
        }
    } else {
        std::printf("rawtran-doc is not installed: no Canon figures\n");
    }

    std::printf("sky DNG, 6000 x 4000, brightest sky at 0.85 of the sensor's white\n");
    const QString sky = dir.filePath(QStringLiteral("sky-24mp.dng"));
    if (!fixtures::writeDNG(sky, fixtures::makeSkyScene(6000, 4000), fixtures::DNGKind::bayerRGGB)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(sky));
        return;
    }
    const QImage skyNeutral = render(service, sky, 0);
    report(QStringLiteral("look.sky.ev0"), skyNeutral);
    report(QStringLiteral("look.sky.ev+1"), render(service, sky, 1));
    report(QStringLiteral("look.sky.ev+1_highlights-100"), render(service, sky, 1, -100));
    const QImage skyDarkened = render(service, sky, 0, -100);
    report(QStringLiteral("look.sky.ev0_highlights-100"), skyDarkened);
    report(QStringLiteral("look.sky.ev-0.5"), render(service, sky, -0.5));
    metric("look.sky.highlights-100_ev_change",
           std::log2(measure(skyDarkened).meanLinear / measure(skyNeutral).meanLinear), "EV", 2);

    // Mid-tones: +1 EV doubles a mid-grey; files 1.5 EV apart render 1.5 EV apart.
    QImage grey(96, 64, QImage::Format_RGB888);
    grey.fill(QColor(118, 118, 118));
    const QString greyPath = dir.filePath(QStringLiteral("grey.dng"));
    fixtures::writeDNG(greyPath, grey, fixtures::DNGKind::bayerRGGB, fixtures::DNGExposure{-1.3, std::nullopt});
    const auto centre = [](const QImage& picture) {
        const QImage rgb = picture.convertToFormat(QImage::Format_RGB888);
        return fixtures::linearLight(rgb.constScanLine(rgb.height() / 2)[3 * (rgb.width() / 2) + 1]);
    };
    const double greyAt0 = centre(render(service, greyPath, 0));
    const double greyAt1 = centre(render(service, greyPath, 1));
    std::printf("mid-grey: %.3f at 0 EV, %.3f at +1 EV: %+.2f EV\n", greyAt0, greyAt1, std::log2(greyAt1 / greyAt0));
    metric("look.mid_grey_plus_1ev", std::log2(greyAt1 / greyAt0), "EV", 2);
    const QImage scene = fixtures::makePhotoLikePattern(480, 320);
    const QString normal = dir.filePath(QStringLiteral("normal.dng"));
    const QString dark = dir.filePath(QStringLiteral("dark.dng"));
    fixtures::writeDNG(normal, scene, fixtures::DNGKind::bayerRGGB, fixtures::DNGExposure{});
    fixtures::writeDNG(dark, scene, fixtures::DNGKind::bayerRGGB, fixtures::DNGExposure{-1.5, std::nullopt});
    const double apart =
        fixtures::midToneExposureDifference(render(service, normal, 0), render(service, dark, 0)).value_or(0);
    std::printf("two exposures 1.5 EV apart: mid-tones %+.2f EV apart\n", apart);
    metric("look.files_1.5ev_apart", apart, "EV", 2);

    // A file's own BaselineExposure against none, on the darker exposure of the same scene: a tag
    // of 0 must render as no tag, one of +1 a whole EV brighter.
    const QImage untagged = render(service, dark, 0);
    for (const double tag : {0.0, 1.0}) {
        const QString tagged = dir.filePath(QStringLiteral("tagged-%1.dng").arg(tag));
        fixtures::writeDNG(tagged, scene, fixtures::DNGKind::bayerRGGB, fixtures::DNGExposure{-1.5, tag});
        const QImage picture = render(service, tagged, 0);
        const double ev = fixtures::meanLinearLight(picture) >= fixtures::meanLinearLight(untagged)
                              ? fixtures::midToneExposureDifference(picture, untagged).value_or(0)
                              : -fixtures::midToneExposureDifference(untagged, picture).value_or(0);
        std::printf("BaselineExposure %+.0f against none: %+.2f EV in the mid-tones\n", tag, ev);
        metric(QStringLiteral("look.baseline_exposure_%1_against_none").arg(tag, 0, 'f', 0), ev, "EV", 2);
    }
}

} // namespace tavrin::bench
