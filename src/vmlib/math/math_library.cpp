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

using ryn3vm::CCallFrame;
using ryn3vm::ScriptValue;

// pi / 180 as a float; degrees are turned into radians in single precision.
constexpr float kRadiansPerDegree = 0.017453292f;

template <float (*kFunction)(float)>
ScriptValue OfDegrees(const CCallFrame& call)
{
    return ScriptValue::MakeFloat(kFunction(call.Float(0) * kRadiansPerDegree));
}

template <float (*kFunction)(float)>
ScriptValue OfFloat(const CCallFrame& call)
{
    return ScriptValue::MakeFloat(kFunction(call.Float(0)));
}

template <float (*kFunction)(float)>
ScriptValue ToIntAfter(const CCallFrame& call)
{
    return ScriptValue::MakeInt(FloatToIntLikeMachine(kFunction(call.Float(0))));
}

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
float Round(float x)
{
    return std::round(x);
}
float Sqrt(float x)
{
    return std::sqrt(x);
}
float Log(float x)
{
    return std::log(x);
}
float Log10(float x)
{
    return std::log10(x);
}

ScriptValue Atan2(const CCallFrame& call)
{
    const long double y = call.Float(0);
    const long double x = call.Float(1);
    return ScriptValue::MakeFloat(static_cast<float>(std::atan2(y, x)));
}

ScriptValue AbsInt(const CCallFrame& call)
{
    const std::int32_t value = call.Int(0);
    return ScriptValue::MakeInt(value == std::numeric_limits<std::int32_t>::min() ? value : std::abs(value));
}

ScriptValue Pow(const CCallFrame& call)
{
    return ScriptValue::MakeFloat(std::pow(call.Float(0), call.Float(1)));
}

ScriptValue SeedMSequence(const CCallFrame& call)
{
    const std::int32_t seed = call.Int(0);
    if (CMSequenceRand* generator = GetGlobalMSequenceRand()) {
        generator->Seed(static_cast<std::uint32_t>(seed));
    }
    return ScriptValue::MakeTyped(0);
}

ScriptValue ReseedMSequence(const CCallFrame&)
{
    ReseedMSequenceFromClock();
    return ScriptValue::MakeTyped(0);
}

ScriptValue MSequenceInt(const CCallFrame&)
{
    return ScriptValue::MakeInt(NextMSequenceInt());
}

ScriptValue MSequenceFloat(const CCallFrame&)
{
    return ScriptValue::MakeFloat(NextMSequenceFloat());
}

ScriptValue SeedMT(const CCallFrame& call)
{
    const std::int32_t seed = call.Int(0);
    if (CMTRand* generator = GetGlobalMTRand()) {
        generator->Seed(static_cast<std::uint32_t>(seed));
    }
    return ScriptValue::MakeTyped(0);
}

ScriptValue ReseedMT(const CCallFrame&)
{
    ReseedMTFromClock();
    return ScriptValue::MakeTyped(0);
}

ScriptValue MTInt(const CCallFrame&)
{
    CMTRand* generator = GetGlobalMTRand();
    return ScriptValue::MakeInt(generator != nullptr ? static_cast<std::int32_t>(generator->Next() >> 1) : 0);
}

ScriptValue MTFloat(const CCallFrame&)
{
    CMTRand* generator = GetGlobalMTRand();
    if (generator == nullptr) {
        return ScriptValue::MakeFloat(0.0f);
    }
    // The word is rounded to a float first, so the top words reach 1.0.
    const float word = static_cast<float>(generator->Next());
    return ScriptValue::MakeFloat(word * (1.0f / 4294967296.0f));
}

ScriptValue MinInt2(const CCallFrame& call)
{
    return ScriptValue::MakeInt(std::min(call.Int(0), call.Int(1)));
}

ScriptValue MinFloat2(const CCallFrame& call)
{
    return ScriptValue::MakeFloat(std::fmin(call.Float(0), call.Float(1)));
}

ScriptValue MinInt3(const CCallFrame& call)
{
    return ScriptValue::MakeInt(std::min({call.Int(0), call.Int(1), call.Int(2)}));
}

ScriptValue MinFloat3(const CCallFrame& call)
{
    return ScriptValue::MakeFloat(std::fmin(std::fmin(call.Float(0), call.Float(1)), call.Float(2)));
}

ScriptValue MinInt4(const CCallFrame& call)
{
    return ScriptValue::MakeInt(Min4Int(call.Int(0), call.Int(1), call.Int(2), call.Int(3)));
}

ScriptValue MinFloat4(const CCallFrame& call)
{
    return ScriptValue::MakeFloat(
        std::fmin(std::fmin(call.Float(0), call.Float(1)), std::fmin(call.Float(2), call.Float(3))));
}

ScriptValue MaxInt2(const CCallFrame& call)
{
    return ScriptValue::MakeInt(std::max(call.Int(0), call.Int(1)));
}

ScriptValue MaxFloat2(const CCallFrame& call)
{
    return ScriptValue::MakeFloat(std::fmax(call.Float(0), call.Float(1)));
}

