#include "learn/engine/LearnImageAnalysis.h"

#include "learn/engine/LearnInterpretationError.h"
#include "rendering/DefaultLook.h"
#include "rendering/ImageResampler.h"
#include "rendering/kernels/SrgbCurve.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace tavrin {

namespace {

[[noreturn]] void throwContextUnavailable() {
    throw LearnInterpretationError::analysisContextUnavailable();
}

[[noreturn]] void throwBufferUnavailable() {
    throw LearnInterpretationError::sampledPixelsUnavailable();
}

// The picture as opaque 8-bit sRGB with a fourth byte of 255: what drawing it into an sRGB
// bitmap without alpha gives. Samples are cut and scaled from this.
QImage analysisPixels(const QImage& image) {
    if (image.isNull()) {
        throwContextUnavailable();
    }
    const QImage flat = flattenImage(image, image.width(), image.height());
    if (flat.isNull()) {
        throwContextUnavailable();
    }
    QImage rgbx = flat.convertToFormat(QImage::Format_RGBX8888);
    if (rgbx.isNull()) {
        throwBufferUnavailable();
    }
    return rgbx;
}

// The rectangle made integral (smallest whole-pixel rectangle containing it) and then cut to the
// picture, as cutting a sub-image does; none when nothing of it is left.
std::optional<QRect> integralRegion(QSize size, double x, double y, double width, double height) {
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(width) || !std::isfinite(height)) {
        return std::nullopt;
    }
    if (width < 0) {
        x += width;
        width = -width;
    }
    if (height < 0) {
        y += height;
        height = -height;
    }
    const double x0 = std::floor(x);
    const double y0 = std::floor(y);
    const double x1 = std::ceil(x + width);
    const double y1 = std::ceil(y + height);
    if (!(x1 - x0 > 0) || !(y1 - y0 > 0)) {
        return std::nullopt;
    }
    const double left = std::max(x0, 0.0);
    const double top = std::max(y0, 0.0);
    const double right = std::min(x1, static_cast<double>(size.width()));
    const double bottom = std::min(y1, static_cast<double>(size.height()));
    if (!(right > left) || !(bottom > top)) {
        return std::nullopt;
    }
    return QRect(static_cast<int>(left), static_cast<int>(top), static_cast<int>(right - left),
                 static_cast<int>(bottom - top));
}

std::optional<QRect> cropRegion(QSize size, const DevelopCropRect& crop) {
    const double w = size.width();
    const double h = size.height();
    return integralRegion(size, crop.x * w, crop.y * h, crop.width * w, crop.height * h);
}

// Longest side at most `side`, rounding halves away from zero; never enlarged, never empty.
QSize sampleSize(int width, int height, int side) {
    const double scale = std::min({static_cast<double>(side) / std::max(width, 1),
                                   static_cast<double>(side) / std::max(height, 1), 1.0});
    return {std::max(static_cast<int>(std::round(scale * width)), 1),
            std::max(static_cast<int>(std::round(scale * height)), 1)};
}

// Area-averaging reduction of 4-byte pixels: every output pixel is the mean of the source area
// it covers, partly covered pixels counted by their covered fraction. The weights depend only on
// the two sizes, so the crop search builds one sampler for all of its equal windows.
class AreaSampler {
public:
    AreaSampler(QSize source, QSize target)
        : source_(source), target_(target), columns_(axis(source.width(), target.width())),
          rows_(axis(source.height(), target.height())),
          horizontal_(static_cast<std::size_t>(source.height()) * static_cast<std::size_t>(target.width()) * 4) {}

    QSize target() const { return target_; }

