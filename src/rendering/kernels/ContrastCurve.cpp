/*
 * Builds a contrast tone curve as a table of kSampleCount values over 0…1. build places four
 * control points around the mean luminance. smoothed turns them into a polyline of quadratic
 * Bézier pieces, and deduplicated drops consecutive near-equal points from it. sampled then reads
 * the polyline at evenly spaced inputs by linear interpolation. None of the functions keep state,
 * and build is the entry that calls the rest.
 */
#include "rendering/kernels/ContrastCurve.h"

#include <algorithm>
#include <cmath>

namespace tavrin {

ContrastCurve ContrastCurve::build(double meanLuminance, double contrast) {
    const double p = std::clamp(meanLuminance, 0.0, 1.0);
    // Contrast maps to k in −0.4…0.4. For example, p 0.5 and contrast 50 give k 0.2 and inner
    // points (0.3, 0.1) and (0.7, 0.9), an S around p; contrast 0 puts both inner points on the
    // diagonal.
    const double k = std::clamp(contrast, -100.0, 100.0) / 250.0;
    const std::vector<Point> controls = {
        {0, 0},
        {p - p * (0.6 - k), p - p * (0.6 + k)},
        {p + (0.6 - k) * (1 - p), p + (0.6 + k) * (1 - p)},
        {1, 1},
    };
    return ContrastCurve{sampled(controls)};
}

std::vector<float> ContrastCurve::sampled(const std::vector<Point>& points) {
    if (points.size() < 2) {
        return std::vector<float>(kSampleCount, 0.0f);
    }
    const std::vector<Point> s = smoothed(points);
    if (s.size() < 2) {
        return std::vector<float>(kSampleCount, static_cast<float>(points.back().y));
    }
    std::vector<float> samples(kSampleCount);
    size_t j = 0;
    for (int i = 0; i < kSampleCount; ++i) {
        const double x = static_cast<double>(i) / (kSampleCount - 1);
        // j only moves forward because x rises, and it stays at most size−2 so that j+1 exists;
        // inputs past the last point extend the last span and are clamped.
        while (j < s.size() - 2 && s[j + 1].x < x) {
            ++j;
        }
        const Point& a = s[j];
        const Point& b = s[std::min(j + 1, s.size() - 1)];
        double value;
        // A near-vertical span takes its later point's value rather than dividing by almost zero.
        if (b.x - a.x <= 0.000001) {
            value = b.y;
        } else {
            value = std::clamp(a.y + (b.y - a.y) * (x - a.x) / (b.x - a.x), 0.0, 1.0);
        }
        samples[static_cast<size_t>(i)] = static_cast<float>(value);
    }
    return samples;
}

std::vector<ContrastCurve::Point> ContrastCurve::smoothed(const std::vector<Point>& points) {
    const size_t n = points.size();
    if (n < 2) {
        return points;
    }
    if (n == 2) {
        // No control point between the ends, so no segment and no polyline.
        return {};
    }
    struct Segment {
        Point start, control, end;
        double length;
    };
    auto midpoint = [](const Point& a, const Point& b) { return Point{(a.x + b.x) / 2, (a.y + b.y) / 2}; };
    auto distance = [](const Point& a, const Point& b) { return std::hypot(b.x - a.x, b.y - a.y); };

    std::vector<Segment> segments;
    segments.reserve(n - 2);
    double total = 0;
    for (size_t j = 1; j <= n - 2; ++j) {
        Segment segment;
        // Each interior point is the control of one piece, and pieces meet at the midpoints
        // between neighbouring controls, so the first starts at points[0] and the last ends at
        // points[n-1]. For build's four points, two pieces meet at the midpoint of the inner pair.
        segment.start = j == 1 ? points[0] : midpoint(points[j - 1], points[j]);
        segment.control = points[j];
        segment.end = j == n - 2 ? points[n - 1] : midpoint(points[j], points[j + 1]);
        segment.length = distance(segment.start, segment.control) + distance(segment.control, segment.end);
        total += segment.length;
        segments.push_back(segment);
    }
    total = std::max(total, 0.000001);

    std::vector<Point> polyline;
    polyline.reserve(1100);
    polyline.push_back(segments.front().start);
    for (const Segment& segment : segments) {
        // About 1000 points are shared out by each piece's part of the control-polygon length, at
        // least 2 per piece. t stays below 1, so the end is pushed once after the loop: count 500
        // adds 498 inner points plus the end.
        const long count = std::max(2L, std::lround(1000.0 * segment.length / total));
        for (long i = 1; i <= count - 2; ++i) {
            const double t = static_cast<double>(i) / static_cast<double>(count - 1);
            const double u = 1 - t;
            polyline.push_back(Point{u * u * segment.start.x + 2 * t * u * segment.control.x + t * t * segment.end.x,
                                     u * u * segment.start.y + 2 * t * u * segment.control.y + t * t * segment.end.y});
        }
        polyline.push_back(segment.end);
    }
    return deduplicated(polyline);
}

std::vector<ContrastCurve::Point> ContrastCurve::deduplicated(const std::vector<Point>& points) {
    std::vector<Point> kept;
    kept.reserve(points.size());
    for (const Point& point : points) {
        // Only neighbours are compared, so a run of repeats from a zero-length span collapses to
        // one point.
        if (!kept.empty() && std::abs(point.x - kept.back().x) <= 0.000001
            && std::abs(point.y - kept.back().y) <= 0.000001) {
            continue;
        }
        kept.push_back(point);
    }
    return kept;
}

} // namespace tavrin
