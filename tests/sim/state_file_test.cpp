// State files: a scene saved and read back steps on exactly as the scene
// that was never saved, over scenes with springs, the obstacle, the floor
// and the surface, a full pool and particles that escaped; and every file
// that cannot be one (not a state file, another version or byte order, cut
// short, a byte flipped, an inconsistent scene) is refused with its reason
// and leaves the scene as it was.
#include <cstring>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "sim/checksum.h"
#include "sim/state_file.h"
#include "tests/sim/sim_fixture.h"

namespace {

// The first difference between two scenes, or an empty string: constants,
// every record by id (fields bit for bit, markers, own spring list by place
// in the list of springs), the scene's and the pool's order, the springs,
// the cell map in its order, and the surface.
std::string difference(const Simulation& a, const Simulation& b)
{
    std::ostringstream out;
    const std::vector<double> pa = parameters(a), pb = parameters(b);
    for (size_t id = 0; id < pa.size(); ++id)
        if (!sameBits(pa[id], pb[id])) return (out << "constant " << id, out.str());
    if (a.floorEnabled != b.floorEnabled || a.tankEnabled != b.tankEnabled) return "floor or tank";
    if (!sameBits(a.sphereCenter, b.sphereCenter)) return "sphere centre";
    if (a.maxParticles != b.maxParticles) return "maxParticles";

    auto order = [](const std::vector<Particle*>& list) {
        std::vector<int> ids;
        for (const Particle* p : list) ids.push_back(p->id);
        return ids;
    };
    if (order(a.particles) != order(b.particles)) return "scene order";
    if (order(a.pool) != order(b.pool)) return "pool order";

    std::map<const Spring*, int> placeA, placeB;
    if (a.springs.size() != b.springs.size()) return "spring count";
    int n = 0;
    for (auto s = a.springs.begin(), t = b.springs.begin(); s != a.springs.end(); ++s, ++t, ++n) {
        if ((*s)->a->id != (*t)->a->id || (*s)->b->id != (*t)->b->id || !sameBits((*s)->restLength, (*t)->restLength))
            return (out << "spring " << n, out.str());
        placeA[*s] = placeB[*t] = n;
    }

    std::map<int, const Particle*> recordsA, recordsB;
    for (const auto* list : {&a.particles, &a.pool})
        for (const Particle* p : *list) recordsA[p->id] = p;
    for (const auto* list : {&b.particles, &b.pool})
        for (const Particle* p : *list) recordsB[p->id] = p;
    for (const auto& [id, p] : recordsA) {
        const Particle* q = recordsB.at(id);
        out << "record " << id << ": ";
        if (!sameBits(p->pos, q->pos)) return out.str() + "pos";
        if (!sameBits(p->prevPos, q->prevPos)) return out.str() + "prevPos";
        if (!sameBits(p->vel, q->vel)) return out.str() + "vel";
        if (!sameBits(p->cell, q->cell)) return out.str() + "cell";
        if (p->active != q->active || p->viscosityDone != q->viscosityDone || p->springDone != q->springDone)
            return out.str() + "markers";
        if (p->springs.size() != q->springs.size()) return out.str() + "spring list";
        for (auto s = p->springs.begin(), t = q->springs.begin(); s != p->springs.end(); ++s, ++t)
            if (placeA.at(*s) != placeB.at(*t)) return out.str() + "spring list order";
        out.str("");
    }

    if (a.cells.size() != b.cells.size()) return "cell count";
    for (auto c = a.cells.begin(), d = b.cells.begin(); c != a.cells.end(); ++c, ++d) {
        if (c->first != d->first || !sameBits(c->second.coords, d->second.coords)) return "cell map";
        if (order({c->second.members.begin(), c->second.members.end()}) !=
            order({d->second.members.begin(), d->second.members.end()}))
            return "cell members";
    }
    if (a.triangles.size() != b.triangles.size()) return "triangle count";
    if (!a.triangles.empty() &&
        std::memcmp(a.triangles.data(), b.triangles.data(), a.triangles.size() * sizeof(SurfaceTriangle)) != 0)
        return "triangles";
    return "";
}

struct Scenario {
    const char* name;
    uint32_t records;
    std::function<void(Simulation&)> setUp;
    double centreX, centreY;  // where the bursts are poured, in eye space
    int bursts, stepsPerBurst, stepsBeforeSave;
    bool fullPool, escapes, surface;
};

// Pours and runs a scenario up to the moment it is saved.
void runUpToSave(Simulation& sim, const Scenario& sc)
{
    sim.maxParticles = sc.records;
    sim.allocateParticles();
    sc.setUp(sim);
    seedRandom(2024);
    for (int burst = 0; burst < sc.bursts; ++burst) {
        sim.emitParticles(frontCameraMatrix(), sc.centreX, sc.centreY);
        for (int i = 0; i < sc.stepsPerBurst; ++i) sim.step();
    }
    for (int i = 0; i < sc.stepsBeforeSave; ++i) sim.step();
}

// What follows the save: steps with a pour now and then, which takes records
// from the pool in its order and draws on the random generator.
void runOn(Simulation& sim, const Scenario& sc)
{
    for (int i = 0; i < 90; ++i) {
        if (i % 30 == 10) sim.emitParticles(frontCameraMatrix(), sc.centreX, sc.centreY);
        sim.step();
    }
}

TEST(StateFile, ASavedSceneStepsOnAsTheUnsavedOneBitForBit)
{
    const Scenario scenarios[] = {
        {"springs", 256, [](Simulation& s) { s.setParameter(CONTROL_GRAVITY, 0.01); }, 0.0, -0.99, 10, 8, 40,
         false, false, false},
        {"obstacle",
         256,
         [](Simulation& s) {
             s.setParameter(CONTROL_GRAVITY, 0.005);
             s.setParameter(CONTROL_COLLISION_ENABLED, 1);
         },
         0.11, 1.1, 12, 4, 60, false, true, false},
        {"floor, tank and surface",
         256,
         [](Simulation& s) {
             s.setParameter(CONTROL_GRAVITY, 0.01);
             s.setParameter(CONTROL_MC_ENABLED, 1);
             s.setParameter(CONTROL_MC_RESOLUTION, 0.2);
             s.floorEnabled = 1;
             s.tankEnabled = 1;
         },
         0.0, -0.6, 8, 8, 30, false, false, true},
        // 64 records poured ten at a time, so fast that some leave the box:
        // the pool runs dry, and the records that come back are poured again
        // in the order they came back.
        {"full pool, escaping",
         64,
         [](Simulation& s) {
             s.setParameter(CONTROL_GRAVITY, 0.05);
             s.setParameter(CONTROL_RATE, 10);
             s.setParameter(CONTROL_POS_AMP, 0.0);
             s.setParameter(CONTROL_VEL_AMP, 0.6);
         },
         1.65, 0.55, 12, 4, 0, true, true, false},
    };
    for (const Scenario& sc : scenarios) {
        Simulation original;
        runUpToSave(original, sc);
        ASSERT_FALSE(original.springs.empty()) << sc.name;
        if (sc.fullPool) {
            ASSERT_TRUE(original.pool.empty()) << sc.name;
        }
        if (sc.escapes) {
            bool outOfIdOrder = false;
            for (size_t i = 1; i < original.particles.size(); ++i)
                outOfIdOrder = outOfIdOrder || original.particles[i]->id < original.particles[i - 1]->id;
            for (size_t i = 1; i < original.pool.size(); ++i)
                outOfIdOrder = outOfIdOrder || original.pool[i]->id < original.pool[i - 1]->id;
            ASSERT_TRUE(outOfIdOrder) << sc.name << ": no record came back to be poured again";
        }
        if (sc.surface) {
            ASSERT_FALSE(original.triangles.empty()) << sc.name;
        }
        const std::string bytes = encodeState(original, {{"camera.x", 12.5}, {"lab.springs", 1.0}});

        // Read into a scene that has a life of its own: other constants,
        // another pool size, springs, cells and a generator elsewhere.
        Simulation restored;
        restored.maxParticles = 100;
        restored.allocateParticles();
        restored.setParameter(CONTROL_H, 1.1);
        restored.setParameter(CONTROL_MC_ENABLED, 1);
        restored.emitParticles(frontCameraMatrix(), 0.3, 0.3);
        for (int i = 0; i < 5; ++i) restored.step();
        std::vector<StateSetting> settings{{"old", 3.0}};
        std::string reason;
        ASSERT_TRUE(decodeState(bytes, restored, settings, reason)) << sc.name << ": " << reason;
        EXPECT_EQ(difference(original, restored), "") << sc.name << ", as read";
        ASSERT_EQ(settings.size(), 2u);
        EXPECT_EQ(settings[0].name, "camera.x");
        EXPECT_EQ(settings[0].value, 12.5);
        EXPECT_EQ(settings[1].name, "lab.springs");

        // The original runs on first; the generator then goes back to where
        // the file says it was, and the restored scene runs the same way.
        runOn(original, sc);
        const int nextDraw = drawRandom();
        ASSERT_TRUE(decodeState(bytes, restored, settings, reason)) << sc.name << ": " << reason;
        runOn(restored, sc);
        EXPECT_EQ(drawRandom(), nextDraw) << sc.name;
        EXPECT_EQ(difference(original, restored), "") << sc.name << ", after running on";
    }
}

// A scene read back is written out again to the very same bytes, and every
// constant comes back, whatever its kind.
TEST(StateFile, EveryConstantComesBack)
{
    Simulation sim;
    sim.maxParticles = 16;
    sim.allocateParticles();
    for (int id = 0; id < CONTROL_COUNT; ++id) sim.setParameter(id, 0.37 + id);  // flags and rate take 0 to 25
    sim.setParameter(CONTROL_RATE, -3);
    sim.setParameter(CONTROL_CUBE_SPACING, 0.5);
    sim.floorEnabled = 1;
    sim.tankEnabled = 1;
    sim.sphereCenter = Vec4{0.25, 1.5, -0.5, 2.0};
    seedRandom(0xDEADBEEF);
    const std::string bytes = encodeState(sim, {});

    Simulation other;
    other.allocateParticles();
    std::vector<StateSetting> settings{{"gone", 1.0}};
    std::string reason;
    seedRandom(5);
    ASSERT_TRUE(decodeState(bytes, other, settings, reason)) << reason;
    EXPECT_EQ(difference(sim, other), "");
    EXPECT_EQ(other.rate, -3);
    EXPECT_EQ(randomState(), 0xDEADBEEFu);
    EXPECT_TRUE(settings.empty());
    EXPECT_EQ(encodeState(other, {}), bytes);
}

// The same scene twice: one to spoil, one to compare with.
struct Refusal : ::testing::Test {
    Simulation sim, twin;
    std::vector<StateSetting> settings{{"camera.y", 4.0}};
    std::string bytes;

