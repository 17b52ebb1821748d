// The field pass's arithmetic on runs of samples, as wide as the processor
// allows (see field_kernel.h). The AVX-512 versions are compiled for that
// instruction set alone and called only where the processor reports it.
#include "surface/field_kernel.h"

#include <cmath>

#if defined(__x86_64__)
#include <immintrin.h>
#define FIELD_KERNEL_X86 1
#endif

namespace {

void addTermsScalar(double* row, const double* sxy, int64_t n, double sz, double h)
{
    for (int64_t i = 0; i < n; ++i) {
        const double t = 1.0 - std::sqrt(sxy[i] + sz) / h;
        row[i] = row[i] + t * t;
    }
}

void rootsScalar(double* row, int64_t n)
{
    for (int64_t i = 0; i < n; ++i) row[i] = std::sqrt(row[i]);
}

#if defined(FIELD_KERNEL_X86)
void addTermsSse2(double* row, const double* sxy, int64_t n, double sz, double h)
{
    const __m128d vsz = _mm_set1_pd(sz), vh = _mm_set1_pd(h), one = _mm_set1_pd(1.0);
    int64_t i = 0;
    for (; i + 2 <= n; i += 2) {
        const __m128d d2 = _mm_add_pd(_mm_loadu_pd(sxy + i), vsz);
        const __m128d t = _mm_sub_pd(one, _mm_div_pd(_mm_sqrt_pd(d2), vh));
        _mm_storeu_pd(row + i, _mm_add_pd(_mm_loadu_pd(row + i), _mm_mul_pd(t, t)));
    }
    addTermsScalar(row + i, sxy + i, n - i, sz, h);
}

void rootsSse2(double* row, int64_t n)
{
    int64_t i = 0;
    for (; i + 2 <= n; i += 2) _mm_storeu_pd(row + i, _mm_sqrt_pd(_mm_loadu_pd(row + i)));
    rootsScalar(row + i, n - i);
}

// _mm512_sqrt_pd starts from an undefined register, which GCC 12 warns of;
// the zero-masked form with every lane on is the same instruction.
__attribute__((target("avx512f"))) inline __m512d sqrt8(__m512d x) { return _mm512_maskz_sqrt_pd(0xFF, x); }

// The last, partial group of eight is done under a mask: lanes past n are
// neither read nor written.
__attribute__((target("avx512f"))) void addTermsAvx512(double* row, const double* sxy, int64_t n, double sz, double h)
{
    const __m512d vsz = _mm512_set1_pd(sz), vh = _mm512_set1_pd(h), one = _mm512_set1_pd(1.0);
    int64_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m512d d2 = _mm512_add_pd(_mm512_loadu_pd(sxy + i), vsz);
        const __m512d t = _mm512_sub_pd(one, _mm512_div_pd(sqrt8(d2), vh));
        _mm512_storeu_pd(row + i, _mm512_add_pd(_mm512_loadu_pd(row + i), _mm512_mul_pd(t, t)));
    }
    if (i < n) {
        const __mmask8 m = static_cast<__mmask8>((1u << (n - i)) - 1u);
        const __m512d d2 = _mm512_add_pd(_mm512_maskz_loadu_pd(m, sxy + i), vsz);
        const __m512d t = _mm512_sub_pd(one, _mm512_div_pd(sqrt8(d2), vh));
        _mm512_mask_storeu_pd(row + i, m, _mm512_add_pd(_mm512_maskz_loadu_pd(m, row + i), _mm512_mul_pd(t, t)));
    }
}

__attribute__((target("avx512f"))) void rootsAvx512(double* row, int64_t n)
{
    int64_t i = 0;
    for (; i + 8 <= n; i += 8) _mm512_storeu_pd(row + i, sqrt8(_mm512_loadu_pd(row + i)));
    if (i < n) {
        const __mmask8 m = static_cast<__mmask8>((1u << (n - i)) - 1u);
        _mm512_mask_storeu_pd(row + i, m, sqrt8(_mm512_maskz_loadu_pd(m, row + i)));
    }
}
#endif

}  // namespace

std::vector<FieldKernel> availableFieldKernels()
{
    std::vector<FieldKernel> kernels;
#if defined(FIELD_KERNEL_X86)
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512f")) kernels.push_back({8, addTermsAvx512, rootsAvx512});
    kernels.push_back({2, addTermsSse2, rootsSse2});
#endif
    kernels.push_back({1, addTermsScalar, rootsScalar});
    return kernels;
}

const FieldKernel& fieldKernel()
{
    static const FieldKernel chosen = availableFieldKernels().front();
    return chosen;
}
