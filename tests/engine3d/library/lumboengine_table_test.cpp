// The generated table against its list, and sweeps over every function: what
// a plug-in or instance that names nothing, and a frame that does not match
// the declaration, give.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "lumboengine_fixture.h"

namespace lumbolibtest {
namespace {

using lumboengine::ELumboResolver;
using lumboengine::ELumboResult;

// Opened in binary so that line endings are compared byte for byte. A file that cannot be opened
// gives an empty string, not an error.
std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The parameter kinds of a declaration: "int", "ref float", "array<int>", ...
std::vector<std::string> ParameterKinds(const std::string& declaration)
{
    // For "array<string> ListMotions(string folder)" the text between the brackets is "string
    // folder", which gives the one kind "string".
    const std::size_t open = declaration.find('(');
    const std::string inside = declaration.substr(open + 1, declaration.rfind(')') - open - 1);
    std::vector<std::string> kinds;
    std::istringstream in(inside);
    std::string parameter;
    // With nothing between the brackets the first read fails at once, so a function without
    // parameters gives an empty list.
    while (std::getline(in, parameter, ',')) {
        parameter.erase(0, parameter.find_first_not_of(' '));
        // The cut is at the last space, since a kind can hold a space itself: "ref float x" gives
        // "ref float". The space left after a comma has to be gone by then, or the kind would not
        // match the names Frame compares with.
        kinds.push_back(parameter.substr(0, parameter.rfind(' ')));
    }
    return kinds;
}

TEST(LumboEngineLibraryList, EveryNumberOnceWithItsName)
{
    const ryn3vm::CLibraryTable& table = lumboengine::LumboEngineLibrary();
    std::set<int> numbers;
    std::set<std::string> names;
    for (const ryn3vm::SLibraryFunction& entry : table.Functions()) {
        // The insert reports false for a value already in the set, so a repeated number or name
        // fails here and is printed.
        EXPECT_TRUE(numbers.insert(entry.number).second) << entry.number;
        EXPECT_TRUE(names.insert(entry.name).second) << entry.name;
        EXPECT_NE(entry.handler, nullptr) << entry.number;
        EXPECT_FALSE(lumboengine::LumboEngineFunctionInfo(entry.number)->later)
            << entry.number << " " << entry.name << " still answers only its default";
    }
    // Together with the largest number being 247, 248 distinct numbers leave no gap in 0 to 247 as
    // long as none is negative. This stops the test on a wrong count, so the set is not empty when
    // its last element is read below.
    ASSERT_EQ(numbers.size(), 248u);
    EXPECT_EQ(*numbers.rbegin(), 247);
    EXPECT_STREQ(table.Find(0)->name, "GetPluginCount");
    EXPECT_STREQ(table.Find(136)->name, "SetCameraYaw");
    EXPECT_STREQ(table.Find(247)->name, "ExportInstanceFbx");
    EXPECT_STREQ(table.Find(4)->declaration, "array<string> ListMotions(string folder)");
    EXPECT_EQ(lumboengine::LumboEngineFunctionInfo(248), nullptr);
    EXPECT_EQ(lumboengine::LumboEngineFunctionInfo(-1), nullptr);
}

TEST(LumboEngineLibraryList, TheIndexAndTheAssemblerBlockAreTheBuildsOwn)
{
    const char* source = std::getenv("VEYRA_SOURCE_DIR");
    const char* binary = std::getenv("VEYRA_BINARY_DIR");
    // Building a std::string from a null pointer is undefined, so the test has to stop here when a
    // variable is not set.
    ASSERT_NE(source, nullptr);
    ASSERT_NE(binary, nullptr);
    const std::string generated = std::string(binary) + "/src/engine3d/library/generated/";
    EXPECT_EQ(ReadText(std::string(source) + "/docs/lumboengine.md"), ReadText(generated + "lumboengine.md"))
        << "docs/lumboengine.md is stale: copy it from " << generated;
    const std::string block = ReadText(generated + "lumboengine.qasm");
    const std::string expected = lumboengine::LumboEngineLibrary().AssemblerBlock();
    // The first line of the expected block is left out of the comparison. The rest may stand
    // anywhere in the generated file, but must appear there unbroken.
    EXPECT_NE(block.find(expected.substr(expected.find('\n') + 1)), std::string::npos);
}

// Runs one function number at a time: Frame builds the arguments, RunFrame calls the function,
// ExpectDefault checks the result and ExpectRefsUntouched the references. The last relies on what
// Frame stored in slots_ and stringPages_, so it has to follow the Frame call it checks, before
// another one replaces the slot count.
class LumboEngineLibrarySweep : public LumboEngineLibraryTest {
protected:
    // A frame of the declared kinds: P and I first, zeros, empty texts and
    // arrays after them, references to slots holding -7.
    std::vector<ryn3vm::ScriptArgument> Frame(int number, int plugin, int instance)
    {
        const auto kinds = ParameterKinds(lumboengine::LumboEngineLibrary().Find(number)->declaration);
        const auto* info = lumboengine::LumboEngineFunctionInfo(number);
        // Only these two resolvers get the caller's plug-in number first, and only Instance also
        // gets the instance number second. For other functions a leading int is a plain 0.
        const bool leading =
            info->resolver == ELumboResolver::Plugin || info->resolver == ELumboResolver::Instance;
        std::vector<ryn3vm::ScriptArgument> frame;
        // Float, int and bool references share this counter, so each gets a slot of its own: a
        // "ref float" followed by a "ref int" takes slots 0 and 1.
        int slot = 0;
        for (std::size_t i = 0; i < kinds.size(); ++i) {
            const std::string& kind = kinds[i];
            if (leading && i == 0) {
                frame.push_back(Int(plugin));
            } else if (leading && i == 1 && info->resolver == ELumboResolver::Instance) {
                frame.push_back(Int(instance));
            } else if (kind == "int") {
                frame.push_back(Int(0));
            } else if (kind == "float") {
                frame.push_back(Float(0.0f));
            } else if (kind == "bool") {
                frame.push_back(Bool(false));
            } else if (kind == "string") {
                frame.push_back(String(""));
            } else if (kind == "ref float") {
                frame.push_back(RefF(slot++));
            } else if (kind == "ref int" || kind == "ref bool") {
                frame.push_back(RefI(slot++));
            } else if (kind == "ref string") {
                frame.push_back(RefString(NewString("unchanged")));
                // String references take a page and no numbered slot, so the page is kept for the
                // check after the call.
                stringPages_.push_back(frame.back().page);
            } else if (kind == "array<int>") {
                frame.push_back(IntArray({5}));
            } else if (kind == "array<float>") {
                frame.push_back(FloatArray({5.0f}));
            } else if (kind == "array<string>") {
                frame.push_back(Names({"a"}));
            } else {
                // Nothing is pushed for an unknown kind, which would leave the frame shorter than
                // the declaration; the failure names the kind to add above.
                ADD_FAILURE() << number << ": unknown kind " << kind;
            }
        }
        slots_ = slot;
        return frame;
    }

