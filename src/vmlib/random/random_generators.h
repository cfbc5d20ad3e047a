// The engine's two global generators, served to the program by the "Math" library.
// Main thread only.
#pragma once

#include <cstdint>

#include "base/m_sequence_rand.h"
#include "vmlib/random/mt_rand.h"

// Component-list step: replaces both globals by fresh, unseeded generators. Always true.
bool CreateRandomGenerators();

namespace math {

void DestroyRandomGenerators();

// None before CreateRandomGenerators.
CMSequenceRand* GetGlobalMSequenceRand();
CMTRand* GetGlobalMTRand();

// Seed the global generator from the millisecond clock; nothing when it does not exist.
void ReseedMSequenceFromClock();
void ReseedMTFromClock();

// The "Math" library's draws from the global M-sequence generator: 0 to 2^31-1,
// and a float that is word x 2^-32 (words from 4294967168 round to 1.0).
// Both answer 0 when the generator does not exist.
std::int32_t NextMSequenceInt();
float NextMSequenceFloat();

}  // namespace math
