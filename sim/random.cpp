// A linear congruential generator with the range 0 to 32767: state is
// multiplied by 214013 and raised by 2531011 modulo 2^32, and a draw is bits
// 16 to 30 of the new state.
#include "sim/random.h"

namespace {
uint32_t state = 1;
}

void seedRandom(uint32_t seed) { state = seed; }

uint32_t randomState() { return state; }

int drawRandom()
{
    state = state * 214013u + 2531011u;
    return static_cast<int>((state >> 16) & 0x7FFFu);
}
