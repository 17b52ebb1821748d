// A fast deflate encoder (the format of RFC 1951) for filtered image rows.
//
// The input is split into literals and runs: a run is 3 to 258 bytes equal
// to the byte just before them, which deflate writes as a match at distance
// 1. zlib's fastest level also searches for matches at every other distance
// and takes three to four times as long per byte; on Sub-filtered rendered
// frames those matches save little, because flat and evenly shaded areas
// already filter to runs. The tokens are then coded as one block with
// Huffman codes made for them (a dynamic block), or stored as they are when
// that would be smaller, as with noise.
#include "platform/run_deflate.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr size_t kMinRun = 3;
constexpr size_t kMaxRun = 258;
constexpr int kEndOfBlock = 256;
constexpr int kLitLenSymbols = 286;
constexpr int kDistanceSymbols = 30;
constexpr int kCodeLengthSymbols = 19;
constexpr size_t kMaxStored = 65535;

// Deflate's length codes 257..285: the shortest length of each and its
// number of extra bits.
constexpr int kLengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                 31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr int kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                  2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
// Extra bits of the code-length symbols 16, 17 and 18.
constexpr int kRepeatExtra[3] = {2, 3, 7};
// The order in which the code-length code's own lengths are written.
constexpr int kCodeLengthOrder[kCodeLengthSymbols] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                       11, 4,  12, 3, 13, 2, 14, 1, 15};

// For each run length: the index of its length code (0..28).
struct LengthCodes {
    uint8_t index[kMaxRun + 1] = {};
    constexpr LengthCodes() {
        for (int length = 3; length <= static_cast<int>(kMaxRun); ++length) {
            int code = 28;
            while (kLengthBase[code] > length) --code;
            index[length] = static_cast<uint8_t>(code);
        }
    }
};
constexpr LengthCodes kLengthCodes;

// Eight bytes from p as a number whose lowest byte is p[0].
uint64_t load64(const uint8_t* p) {
    uint64_t word;
    std::memcpy(&word, p, 8);
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    word = __builtin_bswap64(word);
#endif
    return word;
}

// How many bytes from p on equal `value`, at most `most`.
size_t runLength(const uint8_t* p, size_t most, uint8_t value) {
    const uint64_t pattern = value * 0x0101010101010101ull;
    size_t n = 0;
    for (; n + 8 <= most; n += 8) {
        if (const uint64_t diff = load64(p + n) ^ pattern) return n + (__builtin_ctzll(diff) >> 3);
    }
    while (n < most && p[n] == value) ++n;
    return n;
}

// Bit 7 of byte k of the result is set where byte k of `word` is zero.
uint64_t zeroBytes(uint64_t word) {
    constexpr uint64_t kLow7 = 0x7f7f7f7f7f7f7f7full;
    return ~(((word & kLow7) + kLow7) | word | kLow7);
}

// Splits the input into tokens: a literal byte (below 256) or 256 + the
// length of a run. Counts each token; returns how many there are.
size_t tokenise(const uint8_t* data, size_t size, uint16_t* tokens, uint32_t* tokenCounts) {
    size_t count = 0;
    auto literal = [&](uint8_t byte) {
        tokens[count++] = byte;
        ++tokenCounts[byte];
    };
    if (size == 0) return 0;
    literal(data[0]);
    size_t i = 1;
    while (i < size) {
        size_t literals = 0;
        if (i + 8 <= size) {
            // Where among the next six bytes does a run of three start? A
            // byte equal to the one before it is a zero in `same`.
            const uint64_t same = zeroBytes(load64(data + i) ^ load64(data - 1 + i));
            const uint64_t starts = same & (same >> 8) & (same >> 16) & 0x0000808080808080ull;
            literals = starts ? __builtin_ctzll(starts) >> 3 : 6;
        } else {
            const size_t run = runLength(data + i, size - i, data[i - 1]);
            literals = run >= kMinRun ? 0 : std::min(run + 1, size - i);
        }
        for (const size_t end = i + literals; i < end; ++i) literal(data[i]);
        if (literals == 6 || i >= size) continue;
        const size_t run = runLength(data + i, std::min(kMaxRun, size - i), data[i - 1]);
        if (run < kMinRun) continue;  // only near the end: the run was cut short
        tokens[count++] = static_cast<uint16_t>(256 + run);
        ++tokenCounts[256 + run];
        i += run;
    }
    return count;
}