    // `pixels` points at the top-left pixel of the source area; rows are `stride` bytes apart.
    void sample(const std::uint8_t* pixels, std::size_t stride, std::uint8_t* out) {
        const int tw = target_.width();
        for (int y = 0; y < source_.height(); ++y) {
            const std::uint8_t* line = pixels + static_cast<std::size_t>(y) * stride;
            float* to = horizontal_.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(tw) * 4;
            for (int x = 0; x < tw; ++x, to += 4) {
                float acc[4] = {0, 0, 0, 0};
                const Span& span = columns_.spans[x];
                for (int k = 0; k < span.count; ++k) {
                    const float w = columns_.weights[span.offset + k];
                    const std::uint8_t* p = line + static_cast<std::size_t>(span.first + k) * 4;
                    acc[0] += w * p[0];
                    acc[1] += w * p[1];
                    acc[2] += w * p[2];
                    acc[3] += w * p[3];
                }
                std::memcpy(to, acc, sizeof acc);
            }
        }
        const std::size_t rowFloats = static_cast<std::size_t>(tw) * 4;
        std::vector<float> acc(rowFloats);
        for (int y = 0; y < target_.height(); ++y) {
            std::fill(acc.begin(), acc.end(), 0.0f);
            const Span& span = rows_.spans[y];
            for (int k = 0; k < span.count; ++k) {
                const float w = rows_.weights[span.offset + k];
                const float* from = horizontal_.data() + static_cast<std::size_t>(span.first + k) * rowFloats;
                for (std::size_t i = 0; i < rowFloats; ++i) {
                    acc[i] += w * from[i];
                }
            }
            std::uint8_t* to = out + static_cast<std::size_t>(y) * rowFloats;
            for (std::size_t i = 0; i < rowFloats; ++i) {
                to[i] = static_cast<std::uint8_t>(std::clamp(acc[i] + 0.5f, 0.0f, 255.0f));
            }
        }
    }

private:
    struct Span {
        int first = 0;
        int count = 0;
        std::size_t offset = 0;
    };
    struct Axis {
        std::vector<Span> spans;
        std::vector<float> weights;
    };

    static Axis axis(int source, int target) {
        Axis axis;
        axis.spans.resize(static_cast<std::size_t>(target));
        const double scale = static_cast<double>(source) / target;
        for (int o = 0; o < target; ++o) {
            const double start = o * scale;
            const double end = std::min((o + 1) * scale, static_cast<double>(source));
            Span& span = axis.spans[static_cast<std::size_t>(o)];
            span.first = static_cast<int>(std::floor(start));
            span.offset = axis.weights.size();
            for (int i = span.first; i < source && i < end; ++i) {
                const double covered = std::min(end, i + 1.0) - std::max(start, static_cast<double>(i));
                if (covered > 0) {
                    axis.weights.push_back(static_cast<float>(covered / scale));
                    ++span.count;
                } else if (span.count == 0) {
                    ++span.first;
                }
            }
        }
        return axis;
    }

    QSize source_;
    QSize target_;
    Axis columns_;
    Axis rows_;
    std::vector<float> horizontal_;
};

const std::uint8_t* pixelAt(const QImage& rgbx, QPoint at) {
    return rgbx.constScanLine(at.y()) + static_cast<std::ptrdiff_t>(at.x()) * 4;
}

// Draws `region` of a picture prepared by analysisPixels into `sample` (reusing its buffer).
void sampleRegion(const QImage& rgbx, const QRect& region, AreaSampler& sampler, LearnPixelSample& sample) {
    const QSize size = sampler.target();
    sample.width = size.width();
    sample.height = size.height();
    sample.bytes.resize(static_cast<std::size_t>(size.width()) * static_cast<std::size_t>(size.height()) * 4);
    if (sample.bytes.empty()) {
        throwBufferUnavailable();
    }
    sampler.sample(pixelAt(rgbx, region.topLeft()), static_cast<std::size_t>(rgbx.bytesPerLine()), sample.bytes.data());
}

} // namespace

LearnPixelSample LearnImageAnalysis::samplePixels(const QImage& image, const std::optional<DevelopCropRect>& crop,
                                                  int side) {
    const QImage rgbx = analysisPixels(image);
    QRect region = rgbx.rect();
    if (crop) {
        if (const std::optional<QRect> cut = cropRegion(rgbx.size(), *crop)) {
            region = *cut;
        }
    }
    AreaSampler sampler(region.size(), sampleSize(region.width(), region.height(), side));
    LearnPixelSample sample;
    sampleRegion(rgbx, region, sampler, sample);
    return sample;
}

double LearnImageAnalysis::pixelSimilarity(const std::uint8_t* a, const std::uint8_t* b, std::size_t count) {
    if (a == nullptr || b == nullptr || count == 0) {
        return 0;
    }
    std::uint64_t sum = 0;
    for (std::size_t i = 0; i < count; ++i) {
        sum += static_cast<std::uint64_t>(std::abs(static_cast<int>(a[i]) - static_cast<int>(b[i])));
    }
    const double similarity = 100.0 * (1.0 - static_cast<double>(sum) / (255.0 * static_cast<double>(count)));
    return std::max(std::min(similarity, 100.0), 0.0);
}

