// What threads gain in the stages that change particles in place (viscosity,
// springs, spring moves, density relaxation), and how much they could gain.
//
// For each size, the resting drop of step_bench (a cube of particles 0.3
// apart, no gravity, settled for 300 steps) is stepped with `threads` set to
// 1, 2, 4, 7, 15 (as far as the shared pool reaches) and 0, in turn, round
// after round, so every setting meets the same load of a shared machine.
// Each line gives the step and the four stages, the best and the worst of
// the rounds, in milliseconds. Before that, the parallelism the dependences
// leave: the turns of each stage divided by the longest chain of turns that
// must run one after another, turn by turn and in the runs the stages use.
//
// Usage: stage_threads_bench [ROUNDS] [SIZE...]   (default: 5 rounds of 1,024, 4,096 and 16,384)
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "bench/resting_drop.h"
#include "core/thread_pool.h"
#include "sim/neighbour_index.h"
#include "sim/simulation.h"
#include "sim/turn_dependences.h"

namespace {

using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Turns per link of the longest chain, for the neighbour stages and the
// spring moves, in runs of the given lengths.
void printParallelism(Simulation& sim)
{
    sim.rehash();
    NeighbourIndex index;
    buildNeighbourIndex(index, sim.cells);
    TurnDependences deps;
    std::printf("        parallelism (turns / longest chain): neighbour stages, turn by turn");
    for (uint32_t lanes : {1u, 2u, 4u, 7u, 10u, 15u}) {
        if (!findNeighbourDependences(index, sim.particles, lanes, deps)) return;
        if (lanes == 1) std::printf(" %.1f, in lanes:", static_cast<double>(deps.turns) / longestChain(deps, false));
        else std::printf(" %u: %.1f", lanes, static_cast<double>(deps.turns) / longestChain(deps, true));
    }
    {
        const Clock::time_point start = Clock::now();
        for (int i = 0; i < 10; ++i) {
            buildNeighbourIndex(index, sim.cells);
        }
        const double build = millisecondsSince(start) / 10;
        const Clock::time_point start2 = Clock::now();
        for (int i = 0; i < 10; ++i) {
            buildNeighbourIndex(index, sim.cells);
            findNeighbourDependences(index, sim.particles, 4, deps);
        }
        std::printf("; snapshot %.3f ms, dependences %.3f ms", build, millisecondsSince(start2) / 10 - build);
    }
    beginDependences(deps, sim.springs.size(), sim.maxParticles, 1);
    uint32_t t = 0;
    for (const Spring* s : sim.springs) {
        const int32_t ends[2] = {s->a->id, s->b->id};
        addTurn(deps, t++, 0, ends, 2);
    }
    finishDependences(deps);
    std::printf("; spring moves, turn by turn %.1f\n", static_cast<double>(deps.turns) / std::max(1u, longestChain(deps, false)));
}

struct Stage {
    const char* name;
    void (Simulation::*run)();
    int column;  // into the figures, or -1 for a stage not shown alone
};
const Stage STAGES[] = {
    {"gravity", &Simulation::applyGravity, -1},  {"viscosity", &Simulation::applyViscosity, 1},
    {"advance", &Simulation::advance, -1},       {"rehash", &Simulation::rehash, -1},
    {"springs", &Simulation::adjustSprings, 2},  {"spring moves", &Simulation::applySpringDisplacements, 3},
    {"rehash", &Simulation::rehash, -1},         {"density", &Simulation::doubleDensityRelaxation, 4},
    {"velocities", &Simulation::updateVelocities, -1}, {"rehash", &Simulation::rehash, -1},
    {"removal", &Simulation::removeEscapedParticles, -1},
};
constexpr int COLUMNS = 5;  // the step, then the four stages
const char* const COLUMN_NAMES[COLUMNS] = {"step", "viscosity", "springs", "spring moves", "density"};


// One measurement: the step's stages timed one by one over `steps` steps.
void measure(Simulation& sim, int steps, double (&out)[COLUMNS])
{
    for (double& v : out) v = 0.0;
    for (int i = 0; i < steps; ++i) {
        for (const Stage& stage : STAGES) {
            const Clock::time_point start = Clock::now();
            (sim.*stage.run)();
            const double ms = millisecondsSince(start);
            out[0] += ms;
            if (stage.column >= 0) out[stage.column] += ms;
        }
    }
    for (double& v : out) v /= steps;
}

}  // namespace

int main(int argc, char** argv)
{
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    std::vector<uint32_t> sizes;
    for (int a = 2; a < argc; ++a) sizes.push_back(static_cast<uint32_t>(std::strtoul(argv[a], nullptr, 10)));
    if (sizes.empty()) sizes = {1024, 4096, 16384};
    const unsigned poolSize = sharedThreadPool() != nullptr ? sharedThreadPool()->size() : 1;
    std::vector<unsigned> settings;
    for (unsigned t : {1u, 2u, 4u, 7u, 15u})
        if (t <= poolSize) settings.push_back(t);
    if (poolSize < 15 && settings.back() != poolSize) settings.push_back(poolSize);
    settings.push_back(0);
    std::printf("shared pool: %u threads\n", poolSize);
    for (const uint32_t count : sizes) {
        auto sim = std::make_unique<Simulation>();
        settleRestingDrop(*sim, count);
        std::printf("drop of %u: %zu particles, %zu springs\n", count, sim->particles.size(), sim->springs.size());
        printParallelism(*sim);
        const int steps = std::max(5, static_cast<int>(40000 / count));
        std::vector<double> best(settings.size() * COLUMNS, 1e300), worst(settings.size() * COLUMNS, 0.0);
        for (int round = 0; round < rounds; ++round) {
            for (size_t s = 0; s < settings.size(); ++s) {
                sim->threads = settings[s];
                double figures[COLUMNS];
                measure(*sim, steps, figures);
                for (int c = 0; c < COLUMNS; ++c) {
                    best[s * COLUMNS + c] = std::min(best[s * COLUMNS + c], figures[c]);
                    worst[s * COLUMNS + c] = std::max(worst[s * COLUMNS + c], figures[c]);
                }
            }
        }
        for (size_t s = 0; s < settings.size(); ++s) {
            if (settings[s] == 0)
                std::printf("  threads 0 :");
            else
                std::printf("  threads %-2u:", settings[s]);
            for (int c = 0; c < COLUMNS; ++c)
                std::printf("  %s %.2f-%.2f", COLUMN_NAMES[c], best[s * COLUMNS + c], worst[s * COLUMNS + c]);
            std::printf("\n");
        }
        std::fflush(stdout);
    }
}