// Huffman code lengths for `count` symbols, none longer than `maxBits`;
// unused symbols get 0. The code is complete when two or more are used.
void huffmanLengths(const uint32_t* frequencies, int count, int maxBits, uint8_t* lengths) {
    // Leaves sorted by frequency; internal nodes are made in rising weight,
    // so the two lightest nodes are always at the front of one of the two.
    int symbols[kLitLenSymbols];
    int leaves = 0;
    for (int s = 0; s < count; ++s) {
        lengths[s] = 0;
        if (frequencies[s] > 0) symbols[leaves++] = s;
    }
    if (leaves == 1) {
        lengths[symbols[0]] = 1;
        return;
    }
    std::sort(symbols, symbols + leaves, [&](int a, int b) {
        return frequencies[a] != frequencies[b] ? frequencies[a] < frequencies[b] : a < b;
    });
    uint64_t weight[2 * kLitLenSymbols];
    int parent[2 * kLitLenSymbols];
    for (int i = 0; i < leaves; ++i) weight[i] = frequencies[symbols[i]];
    int nextLeaf = 0, nextInner = leaves, made = leaves;
    auto lightest = [&]() {
        if (nextLeaf < leaves && (nextInner >= made || weight[nextLeaf] <= weight[nextInner]))
            return nextLeaf++;
        return nextInner++;
    };
    for (; made < 2 * leaves - 1; ++made) {
        const int a = lightest();
        const int b = lightest();
        weight[made] = weight[a] + weight[b];
        parent[a] = parent[b] = made;
    }
    // Depths from the root down; children have lower indices than parents.
    int depth[2 * kLitLenSymbols];
    int perLength[2 * kLitLenSymbols] = {};
    const int root = made - 1;
    depth[root] = 0;
    int deepest = 0;
    for (int node = root - 1; node >= 0; --node) {
        depth[node] = depth[parent[node]] + 1;
        if (node < leaves) {
            ++perLength[depth[node]];
            deepest = std::max(deepest, depth[node]);
        }
    }
    // Too long codes: take two leaves from the deepest level, move one of
    // them up beside their parent, and hang the other with a leaf from a
    // shorter level one level lower; the code stays complete.
    for (int level = deepest; level > maxBits; --level) {
        while (perLength[level] > 0) {
            int shorter = level - 2;
            while (perLength[shorter] == 0) --shorter;
            perLength[level] -= 2;
            perLength[level - 1] += 1;
            perLength[shorter + 1] += 2;
            perLength[shorter] -= 1;
        }
    }
    // The rarest symbols get the longest codes.
    int leaf = 0;
    for (int length = std::min(deepest, maxBits); length > 0; --length) {
        for (int k = 0; k < perLength[length]; ++k) lengths[symbols[leaf++]] = static_cast<uint8_t>(length);
    }
}

// The canonical codes for the lengths, bit-reversed: deflate sends a
// Huffman code from its first bit on, and the bit writer fills from bit 0.
void canonicalCodes(const uint8_t* lengths, int count, uint16_t* codes) {
    int perLength[16] = {};
    for (int s = 0; s < count; ++s) ++perLength[lengths[s]];
    perLength[0] = 0;
    int next[16] = {};
    for (int length = 1, code = 0; length < 16; ++length) {
        code = (code + perLength[length - 1]) << 1;
        next[length] = code;
    }
    for (int s = 0; s < count; ++s) {
        const int length = lengths[s];
        if (length == 0) continue;
        int code = next[length]++, reversed = 0;
        for (int b = 0; b < length; ++b, code >>= 1) reversed = (reversed << 1) | (code & 1);
        codes[s] = static_cast<uint16_t>(reversed);
    }
}

// Writes bits from the lowest up, as deflate packs them. Each put stores
// all eight bytes of the buffer and moves on by the whole bytes in it, which
// needs no branch but up to 8 bytes of room beyond the output.
struct BitWriter {
    uint8_t* out;
    uint64_t bits = 0;
    int count = 0;

    // At most 32 bits at a time.
    void put(uint32_t value, int length) {
        bits |= static_cast<uint64_t>(value) << count;
        count += length;
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
        const uint64_t bytes = __builtin_bswap64(bits);
#else
        const uint64_t bytes = bits;
#endif
        std::memcpy(out, &bytes, 8);
        out += count >> 3;
        bits >>= count & ~7;  // count is below 40 here
        count &= 7;
    }
    // Pads with zeros to the next byte boundary.
    void flushToByte() {
        if (count > 0) put(0, 8 - count);
    }
};

