// Assembled programs that include the library blocks the build makes drive a
// 3-D layer's scene through the machine: an instance, its position and the
// camera, read back through references; and the whole way from a parts
// program: a 3-D layer part makes the plug-in whose number the program uses.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "base/file.h"
#include "library_program.h"
#include "lumboengine_fixture.h"
#include "parts/core/draw_transform.h"
#include "parts/core/gui_engine.h"
#include "parts/core/parts_sprite.h"
#include "parts/core/projection.h"
#include "parts/library/partsengine_library.h"
#include "parts/sprites/ll_parts.h"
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
    // Ref 1 replaces the page and index with the value stored there. The factor of ten carries one
    // decimal through FloatToInt, so 1.5 is reported as 15 and -3.0 as -30.
    return "    PushGlobalPageNumber\n    Push " + std::to_string(i) +
           "\n    Ref 1\n    Push 10.0\n    FloatMultiplies\n    FloatToInt\n    CallHll Check, Number, 0\n";
}

std::string RefGlobal(int i)
{
    // Without a Ref the page and index stay on the stack as a pair, which is the reference a
    // library function writes through. ReportGlobal pushes the same pair and then reads it.
    return "    PushGlobalPageNumber\n    Push " + std::to_string(i) + "\n";
}

std::string Program()
{
    // Arguments are pushed from left to right, so SetInstancePos takes plug-in 0, instance 0 and
    // then x, y, z. Results that are not handed to Check.Number are popped to keep the stack
    // level. The last two Push 0 lines are the plug-in and instance of the GetInstancePos call
    // that is appended after this text.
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
    // The three references complete the argument list begun by the two zeros at the end of the
    // text above; the order x, y, z decides which global gets which coordinate.
    program += RefGlobal(0) + RefGlobal(1) + RefGlobal(2);
    // The Push 0 after the Pop already belongs to the next call: it is the plug-in number of
    // GetCameraYaw, followed by the reference to global 3.
    program += "    CallHll LumboEngine, GetInstancePos, 0\n    Pop\n    Push 0\n" + RefGlobal(3);
    program += "    CallHll LumboEngine, GetCameraYaw, 0\n    Pop\n";
    program += ReportGlobal(0) + ReportGlobal(1) + ReportGlobal(2) + ReportGlobal(3);
    program += "    Return\n.end\n";
    return program;
}

// Filled by CheckDispatch, which is handed over as a plain function pointer and so has no fixture
// to write to. SetUp empties it, or a test would see the numbers of the one before.
std::vector<std::int32_t> g_numbers;

// Stands in for the Check library that both programs declare. The function number is ignored
// because Number is the one function declared there. The programs do not pop after calling it, in
// keeping with its void declaration.
ryn3vm::ScriptValue* CheckDispatch(ryn3vm::ScriptValue* result, int,
                                   std::vector<ryn3vm::ScriptArgument>* arguments)
{
    if (arguments != nullptr && !arguments->empty()) {
        g_numbers.push_back((*arguments)[0].GetInt());
    }
    *result = ryn3vm::ScriptValue::MakeTyped(0);
    return result;
}

// Runs an assembled program against a live engine object and a temporary folder of its own. A test
// calls RunProgram once and then compares g_numbers and the engine's own state.
class LumboEngineLibraryProgram : public testing::Test {
protected:
    void SetUp() override
    {
        engine_.Start();
        // The random suffix keeps test processes that run side by side out of each other's folder.
        hostFolder_ = std::filesystem::temp_directory_path() /
                      ("veyra-lumboengine-" + std::to_string(std::random_device{}()));
        std::filesystem::create_directories(hostFolder_);
        ASSERT_TRUE(platform::ToEnginePath(hostFolder_.string(), folder_));
        // Base folder and save root end in a separator, while the code file is a full name in the
        // same folder.
        host_.baseFolder = folder_ + "\\";
        host_.saveRoot = folder_ + "\\";
        host_.codeName = folder_ + "\\code.qcf";
        g_numbers.clear();
    }

