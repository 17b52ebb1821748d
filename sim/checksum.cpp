// CRC-32 a byte at a time from a table of the 256 one-byte remainders.
#include "sim/checksum.h"

#include <array>

namespace {
std::array<uint32_t, 256> makeTable()
{
    std::array<uint32_t, 256> table{};
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        for (int bit = 0; bit < 8; ++bit) c = (c & 1u) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}
}  // namespace

uint32_t crc32Of(const void* data, size_t size, uint32_t crc)
{
    static const std::array<uint32_t, 256> table = makeTable();
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    uint32_t c = ~crc;
    for (size_t i = 0; i < size; ++i) c = table[(c ^ bytes[i]) & 0xFFu] ^ (c >> 8);
    return ~c;
}
