// State files: the scene written out field by field, little-endian byte by
// byte so that the bytes are the same on any machine, and read back in two
// passes: the whole file is parsed and checked into plain records first, and
// only a file that passes every check replaces the scene. Pointers are
// written as numbers: a particle as its id, a spring as its place in the
// list of springs.
#include "sim/state_file.h"

#include <cmath>
#include <cstring>
#include <unordered_map>

#include "sim/checksum.h"
#include "sim/parameter_table.h"
#include "sim/simulation.h"

namespace {

constexpr char MAGIC[8] = {'V', 'F', 'L', 'S', 'T', 'A', 'T', 'E'};
// Goes out lowest byte first, as 04 03 02 01. A file with the four bytes the other way round reads
// as 0x04030201, which decodeState reports separately.
constexpr uint32_t BYTE_ORDER_MARK = 0x01020304u;
// After the magic (8 bytes), the version, the mark, the sizes and the number of records (4 bytes
// each): 8 + 16 = 24.
constexpr size_t LENGTH_AT = 24;  // where the header holds the file's length
constexpr size_t HEADER_SIZE = 32;
constexpr size_t CHECKSUM_SIZE = 4;
// Four vectors of four reals, three integers and the count of the spring list: 128 + 16 = 144
// bytes, the least a record can take.
constexpr size_t RECORD_SIZE = 16 * 8 + 4 * 4;  // a particle record without its springs

// How a constant's value is kept: its kind, then 8 bytes (the real's bits,
// or the number).
enum ConstantKind : uint8_t { KIND_REAL = 0, KIND_INTEGER = 1, KIND_FLAG = 2 };

ConstantKind kindOf(const ParameterInfo& row)
{
    switch (row.type) {
    case ParameterType::Real: return KIND_REAL;
    case ParameterType::Whole: return KIND_INTEGER;
    case ParameterType::Flag: break;
    }
    return KIND_FLAG;
}

constexpr size_t CONSTANT_COUNT = PARAMETER_COUNT;

// The bits are copied, not converted, so that a negative zero or a NaN comes back exactly as it
// was.
uint64_t bitsOf(double v)
{
    uint64_t u;
    std::memcpy(&u, &v, sizeof u);
    return u;
}

double realOf(uint64_t u)
{
    double v;
    std::memcpy(&v, &u, sizeof v);
    return v;
}

// Stricter than == for zeros (0.0 and -0.0 differ) and looser for NaN (the same NaN matches
// itself).
bool sameBits(double a, double b) { return bitsOf(a) == bitsOf(b); }

// ---- writing

struct Out {
    std::string bytes;

    void u8(uint8_t v) { bytes.push_back(static_cast<char>(v)); }
    void u16(uint16_t v)
    {
        // Shifting works on the value, not on its bytes in memory, so the machine's own byte order
        // does not matter.
        for (int i = 0; i < 2; ++i) u8(static_cast<uint8_t>(v >> (8 * i)));
    }
    void u32(uint32_t v)
    {
        for (int i = 0; i < 4; ++i) u8(static_cast<uint8_t>(v >> (8 * i)));
    }
    void u64(uint64_t v)
    {
        for (int i = 0; i < 8; ++i) u8(static_cast<uint8_t>(v >> (8 * i)));
    }
    void i32(int32_t v) { u32(static_cast<uint32_t>(v)); }
    void f64(double v) { u64(bitsOf(v)); }
    void vec(const Vec4& v)
    {
        f64(v.x);
        f64(v.y);
        f64(v.z);
        f64(v.w);
    }
    void name(const std::string& s)
    {
        // The length has 16 bits, so a longer name is cut to 65,535 bytes; the count written and
        // the bytes appended stay equal.
        const size_t n = std::min<size_t>(s.size(), 0xFFFF);
        u16(static_cast<uint16_t>(n));
        bytes.append(s, 0, n);
    }
    // An id of -1 becomes 0xFFFFFFFF, which is beyond any number of records, so checkScene refuses
    // it.
    void id(const Particle* p) { u32(static_cast<uint32_t>(p->id)); }
};

// ---- reading

struct In {
    // Only a reference: the string must outlive the reader. The reader covers the bytes from at up
    // to end, with at <= end <= bytes.size() throughout.
    const std::string& bytes;
    size_t at;
    size_t end;
    bool overrun = false;

