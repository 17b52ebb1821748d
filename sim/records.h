// The records the simulation works on: particles and springs. The surface's
// records (FieldSample, SurfaceTriangle) come with the surface.
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>

#include "core/vec4.h"
#include "sim/spring_storage.h"
#include "surface/surface_records.h"

struct Spring;

// One particle record, created once at start-up and recycled through the pool.
struct Particle {
    int32_t id = 0;              // 0 to maxParticles - 1, given at allocation
    // The id the Simulation's table of springs by their ends' ids files
    // this particle's springs under: its id when it entered the scene or
    // when the table was last built. Kept by the Simulation, which builds
    // the table again when the two differ (other code changed the id).
    int32_t pairedAs = -1;
    Vec4 pos;                    // position
    Vec4 prevPos;                // position at the start of this step's advance
    Vec4 cell;                   // integer-valued cell coordinates it is listed under
    Vec4 vel;                    // velocity
    int32_t active = 0;          // 1 while in particles, 0 while in pool
    int32_t viscosityDone = 0;   // per-step marker of the viscosity stage
    int32_t springDone = 0;      // per-step marker of the spring adjustment
    double density = 0.0;        // rho the last density relaxation measured around it (0 until then)
    std::list<Spring*> springs;  // this particle's springs, in order of attachment
};

// An elastic link between two particles.
struct Spring {
    Particle* a = nullptr;  // the particle whose turn it was at creation
    Particle* b = nullptr;  // the neighbour it was linked to
    double restLength = 0.0;

    // Kept by the Simulation whose `springs` holds the spring, once it has
    // indexed it: its entry there, so that breaking it needs no walk of the
    // list, and a flag of that Simulation that deleting the spring raises,
    // so that a spring deleted by other code is never looked at again.
    std::list<Spring*>::iterator listed{};
    uint8_t* deletedFlag = nullptr;
    ~Spring()
    {
        if (deletedFlag != nullptr) *deletedFlag = 1;
    }

    // Springs come from blocks in the order they are made (spring_storage.h),
    // whoever makes or deletes them.
    static void* operator new(std::size_t size) { return allocateSpringSlot(size); }
    static void operator delete(void* slot) noexcept { freeSpringSlot(slot); }
};
static_assert(sizeof(Spring) <= SPRING_SLOT_BYTES, "a spring no longer fits its slot (sim/spring_storage.h)");
