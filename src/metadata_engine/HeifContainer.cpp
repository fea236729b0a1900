#include "HeifContainer.h"

#include <libheif/heif.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <vector>

namespace tavrin::engine {
namespace {

// The rotation box of the primary picture, read as the decoders read it (core/HeifRotation.h):
// the engine is a library of its own that links nothing of the application.
namespace heifboxes {

uint32_t readU32BE(const unsigned char* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

// One box of an ISO media file: its type and where its content lies.
struct MediaBox {
    const unsigned char* type = nullptr;
    size_t begin = 0;
    size_t end = 0;
};

bool nextMediaBox(const unsigned char* data, size_t& pos, size_t end, MediaBox& box) {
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

bool isBox(const MediaBox& box, const char* type) { return std::memcmp(box.type, type, 4) == 0; }

} // namespace heifboxes

// What the item properties of a HEIF file's primary picture say of its size: the coded size
// ('ispe') and the size after its transformations ('clap' crop, 'irot' quarter turns) applied in
// the order they are associated. Read from the boxes themselves, so that a property box libheif
// refuses (an unknown colour type in 'colr') does not hide them.
struct PrimaryProperties {
    bool hasSize = false;
    long long width = 0;
    long long height = 0;
    int quarterTurns = 0;  // counter-clockwise
};

PrimaryProperties readPrimaryProperties(const unsigned char* data, size_t size) {
    using namespace heifboxes;
    PrimaryProperties result;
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
        const MediaBox* box = property(index);
        if (!box) {
            continue;
        }
        const size_t length = box->end - box->begin;
        if (isBox(*box, "clap") && length >= 16) {
            // Clean aperture width and height as fractions; the crop's offsets do not change the size.
            const uint32_t widthN = readU32BE(data + box->begin);
            const uint32_t widthD = readU32BE(data + box->begin + 4);
            const uint32_t heightN = readU32BE(data + box->begin + 8);
            const uint32_t heightD = readU32BE(data + box->begin + 12);
            if (widthD != 0 && heightD != 0 && widthN / widthD > 0 && heightN / heightD > 0) {
                result.width = std::llround(double(widthN) / widthD);
                result.height = std::llround(double(heightN) / heightD);
            }
        } else if (isBox(*box, "irot") && length >= 1) {
            const int turns = data[box->begin] & 3;
            result.quarterTurns = (result.quarterTurns + turns) % 4;
            if (turns % 2 == 1) {
                std::swap(result.width, result.height);
            }
        }
    }
    return result;
}

struct ContextFree {
    void operator()(heif_context* context) const { heif_context_free(context); }
};
struct HandleRelease {
    void operator()(heif_image_handle* handle) const { heif_image_handle_release(handle); }
};

std::string metadataBlock(heif_image_handle* handle, heif_item_id id) {
    const size_t size = heif_image_handle_get_metadata_size(handle, id);
    if (size == 0 || size > (64u << 20)) {
        return {};
    }
    std::string data(size, '\0');
    if (heif_image_handle_get_metadata(handle, id, data.data()).code != heif_error_Ok) {
        return {};
    }
    return data;
}

} // namespace

bool isHeifExtension(const std::string& lowerExtension) {
    return lowerExtension == "heic" || lowerExtension == "heif" || lowerExtension == "hif" ||
           lowerExtension == "avif";
}

std::optional<HeifContainer> readHeifContainer(const std::string& path, bool withMetadata) {
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const PrimaryProperties boxes =
        readPrimaryProperties(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    std::unique_ptr<heif_context, ContextFree> context(heif_context_alloc());
    heif_image_handle* rawHandle = nullptr;
    if (!context || heif_context_read_from_file(context.get(), path.c_str(), nullptr).code != heif_error_Ok ||
        heif_context_get_primary_image_handle(context.get(), &rawHandle).code != heif_error_Ok || !rawHandle) {
        // libheif refuses the whole file for one property box it cannot parse; the size then comes
        // from the primary picture's own properties, turned by the same rule.
        if (!boxes.hasSize) {
            return std::nullopt;
        }
        HeifContainer fallback;
        fallback.width = boxes.width;
        fallback.height = boxes.height;
        return fallback;
    }
    std::unique_ptr<heif_image_handle, HandleRelease> handle(rawHandle);
    HeifContainer result;
    // The handle's size has the crop of the container applied but, in this libheif, not its
    // rotation box: a quarter turn is read from the boxes themselves.
    result.width = heif_image_handle_get_width(handle.get());
    result.height = heif_image_handle_get_height(handle.get());
    if (boxes.quarterTurns % 2 == 1) {
        std::swap(result.width, result.height);
    }
    if (!withMetadata) {
        return result;
    }
    const int count = heif_image_handle_get_number_of_metadata_blocks(handle.get(), nullptr);
    std::vector<heif_item_id> ids(static_cast<size_t>(std::max(count, 0)));
    heif_image_handle_get_list_of_metadata_block_IDs(handle.get(), nullptr, ids.data(), count);
    for (const heif_item_id id : ids) {
        const char* type = heif_image_handle_get_metadata_type(handle.get(), id);
        const char* contentType = heif_image_handle_get_metadata_content_type(handle.get(), id);
        if (type && std::strcmp(type, "Exif") == 0 && result.exif.empty()) {
            // A 4-byte big-endian offset from the end of the offset to the TIFF header.
            const std::string block = metadataBlock(handle.get(), id);
            if (block.size() > 4) {
                const auto* p = reinterpret_cast<const unsigned char*>(block.data());
                const uint32_t offset = uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
                if (offset < block.size() - 4) {
                    result.exif = block.substr(4 + offset);
                }
            }
        } else if (type && std::strcmp(type, "mime") == 0 && contentType &&
                   std::strcmp(contentType, "application/rdf+xml") == 0 && result.xmp.empty()) {
            result.xmp = metadataBlock(handle.get(), id);
        }
    }
    return result;
}

} // namespace tavrin::engine
