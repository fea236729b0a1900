/*
 * Picks a photo's capture time from its EXIF, XMP and IPTC dates and writes it in one of two
 * forms: "YYYY:MM:DD HH:MM:SS" without a zone, or "YYYY-MM-DDTHH:MM:SS+HH:MM" (or "Z") with one.
 * Each source is parsed into DateParts, checked by plausible and printed by format. A zoneless
 * date borrows the zone another tag records for the same wall-clock time. The two other entry
 * points format a given EXIF date with an offset, and a RAW decoder's seconds.
 */
#include "CaptureTime.h"

#include "EngineJsonWriter.h"
#include "ExifReading.h"

#include <array>
#include <cctype>
#include <ctime>
#include <optional>

namespace tavrin::engine {
namespace {

struct DateParts {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    std::string zone;  // "+HH:MM", "-HH:MM", "Z" or empty
};

// Reads count decimal digits starting at at. It returns false when the text is too short or any
// character is not a digit, and value then holds a partial number.
bool digitsAt(const std::string& text, size_t at, size_t count, int& value) {
    if (at + count > text.size()) {
        return false;
    }
    value = 0;
    for (size_t i = at; i < at + count; ++i) {
        if (!std::isdigit(static_cast<unsigned char>(text[i]))) {
            return false;
        }
        value = value * 10 + (text[i] - '0');
    }
    return true;
}

// Checks field ranges only: the day may be up to 31 in any month, and the year must be above 0,
// which rejects a 0000 unset clock.
bool plausible(const DateParts& d) {
    return d.year > 0 && d.month >= 1 && d.month <= 12 && d.day >= 1 && d.day <= 31 && d.hour <= 23 &&
           d.minute <= 59 && d.second <= 59;
}

// "+HH:MM", "+HHMM", "+HH" or "Z" as "+HH:MM" or "Z"; nullopt for anything else.
std::optional<std::string> normalizedZone(const std::string& zone) {
    if (zone == "Z") {
        return zone;
    }
    // "+0530" gives "+05:30" and "-08" gives "-08:00", while "+05:3" and "+15:00" give nullopt.
    // The sign is kept, so "-00:00" stays as it is.
    if (zone.size() < 3 || (zone[0] != '+' && zone[0] != '-')) {
        return std::nullopt;
    }
    int hours = 0;
    int minutes = 0;
    if (!digitsAt(zone, 1, 2, hours)) {
        return std::nullopt;
    }
    const std::string rest = zone.substr(3);
    if (rest.size() == 3 && rest[0] == ':') {
        if (!digitsAt(rest, 1, 2, minutes)) {
            return std::nullopt;
        }
    } else if (rest.size() == 2) {
        if (!digitsAt(rest, 0, 2, minutes)) {
            return std::nullopt;
        }
    } else if (!rest.empty()) {
        return std::nullopt;
    }
    if (hours > 14 || minutes > 59) {
        return std::nullopt;
    }
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "%c%02d:%02d", zone[0], hours, minutes);
    return std::string(buffer);
}

// The EXIF form "YYYY:MM:DD HH:MM:SS" (anything after the seconds is ignored). Cameras write
// "0000:00:00 00:00:00" or blanks for an unset clock: no date.
std::optional<DateParts> exifDate(const std::string& text) {
    // Separators are checked at fixed places before any digits, so blanks or a shorter text fail
    // at once.
    DateParts d;
    if (text.size() < 19 || text[4] != ':' || text[7] != ':' || text[10] != ' ' || text[13] != ':' ||
        text[16] != ':' || !digitsAt(text, 0, 4, d.year) || !digitsAt(text, 5, 2, d.month) ||
        !digitsAt(text, 8, 2, d.day) || !digitsAt(text, 11, 2, d.hour) || !digitsAt(text, 14, 2, d.minute) ||
        !digitsAt(text, 17, 2, d.second) || !plausible(d)) {
        return std::nullopt;
    }
    return d;
}

// An XMP date "YYYY-MM-DDTHH:MM[:SS[.fff]][zone]". A date without a time of day is not a capture
// time and gives nothing.
std::optional<DateParts> xmpDate(const std::string& text) {
    DateParts d;
    if (text.size() < 16 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' ||
        !digitsAt(text, 0, 4, d.year) || !digitsAt(text, 5, 2, d.month) || !digitsAt(text, 8, 2, d.day) ||
        !digitsAt(text, 11, 2, d.hour) || !digitsAt(text, 14, 2, d.minute)) {
        return std::nullopt;
    }
    size_t rest = 16;
    // Seconds are optional and 0 when absent. Digits after a dot are skipped and lost, so
    // "10:20:30.75+02:00" keeps 30 seconds and +02:00.
    if (rest < text.size() && text[rest] == ':') {
        if (!digitsAt(text, 17, 2, d.second)) {
            return std::nullopt;
        }
        rest = 19;
        if (rest < text.size() && text[rest] == '.') {
            ++rest;
            while (rest < text.size() && std::isdigit(static_cast<unsigned char>(text[rest]))) {
                ++rest;
            }
        }
    }
    // Whatever follows must be a whole zone: "10:20Z" is taken, but "10:20 PM" gives nothing.
    if (rest < text.size()) {
        const auto zone = normalizedZone(text.substr(rest));
        if (!zone) {
            return std::nullopt;
        }
        d.zone = *zone;
    }
    return plausible(d) ? std::optional<DateParts>(d) : std::nullopt;
}

std::string format(const DateParts& d) {
    char buffer[40];
    // The zone picks the layout: EXIF colons and a space without one, dashes and a T with one.
    if (d.zone.empty()) {
        std::snprintf(buffer, sizeof buffer, "%04d:%02d:%02d %02d:%02d:%02d", d.year, d.month, d.day, d.hour,
                      d.minute, d.second);
    } else {
        std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02d%s", d.year, d.month, d.day, d.hour,
                      d.minute, d.second, d.zone.c_str());
    }
    return buffer;
}

