// The spherical obstacle: particles inside the sphere, widened by the
// particle radius, get a friction move and are pushed outward; particles in
// a thin shell just outside it are pulled toward it (stickiness). Positions
// change only; updateVelocities turns the corrections into velocity.
#include "sim/simulation.h"

#include <cmath>

namespace {
double length(double x, double y, double z) { return std::sqrt(x * x + y * y + z * z); }

// Unit vector from p toward the centre c; zero within 1e-6 of the centre.
Vec4 towardCentre(const Vec4& p, const Vec4& c)
{
    const Vec4 v{c.x - p.x, c.y - p.y, c.z - p.z, 0.0};
    const double e = length(v.x, v.y, v.z);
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
        const double dist = length(pos.x - c.x, pos.y - c.y, pos.z - c.z);
        const double d = dist - R;
        if (dist < R) {
            // Split this step's motion into its normal and tangential parts;
            // the friction move takes back the normal part and a share mu of
            // the tangential one.
            const Vec4 n = towardCentre(pos, c);
            const Vec4 V{p->vel.x * dt, p->vel.y * dt, p->vel.z * dt, 0.0};
            const double w = V.x * n.x + V.y * n.y + V.z * n.z;
            const Vec4 VN{w * n.x, w * n.y, w * n.z, 0.0};
            const Vec4 VT{V.x - VN.x, V.y - VN.y, V.z - VN.z, 0.0};
            pos.x = pos.x - dt * (VN.x - mu * VT.x);
            pos.y = pos.y - dt * (VN.y - mu * VT.y);
            pos.z = pos.z - dt * (VN.z - mu * VT.z);
            const double dist2 = length(pos.x - c.x, pos.y - c.y, pos.z - c.z);
            if (dist2 < R) {
                const double f = 1.0 - dist2 / R;
                pos.x = pos.x + (pos.x - c.x) * f;
                pos.y = pos.y + (pos.y - c.y) * f;
                pos.z = pos.z + (pos.z - c.z) * f;
            }
        } else if (d < dStick) {
            const Vec4 n = towardCentre(pos, c);
            const double S = dt * kStick * d * (1.0 - d / dStick);
            const double move = dt * S;
            pos.x = pos.x + move * n.x;
            pos.y = pos.y + move * n.y;
            pos.z = pos.z + move * n.z;
        }
    }
}
