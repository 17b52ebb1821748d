// The ordering of a stage's turns into waves (see turn_waves.h): a counting
// sort by wave that keeps turn order within each wave.
#include "sim/turn_waves.h"

#include <algorithm>
#include <cassert>

void orderWaves(TurnWaves& w)
{
    const size_t n = w.wave.size();
    uint32_t most = 0;
    for (uint32_t v : w.wave) most = std::max(most, v);
    w.waves = most;
    w.count.assign(static_cast<size_t>(most) + 2, 0);
    for (uint32_t v : w.wave) {
        assert(v >= 1 && "turn waves: a turn without a wave");
        ++w.count[v + 1];
    }
    for (size_t v = 1; v < w.count.size(); ++v) w.count[v] += w.count[v - 1];
    // count[v] is now the first entry of wave v.
    w.order.resize(n);
    w.waitFor.resize(n);
    for (size_t t = 0; t < n; ++t) {
        const uint32_t v = w.wave[t];
        const uint32_t at = w.count[v]++;
        w.order[at] = static_cast<uint32_t>(t);
    }
    // After the pass, count[v] is the end of wave v, which is where wave v + 1 starts.
    uint32_t start = 0;
    size_t k = 0;
    for (uint32_t v = 1; v <= most; ++v) {
        const uint32_t end = w.count[v];
        for (; k < end; ++k) w.waitFor[k] = start;
        start = end;
    }
}