    void TearDown() override
    {
        // The virtual machine goes first, while the engine its program called into is still
        // running.
        ryn3vm::GetVMHolder().Reset();
        engine_.Stop();
        // With an error code remove_all does not throw, so a folder that cannot be deleted does
        // not fail the test.
        std::error_code ignored;
        std::filesystem::remove_all(hostFolder_, ignored);
    }

    // Assembles the program after the build's library block and runs it to its end.
    void RunProgram(const std::string& program)
    {
        RunLibraryProgram(program, hostFolder_, host_, &CheckDispatch);
    }

    CEngineObject engine_;
    vmtest::CVMTestHost host_;
    std::filesystem::path hostFolder_;
    std::string folder_;
};

TEST_F(LumboEngineLibraryProgram, AProgramIncludingTheBuildsBlockPlacesAnInstanceAndTurnsTheCamera)
{
    // The program does not create a plug-in itself; it relies on this one having number 0.
    engine_.MakePlugin();
    RunProgram(Program());
    // In order: one plug-in, instance number 0, the position 1.5, 2.5, -3.0 times ten, and the
    // yaw. The yaw was set to -30, is stored as 330 and is therefore reported as 3300.
    EXPECT_EQ(g_numbers, (std::vector<std::int32_t>{1, 0, 15, 25, -30, 3300}));
    lumboengine::CInstance* instance = engine_.app->GetInstance(0, 0);
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(instance->GetPosition().x, 1.5f);
    EXPECT_EQ(engine_.app->GetPlugin(0)->GetScene().camera.yaw, 330.0f);
}

// Globals: 0 the plug-in, 1 the instance, 2-4 its position, 5 the camera's
// yaw, 6-11 the point arrays (x, y, z, r, g, b).
std::string LayerProgram()
{
    // In the assignments the target's page and index are pushed first, then the call leaves its
    // result on top, and Assign 1 stores it; the Pop after it drops what Assign leaves. Global 0
    // gets the plug-in number this way, so later calls use the number the layer was given and not
    // a fixed one.
    std::string program = R"qasm(
.global int plugin
.global int instance
.global float x
.global float y
.global float z
.global float yaw
.global array<float> xs
.global array<float> ys
.global array<float> zs
.global array<int> rs
.global array<int> gs
.global array<int> bs
.library Check
    .function void Number(int value)
.end
.function void main()
    Push 5
    Push 1
    CallHll PartsEngine, Layer3DCreate, 0
    CallHll Check, Number, 0
    PushGlobalPageNumber
    Push 0
    Push 5
    Push 1
    CallHll PartsEngine, Layer3DGetPluginNumber, 0
    Assign 1
    Pop
)qasm";
    const auto global = [](int i) {
        return "    PushGlobalPageNumber\n    Push " + std::to_string(i) + "\n";
    };
    // Built on global: the same pair followed by Ref 1, so it pushes what the global holds. For an
    // array global that is the array itself, which can then be indexed.
    const auto value = [&global](int i) { return global(i) + "    Ref 1\n"; };
    program += value(0) + "    CallHll Check, Number, 0\n";
    // The instance number goes to global 1 and is not reported, so it does not show up among the
    // expected numbers.
    program += global(1) + value(0) + "    CallHll LumboEngine, CreateInstance, 0\n    Assign 1\n    Pop\n";
    // A triangle: three points with their colours.
    const char* elements[6][3] = {{"0.0", "1.0", "0.0"}, {"0.0", "0.0", "1.0"}, {"2.0", "2.0", "2.0"},
                                  {"255", "0", "0"},     {"0", "255", "0"},     {"0", "0", "255"}};
    // Allocates and fills globals 6 to 11 in turn. Each array needs its ArrayAlloc before the
    // element writes that follow it.
    for (int a = 0; a < 6; ++a) {
        program += global(6 + a) + "    Push 3\n    ArrayAlloc 1\n    Pop\n";
        for (int k = 0; k < 3; ++k) {
            // The array's value and the index k form the same kind of pair as a global's page and
            // number, so Assign 1 stores an element too. The literals with a decimal point go to
            // the float arrays, the others to the int arrays.
            program += value(6 + a) + "    Push " + std::to_string(k) + "\n    Push " + elements[a][k] +
                       "\n    Assign 1\n    Pop\n";
        }
    }
    // Plug-in, instance, then the six arrays by value in the order x, y, z, r, g, b, and a final
    // 0.
    program += value(0) + value(1);
    for (int a = 0; a < 6; ++a) {
        program += value(6 + a);
    }
    program +=
        "    Push 0\n    CallHll LumboEngine, MakeInstanceFromPoints, 0\n    CallHll Check, Number, 0\n";
    program += value(0) + value(1) + "    Push 4.0\n    Push 0.5\n    Push -2.0\n";
    program += "    CallHll LumboEngine, SetInstancePos, 0\n    Pop\n";
    program += value(0) + "    Push 720.0\n    CallHll LumboEngine, SetCameraPitch, 0\n    Pop\n";
    program += value(0) + "    Push -30.0\n    CallHll LumboEngine, SetCameraYaw, 0\n    Pop\n";
    // Unlike in the first program, the result of GetInstancePos is reported and not popped. It is
    // the fourth number the test expects, the 1 just before 40.
    program += value(0) + value(1) + global(2) + global(3) + global(4);
    program += "    CallHll LumboEngine, GetInstancePos, 0\n    CallHll Check, Number, 0\n";
    program += value(0) + global(5) + "    CallHll LumboEngine, GetCameraYaw, 0\n    Pop\n";
    program += ReportGlobal(2) + ReportGlobal(3) + ReportGlobal(4) + ReportGlobal(5);
    program += "    Return\n.end\n";
    return program;
}

