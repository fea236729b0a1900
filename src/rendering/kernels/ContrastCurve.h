#pragma once

#include <vector>

namespace tavrin {

// The contrast tone curve: luminance in, luminance out, as 65536 samples over 0…1.
struct ContrastCurve {
    struct Point {
        double x = 0;
        double y = 0;
        bool operator==(const Point&) const = default;
    };

    static constexpr int kSampleCount = 65536;

    // Sample i is the output for the luminance i / 65535.
    std::vector<float> samples;

    // The S curve (or its inverse for negative contrast) that pivots around the mean luminance.
    static ContrastCurve build(double meanLuminance, double contrast);
    // 65536 samples of the smoothed polyline of the points, found by a forward-only walk.
    static std::vector<float> sampled(const std::vector<Point>& points);
    // A quadratic B-spline through the control polygon as a polyline of about 1000 points.
    static std::vector<Point> smoothed(const std::vector<Point>& points);
    // The points without those within 0.000001 (in x and y) of the last one kept.
    static std::vector<Point> deduplicated(const std::vector<Point>& points);
};

} // namespace tavrin
