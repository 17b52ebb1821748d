// The Simulation: owner of every particle, spring and surface triangle, of
// the spatial hash and of every parameter, and the operations of one time
// step. This is the one header a user of the simulation library includes.
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <vector>

#include "core/vec4.h"
#include "sim/control_id.h"
#include "sim/neighbour_index.h"
#include "sim/neighbour_lists.h"
#include "sim/random.h"
#include "sim/records.h"
#include "sim/spatial_hash.h"
#include "sim/spring_pairs.h"
#include "sim/turn_dependences.h"
#include "surface/surface_records.h"

struct SurfaceWorkspace;  // storage the surface extraction keeps between calls

class Simulation {
public:
    Simulation();
    ~Simulation();
    Simulation(const Simulation&) = delete;
    Simulation& operator=(const Simulation&) = delete;

    std::vector<Particle*> particles;  // active, in order of emission
    std::vector<Particle*> pool;       // inactive; taken from the front, returned at the back
    std::list<Spring*> springs;        // every spring, in order of creation
    uint32_t maxParticles = 256;
    CellMap cells;

    // Parameters, in the order of their ControlIds (0 to 25). Their start
    // values, names and labels are their rows in sim/parameter_table.h; the
    // constructor sets them from there.
    double gravity;
    double h;
    double dt;
    double gamma;
    double sigma;
    double beta;
    double alpha;
    double kSpring;
    double k;
    double kNear;
    double rho0;
    double cubeSpacing;
    int32_t rate;
    uint8_t paused;
    double mcResolution;
    double mcIsoLevel;
    uint8_t mcEnabled;
    uint8_t cubeMapping;
    double particleRadius;
    double sphereRadius;
    Vec4 sphereCenter{0.0, 1.2, 0.0, 0.0};
    double mu;
    double dStick;
    uint8_t collisionEnabled;
    double kStick;
    std::vector<SurfaceTriangle> triangles;
    double posAmp;
    double velAmp;

    // When non-zero, a floor at y = particleRadius holds the liquid up
    // (applyFloor). A row of the table after the ControlIds: setParameter
    // leaves it alone, applyParameter (sim/parameter_table.h) sets it.
    uint8_t floorEnabled;

    // When non-zero, walls at x and z = +-tankHalfWidth() hold the liquid
    // in (applyTank). A row of the table like floorEnabled.
    uint8_t tankEnabled;

    // The threads a time step may use: 0, as many of the program's shared
    // pool as pay (from 4,096 particles the spring adjustment gathers its
    // pairs and works those that have springs on all of them; the stages
    // that change particles in place leave too few independent turns to
    // gain from threads at any size measured, so they stay on the calling
    // thread); 1, the calling thread alone; more, up to that many threads of
    // the pool for the spring adjustment and for the neighbour stages, each
    // turn after the earlier turns it depends on (turn_dependences.h). The
    // results are the same, bit for bit, for every value.
    uint32_t threads = 0;

    // Stores a parameter by its ControlId; an id outside 0 to 25 changes
    // nothing. A value the step cannot use (parameterAccepts in
    // sim/parameter_table.h: a NaN or an infinity for a double, a grid step
    // below 0.001) is refused with a line on stderr, and the old value stays.
    void setParameter(int id, double value);

    // Puts maxParticles fresh records into the pool, in id order.
    void allocateParticles();

    // Empties the scene as reset() does and replaces the records by a pool
    // of `count` fresh ones (maxParticles becomes count).
    void resizePool(uint32_t count);

    // Empties the scene: every particle record goes back to the pool in id
    // order, as fresh as allocation left it; every spring is deleted; the
    // cell map and the surface are emptied. Parameters stay, and the random
    // generator goes on where it was.
    void reset();

    // The kinetic energy of the liquid: the sum of |vel|^2 / 2 over the
    // particles in the scene (unit mass each), in list order.
    double kineticEnergy() const;

    // One time step: the stages below in their fixed order, unless paused.
    void step();

    void applyGravity();
    void applyViscosity();
    void advance();
    void rehash();
    void adjustSprings();
    void applySpringDisplacements();
    void doubleDensityRelaxation();
    void resolveCollisions();
    void applyFloor();
    void applyTank();

    // Where the tank's walls stand: 5 - particleRadius from the centre.
    double tankHalfWidth() const;
    void updateVelocities();
    void removeEscapedParticles();
    void extractSurface();

    // Pours `rate` particles around the eye-space point (centreX, centreY, -5),
    // the depth of the world origin, placed in the world with the inverse of
    // the given modelview matrix (OpenGL column-major order). The window
    // turns the pointer into that point through its projection.
    void emitParticles(const float modelview[16], double centreX, double centreY);

