// The handlers the library also offers from the machine's words: each word form
// answers and leaves the parts as the function's frame form does, for missing
// numbers, parts made on first use, parts of another type and parts in another
// bucket than the last one asked for.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

#include "parts/controls/button_view.h"
#include "parts/controls/gui_control_view.h"
#include "parts/core/draw_transform.h"
#include "parts/core/gui_component.h"
#include "parts/core/gui_engine.h"
#include "parts/core/gui_model.h"
#include "parts/core/parts_types.h"
#include "parts/core/projection.h"
#include "parts/library/partsengine_control_support.h"
#include "parts/library/partsengine_library.h"
#include "support/recording_parts_sprites.h"
#include "vm/library_table.h"
#include "vm/type_codes.h"

namespace partslibtest {
namespace {

namespace typecode = ryn3vm::typecode;

// Every word of a part's common model, floats by their bits, as "name value" lines.
std::string ModelWords(const partsengine::CGUIModel& m)
{
    std::ostringstream out;
    const auto put = [&](const char* name, auto value) {
        if constexpr (std::is_same_v<decltype(value), float>) {
            out << name << " " << std::hex << std::bit_cast<std::uint32_t>(value) << std::dec << "\n";
        } else {
            out << name << " " << static_cast<std::int64_t>(value) << "\n";
        }
    };
    const auto putAll = [&](const char* name, const auto& values) {
        for (const auto value : values) {
            put(name, value);
        }
    };
    put("valueA", m.valueA), put("valueB", m.valueB), put("enabled", m.enabled);
    put("saveFlag", m.saveFlag), put("stateLock", m.stateLock), put("posX", m.posX), put("posY", m.posY);
    put("z", m.z), put("originX", m.originX), put("originY", m.originY), put("originMode", m.originMode);
    put("flipVertical", m.flipVertical), put("flipHorizontal", m.flipHorizontal), put("shown", m.shown);
    put("shownInEditor", m.shownInEditor), put("followsMessageWindowShown", m.followsMessageWindowShown);
    put("followsMessageWindowEffect", m.followsMessageWindowEffect), put("alpha", m.alpha);
    put("alphaRate", m.alphaRate), putAll("add", m.add), put("subtractMode", m.subtractMode);
    putAll("multiply", m.multiply), put("drawFilter", m.drawFilter), put("scaleX", m.scaleX);
    put("scaleY", m.scaleY), putAll("rotation", m.rotation), putAll("displayArea", m.displayArea);
    put("clipOn", m.clipOn), putAll("clip", m.clip), putAll("margin", m.margin);
    put("alphaClipper", m.alphaClipper), put("followsOnCursor", m.followsOnCursor);
    put("followsScrollX", m.followsScrollX), put("followsScrollY", m.followsScrollY);
    put("followsScrollAlpha", m.followsScrollAlpha), put("followsCheckBox", m.followsCheckBox);
    put("textureFiltering", m.textureFiltering), put("textureAddressing", m.textureAddressing);
    put("mipmap", m.mipmap), put("parentNumber", m.parentNumber), putAll("children", m.children);
    put("clickAllowed", m.clickAllowed), put("onCursorTransparent", m.onCursorTransparent);
    put("drag", m.drag), put("swipe", m.swipe), put("updateGazePoint", m.updateGazePoint);
    putAll("anchor", m.anchor), put("pixelHitTest", m.pixelHitTest), put("positionAsRate", m.positionAsRate);
    put("updateLock", m.updateLock), put("wheelEnabled", m.wheelEnabled);
    put("textureSuspend", m.textureSuspend), put("speedUpEnabled", m.speedUpEnabled);
    out << "comment " << m.comment << "\n";
    return out.str();
}

// What a call leaves of a part: whether it is there, its type, its common
// model, and a button's enabled flag.
struct SPartState {
    bool exists = false;
    std::int32_t type = -2;
    std::string model;
    int enabled = -1;

