#pragma once

namespace tavrin {

// Makes libheif decode HEVC pictures with a decoder that refuses a picture whose data the HEVC
// decoder reports damaged (a cut or corrupt slice), where libheif's own would return it with the
// undecoded parts showing whatever memory held. Registered once per process; call it before
// decoding a HEIF file.
void useCheckedHevcDecoder();

} // namespace tavrin
