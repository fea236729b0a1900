#include "HeifContainer.h"

#include "core/HeifPrimaryProperties.h"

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
    const HeifPrimaryProperties boxes =
        readHeifPrimaryProperties(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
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
