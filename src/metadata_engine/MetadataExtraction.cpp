#include "MetadataExtraction.h"

#include "EngineJsonWriter.h"

#include <exiv2/exiv2.hpp>
#include <libraw/libraw.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <ctime>
#include <fstream>
#include <memory>
#include <mutex>
#include <numeric>
#include <optional>
#include <sys/stat.h>
#include <vector>

namespace tavrin::engine {
namespace {

constexpr std::array<std::string_view, 16> kRawExtensions{"dng", "cr2", "cr3", "crw", "nef", "nrw", "arw", "srf",
                                                          "sr2", "raf", "rw2", "orf", "pef", "srw", "raw", "3fr"};

std::string lowerExtension(const std::string& path) {
    const auto slash = path.find_last_of('/');
    const auto dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) {
        return {};
    }
    std::string ext = path.substr(dot + 1);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    return ext;
}

bool isRawExtension(const std::string& ext) {
    return std::find(kRawExtensions.begin(), kRawExtensions.end(), ext) != kRawExtensions.end();
}

std::string upper(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
    return text;
}

const Exiv2::Exifdatum* findExif(const Exiv2::ExifData& exif, const char* key) {
    const auto it = exif.findKey(Exiv2::ExifKey(key));
    return it == exif.end() || it->count() == 0 ? nullptr : &*it;
}

const Exiv2::Exifdatum* findExif(const Exiv2::ExifData& exif, uint16_t tag, const char* group) {
    const auto it = exif.findKey(Exiv2::ExifKey(tag, group));
    return it == exif.end() || it->count() == 0 ? nullptr : &*it;
}

std::string exifText(const Exiv2::ExifData& exif, const char* key) {
    const auto* datum = findExif(exif, key);
    return datum ? cleanText(datum->toString()) : std::string();
}

std::string xmpText(const Exiv2::XmpData& xmp, const char* key) {
    const auto it = xmp.findKey(Exiv2::XmpKey(key));
    if (it == xmp.end() || it->count() == 0) {
        return {};
    }
    return cleanText(it->toString(0));
}

// A rational component as a double; nullopt for a zero or negative denominator.
std::optional<double> rationalValue(const Exiv2::Metadatum& datum, long index = 0) {
    if (datum.count() <= index) {
        return std::nullopt;
    }
    const auto type = datum.typeId();
    if (type == Exiv2::unsignedRational || type == Exiv2::signedRational) {
        const auto r = datum.toRational(index);
        if (r.second <= 0 && type == Exiv2::signedRational) {
            return std::nullopt;
        }
        if (type == Exiv2::unsignedRational) {
            // toRational narrows to int32; reread the unsigned pair from the text form instead.
            const auto& value = dynamic_cast<const Exiv2::URationalValue&>(datum.value());
            const auto& pair = value.value_.at(static_cast<size_t>(index));
            if (pair.second == 0) {
                return std::nullopt;
            }
            return static_cast<double>(pair.first) / static_cast<double>(pair.second);
        }
        return static_cast<double>(r.first) / static_cast<double>(r.second);
    }
    const double value = datum.toFloat(index);
    return std::isfinite(value) ? std::optional<double>(value) : std::nullopt;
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

std::string shortest(double value) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

// An exposure known only in seconds (APEX value, RAW decoder): "1/250", or "2.5" for long ones.
std::string shutterTextFromSeconds(double seconds) {
    return seconds < 1 ? "1/" + std::to_string(std::llround(1.0 / seconds)) : shortest(std::round(seconds * 10) / 10);
}

// "YYYY:MM:DD HH:MM:SS" with plausible fields.
bool isCameraDate(const std::string& text) {
    if (text.size() < 19) {
        return false;
    }
    static constexpr std::string_view pattern = "dddd:dd:dd dd:dd:dd";
    for (size_t i = 0; i < pattern.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (pattern[i] == 'd' ? !std::isdigit(c) : text[i] != pattern[i]) {
            return false;
        }
    }
    const int month = std::stoi(text.substr(5, 2));
    const int day = std::stoi(text.substr(8, 2));
    return std::stoi(text.substr(0, 4)) > 0 && month >= 1 && month <= 12 && day >= 1 && day <= 31;
}

// "+HH:MM", "-HH:MM" or "Z".
bool isZoneText(const std::string& zone) {
    if (zone == "Z") {
        return true;
    }
    return zone.size() == 6 && (zone[0] == '+' || zone[0] == '-') && std::isdigit(static_cast<unsigned char>(zone[1])) &&
           std::isdigit(static_cast<unsigned char>(zone[2])) && zone[3] == ':' &&
           std::isdigit(static_cast<unsigned char>(zone[4])) && std::isdigit(static_cast<unsigned char>(zone[5]));
}

// The camera form, or the ISO form with its zone when the camera recorded one.
std::string captureTimeText(const std::string& cameraDate, const std::string& zone) {
    const std::string wallClock = cameraDate.substr(0, 19);
    if (!isZoneText(zone)) {
        return wallClock;
    }
    std::string iso = wallClock;
    iso[4] = '-';
    iso[7] = '-';
    iso[10] = 'T';
    return iso + zone;
}

// An XMP date "YYYY-MM-DDTHH:MM:SS[.fff][zone]" in one of the forms above; empty otherwise.
std::string normalizedXmpDate(const std::string& text) {
    if (text.size() < 19 || text[10] != 'T') {
        return {};
    }
    std::string camera = text.substr(0, 19);
    camera[4] = ':';
    camera[7] = ':';
    camera[10] = ' ';
    if (!isCameraDate(camera) || text[4] != '-' || text[7] != '-') {
        return {};
    }
    size_t rest = 19;
    if (rest < text.size() && text[rest] == '.') {
        ++rest;
        while (rest < text.size() && std::isdigit(static_cast<unsigned char>(text[rest]))) {
            ++rest;
        }
    }
    return captureTimeText(camera, text.substr(rest));
}

std::string captureTime(const Exiv2::ExifData& exif, const Exiv2::XmpData& xmp) {
    struct Source {
        const char* key;
        uint16_t offsetTag;  // the matching OffsetTime* tag of the Photo group, 0 for none
    };
    static constexpr std::array<Source, 4> sources{{{"Exif.Photo.DateTimeOriginal", 0x9011},
                                                    {"Exif.Image.DateTimeOriginal", 0x9011},
                                                    {"Exif.Photo.DateTimeDigitized", 0x9012},
                                                    {"Exif.Image.DateTime", 0x9010}}};
    for (const auto& source : sources) {
        const std::string text = exifText(exif, source.key);
        if (isCameraDate(text)) {
            const auto* offset = findExif(exif, source.offsetTag, "Photo");
            return captureTimeText(text, offset ? cleanText(offset->toString()) : std::string());
        }
    }
    for (const char* key : {"Xmp.exif.DateTimeOriginal", "Xmp.photoshop.DateCreated", "Xmp.xmp.CreateDate"}) {
        if (auto text = normalizedXmpDate(xmpText(xmp, key)); !text.empty()) {
            return text;
        }
    }
    return {};
}

std::optional<double> gpsCoordinate(const Exiv2::ExifData& exif, const char* valueKey, const char* refKey,
                                    char negativeRef, double limit) {
    const auto* datum = findExif(exif, valueKey);
    if (!datum || datum->count() < 3) {
        return std::nullopt;
    }
    double degrees = 0;
    double scale = 1;
    for (long i = 0; i < 3; ++i) {
        const auto part = rationalValue(*datum, i);
        if (!part) {
            // Cameras write 0/0 for unknown minutes or seconds; a missing degree is no position.
            if (i == 0) {
                return std::nullopt;
            }
        } else {
            degrees += *part / scale;
        }
        scale *= 60;
    }
    const std::string ref = exifText(exif, refKey);
    if (!ref.empty() && std::toupper(static_cast<unsigned char>(ref[0])) == negativeRef) {
        degrees = -degrees;
    }
    if (!std::isfinite(degrees) || std::fabs(degrees) > limit) {
        return std::nullopt;
    }
    return degrees;
}

std::string lensModel(const Exiv2::ExifData& exif, const Exiv2::XmpData& xmp) {
    if (auto lens = exifText(exif, "Exif.Photo.LensModel"); !lens.empty()) {
        return lens;
    }
    const auto it = Exiv2::lensName(exif);
    if (it != exif.end() && it->count() > 0) {
        std::string lens = cleanText(it->print(&exif));
        // Maker notes print unknown lens identifiers as numbers or "(id)".
        const bool numeric = !lens.empty() && std::all_of(lens.begin(), lens.end(), [](unsigned char c) {
            return std::isdigit(c) || c == ' ' || c == '.';
        });
        if (!lens.empty() && lens.front() != '(' && !numeric && lens != "Unknown" && lens != "n/a") {
            return lens;
        }
    }
    return xmpText(xmp, "Xmp.aux.Lens");
}

std::vector<std::string> keywords(const Exiv2::XmpData& xmp, const Exiv2::IptcData& iptc) {
    std::vector<std::string> result;
    const auto add = [&](std::string word) {
        word = cleanText(word);
        if (!word.empty() && std::find(result.begin(), result.end(), word) == result.end()) {
            result.push_back(std::move(word));
        }
    };
    const auto subject = xmp.findKey(Exiv2::XmpKey("Xmp.dc.subject"));
    if (subject != xmp.end()) {
        for (long i = 0; i < subject->count(); ++i) {
            add(subject->toString(i));
        }
    }
    for (const auto& datum : iptc) {
        if (datum.key() == "Iptc.Application2.Keywords") {
            add(datum.toString());
        }
    }
    return result;
}

struct RawFacts {
    long long width = 0;
    long long height = 0;
    std::string make;
    std::string model;
    double iso = 0;
    double shutter = 0;
    double aperture = 0;
    double focalLength = 0;
    std::time_t timestamp = 0;
};

// The RAW decoder's view of the file: visible size after the camera's rotation, and basic facts
// for files whose metadata Exiv2 cannot read.
std::optional<RawFacts> readRawFacts(const std::string& path) {
    auto raw = std::make_unique<LibRaw>();
    if (raw->open_file(path.c_str()) != LIBRAW_SUCCESS) {
        return std::nullopt;
    }
    raw->adjust_sizes_info_only();
    RawFacts facts;
    // adjust_sizes_info_only has already turned these by the camera's flip.
    facts.width = raw->imgdata.sizes.iwidth;
    facts.height = raw->imgdata.sizes.iheight;
    facts.make = cleanText(raw->imgdata.idata.make);
    facts.model = cleanText(raw->imgdata.idata.model);
    facts.iso = raw->imgdata.other.iso_speed;
    facts.shutter = raw->imgdata.other.shutter;
    facts.aperture = raw->imgdata.other.aperture;
    facts.focalLength = raw->imgdata.other.focal_len;
    facts.timestamp = raw->imgdata.other.timestamp;
    return facts;
}

struct Facts {
    std::string make, model, serialNumber, lensModel, rawFormat;
    std::optional<double> aperture, exposureTime, focalLength, exposureCompensation;
    std::string shutterRaw, whiteBalance;
    std::optional<long long> iso;
    std::optional<double> latitude, longitude, altitude;
    long long width = 0, height = 0;
    std::optional<long long> orientation;
    std::string capturedAt;
    std::vector<std::string> keywords;
};

void readExif(const Exiv2::ExifData& exif, const Exiv2::XmpData& xmp, Facts& facts) {
    facts.make = exifText(exif, "Exif.Image.Make");
    if (facts.make.empty()) {
        facts.make = xmpText(xmp, "Xmp.tiff.Make");
    }
    facts.model = exifText(exif, "Exif.Image.Model");
    if (facts.model.empty()) {
        facts.model = xmpText(xmp, "Xmp.tiff.Model");
    }
    if (const auto it = Exiv2::serialNumber(exif); it != exif.end() && it->count() > 0) {
        facts.serialNumber = cleanText(it->toString());
    }
    facts.lensModel = lensModel(exif, xmp);

    if (const auto* fNumber = findExif(exif, "Exif.Photo.FNumber")) {
        facts.aperture = rationalValue(*fNumber);
    }
    if (!facts.aperture || *facts.aperture <= 0) {
        facts.aperture.reset();
        if (const auto* apex = findExif(exif, "Exif.Photo.ApertureValue")) {
            if (const auto v = rationalValue(*apex)) {
                facts.aperture = std::round(std::pow(2.0, *v / 2.0) * 10.0) / 10.0;
            }
        }
    }
    if (const auto* time = findExif(exif, "Exif.Photo.ExposureTime")) {
        if (const auto pair = unsignedRational(*time)) {
            facts.shutterRaw = shutterSpeedText(static_cast<long long>(pair->first), static_cast<long long>(pair->second));
            if (!facts.shutterRaw.empty()) {
                facts.exposureTime = static_cast<double>(pair->first) / static_cast<double>(pair->second);
            }
        }
    }
    if (!facts.exposureTime) {
        if (const auto* apex = findExif(exif, "Exif.Photo.ShutterSpeedValue")) {
            if (const auto v = rationalValue(*apex); v && std::fabs(*v) < 64) {
                const double seconds = std::pow(2.0, -*v);
                facts.exposureTime = seconds;
                facts.shutterRaw = shutterTextFromSeconds(seconds);
            }
        }
    }
    if (const auto it = Exiv2::isoSpeed(exif); it != exif.end() && it->count() > 0) {
        const long iso = it->toLong();
        if (iso > 0) {
            facts.iso = iso;
        }
    }
    if (const auto* focal = findExif(exif, "Exif.Photo.FocalLength")) {
        if (const auto v = rationalValue(*focal); v && *v > 0) {
            facts.focalLength = v;
        }
    }
    if (const auto* bias = findExif(exif, "Exif.Photo.ExposureBiasValue")) {
        facts.exposureCompensation = rationalValue(*bias);
    }
    if (const auto it = Exiv2::whiteBalance(exif); it != exif.end() && it->count() > 0) {
        facts.whiteBalance = cleanText(it->print(&exif));
    }

    facts.latitude = gpsCoordinate(exif, "Exif.GPSInfo.GPSLatitude", "Exif.GPSInfo.GPSLatitudeRef", 'S', 90);
    facts.longitude = gpsCoordinate(exif, "Exif.GPSInfo.GPSLongitude", "Exif.GPSInfo.GPSLongitudeRef", 'W', 180);
    if (const auto* altitude = findExif(exif, "Exif.GPSInfo.GPSAltitude")) {
        if (auto v = rationalValue(*altitude)) {
            const auto* ref = findExif(exif, "Exif.GPSInfo.GPSAltitudeRef");
            if (ref && ref->toLong() == 1) {
                *v = -*v;
            }
            facts.altitude = v;
        }
    }

    if (const auto* orientation = findExif(exif, "Exif.Image.Orientation")) {
        const long value = orientation->toLong();
        if (value >= 1 && value <= 8) {
            facts.orientation = value;
        }
    }
    if (!facts.orientation) {
        const auto it = xmp.findKey(Exiv2::XmpKey("Xmp.tiff.Orientation"));
        if (it != xmp.end() && it->count() > 0) {
            const long value = it->toLong();
            if (value >= 1 && value <= 8) {
                facts.orientation = value;
            }
        }
    }
    facts.capturedAt = captureTime(exif, xmp);
}

void applyRawFacts(const RawFacts& raw, Facts& facts) {
    facts.width = raw.width;
    facts.height = raw.height;
    if (facts.make.empty()) {
        facts.make = raw.make;
    }
    if (facts.model.empty()) {
        facts.model = raw.model;
    }
    if (!facts.iso && raw.iso > 0) {
        facts.iso = std::llround(raw.iso);
    }
    if (!facts.aperture && raw.aperture > 0) {
        facts.aperture = std::round(raw.aperture * 10.0) / 10.0;
    }
    if (!facts.focalLength && raw.focalLength > 0) {
        facts.focalLength = raw.focalLength;
    }
    if (!facts.exposureTime && raw.shutter > 0 && std::isfinite(raw.shutter)) {
        facts.exposureTime = raw.shutter;
        facts.shutterRaw = shutterTextFromSeconds(raw.shutter);
    }
    if (facts.capturedAt.empty() && raw.timestamp > 0) {
        std::tm local{};
        if (localtime_r(&raw.timestamp, &local)) {
            char buffer[32];
            if (std::strftime(buffer, sizeof buffer, "%Y:%m:%d %H:%M:%S", &local) == 19) {
                facts.capturedAt = buffer;
            }
        }
    }
}

std::string toJson(const Facts& facts) {
    EngineJsonWriter json;
    json.beginObject();
    const auto optionalText = [&](std::string_view key, const std::string& value) {
        if (!value.empty()) {
            json.text(key, value);
        }
    };
    const auto optionalNumber = [&](std::string_view key, const std::optional<double>& value) {
        if (value) {
            json.number(key, *value);
        }
    };
    if (!facts.make.empty() || !facts.model.empty() || !facts.serialNumber.empty() || !facts.lensModel.empty() ||
        !facts.rawFormat.empty()) {
        json.beginObject("camera");
        optionalText("make", facts.make);
        optionalText("model", facts.model);
        optionalText("serial_number", facts.serialNumber);
        optionalText("lens_model", facts.lensModel);
        optionalText("raw_format", facts.rawFormat);
        json.endObject();
    }
    if (facts.aperture || facts.exposureTime || facts.iso || facts.focalLength || facts.exposureCompensation ||
        !facts.whiteBalance.empty()) {
        json.beginObject("exposure");
        optionalNumber("aperture", facts.aperture);
        optionalNumber("shutter_speed", facts.exposureTime);
        optionalText("shutter_speed_raw", facts.shutterRaw);
        if (facts.iso) {
            json.integer("iso", *facts.iso);
        }
        optionalNumber("focal_length", facts.focalLength);
        optionalNumber("exposure_compensation", facts.exposureCompensation);
        optionalText("white_balance", facts.whiteBalance);
        json.endObject();
    }
    if (facts.latitude || facts.longitude || facts.altitude) {
        json.beginObject("gps");
        optionalNumber("latitude", facts.latitude);
        optionalNumber("longitude", facts.longitude);
        optionalNumber("altitude", facts.altitude);
        json.endObject();
    }
    if (facts.width > 0 && facts.height > 0) {
        json.integer("width", facts.width);
        json.integer("height", facts.height);
    }
    if (facts.orientation) {
        json.integer("orientation", *facts.orientation);
    }
    optionalText("captured_at", facts.capturedAt);
    json.beginArray("keywords");
    for (const auto& word : facts.keywords) {
        json.arrayText(word);
    }
    json.endArray();
    json.endObject();
    return json.result();
}

void requireRegularFile(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        throw EngineFailure("cannot open " + path + ": no such file");
    }
    if (!S_ISREG(info.st_mode)) {
        throw EngineFailure("cannot read " + path + ": not a regular file");
    }
}

// Whether a JPEG file holds data enough for the size its frame declares. Every 8 × 8 block of
// the full-resolution component costs at least one bit in a Huffman-coded frame, so a real file
// has at least width · height / 512 bytes; one with less than a byte per 64 × 64 pixels declares
// a size it cannot hold (a forged or damaged header). Arithmetic-coded frames can be smaller and
// are not judged.
bool jpegCanHoldDeclaredSize(const std::string& path, long long width, long long height) {
    std::ifstream in(path, std::ios::binary);
    unsigned char head[2];
    if (!in.read(reinterpret_cast<char*>(head), 2) || head[0] != 0xFF || head[1] != 0xD8) {
        return true;
    }
    bool arithmetic = false;
    unsigned char segment[4];
    while (in.read(reinterpret_cast<char*>(segment), 4) && segment[0] == 0xFF) {
        const unsigned marker = segment[1];
        if (marker == 0xDA || marker == 0xD9) {
            break;
        }
        if ((marker >= 0xC9 && marker <= 0xCB) || (marker >= 0xCD && marker <= 0xCF)) {
            arithmetic = true;
        }
        const unsigned length = (unsigned(segment[2]) << 8) | segment[3];
        if (length < 2 || !in.seekg(length - 2, std::ios::cur)) {
            break;
        }
    }
    struct stat info {};
    if (arithmetic || ::stat(path.c_str(), &info) != 0) {
        return true;
    }
    return static_cast<long long>(info.st_size) >= width * height / 4096;
}

Exiv2::Image::AutoPtr openImage(const std::string& path) {
    requireRegularFile(path);
    Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(path);
    if (image.get() == nullptr) {
        throw EngineFailure("cannot read " + path + ": unknown image type");
    }
    image->readMetadata();
    return image;
}

} // namespace

