#pragma once

#include <string>
#include <string_view>

namespace tavrin::engine {

// Text as valid UTF-8: trailing NULs and blanks trimmed; a text that is not UTF-8 (maker
// notes often hold Latin-1) is read as Latin-1 and converted; control characters are dropped.
std::string cleanText(std::string_view raw);

// A compact JSON object writer. Every text written goes through cleanText, so the output is
// always valid UTF-8; non-finite numbers are left out.
class EngineJsonWriter {
public:
    void beginObject();
    void beginObject(std::string_view key);
    void endObject();
    void beginArray(std::string_view key);
    void endArray();
    void text(std::string_view key, std::string_view value);
    void arrayText(std::string_view value);
    void integer(std::string_view key, long long value);
    void number(std::string_view key, double value);

    const std::string& result() const { return out_; }

private:
    void separator();
    void keyText(std::string_view key);
    void quoted(std::string_view cleaned);

    std::string out_;
    bool needsComma_ = false;
};

} // namespace tavrin::engine
