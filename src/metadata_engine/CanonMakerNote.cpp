/*
 * Rereads a Canon maker note's camera-settings array, shot-info array and lens model text at their
 * true place when the note's footer records a start other than the one Exiv2 used, and replaces
 * Exiv2's data for them. NoteBytes holds the copied bytes in the byte order the footer names.
 * entryValue finds one entry's value bytes, and replaceArray rewrites one whole group.
 */
#include "CanonMakerNote.h"

#include "ExifReading.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tavrin::engine {
namespace {

constexpr uint16_t kCameraSettingsTag = 0x0001;
constexpr uint16_t kShotInfoTag = 0x0004;
constexpr uint16_t kLensModelTag = 0x0095;
// The footer is four bytes of byte-order mark, then the four-byte start the note had when it was
// written.
constexpr size_t kFooterSize = 8;

struct NoteBytes {
    std::vector<unsigned char> bytes;
    bool bigEndian = false;

    uint16_t u16(size_t at) const {
        return bigEndian ? uint16_t(bytes[at] << 8 | bytes[at + 1]) : uint16_t(bytes[at + 1] << 8 | bytes[at]);
    }
    uint32_t u32(size_t at) const {
        return bigEndian ? uint32_t(u16(at)) << 16 | u16(at + 2) : uint32_t(u16(at + 2)) << 16 | u16(at);
    }
};

// The bytes of one IFD entry's value: inline, or at its offset counted from where the note began
// when the camera wrote it. Empty when they lie outside the note.
std::string entryValue(const NoteBytes& note, size_t entry, uint32_t originalStart) {
    const uint16_t type = note.u16(entry + 2);
    const uint32_t count = note.u32(entry + 4);
    // Bytes per value are 2 for type 3 and 1 for types 2 and 7. Any other type, a count of zero or
    // more than 65535 values gives an empty result.
    const uint32_t unit = type == 3 ? 2 : type == 2 || type == 7 ? 1 : 0;
    if (unit == 0 || count == 0 || count > 0xffff) {
        return {};
    }
    const size_t size = size_t(count) * unit;
    size_t at = entry + 8;
    // Values longer than four bytes lie at an offset counted from the recorded start: offset 1200
    // with a recorded start of 1000 begins 200 bytes into the note.
    if (size > 4) {
        const uint32_t offset = note.u32(entry + 8);
        if (offset < originalStart) {
            return {};
        }
        at = offset - originalStart;
    }
    // Values may not reach into the footer; comparing size with end minus at avoids overflowing at
    // plus size.
    const size_t end = note.bytes.size() - kFooterSize;
    if (at > end || size > end - at) {
        return {};
    }
    return std::string(reinterpret_cast<const char*>(note.bytes.data()) + at, size);
}

void eraseGroup(Exiv2::ExifData& exif, const std::string& group) {
    for (auto it = exif.begin(); it != exif.end();) {
        it = it->groupName() == group ? exif.erase(it) : std::next(it);
    }
}

void addShorts(Exiv2::ExifData& exif, uint16_t tag, const char* group, const std::vector<uint16_t>& values) {
    Exiv2::UShortValue value;
    value.value_.assign(values.begin(), values.end());
    exif.add(Exiv2::ExifKey(tag, group), &value);
}

// A Canon binary array (its first element holds its size in bytes) as Exiv2 decodes it: one
// datum per element, the lens's focal range (camera settings 23 to 25) as one of three.
void replaceArray(Exiv2::ExifData& exif, const NoteBytes& note, const std::string& raw, const char* group) {
    std::vector<uint16_t> elements;
    for (size_t i = 0; i + 1 < raw.size(); i += 2) {
        const auto* p = reinterpret_cast<const unsigned char*>(raw.data()) + i;
        elements.push_back(note.bigEndian ? uint16_t(p[0] << 8 | p[1]) : uint16_t(p[1] << 8 | p[0]));
    }
    // Element 0 must give the array's size in bytes: an array of 46 elements needs a first element
    // of 92.
    if (elements.empty() || elements.front() != elements.size() * 2) {
        return;  // not the array the camera wrote: keep what Exiv2 read
    }
    eraseGroup(exif, group);
    const bool cameraSettings = std::string(group) == "CanonCs";
    // Element 0 is not stored; each later element becomes the datum tagged with its index. Camera
    // settings 23 to 25 instead become one three-value datum tagged 23, and the loop goes on at
    // 26; with fewer than three elements left from 23, each stays single.
    for (size_t i = 1; i < elements.size(); ++i) {
        if (cameraSettings && i == 23 && i + 2 < elements.size()) {
            addShorts(exif, uint16_t(i), group, {elements[i], elements[i + 1], elements[i + 2]});
            i += 2;
        } else {
            addShorts(exif, uint16_t(i), group, {elements[i]});
        }
    }
}

} // namespace