void initializeMetadataLibraries() {
    static std::once_flag once;
    std::call_once(once, [] {
        Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
        // Without a lock function the XMP toolkit's namespace registry is shared unguarded
        // between threads parsing at once. Never destroyed: threads may still parse at exit.
        static auto* const xmpLock = new std::recursive_mutex;
        Exiv2::XmpParser::initialize(
            [](void* data, bool lock) {
                auto* mutex = static_cast<std::recursive_mutex*>(data);
                if (lock) {
                    mutex->lock();
                } else {
                    mutex->unlock();
                }
            },
            xmpLock);
        Exiv2::enableBMFF(true);
    });
}

std::string shutterSpeedText(long long numerator, long long denominator) {
    if (numerator <= 0 || denominator <= 0) {
        return {};
    }
    const long long divisor = std::gcd(numerator, denominator);
    numerator /= divisor;
    denominator /= divisor;
    if (numerator >= denominator) {
        return denominator == 1 ? std::to_string(numerator)
                                : shortest(std::round(static_cast<double>(numerator) / denominator * 10) / 10);
    }
    if (numerator == 1) {
        return "1/" + std::to_string(denominator);
    }
    // 3/10 s reads better as 0.3 than as 1/3.3; exposures under 1/3 s are written as 1/n.
    const double seconds = static_cast<double>(numerator) / static_cast<double>(denominator);
    if (seconds >= 0.3) {
        return shortest(std::round(seconds * 10) / 10);
    }
    return "1/" + std::to_string(std::llround(1.0 / seconds));
}

