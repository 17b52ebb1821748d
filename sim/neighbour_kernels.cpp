// The density stage's per-entry arithmetic and the gathering of a run of
// candidates, as wide as the processor allows (see neighbour_kernels.h). The
// AVX-512 versions are compiled for that instruction set alone and called
// only where the processor reports it.
#include "sim/neighbour_kernels.h"

#include <cmath>

#if defined(__x86_64__)
#include <immintrin.h>
// Guards the vector kernels below and their entries in availableNeighbourKernels, so that on
// another processor family just the scalar kernel is compiled and listed.
#define NEIGHBOUR_KERNEL_X86 1
#endif

namespace {

// Also serves as the gathering of the two-wide kernel. It writes through raw pointers and never
// grows the columns, so the caller must size them beforehand. The new count is only returned;
// out.count is left as it was.
size_t gatherRunsScalar(const NeighbourIndex::Columns& copies, const int32_t* runs, size_t runCount, double px,
                        double py, double pz, double squaredRadius, int32_t self, NeighbourColumns& out, size_t kept)
{
    double* d2s = out.d2.data();
    double* exs = out.ex.data();
    double* eys = out.ey.data();
    double* ezs = out.ez.data();
    int32_t* slots = out.slot.data();
    // The tests have no side effects, so they are made without branches:
    // every candidate is written at the end, and the end advances past it
    // only when it passes all three.
    for (size_t run = 0; run < runCount; ++run) {
        for (int32_t s = runs[2 * run]; s < runs[2 * run + 1]; ++s) {
            // Candidate minus particle: the difference points from the particle towards its
            // neighbour, and the moves later follow that direction.
            const double ex = copies.x[s] - px;
            const double ey = copies.y[s] - py;
            const double ez = copies.z[s] - pz;
            const double d2 = ex * ex + ey * ey + ez * ez;
            d2s[kept] = d2;
            exs[kept] = ex;
            eys[kept] = ey;
            ezs[kept] = ez;
            slots[kept] = s;
            // With kept at 5, a passing candidate makes it 6; a failing one leaves it at 5, and
            // the next candidate overwrites that entry. A distance exactly equal to the radius
            // fails, and so does a NaN. The single & evaluates all three tests, where && would
            // bring branches back.
            kept += (d2 < squaredRadius) & (copies.id[s] != self) & (copies.active[s] != 0);
        }
    }
    return kept;
}

// With d2 = 4 and invH = 0.25: r = 2, q = 1 - 0.5 = 0.5, q2 = 0.25 and q3 = 0.125. Where r * invH
// exceeds 1, q turns negative and is stored that way; densityMovesScalar and its wide forms leave
// such entries out.
void densityTermsScalar(const double* d2, size_t n, double invH, double* r, double* q, double* q2, double* q3)
{
    for (size_t e = 0; e < n; ++e) {
        const double distance = std::sqrt(d2[e]);
        const double along = 1.0 - distance * invH;
        const double square = along * along;
        r[e] = distance;
        q[e] = along;
        q2[e] = square;
        q3[e] = square * along;
    }
}

// The moves are worked out for every entry, and the count advances past
// an entry only when it is pushed, without a branch.
size_t densityMovesScalar(size_t n, const double* q, const double* r, const double* ex, const double* ey,
                          const double* ez, const int32_t* slot, double pressure, double pressureNear, double dt,
                          int32_t* movedSlot, double* vx, double* vy, double* vz)
{
    size_t moved = 0;
    for (size_t e = 0; e < n; ++e) {
        // Evaluated from left to right, as the wide versions do; grouping dt * dt first could
        // round differently. With pressure 2, pressureNear 4, q 0.5 and dt 0.5: (1 + 1) * 0.5 *
        // 0.5 * 0.5 = 0.25.
        const double d = (pressure * q[e] + pressureNear * (q[e] * q[e])) * dt * dt * 0.5;
        // Infinite where r is 0. The choice on apart below then takes 0.0, since 0 times infinity
        // would put a NaN into the move.
        const double inv = 1.0 / r[e];
        const bool apart = r[e] != 0.0;
        movedSlot[moved] = slot[e];
        vx[moved] = d * (apart ? ex[e] * inv : 0.0);
        vy[moved] = d * (apart ? ey[e] * inv : 0.0);
        vz[moved] = d * (apart ? ez[e] * inv : 0.0);
        // An entry at distance 0 has q = 1, so it is counted as pushed, with a zero move. One with
        // q exactly 0 is not.
        moved += q[e] > 0.0;
    }
    return moved;
}

#if defined(NEIGHBOUR_KERNEL_X86)
// SSE2 belongs to the x86-64 baseline, so this needs neither a target attribute nor a check at run
// time.
void densityTermsSse2(const double* d2, size_t n, double invH, double* r, double* q, double* q2, double* q3)
{
    const __m128d inv = _mm_set1_pd(invH), one = _mm_set1_pd(1.0);
    size_t e = 0;
    // Written as e + 2 <= n because n - 2 would wrap round for an unsigned n of 0 or 1. With n =
    // 5, pairs start at 0 and 2, and entry 4 is left to the scalar version.
    for (; e + 2 <= n; e += 2) {
        const __m128d distance = _mm_sqrt_pd(_mm_loadu_pd(d2 + e));
        const __m128d along = _mm_sub_pd(one, _mm_mul_pd(distance, inv));
        const __m128d square = _mm_mul_pd(along, along);
        _mm_storeu_pd(r + e, distance);
        _mm_storeu_pd(q + e, along);
        _mm_storeu_pd(q2 + e, square);
        _mm_storeu_pd(q3 + e, _mm_mul_pd(square, along));
    }
    densityTermsScalar(d2 + e, n - e, invH, r + e, q + e, q2 + e, q3 + e);
}

size_t densityMovesSse2(size_t n, const double* q, const double* r, const double* ex, const double* ey,
                        const double* ez, const int32_t* slot, double pressure, double pressureNear, double dt,
                        int32_t* movedSlot, double* vx, double* vy, double* vz)
{
    const __m128d p = _mm_set1_pd(pressure), pNear = _mm_set1_pd(pressureNear), step = _mm_set1_pd(dt);
    const __m128d half = _mm_set1_pd(0.5), one = _mm_set1_pd(1.0), zero = _mm_setzero_pd();
    size_t moved = 0;
    size_t e = 0;
    for (; e + 2 <= n; e += 2) {
        const __m128d along = _mm_loadu_pd(q + e);
        __m128d d = _mm_add_pd(_mm_mul_pd(p, along), _mm_mul_pd(pNear, _mm_mul_pd(along, along)));
        d = _mm_mul_pd(_mm_mul_pd(_mm_mul_pd(d, step), step), half);
        const __m128d distance = _mm_loadu_pd(r + e);
        const __m128d inv = _mm_div_pd(one, distance);
        // Lanes are all ones where the distance is not 0 and all zeros where it is. The AND below
        // thus turns the NaN of 0 times infinity into 0.0 before d multiplies it.
        const __m128d apart = _mm_cmpneq_pd(distance, zero);
        double x[2], y[2], z[2];
        _mm_storeu_pd(x, _mm_mul_pd(d, _mm_and_pd(apart, _mm_mul_pd(_mm_loadu_pd(ex + e), inv))));
        _mm_storeu_pd(y, _mm_mul_pd(d, _mm_and_pd(apart, _mm_mul_pd(_mm_loadu_pd(ey + e), inv))));
        _mm_storeu_pd(z, _mm_mul_pd(d, _mm_and_pd(apart, _mm_mul_pd(_mm_loadu_pd(ez + e), inv))));
        // SSE2 has no instruction that packs chosen lanes, so the two results go through small
        // arrays and are packed by the same advancing count as in the scalar version.
        for (int k = 0; k < 2; ++k) {
            movedSlot[moved] = slot[e + k];
            vx[moved] = x[k];
            vy[moved] = y[k];
            vz[moved] = z[k];
            moved += q[e + k] > 0.0;
        }
    }
    // The inputs continue at e but the outputs at moved, which falls behind once an entry is not
    // pushed. The scalar version counts from 0, so its result is added.
    return moved + densityMovesScalar(n - e, q + e, r + e, ex + e, ey + e, ez + e, slot + e, pressure, pressureNear, dt,
                                      movedSlot + moved, vx + moved, vy + moved, vz + moved);
}

// The features named here must match those tested in availableNeighbourKernels: a function
// compiled for one that is not tested could stop on an illegal instruction.
#define AVX512_KERNEL __attribute__((target("avx512f,avx512vl,avx512bw,avx512dq")))

// A mask with the lowest count lanes on: 3 gives (1 << 3) - 1 = 7, binary 111. From 8 upwards the
// full mask is returned directly, since a shift by 32 or more would be undefined.
AVX512_KERNEL inline __mmask8 firstLanes(size_t count)
{
    return count >= 8 ? static_cast<__mmask8>(0xFF) : static_cast<__mmask8>((1u << count) - 1u);
}

// A group of eight candidates at a time, the last one under a mask: lanes
// past the run are not read. The kept lanes are packed in a register and
// stored whole, so up to eight entries past the new count are written.
AVX512_KERNEL size_t gatherRunsAvx512(const NeighbourIndex::Columns& copies, const int32_t* runs, size_t runCount,
                                      double px, double py, double pz, double squaredRadius, int32_t self,
                                      NeighbourColumns& out, size_t kept)
{
    const __m512d x0 = _mm512_set1_pd(px), y0 = _mm512_set1_pd(py), z0 = _mm512_set1_pd(pz);
    const __m512d limit = _mm512_set1_pd(squaredRadius);
    const __m256i own = _mm256_set1_epi32(self);
    const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    double* d2s = out.d2.data();
    double* exs = out.ex.data();
    double* eys = out.ey.data();
    double* ezs = out.ez.data();
    int32_t* slots = out.slot.data();
    for (size_t run = 0; run < runCount; ++run) {
        const int32_t last = runs[2 * run + 1];
        for (int32_t s = runs[2 * run]; s < last; s += 8) {
            const __mmask8 in = firstLanes(static_cast<size_t>(last - s));
            // Lanes outside the mask load as 0 and cannot fault, even past the end of the column.
            // After the subtraction they hold -px, not 0, so they must be kept out by mask from
            // here on.
            const __m512d ex = _mm512_sub_pd(_mm512_maskz_loadu_pd(in, copies.x.data() + s), x0);
            const __m512d ey = _mm512_sub_pd(_mm512_maskz_loadu_pd(in, copies.y.data() + s), y0);
            const __m512d ez = _mm512_sub_pd(_mm512_maskz_loadu_pd(in, copies.z.data() + s), z0);
            const __m512d d2 =
                _mm512_add_pd(_mm512_add_pd(_mm512_mul_pd(ex, ex), _mm512_mul_pd(ey, ey)), _mm512_mul_pd(ez, ez));
            // Comparing under in matters: for a particle near the origin, the lanes past the run
            // would give a small d2 and pass the distance test.
            __mmask8 keep = _mm512_mask_cmp_pd_mask(in, d2, limit, _CMP_LT_OQ);
            keep &= _mm256_mask_cmpneq_epi32_mask(in, _mm256_maskz_loadu_epi32(in, copies.id.data() + s), own);
            // The flags are single bytes, so eight of them fill the low half of this register and
            // the rest is zeroed. Testing the register against itself sets a bit for each nonzero
            // byte.
            const __m128i active = _mm_maskz_loadu_epi8(in, copies.active.data() + s);
            keep &= static_cast<__mmask8>(_mm_test_epi8_mask(active, active));
            // With keep = 00100101 in binary, lanes 0, 2 and 5 land at kept, kept + 1 and kept +
            // 2, followed by five zeros. The count grows by 3, so the next group overwrites those
            // zeros.
            _mm512_storeu_pd(d2s + kept, _mm512_maskz_compress_pd(keep, d2));
            _mm512_storeu_pd(exs + kept, _mm512_maskz_compress_pd(keep, ex));
            _mm512_storeu_pd(eys + kept, _mm512_maskz_compress_pd(keep, ey));
            _mm512_storeu_pd(ezs + kept, _mm512_maskz_compress_pd(keep, ez));
            const __m256i slot = _mm256_add_epi32(_mm256_set1_epi32(s), lanes);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(slots + kept), _mm256_maskz_compress_epi32(keep, slot));
            kept += static_cast<size_t>(__builtin_popcount(keep));
        }
    }
    return kept;
}