    // Takes the front record of the pool into the scene at `pos` with
    // velocity `vel`, listed in its cell as a poured particle is. Returns
    // false, changing nothing, when the pool is empty.
    bool addParticle(const Vec4& pos, const Vec4& vel);

private:
    void placeInScene(Particle* p);

    // The neighbour query of the pairwise stages: beginNeighbourQueries takes
    // a snapshot of the cell map (which no pairwise stage changes), and
    // queryNeighbours fills neighbours_ with the neighbours getNeighbours
    // would return for squared radius h, in its order. The viscosity and
    // spring stages, in which nothing moves and closed neighbours are
    // skipped, name their marker and use queryOpenNeighbours, which leaves
    // out the closed neighbours and the differences; they set markers with
    // closeNeighbour (slot -1: look it up).
    void beginNeighbourQueries(int32_t Particle::*marker = nullptr);
    void closeNeighbour(Particle* p, int32_t Particle::*marker, int32_t slot);

    // The pool and the number of threads (2 or more) a stage of `turns`
    // turns runs on, or null when it runs on the calling thread.
    ThreadPool* stagePool(size_t turns, unsigned& count) const;
    // The pool when the turns of the neighbour stage about to run go on
    // several threads of it (see `threads`; findNeighbourDependences
    // succeeded, filling deps_), else null. Makes one set of working storage
    // per thread either way.
    ThreadPool* neighbourStagePool(unsigned& count);
    // The pool when the spring stage about to run gathers every turn's later
    // neighbours at once on several threads of it (the step may use threads,
    // the scene is large enough to gain, and the neighbourhoods are
    // symmetric: prepareNeighbourLists filled neighbourLists_), else null.
    ThreadPool* neighbourListsPool(unsigned& count);

    std::vector<std::unique_ptr<Particle>> records_;  // owns every Particle ever made
    NeighbourIndex neighbourIndex_;                   // snapshot of cells for one stage
    // Whether the last rehash moved a particle in the cell map, and, set by
    // step() between a rehash that moved none and the stage after it,
    // whether the map is as the last snapshot saw it: no other code runs
    // between a step's stages, so that stage refreshes the snapshot's
    // copies instead of taking it again. A stage called on its own always
    // takes a new one.
    bool rehashMoved_ = false;
    bool cellsAsSnapshot_ = false;
    // Working storage of the pairwise stages, one per thread: the neighbours
    // of a query, their distances (density stage) and the springs made
    // (spring stage) with the turn that made them.
    struct TurnScratch {
        NeighbourList neighbours;
        std::vector<double> distances;
        std::vector<std::pair<uint32_t, Spring*>> made;
        // Spring stage: per particle id, the first spring of the turn's
        // particle to it (null for none), filled at the turn's first
        // handled pair, and the ids filled, to empty it after the turn.
        std::vector<Spring*> partner;
        std::vector<int32_t> partnerIds;
        std::vector<uint8_t> seen;  // per particle id: met already
        // Density stage: the neighbours, the terms of each and the moves,
        // and the entries closer than h.
        NeighbourColumns columns;
        std::vector<double> along;
        std::vector<int32_t> pushed;
    };
    std::vector<TurnScratch> scratch_;
    TurnDependences deps_;                // the dependences of the stage being run
    NeighbourLists neighbourLists_;       // every turn's later neighbours, when gathered at once
    // The springs of `springs` in its order, each knowing its entry there:
    // the spring stages and the removal walk this array rather than the
    // list. It is rebuilt from the list whenever the two may differ: when
    // their sizes differ (springs made or dropped by other code) or when an
    // indexed spring was deleted by other code (springsDeleted_). Other code
    // that moves springs within the list, or takes one out of it without
    // deleting it and puts another in, must delete and make them instead.
    std::vector<Spring*> springOrder_;
    SpringPairs springPairs_;  // the springs of springOrder_ by their ends' ids, kept with it
    uint8_t springsDeleted_ = 0;
    void indexSprings();          // brings springOrder_ up to date when it may be stale
    void checkPairIds();          // has indexSprings rebuild springPairs_ when an id has changed since
    void appendSpring(Spring* s);  // to the back of `springs` and of springOrder_
    bool adjustSpringsFromLists();     // the spring adjustment's first phase on several threads, when it can
    void breakOverstretchedSprings();  // its second phase
    void deleteSpring(Spring* s);  // out of `springs`, and deleted; the caller drops it from springOrder_
    std::vector<uint8_t> inScene_;  // removal: per particle id, 1 for the particles of the scene
    std::vector<Vec4> surfacePoints_;     // the particles' positions, for the surface
    std::unique_ptr<SurfaceWorkspace> surfaceWorkspace_;
};