// An EXIF date with the zone of its OffsetTime* companion (0 for none).
std::optional<DateParts> exifDateWithZone(const Exiv2::ExifData& exif, const char* key, uint16_t offsetTag) {
    auto date = exifDate(exifText(exif, key));
    if (date && offsetTag != 0) {
        if (const auto* offset = findExif(exif, offsetTag, "Photo")) {
            // An offset tag that cannot be read leaves the date zoneless instead of dropping it.
            // The tag is looked up in the Photo group whichever key gave the date.
            date->zone = normalizedZone(cleanText(offset->toString())).value_or(std::string());
        }
    }
    return date;
}

// IPTC's creation date ("YYYY-MM-DD") and time ("HH:MM:SS±HH:MM"); nothing without the time.
std::optional<DateParts> iptcDate(const Exiv2::IptcData& iptc) {
    const auto date = iptc.findKey(Exiv2::IptcKey("Iptc.Application2.DateCreated"));
    const auto time = iptc.findKey(Exiv2::IptcKey("Iptc.Application2.TimeCreated"));
    if (date == iptc.end() || time == iptc.end() || date->typeId() != Exiv2::date || time->typeId() != Exiv2::time) {
        return std::nullopt;
    }
    const auto& dateValue = dynamic_cast<const Exiv2::DateValue&>(date->value()).getDate();
    const auto& timeValue = dynamic_cast<const Exiv2::TimeValue&>(time->value()).getTime();
    DateParts d;
    d.year = dateValue.year;
    d.month = dateValue.month;
    d.day = dateValue.day;
    d.hour = timeValue.hour;
    d.minute = timeValue.minute;
    d.second = timeValue.second;
    // An offset beyond 14 hours or 59 minutes in either direction rejects the whole date.
    if (timeValue.tzHour < -14 || timeValue.tzHour > 14 || timeValue.tzMinute < -59 || timeValue.tzMinute > 59) {
        return std::nullopt;
    }
    // IPTC always carries a zone; +00:00 is its default, written when the zone is unknown too.
    const int offset = timeValue.tzHour * 60 + timeValue.tzMinute;
    char zone[8];
    std::snprintf(zone, sizeof zone, "%c%02d:%02d", offset < 0 ? '-' : '+', std::abs(offset) / 60,
                  std::abs(offset) % 60);
    d.zone = zone;
    return plausible(d) ? std::optional<DateParts>(d) : std::nullopt;
}

