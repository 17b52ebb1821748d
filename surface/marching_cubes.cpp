// extractSurface: the surface of a cloud of points as triangles, by marching
// cubes over the points' field.
//
// The grid encloses every point with a margin of h + resolution
// (grid_extent.cpp); the field pass sums each sample's value
// (field_pass.cpp); the cell pass turns every cell the level crosses into
// the triangles of its case (cell_pass.cpp). Only what the cell pass reads
// is kept: the values, in the stretches of rows that points reach.
//
// Both passes run on a pool of threads started at the first extraction, cut
// into pieces of about equal estimated work: first stretches of the point
// list (where each point reaches), then runs of whole layers (constant y),
// and parts of a layer's rows where one layer is worth more than a piece.
// Every thread's storage is sized on the calling thread before the workers
// start, so that the workers allocate nothing: memory allocated on many
// threads is spread over as many of the allocator's arenas, and held there. A sample's value depends only on the
// points, summed in list order whichever thread sums its row, so it is the same double. The cell pass starts when the
// whole field is done, since a cell's normals read the layers on both sides of it: its pieces first count their
// triangles, then write them straight into their places in the list, so the triangles are the same, in the same order,
// on any number of threads. Grids too small to pay for waking threads are done on the calling thread alone.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <new>
#include <string>

#include "core/report.h"
#include "surface/marching_cubes.h"
#include "surface/surface_grid.h"
#include "core/thread_pool.h"

namespace {

// The most threads an extraction uses.
constexpr unsigned MAX_SURFACE_THREADS = 64;
// Pieces per thread: enough that a thread slowed by the rest of the machine
// holds up only a small piece, few enough that each is worth taking.
constexpr unsigned PIECES_PER_THREAD = 3;
// The fewest points a thread works out the reaches of: some 100 ns each,
// against several microseconds for handing out a job.
constexpr size_t POINTS_PER_CHUNK = 512;
// An extraction left to choose its threads takes one per this much work, in
// microseconds of one thread's time (see fieldMicroseconds): fewer than two
// means one. Measured on 15 cores shared with other work: below about 60 us
// of work (eight particles at the starting settings) a second thread saves
// little or nothing; from there on threads pay, and more of them pay as the
// work grows, until each has less than some 30 us to do.
constexpr double WORK_PER_THREAD = 30.0;

// The program's shared pool (an object destroyed after it, one constructed
// before the first extraction, may still extract in its destructor: it then
// finds the pool gone and runs on its own thread).
ThreadPool* surfacePool() { return sharedThreadPool(); }

// About how long one thread takes for the field of these points, in
// microseconds: some 1 ns for each term summed (each point reaches about
// (4/3) pi (h / resolution)^3 samples) and 20 ns for each row of samples a
// point starts (about (2 h / resolution)^2).
double fieldMicroseconds(size_t points, double h, double resolution)
{
    const double w = h / resolution;
    if (!(w > 0.0)) return 0.0;
    return static_cast<double>(points) * (4.19 * w * w * w + 20.0 * 4.0 * w * w) / 1000.0;
}

// Runs task(piece, thread) for every piece, on the pool when there is one.
template <class Task>
void runPieces(ThreadPool* pool, size_t pieces, unsigned threads, ThreadPool::Then then, Task&& task)
{
    if (pool) {
        pool->run(pieces, threads, task, then);
    } else {
        for (size_t p = 0; p < pieces; ++p) task(p, 0);
    }
}

// Cuts layers 0 to cost.size() - 1 into pieces of about `target` estimated
// work, in grid order: runs of whole layers, and a layer worth more than
// `target` split into parts of equal numbers of its rows lo[j] to hi[j] (the
// rows outside go to the first and last part).
void cutIntoPieces(const std::vector<double>& cost, const std::vector<int64_t>& lo, const std::vector<int64_t>& hi,
                   int64_t rows, double target, std::vector<SurfacePiece>& pieces)
{
    pieces.clear();
    const int64_t layers = static_cast<int64_t>(cost.size());
    int64_t start = 0;
    double gathered = 0.0;
    for (int64_t j = 0; j < layers; ++j) {
        const double c = cost[static_cast<size_t>(j)];
        if (c > target) {
            if (start < j) pieces.push_back({start, j, 0, rows});
            const int64_t a = std::max<int64_t>(lo[static_cast<size_t>(j)], 0);
            const int64_t b = std::min(hi[static_cast<size_t>(j)], rows - 1);
            const int64_t span = b - a + 1;
            const int64_t parts = span > 0 ? std::min<int64_t>(static_cast<int64_t>(c / target) + 1, span) : 1;
            for (int64_t q = 0; q < parts; ++q) {
                const int64_t k0 = q == 0 ? 0 : a + span * q / parts;
                const int64_t k1 = q + 1 == parts ? rows : a + span * (q + 1) / parts;
                pieces.push_back({j, j + 1, k0, k1});
            }
            start = j + 1;
            gathered = 0.0;
            continue;
        }
        if (gathered + c > target && start < j) {
            pieces.push_back({start, j, 0, rows});
            start = j;
            gathered = 0.0;
        }
        gathered += c;
    }
    if (start < layers) pieces.push_back({start, layers, 0, rows});
}

// The pieces that write the triangles, from the counted ones: those with no
// triangles drop out, those with at most `target` stay as they are, and
// each layer of a larger one is cut, by rows, into parts of about `target`
// triangles. writeStart gets the first triangle of each.
void cutForWriting(SurfaceWorkspace& ws, const SurfaceGrid& g, size_t target)
{
    ws.writePieces.clear();
    ws.writeStart.clear();
    const int64_t rows = std::max<int64_t>(g.nz - 1, 0);
    size_t start = 0;
    for (size_t p = 0; p < ws.countPieces.size(); ++p) {
        const SurfacePiece& piece = ws.countPieces[p];
        const size_t count = ws.pieceTriangles[p];
        if (count > 0 && count <= target) {
            ws.writePieces.push_back(piece);
            ws.writeStart.push_back(start);
        } else if (count > target) {
            size_t at = start;
            for (int64_t j = piece.j0; j < piece.j1; ++j) {
                const int64_t end = std::min(piece.k1, rows);
                int64_t k0 = piece.k0;
                size_t part = 0;
                for (int64_t k = piece.k0; k < end; ++k) {
                    part += ws.rowTriangles[static_cast<size_t>(j * rows + k)];
                    if (part >= target || k + 1 == end) {
                        if (part > 0) {
                            ws.writePieces.push_back({j, j + 1, k0, k + 1});
                            ws.writeStart.push_back(at);
                        }
                        at += part;
                        part = 0;
                        k0 = k + 1;
                    }
                }
            }
        }
        start += count;
    }
}

// One line on stderr the first time each reason stops an extraction; the
// same reason would otherwise repeat every frame.
void reportOnce(SurfaceWorkspace& ws, SurfaceRefusal why, const std::string& message)
{
    bool& done = ws.reported[static_cast<int>(why)];
    if (done) return;
    done = true;
    report("the liquid's surface", message + " (reported once)");
}

std::string noMemory(const SurfaceGrid& grid)
{
    return "no memory for the surface of a grid of " + std::to_string(grid.nx) + " x " + std::to_string(grid.ny) +
           " x " + std::to_string(grid.nz) + " samples; the surface is left as it was";
}

}  // namespace

