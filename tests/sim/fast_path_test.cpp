// The Simulation's step against the reference step of reference_step.cpp,
// an independent, deliberately simple implementation of every stage, side by
// side over poured scenes: every position, velocity, marker, spring and cell
// must agree bit for bit after every step.
#include <algorithm>
#include <cmath>
#include <memory>
#include <cstring>
#include <functional>
#include <map>
#include <sstream>
#include <string>

#include "tests/sim/reference_step.h"
#include "tests/sim/sim_fixture.h"

namespace {

// The first difference between the two simulations, or an empty string.
std::string difference(const Simulation& a, const Simulation& b)
{
    std::ostringstream out;
    if (a.particles.size() != b.particles.size()) return "particle count";
    if (a.pool.size() != b.pool.size()) return "pool size";
    for (size_t i = 0; i < a.pool.size(); ++i)
        if (a.pool[i]->id != b.pool[i]->id) return "pool order";
    std::map<const Spring*, int> indexA, indexB;
    if (a.springs.size() != b.springs.size()) return "spring count";
    int n = 0;
    for (auto sa = a.springs.begin(), sb = b.springs.begin(); sa != a.springs.end(); ++sa, ++sb, ++n) {
        if ((*sa)->a->id != (*sb)->a->id || (*sa)->b->id != (*sb)->b->id ||
            !sameBits((*sa)->restLength, (*sb)->restLength)) {
            out << "spring " << n;
            return out.str();
        }
        indexA[*sa] = n;
        indexB[*sb] = n;
    }
    for (size_t i = 0; i < a.particles.size(); ++i) {
        const Particle& p = *a.particles[i];
        const Particle& q = *b.particles[i];
        out << "particle " << i << " (id " << p.id << "): ";
        if (p.id != q.id) return out.str() + "id";
        if (!sameBits(p.pos, q.pos)) return out.str() + "pos";
        if (!sameBits(p.prevPos, q.prevPos)) return out.str() + "prevPos";
        if (!sameBits(p.vel, q.vel)) return out.str() + "vel";
        if (!sameBits(p.cell, q.cell)) return out.str() + "cell";
        if (p.active != q.active || p.viscosityDone != q.viscosityDone || p.springDone != q.springDone)
            return out.str() + "markers";
        if (p.springs.size() != q.springs.size()) return out.str() + "spring list";
        for (auto sa = p.springs.begin(), sb = q.springs.begin(); sa != p.springs.end(); ++sa, ++sb)
            if (indexA.at(*sa) != indexB.at(*sb)) return out.str() + "spring list order";
        out.str("");
    }
    if (a.cells.size() != b.cells.size()) return "cell count";
    for (auto ca = a.cells.begin(), cb = b.cells.begin(); ca != a.cells.end(); ++ca, ++cb) {
        if (ca->first != cb->first || !sameBits(ca->second.coords, cb->second.coords)) return "cell map";
        if (ca->second.members.size() != cb->second.members.size()) return "cell members";
        for (auto ma = ca->second.members.begin(), mb = cb->second.members.begin(); ma != ca->second.members.end();
             ++ma, ++mb)
            if ((*ma)->id != (*mb)->id) return "cell member order";
    }
    return "";
}

// The stages of a step after the spring adjustment, on both simulations
// (the obstacle left out: these scenes keep it off).
void finishStepBoth(Simulation& fast, Simulation& reference)
{
    fast.applySpringDisplacements();
    fast.rehash();
    fast.doubleDensityRelaxation();
    if (fast.floorEnabled != 0) fast.applyFloor();
    fast.updateVelocities();
    fast.rehash();
    fast.removeEscapedParticles();
    referenceSpringDisplacements(reference);
    referenceRehash(reference);
    referenceDoubleDensityRelaxation(reference);
    if (reference.floorEnabled != 0) referenceFloor(reference);
    referenceUpdateVelocities(reference);
    referenceRehash(reference);
    referenceRemoveEscaped(reference);
}

struct Scenario {
    const char* name;
    std::function<void(Simulation&)> setUp;
    double centreX, centreY;  // where the bursts are poured, in eye space
    int bursts;
    int stepsPerBurst;
    int settlingSteps;
    bool mustEscape;
};

TEST(FastPath, MatchesTheReferenceStepBitForBit)
{
    const Scenario scenarios[] = {
        {"pour and settle", [](Simulation& s) { s.setParameter(0, 0.01); }, 0.0, -0.99, 22, 8, 150, false},
        {"obstacle",
         [](Simulation& s) {
             s.setParameter(0, 0.005);
             s.setParameter(22, 1);
         },
         0.11, 1.1, 12, 4, 150, true},
        {"small cells, wide radius",
         [](Simulation& s) {
             s.setParameter(0, 0.01);
             s.setParameter(11, 0.35);
             s.setParameter(1, 1.2);
         },
         0.0, -0.55, 10, 10, 100, false},
        {"coincident and escaping",
         [](Simulation& s) {
             s.setParameter(0, 0.05);
             s.setParameter(24, 0.0);
             s.setParameter(25, 0.6);
         },
         1.65, 0.55, 12, 6, 100, true},
        {"half steps, stiff",
         [](Simulation& s) {
             s.setParameter(2, 0.5);
             s.setParameter(8, 0.02);
             s.setParameter(7, 0.6);
             s.setParameter(0, 0.01);
         },
         -0.55, -0.825, 16, 6, 100, false},
        // Cells of 0.05: a fall crosses more than ten cells in one step, and
        // z cells reach the range where the key's remainder matters. Each
        // burst is poured coincident at x = 1.65, where x / 0.05 lies just
        // below 33 but x * (1 / 0.05) is 33, with velocities so small that
        // several particles are still exactly there at the first rehash:
        // pouring lists them in cell 32 and the rehash moves them to 33.
        // Their springs begin shorter than 1e-10, and a time step of 0.8 is
        // no power of two, so that a division by dt and a product with
        // 1 / dt round apart.
        {"fine cells, fast fall, coincident bursts",
         [](Simulation& s) {
             s.setParameter(11, 0.05);
             s.setParameter(0, 0.05);
             s.setParameter(2, 0.8);
             s.setParameter(24, 0.0);
             s.setParameter(25, 1e-15);
         },
         1.65, 2.2, 10, 8, 100, true},
    };
    for (const Scenario& sc : scenarios) {
        Simulation fast, reference;
        for (Simulation* s : {&fast, &reference}) {
            s->allocateParticles();
            sc.setUp(*s);
        }
        int step = 0;
        bool escaped = false;
        size_t mostSprings = 0;
        auto advanceBoth = [&] {
            const size_t before = fast.particles.size();
            fast.step();
            referenceStep(reference);
            escaped = escaped || fast.particles.size() < before;
            mostSprings = std::max(mostSprings, fast.springs.size());
            ++step;
            return difference(fast, reference);
        };
        std::string diff;
        for (int burst = 0; burst < sc.bursts && diff.empty(); ++burst) {
            seedRandom(1000u + burst);
            fast.emitParticles(frontCameraMatrix(), sc.centreX, sc.centreY);
            seedRandom(1000u + burst);
            reference.emitParticles(frontCameraMatrix(), sc.centreX, sc.centreY);
            for (int i = 0; i < sc.stepsPerBurst && diff.empty(); ++i) diff = advanceBoth();
        }
        for (int i = 0; i < sc.settlingSteps && diff.empty(); ++i) diff = advanceBoth();
        EXPECT_EQ(diff, "") << sc.name << ", step " << step;
        EXPECT_GT(mostSprings, 100u) << sc.name;
        EXPECT_TRUE(escaped || !sc.mustEscape) << sc.name;
    }
}

Spring* springAt(Simulation& sim, size_t n) { return *std::next(sim.springs.begin(), static_cast<std::ptrdiff_t>(n)); }

void unlinkAndDelete(Simulation& sim, Spring* s)
{
    s->a->springs.remove(s);
    s->b->springs.remove(s);
    sim.springs.remove(s);
    delete s;
}

// Springs made, deleted and changed through the public lists and records
// between the spring adjustment and the displacements, where the stages
// have just brought what they keep about the springs up to date: the
// displacements, the removal and the following steps must follow the lists
// as they now stand. The same edit is made to both simulations, naming
// springs by their place in `springs` and particles by theirs in `particles`.
TEST(FastPath, SpringsEditedThroughTheListsBetweenStagesAreFollowed)
{
    struct Edit {
        const char* name;
        std::function<void(Simulation&)> apply;
    };
    const Edit edits[] = {
        {"one deleted from the middle and another made, the count unchanged",
         [](Simulation& s) {
             unlinkAndDelete(s, springAt(s, s.springs.size() / 2));
             linkParticles(s, s.particles[3], s.particles[s.particles.size() - 2], 0.7);
         }},
        {"a second spring between a linked pair",
         [](Simulation& s) {
             Spring* first = s.springs.front();
             linkParticles(s, first->b, first->a, 0.75);
         }},
        {"the last one deleted and one made in its place",
         [](Simulation& s) {
             unlinkAndDelete(s, s.springs.back());
             linkParticles(s, s.particles[0], s.particles[5], 0.5);
         }},
        {"a rest length past h, on a spring whose pair is far apart",
         [](Simulation& s) {
             Spring* far = nullptr;
             for (Spring* sp : s.springs)
                 if (length(sp->b->pos - sp->a->pos) > 1.0) far = far == nullptr ? sp : far;
             (far != nullptr ? far : springAt(s, s.springs.size() / 3))->restLength = 1.5 * s.h;
         }},
        {"every spring deleted",
         [](Simulation& s) {
             while (!s.springs.empty()) unlinkAndDelete(s, s.springs.front());
         }},
    };
    Simulation fast, reference;
    for (Simulation* s : {&fast, &reference}) {
        s->allocateParticles();
        s->setParameter(0, 0.01);
        s->setParameter(25, 0.3);
    }
    std::string diff;
    int step = 0;
    // One step, with `edit` made after the spring adjustment.
    auto stepBoth = [&](const Edit* edit) {
        fast.applyGravity();
        fast.applyViscosity();
        fast.advance();
        fast.rehash();
        fast.adjustSprings();
        referenceGravity(reference);
        referenceViscosity(reference);
        referenceAdvance(reference);
        referenceRehash(reference);
        referenceAdjustSprings(reference);
        if (edit != nullptr) {
            edit->apply(fast);
            edit->apply(reference);
        }
        finishStepBoth(fast, reference);
        ++step;
        diff = difference(fast, reference);
    };
    for (int burst = 0; burst < 6 && diff.empty(); ++burst) {
        for (Simulation* s : {&fast, &reference}) {
            seedRandom(300u + burst);
            s->emitParticles(frontCameraMatrix(), 0.4 * (burst % 3) - 0.4, 0.0);
        }
        for (int i = 0; i < 6 && diff.empty(); ++i) stepBoth(nullptr);
    }
    ASSERT_EQ(diff, "") << "before the edits, step " << step;
    for (const Edit& edit : edits) {
        ASSERT_GT(fast.springs.size(), 10u) << edit.name;
        stepBoth(&edit);
        for (int i = 0; i < 8 && diff.empty(); ++i) stepBoth(nullptr);
        EXPECT_EQ(diff, "") << edit.name << ", step " << step;
        // The next edit starts from equal scenes, with springs again.
        for (Simulation* s : {&fast, &reference}) {
            seedRandom(400u + static_cast<uint32_t>(step));
            s->emitParticles(frontCameraMatrix(), 0.0, 0.2);
        }
        for (int i = 0; i < 6 && diff.empty(); ++i) stepBoth(nullptr);
        if (!diff.empty()) break;
    }
}

// A liquid left to rest (so that in most steps no particle changes cell and
// the step's stages share what they know of the map), then particles moved
// by other code and each pairwise stage called on its own: the stages must
// see the particles and the map as they now stand. The third move lists
// particles in their new cells by hand, so that the rehash after it has
// nobody to move.
TEST(FastPath, StagesCalledAloneSeeParticlesMovedByOtherCode)
{
    using Rehash = void (*)(Simulation&);
    struct Move {
        const char* name;
        std::function<void(Simulation&, Rehash)> apply;
    };
    const auto listAt = [](Simulation& s, Particle* p, double dx) {
        p->pos.x += dx;
        const double invS = 1.0 / s.cubeSpacing;
        const Vec4 c{std::floor(p->pos.x * invS), std::floor(p->pos.y * invS), std::floor(p->pos.z * invS), 0.0};
        moveParticle(s.cells, p, c);
        p->cell = c;
    };
    const Move moves[] = {
        {"within their cells, without a rehash",
         [](Simulation& s, Rehash) {
             for (size_t i = 0; i < s.particles.size(); i += 3) s.particles[i]->pos.y += 1e-3;
         }},
        {"across cells, rehashed",
         [](Simulation& s, Rehash rehash) {
             for (size_t i = 0; i < s.particles.size(); i += 4) s.particles[i]->pos.x += 0.9;
             rehash(s);
         }},
        {"across cells, listed there by hand, then a rehash with nobody to move",
         [listAt](Simulation& s, Rehash rehash) {
             for (size_t i = 1; i < s.particles.size(); i += 4) listAt(s, s.particles[i], -0.9);
             rehash(s);
         }},
    };
    struct Stage {
        const char* name;
        void (Simulation::*fast)();
        void (*reference)(Simulation&);
    };
    const Stage stages[] = {
        {"viscosity", &Simulation::applyViscosity, referenceViscosity},
        {"springs", &Simulation::adjustSprings, referenceAdjustSprings},
        {"density", &Simulation::doubleDensityRelaxation, referenceDoubleDensityRelaxation},
    };
    Simulation fast, reference;
    for (Simulation* s : {&fast, &reference}) {
        s->allocateParticles();
        s->setParameter(0, 0.01);
        s->floorEnabled = 1;
        for (int burst = 0; burst < 8; ++burst) {
            seedRandom(500u + burst);
            s->emitParticles(frontCameraMatrix(), 0.2 * (burst % 3) - 0.2, -0.6);
        }
    }
    std::string diff;
    const auto stepBoth = [&](int steps) {
        for (int i = 0; i < steps && diff.empty(); ++i) {
            fast.step();
            referenceStep(reference);
            diff = difference(fast, reference);
        }
    };
    stepBoth(200);
    ASSERT_EQ(diff, "") << "while settling";
    ASSERT_GT(fast.springs.size(), 100u);
    for (const Move& move : moves) {
        for (const Stage& stage : stages) {
            stepBoth(20);
            ASSERT_EQ(diff, "") << "steps before " << move.name << ", " << stage.name;
            move.apply(fast, [](Simulation& s) { s.rehash(); });
            move.apply(reference, referenceRehash);
            (fast.*stage.fast)();
            stage.reference(reference);
            diff = difference(fast, reference);
            EXPECT_EQ(diff, "") << move.name << ", then " << stage.name << " alone";
            stepBoth(1);
            EXPECT_EQ(diff, "") << move.name << ", then " << stage.name << " alone and a step";
        }
    }
}

// On several threads the spring stage gathers every turn's neighbours at
// once and knows its pairs from them, which holds only while the
// neighbourhoods are symmetric. Records edited by other code so that they
// are not, between the rehash and the stages, must leave the result as the
// sequence makes it.
// A pool of 2,048 for bursts of 256 that fall (gravity 0.01) onto the
// floor, spread by a Pos. Amp. of 0.9 and a Vel. Amp. of 0.05.
void setUpBursts(Simulation& s)
{
    s.maxParticles = 2048;
    s.allocateParticles();
    s.setParameter(0, 0.01);
    s.setParameter(12, 256);
    s.setParameter(24, 0.9);
    s.setParameter(25, 0.05);
    s.floorEnabled = 1;
}

TEST(FastPath, NeighbourhoodsMadeAsymmetricBeforeTheStagesMatchTheReference)
{
    struct Edit {
        const char* name;
        std::function<void(Simulation&)> apply, undo;
    };
    const auto cellOf = [](Simulation& s, Particle* p) -> GridCell& {
        for (auto& entry : s.cells)
            for (Particle* m : entry.second.members)
                if (m == p) return entry.second;
        return s.cells.begin()->second;
    };
    const Edit edits[] = {
        {"a particle whose cell names the cell beside the one it is listed in",
         [](Simulation& s) { s.particles[300]->cell.x += 1.0; },
         [](Simulation& s) { s.particles[300]->cell.x -= 1.0; }},
        {"particles listed twice in their cells",
         [&cellOf](Simulation& s) {
             for (size_t k = 50; k < 1100; k += 50) cellOf(s, s.particles[k]).members.push_back(s.particles[k]);
         },
         [&cellOf](Simulation& s) {
             for (size_t k = 50; k < 1100; k += 50) cellOf(s, s.particles[k]).members.pop_back();
         }},
    };
    Simulation fast, reference;
    for (Simulation* s : {&fast, &reference}) setUpBursts(*s);
    std::string diff;
    int step = 0;
    for (int burst = 0; burst < 6 && diff.empty(); ++burst) {
        for (Simulation* s : {&fast, &reference}) {
            seedRandom(500u + burst);
            s->emitParticles(frontCameraMatrix(), 0.3 * (burst % 3) - 0.3, 0.1);
        }
        for (int i = 0; i < 3; ++i, ++step) {
            fast.step();
            referenceStep(reference);
        }
        diff = difference(fast, reference);
    }
    ASSERT_EQ(diff, "") << "before the edits, step " << step;
    ASSERT_GT(fast.particles.size(), 1100u);
    fast.threads = 4;
    for (const Edit& edit : edits) {
        for (Simulation* s : {&fast, &reference}) edit.apply(*s);
        fast.applyGravity();
        fast.applyViscosity();
        fast.advance();
        fast.adjustSprings();
        referenceGravity(reference);
        referenceViscosity(reference);
        referenceAdvance(reference);
        referenceAdjustSprings(reference);
        for (Simulation* s : {&fast, &reference}) edit.undo(*s);
        EXPECT_EQ(difference(fast, reference), "") << edit.name;
        finishStepBoth(fast, reference);
        EXPECT_EQ(difference(fast, reference), "") << edit.name << ", at the step's end";
    }
}

// Other code may change a particle's id between steps. The spring stages
// look springs up by their ends' ids, so they must follow: the ids they
// filed springs under are no longer the particles' own.
TEST(FastPath, IdsChangedBetweenStepsAreFollowed)
{
    struct Edit {
        const char* name;
        std::function<void(Simulation&)> apply;
    };
    const Edit edits[] = {
        {"two particles given one id", [](Simulation& s) { s.particles[400]->id = s.particles[401]->id; }},
        {"two particles' ids swapped",
         [](Simulation& s) { std::swap(s.particles[200]->id, s.particles[650]->id); }},
        {"an id no particle had", [](Simulation& s) { s.particles[300]->id = 1999; }},
    };
    for (const Edit& edit : edits) {
        Simulation fast, reference;
        for (Simulation* s : {&fast, &reference}) setUpBursts(*s);
        for (int burst = 0; burst < 4; ++burst) {
            for (Simulation* s : {&fast, &reference}) {
                seedRandom(700u + burst);
                s->emitParticles(frontCameraMatrix(), 0.3 * (burst % 3) - 0.3, 0.1);
            }
            for (int i = 0; i < 3; ++i) {
                fast.step();
                referenceStep(reference);
            }
        }
        ASSERT_EQ(difference(fast, reference), "") << edit.name << ", before the edit";
        ASSERT_GT(fast.springs.size(), 1000u);
        for (Simulation* s : {&fast, &reference}) edit.apply(*s);
        std::string diff;
        for (int step = 0; step < 6 && diff.empty(); ++step) {
            fast.step();
            referenceStep(reference);
            diff = difference(fast, reference);
            EXPECT_EQ(diff, "") << edit.name << ", step " << step << " after the edit";
        }
    }
}

}  // namespace