std::string extractMetadataJson(const std::string& path) {
    requireRegularFile(path);
    const std::string extension = lowerExtension(path);
    Facts facts;
    std::optional<RawFacts> raw;
    if (isRawExtension(extension)) {
        raw = readRawFacts(path);
    }
    bool exivRead = false;
    std::string exivFailure;
    try {
        auto image = openImage(path);
        readExif(image->exifData(), image->xmpData(), facts);
        facts.keywords = keywords(image->xmpData(), image->iptcData());
        facts.width = image->pixelWidth();
        facts.height = image->pixelHeight();
        if (facts.width <= 0 || facts.height <= 0) {
            const auto& exif = image->exifData();
            const auto* x = findExif(exif, "Exif.Photo.PixelXDimension");
            const auto* y = findExif(exif, "Exif.Photo.PixelYDimension");
            facts.width = x ? x->toLong() : 0;
            facts.height = y ? y->toLong() : 0;
        }
        if (image->imageType() == Exiv2::ImageType::jpeg && facts.width > 0 && facts.height > 0 &&
            !jpegCanHoldDeclaredSize(path, facts.width, facts.height)) {
            facts.width = 0;
            facts.height = 0;
        }
        // Report the size the photo is seen at.
        if (facts.orientation && *facts.orientation >= 5) {
            std::swap(facts.width, facts.height);
        }
        exivRead = true;
    } catch (const EngineFailure&) {
        throw;
    } catch (const std::exception& error) {
        exivFailure = error.what();
    }
    if (raw) {
        applyRawFacts(*raw, facts);
        facts.rawFormat = upper(extension);
    } else if (!exivRead) {
        throw EngineFailure("cannot read metadata of " + path + ": " + cleanText(exivFailure));
    }
    return toJson(facts);
}