    Refusal()
    {
        for (Simulation* s : {&sim, &twin}) {
            s->allocateParticles();
            s->setParameter(CONTROL_GRAVITY, 0.01);
            seedRandom(11);
            s->emitParticles(frontCameraMatrix(), 0.0, 0.0);
            for (int i = 0; i < 6; ++i) s->step();
        }
        Simulation saved;
        saved.allocateParticles();
        saved.setParameter(CONTROL_H, 0.9);
        saved.emitParticles(frontCameraMatrix(), 0.2, 0.2);
        saved.step();
        bytes = encodeState(saved, {{"camera.y", 9.0}});
        seedRandom(77);
    }

    // Reads `file` into sim; it must be refused for a reason that contains
    // `because`, with sim, the settings and the generator as they were.
    void expectRefused(const std::string& file, const std::string& because, const std::string& what)
    {
        std::string reason;
        EXPECT_FALSE(decodeState(file, sim, settings, reason)) << what;
        EXPECT_NE(reason.find(because), std::string::npos) << what << ": " << reason;
        EXPECT_EQ(reason.find('\n'), std::string::npos) << what << ": " << reason;
        EXPECT_EQ(difference(sim, twin), "") << what;
        ASSERT_EQ(settings.size(), 1u);
        EXPECT_EQ(settings[0].value, 4.0) << what;
        EXPECT_EQ(randomState(), 77u) << what;
    }
};

void putU32(std::string& bytes, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(v >> (8 * i));
}

// The bytes with their checksum made right again after a change.
std::string resealed(std::string bytes)
{
    putU32(bytes, bytes.size() - 4, crc32Of(bytes.data(), bytes.size() - 4));
    return bytes;
}

TEST_F(Refusal, FilesThatAreNoStateFiles)
{
    expectRefused("", "not a state file", "empty");
    expectRefused("ply\nformat binary_little_endian 1.0\nend_header\n", "not a state file", "a PLY file");
    expectRefused(bytes.substr(0, 7), "not a state file", "part of the magic word");
    std::string otherMagic = bytes;
    otherMagic[3] ^= 0x20;
    expectRefused(otherMagic, "not a state file", "another magic word");
}

TEST_F(Refusal, AnotherVersionByteOrderOrSize)
{
    std::string v = bytes;
    putU32(v, 8, 2);
    expectRefused(v, "version 2", "a later version");
    expectRefused(resealed(v), "version 2", "a later version, sealed");
    std::string big = bytes;
    for (int i = 0; i < 4; ++i) big[12 + i] = static_cast<char>(1 + i);
    expectRefused(big, "big-endian", "the other byte order");
    std::string sizes = bytes;
    sizes[16] = 4;  // single-precision reals
    expectRefused(sizes, "sizes", "other number sizes");
}

TEST_F(Refusal, FilesCutShortOrLengthened)
{
    for (size_t keep : {size_t{12}, size_t{35}, bytes.size() / 2, bytes.size() - 1})
        expectRefused(bytes.substr(0, keep), "cut short", "cut to " + std::to_string(keep) + " bytes");
    expectRefused(bytes + std::string(3, '\0'), "beyond its length", "three bytes added");
}

TEST_F(Refusal, AnyFlippedByte)
{
    // Bytes in the header's count of records, a constant, the particle
    // records, the cells and the checksum itself.
    for (size_t at : {size_t{21}, size_t{45}, bytes.size() / 3, bytes.size() * 2 / 3, bytes.size() - 40,
                      bytes.size() - 2}) {
        std::string flipped = bytes;
        flipped[at] = static_cast<char>(flipped[at] ^ 0x04);
        expectRefused(flipped, "checksum", "byte " + std::to_string(at) + " flipped");
    }
}

// Scenes that break the simulation's invariants, written as they are: their
// files are whole and sealed, and still refused.
TEST_F(Refusal, InconsistentScenes)
{
    struct Case {
        const char* what;
        std::function<void(Simulation&)> spoil;
        const char* because;
    };
    const Case cases[] = {
        {"a record in neither list", [](Simulation& s) { s.pool.pop_back(); }, "neither in the scene nor in the pool"},
        {"a record in both lists", [](Simulation& s) { s.pool.push_back(s.particles.front()); }, "placed twice"},
        {"an active record in the pool", [](Simulation& s) { s.pool.front()->active = 1; }, "in the pool but active"},
        {"a particle listed in no cell",
         [](Simulation& s) {
             Particle* p = s.particles.back();
             p->active = 0;
             moveParticle(s.cells, p, p->cell);
             p->active = 1;
         },
         "listed in no cell"},
        {"a particle listed under another cell",
         [](Simulation& s) { s.particles.back()->cell.x += 1.0; }, "another cell"},
        {"a spring missing from its particle's list",
         [](Simulation& s) { s.springs.front()->b->springs.remove(s.springs.front()); }, "missing from a particle"},
        {"a spring to a pooled record",
         [](Simulation& s) {
             Spring* sp = s.springs.front();
             sp->b->springs.remove(sp);
             sp->b = s.pool.front();
             sp->b->springs.push_back(sp);
         },
         "does not link two particles"},
        {"a constant that is not a number", [](Simulation& s) { s.h = std::nan(""); }, "unusable value"},
        {"a time step of 0", [](Simulation& s) { s.dt = 0.0; }, "constant dt holds an unusable value"},
    };
    for (const Case& c : cases) {
        Simulation spoilt;
        spoilt.allocateParticles();
        spoilt.emitParticles(frontCameraMatrix(), 0.0, 0.0);
        for (int i = 0; i < 4; ++i) spoilt.step();
        ASSERT_FALSE(spoilt.springs.empty());
        c.spoil(spoilt);
        seedRandom(77);
        expectRefused(encodeState(spoilt, {}), c.because, c.what);
    }
}

TEST(Checksum, IsTheCommonCrc32)
{
    EXPECT_EQ(crc32Of("123456789", 9), 0xCBF43926u);
    EXPECT_EQ(crc32Of("", 0), 0u);
    EXPECT_EQ(crc32Of("56789", 5, crc32Of("1234", 4)), 0xCBF43926u);
}

}  // namespace
