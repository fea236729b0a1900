#include "ExifReading.h"

#include "EngineJsonWriter.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>

namespace tavrin::engine {
namespace {

bool isIntegerType(Exiv2::TypeId type) {
    switch (type) {
    case Exiv2::unsignedByte:
    case Exiv2::unsignedShort:
    case Exiv2::unsignedLong:
    case Exiv2::signedByte:
    case Exiv2::signedShort:
    case Exiv2::signedLong:
        return true;
    default:
        return false;
    }
}

} // namespace

const Exiv2::Exifdatum* findExif(const Exiv2::ExifData& exif, const char* key) {
    const auto it = exif.findKey(Exiv2::ExifKey(key));
    return it == exif.end() || it->count() == 0 ? nullptr : &*it;
}

const Exiv2::Exifdatum* findExif(const Exiv2::ExifData& exif, uint16_t tag, const char* group) {
    const auto it = exif.findKey(Exiv2::ExifKey(tag, group));
    return it == exif.end() || it->count() == 0 ? nullptr : &*it;
}

const Exiv2::Xmpdatum* findXmp(const Exiv2::XmpData& xmp, const char* key) {
    const auto it = xmp.findKey(Exiv2::XmpKey(key));
    return it == xmp.end() || it->count() == 0 ? nullptr : &*it;
}

std::string exifText(const Exiv2::ExifData& exif, const char* key) {
    const auto* datum = findExif(exif, key);
    return datum ? cleanText(datum->toString()) : std::string();
}

std::string xmpText(const Exiv2::XmpData& xmp, const char* key) {
    const auto* datum = findXmp(xmp, key);
    // Language alternatives and sequences: the first element.
    return datum ? cleanText(datum->toString(0)) : std::string();
}

std::optional<double> rationalValue(const Exiv2::Metadatum& datum, long index) {
    if (datum.count() <= index) {
        return std::nullopt;
    }
    switch (datum.typeId()) {
    case Exiv2::unsignedRational: {
        // toRational narrows to int32; read the unsigned pair itself.
        const auto& pair = dynamic_cast<const Exiv2::URationalValue&>(datum.value()).value_.at(static_cast<size_t>(index));
        if (pair.second == 0) {
            return std::nullopt;
        }
        return static_cast<double>(pair.first) / static_cast<double>(pair.second);
    }
    case Exiv2::signedRational: {
        const auto r = datum.toRational(index);
        if (r.second <= 0) {
            return std::nullopt;
        }
        return static_cast<double>(r.first) / static_cast<double>(r.second);
    }
    default: {
        // An ASCII or undefined value would give its character codes: never a number.
        const auto type = datum.typeId();
        if (!isIntegerType(type) && type != Exiv2::tiffFloat && type != Exiv2::tiffDouble &&
            (type != Exiv2::xmpText || datum.toString().empty())) {
            return std::nullopt;
        }
        const double value = datum.toFloat(index);
        return std::isfinite(value) ? std::optional<double>(value) : std::nullopt;
    }
    }
}

std::optional<std::pair<uint64_t, uint64_t>> unsignedRational(const Exiv2::Metadatum& datum) {
    if (datum.count() == 0) {
        return std::nullopt;
    }
    if (datum.typeId() == Exiv2::unsignedRational) {
        const auto& pair = dynamic_cast<const Exiv2::URationalValue&>(datum.value()).value_.front();
        return std::make_pair<uint64_t, uint64_t>(pair.first, pair.second);
    }
    if (datum.typeId() == Exiv2::signedRational) {
        const auto r = datum.toRational(0);
        if (r.first < 0 || r.second < 0) {
            return std::nullopt;
        }
        return std::make_pair<uint64_t, uint64_t>(static_cast<uint64_t>(r.first), static_cast<uint64_t>(r.second));
    }
    return std::nullopt;
}

std::optional<long long> integerValue(const Exiv2::Metadatum& datum, long index) {
    if (datum.count() <= index) {
        return std::nullopt;
    }
    if (isIntegerType(datum.typeId())) {
        return static_cast<long long>(datum.toLong(index));
    }
    switch (datum.typeId()) {
    case Exiv2::xmpText: {
        const std::string text = datum.toString();
        long long value = 0;
        const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
        if (result.ec != std::errc() || result.ptr != text.data() + text.size()) {
            return std::nullopt;
        }
        return value;
    }
    default:
        return std::nullopt;
    }
}

std::string shortest(double value) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

bool containsWord(const std::string& text, const char* word) {
    const auto it = std::search(text.begin(), text.end(), word, word + std::strlen(word), [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
    });
    return it != text.end();
}

} // namespace tavrin::engine