namespace {

Exiv2::PreviewPropertiesList previewsOf(const Exiv2::PreviewManager& manager, const std::string& path) {
    auto list = manager.getPreviewProperties();
    if (list.empty()) {
        throw EngineFailure(path + " has no embedded preview");
    }
    // The list is sorted by size, smallest first.
    return list;
}

// Written to exactly the given path (PreviewImage::writeFile would append an extension).
void writePreview(const Exiv2::PreviewImage& preview, const std::string& destination) {
    std::ofstream out(destination, std::ios::binary | std::ios::trunc);
    if (preview.size() == 0 || !out ||
        !out.write(reinterpret_cast<const char*>(preview.pData()), static_cast<std::streamsize>(preview.size())) ||
        !out.flush()) {
        throw EngineFailure("cannot write " + destination);
    }
}

} // namespace

void writeSmallestEmbeddedPreview(const std::string& path, const std::string& destination) {
    auto image = openImage(path);
    Exiv2::PreviewManager manager(*image);
    writePreview(manager.getPreviewImage(previewsOf(manager, path).front()), destination);
}

void writeEmbeddedPreviews(const std::string& path, const std::string& folder, const std::string& baseName) {
    if (baseName.empty() || baseName.find('/') != std::string::npos || baseName == "." || baseName == "..") {
        throw EngineFailure("invalid preview base name");
    }
    auto image = openImage(path);
    Exiv2::PreviewManager manager(*image);
    int index = 1;
    for (const auto& properties : previewsOf(manager, path)) {
        const auto preview = manager.getPreviewImage(properties);
        writePreview(preview, folder + "/" + baseName + "-" + std::to_string(index++) + preview.extension());
    }
}

std::string engineVersionText() {
    return std::string("tavrin-metadata-engine 1.0 (Exiv2 ") + Exiv2::version() + ", LibRaw " +
           LibRaw::version() + ")";
}

} // namespace tavrin::engine
