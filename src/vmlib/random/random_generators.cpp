/*
 * Owns the two global generators and lends out raw pointers to them; the reseed and draw functions
 * test for a missing generator, so they may be called before creation and after destruction.
 */
#include "vmlib/random/random_generators.h"

#include <memory>

#include "base/clock.h"

namespace math {

namespace {
std::unique_ptr<CMSequenceRand> g_mSequence;
std::unique_ptr<CMTRand> g_mt;
}  // namespace

void DestroyRandomGenerators()
{
    g_mSequence.reset();
    g_mt.reset();
}

// The pointer is borrowed and dangles once the generators are destroyed or created again.
CMSequenceRand* GetGlobalMSequenceRand()
{
    return g_mSequence.get();
}

CMTRand* GetGlobalMTRand()
{
    return g_mt.get();
}

void ReseedMSequenceFromClock()
{
    if (g_mSequence) {
        g_mSequence->Seed(thread::GetMilliseconds());
    }
}

void ReseedMTFromClock()
{
    if (g_mt) {
        g_mt->Seed(thread::GetMilliseconds());
    }
}

std::int32_t NextMSequenceInt()
{
    if (!g_mSequence) {
        return 0;
    }
    // Clearing the top bit keeps the result from going negative: 0xFFFFFFFF becomes 2147483647.
    return static_cast<std::int32_t>(g_mSequence->NextWord() & 0x7FFFFFFFu);
}

float NextMSequenceFloat()
{
    if (!g_mSequence) {
        return 0.0f;
    }
    // Scaled in double, so rounding happens once, in the cast to float; the word 0x80000000 gives
    // 0.5.
    return static_cast<float>(static_cast<double>(g_mSequence->NextWord()) * (1.0 / 4294967296.0));
}

}  // namespace math

bool CreateRandomGenerators()
{
    math::DestroyRandomGenerators();
    math::g_mSequence = std::make_unique<math::CMSequenceRand>();
    math::g_mt = std::make_unique<math::CMTRand>();
    return true;
}
