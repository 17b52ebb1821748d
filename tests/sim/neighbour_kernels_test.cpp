// The density stage's arithmetic and the gathering of candidates in every
// width this machine runs: for runs of every length around the widths, each
// gives exactly the doubles of the plain formulas written out here, keeps
// exactly the candidates that pass the query's tests, in their order, and
// writes nothing past the entries it is given; the moves are those of the
// pushed entries only, in their order.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "sim/neighbour_kernels.h"
#include "tests/sim/sim_fixture.h"

namespace {

constexpr double GUARD = -12345.0;  // stands past the entries; must stay as it is

}  // namespace

TEST(NeighbourKernel, EveryWidthKeepsTheCandidatesThePlainTestsKeepInOrder)
{
    std::mt19937 rng(31);
    const auto u = [&] { return rng() / 4294967296.0; };
    const std::vector<NeighbourKernel> kernels = availableNeighbourKernels();
    ASSERT_FALSE(kernels.empty());
    EXPECT_EQ(neighbourKernel().width, kernels.front().width);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double px = 0.25, py = -0.5, pz = 1.0, radius = 0.5625;  // 0.75 squared, exactly
    const int32_t self = 3;
    for (const NeighbourKernel& kernel : kernels) {
        SCOPED_TRACE(std::to_string(kernel.width) + " at a time");
        for (int32_t length = 0; length <= 19; ++length) {
            SCOPED_TRACE("runs of " + std::to_string(length));
            // Three runs: one of the length from slot 5 (after slots the
            // kernel must not read), an empty one, and one of the length
            // again from slot 3, so that the entries are not in slot order.
            const int32_t runs[] = {5, 5 + length, 4, 4, 3, 3 + length};
            const int32_t last = 5 + length;
            NeighbourIndex::Columns copies;
            for (int32_t s = 0; s < last; ++s) {
                // Candidates inside and outside the radius, one exactly on
                // it, one at the particle's place, one not a number; the
                // same id as the particle's, inactive ones.
                double x = px + 1.6 * (u() - 0.5), y = py + 1.6 * (u() - 0.5), z = pz + 1.6 * (u() - 0.5);
                if (s % 7 == 2) x = px + 0.75, y = py, z = pz;
                if (s % 11 == 4) x = px, y = py, z = pz;
                if (s % 13 == 6) y = nan;
                copies.x.push_back(x);
                copies.y.push_back(y);
                copies.z.push_back(z);
                copies.id.push_back(s % 9 == 1 ? self : 100 + s);
                copies.active.push_back(s % 5 == 3 ? 0 : 1);
                copies.open.push_back(1);
            }
            NeighbourColumns out;
            const size_t kept = 2;  // two entries before the run's
            const size_t room = kept + 2 * length + 8;
            out.d2.assign(room, GUARD);
            out.ex.assign(room, GUARD);
            out.ey.assign(room, GUARD);
            out.ez.assign(room, GUARD);
            out.slot.assign(room, -7);
            const size_t count = kernel.gatherRuns(copies, runs, 3, px, py, pz, radius, self, out, kept);

            std::vector<int32_t> expected;
            for (int run = 0; run < 3; ++run) {
                for (int32_t s = runs[2 * run]; s < runs[2 * run + 1]; ++s) {
                    const double ex = copies.x[s] - px, ey = copies.y[s] - py, ez = copies.z[s] - pz;
                    const double d2 = ex * ex + ey * ey + ez * ez;
                    if (d2 < radius && copies.id[s] != self && copies.active[s] == 1) expected.push_back(s);
                }
            }
            ASSERT_EQ(count, kept + expected.size());
            for (size_t e = 0; e < kept; ++e) {
                EXPECT_TRUE(sameBits(out.d2[e], GUARD) && sameBits(out.ex[e], GUARD) && out.slot[e] == -7);
            }
            for (size_t e = 0; e < expected.size(); ++e) {
                const int32_t s = expected[e];
                const double ex = copies.x[s] - px, ey = copies.y[s] - py, ez = copies.z[s] - pz;
                EXPECT_EQ(out.slot[kept + e], s) << "entry " << e;
                EXPECT_TRUE(sameBits(out.d2[kept + e], ex * ex + ey * ey + ez * ez)) << "entry " << e;
                EXPECT_TRUE(sameBits(out.ex[kept + e], ex) && sameBits(out.ey[kept + e], ey) &&
                            sameBits(out.ez[kept + e], ez))
                    << "entry " << e;
            }
        }
    }
}