// _mm512_sqrt_pd starts from an undefined register, which GCC 12 warns of;
// the zero-masked form with every lane on is the same instruction.
AVX512_KERNEL void densityTermsAvx512(const double* d2, size_t n, double invH, double* r, double* q, double* q2,
                                      double* q3)
{
    const __m512d inv = _mm512_set1_pd(invH), one = _mm512_set1_pd(1.0);
    for (size_t e = 0; e < n; e += 8) {
        const __mmask8 in = firstLanes(n - e);
        const __m512d distance = _mm512_maskz_sqrt_pd(in, _mm512_maskz_loadu_pd(in, d2 + e));
        const __m512d along = _mm512_sub_pd(one, _mm512_mul_pd(distance, inv));
        const __m512d square = _mm512_mul_pd(along, along);
        // Stored under the mask, unlike the packed stores of the other two AVX-512 functions:
        // nothing past entry n - 1 is written, so these outputs need no spare room.
        _mm512_mask_storeu_pd(r + e, in, distance);
        _mm512_mask_storeu_pd(q + e, in, along);
        _mm512_mask_storeu_pd(q2 + e, in, square);
        _mm512_mask_storeu_pd(q3 + e, in, _mm512_mul_pd(square, along));
    }
}

// The pushed lanes are packed in registers and stored whole.
AVX512_KERNEL size_t densityMovesAvx512(size_t n, const double* q, const double* r, const double* ex, const double* ey,
                                        const double* ez, const int32_t* slot, double pressure, double pressureNear,
                                        double dt, int32_t* movedSlot, double* vx, double* vy, double* vz)
{
    const __m512d p = _mm512_set1_pd(pressure), pNear = _mm512_set1_pd(pressureNear), step = _mm512_set1_pd(dt);
    const __m512d half = _mm512_set1_pd(0.5), one = _mm512_set1_pd(1.0), zero = _mm512_setzero_pd();
    size_t moved = 0;
    for (size_t e = 0; e < n; e += 8) {
        const __mmask8 in = firstLanes(n - e);
        const __m512d along = _mm512_maskz_loadu_pd(in, q + e);
        __m512d d = _mm512_add_pd(_mm512_mul_pd(p, along), _mm512_mul_pd(pNear, _mm512_mul_pd(along, along)));
        d = _mm512_mul_pd(_mm512_mul_pd(_mm512_mul_pd(d, step), step), half);
        const __m512d distance = _mm512_maskz_loadu_pd(in, r + e);
        // The mask spares the lanes past n a division by 0. Lanes inside n whose distance is 0
        // still become infinite, and apart drops them below.
        const __m512d inv = _mm512_maskz_div_pd(in, one, distance);
        // The unordered form is true for a NaN, just as != is in the scalar version.
        const __mmask8 apart = _mm512_mask_cmp_pd_mask(in, distance, zero, _CMP_NEQ_UQ);
        const __mmask8 pushed = _mm512_mask_cmp_pd_mask(in, along, zero, _CMP_GT_OQ);
        const __m512d x = _mm512_maskz_mul_pd(apart, _mm512_maskz_loadu_pd(in, ex + e), inv);
        const __m512d y = _mm512_maskz_mul_pd(apart, _mm512_maskz_loadu_pd(in, ey + e), inv);
        const __m512d z = _mm512_maskz_mul_pd(apart, _mm512_maskz_loadu_pd(in, ez + e), inv);
        // moved never exceeds e, and e is at most n - 1, so a whole store ends by entry n + 7,
        // within the n + 8 the outputs must hold.
        _mm512_storeu_pd(vx + moved, _mm512_maskz_compress_pd(pushed, _mm512_mul_pd(d, x)));
        _mm512_storeu_pd(vy + moved, _mm512_maskz_compress_pd(pushed, _mm512_mul_pd(d, y)));
        _mm512_storeu_pd(vz + moved, _mm512_maskz_compress_pd(pushed, _mm512_mul_pd(d, z)));
        const __m256i slots = _mm256_maskz_loadu_epi32(in, slot + e);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(movedSlot + moved), _mm256_maskz_compress_epi32(pushed, slots));
        moved += static_cast<size_t>(__builtin_popcount(pushed));
    }
    return moved;
}
#endif

}  // namespace

// The order of the pushes is part of the contract, as neighbourKernel takes the front. The scalar
// kernel is added unconditionally, so the list is never empty.
std::vector<NeighbourKernel> availableNeighbourKernels()
{
    std::vector<NeighbourKernel> kernels;
#if defined(NEIGHBOUR_KERNEL_X86)
    // Fills in the processor data that __builtin_cpu_supports reads; GCC requires this call first
    // if the check can run before static constructors have.
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512bw") &&
        __builtin_cpu_supports("avx512dq"))
        kernels.push_back({8, gatherRunsAvx512, densityTermsAvx512, densityMovesAvx512});
    kernels.push_back({2, gatherRunsScalar, densityTermsSse2, densityMovesSse2});
#endif
    kernels.push_back({1, gatherRunsScalar, densityTermsScalar, densityMovesScalar});
    return kernels;
}

const NeighbourKernel& neighbourKernel()
{
    // A copy, because the vector is gone at the end of this statement. Initialising a local static
    // is thread-safe, so simultaneous first calls still choose once, and the reference returned
    // stays valid afterwards.
    static const NeighbourKernel chosen = availableNeighbourKernels().front();
    return chosen;
}