// The code lengths of both alphabets as one sequence, shortened with the
// repeat symbols 16 (previous length 3-6 times), 17 (3-10 zeros) and 18
// (11-138 zeros). Each item is symbol | extra value << 8.
int runLengthCodeLengths(const uint8_t* lengths, int count, uint16_t* items, uint32_t* frequencies) {
    int n = 0;
    auto add = [&](int symbol, int extra) {
        items[n++] = static_cast<uint16_t>(symbol | extra << 8);
        ++frequencies[symbol];
    };
    for (int i = 0; i < count;) {
        const int length = lengths[i];
        int same = 1;
        while (i + same < count && lengths[i + same] == length) ++same;
        i += same;
        if (length == 0) {
            for (; same >= 11; same -= std::min(same, 138)) add(18, std::min(same, 138) - 11);
            if (same >= 3) {
                add(17, same - 3);
                same = 0;
            }
        } else {
            add(length, 0);
            --same;
            for (; same >= 3; same -= std::min(same, 6)) add(16, std::min(same, 6) - 3);
        }
        for (; same > 0; --same) add(length, 0);
    }
    return n;
}

struct DynamicBlock {
    uint8_t litLenLengths[kLitLenSymbols];
    uint8_t distanceLengths[kDistanceSymbols];
    uint8_t codeLengthLengths[kCodeLengthSymbols];
    uint16_t litLenCodes[kLitLenSymbols] = {};
    uint16_t distanceCodes[kDistanceSymbols] = {};
    uint16_t codeLengthCodes[kCodeLengthSymbols] = {};
    uint16_t items[kLitLenSymbols + kDistanceSymbols];
    int itemCount = 0;
    int litLenCount = 0;     // HLIT + 257
    int distanceCount = 0;   // HDIST + 1
    int codeLengthCount = 0; // HCLEN + 4
};

// Makes the codes of a block for the counts of its tokens; returns the
// block's size in bits.
uint64_t planDynamicBlock(const uint32_t* tokenCounts, DynamicBlock* block) {
    uint32_t litLenFrequencies[kLitLenSymbols] = {};
    for (int t = 0; t < 256; ++t) litLenFrequencies[t] = tokenCounts[t];
    for (size_t length = kMinRun; length <= kMaxRun; ++length)
        litLenFrequencies[257 + kLengthCodes.index[length]] += tokenCounts[256 + length];
    litLenFrequencies[kEndOfBlock] = 1;
    // Every run is at distance 1 (code 0); code 1 is never used but keeps
    // the distance code complete, as some decoders require.
    const uint32_t distanceFrequencies[kDistanceSymbols] = {1, 1};
    // A code needs two symbols; an input of one repeated byte has only one.
    if (std::count_if(litLenFrequencies, litLenFrequencies + kLitLenSymbols,
                      [](uint32_t f) { return f > 0; }) < 2)
        litLenFrequencies[litLenFrequencies[0] ? 1 : 0] = 1;
    huffmanLengths(litLenFrequencies, kLitLenSymbols, 15, block->litLenLengths);
    huffmanLengths(distanceFrequencies, kDistanceSymbols, 15, block->distanceLengths);

    block->litLenCount = kLitLenSymbols;
    while (block->litLenLengths[block->litLenCount - 1] == 0) --block->litLenCount;
    block->distanceCount = 2;
    uint8_t all[kLitLenSymbols + kDistanceSymbols];
    std::memcpy(all, block->litLenLengths, block->litLenCount);
    std::memcpy(all + block->litLenCount, block->distanceLengths, block->distanceCount);
    uint32_t codeLengthFrequencies[kCodeLengthSymbols] = {};
    block->itemCount = runLengthCodeLengths(all, block->litLenCount + block->distanceCount,
                                            block->items, codeLengthFrequencies);
    if (std::count_if(codeLengthFrequencies, codeLengthFrequencies + kCodeLengthSymbols,
                      [](uint32_t f) { return f > 0; }) < 2)
        ++codeLengthFrequencies[codeLengthFrequencies[0] ? 1 : 0];
    huffmanLengths(codeLengthFrequencies, kCodeLengthSymbols, 7, block->codeLengthLengths);
    block->codeLengthCount = kCodeLengthSymbols;
    while (block->codeLengthCount > 4 &&
           block->codeLengthLengths[kCodeLengthOrder[block->codeLengthCount - 1]] == 0)
        --block->codeLengthCount;

    canonicalCodes(block->litLenLengths, kLitLenSymbols, block->litLenCodes);
    canonicalCodes(block->distanceLengths, kDistanceSymbols, block->distanceCodes);
    canonicalCodes(block->codeLengthLengths, kCodeLengthSymbols, block->codeLengthCodes);

    uint64_t bits = 3 + 5 + 5 + 4 + 3 * block->codeLengthCount;
    for (int i = 0; i < block->itemCount; ++i) {
        const int symbol = block->items[i] & 0xff;
        bits += block->codeLengthLengths[symbol] + (symbol >= 16 ? kRepeatExtra[symbol - 16] : 0);
    }
    for (int s = 0; s < kLitLenSymbols; ++s) {
        const int extra = s > 256 ? kLengthExtra[s - 257] + block->distanceLengths[0] : 0;
        bits += static_cast<uint64_t>(litLenFrequencies[s]) * (block->litLenLengths[s] + extra);
    }
    return bits;
}

