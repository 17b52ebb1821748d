// Turns an image's rows into the compressed image data of a PNG file, fast
// enough to save a 1024 x 768 window every frame.
//
// - Rows get PNG's Sub filter (each byte minus the same byte of the pixel to
//   its left): flat and evenly shaded areas become runs of one byte.
// - An RGBA image whose alpha is 255 everywhere is stored as RGB: a window
//   without destination alpha always reads back opaque, and a quarter less
//   data is a quarter less work.
// - The filtered rows are cut into bands, and the bands are deflated at once
//   on the program's shared pool of threads (core/thread_pool.h) by ISA-L's fastest
//   level (1), each into deflate blocks of its own that end on a byte
//   boundary. Behind the zlib header, joined in order and followed by the
//   Adler-32 combined from the bands' own, they form one standard zlib
//   stream. Deflating one stream on one thread takes about three times as
//   long on a window of the sky picture.
// - Each band is deflated with one of two windows. The full 32 KB window
//   finds the row above and earlier repeats, which shrinks rendered scenes
//   (spheres over the floor) to a quarter; on picture-like rows (the sky,
//   textured surfaces) its many short, distant matches cost more than the
//   literals they replace, and a window of 4 bytes, which takes only runs of
//   a byte or a pixel, is smaller by up to a tenth. So the first sixteenth
//   of a band's rows is deflated both ways, the smaller kept, and the rest
//   of the band deflated with the window that won.
#include "platform/png_compress.h"

#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cstring>
#include <new>

#include "platform/image_internal.h"
#include "core/thread_pool.h"