double LearnImageAnalysis::darkestQuarterMean(const std::vector<double>& sortedLuma) {
    if (sortedLuma.empty()) {
        return 0;
    }
    const std::size_t k = std::max<std::size_t>(sortedLuma.size() / 4, 1);
    double sum = 0;
    for (std::size_t i = 0; i < k; ++i) {
        sum += sortedLuma[i];
    }
    return sum / static_cast<double>(k);
}

double LearnImageAnalysis::brightestQuarterMean(const std::vector<double>& sortedLuma) {
    if (sortedLuma.empty()) {
        return 0;
    }
    const std::size_t k = std::max<std::size_t>(sortedLuma.size() / 4, 1);
    double sum = 0;
    for (std::size_t i = sortedLuma.size() - k; i < sortedLuma.size(); ++i) {
        sum += sortedLuma[i];
    }
    return sum / static_cast<double>(k);
}

double LearnImageAnalysis::edgeStrength(const std::uint8_t* bytes, std::size_t byteCount, int width, int height) {
    if (bytes == nullptr || width < 1 || height < 1 ||
        byteCount < static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4) {
        return 0;
    }
    const auto luma = [bytes](std::size_t i) { return 0.2126 * bytes[i] + 0.7152 * bytes[i + 1] + 0.0722 * bytes[i + 2]; };
    const std::size_t rowBytes = static_cast<std::size_t>(width) * 4;
    double sum = 0;
    std::size_t count = 0;
    for (int y = 0; y + 1 < height; ++y) {
        for (int x = 0; x + 1 < width; ++x) {
            const std::size_t i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 4;
            const double here = luma(i);
            sum += std::abs(here - luma(i + 4));
            sum += std::abs(here - luma(i + rowBytes));
            count += 2;
        }
    }
    return count == 0 ? 0 : sum / static_cast<double>(count);
}

LearnImageStatistics LearnImageAnalysis::imageStatistics(const LearnPixelSample& sample) {
    LearnImageStatistics stats;
    const std::size_t byteCount = sample.bytes.size();
    if (byteCount < 4) {
        return stats;
    }
    const std::size_t n = byteCount / 4;
    const std::uint8_t* p = sample.bytes.data();
    double sumR = 0;
    double sumG = 0;
    double sumB = 0;
    double sumRedBlue = 0;
    double sumGreen = 0;
    double sumChroma = 0;
    std::vector<double> luma;
    luma.reserve(n);
    for (std::size_t i = 0; i < n; ++i, p += 4) {
        const double r = p[2];
        const double g = p[1];
        const double b = p[0];
        sumR += r;
        sumG += g;
        sumB += b;
        luma.push_back(0.2126 * r + 0.7152 * g + 0.0722 * b);
        sumRedBlue += r - b;
        sumGreen += g - (r + b) / 2;
        sumChroma += std::max({r, g, b}) - std::min({r, g, b});
    }
    const double count = static_cast<double>(n);
    stats.pixelCount = count;
    stats.meanR = sumR / count;
    stats.meanG = sumG / count;
    stats.meanB = sumB / count;
    stats.redBlueBalance = sumRedBlue / count;
    stats.greenBalance = sumGreen / count;
    stats.chroma = sumChroma / count;
    double lumaSum = 0;
    for (double value : luma) {
        lumaSum += value;
    }
    stats.meanLuma = lumaSum / static_cast<double>(luma.size());
    double squares = 0;
    for (double value : luma) {
        squares += (value - stats.meanLuma) * (value - stats.meanLuma);
    }
    stats.lumaDeviation = std::sqrt(std::max(squares / count, 0.0));
    std::sort(luma.begin(), luma.end());
    stats.darkQuarterLuma = darkestQuarterMean(luma);
    stats.brightQuarterLuma = brightestQuarterMean(luma);
    if (sample.width >= 2 && sample.height >= 2) {
        stats.edgeStrength = edgeStrength(sample.bytes.data(), byteCount, sample.width, sample.height);
    }
    return stats;
}