void extractSurface(const std::vector<Vec4>& points, const SurfaceSettings& settings, SurfaceWorkspace& ws,
                    std::vector<SurfaceTriangle>& triangles)
{
    if (points.empty()) return;
    SurfaceGrid grid;
    std::string why;
    SurfaceRefusal refusal = surfaceGridFor(points, settings.h, settings.resolution, grid, why);
    if (refusal == SurfaceRefusal::None && !prepareWorkspace(grid, ws)) refusal = SurfaceRefusal::OutOfMemory;
    if (refusal != SurfaceRefusal::None) {
        if (refusal == SurfaceRefusal::OutOfMemory) why = noMemory(grid);
        reportOnce(ws, refusal, why);
        return;
    }

    const double h = settings.h, iso = settings.isoLevel;
    try {
        // Unless told otherwise, one thread per WORK_PER_THREAD of work, as
        // many as there are.
        unsigned threads = ws.threads;
        if (threads == 0) {
            const double wanted = fieldMicroseconds(points.size(), h, settings.resolution) / WORK_PER_THREAD;
            threads = wanted >= 2.0 ? static_cast<unsigned>(std::min(wanted, double{MAX_SURFACE_THREADS})) : 1;
        }
        ThreadPool* pool = threads > 1 ? surfacePool() : nullptr;
        if (pool && ws.threads == 0) threads = std::min(threads, pool->size());
        if (pool) pool->expectJob(threads);
        ws.reach = reachOf(h);
        // Every thread's storage is sized here, on the calling thread, so
        // that the workers allocate nothing.
        prepareScratch(grid, pool ? pool->size() : 1, ws);

        if (threads == 1) {
            // All on this thread, into the workspace's list, which then
            // trades places with the caller's: nothing is copied, and the
            // caller's list is untouched until the new one is complete.
            if (!computeField(points, h, iso, grid, ws)) {
                reportOnce(ws, SurfaceRefusal::OutOfMemory, noMemory(grid));
                return;
            }
            ws.ownTriangles.clear();
            collectTriangles(ws, grid, iso, ws.ownTriangles);
            triangles.swap(ws.ownTriangles);
            // The old list is kept for the next call, unless a peak left it
            // far larger than the surface now is.
            if (ws.ownTriangles.capacity() / 4 > triangles.size() + 1024)
                std::vector<SurfaceTriangle>().swap(ws.ownTriangles);
            return;
        }

        const double pieces = static_cast<double>(threads) * PIECES_PER_THREAD;

        // Where every point reaches, a stretch of the list per task; a few
        // hundred points are done sooner here than the workers could start.
        const size_t chunks =
            std::min(static_cast<size_t>(pieces), (points.size() + POINTS_PER_CHUNK - 1) / POINTS_PER_CHUNK);
        cutIntoChunks(points.size(), chunks, grid, h, ws);
        if (ws.chunks.size() == 1)
            findReaches(points, h, grid, ws.reach, ws.chunks[0]);
        else
            runPieces(pool, ws.chunks.size(), threads, ThreadPool::Then::Spin,
                      [&](size_t c, unsigned) { findReaches(points, h, grid, ws.reach, ws.chunks[c]); });
        gatherFieldWork(grid, ws);

        // The field pass: the rows' stretches measured, laid out, then
        // summed. A piece of whole layers writes their cell-pass estimates
        // in place; a part of a layer writes its own, added up afterwards.
        double fieldWork = 0.0;
        for (double c : ws.fieldCost) fieldWork += c;
        cutIntoPieces(ws.fieldCost, ws.fieldRowLo, ws.fieldRowHi, grid.nz, fieldWork / pieces, ws.fieldPieces);
        runPieces(pool, ws.fieldPieces.size(), threads, ThreadPool::Then::Spin,
                  [&](size_t p, unsigned thread) { measureRows(grid, ws.fieldPieces[p], ws, ws.scratch[thread]); });
        if (!placeRows(grid, ws)) {
            if (pool) pool->noMoreJobs();
            reportOnce(ws, SurfaceRefusal::OutOfMemory, noMemory(grid));
            return;
        }
        ws.pieceCellCost.resize(ws.fieldPieces.size());
        runPieces(pool, ws.fieldPieces.size(), threads, ThreadPool::Then::Spin, [&](size_t p, unsigned thread) {
            const SurfacePiece& piece = ws.fieldPieces[p];
            double* cost = piece.k0 == 0 && piece.k1 == grid.nz ? &ws.cellCost[static_cast<size_t>(piece.j0)]
                                                                : &ws.pieceCellCost[p];
            sumField(h, iso, grid, piece, ws, ws.scratch[thread], cost);
        });
        for (size_t p = 0; p < ws.fieldPieces.size(); ++p) {
            const SurfacePiece& piece = ws.fieldPieces[p];
            if (piece.k0 == 0 && piece.k1 == grid.nz) continue;
            double& layer = ws.cellCost[static_cast<size_t>(piece.j0)];
            layer = piece.k0 == 0 ? ws.pieceCellCost[p] : layer + ws.pieceCellCost[p];
        }

        // The cell pass: cell layer j has its corners in sample layers j and
        // j + 1, and its rows of cells span the rows points reach in either.
        const size_t cellLayers = static_cast<size_t>(std::max<int64_t>(grid.ny - 1, 0));
        double cellWork = 0.0;
        for (size_t j = 0; j < cellLayers; ++j) {
            ws.cellCost[j] += ws.cellCost[j + 1];
            ws.fieldRowLo[j] = std::min(ws.fieldRowLo[j], ws.fieldRowLo[j + 1]);
            ws.fieldRowHi[j] = std::max(ws.fieldRowHi[j], ws.fieldRowHi[j + 1]);
            cellWork += ws.cellCost[j];
        }
        ws.cellCost.resize(cellLayers);
        cutIntoPieces(ws.cellCost, ws.fieldRowLo, ws.fieldRowHi, grid.nz - 1, cellWork / pieces, ws.countPieces);
        const size_t countPieces = ws.countPieces.size();

        // Each piece counts its triangles, and then pieces of about equal
        // numbers of triangles write them straight into their place: the
        // pieces follow one another in grid order, so the list comes out in
        // the order of a single pass.
        ws.pieceTriangles.resize(countPieces);
        ws.rowTriangles.resize(cellLayers * static_cast<size_t>(std::max<int64_t>(grid.nz - 1, 0)));
        runPieces(pool, countPieces, threads, ThreadPool::Then::Spin, [&](size_t p, unsigned) {
            ws.pieceTriangles[p] = countTriangles(ws, grid, iso, ws.countPieces[p], ws.rowTriangles.data());
        });
        size_t total = 0;
        for (size_t c : ws.pieceTriangles) total += c;
        if (total == 0 && pool) pool->noMoreJobs();
        cutForWriting(ws, grid, total / (static_cast<size_t>(threads) * PIECES_PER_THREAD) + 1);

        // The list keeps its storage and its old elements up to the new
        // size, so only growth costs anything before they are overwritten.
        // Storage far above the need, left by a peak, is given back.
        if (triangles.capacity() / 4 > total + 1024) std::vector<SurfaceTriangle>(total).swap(triangles);
        triangles.resize(total);
        runPieces(pool, ws.writePieces.size(), threads, ThreadPool::Then::Sleep, [&](size_t p, unsigned) {
            writeTriangles(ws, grid, iso, ws.writePieces[p], triangles.data() + ws.writeStart[p]);
        });
    } catch (const std::bad_alloc&) {
        reportOnce(ws, SurfaceRefusal::OutOfMemory, noMemory(grid));
    }
}
