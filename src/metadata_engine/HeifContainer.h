#pragma once

#include <optional>
#include <string>

namespace tavrin::engine {

// What the HEIF container itself says of its primary image.
struct HeifContainer {
    // The primary image's size after the container's rotation, mirroring and crop.
    long long width = 0;
    long long height = 0;
    // The primary image's EXIF block (from its TIFF header on) and XMP packet; empty when absent.
    std::string exif;
    std::string xmp;
};

// Reads the container of a HEIF file (HEIC, AVIF); nullopt when it cannot be parsed. When libheif
// refuses the file, the size still comes from the primary picture's properties, without metadata.
std::optional<HeifContainer> readHeifContainer(const std::string& path, bool withMetadata);

bool isHeifExtension(const std::string& lowerExtension);

} // namespace tavrin::engine
