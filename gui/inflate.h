// Reads zlib streams (RFC 1950 around RFC 1951 deflate): the form the artwork generator
// packs the larger scales' bitmaps and glyphs in, so that a plug-in carries seven scales for
// about the bytes of one. Any thread; allocates only the output.
#pragma once

#include <cstddef>
#include <vector>

namespace gui {

// The whole decompressed stream, or an empty vector when the data is not a complete, valid
// zlib stream (bad header, bad code, a distance before the start, a wrong checksum, or
// more than maxSize bytes).
std::vector<unsigned char> inflateZlib(const unsigned char* data, std::size_t size,
                                       std::size_t maxSize = std::size_t(64) << 20);

}  // namespace gui