LearnImageComparison LearnImageAnalysis::compareStatistics(const LearnPixelSample& original,
                                                           const LearnPixelSample& edited, double similarity) {
    const LearnImageStatistics a = imageStatistics(original);
    const LearnImageStatistics b = imageStatistics(edited);
    LearnImageComparison result;
    if (a.pixelCount < 1 || b.pixelCount < 1) {
        result.score = similarity;
        result.averageDifference = 1;
        return result;
    }
    double d = 0.2 * (std::abs(b.meanR - a.meanR) + std::abs(b.meanG - a.meanG) + std::abs(b.meanB - a.meanB)) / 765;
    d += 0.25 * std::abs(b.meanLuma - a.meanLuma) / 255;
    d += 0.15 * std::abs(b.lumaDeviation - a.lumaDeviation) / 255;
    d += 0.15 * std::abs(b.redBlueBalance - a.redBlueBalance) / 255;
    d += 0.1 * std::abs(b.greenBalance - a.greenBalance) / 255;
    d += 0.1 * std::abs(b.chroma - a.chroma) / 255;
    d += 0.05 * std::abs(b.edgeStrength - a.edgeStrength) / 255;
    if (!(d > 0)) {
        d = 0;
    } else if (d > 1) {
        d = 1;
    }
    result.averageDifference = d;

    result.score = comparisonScore(similarity, d);

    const auto shift = [](double from, double to) { return heldWithin((to - from) / 128, -1, 1); };
    result.lumaShift = shift(a.meanLuma, b.meanLuma);
    result.brightQuarterShift = shift(a.brightQuarterLuma, b.brightQuarterLuma);
    result.darkQuarterShift = shift(a.darkQuarterLuma, b.darkQuarterLuma);
    result.deviationShift = shift(a.lumaDeviation, b.lumaDeviation);
    result.redBlueShift = shift(a.redBlueBalance, b.redBlueBalance);
    result.greenShift = shift(a.greenBalance, b.greenBalance);
    result.chromaShift = shift(a.chroma, b.chroma);
    result.edgeShift = shift(a.edgeStrength, b.edgeStrength);
    result.exposureShiftEV = exposureShiftEV(original, edited);
    return result;
}

namespace {

// The straight part of the default look ends at linear 0.5 in every channel; below 0.01 8-bit
// steps and noise outweigh the light.
constexpr double kDarkest = 0.01;
constexpr double kBrightest = 0.9 * DefaultLook::kShoulderStart;

// A place's light, when it lies on the straight part in every channel and is not too dark.
struct StraightLight {
    double r = 0;
    double g = 0;
    double b = 0;
    double luminance = 0;
};

std::optional<StraightLight> straightLight(const std::uint8_t* p) {
    const std::array<float, 256>& linear = linearFromSrgb8();
    const StraightLight light{linear[p[0]], linear[p[1]], linear[p[2]],
                              0.2126 * linear[p[0]] + 0.7152 * linear[p[1]] + 0.0722 * linear[p[2]]};
    if (std::max({light.r, light.g, light.b}) > kBrightest || light.luminance < kDarkest) {
        return std::nullopt;
    }
    return light;
}

const std::uint8_t* pixelOf(const LearnPixelSample& sample, int x, int y) {
    return &sample.bytes[(std::size_t(y) * std::size_t(sample.width) + std::size_t(x)) * 4];
}

bool holdsItsPixels(const LearnPixelSample& sample) {
    return sample.width >= 1 && sample.height >= 1 &&
           sample.bytes.size() >= std::size_t(sample.width) * std::size_t(sample.height) * 4;
}

// Calls `visit(from, to)` for every place of the edit whose light, and that of the same place of
// the original (the edit's sample covers the original's region), lies on the straight part.
template <class Visit>
void forEachStraightPlace(const LearnPixelSample& original, const LearnPixelSample& edited, Visit visit) {
    for (int y = 0; y < edited.height; ++y) {
        const int oy = std::min(original.height - 1, int((y + 0.5) * original.height / edited.height));
        for (int x = 0; x < edited.width; ++x) {
            const int ox = std::min(original.width - 1, int((x + 0.5) * original.width / edited.width));
            const auto to = straightLight(pixelOf(edited, x, y));
            const auto from = straightLight(pixelOf(original, ox, oy));
            if (from && to) {
                visit(*from, *to);
            }
        }
    }
}

// Too few places to tell (under 2 % of the edit, or under 16): an edit that moved nearly
// everything off the straight part.
bool tooFewPlaces(std::size_t places, const LearnPixelSample& edited) {
    return places < std::max<std::size_t>(16, std::size_t(edited.width) * std::size_t(edited.height) / 50);
}

// The median: a contrast or a local change, or a slightly misplaced crop, spreads the places
// about the light's own change.
double median(std::vector<double>& values) {
    std::nth_element(values.begin(), values.begin() + std::ptrdiff_t(values.size() / 2), values.end());
    return values[values.size() / 2];
}

// The mean of the middle half: as robust as the median to places a local change or a misplaced
// crop spreads, and it moves smoothly with the light rather than in the 8-bit steps of single
// places, which a search that follows it needs.
double middleHalfMean(std::vector<double>& values) {
    std::sort(values.begin(), values.end());
    const std::size_t first = values.size() / 4;
    const std::size_t end = values.size() - first;
    double sum = 0;
    for (std::size_t i = first; i < end; ++i) {
        sum += values[i];
    }
    return sum / double(end - first);
}

} // namespace

