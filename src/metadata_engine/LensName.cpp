#include "LensName.h"

#include "EngineJsonWriter.h"
#include "ExifReading.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <regex>

namespace tavrin::engine {
namespace {

// Lens texts that stand for "no lens recorded".
bool isPlaceholder(const std::string& lens) {
    if (lens.empty() || lens.front() == '(' || lens == "-" || containsWord(lens, "unknown") || lens == "n/a" ||
        lens == "N/A" || lens == "None") {
        return true;
    }
    // Bare numbers are unknown identifiers, and "0.0 mm f/0.0" a lens specification of zeros.
    const bool numeric = std::all_of(lens.begin(), lens.end(), [](unsigned char c) {
        return std::isdigit(c) || c == ' ' || c == '.';
    });
    return numeric || lens.rfind("0.0 mm", 0) == 0 || lens.rfind("0mm", 0) == 0;
}

// The range the camera recorded for the mounted lens: Canon's camera settings give it in focal
// units; the EXIF lens specification in millimetres.
std::optional<FocalRange> recordedFocalRange(const Exiv2::ExifData& exif) {
    if (const auto* canon = findExif(exif, "Exif.CanonCs.Lens"); canon && canon->count() >= 3) {
        const auto longest = integerValue(*canon, 0);
        const auto shortest = integerValue(*canon, 1);
        const auto units = integerValue(*canon, 2);
        if (longest && shortest && units && *units > 0 && *shortest > 0 && *longest >= *shortest) {
            return FocalRange{static_cast<double>(*shortest) / static_cast<double>(*units),
                              static_cast<double>(*longest) / static_cast<double>(*units)};
        }
    }
    // Nikon's lens record and the EXIF lens specification start with the range in millimetres.
    for (const char* key : {"Exif.Nikon3.Lens", "Exif.Photo.LensSpecification"}) {
        if (const auto* spec = findExif(exif, key); spec && spec->count() >= 2) {
            const auto shortest = rationalValue(*spec, 0);
            const auto longest = rationalValue(*spec, 1);
            if (shortest && longest && *shortest > 0 && *longest >= *shortest) {
                return FocalRange{*shortest, *longest};
            }
        }
    }
    return std::nullopt;
}

bool sameFocal(double a, double b) {
    // Cameras round the recorded range to whole millimetres (and focal units).
    return std::fabs(a - b) <= std::max(1.0, 0.03 * std::max(a, b));
}

// A lens-type lookup from a maker note (Exiv2 prints the name it finds for the identifier).
std::string lookedUpLens(const Exiv2::ExifData& exif) {
    const auto it = Exiv2::lensName(exif);
    if (it == exif.end() || it->count() == 0) {
        return {};
    }
    // Text the camera wrote is not a lookup; the EXIF and Canon model texts are read earlier.
    const std::string key = it->key();
    std::string lens = cleanText(it->print(&exif));
    if (isPlaceholder(lens) || lens.find(" or ") != std::string::npos) {
        return {};
    }
    if (key == "Exif.Photo.LensModel" || key == "Exif.Canon.LensModel") {
        return lens;
    }
    // One identifier can stand for several lenses, and some compact cameras write an identifier
    // too: a name is kept only when it matches the focal range the camera recorded.
    // Without a recorded range, the focal length of the shot must at least lie within the name's.
    const auto named = focalRangeInName(lens);
    if (!named) {
        return {};
    }
    if (const auto recorded = recordedFocalRange(exif)) {
        if (!sameFocal(named->shortest, recorded->shortest) || !sameFocal(named->longest, recorded->longest)) {
            return {};
        }
    } else {
        const auto* focal = findExif(exif, "Exif.Photo.FocalLength");
        const auto used = focal ? rationalValue(*focal) : std::nullopt;
        if (!used || *used <= 0 || *used < named->shortest - 0.5 || *used > named->longest + 0.5) {
            return {};
        }
    }
    // Nikon names are printed with the maker in front ("Nikon AF-S …"), unlike the lens's own name.
    if (key.rfind("Exif.NikonLd", 0) == 0 && lens.rfind("Nikon ", 0) == 0) {
        lens.erase(0, 6);
    }
    return lens;
}

} // namespace

std::optional<FocalRange> focalRangeInName(const std::string& name) {
    static const std::regex range(R"((\d+(?:\.\d+)?)(?:\s*-\s*(\d+(?:\.\d+)?))?\s*mm)", std::regex::icase);
    std::smatch match;
    if (!std::regex_search(name, match, range)) {
        return std::nullopt;
    }
    FocalRange result;
    result.shortest = std::stod(match[1].str());
    result.longest = match[2].matched ? std::stod(match[2].str()) : result.shortest;
    if (result.shortest <= 0 || result.longest < result.shortest) {
        return std::nullopt;
    }
    return result;
}

std::string lensName(const Exiv2::ExifData& exif, const Exiv2::XmpData& xmp) {
    if (auto lens = exifText(exif, "Exif.Photo.LensModel"); !isPlaceholder(lens)) {
        return lens;
    }
    for (const char* key : {"Xmp.exifEX.LensModel", "Xmp.aux.Lens"}) {
        if (auto lens = xmpText(xmp, key); !isPlaceholder(lens)) {
            return lens;
        }
    }
    if (auto lens = exifText(exif, "Exif.Canon.LensModel"); !isPlaceholder(lens)) {
        return lens;
    }
    return lookedUpLens(exif);
}

} // namespace tavrin::engine
