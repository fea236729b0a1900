#pragma once

#include <exiv2/exiv2.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

// Small readers over Exiv2's metadata shared by the extraction steps.
namespace tavrin::engine {

// The datum, or null when it is absent or holds no value.
const Exiv2::Exifdatum* findExif(const Exiv2::ExifData& exif, const char* key);
const Exiv2::Exifdatum* findExif(const Exiv2::ExifData& exif, uint16_t tag, const char* group);
const Exiv2::Xmpdatum* findXmp(const Exiv2::XmpData& xmp, const char* key);

// The cleaned text of a tag; empty when absent.
std::string exifText(const Exiv2::ExifData& exif, const char* key);
std::string xmpText(const Exiv2::XmpData& xmp, const char* key);

// A numeric component as a double; nullopt for a zero or negative denominator, a text value or a
// value that is not finite.
std::optional<double> rationalValue(const Exiv2::Metadatum& datum, long index = 0);
std::optional<std::pair<uint64_t, uint64_t>> unsignedRational(const Exiv2::Metadatum& datum);

// Component `index` as an integer when the datum holds integers; nullopt otherwise.
std::optional<long long> integerValue(const Exiv2::Metadatum& datum, long index = 0);

// The shortest decimal text that reads back as the same double.
std::string shortest(double value);

// Whether `text`, compared without case, contains `word`.
bool containsWord(const std::string& text, const char* word);

} // namespace tavrin::engine
