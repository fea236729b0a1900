#include "RawFacts.h"

#include "CaptureTime.h"
#include "EngineJsonWriter.h"

#include <libraw/libraw.h>

#include <memory>

namespace tavrin::engine {
namespace {

// Text tags the decoder passes by while it parses the file's own EXIF blocks.
struct RecordedTexts {
    std::string make, model, lens, dateTimeOriginal, offsetTimeOriginal;
};

void collectText(void* context, int tag, int type, int length, unsigned int, void* stream, INT64) {
    constexpr int kAscii = 2;
    if (type != kAscii || length <= 0 || length > 256 || context == nullptr || stream == nullptr) {
        return;
    }
    auto& texts = *static_cast<RecordedTexts*>(context);
    std::string* target = nullptr;
    // First-IFD tags come with the IFD number in the high bits, EXIF tags as they are.
    switch (tag) {
    case 0x10010f: target = &texts.make; break;
    case 0x100110: target = &texts.model; break;
    case 0xa434: target = &texts.lens; break;
    case 0x9003: target = &texts.dateTimeOriginal; break;
    case 0x9011: target = &texts.offsetTimeOriginal; break;
    default: return;
    }
    if (!target->empty()) {
        return;
    }
    std::string value(static_cast<size_t>(length), '\0');
    const int read = static_cast<LibRaw_abstract_datastream*>(stream)->read(value.data(), 1, length);
    if (read > 0) {
        value.resize(static_cast<size_t>(read));
        *target = cleanText(value);
    }
}

std::optional<long long> orientationOfFlip(int flip) {
    switch (flip) {
    case 0: return 1;
    case 3: return 3;
    case 5: return 8;
    case 6: return 6;
    default: return std::nullopt;
    }
}

} // namespace

std::optional<RawFacts> readRawFacts(const std::string& path) {
    auto raw = std::make_unique<LibRaw>();
    RecordedTexts texts;
    raw->set_exifparser_handler(collectText, &texts);
    if (raw->open_file(path.c_str()) != LIBRAW_SUCCESS) {
        return std::nullopt;
    }
    raw->adjust_sizes_info_only();
    RawFacts facts;
    // adjust_sizes_info_only has already turned these by the camera's flip.
    facts.width = raw->imgdata.sizes.iwidth;
    facts.height = raw->imgdata.sizes.iheight;
    facts.orientation = orientationOfFlip(raw->imgdata.sizes.flip);
    facts.make = !texts.make.empty() ? texts.make : cleanText(raw->imgdata.idata.make);
    facts.model = !texts.model.empty() ? texts.model : cleanText(raw->imgdata.idata.model);
    // The decoder drops the make from the model; every other format gives it as written.
    if (texts.model.empty() && !facts.make.empty() && !facts.model.empty() &&
        facts.model.compare(0, facts.make.size(), facts.make) != 0) {
        facts.model = facts.make + " " + facts.model;
    }
    facts.lens = !texts.lens.empty() ? texts.lens : cleanText(raw->imgdata.lens.Lens);
    facts.iso = raw->imgdata.other.iso_speed;
    facts.shutter = raw->imgdata.other.shutter;
    facts.aperture = raw->imgdata.other.aperture;
    facts.focalLength = raw->imgdata.other.focal_len;
    facts.capturedAt = exifCaptureTimeText(texts.dateTimeOriginal, texts.offsetTimeOriginal);
    if (facts.capturedAt.empty()) {
        facts.capturedAt = wallClockText(static_cast<long long>(raw->imgdata.other.timestamp));
    }
    return facts;
}

} // namespace tavrin::engine