TEST(NeighbourKernel, EveryWidthGivesThePlainFormulasDoublesForTermsAndMoves)
{
    std::mt19937 rng(57);
    const auto u = [&] { return rng() / 4294967296.0; };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (const NeighbourKernel& kernel : availableNeighbourKernels()) {
        SCOPED_TRACE(std::to_string(kernel.width) + " at a time");
        for (size_t n = 0; n <= 19; ++n) {
            SCOPED_TRACE(std::to_string(n) + " entries");
            const double invH = 1.0 / (0.7 + 0.2 * u());
            std::vector<double> d2(n), ex(n), ey(n), ez(n);
            for (size_t e = 0; e < n; ++e) {
                // Within h and beyond it (q > 0 and q <= 0).
                ex[e] = u() - 0.5, ey[e] = u() - 0.5, ez[e] = u() - 0.5;
                d2[e] = ex[e] * ex[e] + ey[e] * ey[e] + ez[e] * ez[e];
                if (e % 6 == 1) ex[e] = ey[e] = ez[e] = d2[e] = 0.0;  // coincident
                if (e % 8 == 5) d2[e] = nan;
            }
            std::vector<double> r(n + 4, GUARD), q(n + 4, GUARD), q2(n + 4, GUARD), q3(n + 4, GUARD);
            kernel.densityTerms(d2.data(), n, invH, r.data(), q.data(), q2.data(), q3.data());
            for (size_t e = 0; e < n + 4; ++e) {
                if (e >= n) {
                    EXPECT_TRUE(sameBits(r[e], GUARD) && sameBits(q[e], GUARD) && sameBits(q2[e], GUARD) &&
                                sameBits(q3[e], GUARD))
                        << "past the entries, " << e;
                    continue;
                }
                const double distance = std::sqrt(d2[e]);
                const double along = 1.0 - distance * invH;
                EXPECT_TRUE(sameBits(r[e], distance) && sameBits(q[e], along) && sameBits(q2[e], along * along) &&
                            sameBits(q3[e], along * along * along))
                    << "entry " << e;
            }

            const double pressure = 0.4 * (u() - 0.5), pressureNear = 0.3 * u(), dt = 0.01 + 0.02 * u();
            std::vector<int32_t> slot(n), movedSlot(n + 8, -7);
            for (size_t e = 0; e < n; ++e) slot[e] = static_cast<int32_t>(40 - 3 * e);
            std::vector<double> vx(n + 8, GUARD), vy(n + 8, GUARD), vz(n + 8, GUARD);
            const size_t moved = kernel.densityMoves(n, q.data(), r.data(), ex.data(), ey.data(), ez.data(),
                                                     slot.data(), pressure, pressureNear, dt, movedSlot.data(),
                                                     vx.data(), vy.data(), vz.data());
            size_t m = 0;
            for (size_t e = 0; e < n; ++e) {
                if (!(q[e] > 0.0)) continue;
                ASSERT_LT(m, moved);
                const double d = (pressure * q[e] + pressureNear * (q[e] * q[e])) * dt * dt * 0.5;
                Vec4 direction{};
                if (r[e] != 0.0) direction = Vec4{ex[e] * (1.0 / r[e]), ey[e] * (1.0 / r[e]), ez[e] * (1.0 / r[e]), 0};
                EXPECT_EQ(movedSlot[m], slot[e]) << "entry " << e;
                EXPECT_TRUE(sameBits(vx[m], d * direction.x) && sameBits(vy[m], d * direction.y) &&
                            sameBits(vz[m], d * direction.z))
                    << "entry " << e;
                ++m;
            }
            EXPECT_EQ(moved, m);
        }
    }
}
