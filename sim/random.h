// The pseudo-random generator of particle emission.
//
// Emission divides every draw by 32767, so it needs values 0 to 32767; the C
// library's rand() here yields values up to 2^31 - 1. This is the classic
// linear congruential generator with exactly that range, so that a seed gives
// the same pour on every machine.
#pragma once

#include <cstdint>

void seedRandom(uint32_t seed);

// The generator's whole state: seedRandom(randomState()) later makes the
// draws from there on repeat the draws that followed this call.
uint32_t randomState();

// The next value, 0 to 32767.
int drawRandom();
