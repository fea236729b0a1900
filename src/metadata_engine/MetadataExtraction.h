#pragma once

#include <stdexcept>
#include <string>

namespace tavrin::engine {

// A failure with a message meant for tavrin_last_error_message.
class EngineFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One-time process set-up of Exiv2 (thread-safe XMP, BMFF, no log output).
void initializeMetadataLibraries();

// The JSON metadata object of one file; throws on a file that cannot be read as an image.
std::string extractMetadataJson(const std::string& path);

// Embedded previews, smallest first. Throws when the file has none or cannot be read.
void writeSmallestEmbeddedPreview(const std::string& path, const std::string& destination);
void writeEmbeddedPreviews(const std::string& path, const std::string& folder, const std::string& baseName);

// "1/250" for 1/250 s, "2" for 2 s, "0.3" for 3/10 s; empty when the value is not positive.
std::string shutterSpeedText(long long numerator, long long denominator);

std::string engineVersionText();

} // namespace tavrin::engine
