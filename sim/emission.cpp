// Pouring: a click takes `rate` particles from the front of the pool and
// places them around the clicked point, given in eye coordinates on the
// plane z = -5 (the depth of the world origin as the camera sees it), spread
// randomly by posAmp in position and velAmp in velocity. Where the pointer
// lies on that plane depends on the window's projection, so the window
// works it out. The point is turned into world coordinates with the inverse of
// the modelview matrix, found by Gauss-Jordan elimination with the same
// single-precision roundings the window's matrix has always had, so that a
// pour lands on the same doubles every time.
#include "sim/simulation.h"

#include <cassert>
#include <cmath>

#include "core/report.h"

namespace {
float single(double v) { return static_cast<float>(v); }

// Inverts the column-major 4 x 4 matrix m in place. Returns false, leaving m
// unchanged, when a column has no pivot or the inverse is not finite.
bool invertMatrix(float m[16])
{
    double A[4][4];
    double B[4][4];
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            A[r][c] = m[4 * c + r];
            B[r][c] = r == c ? 1.0 : 0.0;
        }
    }
    for (int l = 0; l < 4; ++l) {
        // The first candidate that rounds to exactly 1 stays the pivot;
        // otherwise the last non-zero candidate wins.
        float v = 0.0f;
        int pivot = -1;
        for (int r = l; r < 4; ++r) {
            if (A[r][l] != 0.0 && v != 1.0f) {
                v = single(A[r][l]);
                pivot = r;
            }
        }
        if (pivot < 0) return false;
        if (pivot != l) {
            for (int c = 0; c < 4; ++c) {
                const float a = single(A[l][c]);
                A[l][c] = A[pivot][c];
                A[pivot][c] = a;
                const float b = single(B[l][c]);
                B[l][c] = B[pivot][c];
                B[pivot][c] = b;
            }
        }
        for (int i = 0; i < 4; ++i) {
            if (i == l) continue;
            const double t = single(A[i][l]) / single(A[l][l]);  // a single-precision quotient
            for (int c = 0; c < 4; ++c) {
                A[i][c] = A[i][c] - t * A[l][c];
                B[i][c] = B[i][c] - t * B[l][c];
            }
        }
    }
    for (int r = 0; r < 4; ++r) {
        const float d = single(A[r][r]);
        for (int c = 0; c < 4; ++c) {
            A[r][c] = A[r][c] / d;
            B[r][c] = B[r][c] / d;
        }
    }
    float inverse[16];
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            inverse[4 * c + r] = single(B[r][c]);
            if (!std::isfinite(inverse[4 * c + r])) return false;
        }
    }
    for (int i = 0; i < 16; ++i) m[i] = inverse[i];
    return true;
}

double draw() { return drawRandom() / 32767.0; }
}  // namespace

void Simulation::emitParticles(const float modelview[16], double centreX, double centreY)
{
    const uint32_t count = static_cast<uint32_t>(rate);
    float m[16];
    for (int i = 0; i < 16; ++i) m[i] = modelview[i];
    if (!invertMatrix(m)) {
        report("pour", "the camera's modelview matrix cannot be inverted; nothing poured");
        return;
    }

    const double c = 0.017453292519944444;  // degrees to radians, a little above pi / 180
    // The records are taken from the front of the pool in order, and leave
    // it together when the pour ends (also if it ends early): one at a time,
    // each would move every record behind it. Once the pool is used up the
    // remaining iterations would do nothing.
    struct TakeTaken {
        std::vector<Particle*>& pool;
        size_t taken = 0;
        ~TakeTaken() { pool.erase(pool.begin(), pool.begin() + static_cast<std::ptrdiff_t>(taken)); }
    } front{pool};
    for (uint32_t n = 0; n < count && front.taken < pool.size(); ++n) {
        const double u1 = draw();
        const double u2 = draw();
        const double u3 = draw();
        const double u4 = draw();
        const double u5 = draw();
        const double u6 = draw();

        Particle* p = pool[front.taken];
        assert(p->active == 0 && "emission: a particle in `pool` is active");
        p->viscosityDone = 0;
        p->springDone = 0;
        p->density = 0.0;
        p->springs.clear();
        p->active = 1;
        p->vel = Vec4{velAmp * u4 - velAmp * 0.5, velAmp * u5 - velAmp * 0.5, velAmp * u6 - velAmp * 0.5, p->vel.w};

        const double theta = u2 * 360 * c;
        const double phi = std::sin(theta) * (u1 * 360 * c);
        const double rho = posAmp * u3;
        const double x = centreX + rho * std::cos(phi);
        const double y = centreY + rho * std::sin(phi);
        const double z = rho * std::cos(theta) - 5;
        p->pos = Vec4{m[0] * x + m[4] * y + m[8] * z + m[12], m[1] * x + m[5] * y + m[9] * z + m[13],
                      m[2] * x + m[6] * y + m[10] * z + m[14], m[3] * x + m[7] * y + m[11] * z + m[15]};
        placeInScene(p);
        ++front.taken;
    }
}

bool Simulation::addParticle(const Vec4& pos, const Vec4& vel)
{
    if (pool.empty()) return false;
    Particle* p = pool.front();
    assert(p->active == 0 && "emission: a particle in `pool` is active");
    p->viscosityDone = 0;
    p->springDone = 0;
    p->springs.clear();
    p->active = 1;
    p->vel = vel;
    p->pos = pos;
    placeInScene(p);
    pool.erase(pool.begin());
    return true;
}

// Lists a record of the pool, placed and marked active, in its cell and
// puts it at the back of particles; the caller takes it out of the pool.
void Simulation::placeInScene(Particle* p)
{
    p->pairedAs = p->id;  // it has no spring for the table to file yet
    // Division here, not the reciprocal rehash multiplies by.
    p->cell.x = std::floor(p->pos.x / cubeSpacing);
    p->cell.y = std::floor(p->pos.y / cubeSpacing);
    p->cell.z = std::floor(p->pos.z / cubeSpacing);
    listParticle(cells, p, p->cell);
    particles.push_back(p);
}
