// Vec4: the one vector type of the simulation and of the surface, with the
// small operations every stage needs.
//
// Arithmetic uses x, y and z; w is carried along and never read. So the
// binary operations give a w of 0, and the compound assignments change x, y
// and z only, leaving the w of the vector they change as it was.
//
// Each operation is the plain expression per component (a.x + b.x, s * v.x,
// a.x * b.x + a.y * b.y + a.z * b.z in that order), so a stage written with
// them rounds exactly as the same stage written out by hand.
#pragma once

#include <cmath>

struct Vec4 {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
    double w = 0.0;
};

inline Vec4 operator+(const Vec4& a, const Vec4& b) { return Vec4{a.x + b.x, a.y + b.y, a.z + b.z, 0.0}; }

inline Vec4 operator-(const Vec4& a, const Vec4& b) { return Vec4{a.x - b.x, a.y - b.y, a.z - b.z, 0.0}; }

inline Vec4 operator*(double s, const Vec4& v) { return Vec4{s * v.x, s * v.y, s * v.z, 0.0}; }

inline Vec4 operator*(const Vec4& v, double s) { return Vec4{v.x * s, v.y * s, v.z * s, 0.0}; }

inline Vec4& operator+=(Vec4& a, const Vec4& b)
{
    a.x = a.x + b.x;
    a.y = a.y + b.y;
    a.z = a.z + b.z;
    return a;
}

inline Vec4& operator-=(Vec4& a, const Vec4& b)
{
    a.x = a.x - b.x;
    a.y = a.y - b.y;
    a.z = a.z - b.z;
    return a;
}

inline double dot(const Vec4& a, const Vec4& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

inline double length(const Vec4& v) { return std::sqrt(dot(v, v)); }

// Sets x, y and z of `to` from `from`; the w of `to` stays.
inline void setXyz(Vec4& to, const Vec4& from)
{
    to.x = from.x;
    to.y = from.y;
    to.z = from.z;
}

// Exact equality of x, y and z (w is not compared).
inline bool sameXyz(const Vec4& a, const Vec4& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }
