// Tests of the run-length deflate encoder against zlib's own decoder: every
// kind of input comes back byte for byte (runs at every boundary, noise that
// is stored, symbol counts skewed enough to need length-limited codes), the
// output stays within the stated bound, and pieces ended on a byte boundary
// join into one stream.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/run_deflate.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Encodes `input` as consecutive pieces cut at `cuts`, the last one final.
Bytes encode(const Bytes& input, std::vector<size_t> cuts = {}) {
    cuts.push_back(input.size());
    Bytes out;
    size_t start = 0;
    for (size_t i = 0; i < cuts.size(); ++i) {
        const size_t size = cuts[i] - start;
        std::vector<uint16_t> scratch(size + 1);
        Bytes piece(runDeflateBound(size));
        const size_t used = runDeflate(input.data() + start, size, i + 1 == cuts.size(), scratch.data(),
                                       piece.data());
        EXPECT_LE(used, piece.size());
        out.insert(out.end(), piece.begin(), piece.begin() + used);
        start = cuts[i];
    }
    return out;
}

// Decodes raw deflate with zlib; the status is Z_STREAM_END when the stream
// was complete and consumed exactly.
Bytes inflateRaw(const Bytes& stream, size_t expected, int* status) {
    Bytes out(expected + 16);
    z_stream z{};
    inflateInit2(&z, -15);
    z.next_in = const_cast<Bytef*>(stream.data());
    z.avail_in = static_cast<uInt>(stream.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    *status = inflate(&z, Z_FINISH);
    if (z.avail_in != 0) *status = Z_DATA_ERROR;  // bytes left over
    out.resize(z.total_out);
    inflateEnd(&z);
    return out;
}

uint32_t lcg(uint32_t& state) {
    state = state * 1664525u + 1013904223u;
    return state >> 24;
}

Bytes noise(size_t size) {
    uint32_t state = 7;
    Bytes bytes(size);
    for (uint8_t& b : bytes) b = static_cast<uint8_t>(lcg(state));
    return bytes;
}

// Rows as a filtered frame gives them: long runs of zeros with small
// residuals where shading changes.
Bytes filteredRows() {
    uint32_t state = 3;
    Bytes bytes;
    for (int row = 0; row < 200; ++row) {
        bytes.push_back(1);
        for (int i = 0; i < 3072; ++i) {
            const bool shaded = i > 1000 && i < 1800 && row > 50 && row < 150;
            bytes.push_back(shaded ? static_cast<uint8_t>(lcg(state) % 5) : (i % 700 == 0 ? 40 : 0));
        }
    }
    return bytes;
}

// Byte k occurs about fib(k) times, in shuffled order: a Huffman code for
// these counts is deeper than deflate's 15 bits and must be limited.
Bytes skewed() {
    Bytes bytes;
    uint64_t a = 1, b = 1;
    for (int symbol = 0; symbol < 26; ++symbol, b = a + b, a = b - a) bytes.insert(bytes.end(), a, symbol);
    uint32_t state = 11;
    for (size_t i = bytes.size() - 1; i > 0; --i) {
        const size_t j = ((static_cast<size_t>(lcg(state)) << 16) ^ (lcg(state) << 8) ^ lcg(state)) % (i + 1);
        std::swap(bytes[i], bytes[j]);
    }
    return bytes;
}

// 40 times: five different bytes, `run` copies of one byte, two others.
// Repeated so that Huffman codes pay off over storing the bytes.
Bytes withRuns(size_t run) {
    Bytes bytes;
    for (int times = 0; times < 40; ++times) {
        for (uint8_t b : {1, 2, 3, 4, 5}) bytes.push_back(b);
        bytes.insert(bytes.end(), run, 9);
        bytes.push_back(10);
        bytes.push_back(11);
    }
    return bytes;
}

// Compressible bytes that end with `tail`.
Bytes endingWith(const Bytes& tail) {
    Bytes bytes = withRuns(20);
    bytes.insert(bytes.end(), tail.begin(), tail.end());
    return bytes;
}

TEST(RunDeflate, InflatesBackToTheInput) {
    struct Case {
        const char* name;
        Bytes input;
    } cases[] = {
        {"empty", {}},
        {"one byte", {42}},
        {"one byte repeated", Bytes(5000, 0)},
        {"runs of 2", withRuns(2)},
        {"runs of 3", withRuns(3)},
        {"runs of 258", withRuns(258)},
        {"runs of 259", withRuns(259)},
        {"runs of 600", withRuns(600)},
        {"a run at the very end", endingWith({1, 2, 3, 4, 5, 6, 7, 7, 7, 7})},
        {"a short run at the end", endingWith({1, 2, 3, 4, 5, 6, 7, 7})},
        {"a long run at the end", endingWith(Bytes(300, 8))},
        {"a tiny input, stored", {1, 2, 3, 3, 3, 3}},
        {"filtered rows", filteredRows()},
        {"skewed symbol counts", skewed()},
        {"noise, stored in several blocks", noise(200000)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes stream = encode(c.input);
        EXPECT_LE(stream.size(), runDeflateBound(c.input.size()));
        int status = 0;
        EXPECT_EQ(inflateRaw(stream, c.input.size(), &status), c.input);
        EXPECT_EQ(status, Z_STREAM_END);
    }
    // Runs compress: rows of zeros shrink far below their size.
    EXPECT_LT(encode(filteredRows()).size(), filteredRows().size() / 8);
}

TEST(RunDeflate, PiecesEndedOnAByteBoundaryJoinIntoOneStream) {
    const Bytes rows = filteredRows();
    Bytes input = rows;
    const Bytes tail = noise(70000);
    input.insert(input.end(), tail.begin(), tail.end());
    // Cuts inside a run, at a row start, before the noise, and an empty piece.
    const std::vector<size_t> cuts = {1500, 3073 * 60, rows.size(), rows.size()};
    int status = 0;
    EXPECT_EQ(inflateRaw(encode(input, cuts), input.size(), &status), input);
    EXPECT_EQ(status, Z_STREAM_END);
}

}  // namespace
