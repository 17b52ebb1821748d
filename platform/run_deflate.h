// A fast deflate encoder for filtered image rows: the only matches it looks
// for are runs (a byte repeated from the one before it), coded with one
// dynamic Huffman block. Filtered rows of rendered frames are mostly such
// runs and small residuals, so this compresses them about as well as zlib's
// fastest level in a fraction of the time. Used by the PNG writer only.
#pragma once

#include <cstddef>
#include <cstdint>

// The most bytes runDeflate can write for `size` input bytes.
size_t runDeflateBound(size_t size);

// Encodes `size` bytes as raw deflate into `out` (room for runDeflateBound
// bytes) and returns the bytes written. The output ends on a byte boundary:
// with the final block when `last`, else with an empty stored block, so that
// pieces made this way can be joined into one stream. Never fails; memory
// for its work is taken from `scratch` (room for `size` 16-bit values).
size_t runDeflate(const uint8_t* data, size_t size, bool last, uint16_t* scratch, uint8_t* out);
