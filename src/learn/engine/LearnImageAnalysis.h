#pragma once

#include "core/DevelopAdjustments.h"

#include <QImage>
#include <QSize>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

// The pixel side of interpreting a pair: small samples of the two comparison previews, the
// search for the region of the original that the edit shows, and the measured difference
// between the two pictures that the adjustment estimate reads.
namespace tavrin {

// A small picture as bytes: rows from the top, pixels left to right, four bytes per pixel
// (red, green, blue, and a fourth byte that is 255 in every sample).
struct LearnPixelSample {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> bytes;

    bool operator==(const LearnPixelSample& other) const = default;
};

// Twelve measurements of a sample. The channels are read with the first byte as blue and the
// third as red (r = p2, g = p1, b = p0): the signs of the adjustment estimate are defined on
// exactly this reading, so it must not be "corrected".
struct LearnImageStatistics {
    double pixelCount = 0;
    double meanR = 0;
    double meanG = 0;
    double meanB = 0;
    double meanLuma = 0;
    double brightQuarterLuma = 0;
    double darkQuarterLuma = 0;
    double lumaDeviation = 0;
    double redBlueBalance = 0;
    double greenBalance = 0;
    double chroma = 0;
    double edgeStrength = 0;

    bool operator==(const LearnImageStatistics& other) const = default;
};

// How alike an original and its edit are (score 0…100, difference 0…1) and in which direction
// the edit moved each measurement (edited minus original, each −1…1).
struct LearnImageComparison {
    double score = 0;
    double averageDifference = 0;
    double lumaShift = 0;
    double brightQuarterShift = 0;
    double darkQuarterShift = 0;
    double deviationShift = 0;
    double redBlueShift = 0;
    double greenShift = 0;
    double chromaShift = 0;
    double edgeShift = 0;
    // How far the edit's exposure lies from the original's, in EV, read from the linear light of
    // the mid-tones; none when too little of either picture lies there to tell.
    std::optional<double> exposureShiftEV;
    // The white-balance offsets (kelvin, and tint, positive towards magenta) that give the render
    // of the original the edit's colour, read against the render's own response to them; none
    // when they were not read (LearnLightReading).
    std::optional<double> temperatureShiftK;
    std::optional<double> tintShift;

    bool operator==(const LearnImageComparison& other) const = default;
};

// How the light of an edit differs from its original's where both lie on the straight part of
// the default look, place by place, in linear light: the change of the luminance and of the
// red-to-green and blue-to-green ratios, each as a base-2 logarithm (1 = twice as much), each the
// mean of the middle half of the places' changes.
struct LearnLightDifference {
    double exposureEV = 0;
    double redGreen = 0;
    double blueGreen = 0;

    bool operator==(const LearnLightDifference& other) const = default;
};

// The similarity, 0…100, of the original's region and the edited preview, from their
// embeddings. The region is the first argument and is embedded first.
using LearnImageSimilarity = std::function<double(const QImage& originalRegion, const QImage& editedPreview)>;

// Crop search and comparison on samples of at most `analysisDimension` pixels a side. Stateless;
// any number of threads may use one instance.
class LearnImageAnalysis {
public:
    explicit LearnImageAnalysis(int analysisDimension = 96) : analysisDimension_(analysisDimension) {}

    int analysisDimension() const { return analysisDimension_; }

    // The region of the original preview that the edit shows. The sizes are the two files'
    // displayed pixel sizes (after orientation). The full frame when the sizes are unusable or
    // equal, and for an edit of the original's shape that matches the whole preview at least as
    // well as the best window (an export made smaller than its original). Throws the sampling
    // errors.
    DevelopCropRect searchCrop(const QImage& originalPreview, const QImage& editedPreview, QSize originalDisplayedSize,
                               QSize editedDisplayedSize) const;

    // Compares the crop's region of the original preview with the edited preview.
    LearnImageComparison compare(const QImage& originalPreview, const QImage& editedPreview, const DevelopCropRect& crop,
                                 const LearnImageSimilarity& similarity) const;

    // The picture (or the crop's region of it) drawn as sRGB into a sample whose longest side is
    // at most `side`; never enlarged. Throws "TavrinApp.Interpretation" 6 or 7.
    static LearnPixelSample samplePixels(const QImage& image, const std::optional<DevelopCropRect>& crop, int side);

    // 100 × (1 − Σ|a − b| / (255 N)) over N bytes, within 0…100; 0 when a sequence is absent.
    static double pixelSimilarity(const std::uint8_t* a, const std::uint8_t* b, std::size_t count);

    static LearnImageStatistics imageStatistics(const LearnPixelSample& sample);
    // Means of the first, respectively last, max(⌊n / 4⌋, 1) values of an ascending list.
    static double darkestQuarterMean(const std::vector<double>& sortedLuma);
    static double brightestQuarterMean(const std::vector<double>& sortedLuma);
    // Mean absolute luma step to the right and lower neighbours; here the first byte is red.
    static double edgeStrength(const std::uint8_t* bytes, std::size_t byteCount, int width, int height);

    // The comparison's score: a similarity above 80 is raised (1.8 points per point, at most
    // 100; a NaN counts as 100), then 12 points per unit of difference are taken off, within 0…100.
    static double comparisonScore(double similarity, double averageDifference);

    static LearnImageComparison compareStatistics(const LearnPixelSample& original, const LearnPixelSample& edited,
                                                  double similarity);

    // The exposure difference of an edit, in EV: the luminance of the two pictures is compared
    // as linear light, place by place, where both lie on the straight part of the default look
    // in every channel (above the darkest noise, below the highlight shoulder), so that what an
    // exposure change does there, scale the light by 2^EV, is read back whatever the shoulder or
    // clipped highlights do elsewhere; the median place's. None when too few places (under 2 %)
    // lie there in both.
    static std::optional<double> exposureShiftEV(const LearnPixelSample& original, const LearnPixelSample& edited);

    // The light difference of an edit over the places exposureShiftEV reads that are also bright
    // enough in every channel for its ratios to green (above 0.01); none when too few are.
    static std::optional<LearnLightDifference> lightDifference(const LearnPixelSample& original,
                                                               const LearnPixelSample& edited);

    // The edit's size in pixels of the original's preview: the window the search moves.
    static QSize cropSearchWindow(QSize previewSize, QSize originalDisplayedSize, QSize editedDisplayedSize);

    // The pixel positions that the coarse pass of the crop search visits along one axis:
    // 0, 4, 8, … up to `maximum`, then `maximum` itself when it is not a multiple of 4.
    static std::vector<int> coarsePositions(int maximum);

    // Whether two sizes have the same aspect ratio within 1 %.
    static bool haveSameShape(QSize a, QSize b);

private:
    int analysisDimension_;
};

// x at or below `low` becomes `low`, then x above `high` becomes `high`; a NaN passes through.
inline double heldWithin(double x, double low, double high) {
    if (x <= low) {
        x = low;
    }
    if (x > high) {
        x = high;
    }
    return x;
}

} // namespace tavrin