    // Whether n more bytes are there; once one read overruns, all do.
    bool has(size_t n)
    {
        // Comparing n with what is left, instead of at + n with end, cannot overflow; end - at
        // cannot wrap because no read moves at past end.
        if (overrun || end - at < n) overrun = true;
        return !overrun;
    }
    // Whether `count` items of at least `size` bytes each can follow.
    bool hasItems(uint64_t count, size_t size)
    {
        // Dividing avoids the overflow that count * size could have. It is asked before a list is
        // resized, so a damaged count cannot demand huge memory: with 1000 bytes left and items of
        // 16, more than 62 is refused.
        if (has(0) && count > (end - at) / size) overrun = true;
        return !overrun;
    }
    // After an overrun every read gives 0 and moves nothing, so the callers may read on and test
    // overrun once at the end.
    uint8_t u8() { return has(1) ? static_cast<uint8_t>(bytes[at++]) : 0; }
    uint64_t little(int n)
    {
        if (!has(static_cast<size_t>(n))) return 0;
        uint64_t v = 0;
        for (int i = 0; i < n; ++i) v |= uint64_t{static_cast<uint8_t>(bytes[at++])} << (8 * i);
        return v;
    }
    uint16_t u16() { return static_cast<uint16_t>(little(2)); }
    uint32_t u32() { return static_cast<uint32_t>(little(4)); }
    uint64_t u64() { return little(8); }
    int32_t i32() { return static_cast<int32_t>(u32()); }
    double f64() { return realOf(u64()); }
    Vec4 vec()
    {
        Vec4 v;
        // One statement per component, because the reads must happen in the order the writer used.
        v.x = f64();
        v.y = f64();
        v.z = f64();
        v.w = f64();
        return v;
    }
    std::string name()
    {
        const uint16_t n = u16();
        if (!has(n)) return {};
        std::string s = bytes.substr(at, n);
        at += n;
        return s;
    }
};

// The file's contents as plain records, before they replace a scene.
struct SavedRecord {
    Vec4 pos, prevPos, cell, vel;
    int32_t active = 0, viscosityDone = 0, springDone = 0;
    std::vector<uint32_t> springs;  // places in the list of springs
};

struct SavedSpring {
    // The ends are ids of particles, that is places in SavedScene::records; they mean nothing
    // until checkScene has tested their range.
    uint32_t a, b;
    double restLength;
};

struct SavedCell {
    int32_t key;
    Vec4 coords;
    std::vector<uint32_t> members;
};

struct SavedScene {
    uint32_t maxParticles = 0;
    // The value of each constant as its raw 8 bytes, in the order of PARAMETERS whatever order the
    // file gives them in.
    uint64_t constants[CONSTANT_COUNT] = {};
    Vec4 sphereCenter;
    uint32_t random = 0;
    std::vector<SavedSpring> springs;
    std::vector<SavedRecord> records;  // by id
    std::vector<uint32_t> scene, pool;
    std::vector<SavedCell> cells;
    std::vector<StateSetting> settings;
};

std::string number(uint64_t n) { return std::to_string(n); }

// Reads a list of particle ids.
std::vector<uint32_t> readIds(In& in)
{
    const uint32_t n = in.u32();
    std::vector<uint32_t> ids;
    // A count that cannot fit leaves the list empty and the reader overrun, which readBody reports
    // at its end.
    if (!in.hasItems(n, 4)) return ids;
    ids.reserve(n);
    for (uint32_t i = 0; i < n; ++i) ids.push_back(in.u32());
    return ids;
}

// Parses the body; an empty result means it was read without overrunning.
std::string readBody(In& in, SavedScene& s)
{
    // The reads below must follow the order of the writes in encodeState: constants, sphere
    // centre, random state, springs, records, the two lists of ids, cells, settings.
    const uint32_t constantCount = in.u32();
    bool seen[CONSTANT_COUNT] = {};
    // The test of overrun ends the loop early when a damaged count is far larger than the file.
    for (uint32_t n = 0; n < constantCount && !in.overrun; ++n) {
        const std::string name = in.name();
        const uint8_t kind = in.u8();
        const uint64_t value = in.u64();
        // Leaves before the name is looked up: a name cut off by the end of the file would
        // otherwise be reported as an unknown constant.
        if (in.overrun) break;
        size_t c = 0;
        while (c < CONSTANT_COUNT && name != PARAMETERS[c].name) ++c;
        if (c == CONSTANT_COUNT) return "unknown constant \"" + name + "\"";
        if (seen[c]) return "constant " + name + " given twice";
        if (kind != kindOf(PARAMETERS[c])) return "constant " + name + " is not of its kind";
        // A real below its control's lowest value (a time step of 0, say)
        // would turn the scene into nonsense.
        const bool fits = kind == KIND_REAL    ? std::isfinite(realOf(value)) && realOf(value) >= PARAMETERS[c].lowest
                          : kind == KIND_FLAG  ? value <= 0xFF
                                               : static_cast<int64_t>(value) == static_cast<int32_t>(value);
        // A whole number must be its own 32-bit value extended by sign: -1 is stored as eight
        // bytes of 0xFF and passes, while 2147483648 does not survive the cast and is refused. A
        // real that is infinite or NaN fails too.
        if (!fits) return "constant " + name + " holds an unusable value";
        seen[c] = true;
        s.constants[c] = value;
    }
    // With the check for repeats above, this makes every constant appear exactly once. After an
    // overrun it is skipped, so that the file is reported as damaged and not as lacking a
    // constant.
    for (size_t c = 0; c < CONSTANT_COUNT && !in.overrun; ++c)
        if (!seen[c]) return std::string("constant ") + PARAMETERS[c].name + " missing";
    s.sphereCenter = in.vec();
    s.random = in.u32();

    const uint32_t springCount = in.u32();
    // A spring takes 16 bytes: two ids of 4 and a real of 8.
    if (in.hasItems(springCount, 16)) {
        s.springs.resize(springCount);
        for (SavedSpring& sp : s.springs) {
            sp.a = in.u32();
            sp.b = in.u32();
            sp.restLength = in.f64();
        }
    }

    // The number of records comes from the header, read by decodeState before this; the body does
    // not repeat it.
    if (in.hasItems(s.maxParticles, RECORD_SIZE)) {
        s.records.resize(s.maxParticles);
        for (SavedRecord& r : s.records) {
            r.pos = in.vec();
            r.prevPos = in.vec();
            r.cell = in.vec();
            r.vel = in.vec();
            r.active = in.i32();
            r.viscosityDone = in.i32();
            r.springDone = in.i32();
            r.springs = readIds(in);
        }
    }
    s.scene = readIds(in);
    s.pool = readIds(in);

    const uint32_t cellCount = in.u32();
    // A cell takes at least 40 bytes: its key, its four coordinates and the count of its members.
    if (in.hasItems(cellCount, 4 + 32 + 4)) {
        s.cells.resize(cellCount);
        for (SavedCell& c : s.cells) {
            c.key = in.i32();
            c.coords = in.vec();
            c.members = readIds(in);
        }
    }

    const uint32_t settingCount = in.u32();
    // The least a setting can take is an empty name (its 2-byte length) and a real. Longer names
    // are checked as they are read, hence the test of overrun in the loop.
    if (in.hasItems(settingCount, 2 + 8)) {
        for (uint32_t n = 0; n < settingCount && !in.overrun; ++n) {
            std::string name = in.name();
            const double value = in.f64();
            s.settings.push_back({std::move(name), value});
        }
    }
    if (in.overrun) return "damaged: its contents overrun its length";
    // The body must end exactly where the checksum starts; bytes left over mean that some count
    // was too small.
    if (in.at != in.end) return "damaged: " + number(in.end - in.at) + " bytes left over after its contents";
    return "";
}

// Checks that the records form a scene whose invariants hold: every record
// either in the scene (active) or in the pool (inactive), once; every spring
// between two particles of the scene and in both their lists, once; every
// particle of the scene listed once in the cell map, under its own cell.
std::string checkScene(const SavedScene& s)
{
    // Relies on readBody having succeeded: only then does records hold maxParticles entries, and
    // an id below max may index it.
    const uint32_t max = s.maxParticles;
    std::vector<uint8_t> placed(max, 0);
    for (const std::vector<uint32_t>* list : {&s.scene, &s.pool}) {
        const bool inScene = list == &s.scene;
        for (uint32_t id : *list) {
            if (id >= max) return "inconsistent: particle " + number(id) + " beyond the " + number(max) + " records";
            // Tests the count before raising it: the first listing finds 0 and passes, the second
            // finds 1 and is refused.
            if (placed[id]++) return "inconsistent: particle " + number(id) + " placed twice";
            if (s.records[id].active != (inScene ? 1 : 0))
                return "inconsistent: particle " + number(id) + (inScene ? " in the scene but not active" : " in the pool but active");
        }
    }
    // No id was placed twice and none is beyond max, so the sum is at most max and the difference
    // in the message cannot wrap: 3 in the scene and 6 in the pool of 10 records leave 1.
    if (s.scene.size() + s.pool.size() != max)
        return "inconsistent: " + number(max - s.scene.size() - s.pool.size()) + " particles neither in the scene nor in the pool";

    for (size_t n = 0; n < s.springs.size(); ++n) {
        const SavedSpring& sp = s.springs[n];
        // The range tests come first because the later ones index the records. A spring from a
        // particle to itself is refused, as applySpringDisplacements asserts two different ends.
        if (sp.a >= max || sp.b >= max || sp.a == sp.b || s.records[sp.a].active != 1 || s.records[sp.b].active != 1)
            return "inconsistent: spring " + number(n) + " does not link two particles of the scene";
    }
    std::vector<uint8_t> inA(s.springs.size(), 0), inB(s.springs.size(), 0);
    for (uint32_t id = 0; id < max; ++id) {
        for (uint32_t n : s.records[id].springs) {
            if (n >= s.springs.size()) return "inconsistent: particle " + number(id) + " lists a spring that does not exist";
            // Each end has its own count, so a particle listing the spring twice cannot stand in
            // for the other end. A particle that is neither end picks inB here, but the next test
            // refuses it before counting.
            std::vector<uint8_t>& end = s.springs[n].a == id ? inA : inB;
            if ((s.springs[n].a != id && s.springs[n].b != id) || end[n]++)
                return "inconsistent: particle " + number(id) + " lists spring " + number(n) + " wrongly";
        }
    }
    // Neither count can exceed 1 by now, so what passes is listed exactly once by each end;
    // unlinkEnd counts on that when a spring breaks.
    for (size_t n = 0; n < s.springs.size(); ++n)
        if (!inA[n] || !inB[n]) return "inconsistent: spring " + number(n) + " missing from a particle's list";

    std::vector<uint8_t> listed(max, 0);
    for (size_t n = 0; n < s.cells.size(); ++n) {
        const SavedCell& c = s.cells[n];
        // Equal keys in a row are allowed, since different cells may share a key; only a key lower
        // than the one before is out of order. applyScene needs this order to append each cell at
        // the end.
        if (c.key != cellKey(c.coords.x, c.coords.y, c.coords.z) || (n > 0 && c.key < s.cells[n - 1].key))
            return "inconsistent: cell " + number(n) + " out of its place in the cell map";
        if (c.members.empty()) return "inconsistent: cell " + number(n) + " is empty";
        for (uint32_t id : c.members) {
            // As with the springs, the range test guards the indexing after it, and the count is
            // raised only for an active particle.
            if (id >= max || s.records[id].active != 1 || listed[id]++)
                return "inconsistent: cell " + number(n) + " lists particle " + number(id) + " wrongly";
            const Vec4& own = s.records[id].cell;
            // Compared bit for bit, so a cell at -0.0 is not taken for one at 0.0. The fourth
            // component plays no part, as it plays none in the key.
            if (!sameBits(own.x, c.coords.x) || !sameBits(own.y, c.coords.y) || !sameBits(own.z, c.coords.z))
                return "inconsistent: particle " + number(id) + " listed under another cell than its own";
        }
    }
    for (uint32_t id : s.scene)
        if (!listed[id]) return "inconsistent: particle " + number(id) + " listed in no cell";
    return "";
}

// Puts a checked scene in place of sim's.
void applyScene(const SavedScene& s, Simulation& sim)
{
    // Takes only a scene that checkScene has passed: the ids, spring places and keys below are
    // used without further tests. The pool is resized first because the particles linked below are
    // the records it makes.
    sim.resizePool(s.maxParticles);
    // A copy, because sim.pool is cleared and filled anew further down while ids are still looked
    // up here.
    const std::vector<Particle*> byId = sim.pool;  // fresh records, in id order

    for (size_t c = 0; c < CONSTANT_COUNT; ++c) {
        const ParameterInfo& k = PARAMETERS[c];
        const uint64_t v = s.constants[c];
        // A row's pointers to members say which field of the simulation it stands for; the one
        // that is set receives the value, converted back from its 8 bytes.
        if (k.real) sim.*k.real = realOf(v);
        if (k.whole) sim.*k.whole = static_cast<int32_t>(v);
        if (k.flag) sim.*k.flag = static_cast<uint8_t>(v);
    }
    sim.sphereCenter = s.sphereCenter;

    std::vector<Spring*> springs;
    // This array turns a spring's place in the file into its address, which the particles' lists
    // need below. The same order goes into sim.springs, so the stages visit the springs as before
    // the save.
    springs.reserve(s.springs.size());
    for (const SavedSpring& sp : s.springs) {
        springs.push_back(new Spring{byId[sp.a], byId[sp.b], sp.restLength});
        sim.springs.push_back(springs.back());
    }
    for (uint32_t id = 0; id < s.maxParticles; ++id) {
        const SavedRecord& r = s.records[id];
        Particle* p = byId[id];
        p->pos = r.pos;
        p->prevPos = r.prevPos;
        p->cell = r.cell;
        p->vel = r.vel;
        p->active = r.active;
        p->viscosityDone = r.viscosityDone;
        p->springDone = r.springDone;
        // The order within the list is kept as well: where two springs link one pair, findSpring
        // takes the first.
        for (uint32_t n : r.springs) p->springs.push_back(springs[n]);
    }
    sim.particles.clear();
    // The order of particles matters, since adjustSprings gives them their turns in it; it is
    // taken from the file and not from the ids.
    for (uint32_t id : s.scene) sim.particles.push_back(byId[id]);
    sim.pool.clear();
    for (uint32_t id : s.pool) sim.pool.push_back(byId[id]);
    for (const SavedCell& c : s.cells) {
        GridCell cell{c.coords, {}};
        for (uint32_t id : c.members) cell.members.push_back(byId[id]);
        // The keys ascend, so each cell goes last, after those of its key.
        sim.cells.emplace_hint(sim.cells.end(), c.key, std::move(cell));
    }
    // The random state is not a member of the simulation, so it is set through its own function,
    // as encodeState reads it through randomState.
    seedRandom(s.random);
    // The surface is not kept: it follows from the particles and is made
    // again as the step would have made it.
    if (sim.mcEnabled != 0) sim.extractSurface();
}

}  // namespace

