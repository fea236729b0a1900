#pragma once

#include <exiv2/exiv2.hpp>

#include <optional>
#include <string>

namespace tavrin::engine {

// The lens the photo was taken with: the lens model text the camera or an editor recorded (EXIF,
// XMP, Canon's maker note) first; a maker note's lens-type lookup only when its name agrees with
// the focal range the camera recorded. Empty when the lens is not known for certain.
std::string lensName(const Exiv2::ExifData& exif, const Exiv2::XmpData& xmp);

struct FocalRange {
    double shortest = 0;
    double longest = 0;
};

// The focal range written in a lens name ("EF 16-35mm f/2.8L", "70-200mm", "50mm"); nullopt when
// the name gives none.
std::optional<FocalRange> focalRangeInName(const std::string& name);

} // namespace tavrin::engine