    bool operator==(const SPartState&) const = default;
};

std::ostream& operator<<(std::ostream& out, const SPartState& s)
{
    return out << "{exists " << s.exists << ", type " << s.type << ", enabled " << s.enabled << ", model\n"
               << s.model << "}";
}

SPartState StateOf(std::int32_t number)
{
    SPartState state;
    const auto part = partsengine::FindComponent(number);
    if (!part) {
        return state;
    }
    state.exists = true;
    state.type = part->GetPartsType(1);
    state.model = ModelWords(part->Model());
    if (auto* button = dynamic_cast<partsengine::CGUIButtonView*>(part->GetView())) {
        state.enabled = button->Model().enabled ? 1 : 0;
    }
    return state;
}

std::size_t PartCount()
{
    std::size_t count = 0;
    partsengine::GetGUIEngine()->MainScene().ForEachComponent([&](partsengine::CGUIComponent&) { ++count; });
    return count;
}

// Parts 5 (hidden, moved), 6 (a disabled button), 7 (a check box) and 25001 (a
// button in another bucket, asked for last, so that the others are found past
// the last bucket); 8 is not made.
void MakeParts()
{
    const auto plain = partsengine::GetComponent(5);
    // Values of its own in the fields that have a getter: a byte and a number
    // where a bool is read, a negative number, a float of its own.
    partsengine::CGUIModel& model = plain->Model();
    model.shown = false;
    model.posX = 4.0f;
    model.enabled = false;
    model.saveFlag = false;
    model.stateLock = true;
    model.z = -12;
    model.originMode = 200;
    model.flipVertical = true;
    model.shownInEditor = false;
    model.followsMessageWindowShown = true;
    model.alpha = 77;
    model.add[0] = 9;
    model.add[2] = 255;
    model.multiply[1] = 0;
    model.drawFilter = 3;
    model.scaleX = -2.5f;
    model.scaleY = 0.0f;  // A -0.0 equals it and leaves it.
    model.rotation[1] = 0.125f;
    model.rotation[2] = -90.0f;
    model.clipOn = true;
    model.clip[0] = -5;
    model.clip[3] = 640;
    model.margin[1] = 7;
    model.alphaClipper = 33;
    model.followsScrollY = -1;
    model.followsCheckBox = 65536;
    model.textureFiltering = 0;
    model.textureAddressing = 2;
    model.drag = true;
    model.swipe = 255;
    model.anchor[2] = true;
    model.positionAsRate = true;
    model.updateLock = 2;
    model.speedUpEnabled = false;
    const auto button = partsengine::GetComponent(6);
    button->SetType(partsengine::kControlButton, 1);
    dynamic_cast<partsengine::CGUIButtonView*>(button->GetView())->Model().enabled = false;
    partsengine::GetComponent(7)->SetType(partsengine::kControlCheckBox, 1);
    partsengine::GetComponent(25001)->SetType(partsengine::kControlButton, 1);
}

struct SOutcome {
    std::int32_t resultType = -1;
    std::uint32_t result = 0;
    SPartState part;
    std::size_t parts = 0;
};

class PartsEngineWordForms : public ::testing::Test {
protected:
    void SetUp() override
    {
        partsengine::SetPartsScreenSize(1280, 720);
        partsengine::CreateDefaultProjection(1280, 720);
        partsengine::InstallControlViews();
    }
    void TearDown() override
    {
        partsengine::SetGUIEngine(nullptr);
        partsengine::SetControlViewFactory(nullptr);
        partsengine::SetPartsScreenSize(0, 0);
    }

    // A fresh engine with the parts made, one call through `call`, and what it left.
    static SOutcome Run(std::int32_t number, const std::function<std::int32_t(std::uint32_t&)>& call)
    {
        partsengine::SetGUIEngine(std::make_unique<partsengine::CGUIEngine>());
        MakeParts();
        SOutcome outcome;
        outcome.resultType = call(outcome.result);
        outcome.part = StateOf(number);
        outcome.parts = PartCount();
        return outcome;
    }