// Writes the header with an empty length, then the body in the order readBody expects, then fills
// in the length and adds the checksum. Any change to the layout here has to be made in readBody
// too.
std::string encodeState(const Simulation& sim, const std::vector<StateSetting>& settings)
{
    Out out;
    // Room for the whole file at once: the records' lists of springs and
    // the cells' lists of members name every spring twice and every
    // particle once.
    out.bytes.reserve(HEADER_SIZE + 64 * CONSTANT_COUNT + size_t{sim.maxParticles} * (RECORD_SIZE + 8) +
                      sim.springs.size() * (16 + 8) + sim.cells.size() * 44 + 32 * settings.size() + 64);
    out.bytes.append(MAGIC, sizeof MAGIC);
    out.u32(STATE_FILE_VERSION);
    out.u32(BYTE_ORDER_MARK);
    // Read back as one little-endian number these four bytes are 0x00010408, the value decodeState
    // compares with.
    for (uint8_t size : {8, 4, 1, 0}) out.u8(size);
    out.u32(sim.maxParticles);
    out.u64(0);  // the length, filled in at the end

    out.u32(static_cast<uint32_t>(CONSTANT_COUNT));
    for (const ParameterInfo& k : PARAMETERS) {
        out.name(k.name);
        out.u8(kindOf(k));
        if (k.real) out.f64(sim.*k.real);
        // Going through int64_t extends the sign, which the reader's check of whole numbers
        // requires; a direct cast from a 32-bit unsigned value would turn -1 into a number it
        // refuses.
        if (k.whole) out.u64(static_cast<uint64_t>(static_cast<int64_t>(sim.*k.whole)));
        if (k.flag) out.u64(sim.*k.flag);
    }
    out.vec(sim.sphereCenter);
    out.u32(randomState());

    std::unordered_map<const Spring*, uint32_t> place;
    out.u32(static_cast<uint32_t>(sim.springs.size()));
    for (const Spring* s : sim.springs) {
        // The size is taken before the entry goes in, so the first spring gets 0, the second 1,
        // and so on, matching their places in the file.
        place.emplace(s, static_cast<uint32_t>(place.size()));
        out.id(s->a);
        out.id(s->b);
        out.f64(s->restLength);
    }

    // Every record is in exactly one of particles and pool.
    std::vector<const Particle*> byId(sim.maxParticles, nullptr);
    // Files each record under its id, since a record's place in the file is its id. One whose id
    // is out of range is left out, so that it cannot write outside the array.
    for (const std::vector<Particle*>* list : {&sim.particles, &sim.pool})
        for (const Particle* p : *list)
            if (p->id >= 0 && static_cast<uint32_t>(p->id) < sim.maxParticles) byId[p->id] = p;
    const Particle blank;
    for (const Particle* p : byId) {
        if (!p) p = &blank;  // a record missing from both: the file is refused when read
        out.vec(p->pos);
        out.vec(p->prevPos);
        out.vec(p->cell);
        out.vec(p->vel);
        out.i32(p->active);
        out.i32(p->viscosityDone);
        out.i32(p->springDone);
        out.u32(static_cast<uint32_t>(p->springs.size()));
        for (const Spring* s : p->springs) {
            const auto it = place.find(s);
            // A spring that is not in the simulation's list gets a place no list can reach, so
            // checkScene refuses the file instead of linking a wrong spring.
            out.u32(it == place.end() ? 0xFFFFFFFFu : it->second);
        }
    }
    // The particles of the scene go first, then the pool, as readBody tells the two lists apart
    // only by their order.
    for (const std::vector<Particle*>* list : {&sim.particles, &sim.pool}) {
        out.u32(static_cast<uint32_t>(list->size()));
        for (const Particle* p : *list) out.id(p);
    }

    out.u32(static_cast<uint32_t>(sim.cells.size()));
    for (const auto& [key, cell] : sim.cells) {
        out.i32(key);
        out.vec(cell.coords);
        out.u32(static_cast<uint32_t>(cell.members.size()));
        for (const Particle* p : cell.members) out.id(p);
    }

    out.u32(static_cast<uint32_t>(settings.size()));
    for (const StateSetting& s : settings) {
        out.name(s.name);
        out.f64(s.value);
    }

    // Counts the checksum although it is not appended yet, because decodeState compares this
    // length with the size of the whole file.
    const uint64_t length = out.bytes.size() + CHECKSUM_SIZE;
    for (int i = 0; i < 8; ++i) out.bytes[LENGTH_AT + i] = static_cast<char>(length >> (8 * i));
    // Must come after the length is filled in: the checksum covers every byte before it, the
    // header included.
    out.u32(crc32Of(out.bytes.data(), out.bytes.size()));
    // The string is a member of a local object, not a local itself, so without the move the whole
    // file would be copied.
    return std::move(out.bytes);
}

