#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

// What the boxes of a HEIF file (HEIC, AVIF) say of its primary picture. Header-only, on the
// standard library alone: the decoders and the metadata engine (a shared library that links
// nothing of the application) read the boxes with this one reader.
namespace tavrin {

namespace heifboxes {

inline uint32_t readU32BE(const unsigned char* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

// One box of an ISO media file: its type and where its content lies.
struct MediaBox {
    const unsigned char* type = nullptr;
    size_t begin = 0;
    size_t end = 0;
};

inline bool nextMediaBox(const unsigned char* data, size_t& pos, size_t end, MediaBox& box) {
    if (pos > end || end - pos < 8) {
        return false;
    }
    uint64_t size = readU32BE(data + pos);
    size_t header = 8;
    if (size == 1) {
        if (end - pos < 16) {
            return false;
        }
        size = (uint64_t(readU32BE(data + pos + 8)) << 32) | readU32BE(data + pos + 12);
        header = 16;
    } else if (size == 0) {
        size = end - pos;
    }
    if (size < header || size > end - pos) {
        return false;
    }
    box.type = data + pos + 4;
    box.begin = pos + header;
    box.end = pos + static_cast<size_t>(size);
    pos = box.end;
    return true;
}

inline bool isBox(const MediaBox& box, const char* type) { return std::memcmp(box.type, type, 4) == 0; }

} // namespace heifboxes

// The item properties of the primary picture: the coded size ('ispe') and the size after its
// transformations ('clap' crop, 'irot' quarter turns) applied in the order they are associated.
// Read from the boxes themselves, so that a property box a decoder refuses (an unknown colour
// type in 'colr') does not hide them, and so that the turns are known where the decoder does not
// report them.
struct HeifPrimaryProperties {
    bool hasSize = false;
    long long width = 0;
    long long height = 0;
    int quarterTurns = 0;  // counter-clockwise
};

// Nothing (no size, no turns) when the boxes cannot be read.
inline HeifPrimaryProperties readHeifPrimaryProperties(const unsigned char* data, size_t size) {
    using namespace heifboxes;
    HeifPrimaryProperties result;
    MediaBox box;
    size_t pos = 0;
    while (nextMediaBox(data, pos, size, box) && !isBox(box, "meta")) {
    }
    if (!box.type || !isBox(box, "meta") || box.end - box.begin < 4) {
        return result;
    }
    std::optional<uint32_t> primary;
    std::vector<MediaBox> properties;
    std::vector<uint32_t> associated;
    std::vector<MediaBox> associations;
    size_t metaPos = box.begin + 4;  // version and flags
    const size_t metaEnd = box.end;
    MediaBox child;
    while (nextMediaBox(data, metaPos, metaEnd, child)) {
        if (isBox(child, "pitm") && child.end - child.begin >= 6) {
            primary = data[child.begin] == 0 ? (uint32_t(data[child.begin + 4]) << 8) | data[child.begin + 5]
                      : child.end - child.begin >= 8 ? readU32BE(data + child.begin + 4)
                                                     : 0;
        } else if (isBox(child, "iprp")) {
            size_t iprpPos = child.begin;
            MediaBox part;
            while (nextMediaBox(data, iprpPos, child.end, part)) {
                if (isBox(part, "ipco")) {
                    size_t ipcoPos = part.begin;
                    MediaBox property;
                    while (nextMediaBox(data, ipcoPos, part.end, property)) {
                        properties.push_back(property);
                    }
                } else if (isBox(part, "ipma")) {
                    associations.push_back(part);
                }
            }
        }
    }
    if (!primary) {
        return result;
    }
    for (const MediaBox& ipma : associations) {
        if (ipma.end - ipma.begin < 8) {
            continue;
        }
        const int version = data[ipma.begin];
        const bool wideIndex = (data[ipma.begin + 3] & 1) != 0;
        size_t at = ipma.begin + 4;
        const uint32_t entries = readU32BE(data + at);
        at += 4;
        for (uint32_t e = 0; e < entries; ++e) {
            const size_t idSize = version < 1 ? 2 : 4;
            if (at + idSize + 1 > ipma.end) {
                break;
            }
            const uint32_t id = idSize == 2 ? (uint32_t(data[at]) << 8) | data[at + 1] : readU32BE(data + at);
            at += idSize;
            const int count = data[at++];
            for (int a = 0; a < count; ++a) {
                const size_t indexSize = wideIndex ? 2 : 1;
                if (at + indexSize > ipma.end) {
                    break;
                }
                const uint32_t index = wideIndex ? ((uint32_t(data[at]) << 8) | data[at + 1]) & 0x7FFF : data[at] & 0x7F;
                at += indexSize;
                if (id == *primary) {
                    associated.push_back(index);
                }
            }
        }
    }
    const auto property = [&](uint32_t index) -> const MediaBox* {
        return index >= 1 && index <= properties.size() ? &properties[index - 1] : nullptr;
    };
    // The coded size first (a descriptive property), then the transformations in their order.
    for (const uint32_t index : associated) {
        const MediaBox* ispe = property(index);
        if (ispe && isBox(*ispe, "ispe") && ispe->end - ispe->begin >= 12) {
            // Version and flags, then the coded width and height.
            result.width = readU32BE(data + ispe->begin + 4);
            result.height = readU32BE(data + ispe->begin + 8);
            result.hasSize = result.width > 0 && result.height > 0;
            break;
        }
    }
    for (const uint32_t index : associated) {
        const MediaBox* transform = property(index);
        if (!transform) {
            continue;
        }
        const size_t length = transform->end - transform->begin;
        if (isBox(*transform, "clap") && length >= 16) {
            // Clean aperture width and height as fractions; the crop's offsets do not change the size.
            const uint32_t widthN = readU32BE(data + transform->begin);
            const uint32_t widthD = readU32BE(data + transform->begin + 4);
            const uint32_t heightN = readU32BE(data + transform->begin + 8);
            const uint32_t heightD = readU32BE(data + transform->begin + 12);
            if (widthD != 0 && heightD != 0 && widthN / widthD > 0 && heightN / heightD > 0) {
                result.width = std::llround(double(widthN) / widthD);
                result.height = std::llround(double(heightN) / heightD);
            }
        } else if (isBox(*transform, "irot") && length >= 1) {
            const int turns = data[transform->begin] & 3;
            result.quarterTurns = (result.quarterTurns + turns) % 4;
            if (turns % 2 == 1) {
                std::swap(result.width, result.height);
            }
        }
    }
    return result;
}

} // namespace tavrin
