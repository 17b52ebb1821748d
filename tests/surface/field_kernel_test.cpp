// The field pass's arithmetic in every width this machine runs: each gives,
// for runs of every length around its width (full groups, a partial last
// group, none at all), exactly the doubles of the plain formula written out
// here, and leaves the samples past the run alone.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "surface/field_kernel.h"

namespace {

constexpr double GUARD = -12345.0;  // stands past the run; must stay as it is

bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

}  // namespace

TEST(FieldKernel, EveryWidthGivesThePlainFormulasDoublesForEveryRunLength)
{
    std::mt19937 rng(77);
    const auto u = [&] { return rng() / 4294967296.0; };
    const std::vector<FieldKernel> kernels = availableFieldKernels();
    ASSERT_FALSE(kernels.empty());
    EXPECT_EQ(fieldKernel().width, kernels.front().width);
    for (const FieldKernel& kernel : kernels) {
        SCOPED_TRACE(std::to_string(kernel.width) + " at a time");
        for (int n = 0; n <= 19; ++n) {
            SCOPED_TRACE("run of " + std::to_string(n));
            const double h = 0.8 + 0.1 * u(), sz = 0.3 * u();
            std::vector<double> sxy(n + 4), row(n + 4, GUARD), expected(n + 4, GUARD);
            for (int i = 0; i < n; ++i) {
                sxy[i] = 0.35 * u();
                row[i] = expected[i] = 2.0 * u();
                const double t = 1.0 - std::sqrt(sxy[i] + sz) / h;
                expected[i] = expected[i] + t * t;
            }
            kernel.addTerms(row.data(), sxy.data(), n, sz, h);
            for (int i = 0; i < n + 4; ++i) EXPECT_TRUE(sameBits(row[i], expected[i])) << "sample " << i;

            for (int i = 0; i < n; ++i) expected[i] = std::sqrt(row[i]);
            kernel.takeSquareRoots(row.data(), n);
            for (int i = 0; i < n + 4; ++i) EXPECT_TRUE(sameBits(row[i], expected[i])) << "root " << i;
        }
    }
}