    void ExpectDefault(int number, const ryn3vm::ScriptValue& value)
    {
        const ryn3vm::ScriptValue expected = lumboengine::LumboEngineDefault(number);
        const auto* info = lumboengine::LumboEngineFunctionInfo(number);
        EXPECT_EQ(value.type, expected.type) << number;
        // Texts and text arrays are compared by content, which must be empty. Other results are
        // compared by value, and a function without a result by its type alone.
        if (info->result == ELumboResult::String) {
            EXPECT_EQ(TextOf(value), "") << number;
        } else if (info->result == ELumboResult::StringArray) {
            EXPECT_EQ(Texts(value.page), std::vector<std::string>{}) << number;
        } else if (info->result != ELumboResult::Void) {
            EXPECT_EQ(value.value, expected.value) << number;
        }
    }

    void ExpectRefsUntouched(int number)
    {
        for (int i = 0; i < slots_; ++i) {
            // Which slots were passed as floats is not recorded, so a slot passes when it reads as
            // -7 either way.
            EXPECT_EQ(Slot(i) == -7 || SlotFloat(i) == -7.0f, true) << number << " wrote reference " << i;
        }
        for (int page : stringPages_) {
            EXPECT_EQ(TextOfPage(page), "unchanged") << number;
        }
        // Frame appends to this list, so without clearing it the pages of earlier functions would
        // be checked again under the wrong number.
        stringPages_.clear();
    }