void repairMovedCanonMakerNote(Exiv2::ExifData& exif) {
    // Only notes from a make containing the word canon are touched. The note must be held as
    // undefined bytes with a known current offset, and have room for the entry count, one 12-byte
    // entry and the footer (22 bytes).
    if (!containsWord(exifText(exif, "Exif.Image.Make"), "canon")) {
        return;
    }
    const auto* raw = findExif(exif, "Exif.Photo.MakerNote");
    const auto* start = findExif(exif, "Exif.MakerNote.Offset");
    const auto currentStart = start ? integerValue(*start) : std::nullopt;
    if (!raw || !currentStart || raw->typeId() != Exiv2::undefined ||
        raw->size() < static_cast<long>(2 + 12 + kFooterSize)) {
        return;
    }
    NoteBytes note;
    note.bytes.resize(static_cast<size_t>(raw->size()));
    raw->copy(note.bytes.data(), Exiv2::invalidByteOrder);
    const unsigned char* footer = note.bytes.data() + note.bytes.size() - kFooterSize;
    if (std::string(reinterpret_cast<const char*>(footer), 4) == std::string("II*\0", 4)) {
        note.bigEndian = false;
    } else if (std::string(reinterpret_cast<const char*>(footer), 4) == std::string("MM\0*", 4)) {
        note.bigEndian = true;
    } else {
        return;  // no footer: nothing tells whether the note moved
    }
    const uint32_t originalStart = note.u32(note.bytes.size() - kFooterSize + 4);
    // Equal starts mean the note has not moved, so the offsets Exiv2 used already match.
    if (static_cast<long long>(originalStart) == *currentStart) {
        return;
    }
    const uint16_t entries = note.u16(0);
    // The entry table must end before the footer, so every entry header read below lies inside the
    // bytes.
    if (2 + size_t(entries) * 12 > note.bytes.size() - kFooterSize) {
        return;
    }
    for (uint16_t e = 0; e < entries; ++e) {
        const size_t entry = 2 + size_t(e) * 12;
        const uint16_t tag = note.u16(entry);
        if (tag != kCameraSettingsTag && tag != kShotInfoTag && tag != kLensModelTag) {
            continue;
        }
        const std::string value = entryValue(note, entry, originalStart);
        if (value.empty()) {
            continue;
        }
        if (tag == kLensModelTag) {
            // The lens model is taken only when its entry is type 2, and it replaces any earlier
            // LensModel datum. The two arrays are taken only when their entry holds type-3 values.
            if (note.u16(entry + 2) == 2) {
                const auto key = exif.findKey(Exiv2::ExifKey("Exif.Canon.LensModel"));
                if (key != exif.end()) {
                    exif.erase(key);
                }
                exif.add(Exiv2::ExifKey("Exif.Canon.LensModel"), Exiv2::AsciiValue(value).clone().get());
            }
        } else if (note.u16(entry + 2) == 3) {
            replaceArray(exif, note, value, tag == kCameraSettingsTag ? "CanonCs" : "CanonSi");
        }
    }
}

} // namespace tavrin::engine
