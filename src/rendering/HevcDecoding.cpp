/*
 * Adds a libheif decoder plugin that decodes HEVC pictures with libde265 and refuses any picture
 * the decoder warns about. libheif creates a Decoder through newDecoder, feeds it through
 * pushData, asks decodeImage for the picture and ends with freeDecoder; the Decoder's libde265
 * context carries the queued data and the warnings between those calls. decodeImage drains the
 * decoder, copies the first picture plane by plane, then reads the warning queue and discards that
 * copy on any warning not listed in isHarmless. useCheckedHevcDecoder registers the plugin table
 * once per process.
 */
#include "rendering/HevcDecoding.h"

#include <libde265/de265.h>
#include <libheif/heif.h>
#include <libheif/heif_plugin.h>

#include <cstdint>
#include <cstring>
#include <mutex>

namespace tavrin {

namespace {

// HEIF's HEVC pictures decoded by libde265 as libheif's own plugin does, with one difference:
// a picture the decoder reports damaged data for is refused instead of returned. The decoder
// leaves the parts of a picture it could not decode as whatever its buffers held before, so such
// a picture would show the allocator's leftovers.

struct Decoder {
    // Made in newDecoder and freed in freeDecoder; every other callback expects it to be non-null.
    de265_decoder_context* context = nullptr;
};

heif_error success() { return {heif_error_Ok, heif_suberror_Unspecified, "Success"}; }

heif_error failure(const char* message) {
    return {heif_error_Decoder_plugin_error, heif_suberror_Unspecified, message};
}

const char* pluginName() { return "Tavrin HEVC (libde265, damaged pictures refused)"; }

int supportsFormat(heif_compression_format format) {
    // Above libheif's own plugins (100), so this one is chosen.
    return format == heif_compression_HEVC ? 200 : 0;
}

heif_error newDecoder(void** decoder) {
    auto* made = new Decoder;
    made->context = de265_new_decoder();
    if (made->context == nullptr) {
        delete made;
        return failure("Cannot start the HEVC decoder.");
    }
    // Damaged pictures are handed out, so that their warnings are seen here.
    de265_set_parameter_bool(made->context, DE265_DECODER_PARAM_SUPPRESS_FAULTY_PICTURES, false);
    *decoder = made;
    return success();
}

void freeDecoder(void* decoder) {
    auto* d = static_cast<Decoder*>(decoder);
    de265_free_decoder(d->context);
    delete d;
}

// NAL units, each after its size in four big-endian bytes.
heif_error pushData(void* decoder, const void* data, size_t size) {
    auto* d = static_cast<Decoder*>(decoder);
    const auto* bytes = static_cast<const uint8_t*>(data);
    size_t position = 0;
    while (position < size) {
        // For example, with size 10 and a 3-byte unit read at positions 4 to 6, position is 7 and
        // the 3 bytes left cannot hold a size.
        if (size - position < 4) {
            return failure("The HEVC data ends inside a unit's size.");
        }
        const uint32_t length = (uint32_t(bytes[position]) << 24) | (uint32_t(bytes[position + 1]) << 16) |
                                (uint32_t(bytes[position + 2]) << 8) | uint32_t(bytes[position + 3]);
        position += 4;
        // Compared against the bytes left rather than position + length, so a huge declared length
        // cannot wrap the sum past size.
        if (length > size - position) {
            return failure("The HEVC data ends inside a unit.");
        }
        // Only queues the unit; nothing is decoded until decodeImage runs.
        if (!de265_isOK(de265_push_NAL(d->context, bytes + position, int(length), 0, nullptr))) {
            return failure("The HEVC data cannot be read.");
        }
        position += length;
    }
    return success();
}

// Warnings that say nothing about the picture's data.
bool isHarmless(de265_error warning) {
    return warning == DE265_WARNING_NO_WPP_CANNOT_USE_MULTITHREADING ||
           warning == DE265_WARNING_NUMBER_OF_THREADS_LIMITED_TO_MAXIMUM;
}

heif_error copyPicture(const de265_image* picture, heif_image** out) {
    const bool monochrome = de265_get_chroma_format(picture) == de265_chroma_mono;
    heif_image* image = nullptr;
    heif_error error = heif_image_create(de265_get_image_width(picture, 0), de265_get_image_height(picture, 0),
                                         monochrome ? heif_colorspace_monochrome : heif_colorspace_YCbCr,
                                         static_cast<heif_chroma>(de265_get_chroma_format(picture)), &image);
    if (error.code != heif_error_Ok) {
        return error;
    }
    const heif_channel channels[3] = {heif_channel_Y, heif_channel_Cb, heif_channel_Cr};
    // A monochrome picture has only a luma plane, so Cb and Cr are neither added nor read.
    for (int plane = 0; plane < (monochrome ? 1 : 3); ++plane) {
        int stride = 0;
        const uint8_t* source = de265_get_image_plane(picture, plane, &stride);
        const int width = de265_get_image_width(picture, plane);
        const int height = de265_get_image_height(picture, plane);
        const int bits = de265_get_bits_per_pixel(picture, plane);
        if (source == nullptr || width <= 0 || height <= 0 || bits <= 0) {
            heif_image_release(image);
            return failure("The HEVC picture has no pixels.");
        }
        error = heif_image_add_plane(image, channels[plane], width, height, bits);
        if (error.code != heif_error_Ok) {
            heif_image_release(image);
            return error;
        }
        int destinationStride = 0;
        uint8_t* destination = heif_image_get_plane(image, channels[plane], &destinationStride);
        // Samples above 8 bits take whole bytes: a 10-bit plane 100 pixels wide copies 200 bytes a
        // row, and the strides cover any padding.
        const size_t rowBytes = size_t(width) * size_t((bits + 7) / 8);
        for (int y = 0; y < height; ++y) {
            std::memcpy(destination + size_t(y) * size_t(destinationStride), source + size_t(y) * size_t(stride),
                        rowBytes);
        }
    }
    *out = image;
    return success();
}

heif_error decodeImage(void* decoder, heif_image** out) {
    auto* d = static_cast<Decoder*>(decoder);
    *out = nullptr;
    // Marks the end of the stream, so the decoder hands out every picture still held back instead
    // of waiting for more data.
    de265_flush_data(d->context);
    heif_error result = failure("The HEVC data holds no picture.");
    int more = 0;
    do {
        more = 0;
        // Steps until the decoder reports nothing left to do; an error stops the loop, and then
        // result stays the "no picture" failure unless a picture was already copied.
        const de265_error error = de265_decode(d->context, &more);
        if (error != DE265_OK) {
            break;
        }
        if (const de265_image* picture = de265_get_next_picture(d->context)) {
            // Only the first picture is kept, but later ones are still released so the output
            // queue empties.
            if (*out == nullptr) {
                result = copyPicture(picture, out);
            }
            de265_release_next_picture(d->context);
        }
    } while (more != 0);
    // Read only after the whole decode, since a damaged slice may be reported after its picture
    // was copied; each call removes one warning until DE265_OK.
    for (de265_error warning = de265_get_warning(d->context); warning != DE265_OK;
         warning = de265_get_warning(d->context)) {
        if (!isHarmless(warning)) {
            if (*out != nullptr) {
                heif_image_release(*out);
                *out = nullptr;
            }
            return failure("The HEVC data is damaged.");
        }
    }
    // Still the "no picture" failure when the decoder produced no picture.
    return result;
}

const heif_decoder_plugin kPlugin = [] {
    // Zero-initialised, so every callback left unset here stays null.
    heif_decoder_plugin plugin {};
    plugin.plugin_api_version = 1;
    plugin.get_plugin_name = pluginName;
    plugin.does_support_format = supportsFormat;
    plugin.new_decoder = newDecoder;
    plugin.free_decoder = freeDecoder;
    plugin.push_data = pushData;
    plugin.decode_image = decodeImage;
    return plugin;
}();

} // namespace

void useCheckedHevcDecoder() {
    static std::once_flag once;
    // Concurrent first callers wait here, and the plugin is registered only once.
    std::call_once(once, [] { heif_register_decoder_plugin(&kPlugin); });
}

} // namespace tavrin
