#include "MetadataExtraction.h"

#include "CanonMakerNote.h"
#include "CaptureTime.h"
#include "EngineJsonWriter.h"
#include "ExifReading.h"
#include "GpsCoordinate.h"
#include "HeifContainer.h"
#include "IsoSpeed.h"
#include "LensName.h"
#include "RawFacts.h"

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

// An exposure known only in seconds (APEX value, RAW decoder): "1/250", or "2.5" for long ones.
std::string shutterTextFromSeconds(double seconds) {
    return seconds < 1 ? "1/" + std::to_string(std::llround(1.0 / seconds)) : shortest(std::round(seconds * 10) / 10);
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

// Cameras without an aperture or exposure reading write 0 in the tag: unknown, never f/1.0 or
// 1 s. The APEX tags stand in only for a missing or zero direct value, and only when non-zero.
void readApertureAndShutter(const Exiv2::ExifData& exif, Facts& facts) {
    if (const auto* fNumber = findExif(exif, "Exif.Photo.FNumber")) {
        if (const auto v = rationalValue(*fNumber); v && *v > 0) {
            facts.aperture = v;
        }
    }
    if (!facts.aperture) {
        if (const auto* apex = findExif(exif, "Exif.Photo.ApertureValue")) {
            if (const auto v = rationalValue(*apex); v && *v > 0 && *v < 32) {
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
            if (const auto v = rationalValue(*apex); v && *v != 0 && std::fabs(*v) < 64) {
                const double seconds = std::pow(2.0, -*v);
                facts.exposureTime = seconds;
                facts.shutterRaw = shutterTextFromSeconds(seconds);
            }
        }
    }
}

// A camera text tag of IFD0. Some phones write make and model into the EXIF IFD instead; that copy
// is read only when IFD0 has no such tag at all (an empty IFD0 tag is what the file says).
std::string cameraText(const Exiv2::ExifData& exif, const Exiv2::XmpData& xmp, uint16_t tag, const char* xmpKey) {
    std::string text;
    if (const auto* datum = findExif(exif, tag, "Image")) {
        text = cleanText(datum->toString());
    } else if (const auto* misplaced = findExif(exif, tag, "Photo")) {
        if (misplaced->typeId() == Exiv2::asciiString) {
            text = cleanText(misplaced->toString());
        }
    }
    return text.empty() ? xmpText(xmp, xmpKey) : text;
}

void readExif(const Exiv2::ExifData& exif, const Exiv2::XmpData& xmp, const Exiv2::IptcData& iptc, Facts& facts) {
    facts.make = cameraText(exif, xmp, 0x010f, "Xmp.tiff.Make");
    facts.model = cameraText(exif, xmp, 0x0110, "Xmp.tiff.Model");
    if (const auto it = Exiv2::serialNumber(exif); it != exif.end() && it->count() > 0) {
        facts.serialNumber = cleanText(it->toString());
    }
    facts.lensModel = lensName(exif, xmp);

    readApertureAndShutter(exif, facts);
    facts.iso = isoSpeed(exif, xmp);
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
    facts.capturedAt = captureTime(exif, xmp, iptc);
}

// Fills what Exiv2 left unknown with what the RAW decoder read (all of it when Exiv2 could not
// read the file at all). The decoder's size is the one reported.
void applyRawFacts(const RawFacts& raw, Facts& facts) {
    facts.width = raw.width;
    facts.height = raw.height;
    const auto fill = [](std::string& field, const std::string& value) {
        if (field.empty()) {
            field = value;
        }
    };
    fill(facts.make, raw.make);
    fill(facts.model, raw.model);
    fill(facts.lensModel, raw.lens);
    fill(facts.capturedAt, raw.capturedAt);
    if (!facts.orientation) {
        facts.orientation = raw.orientation;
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
}

// Exiv2 gives up on a whole HEIF file for one bad box (a damaged ICC profile: "Not a valid ICC
// Profile"), and finds no EXIF item stored in the meta box's own data ('idat'); the EXIF and XMP
// blocks are then taken from the container through libheif.
bool readHeifMetadata(const std::string& path, Facts& facts) {
    const auto container = readHeifContainer(path, true);
    if (!container || (container->exif.empty() && container->xmp.empty())) {
        return false;
    }
    Exiv2::ExifData exif;
    Exiv2::XmpData xmp;
    try {
        if (!container->exif.empty()) {
            Exiv2::ExifParser::decode(exif, reinterpret_cast<const Exiv2::byte*>(container->exif.data()),
                                      static_cast<uint32_t>(container->exif.size()));
        }
    } catch (const std::exception&) {
        exif.clear();
    }
    repairMovedCanonMakerNote(exif);
    try {
        if (!container->xmp.empty() && Exiv2::XmpParser::decode(xmp, container->xmp) != 0) {
            xmp.clear();
        }
    } catch (const std::exception&) {
        xmp.clear();
    }
    if (exif.empty() && xmp.empty()) {
        return false;
    }
    readExif(exif, xmp, Exiv2::IptcData(), facts);
    facts.keywords = keywords(xmp, Exiv2::IptcData());
    return true;
}

// The container's primary image size, after its rotation box, beats the EXIF dimensions, which
// phones leave at the sensor's orientation and editors leave stale.
void applyHeifSize(const HeifContainer& heif, Facts& facts) {
    if (heif.width > 0 && heif.height > 0) {
        facts.width = heif.width;
        facts.height = heif.height;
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
    std::optional<HeifContainer> heif;
    if (isHeifExtension(extension)) {
        heif = readHeifContainer(path, false);
    }
    bool exivRead = false;
    bool exivFoundMetadata = false;
    std::string exivFailure;
    try {
        auto image = openImage(path);
        repairMovedCanonMakerNote(image->exifData());
        readExif(image->exifData(), image->xmpData(), image->iptcData(), facts);
        exivFoundMetadata = !image->exifData().empty() || !image->xmpData().empty();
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
    if (heif) {
        if (!exivFoundMetadata) {
            exivRead = readHeifMetadata(path, facts) || exivRead;
        }
        applyHeifSize(*heif, facts);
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
