// The spherical obstacle: particles inside the sphere, widened by the
// particle radius, get a friction move and are pushed outward; particles in
// a thin shell just outside it are pulled toward it (stickiness). Positions
// change only; updateVelocities turns the corrections into velocity.
#include "sim/simulation.h"

namespace {
// Unit vector from p toward the centre c; zero within 1e-6 of the centre.
Vec4 towardCentre(const Vec4& p, const Vec4& c)
{
    const Vec4 v = c - p;
    const double e = length(v);
    if (!(e >= 1e-6)) return Vec4{};
    return Vec4{v.x / e, v.y / e, v.z / e, 0.0};
}
}  // namespace

void Simulation::resolveCollisions()
{
    const Vec4& c = sphereCenter;
    const double R = particleRadius + sphereRadius;
    for (Particle* p : particles) {
        Vec4& pos = p->pos;
        const double dist = length(pos - c);
        const double d = dist - R;
        if (dist < R) {
            // Split this step's motion into its normal and tangential parts;
            // the friction move takes back the normal part and a share mu of
            // the tangential one.
            const Vec4 n = towardCentre(pos, c);
            const Vec4 V = p->vel * dt;
            const double w = dot(V, n);
            const Vec4 VN = w * n;
            const Vec4 VT = V - VN;
            pos -= dt * (VN - mu * VT);
            const double dist2 = length(pos - c);
            if (dist2 < R) {
                const double f = 1.0 - dist2 / R;
                pos += (pos - c) * f;
            }
        } else if (d < dStick) {
            const Vec4 n = towardCentre(pos, c);
            const double S = dt * kStick * d * (1.0 - d / dStick);
            pos += (dt * S) * n;
        }
    }
}
