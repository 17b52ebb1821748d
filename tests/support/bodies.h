// The number of bodies in a cloud of particles: groups in which each
// particle is close to another of its group (the connected components of
// "close"), for tests that check a liquid stays in one piece.
#pragma once

#include <cstddef>
#include <vector>

// `close(a, b)` says whether particles a and b (indices below `count`) are
// close enough to belong to one body.
template <class Close>
int countBodies(size_t count, Close close)
{
    std::vector<int> label(count, -1);
    int bodies = 0;
    for (size_t start = 0; start < count; ++start) {
        if (label[start] >= 0) continue;
        std::vector<size_t> todo{start};
        label[start] = bodies;
        while (!todo.empty()) {
            const size_t a = todo.back();
            todo.pop_back();
            for (size_t b = 0; b < count; ++b) {
                if (label[b] >= 0 || !close(a, b)) continue;
                label[b] = bodies;
                todo.push_back(b);
            }
        }
        ++bodies;
    }
    return bodies;
}
