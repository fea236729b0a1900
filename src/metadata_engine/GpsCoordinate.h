#pragma once

#include <exiv2/exiv2.hpp>

#include <optional>
#include <string>

namespace tavrin::engine {

// A GPS latitude or longitude in signed degrees. Reads the standard three rationals, and the
// text some phones write in their place; nullopt when the value cannot be read for certain or
// lies beyond `limit` degrees (90 or 180). `negativeRef` is 'S' or 'W'.
std::optional<double> gpsCoordinate(const Exiv2::ExifData& exif, const char* valueKey, const char* refKey,
                                    char negativeRef, double limit);

// Degrees from a coordinate written as text: "52.8428", "52 50 34.01", "52,50,34.01",
// "52 deg 50' 34.01\"", or degrees, minutes and seconds each with a decimal comma
// ("52,00000,50,00000,34,01180"). nullopt for any other text.
std::optional<double> degreesFromText(const std::string& text);

} // namespace tavrin::engine
