#include "HeifContainer.h"

#include <libheif/heif.h>

#include <algorithm>
#include <cstring>
#include <memory>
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
    std::unique_ptr<heif_context, ContextFree> context(heif_context_alloc());
    if (!context || heif_context_read_from_file(context.get(), path.c_str(), nullptr).code != heif_error_Ok) {
        return std::nullopt;
    }
    heif_image_handle* rawHandle = nullptr;
    if (heif_context_get_primary_image_handle(context.get(), &rawHandle).code != heif_error_Ok || !rawHandle) {
        return std::nullopt;
    }
    std::unique_ptr<heif_image_handle, HandleRelease> handle(rawHandle);
    HeifContainer result;
    // The handle's size already has the rotation and crop of the container applied.
    result.width = heif_image_handle_get_width(handle.get());
    result.height = heif_image_handle_get_height(handle.get());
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