namespace {

// The most threads one image's bands are deflated on.
constexpr unsigned MAX_BAND_THREADS = 16;

// Bands per thread, so that a thread that drew easy rows takes another band.
constexpr int BANDS_PER_THREAD = 2;
// Each band gets Huffman codes and a window of its own: small bands follow
// the picture (sky, floor, liquid) more closely.
constexpr size_t MAX_BAND_BYTES = size_t{256} << 10;
// Smaller images are not worth a thread.
constexpr size_t MIN_BAND_BYTES = size_t{32} << 10;
// The share of a band's rows (1 in TRIAL_SHARE) deflated with both windows.
constexpr int TRIAL_SHARE = 16;
// ISA-L's hist_bits: 0 for its full 32 KB window, 2 for a window of 4 bytes.
constexpr uint16_t FULL_WINDOW = 0;
constexpr uint16_t RUNS_WINDOW = 2;
const uint8_t ZLIB_HEADER[2] = {0x78, 0x01};  // deflate, 32 KB window, fastest level

// The most bytes ISA-L writes for `size` input bytes: stored blocks of at
// most 65535 bytes with 5 bytes of header each, when nothing compresses,
// and an empty block to end on a byte boundary.
size_t deflateBound(size_t size) { return size + 5 * (size / 65535 + 2) + 16; }

// Writes one filtered row: the filter type Sub, then every byte minus the
// same byte of the pixel to its left. An RGBA row is stored as RGB when Out
// is 3. Returns whether every alpha of the row is 255.
template <int In, int Out>
bool subFilterRow(const uint8_t* in, int width, uint8_t* out)
{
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
Bands cutIntoBands(int height, size_t rowBytes, int threads)
{
    assert(height > 0 && threads > 0 && "png: bands are cut from at least one row for at least one thread");
    const size_t total = rowBytes * height;
    size_t wanted = static_cast<size_t>(threads) * BANDS_PER_THREAD;
    wanted = std::min(wanted, std::max<size_t>(1, total / MIN_BAND_BYTES));
    wanted = std::max(wanted, (total + MAX_BAND_BYTES - 1) / MAX_BAND_BYTES);
    wanted = std::min(wanted, static_cast<size_t>(height));
    Bands bands;
    bands.rowBytes = rowBytes;
    bands.rowsEach = static_cast<int>((height + wanted - 1) / wanted);
    bands.count = (height + bands.rowsEach - 1) / bands.rowsEach;
    assert(bands.count >= 1 && bands.count * bands.rowsEach >= height && (bands.count - 1) * bands.rowsEach < height &&
           "png: the bands must cover every row, none empty");
    return bands;
}

// Filters the band's rows of the image into `out`; false when a row of an
// RGBA image stored as RGB had an alpha below 255.
bool filterBand(const CorImage& image, int outBytesPerPixel, const Bands& bands, int band, uint8_t* out)
{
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

// Deflates `size` bytes as raw deflate blocks into `out` (room for `room`
// bytes), ending with the final block when `last` and otherwise on a byte
// boundary with nothing referring back past it. The bytes written; 0 when
// ISA-L refuses.
size_t deflatePiece(const uint8_t* in, size_t size, uint16_t window, bool last, uint8_t* out, size_t room)
{
    isal_zstream stream;
    isal_deflate_stateless_init(&stream);
    stream.level = 1;
    stream.hist_bits = window;
    stream.gzip_flag = IGZIP_DEFLATE;
    stream.end_of_stream = last;
    stream.flush = last ? NO_FLUSH : FULL_FLUSH;
    stream.next_in = const_cast<uint8_t*>(in);
    stream.avail_in = static_cast<uint32_t>(size);
    stream.next_out = out;
    stream.avail_out = static_cast<uint32_t>(room);
    if (isal_deflate_stateless(&stream) != COMP_OK) return 0;
    return stream.total_out;
}

struct BandResult {
    PngDataPiece piece;
    uLong adler = 0;
    size_t inputBytes = 0;
    const char* failure = nullptr;  // why the band could not be compressed
};

// Filters and compresses one band into its piece of the zlib stream (the
// first piece opens with the zlib header; the last has room for the
// checksum). False when an RGBA image turned out not to be opaque.
bool compressBand(const CorImage& image, int outBytesPerPixel, const Bands& bands, int band, BandResult* result)
{
    const int rows = std::min(image.getHeight() - band * bands.rowsEach, bands.rowsEach);
    const int trialRows = std::max(1, rows / TRIAL_SHARE);
    const size_t length = bands.rowBytes * rows;
    const size_t trialLength = bands.rowBytes * trialRows;
    const bool first = band == 0;
    const bool last = band == bands.count - 1;
    // The header, the trial rows, the rest, the checksum.
    const size_t room = (first ? sizeof ZLIB_HEADER : 0) + deflateBound(trialLength) +
                        deflateBound(length - trialLength) + (last ? 4 : 0);
    std::unique_ptr<uint8_t[]> filtered(new (std::nothrow) uint8_t[length]);
    std::unique_ptr<uint8_t[]> out(new (std::nothrow) uint8_t[room]);
    std::unique_ptr<uint8_t[]> trial(new (std::nothrow) uint8_t[deflateBound(trialLength)]);
    if (!filtered || !out || !trial) {
        result->failure = "out of memory";
        return true;
    }
    if (!filterBand(image, outBytesPerPixel, bands, band, filtered.get())) return false;
    result->inputBytes = length;
    result->adler = isal_adler32(1, filtered.get(), length);

    size_t used = 0;
    if (first) {
        std::memcpy(out.get(), ZLIB_HEADER, sizeof ZLIB_HEADER);
        used = sizeof ZLIB_HEADER;
    }
    // The trial rows both ways, the smaller kept; then the rest of the band.
    const bool trialIsAll = trialRows == rows;
    const size_t trialRoom = deflateBound(trialLength);
    size_t piece =
        deflatePiece(filtered.get(), trialLength, FULL_WINDOW, last && trialIsAll, out.get() + used, trialRoom);
    const size_t runs =
        deflatePiece(filtered.get(), trialLength, RUNS_WINDOW, last && trialIsAll, trial.get(), trialRoom);
    uint16_t window = FULL_WINDOW;
    if (runs != 0 && (piece == 0 || runs < piece)) {
        std::memcpy(out.get() + used, trial.get(), runs);
        piece = runs;
        window = RUNS_WINDOW;
    }
    const size_t rest = trialIsAll ? 0
                                   : deflatePiece(filtered.get() + trialLength, length - trialLength, window, last,
                                                  out.get() + used + piece, deflateBound(length - trialLength));
    if (piece == 0 || (!trialIsAll && rest == 0)) {
        result->failure = "the deflate encoder failed";
        return true;
    }
    used += piece + rest;
    result->piece.chunkCrc =
        crc32_gzip_refl(crc32_gzip_refl(0, reinterpret_cast<const uint8_t*>("IDAT"), 4), out.get(), used);
    result->piece.bytes = std::move(out);
    result->piece.size = used;
    return true;
}

}  // namespace

bool compressPngImageData(const CorImage& image, PngImageData* data, std::string* reason)
{
    const int width = image.getWidth();
    const int height = image.getHeight();
    // The shared pool's threads, or the calling thread alone when there is
    // none (at exit, in a child made by fork) or another job holds it.
    ThreadPool* pool = sharedThreadPool();
    const int threads = pool ? static_cast<int>(std::min(pool->size(), MAX_BAND_THREADS)) : 1;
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
        if (pool != nullptr && threads > 1) {
            pool->run(static_cast<size_t>(bands.count), static_cast<unsigned>(threads),
                      [&](size_t band, unsigned) { compress(static_cast<int>(band)); });
        } else {
            for (int band = 0; band < bands.count; ++band) compress(band);
        }
        if (opaque) break;
        outBytesPerPixel = 4;
    }

    uLong adler = results[0].adler;
    for (int band = 0; band < bands.count; ++band) {
        if (results[band].failure) {
            *reason = results[band].failure;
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
    last.chunkCrc = crc32_gzip_refl(last.chunkCrc, checksum, sizeof checksum);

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