    partstest::CRecordingPartsScope sprites_;
};

// The result and argument types a declaration names, result first.
std::vector<int> DeclaredTypes(const std::string& declaration)
{
    const auto type = [](const std::string& spelled) {
        return spelled == "int"     ? typecode::kInt
               : spelled == "float" ? typecode::kFloat
               : spelled == "bool"  ? typecode::kBool
               : spelled == "void"  ? typecode::kVoid
                                    : -1;
    };
    std::vector<int> types = {type(declaration.substr(0, declaration.find(' ')))};
    const std::size_t open = declaration.find('(');
    std::istringstream list(declaration.substr(open + 1, declaration.rfind(')') - open - 1));
    std::string parameter;
    while (std::getline(list, parameter, ',')) {
        std::istringstream words(parameter);
        std::string spelled;
        words >> spelled;
        types.push_back(type(spelled));
    }
    return types;
}

// The values after the part's number, as words, and the types the program
// passes them as (each one the frame reads as the word form reads the word).
struct SArguments {
    const char* name;
    std::int32_t intWord;
    float floatValue;
    std::int32_t boolWord;
    int intProgramType;
    int boolProgramType;
};

const SArguments kArgumentSets[] = {
    {"as declared", 300, 12.5f, 1, typecode::kInt, typecode::kBool},
    {"negative, bools as ints", -7, -3.0f, 256, typecode::kEnum, typecode::kInt},
    {"zero, a bool of 2", 0, -0.0f, 2, typecode::kInt, typecode::kBool},
    {"past a byte", 0x1FF, std::bit_cast<float>(0x7FC00001u), 0, typecode::kEnum, typecode::kEnum},
};

TEST_F(PartsEngineWordForms, EachWordFormAnswersAndLeavesThePartsAsItsFrameForm)
{
    const std::int32_t numbers[] = {0, -3, 5, 6, 7, 8, 25001};
    for (const ryn3vm::SLibraryFunction& row : partsengine::PartsEngineLibrary().Functions()) {
        if (row.words == nullptr) {
            continue;
        }
        const ryn3vm::SWordHandler& words = *row.words;
        SCOPED_TRACE(row.declaration);
        std::vector<int> types = {words.resultType};
        types.insert(types.end(), words.argumentTypes, words.argumentTypes + words.argumentCount);
        EXPECT_EQ(types, DeclaredTypes(row.declaration));
        EXPECT_EQ(words.reach, ryn3vm::MachineReach::kNever);
        ASSERT_GE(words.argumentCount, 1);
        ASSERT_EQ(words.argumentTypes[0], typecode::kInt) << "the part's number";

        for (const SArguments& set : kArgumentSets) {
            SCOPED_TRACE(set.name);
            // The part's number, then the set's values, each one apart from the one before.
            std::vector<std::int32_t> stack = {0};
            std::vector<int> programTypes = {typecode::kInt};
            for (std::size_t i = 1; i < words.argumentCount; ++i) {
                const auto step = static_cast<std::int32_t>(i - 1);
                switch (words.argumentTypes[i]) {
                    case typecode::kFloat:
                        stack.push_back(
                            std::bit_cast<std::int32_t>(set.floatValue - 15.5f * static_cast<float>(step)));
                        programTypes.push_back(typecode::kFloat);
                        break;
                    case typecode::kBool:
                        stack.push_back(step % 2 == 0 ? set.boolWord : 1 - set.boolWord % 2);
                        programTypes.push_back(set.boolProgramType);
                        break;
                    default:
                        stack.push_back(set.intWord + step);
                        programTypes.push_back(set.intProgramType);
                        break;
                }
            }
            for (const std::int32_t number : numbers) {
                stack[0] = number;
                const SOutcome byFrame = Run(number, [&](std::uint32_t& result) {
                    std::vector<ryn3vm::ScriptArgument> frame(stack.size());
                    for (std::size_t i = 0; i < stack.size(); ++i) {
                        frame[i].descriptor = ryn3vm::CObjType(programTypes[i]);
                        frame[i].value = static_cast<std::uint32_t>(stack[i]);
                    }
                    const ryn3vm::ScriptValue value = row.handler(
                        ryn3vm::CCallFrame(partsengine::PartsEngineLibrary(), row.number, &frame));
                    result = value.value;
                    return value.type;
                });
                const SOutcome byWords = Run(number, [&](std::uint32_t& result) {
                    result = words.handler(stack.data());
                    return static_cast<std::int32_t>(words.resultType);
                });
                EXPECT_EQ(byWords.resultType, byFrame.resultType) << "part " << number;
                if (words.resultType != typecode::kVoid) {
                    EXPECT_EQ(byWords.result, byFrame.result) << "part " << number;
                }
                EXPECT_EQ(byWords.part, byFrame.part) << "part " << number;
                EXPECT_EQ(byWords.parts, byFrame.parts) << "part " << number;
            }
            if (words.argumentCount == 1) {
                break;  // Only the part's number: the other sets would call it alike.
            }
        }
    }
}

// A button of a class of its own, made for the button type instead of the plain one.
class CTestButtonView : public partsengine::CGUIButtonView {
public:
    using CGUIButtonView::CGUIButtonView;
};

partsengine::CGUIView* MakeTestButton(partsengine::CGUIComponent& owner)
{
    return new CTestButtonView(owner);
}

// The exact class is taken at once; a class derived from it, another class and no
// view are answered as dynamic_cast answers them.
TEST_F(PartsEngineWordForms, AViewIsTakenAsAControlsClassAsDynamicCastTakesIt)
{
    partsengine::SetGUIEngine(std::make_unique<partsengine::CGUIEngine>());
    partsengine::GetComponent(5)->SetType(partsengine::kControlButton, 1);
    partsengine::GetComponent(6)->SetType(partsengine::kControlCheckBox, 1);
    partsengine::SetControlViewMaker(partsengine::kControlButton, &MakeTestButton);
    partsengine::InstallControlViewTable();
    partsengine::GetComponent(7)->SetType(partsengine::kControlButton, 1);
    for (const std::int32_t number : {5, 6, 7, 8}) {
        partsengine::CGUIView* view = partsengine::GetComponent(number)->GetView();
        EXPECT_EQ(partsengine::library::ViewAs<partsengine::CGUIButtonView>(view),
                  dynamic_cast<partsengine::CGUIButtonView*>(view))
            << "part " << number;
        EXPECT_EQ(partsengine::library::ViewAs<CTestButtonView>(view), dynamic_cast<CTestButtonView*>(view))
            << "part " << number;
    }
    EXPECT_NE(dynamic_cast<CTestButtonView*>(partsengine::GetComponent(7)->GetView()), nullptr);
}

// The machine runs a word form in place only where the handler never reaches it:
// those the library offers, and no other of its handlers.
TEST_F(PartsEngineWordForms, OnlyTheOfferedHandlersRunInPlace)
{
    constexpr auto kMay = ryn3vm::MachineReach::kMay;
    constexpr auto kNever = ryn3vm::MachineReach::kNever;
    struct Case {
        int function;
        std::size_t count;
        bool words;
        ryn3vm::MachineReach reach;
    };
    const Case cases[] = {
        {78, 3, true, kNever},   // SetPos, marked fn:words
        {213, 1, true, kNever},  // ButtonGetEnabled, marked fn:words
        {102, 1, true, kNever},  // GetShow, get:
        {82, 1, true, kNever},   // GetZ, get: of an int
        {202, 1, true, kNever},  // GetUpdateLock, get: of a byte as a bool
        {125, 1, true, kNever},  // GetScaleX, get: of a float
        {112, 1, true, kNever},  // GetAddColorR, at:
        {103, 2, true, kNever},  // SetShowInEditor, set: of a bool
        {123, 2, true, kNever},  // SetScaleX, set: of a float
        {96, 2, true, kNever},   // SetOriginMode, set: of an int into a byte
        {109, 2, true, kNever},  // SetAlpha, clamp:
        {111, 4, true, kNever},  // SetAddColor, rgb:
        {144, 5, true, kNever},  // SetMargin, set4: of ints
        {190, 5, true, kNever},  // SetAnchors, set4: of bools
        {102, 2, false, kMay},   // a call of another length
        {103, 1, false, kMay},
        {201, 2, false, kMay},  // SetUpdateLock: a bool into a byte, read otherwise from an int
        {182, 1, false, kMay},  // GetLabel: a string
        {19, 2, false, kMay},   // SaveThumbnail: a string argument
        {212, 2, false, kMay},  // ButtonSetEnabled: written one by one, not marked
        {12, 5, false, kMay},   // Update
    };
    for (const Case& c : cases) {
        const ryn3vm::CDirectHandlers::SFound found =
            ryn3vm::CDirectHandlers::Lookup(&partsengine::PartsEngineDispatch, c.function, c.count);
        EXPECT_EQ(found.words != nullptr, c.words) << c.function << " with " << c.count;
        EXPECT_EQ(found.reach, c.reach) << c.function << " with " << c.count;
    }
}

// Over the whole list: every plain accessor of the common model has a word form
// but GetLabel (a string) and SetUpdateLock (see above), and of the handlers
// written one by one exactly those marked fn:words.
TEST_F(PartsEngineWordForms, ExactlyTheModelAccessorsAndTheMarkedHandlersHaveWordForms)
{
    const char* source = std::getenv("VEYRA_SOURCE_DIR");
    ASSERT_NE(source, nullptr);
    std::ifstream list(std::string(source) + "/src/parts/library/partsengine_functions.tsv");
    ASSERT_TRUE(list);
    std::set<int> expected;
    std::set<int> accessorsWithout;
    std::string line;
    while (std::getline(list, line)) {
        if (line.empty() || line[0] == '#') {
            continue;
        }
        const int number = std::stoi(line);
        const std::string binding = line.substr(line.rfind('\t') + 1);
        const std::string kind = binding.substr(0, binding.find(':'));
        const bool accessor = kind == "get" || kind == "at" || kind == "set" || kind == "clamp" ||
                              kind == "rgb" || kind == "set4";
        if (binding == "fn:words" || (accessor && number != 182 && number != 201)) {
            expected.insert(number);
        }
        if (accessor && (number == 182 || number == 201)) {
            accessorsWithout.insert(number);
        }
    }
    EXPECT_EQ(accessorsWithout, (std::set<int>{182, 201}));
    std::set<int> offered;
    for (const ryn3vm::SLibraryFunction& row : partsengine::PartsEngineLibrary().Functions()) {
        if (row.words != nullptr) {
            offered.insert(row.number);
        }
    }
    EXPECT_EQ(offered, expected);
    EXPECT_TRUE(expected.contains(78) && expected.contains(213));
}

}  // namespace
}  // namespace partslibtest
