#pragma once

#include <exiv2/exiv2.hpp>

namespace tavrin::engine {

// Canon cameras write their maker note as an IFD whose value offsets count from the TIFF header,
// and close it with a footer recording where the note then began. An editor that rewrites the
// EXIF block and moves the note leaves those offsets stale, and Exiv2 reads the camera-settings
// and shot-info arrays and the lens model text from the wrong bytes. When the footer shows such
// a move, these are read again at their true place and replace Exiv2's reading, laid out as
// Exiv2 lays them out, so that its tables (the lens types among them) name them as usual.
void repairMovedCanonMakerNote(Exiv2::ExifData& exif);

} // namespace tavrin::engine
