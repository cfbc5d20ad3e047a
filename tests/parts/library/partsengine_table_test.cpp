// The generated table against its list, and sweeps over every function.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "parts/sprites/ll_parts.h"
#include "partsengine_fixture.h"

namespace partslibtest {
namespace {

// Holds the library's table of numbered functions against its per-number info, then calls
// functions by number and looks at the answer, the reference slots and the parts left in the
// scene. The list tests walk the table and the generated text, which ReadText loads byte for byte
// so that line endings count too. The sweeps build their calls from the declaration strings with
// ZeroFrame and compare the outcome with the info's result kind, default or control type. The
// remaining tests make chosen calls by hand: odd numbers, frames of a wrong length, converted
// arguments, and setters paired with their getters.
std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Maps the declared result kind to the type code a call's result carries. Void is 0, which stays
// apart from the -1 that a number outside the library answers. The switch has no default case, so
// a kind it does not name falls through to -1 and cannot pass for void.
int ResultCode(partsengine::EPartsResult result)
{
    switch (result) {
        case partsengine::EPartsResult::Void:
            return 0;
        case partsengine::EPartsResult::Int:
            return typecode::kInt;
        case partsengine::EPartsResult::Float:
            return typecode::kFloat;
        case partsengine::EPartsResult::Bool:
            return typecode::kBool;
        case partsengine::EPartsResult::String:
            return typecode::kString;
    }
    return -1;
}

TEST(PartsEngineList, EveryNumberOnceAndEveryRowBound)
{
    const ryn3vm::CLibraryTable& table = partsengine::PartsEngineLibrary();
    std::set<int> numbers;
    std::set<std::string> names;
    for (const ryn3vm::SLibraryFunction& entry : table.Functions()) {
        // The second member of insert's result is false when the value was already there, so a
        // duplicate is reported at the row that repeats it.
        EXPECT_TRUE(numbers.insert(entry.number).second) << entry.number;
        EXPECT_TRUE(names.insert(entry.name).second) << entry.name;
        EXPECT_NE(entry.handler, nullptr) << entry.number;
        const auto* info = partsengine::PartsEngineFunctionInfo(entry.number);
        // Stops the test here, since the next lines read through the pointer.
        ASSERT_NE(info, nullptr);
        EXPECT_FALSE(info->later) << entry.number << " " << entry.name << " still answers only its default";
        EXPECT_EQ(partsengine::PartsEngineResult(entry.number), info->result) << entry.number;
    }
    // 808 distinct integers whose smallest is 0 and largest is 807 leave no gap, so these three
    // checks together prove the numbers are exactly 0 to 807. The assertion also keeps begin and
    // rbegin off an empty set.
    ASSERT_EQ(numbers.size(), 808u);
    EXPECT_EQ(*numbers.begin(), 0);
    EXPECT_EQ(*numbers.rbegin(), 807);
    EXPECT_EQ(partsengine::PartsEngineFunctionInfo(808), nullptr);
    EXPECT_EQ(partsengine::PartsEngineFunctionInfo(-1), nullptr);
}

// Needs both directories in the environment. The assertions come before any string is built, as a
// std::string must not be made from a null pointer.
TEST(PartsEngineList, TheIndexAndTheAssemblerBlockAreTheBuildsOwn)
{
    const char* source = std::getenv("VEYRA_SOURCE_DIR");
    const char* binary = std::getenv("VEYRA_BINARY_DIR");
    ASSERT_NE(source, nullptr);
    ASSERT_NE(binary, nullptr);
    const std::string generated = std::string(binary) + "/src/parts/library/generated/";
    EXPECT_EQ(ReadText(std::string(source) + "/docs/partsengine.md"), ReadText(generated + "partsengine.md"))
        << "docs/partsengine.md is stale: copy it from " << generated;
    const std::string block = ReadText(generated + "partsengine.qasm");
    const std::string expected = partsengine::PartsEngineLibrary().AssemblerBlock();
    // The block's first line is left out of the comparison, and the rest may stand anywhere in the
    // generated file. Without a line feed, npos + 1 wraps to 0 and the whole block is searched
    // for.
    EXPECT_NE(block.find(expected.substr(expected.find('\n') + 1)), std::string::npos);
}

// Adds a frame builder to the fixture, so that a sweep can call functions of differing signatures
// without a hand-written argument list for each.
class PartsEngineSweep : public PartsEngineTest {
protected:
    // Arguments of the declared types: `number` first, zeros and empty texts
    // after it, references to slots holding 12345 (`slot` counts them).
    std::vector<ryn3vm::ScriptArgument> ZeroFrame(const std::string& declaration, int& slot, int number)
    {
        std::vector<ryn3vm::ScriptArgument> frame;
        const std::size_t open = declaration.find('(');
        // Takes the text between the parentheses and relies on the closing one being the last
        // character. For "int F(int a, bool b)" the size is 20 and open is 5, so 13 characters
        // from index 6 give "int a, bool b". An empty list gives no parameter and so an empty
        // frame.
        std::stringstream parameters(declaration.substr(open + 1, declaration.size() - open - 2));
        std::string parameter;
        while (std::getline(parameters, parameter, ',')) {
            // Splitting at the comma leaves a space before the second and later parameters, which
            // would defeat the prefix tests below.
            parameter.erase(0, parameter.find_first_not_of(' '));
            if (parameter.rfind("ref int", 0) == 0 || parameter.rfind("ref bool", 0) == 0) {
                Slot(slot) = 12345;
                // Index 4 is the first letter after "ref ", which tells int from bool. The slot
                // number moves on only after it is used, so the caller ends with the count of
                // slots handed out.
                frame.push_back(Ref(parameter[4] == 'i' ? typecode::kRefInt : typecode::kRefBool, slot++));
            } else if (parameter.rfind("ref float", 0) == 0) {
                Slot(slot) = 12345;
                frame.push_back(Ref(typecode::kRefFloat, slot++));
            } else if (parameter.rfind("ref string", 0) == 0) {
                frame.push_back(RefString(NewString("kept")));
            } else if (parameter.rfind("array", 0) == 0) {
                int page = -1;
                frame.push_back(IntArray(page, {7}));
            } else if (parameter.rfind("string", 0) == 0) {
                frame.push_back(String(""));
            } else if (parameter.rfind("float", 0) == 0) {
                frame.push_back(Float(0));
            } else if (parameter.rfind("bool", 0) == 0) {
                frame.push_back(Bool(false));
            } else {
                // Only an int in first place receives the number. An int further on gets 0, as
                // does a type that none of the branches above names.
                frame.push_back(Int(frame.empty() ? number : 0));
            }
        }
        return frame;
    }
};

// Every function with parts number 0 (and zeros, empty strings and
// references elsewhere): its declared type and default, no part made, no
// reference written.
TEST_F(PartsEngineSweep, NumberZeroGivesTheDefaultAndTouchesNothing)
{
    const std::size_t partsBefore = PartCount();
    for (const ryn3vm::SLibraryFunction& entry : partsengine::PartsEngineLibrary().Functions()) {
        const partsengine::SPartsFunctionInfo& info = *partsengine::PartsEngineFunctionInfo(entry.number);
        // Functions with another resolver are left out: the expectations below are about calls
        // that look up a part by their first argument.
        if (info.resolver != partsengine::EPartsResolver::Component &&
            info.resolver != partsengine::EPartsResolver::View &&
            info.resolver != partsengine::EPartsResolver::Sprite) {
            continue;
        }
        int slot = 0;
        std::vector<ryn3vm::ScriptArgument> frame = ZeroFrame(entry.declaration, slot, 0);
        const ryn3vm::ScriptValue result = RunFrame(entry.number, std::move(frame));
        // Ends the sweep on a mismatch, because the value is read below according to the declared
        // kind.
        ASSERT_EQ(result.type, ResultCode(info.result)) << entry.declaration;
        if (info.result == partsengine::EPartsResult::Int || info.result == partsengine::EPartsResult::Bool) {
            // The result is an unsigned word, so it is cast back to let a negative default match:
            // -1 is held as 0xFFFFFFFF.
            EXPECT_EQ(static_cast<std::int32_t>(result.value), info.defaultInt) << entry.declaration;
        } else if (info.result == partsengine::EPartsResult::Float) {
            float value;
            // The word holds the float's bits, and a cast would convert them as an integer: 1.0f
            // would read as 1065353216.
            std::memcpy(&value, &result.value, sizeof value);
            EXPECT_EQ(value, info.defaultFloat) << entry.declaration;
        } else if (info.result == partsengine::EPartsResult::String) {
            EXPECT_EQ(TextOf(result), info.defaultString) << entry.declaration;
        }
        for (int i = 0; i < slot; ++i) {
            EXPECT_EQ(Slot(i), 12345) << entry.declaration << " wrote reference " << i;
        }
        EXPECT_EQ(PartCount(), partsBefore) << entry.declaration;
    }
}

// Every bound function of a control makes the part it names that control,
// whatever the part was before (here a plain part, the type of first use).
// Real low-level parts: some controls draw their text members at once.
TEST_F(PartsEngineSweep, TypedFunctionsTurnAPartOfAnotherTypeIntoTheirs)
{
    // Kept so that the fixture's factory can be put back at the end of the test.
    const partsengine::LLPartsFactory recording = partsengine::GetLLPartsFactory();
    partsengine::InstallLLPartsFactory();
    for (const ryn3vm::SLibraryFunction& entry : partsengine::PartsEngineLibrary().Functions()) {
        const partsengine::SPartsFunctionInfo& info = *partsengine::PartsEngineFunctionInfo(entry.number);
        if (info.resolver != partsengine::EPartsResolver::View || info.later) {
            continue;
        }
        // Part 9 still has the control type the previous round gave it, so these two calls must
        // bring it back to a plain part. The assertion after them makes sure the type differs
        // beforehand; otherwise the final check would pass without any conversion.
        Run(0, Int(9));
        Run(80, Int(9));
        ASSERT_NE(Engine().MainScene().FindComponent(9)->GetPartsType(1), info.type);
        int slot = 0;
        RunFrame(entry.number, ZeroFrame(entry.declaration, slot, 9));
        const auto part = Engine().MainScene().FindComponent(9);
        ASSERT_TRUE(part) << entry.declaration;
        EXPECT_EQ(part->GetPartsType(1), info.type) << entry.declaration;
    }
    // The engine is dropped while the real factory is still installed, and only then is the saved
    // factory restored.
    partsengine::SetGUIEngine(nullptr);
    partsengine::SetLLPartsFactory(recording);
}

TEST_F(PartsEngineSweep, NumbersOutsideTheLibraryAnswerNone)
{
    // Covers one past the end, one before the start, a large positive number and the smallest int.
    // The last is written as a subtraction because 2147483648 does not fit an int before the minus
    // sign is applied.
    for (int number : {808, -1, 1 << 30, -2147483647 - 1}) {
        EXPECT_EQ(Run(number, Int(1)).type, -1) << number;
    }
}

// A call made as declared answers alike into an empty result, into one that
// still holds a value and with no result at all (the handler still runs).
TEST_F(PartsEngineSweep, ACallAnswersAlikeWhateverTheResultHeld)
{
    Run(101, Int(5), Bool(true));  // SetShow
    std::vector<ryn3vm::ScriptArgument> frame;
    frame.push_back(Int(5));
    ryn3vm::ScriptValue empty;
    // The dispatcher hands back the pointer it was given, which is null for the call without a
    // result below.
    EXPECT_EQ(partsengine::PartsEngineDispatch(&empty, 102, &frame), &empty);  // GetShow
    EXPECT_EQ(empty.type, typecode::kBool);
    EXPECT_EQ(empty.value, 1u);
    std::vector<ryn3vm::ScriptArgument> again;
    again.push_back(Int(5));
    const ryn3vm::ScriptValue held = RunFrame(102, std::move(again));
    EXPECT_EQ(held.type, typecode::kBool);
    EXPECT_EQ(held.value, 1u);
    std::vector<ryn3vm::ScriptArgument> hide;
    hide.push_back(Int(5));
    hide.push_back(Bool(false));
    EXPECT_EQ(partsengine::PartsEngineDispatch(nullptr, 101, &hide), nullptr);
    // With no result to look at, the hidden part is the evidence that the handler ran.
    EXPECT_FALSE(Engine().MainScene().FindComponent(5)->Model().shown);
}

// A frame of another length than the declaration is a program built against
// another list: the default, and nothing read or made.
TEST_F(PartsEngineSweep, FramesOfAnotherLengthGiveTheDefault)
{
    const std::size_t partsBefore = PartCount();
    EXPECT_EQ(Run(80).type, typecode::kFloat);                 // GetPosX() short
    EXPECT_EQ(Run(110, Int(5), Int(6)).type, typecode::kInt);  // GetAlpha(n, extra)
    EXPECT_EQ(Run(110, Int(5), Int(6)).value, 0u);
    // The default is the function's own and not a blanket zero: GetAlpha gave 0 for the same
    // mistake, this one gives 1.
    EXPECT_EQ(Run(97, Int(5), Int(6)).value, 1u);  // GetOriginMode default 1
    EXPECT_EQ(Run(109, Int(5)).type, 0);           // SetAlpha(n) short
    EXPECT_EQ(PartCount(), partsBefore);
    Slot(0) = 77;
    // The one reference passed has the right type, yet it keeps 77, because the length is judged
    // before anything is written.
    Run(98, Int(5), Ref(typecode::kRefInt, 0));  // GetSize short
    EXPECT_EQ(Slot(0), 77);
    EXPECT_EQ(PartCount(), partsBefore);
}

// Plain values of another type are converted by the reader; a reference of
// another type is left unwritten.
TEST_F(PartsEngineSweep, OtherPlainTypesAreConvertedAndOtherReferencesUnwritten)
{
    // The texts become part number 5 and x 12.5, and the int serves as the float y.
    Run(78, String("5"), String("12.5"), Int(3));
    EXPECT_FLOAT_EQ(Engine().MainScene().FindComponent(5)->Model().posX, 12.5f);
    Run(101, Float(5.0f), Int(0));
    EXPECT_FALSE(Engine().MainScene().FindComponent(5)->Model().shown);
    Slot(0) = 99;
    Slot(1) = 99;
    // The first reference has the wrong type and keeps its 99, while the second is still written:
    // one mismatch does not cancel the rest of the call.
    Run(83, Int(5), Ref(typecode::kRefInt, 0), Ref(typecode::kRefFloat, 1));
    EXPECT_EQ(Slot(0), 99);
    EXPECT_NE(Slot(1), 99);
}

// One setter and getter pair by function number. Floats carry the values for all three kinds,
// which is exact for the small integers used here.
struct SAccessorCase {
    int set;
    int get;
    // Argument given and value read back.
    float given;
    // Differs from the given value where the setter clamps or cuts, such as 300 read back as 255.
    float expected;
    // Tested before isBool, so isBool counts only when this is false. With both false the value is
    // an int.
    bool isFloat;
    bool isBool;
};

class PartsEngineAccessors : public PartsEngineTest, public ::testing::WithParamInterface<SAccessorCase> {};

TEST_P(PartsEngineAccessors, SetterAndGetterMeet)
{
    const SAccessorCase& c = GetParam();
    // Moved into the call below, so the repeat further down has to build its own copy.
    ryn3vm::ScriptArgument value = c.isFloat  ? Float(c.given)
                                   : c.isBool ? Bool(c.given != 0)
                                              : Int(static_cast<int>(c.given));
    Run(c.set, Int(7), std::move(value));
    const ryn3vm::ScriptValue read = Run(c.get, Int(7));
    if (c.isFloat) {
        EXPECT_FLOAT_EQ(FloatOf(read), c.expected);
    } else if (c.isBool) {
        EXPECT_EQ(BoolOf(read), c.expected != 0);
    } else {
        EXPECT_EQ(IntOf(read), static_cast<int>(c.expected));
    }
    // Repeating the setter changes nothing.
    ryn3vm::ScriptArgument again = c.isFloat  ? Float(c.given)
                                   : c.isBool ? Bool(c.given != 0)
                                              : Int(static_cast<int>(c.given));
    Run(c.set, Int(7), std::move(again));
    const ryn3vm::ScriptValue second = Run(c.get, Int(7));
    // Compares the raw words, so a float must come back with the same bits.
    EXPECT_EQ(second.value, read.value);
}

// The given values tell clamping from keeping the low byte. Clamped, 300 gives 255 and -5 gives 0.
// With the low byte kept, 0x107 gives 7 where a clamp would give 255, and -1 gives 255 where a
// clamp would give 0.
INSTANTIATE_TEST_SUITE_P(Model, PartsEngineAccessors,
                         ::testing::Values(SAccessorCase{79, 82, -40, -40, false, false},       // plain int
                                           SAccessorCase{109, 110, 300, 255, false, false},     // clamped
                                           SAccessorCase{109, 110, -5, 0, false, false},        //
                                           SAccessorCase{121, 122, 0x1FF, 0xFF, false, false},  // low byte
                                           SAccessorCase{96, 97, 0x107, 7, false, false},       //
                                           SAccessorCase{185, 186, -1, 255, false, false},      //
                                           SAccessorCase{101, 102, 0, 0, false, true},          // bool
                                           SAccessorCase{201, 202, 1, 1, false, true},  // bool held in a byte
                                           SAccessorCase{209, 210, 0, 0, false, true},  //
                                           SAccessorCase{123, 125, 2.5f, 2.5f, true, false},  // float
                                           SAccessorCase{127, 130, -0.5f, -0.5f, true, false},
                                           SAccessorCase{153, 155, -3, -3, false,
                                                         false}));  // link numbers, negative kept

TEST_F(PartsEngineSweep, ColourTriplesAreClampedEach)
{
    // One value below the range, one inside and one above, so each channel shows its own
    // treatment: 0, 128 and 255.
    Run(111, Int(3), Int(-1), Int(128), Int(999));
    EXPECT_EQ(IntOf(Run(112, Int(3))), 0);
    EXPECT_EQ(IntOf(Run(113, Int(3))), 128);
    EXPECT_EQ(IntOf(Run(114, Int(3))), 255);
    // 256 must give 255. Keeping the low byte would turn it into 0, and -7 into 249.
    Run(117, Int(3), Int(256), Int(0), Int(-7));
    EXPECT_EQ(IntOf(Run(118, Int(3))), 255);
    EXPECT_EQ(IntOf(Run(120, Int(3))), 0);
}

}  // namespace
}  // namespace partslibtest
