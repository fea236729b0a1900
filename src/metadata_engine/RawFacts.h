#pragma once

#include <optional>
#include <string>

namespace tavrin::engine {

// The RAW decoder's view of a file: the visible size after the camera's rotation, and the facts
// it reads itself, for files whose metadata Exiv2 cannot read.
struct RawFacts {
    long long width = 0;
    long long height = 0;
    std::string make;   // as the camera wrote it ("Canon")
    std::string model;  // as the camera wrote it when recorded ("Canon EOS M50"), else the decoder's
    std::string lens;   // the recorded lens model text only
    double iso = 0;
    double shutter = 0;
    double aperture = 0;
    double focalLength = 0;
    std::optional<long long> orientation;  // EXIF orientation code
    std::string capturedAt;                // as captureTime gives it
};

std::optional<RawFacts> readRawFacts(const std::string& path);

} // namespace tavrin::engine