// The zone is not compared, so a zoned copy of the same moment matches.
bool sameWallClock(const DateParts& a, const DateParts& b) {
    return a.year == b.year && a.month == b.month && a.day == b.day && a.hour == b.hour && a.minute == b.minute &&
           a.second == b.second;
}

// The zone the file records elsewhere for the same wall-clock moment: EXIF dates with their
// offset tags and XMP dates (editors and phones often keep the offset in only one of them).
// IPTC's zone is not taken: the format requires one, so it is written when unknown too.
std::string zoneRecordedFor(const DateParts& date, const Exiv2::ExifData& exif, const Exiv2::XmpData& xmp) {
    const std::pair<const char*, uint16_t> exifDates[] = {{"Exif.Photo.DateTimeOriginal", 0x9011},
                                                          {"Exif.Image.DateTimeOriginal", 0x9011},
                                                          {"Exif.Photo.DateTimeDigitized", 0x9012},
                                                          {"Exif.Image.DateTime", 0x9010}};
    // EXIF dates are tried before XMP ones, each in this list's order, and the first zoned match
    // wins. A tag without a zone is passed over, and that includes the tag that gave the date.
    for (const auto& [key, offsetTag] : exifDates) {
        const auto other = exifDateWithZone(exif, key, offsetTag);
        if (other && !other->zone.empty() && sameWallClock(*other, date)) {
            return other->zone;
        }
    }
    for (const char* key : {"Xmp.exif.DateTimeOriginal", "Xmp.xmp.CreateDate", "Xmp.photoshop.DateCreated",
                            "Xmp.exif.DateTimeDigitized", "Xmp.xmp.ModifyDate"}) {
        const auto other = xmpDate(xmpText(xmp, key));
        if (other && !other->zone.empty() && sameWallClock(*other, date)) {
            return other->zone;
        }
    }
    return {};
}

} // namespace

std::string captureTime(const Exiv2::ExifData& exif, const Exiv2::XmpData& xmp, const Exiv2::IptcData& iptc) {
    std::optional<DateParts> date;
    // Priority runs from the EXIF original date (Photo, then Image) to the XMP original or
    // creation dates, then IPTC, EXIF digitized, EXIF image date and XMP modify date. A source
    // that does not parse falls through to the next.
    for (const char* key : {"Exif.Photo.DateTimeOriginal", "Exif.Image.DateTimeOriginal"}) {
        if (!date) {
            date = exifDateWithZone(exif, key, 0x9011);
        }
    }
    for (const char* key : {"Xmp.exif.DateTimeOriginal", "Xmp.xmp.CreateDate", "Xmp.photoshop.DateCreated"}) {
        if (!date) {
            date = xmpDate(xmpText(xmp, key));
        }
    }
    if (!date) {
        date = iptcDate(iptc);
    }
    if (!date) {
        date = exifDateWithZone(exif, "Exif.Photo.DateTimeDigitized", 0x9012);
    }
    if (!date) {
        date = exifDateWithZone(exif, "Exif.Image.DateTime", 0x9010);
    }
    if (!date) {
        date = xmpDate(xmpText(xmp, "Xmp.xmp.ModifyDate"));
    }
    // No readable date gives an empty string.
    if (!date) {
        return {};
    }
    if (date->zone.empty()) {
        date->zone = zoneRecordedFor(*date, exif, xmp);
    }
    return format(*date);
}

std::string exifCaptureTimeText(const std::string& date, const std::string& offset) {
    auto parts = exifDate(date);
    if (!parts) {
        return {};
    }
    // An offset that does not parse gives the zoneless EXIF form, not an empty result.
    parts->zone = normalizedZone(offset).value_or(std::string());
    return format(*parts);
}

std::string wallClockText(long long localSeconds) {
    // Zero or negative seconds give an empty string.
    if (localSeconds <= 0) {
        return {};
    }
    // The RAW decoder made the number from the camera's wall clock with the local zone.
    const auto seconds = static_cast<std::time_t>(localSeconds);
    // Converting with the same local zone undoes the decoder's conversion and gives back the
    // camera's clock fields, which are printed in the zoneless EXIF form.
    std::tm local{};
    if (localtime_r(&seconds, &local) == nullptr) {
        return {};
    }
    DateParts d{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, {}};
    return plausible(d) ? format(d) : std::string();
}

} // namespace tavrin::engine
