/*
 * Offers scripts a table of numeric functions written on plain C++ values; PlainFunction turns
 * each into a table row, so none of them handles a call frame. Cos, Sin and Tan take degrees,
 * while the inverse functions answer in radians. Ceil, Floor and Round pass their float result
 * through FloatToIntLikeMachine. The random functions share two global generators, so a seeding
 * call affects every later draw from the same generator, whoever makes it.
 */
#include "vmlib/math/math_library.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "vm/library_table.h"
#include "vm/script_value.h"
#include "vmlib/random/random_generators.h"

namespace math {

namespace mathlibrary {
namespace {

// pi / 180 as a float; degrees are turned into radians in single precision.
constexpr float kRadiansPerDegree = 0.017453292f;

// Wraps a radian function at compile time. 180 degrees become about 3.14159, which is not exactly
// pi, so Sin(180) is a tiny number and not 0; scripts should not compare such results for
// equality.
template <float (*kFunction)(float)>
float OfDegrees(float degrees)
{
    return kFunction(degrees * kRadiansPerDegree);
}

// Joins a float rounding function to the int conversion. The value is already whole when it is
// converted, so the cut toward zero changes nothing: Floor(-2.5) gives -3.0, then -3.
template <float (*kFunction)(float)>
std::int32_t ToIntAfter(float value)
{
    return FloatToIntLikeMachine(kFunction(value));
}

// These wrappers exist because the std functions are overloaded, while the templates and the table
// need one function with exactly this float signature.
float Cos(float x)
{
    return std::cos(x);
}
float Sin(float x)
{
    return std::sin(x);
}
float Tan(float x)
{
    return std::tan(x);
}
// The answer is in radians, so Asin(1) is about 1.5708. An argument outside -1 to 1 gives NaN, as
// it does for Acos.
float Asin(float x)
{
    return std::asin(x);
}
float Acos(float x)
{
    return std::acos(x);
}
float Atan(float x)
{
    return std::atan(x);
}
float Fabs(float x)
{
    return std::fabs(x);
}
float Ceil(float x)
{
    return std::ceil(x);
}
float Floor(float x)
{
    return std::floor(x);
}
// Halves go away from zero: 2.5 becomes 3 and -2.5 becomes -3.
float Round(float x)
{
    return std::round(x);
}
float Sqrt(float x)
{
    return std::sqrt(x);
}
// Zero gives minus infinity and a negative value NaN; Log10 does the same.
float Log(float x)
{
    return std::log(x);
}
float Log10(float x)
{
    return std::log10(x);
}

// The signs of both arguments choose the quadrant, so the answer covers -pi to pi: y 1 and x -1
// give about 2.356. The work is done in long double and rounded to a float once, at the end.
float Atan2(float y, float x)
{
    return static_cast<float>(std::atan2(static_cast<long double>(y), static_cast<long double>(x)));
}

// The smallest int has no positive counterpart, and std::abs on it would overflow, so it is
// returned unchanged and still negative.
std::int32_t AbsInt(std::int32_t value)
{
    return value == std::numeric_limits<std::int32_t>::min() ? value : std::abs(value);
}

// A negative base with a fractional exponent gives NaN; an exponent of 0 gives 1 for any base.
float Pow(float base, float exponent)
{
    return std::pow(base, exponent);
}

// A negative seed is taken by its bit pattern, so -1 seeds with 4294967295. Without a generator
// the call does nothing.
void SeedMSequence(std::int32_t seed)
{
    if (CMSequenceRand* generator = GetGlobalMSequenceRand()) {
        generator->Seed(static_cast<std::uint32_t>(seed));
    }
}

void ReseedMSequence()
{
    ReseedMSequenceFromClock();
}

std::int32_t MSequenceInt()
{
    return NextMSequenceInt();
}

float MSequenceFloat()
{
    return NextMSequenceFloat();
}

void SeedMT(std::int32_t seed)
{
    if (CMTRand* generator = GetGlobalMTRand()) {
        generator->Seed(static_cast<std::uint32_t>(seed));
    }
}

void ReseedMT()
{
    ReseedMTFromClock();
}

std::int32_t MTInt()
{
    CMTRand* generator = GetGlobalMTRand();
    // The shift drops the lowest bit, so a 32-bit word fits a script int without turning negative:
    // 4294967295 becomes 2147483647.
    return generator != nullptr ? static_cast<std::int32_t>(generator->Next() >> 1) : 0;
}

float MTFloat()
{
    CMTRand* generator = GetGlobalMTRand();
    if (generator == nullptr) {
        return 0.0f;
    }
    // The word is rounded to a float first, so the top words reach 1.0.
    const float word = static_cast<float>(generator->Next());
    // The factor is a power of two, so the multiplication adds no rounding: 2147483648 gives
    // exactly 0.5. The largest word, 4294967295, has already become 4294967296.0 and gives 1.0, so
    // callers that scale the result to an index must allow for that.
    return word * (1.0f / 4294967296.0f);
}

std::int32_t MinInt2(std::int32_t x, std::int32_t y)
{
    return std::min(x, y);
}

// fmin passes over a NaN when the other argument is a number, unlike std::min, whose answer would
// depend on the argument order. The other float minimums and maximums follow the same rule.
float MinFloat2(float x, float y)
{
    return std::fmin(x, y);
}

std::int32_t MinInt3(std::int32_t x, std::int32_t y, std::int32_t z)
{
    return std::min({x, y, z});
}

float MinFloat3(float x, float y, float z)
{
    return std::fmin(std::fmin(x, y), z);
}

float MinFloat4(float x, float y, float z, float w)
{
    return std::fmin(std::fmin(x, y), std::fmin(z, w));
}

std::int32_t MaxInt2(std::int32_t x, std::int32_t y)
{
    return std::max(x, y);
}

float MaxFloat2(float x, float y)
{
    return std::fmax(x, y);
}

std::int32_t MaxInt3(std::int32_t x, std::int32_t y, std::int32_t z)
{
    return std::max({x, y, z});
}

float MaxFloat3(float x, float y, float z)
{
    return std::fmax(std::fmax(x, y), z);
}

float MaxFloat4(float x, float y, float z, float w)
{
    return std::fmax(std::fmax(x, y), std::fmax(z, w));
}

// The low bound is tested first. With the bounds swapped, low 10 and high 5, a value of 7 gives 10
// and a value of 12 gives 5.
std::int32_t ClampInt(std::int32_t value, std::int32_t low, std::int32_t high)
{
    return value < low ? low : std::min(value, high);
}

// The order of the comparisons settles NaN: both tests fail for a NaN value, so the answer is
// high. For numbers, 5 between 0 and 3 fails both tests too and gives 3.
float ClampFloat(float value, float low, float high)
{
    return low > value ? low : high > value ? value : high;
}

using ryn3vm::PlainFunction;

// The number in a row must stay tied to its function, since MathDispatch is called with a number
// and not a name. Numbers 23 and 24 both draw from MTFloat and so advance the same generator.
const ryn3vm::SLibraryFunction kFunctions[] = {
    PlainFunction<&OfDegrees<Cos>>(0, "Cos", "float Cos(float degrees)"),
    PlainFunction<&OfDegrees<Sin>>(1, "Sin", "float Sin(float degrees)"),
    PlainFunction<&OfDegrees<Tan>>(2, "Tan", "float Tan(float degrees)"),
    PlainFunction<&Asin>(3, "Asin", "float Asin(float x)"),
    PlainFunction<&Acos>(4, "Acos", "float Acos(float x)"),
    PlainFunction<&Atan>(5, "Atan", "float Atan(float x)"),
    PlainFunction<&Atan2>(6, "Atan2", "float Atan2(float y, float x)"),
    PlainFunction<&AbsInt>(7, "Abs", "int Abs(int value)"),
    PlainFunction<&Fabs>(8, "AbsF", "float AbsF(float value)"),
    PlainFunction<&ToIntAfter<Ceil>>(9, "Ceil", "int Ceil(float value)"),
    PlainFunction<&ToIntAfter<Floor>>(10, "Floor", "int Floor(float value)"),
    PlainFunction<&ToIntAfter<Round>>(11, "Round", "int Round(float value)"),
    PlainFunction<&Pow>(12, "Pow", "float Pow(float base, float exponent)"),
    PlainFunction<&Sqrt>(13, "Sqrt", "float Sqrt(float value)"),
    PlainFunction<&Log>(14, "Log", "float Log(float value)"),
    PlainFunction<&Log10>(15, "Log10", "float Log10(float value)"),
    PlainFunction<&SeedMSequence>(16, "SetRandomSeed", "void SetRandomSeed(int seed)"),
    PlainFunction<&ReseedMSequence>(17, "SetRandomSeedByTime", "void SetRandomSeedByTime()"),
    PlainFunction<&MSequenceInt>(18, "Rand", "int Rand()"),
    PlainFunction<&MSequenceFloat>(19, "RandF", "float RandF()"),
    PlainFunction<&SeedMT>(20, "SetMTSeed", "void SetMTSeed(int seed)"),
    PlainFunction<&ReseedMT>(21, "SetMTSeedByTime", "void SetMTSeedByTime()"),
    PlainFunction<&MTInt>(22, "MTRand", "int MTRand()"),
    PlainFunction<&MTFloat>(23, "MTRandF", "float MTRandF()"),
    PlainFunction<&MTFloat>(24, "MTRandF2", "float MTRandF2()"),
    PlainFunction<&MinInt2>(25, "Min", "int Min(int x, int y)"),
    PlainFunction<&MinFloat2>(26, "MinF", "float MinF(float x, float y)"),
    PlainFunction<&MinInt3>(27, "Min3", "int Min3(int x, int y, int z)"),
    PlainFunction<&MinFloat3>(28, "MinF3", "float MinF3(float x, float y, float z)"),
    PlainFunction<&Min4Int>(29, "Min4", "int Min4(int x, int y, int z, int w)"),
    PlainFunction<&MinFloat4>(30, "MinF4", "float MinF4(float x, float y, float z, float w)"),
    PlainFunction<&MaxInt2>(31, "Max", "int Max(int x, int y)"),
    PlainFunction<&MaxFloat2>(32, "MaxF", "float MaxF(float x, float y)"),
    PlainFunction<&MaxInt3>(33, "Max3", "int Max3(int x, int y, int z)"),
    PlainFunction<&MaxFloat3>(34, "MaxF3", "float MaxF3(float x, float y, float z)"),
    PlainFunction<&Max4Int>(35, "Max4", "int Max4(int x, int y, int z, int w)"),
    PlainFunction<&MaxFloat4>(36, "MaxF4", "float MaxF4(float x, float y, float z, float w)"),
    PlainFunction<&ClampInt>(37, "Clamp", "int Clamp(int value, int low, int high)"),
    PlainFunction<&ClampFloat>(38, "ClampF", "float ClampF(float value, float low, float high)"),
};

const ryn3vm::CLibraryTable kTable("Math", kFunctions);
// Pure computations: no handler reaches the machine.
const ryn3vm::CDirectHandlers kDirect(&MathDispatch, kTable, false, ryn3vm::MachineReach::kNever);

}  // namespace
}  // namespace mathlibrary

// This and Max4Int stand outside the unnamed namespace because the header offers them to other
// code; the table above reaches them through that declaration.
std::int32_t Min4Int(std::int32_t x, std::int32_t y, std::int32_t z, std::int32_t w)
{
    return std::min({x, y, z, w});
}

std::int32_t Max4Int(std::int32_t x, std::int32_t y, std::int32_t z, std::int32_t w)
{
    return std::max({x, y, z, w});
}

std::int32_t FloatToIntLikeMachine(float value)
{
    // The lower bound is the next float below -2147483648, so the smallest int itself still
    // passes. The test is written as a negation because NaN fails every comparison and so ends up
    // here. Casting such values directly would be undefined.
    if (!(value > -2147483904.0f && value < 2147483648.0f)) {
        return std::numeric_limits<std::int32_t>::min();
    }
    return static_cast<std::int32_t>(value);
}

const ryn3vm::CLibraryTable& MathLibrary()
{
    return mathlibrary::kTable;
}

ryn3vm::ScriptValue* MathDispatch(ryn3vm::ScriptValue* result, int function,
                                  std::vector<ryn3vm::ScriptArgument>* frame)
{
    return mathlibrary::kTable.Dispatch(result, function, frame);
}

}  // namespace math
