// The handlers the library also offers from the machine's words: each word form
// answers and leaves the parts as the function's frame form does, for missing
// numbers, parts made on first use, parts of another type and parts in another
// bucket than the last one asked for.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "parts/controls/button_view.h"
#include "parts/controls/gui_control_view.h"
#include "parts/core/draw_transform.h"
#include "parts/core/gui_component.h"
#include "parts/core/gui_engine.h"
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

// What a call leaves of a part: whether it is there, its type, position and
// shown flag, and a button's enabled flag.
struct SPartState {
    bool exists = false;
    std::int32_t type = -2;
    std::uint32_t posX = 0;
    std::uint32_t posY = 0;
    bool shown = false;
    int enabled = -1;

    bool operator==(const SPartState&) const = default;
};

std::ostream& operator<<(std::ostream& out, const SPartState& s)
{
    return out << "{exists " << s.exists << ", type " << s.type << ", pos " << s.posX << "/" << s.posY
               << ", shown " << s.shown << ", enabled " << s.enabled << "}";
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
    state.posX = std::bit_cast<std::uint32_t>(part->Model().posX);
    state.posY = std::bit_cast<std::uint32_t>(part->Model().posY);
    state.shown = part->Model().shown;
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
    plain->Model().shown = false;
    plain->Model().posX = 4.0f;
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

        for (const std::int32_t number : numbers) {
            // The part's number, then 12.5, -3.0, ... for floats, 1 for ints and bools.
            std::vector<std::int32_t> stack = {number};
            for (std::size_t i = 1; i < words.argumentCount; ++i) {
                stack.push_back(words.argumentTypes[i] == typecode::kFloat
                                    ? std::bit_cast<std::int32_t>(12.5f - 15.5f * static_cast<float>(i - 1))
                                    : 1);
            }
            const SOutcome byFrame = Run(number, [&](std::uint32_t& result) {
                std::vector<ryn3vm::ScriptArgument> frame(stack.size());
                for (std::size_t i = 0; i < stack.size(); ++i) {
                    frame[i].descriptor = ryn3vm::CObjType(words.argumentTypes[i]);
                    frame[i].value = static_cast<std::uint32_t>(stack[i]);
                }
                const ryn3vm::ScriptValue value =
                    row.handler(ryn3vm::CCallFrame(partsengine::PartsEngineLibrary(), row.number, &frame));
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
    struct Case {
        int function;
        std::size_t count;
        bool words;
        ryn3vm::MachineReach reach;
    };
    const Case cases[] = {
        {78, 3, true, ryn3vm::MachineReach::kNever},  {102, 1, true, ryn3vm::MachineReach::kNever},
        {213, 1, true, ryn3vm::MachineReach::kNever}, {102, 2, false, ryn3vm::MachineReach::kMay},
        {103, 1, false, ryn3vm::MachineReach::kMay},  {12, 5, false, ryn3vm::MachineReach::kMay},
    };
    for (const Case& c : cases) {
        const ryn3vm::CDirectHandlers::SFound found =
            ryn3vm::CDirectHandlers::Lookup(&partsengine::PartsEngineDispatch, c.function, c.count);
        EXPECT_EQ(found.words != nullptr, c.words) << c.function << " with " << c.count;
        EXPECT_EQ(found.reach, c.reach) << c.function << " with " << c.count;
    }
}

}  // namespace
}  // namespace partslibtest
