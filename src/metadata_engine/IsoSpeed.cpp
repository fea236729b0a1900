#include "IsoSpeed.h"

#include "ExifReading.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

namespace tavrin::engine {
namespace {

// The EXIF field for "65535 or more": the real figure is in one of the sensitivity tags.
constexpr long long kSaturatedIso = 65535;

bool plausible(long long iso) {
    return iso > 0 && iso < 10'000'000;
}

std::optional<long long> positive(std::optional<long long> value) {
    return value && plausible(*value) ? value : std::nullopt;
}

// The first plausible component of a standard ISO field.
std::optional<long long> firstIso(const Exiv2::Metadatum* datum) {
    if (!datum) {
        return std::nullopt;
    }
    for (long i = 0; i < datum->count(); ++i) {
        if (const auto v = positive(integerValue(*datum, i))) {
            return v;
        }
    }
    return std::nullopt;
}

std::optional<long long> standardIso(const Exiv2::ExifData& exif, const Exiv2::XmpData& xmp) {
    std::optional<long long> saturated;
    for (const char* key : {"Exif.Photo.ISOSpeedRatings", "Exif.Image.ISOSpeedRatings"}) {
        if (const auto iso = firstIso(findExif(exif, key))) {
            if (*iso != kSaturatedIso) {
                return iso;
            }
            saturated = iso;
        }
    }
    // Newer cameras record the sensitivity itself here (always when it exceeds 65535).
    for (const uint16_t tag : {uint16_t{0x8832}, uint16_t{0x8833}, uint16_t{0x8831}}) {
        if (const auto iso = firstIso(findExif(exif, tag, "Photo"))) {
            return iso;
        }
    }
    if (saturated) {
        return saturated;
    }
    for (const char* key : {"Xmp.exif.ISOSpeedRatings", "Xmp.exifEX.PhotographicSensitivity",
                            "Xmp.exifEX.RecommendedExposureIndex", "Xmp.exifEX.ISOSpeed"}) {
        if (const auto iso = firstIso(findXmp(xmp, key))) {
            return iso;
        }
    }
    return std::nullopt;
}

// Canon: the camera's ISO setting when it was a number, else the base ISO scaled by the
// automatic ISO factor. Both shot-info fields are stored in a logarithmic code.
std::optional<long long> canonIso(const Exiv2::ExifData& exif) {
    if (const auto* setting = findExif(exif, "Exif.CanonCs.ISOSpeed")) {
        if (const auto code = integerValue(*setting)) {
            const long long value = *code & 0xffff;
            // 0x7fff is "not recorded".
            if ((value & 0x4000) && (value & 0x3fff) != 0x3fff) {
                if (const auto iso = positive(value & 0x3fff)) {
                    return iso;
                }
            }
            // 16…20 are the fixed settings 50…800; 14 and 15 mean automatic.
            static constexpr std::array<long long, 5> fixed{50, 100, 200, 400, 800};
            if (value >= 16 && value <= 20) {
                return fixed[static_cast<size_t>(value - 16)];
            }
        }
    }
    const auto* base = findExif(exif, "Exif.CanonSi.ISOSpeed");
    const auto baseCode = base ? integerValue(*base) : std::nullopt;
    if (!baseCode || *baseCode <= 0 || *baseCode > 0x7fff) {
        return std::nullopt;
    }
    double iso = std::exp2(static_cast<double>(*baseCode) / 32.0) * 100.0 / 32.0;
    if (const auto* automatic = findExif(exif, "Exif.CanonSi.AutoISO")) {
        const auto code = integerValue(*automatic);
        if (code && *code > -0x8000 && *code < 0x8000) {
            const auto signedCode = static_cast<int16_t>(static_cast<uint16_t>(*code));
            iso *= std::exp2(static_cast<double>(signedCode) / 32.0);
        }
    }
    return positive(std::llround(iso));
}

// Nikon: the ISO fields hold two values, of which the second is the ISO ("0 400").
std::optional<long long> nikonIso(const Exiv2::ExifData& exif) {
    for (const char* key : {"Exif.Nikon3.ISOSpeed", "Exif.Nikon3.ISOSettings", "Exif.Nikon1.ISOSpeed"}) {
        const auto* datum = findExif(exif, key);
        if (!datum) {
            continue;
        }
        if (datum->count() >= 2) {
            if (const auto iso = positive(integerValue(*datum, 1))) {
                return iso;
            }
        } else if (const auto iso = positive(integerValue(*datum, 0))) {
            return iso;
        }
    }
    return std::nullopt;
}

// Maker-note fields whose printed form is the ISO figure (Exiv2 decodes their index tables).
std::optional<long long> printedIso(const Exiv2::ExifData& exif) {
    for (const char* key : {"Exif.Pentax.ISO", "Exif.PentaxDng.ISO", "Exif.Casio2.ISO", "Exif.Casio2.ISOSpeed",
                            "Exif.Samsung2.ISO"}) {
        const auto* datum = findExif(exif, key);
        if (!datum) {
            continue;
        }
        const std::string text = datum->print(&exif);
        char* end = nullptr;
        const long long value = std::strtoll(text.c_str(), &end, 10);
        // A whole number and nothing else; an unknown code prints as "(n)".
        if (end != text.c_str() && *end == '\0') {
            if (const auto iso = positive(value)) {
                return iso;
            }
        }
    }
    return std::nullopt;
}

// Kodak's maker notes are mostly not IFDs but fixed binary layouts, told apart by their first bytes
// or the model, each holding the ISO as a 16-bit number at a set place.
struct KodakLayout {
    size_t isoOffset;
    bool bigEndian;
};

std::optional<KodakLayout> kodakLayout(const std::string& note, const std::string& make, const std::string& model) {
    const auto byte = [&](size_t at) { return at < note.size() ? static_cast<unsigned char>(note[at]) : 0; };
    const bool startsWithByteOrder = note.compare(0, 2, "MM") == 0 || note.compare(0, 2, "II") == 0;
    // "KDK INFO" (big-endian) or "KDK" and a little-endian body: most EasyShare compacts.
    if (note.compare(0, 3, "KDK") == 0) {
        return KodakLayout{8 + 0x60, note.compare(0, 8, "KDK INFO") == 0};
    }
    // "IIII", a version, and the capture date at 20: C140 to M550.
    if (note.compare(0, 4, "IIII") == 0 && (byte(4) == 2 || byte(4) == 3) && byte(5) == 0 && note.size() > 30 &&
        note[24] == '/' && note[27] == '/') {
        return KodakLayout{0x34, false};
    }
    // The rest are known only under Kodak's full company name.
    if (make.compare(0, 13, "EASTMAN KODAK") != 0 || startsWithByteOrder || note.compare(0, 3, "AOC") == 0) {
        return std::nullopt;
    }
    if (model.find("DX3700") != std::string::npos) {
        return KodakLayout{0x1a, false};
    }
    if (model.find("DX3215") != std::string::npos) {
        return KodakLayout{0x1a, true};
    }
    // CX4200 to CX6230, by model or by the first bytes those write.
    static constexpr std::array<const char*, 6> cx{"CX4200", "CX4230", "CX4300", "CX4310", "CX6200", "CX6230"};
    const bool cxModel =
        std::any_of(cx.begin(), cx.end(), [&](const char* m) { return model.find(m) != std::string::npos; });
    const bool cxHeader = byte(0) == 0 && byte(3) == 0 &&
                          ((byte(1) == 0x1a && byte(2) == 0x18) || (byte(1) == 0x3a && byte(2) == 0x08) ||
                           (byte(1) == 0x59 && byte(2) == 0xf8) || (byte(1) == 0x14 && byte(2) == 0x80));
    if (cxModel || cxHeader) {
        return KodakLayout{0x1e, true};
    }
    // DC240, DC280, DC3400, DC5000: the capture year's high byte (0x07) at 12.
    if (byte(12) == 0x07) {
        return KodakLayout{0x4e, true};
    }
    return std::nullopt;
}

std::optional<long long> kodakIso(const Exiv2::ExifData& exif) {
    const std::string make = exifText(exif, "Exif.Image.Make");
    if (!containsWord(make, "kodak")) {
        return std::nullopt;
    }
    const auto* datum = findExif(exif, "Exif.Photo.MakerNote");
    if (!datum || datum->typeId() != Exiv2::undefined) {
        return std::nullopt;
    }
    std::string note(static_cast<size_t>(datum->size()), '\0');
    datum->copy(reinterpret_cast<Exiv2::byte*>(note.data()), Exiv2::invalidByteOrder);
    const auto layout = kodakLayout(note, make, exifText(exif, "Exif.Image.Model"));
    if (!layout || note.size() < layout->isoOffset + 2) {
        return std::nullopt;
    }
    const auto* p = reinterpret_cast<const unsigned char*>(note.data()) + layout->isoOffset;
    const long long iso = layout->bigEndian ? (p[0] << 8 | p[1]) : (p[1] << 8 | p[0]);
    return positive(iso);
}

} // namespace

std::optional<long long> isoSpeed(const Exiv2::ExifData& exif, const Exiv2::XmpData& xmp) {
    if (const auto iso = standardIso(exif, xmp)) {
        return iso;
    }
    for (const auto reader : {canonIso, nikonIso, printedIso, kodakIso}) {
        if (const auto iso = reader(exif)) {
            return iso;
        }
    }
    return std::nullopt;
}

} // namespace tavrin::engine