// Adds the global state of the parts engine that a 3-D layer part needs: screen size, projection,
// the factory for low-level parts and a fresh GUI engine.
class LumboEngineLibraryLayerProgram : public LumboEngineLibraryProgram {
protected:
    void SetUp() override
    {
        LumboEngineLibraryProgram::SetUp();
        partsengine::SetPartsScreenSize(640, 480);
        partsengine::CreateDefaultProjection(640, 480);
        partsengine::InstallLLPartsFactory();
        partsengine::SetGUIEngine(std::make_unique<partsengine::CGUIEngine>());
    }

    void TearDown() override
    {
        // The globals are taken down while the engine object still runs, and the base class stops
        // it last. Its own reset of the virtual machine then comes a second time.
        ryn3vm::GetVMHolder().Reset();
        partsengine::SetGUIEngine(nullptr);
        partsengine::SetLLPartsFactory(nullptr);
        partsengine::SetPartsScreenSize(0, 0);
        LumboEngineLibraryProgram::TearDown();
    }
};

TEST_F(LumboEngineLibraryLayerProgram, ALayerPartsPlugInTakesAnInstanceFromPointsAndTheCamera)
{
    RunProgram(LayerProgram());
    // Lets the work queued on the job thread end before the scene is looked at from this thread.
    engine_.app->GetJobThread().WaitIdle();
    // Made, plug-in 0, built from points, placed; then the position and the
    // yaw (330 after -30) read back.
    EXPECT_EQ(g_numbers, (std::vector<std::int32_t>{1, 0, 1, 1, 40, 5, -20, 3300}));
    // Calling back() on an empty log would be undefined, so an empty one has to end the test here.
    ASSERT_FALSE(engine_.host.pluginManager.log.empty());
    EXPECT_EQ(engine_.host.pluginManager.log.back(), "bind 5") << "the plug-in draws in part 5";
    lumboengine::CInstance* instance = engine_.app->GetInstance(0, 0);
    ASSERT_NE(instance, nullptr);
    EXPECT_TRUE(instance->GetPolyData());
    EXPECT_EQ(instance->GetPosition().z, -2.0f);
    const lumboengine::CScene& scene = engine_.app->GetPlugin(0)->GetScene();
    EXPECT_EQ(scene.camera.yaw, 330.0f);
    EXPECT_EQ(scene.camera.pitch, 0.0f) << "720 degrees wrap to 0";
}

}  // namespace
}  // namespace lumbolibtest
