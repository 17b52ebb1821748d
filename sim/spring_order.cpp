// The springs in the order of `springs`, in an array beside the list.
//
// The spring stages and the removal visit every spring each step. Walking
// the list, each visit waits for the node before it, and at tens of
// thousands of springs every node is a miss of the cache; over an array
// the visits are independent and the processor overlaps them. Each spring
// also keeps its entry in the list, so that taking it out costs no walk.
//
// The list stays the truth: the array is rebuilt from it whenever the two
// may differ, that is when their sizes differ or when a spring the array
// holds was deleted by code other than these stages (its destructor raises
// springsDeleted_). The table of springPairs_ is kept and rebuilt with it,
// and rebuilt too when a particle's id is no longer the one the table files
// its springs under (other code changed it): looked up or taken out under
// the new id, the table would miss the springs it holds under the old one,
// and keep a spring after it is deleted.
#include "sim/simulation.h"

#include <cassert>

void Simulation::indexSprings()
{
    if (springsDeleted_ == 0 && springOrder_.size() == springs.size()) return;
    springsDeleted_ = 0;
    springOrder_.clear();
    springOrder_.reserve(springs.size());
    clearPairs(springPairs_, springs.size());
    for (Particle* p : particles) p->pairedAs = p->id;
    for (auto it = springs.begin(); it != springs.end(); ++it) {
        Spring* s = *it;
        s->listed = it;
        s->deletedFlag = &springsDeleted_;
        springOrder_.push_back(s);
        addPair(springPairs_, s);
    }
}

void Simulation::checkPairIds()
{
    for (const Particle* p : particles) {
        if (p->pairedAs != p->id) {
            springsDeleted_ = 1;
            return;
        }
    }
}

void Simulation::appendSpring(Spring* s)
{
    springs.push_back(s);
    s->listed = std::prev(springs.end());
    s->deletedFlag = &springsDeleted_;
    springOrder_.push_back(s);
    addPair(springPairs_, s);
}

void Simulation::deleteSpring(Spring* s)
{
    assert(s->deletedFlag == &springsDeleted_ && *s->listed == s && "spring order: a spring not indexed here");
    springs.erase(s->listed);
    removePair(springPairs_, s);
    s->deletedFlag = nullptr;
    delete s;
}
