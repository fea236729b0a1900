#pragma once

#include <exiv2/exiv2.hpp>

#include <string>

namespace tavrin::engine {

// When the photo was taken: EXIF's original date, then the creation dates of XMP and IPTC, then
// EXIF's digitised date, the modification date last. "YYYY:MM:DD HH:MM:SS" for a wall-clock
// time, "YYYY-MM-DDTHH:MM:SS±HH:MM" (or "Z") when the zone is recorded, with that date or with
// another EXIF or XMP date of the same moment; empty when none is.
std::string captureTime(const Exiv2::ExifData& exif, const Exiv2::XmpData& xmp, const Exiv2::IptcData& iptc);

// An EXIF date text with the text of its offset tag (may be empty), in the form above; empty
// when the date is not a valid one.
std::string exifCaptureTimeText(const std::string& date, const std::string& offset);

// A local camera time (seconds since the epoch, as the RAW decoder gives it) in the wall-clock
// form above; empty for none.
std::string wallClockText(long long localSeconds);

} // namespace tavrin::engine