std::optional<double> LearnImageAnalysis::exposureShiftEV(const LearnPixelSample& original,
                                                          const LearnPixelSample& edited) {
    if (!holdsItsPixels(original) || !holdsItsPixels(edited)) {
        return std::nullopt;
    }
    std::vector<double> shifts;
    forEachStraightPlace(original, edited, [&shifts](const StraightLight& from, const StraightLight& to) {
        shifts.push_back(std::log2(to.luminance / from.luminance));
    });
    if (tooFewPlaces(shifts.size(), edited)) {
        return std::nullopt;
    }
    return median(shifts);
}

std::optional<LearnLightDifference> LearnImageAnalysis::lightDifference(const LearnPixelSample& original,
                                                                        const LearnPixelSample& edited) {
    if (!holdsItsPixels(original) || !holdsItsPixels(edited)) {
        return std::nullopt;
    }
    std::vector<double> exposure;
    std::vector<double> redGreen;
    std::vector<double> blueGreen;
    forEachStraightPlace(original, edited, [&](const StraightLight& from, const StraightLight& to) {
        // A channel this dark tells its ratio to green in 8-bit steps of several percent.
        if (std::min({from.r, from.g, from.b, to.r, to.g, to.b}) < kDarkest) {
            return;
        }
        exposure.push_back(std::log2(to.luminance / from.luminance));
        redGreen.push_back(std::log2((to.r / to.g) / (from.r / from.g)));
        blueGreen.push_back(std::log2((to.b / to.g) / (from.b / from.g)));
    });
    if (tooFewPlaces(exposure.size(), edited)) {
        return std::nullopt;
    }
    return LearnLightDifference{middleHalfMean(exposure), middleHalfMean(redGreen), middleHalfMean(blueGreen)};
}

double LearnImageAnalysis::comparisonScore(double similarity, double averageDifference) {
    // A high embedding similarity counts for more; a similarity that is not a number is taken
    // as high.
    double boosted = similarity;
    if (!(similarity <= 80)) {
        const double raised = 80 + 1.8 * (similarity - 80);
        boosted = std::isnan(raised) || raised > 100 ? 100 : raised;
    }
    return heldWithin(boosted - 12 * averageDifference, 0, 100);
}

QSize LearnImageAnalysis::cropSearchWindow(QSize previewSize, QSize originalDisplayedSize, QSize editedDisplayedSize) {
    const int pw = previewSize.width();
    const int ph = previewSize.height();
    const double scale = std::min(static_cast<double>(pw) / originalDisplayedSize.width(),
                                  static_cast<double>(ph) / originalDisplayedSize.height());
    const auto side = [scale](int edited, int preview) {
        return static_cast<int>(heldWithin(std::round(std::min(scale * edited, static_cast<double>(preview))), 1, preview));
    };
    return {side(editedDisplayedSize.width(), pw), side(editedDisplayedSize.height(), ph)};
}

bool LearnImageAnalysis::haveSameShape(QSize a, QSize b) {
    if (a.width() < 1 || a.height() < 1 || b.width() < 1 || b.height() < 1) {
        return false;
    }
    const double ratio = (static_cast<double>(a.width()) / a.height()) / (static_cast<double>(b.width()) / b.height());
    return std::abs(ratio - 1.0) <= 0.01;
}

std::vector<int> LearnImageAnalysis::coarsePositions(int maximum) {
    std::vector<int> positions;
    for (int p = 0; p <= maximum; p += 4) {
        positions.push_back(p);
    }
    if (maximum > 0 && maximum % 4 != 0) {
        positions.push_back(maximum);
    }
    if (positions.empty()) {
        positions.push_back(0);
    }
    return positions;
}

