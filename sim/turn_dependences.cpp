// The dependences of a stage's turns (see turn_dependences.h): their start,
// the lists of the lanes, the lanes' slabs, and the longest chain of turns,
// which bounds what threads can gain.
#include "sim/turn_dependences.h"

#include <algorithm>

void beginDependences(TurnDependences& deps, size_t turns, size_t records, uint32_t lanes)
{
    deps.turns = static_cast<uint32_t>(turns);
    deps.lanes = std::clamp(lanes, 1u, MAX_TURN_LANES);
    deps.first.assign(turns + 1, 0);
    deps.before.clear();
    deps.lane.assign(turns, 0);
    deps.last.assign(records, 0);
}

void finishDependences(TurnDependences& deps)
{
    deps.laneFirst.assign(static_cast<size_t>(deps.lanes) + 1, 0);
    for (uint32_t t = 0; t < deps.turns; ++t) ++deps.laneFirst[deps.lane[t] + 1];
    for (uint32_t g = 0; g < deps.lanes; ++g) deps.laneFirst[g + 1] += deps.laneFirst[g];
    deps.laneTurns.resize(deps.turns);
    deps.place.resize(deps.turns);
    std::vector<uint32_t> fill(deps.laneFirst.begin(), deps.laneFirst.end() - 1);
    for (uint32_t t = 0; t < deps.turns; ++t) {
        const uint32_t g = deps.lane[t];
        deps.place[t] = fill[g] - deps.laneFirst[g];
        deps.laneTurns[fill[g]++] = t;
    }
}

void splitIntoLanes(const std::vector<uint32_t>& counts, uint32_t lanes, std::vector<uint32_t>& lane)
{
    size_t total = 0;
    for (uint32_t c : counts) total += c;
    lane.resize(counts.size());
    size_t below = 0;
    for (size_t v = 0; v < counts.size(); ++v) {
        // A value's lane is that of the middle of its turns, so a value with
        // many turns is not split.
        const size_t middle = below + counts[v] / 2;
        lane[v] = total == 0 ? 0 : static_cast<uint32_t>(std::min<size_t>(lanes - 1, middle * lanes / total));
        below += counts[v];
    }
}

uint32_t longestChain(const TurnDependences& deps, bool inLanes)
{
    std::vector<uint32_t> chain(deps.turns, 0), lastInLane(deps.lanes, 0);
    uint32_t longest = 0;
    for (uint32_t t = 0; t < deps.turns; ++t) {
        uint32_t c = inLanes ? lastInLane[deps.lane[t]] : 0;
        for (uint32_t k = deps.first[t]; k < deps.first[t + 1]; ++k) c = std::max(c, chain[deps.before[k]]);
        chain[t] = c + 1;
        lastInLane[deps.lane[t]] = c + 1;
        longest = std::max(longest, c + 1);
    }
    return longest;
}
