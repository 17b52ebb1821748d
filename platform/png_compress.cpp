// Turns an image's rows into the compressed image data of a PNG file, fast
// enough to save a 1024 x 768 window every frame.
//
// - Rows get PNG's Sub filter (each byte minus the same byte of the pixel to
//   its left): flat and evenly shaded areas become runs of one byte.
// - An RGBA image whose alpha is 255 everywhere is stored as RGB: a window
//   without destination alpha always reads back opaque, and a quarter less
//   data is a quarter less work.
// - The filtered rows are cut into bands, and the bands are compressed at
//   once on the cores this process may use, each by run_deflate.cpp into
//   deflate blocks that end on a byte boundary. Behind the zlib header,
//   joined in order and followed by the Adler-32 combined from the bands'
//   own, they form one standard zlib stream. The threads are the image
//   layer's workers (worker_pool.h), kept from one frame to the next; the
//   call returns when every band is done.
#include "platform/png_compress.h"

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>

#include "platform/image_internal.h"
#include "platform/run_deflate.h"
#include "platform/worker_pool.h"

namespace {

// Bands per thread, so that a thread that drew easy rows takes another band.
constexpr int kBandsPerThread = 2;
// Each band gets Huffman codes of its own: small bands follow the picture
// (sky, floor, liquid) more closely.
constexpr size_t kMaxBandBytes = size_t{256} << 10;
// Smaller images are not worth a thread.
constexpr size_t kMinBandBytes = size_t{32} << 10;
const uint8_t kZlibHeader[2] = {0x78, 0x01};  // deflate, 32 KB window, fastest level

// Writes one filtered row: the filter type Sub, then every byte minus the
// same byte of the pixel to its left. An RGBA row is stored as RGB when Out
// is 3. Returns whether every alpha of the row is 255.
template <int In, int Out>
bool subFilterRow(const uint8_t* in, int width, uint8_t* out) {
    *out++ = 1;
    uint8_t r = 0, g = 0, b = 0, a = 0, alphaAnd = 255;
    for (int x = 0; x < width; ++x, in += In, out += Out) {
        out[0] = static_cast<uint8_t>(in[0] - r);
        out[1] = static_cast<uint8_t>(in[1] - g);
        out[2] = static_cast<uint8_t>(in[2] - b);
        r = in[0];
        g = in[1];
        b = in[2];
        if constexpr (In == 4) {
            if constexpr (Out == 4) out[3] = static_cast<uint8_t>(in[3] - a);
            a = in[3];
            alphaAnd &= a;
        }
    }
    return alphaAnd == 255;
}

struct Bands {
    int count = 0;
    int rowsEach = 0;
    size_t rowBytes = 0;  // a filtered row: the filter byte and the pixels
};

// Cuts `height` rows into bands: a few per thread, none too large.
Bands cutIntoBands(int height, size_t rowBytes, int threads) {
    const size_t total = rowBytes * height;
    size_t wanted = static_cast<size_t>(threads) * kBandsPerThread;
    wanted = std::min(wanted, std::max<size_t>(1, total / kMinBandBytes));
    wanted = std::max(wanted, (total + kMaxBandBytes - 1) / kMaxBandBytes);
    wanted = std::min(wanted, static_cast<size_t>(height));
    Bands bands;
    bands.rowBytes = rowBytes;
    bands.rowsEach = static_cast<int>((height + wanted - 1) / wanted);
    bands.count = (height + bands.rowsEach - 1) / bands.rowsEach;
    return bands;
}

// Filters the band's rows of the image into `out`; false when a row of an
// RGBA image stored as RGB had an alpha below 255.
bool filterBand(const CorImage& image, int outBytesPerPixel, const Bands& bands, int band, uint8_t* out) {
    const int width = image.getWidth();
    const int end = std::min(image.getHeight(), (band + 1) * bands.rowsEach);
    const bool fromRgb = corBytesPerPixel(image.getFormat()) == 3;
    bool opaque = true;
    for (int y = band * bands.rowsEach; y < end; ++y, out += bands.rowBytes) {
        const uint8_t* in = corImageRow(image, y);
        if (fromRgb)
            subFilterRow<3, 3>(in, width, out);
        else if (outBytesPerPixel == 3)
            opaque = subFilterRow<4, 3>(in, width, out) && opaque;
        else
            subFilterRow<4, 4>(in, width, out);
    }
    return opaque;
}

struct BandResult {
    PngDataPiece piece;
    uLong adler = 0;
    size_t inputBytes = 0;
    bool outOfMemory = false;
};

// Filters and compresses one band into its piece of the zlib stream (the
// first piece opens with the zlib header; the last has room for the
// checksum). False when an RGBA image turned out not to be opaque.
bool compressBand(const CorImage& image, int outBytesPerPixel, const Bands& bands, int band,
                  BandResult* result) {
    const int rows = std::min(image.getHeight() - band * bands.rowsEach, bands.rowsEach);
    const size_t length = bands.rowBytes * rows;
    const bool first = band == 0;
    const bool last = band == bands.count - 1;
    const size_t room = (first ? sizeof kZlibHeader : 0) + runDeflateBound(length) + (last ? 4 : 0);
    std::unique_ptr<uint8_t[]> filtered(new (std::nothrow) uint8_t[length]);
    std::unique_ptr<uint16_t[]> scratch(new (std::nothrow) uint16_t[length]);
    std::unique_ptr<uint8_t[]> out(new (std::nothrow) uint8_t[room]);
    if (!filtered || !scratch || !out) {
        result->outOfMemory = true;
        return true;
    }
    if (!filterBand(image, outBytesPerPixel, bands, band, filtered.get())) return false;
    result->inputBytes = length;
    result->adler = adler32(adler32(0, nullptr, 0), filtered.get(), static_cast<uInt>(length));
    size_t used = 0;
    if (first) {
        std::memcpy(out.get(), kZlibHeader, sizeof kZlibHeader);
        used = sizeof kZlibHeader;
    }
    used += runDeflate(filtered.get(), length, last, scratch.get(), out.get() + used);
    result->piece.chunkCrc = static_cast<uint32_t>(
        crc32(crc32(0, reinterpret_cast<const Bytef*>("IDAT"), 4), out.get(), static_cast<uInt>(used)));
    result->piece.bytes = std::move(out);
    result->piece.size = used;
    return true;
}

}  // namespace