DevelopCropRect LearnImageAnalysis::searchCrop(const QImage& originalPreview, const QImage& editedPreview,
                                               QSize originalDisplayedSize, QSize editedDisplayedSize) const {
    const int pw = originalPreview.width();
    const int ph = originalPreview.height();
    const int rw = originalDisplayedSize.width();
    const int rh = originalDisplayedSize.height();
    const int ew = editedDisplayedSize.width();
    const int eh = editedDisplayedSize.height();
    if (pw < 1 || ph < 1 || rw < 1 || rh < 1 || ew < 1 || eh < 1 || (rw == ew && rh == eh)) {
        return DevelopCropRect::full();
    }

    const QSize windowSize = cropSearchWindow(originalPreview.size(), originalDisplayedSize, editedDisplayedSize);
    const int ww = windowSize.width();
    const int wh = windowSize.height();
    const int mx = std::max(pw - ww, 0);
    const int my = std::max(ph - wh, 0);

    const QImage original = analysisPixels(originalPreview);
    // The edit's sample is the same for every window.
    const LearnPixelSample edited = samplePixels(editedPreview, std::nullopt, analysisDimension_);
    LearnPixelSample window;

    // Every window lies inside the preview and has the same size, so one sampler serves all.
    const QSize windowSampleSize = sampleSize(ww, wh, analysisDimension_);
    const std::size_t windowByteCount =
        static_cast<std::size_t>(windowSampleSize.width()) * static_cast<std::size_t>(windowSampleSize.height()) * 4;
    std::optional<AreaSampler> sampler;
    const auto evaluate = [&](int x, int y) -> std::optional<double> {
        const std::optional<QRect> region = integralRegion(original.size(), x, y, ww, wh);
        if (!region) {
            return std::nullopt;
        }
        // A window whose sample cannot match the edit's in size scores 0; it need not be drawn.
        if (region->size() != QSize(ww, wh) || windowByteCount != edited.bytes.size()) {
            const QSize size = sampleSize(region->width(), region->height(), analysisDimension_);
            if (static_cast<std::size_t>(size.width()) * static_cast<std::size_t>(size.height()) * 4 !=
                edited.bytes.size()) {
                return 0.0;
            }
            AreaSampler own(region->size(), size);
            sampleRegion(original, *region, own, window);
        } else {
            if (!sampler) {
                sampler.emplace(QSize(ww, wh), windowSampleSize);
            }
            sampleRegion(original, *region, *sampler, window);
        }
        return pixelSimilarity(window.bytes.data(), edited.bytes.data(), window.bytes.size());
    };

    std::optional<double> bestScore;
    int bx = 0;
    int by = 0;
    const auto consider = [&](int x, int y) {
        const std::optional<double> score = evaluate(x, y);
        if (score && (!bestScore || *score > *bestScore)) {
            bestScore = score;
            bx = x;
            by = y;
        }
    };

    const std::vector<int> ys = coarsePositions(my);
    for (int x : coarsePositions(mx)) {
        for (int y : ys) {
            consider(x, y);
        }
    }
    if (!bestScore) {
        return DevelopCropRect::full();
    }

    const int cx = bx;
    const int cy = by;
    for (int x = std::max(cx - 4, 0); x <= std::min(cx + 4, mx); ++x) {
        for (int y = std::max(cy - 4, 0); y <= std::min(cy + 4, my); ++y) {
            consider(x, y);
        }
    }

    // Most exports are smaller than their original: an edit of the original's shape is read as
    // the whole frame when the whole preview, brought to the edit's sample size, matches it at
    // least as well as the best window does.
    if (haveSameShape(originalDisplayedSize, editedDisplayedSize)) {
        AreaSampler whole(original.size(), QSize(edited.width, edited.height));
        sampleRegion(original, original.rect(), whole, window);
        if (pixelSimilarity(window.bytes.data(), edited.bytes.data(), window.bytes.size()) >= *bestScore) {
            return DevelopCropRect::full();
        }
    }

    // The size is the edit's relative to the original's displayed size, not the window's.
    DevelopCropRect crop;
    crop.x = static_cast<double>(bx) / pw;
    crop.y = static_cast<double>(by) / ph;
    crop.width = static_cast<double>(ew) / rw;
    crop.height = static_cast<double>(eh) / rh;
    return crop.clamped();
}

LearnImageComparison LearnImageAnalysis::compare(const QImage& originalPreview, const QImage& editedPreview,
                                                 const DevelopCropRect& crop,
                                                 const LearnImageSimilarity& similarity) const {
    QImage region = originalPreview;
    if (const std::optional<QRect> cut = cropRegion(originalPreview.size(), crop)) {
        region = originalPreview.copy(*cut);
    }
    const double score = similarity ? similarity(region, editedPreview) : 0.0;
    const LearnPixelSample a = samplePixels(originalPreview, crop, analysisDimension_);
    const LearnPixelSample b = samplePixels(editedPreview, std::nullopt, analysisDimension_);
    return compareStatistics(a, b, score);
}

} // namespace tavrin
