// An assembled program that includes the library block the build makes drives
// a 3-D layer's scene through the machine: an instance, its position and the
// camera, read back through references.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "base/file.h"
#include "lumboengine_fixture.h"
#include "platform/host_fs.h"
#include "qcfasm/assembler.h"
#include "qcfasm/program_writer.h"
#include "support/vm_test_host.h"
#include "vm/engine_callbacks.h"
#include "vm/program_image.h"
#include "vm/script_argument.h"
#include "vm/tessel_vm.h"
#include "vm/vm.h"

namespace lumbolibtest {
namespace {

// Reads global i, times ten, as an int for Check.Number.
std::string ReportGlobal(int i)
{
    return "    PushGlobalPageNumber\n    Push " + std::to_string(i) +
           "\n    Ref 1\n    Push 10.0\n    FloatMultiplies\n    FloatToInt\n    CallHll Check, Number, 0\n";
}

std::string RefGlobal(int i)
{
    return "    PushGlobalPageNumber\n    Push " + std::to_string(i) + "\n";
}

std::string Program()
{
    std::string program = R"qasm(
.global float g0
.global float g1
.global float g2
.global float g3
.library Check
    .function void Number(int value)
.end
.function void main()
    CallHll LumboEngine, GetPluginCount, 0
    CallHll Check, Number, 0
    Push 0
    CallHll LumboEngine, CreateInstance, 0
    CallHll Check, Number, 0
    Push 0
    Push 0
    Push 1.5
    Push 2.5
    Push -3.0
    CallHll LumboEngine, SetInstancePos, 0
    Pop
    Push 0
    Push -30.0
    CallHll LumboEngine, SetCameraYaw, 0
    Pop
    Push 0
    Push 0
)qasm";
    program += RefGlobal(0) + RefGlobal(1) + RefGlobal(2);
    program += "    CallHll LumboEngine, GetInstancePos, 0\n    Pop\n    Push 0\n" + RefGlobal(3);
    program += "    CallHll LumboEngine, GetCameraYaw, 0\n    Pop\n";
    program += ReportGlobal(0) + ReportGlobal(1) + ReportGlobal(2) + ReportGlobal(3);
    program += "    Return\n.end\n";
    return program;
}

std::vector<std::int32_t> g_numbers;

ryn3vm::ScriptValue* CheckDispatch(ryn3vm::ScriptValue* result, int,
                                   std::vector<ryn3vm::ScriptArgument>* arguments)
{
    if (arguments != nullptr && !arguments->empty()) {
        g_numbers.push_back((*arguments)[0].GetInt());
    }
    *result = ryn3vm::ScriptValue::MakeTyped(0);
    return result;
}

class LumboEngineLibraryProgram : public testing::Test {
protected:
    void SetUp() override
    {
        engine_.Start();
        engine_.MakePlugin();
        hostFolder_ = std::filesystem::temp_directory_path() /
                      ("veyra-lumboengine-" + std::to_string(std::random_device{}()));
        std::filesystem::create_directories(hostFolder_);
        ASSERT_TRUE(platform::ToEnginePath(hostFolder_.string(), folder_));
        host_.baseFolder = folder_ + "\\";
        host_.saveRoot = folder_ + "\\";
        host_.codeName = folder_ + "\\code.qcf";
        g_numbers.clear();
    }

    void TearDown() override
    {
        ryn3vm::GetVMHolder().Reset();
        engine_.Stop();
        std::error_code ignored;
        std::filesystem::remove_all(hostFolder_, ignored);
    }

    // Assembles the program after the build's library block and runs it to its end.
    void RunProgram(const std::string& program)
    {
        const char* binary = std::getenv("VEYRA_BINARY_DIR");
        ASSERT_NE(binary, nullptr);
        const std::string block = std::string(binary) + "/src/engine3d/library/generated/lumboengine.qasm";
        const std::string source = ".gameversion 100\n.callbacks\n.include \"" + block + "\"\n" + program;
        qcfasm::CAssembler assembler;
        qcfasm::CProgramWriter writer;
        ASSERT_TRUE(assembler.Assemble(source, (hostFolder_ / "main.qasm").string(), writer))
            << testing::PrintToString(assembler.GetErrors());
        const std::vector<std::uint8_t> code = writer.Build();
        ASSERT_TRUE(filesystem::WriteFileFromMemory(host_.codeName, code.data(),
                                                    static_cast<std::int32_t>(code.size())));
        ASSERT_TRUE(ryn3vm::CreateVM(0));
        ryn3vm::CTesselVM* vm = ryn3vm::GetCurrentMachine();
        vm->SetLibraryBinder([](ryn3vm::CProgramImage& image) {
            for (int i = 0; i < image.GetLibraryCount(); ++i) {
                ryn3vm::LibraryDesc* library = image.GetLibrary(i);
                if (library->name == "LumboEngine") {
                    library->dispatcher = &lumboengine::LumboEngineDispatch;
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
    }

    CEngineObject engine_;
    vmtest::CVMTestHost host_;
    std::filesystem::path hostFolder_;
    std::string folder_;
};

TEST_F(LumboEngineLibraryProgram, AProgramIncludingTheBuildsBlockPlacesAnInstanceAndTurnsTheCamera)
{
    RunProgram(Program());
    EXPECT_EQ(g_numbers, (std::vector<std::int32_t>{1, 0, 15, 25, -30, 3300}));
    lumboengine::CInstance* instance = engine_.app->GetInstance(0, 0);
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(instance->GetPosition().x, 1.5f);
    EXPECT_EQ(engine_.app->GetPlugin(0)->GetScene().camera.yaw, 330.0f);
}

}  // namespace
}  // namespace lumbolibtest
