#include "EngineJsonWriter.h"

#include <charconv>
#include <cmath>

namespace tavrin::engine {
namespace {

// Length of the UTF-8 sequence at s[i], or 0 when it is not a valid one.
size_t utf8SequenceLength(std::string_view s, size_t i) {
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char c = byte(i);
    if (c < 0x80) {
        return 1;
    }
    size_t length = 0;
    unsigned int minimum = 0;
    unsigned int codePoint = 0;
    if ((c & 0xE0) == 0xC0) {
        length = 2, minimum = 0x80, codePoint = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
        length = 3, minimum = 0x800, codePoint = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
        length = 4, minimum = 0x10000, codePoint = c & 0x07;
    } else {
        return 0;
    }
    if (i + length > s.size()) {
        return 0;
    }
    for (size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) {
            return 0;
        }
        codePoint = (codePoint << 6) | (byte(i + k) & 0x3F);
    }
    if (codePoint < minimum || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF)) {
        return 0;
    }
    return length;
}

bool isValidUtf8(std::string_view s) {
    for (size_t i = 0; i < s.size();) {
        const size_t n = utf8SequenceLength(s, i);
        if (n == 0) {
            return false;
        }
        i += n;
    }
    return true;
}

} // namespace

std::string cleanText(std::string_view raw) {
    // Fixed-size EXIF fields are padded with NULs; anything after the first NUL is padding.
    if (const auto nul = raw.find('\0'); nul != std::string_view::npos) {
        raw = raw.substr(0, nul);
    }
    std::string utf8;
    if (isValidUtf8(raw)) {
        utf8.assign(raw);
    } else {
        utf8.reserve(raw.size() * 2);
        for (const char ch : raw) {
            const auto c = static_cast<unsigned char>(ch);
            if (c < 0x80) {
                utf8.push_back(static_cast<char>(c));
            } else {
                utf8.push_back(static_cast<char>(0xC0 | (c >> 6)));
                utf8.push_back(static_cast<char>(0x80 | (c & 0x3F)));
            }
        }
    }
    std::string out;
    out.reserve(utf8.size());
    for (const char ch : utf8) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c == 0x7F) {
            continue;
        }
        out.push_back(ch);
    }
    const auto first = out.find_first_not_of(' ');
    if (first == std::string::npos) {
        return {};
    }
    const auto last = out.find_last_not_of(' ');
    return out.substr(first, last - first + 1);
}

void EngineJsonWriter::separator() {
    if (needsComma_) {
        out_.push_back(',');
    }
    needsComma_ = true;
}

void EngineJsonWriter::quoted(std::string_view cleaned) {
    out_.push_back('"');
    for (const char ch : cleaned) {
        switch (ch) {
        case '"': out_ += "\\\""; break;
        case '\\': out_ += "\\\\"; break;
        default: out_.push_back(ch); break;
        }
    }
    out_.push_back('"');
}

void EngineJsonWriter::keyText(std::string_view key) {
    separator();
    quoted(key);
    out_.push_back(':');
}

void EngineJsonWriter::beginObject() {
    separator();
    out_.push_back('{');
    needsComma_ = false;
}

void EngineJsonWriter::beginObject(std::string_view key) {
    keyText(key);
    out_.push_back('{');
    needsComma_ = false;
}

void EngineJsonWriter::endObject() {
    out_.push_back('}');
    needsComma_ = true;
}

void EngineJsonWriter::beginArray(std::string_view key) {
    keyText(key);
    out_.push_back('[');
    needsComma_ = false;
}

void EngineJsonWriter::endArray() {
    out_.push_back(']');
    needsComma_ = true;
}

void EngineJsonWriter::text(std::string_view key, std::string_view value) {
    keyText(key);
    quoted(cleanText(value));
}

void EngineJsonWriter::arrayText(std::string_view value) {
    separator();
    quoted(cleanText(value));
}

void EngineJsonWriter::integer(std::string_view key, long long value) {
    keyText(key);
    out_ += std::to_string(value);
}

void EngineJsonWriter::number(std::string_view key, double value) {
    if (!std::isfinite(value)) {
        return;
    }
    keyText(key);
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out_.append(buffer, result.ptr);
}

} // namespace tavrin::engine