ScriptValue MaxInt3(const CCallFrame& call)
{
    return ScriptValue::MakeInt(std::max({call.Int(0), call.Int(1), call.Int(2)}));
}

ScriptValue MaxFloat3(const CCallFrame& call)
{
    return ScriptValue::MakeFloat(std::fmax(std::fmax(call.Float(0), call.Float(1)), call.Float(2)));
}

ScriptValue MaxInt4(const CCallFrame& call)
{
    return ScriptValue::MakeInt(Max4Int(call.Int(0), call.Int(1), call.Int(2), call.Int(3)));
}

ScriptValue MaxFloat4(const CCallFrame& call)
{
    return ScriptValue::MakeFloat(
        std::fmax(std::fmax(call.Float(0), call.Float(1)), std::fmax(call.Float(2), call.Float(3))));
}

ScriptValue ClampInt(const CCallFrame& call)
{
    const std::int32_t value = call.Int(0);
    const std::int32_t low = call.Int(1);
    const std::int32_t high = call.Int(2);
    return ScriptValue::MakeInt(value < low ? low : std::min(value, high));
}

ScriptValue ClampFloat(const CCallFrame& call)
{
    const float value = call.Float(0);
    const float low = call.Float(1);
    const float high = call.Float(2);
    return ScriptValue::MakeFloat(low > value ? low : high > value ? value : high);
}

const ryn3vm::SLibraryFunction kFunctions[] = {
    {0, "Cos", "float Cos(float degrees)", &OfDegrees<Cos>},
    {1, "Sin", "float Sin(float degrees)", &OfDegrees<Sin>},
    {2, "Tan", "float Tan(float degrees)", &OfDegrees<Tan>},
    {3, "Asin", "float Asin(float x)", &OfFloat<Asin>},
    {4, "Acos", "float Acos(float x)", &OfFloat<Acos>},
    {5, "Atan", "float Atan(float x)", &OfFloat<Atan>},
    {6, "Atan2", "float Atan2(float y, float x)", &Atan2},
    {7, "Abs", "int Abs(int value)", &AbsInt},
    {8, "AbsF", "float AbsF(float value)", &OfFloat<Fabs>},
    {9, "Ceil", "int Ceil(float value)", &ToIntAfter<Ceil>},
    {10, "Floor", "int Floor(float value)", &ToIntAfter<Floor>},
    {11, "Round", "int Round(float value)", &ToIntAfter<Round>},
    {12, "Pow", "float Pow(float base, float exponent)", &Pow},
    {13, "Sqrt", "float Sqrt(float value)", &OfFloat<Sqrt>},
    {14, "Log", "float Log(float value)", &OfFloat<Log>},
    {15, "Log10", "float Log10(float value)", &OfFloat<Log10>},
    {16, "SetRandomSeed", "void SetRandomSeed(int seed)", &SeedMSequence},
    {17, "SetRandomSeedByTime", "void SetRandomSeedByTime()", &ReseedMSequence},
    {18, "Rand", "int Rand()", &MSequenceInt},
    {19, "RandF", "float RandF()", &MSequenceFloat},
    {20, "SetMTSeed", "void SetMTSeed(int seed)", &SeedMT},
    {21, "SetMTSeedByTime", "void SetMTSeedByTime()", &ReseedMT},
    {22, "MTRand", "int MTRand()", &MTInt},
    {23, "MTRandF", "float MTRandF()", &MTFloat},
    {24, "MTRandF2", "float MTRandF2()", &MTFloat},
    {25, "Min", "int Min(int x, int y)", &MinInt2},
    {26, "MinF", "float MinF(float x, float y)", &MinFloat2},
    {27, "Min3", "int Min3(int x, int y, int z)", &MinInt3},
    {28, "MinF3", "float MinF3(float x, float y, float z)", &MinFloat3},
    {29, "Min4", "int Min4(int x, int y, int z, int w)", &MinInt4},
    {30, "MinF4", "float MinF4(float x, float y, float z, float w)", &MinFloat4},
    {31, "Max", "int Max(int x, int y)", &MaxInt2},
    {32, "MaxF", "float MaxF(float x, float y)", &MaxFloat2},
    {33, "Max3", "int Max3(int x, int y, int z)", &MaxInt3},
    {34, "MaxF3", "float MaxF3(float x, float y, float z)", &MaxFloat3},
    {35, "Max4", "int Max4(int x, int y, int z, int w)", &MaxInt4},
    {36, "MaxF4", "float MaxF4(float x, float y, float z, float w)", &MaxFloat4},
    {37, "Clamp", "int Clamp(int value, int low, int high)", &ClampInt},
    {38, "ClampF", "float ClampF(float value, float low, float high)", &ClampFloat},
};

const ryn3vm::CLibraryTable kTable("Math", kFunctions);
// Pure computations: no handler reaches the machine.
const ryn3vm::CDirectHandlers kDirect(&MathDispatch, kTable, false, ryn3vm::MachineReach::kNever);

}  // namespace
}  // namespace mathlibrary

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
