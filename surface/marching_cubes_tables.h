// The marching-cubes tables. A cell's case number c has bit n set when its
// corner n lies inside the liquid; edgeTable[c] has bit e set when the surface
// crosses edge e, and triangleTable[c] lists the triangles of the case as
// triples of edge numbers, ended by -1 (every later entry is -1 too).
//
// Corners: 0 (i, j, k), 1 (i+1, j, k), 2 (i+1, j, k+1), 3 (i, j, k+1), and
// 4 to 7 the same one step up in j (world y). Edges 0-3 join corners 0-1,
// 1-2, 2-3, 3-0; edges 4-7 join 4-5, 5-6, 6-7, 7-4; edges 8-11 join 0-4,
// 1-5, 2-6, 3-7.
#pragma once

extern const int edgeTable[256];
extern const int triangleTable[256][16];

// The two corners of each edge, first corner first.
inline constexpr int edgeCorners[12][2] = {
    {0, 1}, {1, 2}, {2, 3}, {3, 0}, {4, 5}, {5, 6}, {6, 7}, {7, 4}, {0, 4}, {1, 5}, {2, 6}, {3, 7},
};

// Offsets (di, dj, dk) of each corner from corner 0 of its cell.
inline constexpr int cornerOffsets[8][3] = {
    {0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}, {0, 1, 0}, {1, 1, 0}, {1, 1, 1}, {0, 1, 1},
};