// Returns false with the reason set, and sim and settings untouched, when any check fails. The
// checks run from the outside in: magic, header, length, checksum, contents; each relies on those
// before it.
bool decodeState(const std::string& bytes, Simulation& sim, std::vector<StateSetting>& settings, std::string& reason)
{
    if (bytes.size() < sizeof MAGIC || std::memcmp(bytes.data(), MAGIC, sizeof MAGIC) != 0) {
        reason = "not a state file";
        return false;
    }
    if (bytes.size() < HEADER_SIZE + CHECKSUM_SIZE) {
        reason = "cut short: " + number(bytes.size()) + " bytes, not even a whole header";
        return false;
    }
    // A reader of its own, ending at the header's end. The fields are read in separate statements
    // because their order in the file is fixed.
    In header{bytes, sizeof MAGIC, HEADER_SIZE};
    const uint32_t version = header.u32();
    const uint32_t mark = header.u32();
    const uint32_t sizes = header.u32();
    SavedScene saved;
    saved.maxParticles = header.u32();
    const uint64_t length = header.u64();
    // Tested before the other fields, so that a file of another version is named as such and not
    // called damaged.
    if (version != STATE_FILE_VERSION) {
        reason = "a state file of version " + number(version) + "; this program reads version " +
                 number(STATE_FILE_VERSION);
        return false;
    }
    if (mark != BYTE_ORDER_MARK) {
        reason = mark == 0x04030201u ? "written in big-endian byte order; state files are little-endian"
                                     : "damaged: its byte-order mark is wrong";
        return false;
    }
    if (sizes != 0x00010408u) {
        reason = "its numbers are not of the sizes this program reads (8-byte reals, 4-byte integers, 1-byte flags)";
        return false;
    }
    // Keeps the subtraction for body below from wrapping (a length of 2 would), and makes body at
    // least HEADER_SIZE, so the reader of the body starts no later than it ends.
    if (length < HEADER_SIZE + CHECKSUM_SIZE) {
        reason = "damaged: its header gives a length of " + number(length) + " bytes";
        return false;
    }
    if (bytes.size() < length) {
        reason = "cut short: " + number(bytes.size()) + " of its " + number(length) + " bytes";
        return false;
    }
    // With the test before it, this leaves only a length equal to the size of the string, so the
    // cast to size_t below loses nothing.
    if (bytes.size() > length) {
        reason = "damaged: " + number(bytes.size() - length) + " bytes beyond its length of " + number(length);
        return false;
    }
    const size_t body = static_cast<size_t>(length) - CHECKSUM_SIZE;
    In tail{bytes, body, bytes.size()};
    if (crc32Of(bytes.data(), body) != tail.u32()) {
        reason = "damaged: its checksum does not match its contents";
        return false;
    }
    In in{bytes, HEADER_SIZE, body};
    std::string problem = readBody(in, saved);
    // Run only after a complete parse: when the reader overran, the records may be missing
    // although maxParticles is large, and checkScene would index past them.
    if (problem.empty()) problem = checkScene(saved);
    if (!problem.empty()) {
        reason = problem;
        return false;
    }
    // The first change to sim; everything that can refuse the file has been tested by now.
    applyScene(saved, sim);
    settings = std::move(saved.settings);
    return true;
}