bool compressPngImageData(const CorImage& image, PngImageData* data, std::string* reason) {
    const int width = image.getWidth();
    const int height = image.getHeight();
    const int threads = usableWorkerThreads();
    // An RGBA image is first tried as RGB; at the first alpha below 255 it
    // is done again with its alpha.
    int outBytesPerPixel = 3;
    Bands bands;
    std::vector<BandResult> results;
    for (;;) {
        bands = cutIntoBands(height, 1 + static_cast<size_t>(width) * outBytesPerPixel, threads);
        try {
            results = std::vector<BandResult>(bands.count);
        } catch (const std::bad_alloc&) {
            *reason = "out of memory";
            return false;
        }
        std::atomic<bool> opaque{true};
        const auto compress = [&](int band) {
            if (opaque && !compressBand(image, outBytesPerPixel, bands, band, &results[band])) opaque = false;
        };
        runOnWorkers(bands.count, threads, compress);
        if (opaque) break;
        outBytesPerPixel = 4;
    }

    uLong adler = results[0].adler;
    for (int band = 0; band < bands.count; ++band) {
        if (results[band].outOfMemory) {
            *reason = "out of memory";
            return false;
        }
        if (band > 0)
            adler = adler32_combine(adler, results[band].adler, static_cast<z_off_t>(results[band].inputBytes));
    }
    PngDataPiece& last = results.back().piece;
    const uint8_t checksum[4] = {static_cast<uint8_t>(adler >> 24), static_cast<uint8_t>(adler >> 16),
                                 static_cast<uint8_t>(adler >> 8), static_cast<uint8_t>(adler)};
    std::memcpy(last.bytes.get() + last.size, checksum, sizeof checksum);
    last.size += sizeof checksum;
    last.chunkCrc = static_cast<uint32_t>(crc32(last.chunkCrc, checksum, sizeof checksum));

    data->colourType = outBytesPerPixel == 3 ? 2 : 6;
    try {
        data->pieces.clear();
        for (BandResult& result : results) data->pieces.push_back(std::move(result.piece));
    } catch (const std::bad_alloc&) {
        *reason = "out of memory";
        return false;
    }
    return true;
}