void writeDynamicBlock(const DynamicBlock& block, const uint16_t* tokens, size_t count, bool last,
                       BitWriter* writer) {
    writer->put(last ? 1 : 0, 1);
    writer->put(2, 2);  // dynamic Huffman codes
    writer->put(block.litLenCount - 257, 5);
    writer->put(block.distanceCount - 1, 5);
    writer->put(block.codeLengthCount - 4, 4);
    for (int i = 0; i < block.codeLengthCount; ++i) writer->put(block.codeLengthLengths[kCodeLengthOrder[i]], 3);
    for (int i = 0; i < block.itemCount; ++i) {
        const int symbol = block.items[i] & 0xff;
        writer->put(block.codeLengthCodes[symbol], block.codeLengthLengths[symbol]);
        if (symbol >= 16) writer->put(block.items[i] >> 8, kRepeatExtra[symbol - 16]);
    }
    // Each token's bits: a literal's code, or a run's length code with its
    // extra bits and the distance code, so that every token is one put.
    uint32_t tokenCode[256 + kMaxRun + 1];
    uint8_t tokenBits[256 + kMaxRun + 1];
    for (int literal = 0; literal < 256; ++literal) {
        tokenCode[literal] = block.litLenCodes[literal];
        tokenBits[literal] = block.litLenLengths[literal];
    }
    for (size_t length = kMinRun; length <= kMaxRun; ++length) {
        const int index = kLengthCodes.index[length];
        const int symbol = 257 + index;
        int shift = block.litLenLengths[symbol];
        uint32_t code = block.litLenCodes[symbol];
        code |= static_cast<uint32_t>(length - kLengthBase[index]) << shift;
        shift += kLengthExtra[index];
        code |= static_cast<uint32_t>(block.distanceCodes[0]) << shift;
        tokenCode[256 + length] = code;
        tokenBits[256 + length] = static_cast<uint8_t>(shift + block.distanceLengths[0]);
    }
    for (size_t i = 0; i < count; ++i) writer->put(tokenCode[tokens[i]], tokenBits[tokens[i]]);
    writer->put(block.litLenCodes[kEndOfBlock], block.litLenLengths[kEndOfBlock]);
}

// Stored blocks of at most 65535 bytes; starts on a byte boundary.
void writeStoredBlocks(const uint8_t* data, size_t size, bool last, BitWriter* writer) {
    do {
        const size_t length = std::min(size, kMaxStored);
        writer->put(last && length == size ? 1 : 0, 1);
        writer->put(0, 2);
        writer->flushToByte();
        const uint8_t header[4] = {static_cast<uint8_t>(length), static_cast<uint8_t>(length >> 8),
                                   static_cast<uint8_t>(~length), static_cast<uint8_t>(~length >> 8)};
        std::memcpy(writer->out, header, 4);
        std::memcpy(writer->out + 4, data, length);
        writer->out += 4 + length;
        data += length;
        size -= length;
    } while (size > 0);
}

}  // namespace

size_t runDeflateBound(size_t size) {
    // Stored blocks are the most ever written (a dynamic block is only kept
    // when smaller), plus one empty stored block and a byte of padding.
    return size + 5 * (size / kMaxStored + 1) + 5 + 8;
}

size_t runDeflate(const uint8_t* data, size_t size, bool last, uint16_t* scratch, uint8_t* out) {
    uint32_t tokenCounts[256 + kMaxRun + 1] = {};
    const size_t count = tokenise(data, size, scratch, tokenCounts);
    DynamicBlock block;
    const uint64_t dynamicBits = planDynamicBlock(tokenCounts, &block);
    const uint64_t storedBits = 8 * (static_cast<uint64_t>(size) + 5 * (size / kMaxStored + 1));

    BitWriter writer{out};
    if (dynamicBits < storedBits)
        writeDynamicBlock(block, scratch, count, last, &writer);
    else
        writeStoredBlocks(data, size, last, &writer);
    if (!last) {
        // An empty stored block ends the piece on a byte boundary.
        writer.put(0, 3);
        writer.flushToByte();
        const uint8_t empty[4] = {0x00, 0x00, 0xff, 0xff};
        std::memcpy(writer.out, empty, 4);
        writer.out += 4;
    }
    writer.flushToByte();
    return static_cast<size_t>(writer.out - out);
}