// Larger pools on every count of threads: the stages that run their turns in
// waves on several threads must change every record in the order of the
// sequence. Bursts poured densely near the edge of the box, onto the floor
// and the obstacle, make springs, pressure everywhere and escapes.
TEST(FastPath, EveryCountOfThreadsMatchesTheReferenceStepBitForBit)
{
    const unsigned threadCounts[] = {1, 2, 7, 15};
    for (const uint32_t pool : {256u, 1024u, 4096u}) {
        const double spread = 0.6 * std::cbrt(pool / 256.0);
        auto setUp = [&](Simulation& s) {
            s.maxParticles = pool;
            s.allocateParticles();
            s.setParameter(0, 0.01);  // gravity
            s.setParameter(22, 1);    // obstacle
            s.setParameter(12, static_cast<double>(pool / 8));
            s.setParameter(24, spread);
            s.setParameter(25, 0.05);
            s.floorEnabled = 1;
        };
        Simulation reference;
        setUp(reference);
        std::vector<std::unique_ptr<Simulation>> fast;
        for (unsigned threads : threadCounts) {
            fast.push_back(std::make_unique<Simulation>());
            setUp(*fast.back());
            fast.back()->threads = threads;
        }
        int step = 0;
        bool escaped = false;
        std::string diff;
        auto advanceAll = [&] {
            const size_t before = reference.particles.size();
            referenceStep(reference);
            escaped = escaped || reference.particles.size() < before;
            ++step;
            for (size_t f = 0; f < fast.size() && diff.empty(); ++f) {
                fast[f]->step();
                diff = difference(*fast[f], reference);
                if (!diff.empty()) diff += ", threads " + std::to_string(threadCounts[f]);
            }
        };
        for (int burst = 0; burst < 8 && diff.empty(); ++burst) {
            const double x = (burst % 2 == 0 ? 1.0 : -1.0) * (0.15 + 0.08 * burst);
            const double y = 0.3 - 0.05 * burst;
            for (Simulation* s : {&reference}) {
                seedRandom(77u + burst);
                s->emitParticles(frontCameraMatrix(), x, y);
            }
            for (auto& s : fast) {
                seedRandom(77u + burst);
                s->emitParticles(frontCameraMatrix(), x, y);
            }
            for (int i = 0; i < 3 && diff.empty(); ++i) advanceAll();
        }
        for (int i = 0; i < 16 && diff.empty(); ++i) advanceAll();
        EXPECT_EQ(diff, "") << "pool " << pool << ", step " << step;
        EXPECT_TRUE(escaped) << "pool " << pool;
        EXPECT_GT(reference.springs.size(), pool) << "pool " << pool;
        EXPECT_GT(reference.particles.size(), pool / 2) << "pool " << pool;
    }
}
