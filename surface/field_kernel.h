// The arithmetic at the heart of the field pass, on runs of samples: adding
// one point's terms to a stretch of a row, and taking the square roots of a
// finished stretch. Internal to surface/.
//
// Each is done as wide as the processor allows, chosen once when first used:
// eight doubles at a time where AVX-512 is there, two with SSE2, one
// otherwise. Square root, division, subtraction, multiplication and addition
// round exactly the same way in every width (IEEE 754, nothing fused), and
// each sample is worked out on its own, so every width gives the same
// doubles.
#pragma once

#include <cstdint>
#include <vector>

// row[i] = row[i] + t * t with t = 1 - sqrt(sxy[i] + sz) / h, for i from 0 to n - 1.
using FieldTermsFunction = void (*)(double* row, const double* sxy, int64_t n, double sz, double h);
// row[i] = sqrt(row[i]) for i from 0 to n - 1.
using SquareRootsFunction = void (*)(double* row, int64_t n);

struct FieldKernel {
    int width;  // doubles at a time
    FieldTermsFunction addTerms;
    SquareRootsFunction takeSquareRoots;
};

// The widest kernel this machine runs, chosen at the first call.
const FieldKernel& fieldKernel();
// Every kernel this machine runs, widest first.
std::vector<FieldKernel> availableFieldKernels();
