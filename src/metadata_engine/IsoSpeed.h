#pragma once

#include <exiv2/exiv2.hpp>

#include <optional>

namespace tavrin::engine {

// The ISO speed the photo was taken at: the standard EXIF and XMP tags first, then the decoded
// values of maker notes (Canon, Nikon, Pentax, Kodak and others). Maker-note fields that hold
// an encoded value are decoded or left unused, never reported as they are.
std::optional<long long> isoSpeed(const Exiv2::ExifData& exif, const Exiv2::XmpData& xmp);

} // namespace tavrin::engine