    int slots_ = 0;
    std::vector<int> stringPages_;
};

TEST_F(LumboEngineLibrarySweep, AnInvalidPluginGivesTheFailureValueAndWritesNoReference)
{
    ASSERT_EQ(app_->CreatePlugin(), 0);
    // Function 7 adds an instance and returns its number. Instance 0 therefore exists, and the
    // plug-in number is the only thing wrong in the frames below.
    ASSERT_EQ(RunInt(7, Int(0)), 0);
    for (int number = 0; number < lumboengine::kLumboEngineFunctionCount; ++number) {
        const auto* info = lumboengine::LumboEngineFunctionInfo(number);
        if (info->resolver != ELumboResolver::Plugin && info->resolver != ELumboResolver::Instance) {
            continue;
        }
        // Below the range, one past the only plug-in, and far outside.
        for (int plugin : {-1, 1, 1000}) {
            ExpectDefault(number, RunFrame(number, Frame(number, plugin, 0)));
            ExpectRefsUntouched(number);
        }
    }
    EXPECT_NE(Instance(0), nullptr) << "nothing deleted the instance";
}

TEST_F(LumboEngineLibrarySweep, AnInstanceThatIsNotThereGivesTheFailureValue)
{
    ASSERT_EQ(app_->CreatePlugin(), 0);
    ASSERT_EQ(RunInt(7, Int(0)), 0);
    ASSERT_EQ(RunInt(7, Int(0)), 1);
    // Instance 1 is taken away again while 0 stays. The sweep thus covers a number that was once
    // in use (1) as well as one not yet given out (2).
    ASSERT_TRUE(RunBool(8, Int(0), Int(1)));
    for (int number = 0; number < lumboengine::kLumboEngineFunctionCount; ++number) {
        if (lumboengine::LumboEngineFunctionInfo(number)->resolver != ELumboResolver::Instance) {
            continue;
        }
        for (int instance : {-1, 1, 2, 1000}) {
            ExpectDefault(number, RunFrame(number, Frame(number, 0, instance)));
            ExpectRefsUntouched(number);
        }
    }
}

TEST_F(LumboEngineLibrarySweep, AFrameOneArgumentShortGivesTheFailureValueWithoutReadingIt)
{
    ASSERT_EQ(app_->CreatePlugin(), 0);
    ASSERT_EQ(RunInt(7, Int(0)), 0);
    for (int number = 0; number < lumboengine::kLumboEngineFunctionCount; ++number) {
        // Plug-in 0 and instance 0 both exist, so a failure value can only come from the argument
        // count.
        std::vector<ryn3vm::ScriptArgument> frame = Frame(number, 0, 0);
        if (frame.empty()) {
            // One too many for a function without arguments.
            frame.push_back(Int(0));
        } else {
            frame.pop_back();
        }
        ExpectDefault(number, RunFrame(number, std::move(frame)));
    }
    // Function 7 would add an instance if it ran on its short frame, so a slot count still at 1
    // shows that it did not.
    EXPECT_EQ(app_->GetPlugin(0)->GetScene().GetInstances()->GetSlotCount(), 1u);
}

TEST_F(LumboEngineLibrarySweep, NumbersOutsideTheListGiveTheEmptyValue)
{
    // 248 is the first number past the list. Each is called with and without arguments, since the
    // answer must not depend on the frame.
    for (int number : {248, -1, 1000}) {
        EXPECT_EQ(Run(number).type, -1) << number;
        EXPECT_EQ(Run(number, Int(0), Int(0)).type, -1) << number;
    }
}

TEST_F(LumboEngineLibrarySweep, GetColorSetting174HasNoResultWhetherOrNotThePluginExists)
{
    ASSERT_EQ(app_->CreatePlugin(), 0);
    for (int plugin : {0, -1}) {
        // Type 0 marks a listed function without a result, as opposed to the -1 of an unknown
        // number, and an invalid plug-in must not change it.
        EXPECT_EQ(Run(174, Int(plugin), RefF(0), RefF(1), RefF(2)).type, 0) << plugin;
    }
}

}  // namespace
}  // namespace lumbolibtest
