// CRC-32, the checksum that closes a state file: the common reflected one
// with polynomial 0xEDB88320 (as in zip, PNG and zlib's crc32), so that any
// tool can check a file. Kept here rather than linked from zlib so that the
// simulation library still needs nothing beyond the C++ library.
#pragma once

#include <cstddef>
#include <cstdint>

// The CRC-32 of `size` bytes; pass an earlier result as `crc` to go on
// over bytes that follow.
uint32_t crc32Of(const void* data, size_t size, uint32_t crc = 0);
