// An assembled program that includes the library block the build makes drives
// the parts engine through the machine.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "base/file.h"
#include "parts/controls/gui_control_view.h"
#include "parts/core/draw_transform.h"
#include "parts/core/gui_component.h"
#include "parts/core/gui_engine.h"
#include "parts/core/projection.h"
#include "parts/library/partsengine_library.h"
#include "platform/host_fs.h"
#include "qcfasm/assembler.h"
#include "qcfasm/program_writer.h"
#include "support/recording_parts_sprites.h"
#include "support/vm_test_host.h"
#include "vm/engine_callbacks.h"
#include "vm/program_image.h"
#include "vm/script_argument.h"
#include "vm/tessel_vm.h"
#include "vm/vm.h"

namespace partslibtest {
namespace {

constexpr char kProgram[] = R"qasm(
.library Check
    .function void Text(string text)
    .function void Number(int value)
.end
.function void main()
    Push 5
    Push 80
    Push 24
    CallHll PartsEngine, ButtonSetSize, 0
    Push 5
    NewString "OK"
    CallHll PartsEngine, ButtonSetText, 0
    Push 6
    NewString "abcdef"
    CallHll PartsEngine, TextBoxSetText, 0
    Push 6
    Push 4
    CallHll PartsEngine, TextBoxSetMaxLength, 0
    Push 5
    CallHll PartsEngine, ButtonGetText, 0
    CallHll Check, Text, 0
    Push 6
    CallHll PartsEngine, TextBoxGetText, 0
    CallHll Check, Text, 0
    Push 6
    CallHll PartsEngine, TextBoxGetMaxLength, 0
    CallHll Check, Number, 0
    Push 6
    Push 1
    CallHll PartsEngine, GetType, 0
    CallHll Check, Number, 0
    Return
.end
)qasm";

std::vector<std::string> g_texts;
std::vector<std::int32_t> g_numbers;

ryn3vm::ScriptValue* CheckDispatch(ryn3vm::ScriptValue* result, int function,
                                   std::vector<ryn3vm::ScriptArgument>* arguments)
{
    if (arguments != nullptr && !arguments->empty()) {
        if (function == 0) {
            g_texts.push_back((*arguments)[0].GetString());
        } else {
            g_numbers.push_back((*arguments)[0].GetInt());
        }
    }
    *result = ryn3vm::ScriptValue::MakeTyped(0);
    return result;
}

class PartsEngineProgram : public testing::Test {
protected:
    void SetUp() override
    {
        hostFolder_ = std::filesystem::temp_directory_path() /
                      ("veyra-partsengine-" + std::to_string(std::random_device{}()));
        std::filesystem::create_directories(hostFolder_);
        ASSERT_TRUE(platform::ToEnginePath(hostFolder_.string(), folder_));
        host_.baseFolder = folder_ + "\\";
        host_.saveRoot = folder_ + "\\";
        host_.codeName = folder_ + "\\code.qcf";
        partsengine::SetPartsScreenSize(1280, 720);
        partsengine::CreateDefaultProjection(1280, 720);
        partsengine::InstallControlViews();
        partsengine::SetGUIEngine(std::make_unique<partsengine::CGUIEngine>());
        g_texts.clear();
        g_numbers.clear();
    }

    void TearDown() override
    {
        ryn3vm::GetVMHolder().Reset();
        partsengine::SetGUIEngine(nullptr);
        partsengine::SetControlViewFactory(nullptr);
        partsengine::SetPartsScreenSize(0, 0);
        std::error_code ignored;
        std::filesystem::remove_all(hostFolder_, ignored);
    }

    partstest::CRecordingPartsScope sprites_;
    vmtest::CVMTestHost host_;
    std::filesystem::path hostFolder_;
    std::string folder_;
};

TEST_F(PartsEngineProgram, AProgramIncludingTheBuildsBlockMakesAButtonAndATextBoxAndReadsThemBack)
{
    const char* binary = std::getenv("VEYRA_BINARY_DIR");
    ASSERT_NE(binary, nullptr);
    const std::string block = std::string(binary) + "/src/parts/library/generated/partsengine.qasm";
    const std::string source = ".gameversion 100\n.callbacks\n.include \"" + block + "\"\n" + kProgram;
    qcfasm::CAssembler assembler;
    qcfasm::CProgramWriter writer;
    ASSERT_TRUE(assembler.Assemble(source, (hostFolder_ / "main.qasm").string(), writer))
        << testing::PrintToString(assembler.GetErrors());
    const std::vector<std::uint8_t> code = writer.Build();
    ASSERT_TRUE(
        filesystem::WriteFileFromMemory(host_.codeName, code.data(), static_cast<std::int32_t>(code.size())));
    ASSERT_TRUE(ryn3vm::CreateVM(0));
    ryn3vm::CTesselVM* vm = ryn3vm::GetCurrentMachine();
    vm->SetLibraryBinder([](ryn3vm::CProgramImage& program) {
        for (int i = 0; i < program.GetLibraryCount(); ++i) {
            ryn3vm::LibraryDesc* library = program.GetLibrary(i);
            if (library->name == "PartsEngine") {
                library->dispatcher = &partsengine::PartsEngineDispatch;
            } else if (library->name == "Check") {
                library->dispatcher = &CheckDispatch;
            }
        }
        return true;
    });
    // The end of main is reported like an error.
    vm->SetErrorPresenter([](usernotice::CVMErrorDialog&, std::vector<std::string>&) { return 0; });
    ASSERT_TRUE(vm->Init(&host_, &host_));
    vm->Run();
    EXPECT_EQ(g_texts, (std::vector<std::string>{"OK", "abcd"}));
    EXPECT_EQ(g_numbers, (std::vector<std::int32_t>{4, 4})) << "the maximum, then the text box's type";
    ASSERT_NE(partsengine::GetGUIEngine()->MainScene().FindComponent(5), nullptr);
    EXPECT_EQ(partsengine::GetGUIEngine()->MainScene().FindComponent(5)->GetPartsType(1), 0);
}

}  // namespace
}  // namespace partslibtest
