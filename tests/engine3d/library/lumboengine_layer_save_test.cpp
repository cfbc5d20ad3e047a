// A game's program saves its parts with a 3-D layer in them, changes the
// layer's scene and loads the save back, on a real OpenGL device: the 3-D
// engine object, the parts engine with its plug-in manager and the sprite
// engine are the ones the game runs with. The program asks for a frame at each
// step; the frame is made as the game makes it (the model engine's update, the
// parts engine's update, the sprite engine's picture) and the layer's pixels
// must show the scene as it stands at that step.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/debug_output.h"
#include "base/file.h"
#include "data/qpa_test_folder.h"
#include "engine3d/core/notice_recorder.h"
#include "engine3d/library/lumboengine_library.h"
#include "engine3d/scene/app.h"
#include "engine3d/scene/app_test_host.h"
#include "engine3d/scene/gpu_scene_fixture.h"
#include "graphics/graph_engine.h"
#include "graphics/sprite_engine.h"
#include "graphics/sprite_engine_fixture.h"
#include "library_program.h"
#include "modelpack/model_writer.h"
#include "parts/core/draw_transform.h"
#include "parts/core/gui_engine.h"
#include "parts/core/gui_engine_component.h"
#include "parts/core/projection.h"
#include "parts/library/partsengine_library.h"
#include "parts/sprites/d3d_plugin_manager.h"
#include "parts/sprites/ll_parts.h"
#include "qcfasm/assembler.h"
#include "qcfasm/program_writer.h"
#include "qpapack/archive_writer.h"
#include "qpapack/zlb_writer.h"
#include "support/gpu_engine_fixture.h"
#include "support/vm_test_host.h"
#include "vm/engine_callbacks.h"
#include "vm/program_image.h"
#include "vm/script_argument.h"
#include "vm/tessel_vm.h"
#include "vm/vm.h"

namespace lumbolibtest {
namespace {

constexpr int kLayerScreenWidth = 96;
constexpr int kLayerScreenHeight = 64;

// The screen's RGBA bytes, rows top first.
using Picture = std::vector<uint8_t>;

// What the program hands the test: numbers, and the moments it wants a frame.
struct SLayerSaveLog {
    std::vector<int32_t> numbers;
    std::function<void()> frame;
};
SLayerSaveLog* g_layerSaveLog = nullptr;

ryn3vm::ScriptValue* LayerSaveCheckDispatch(ryn3vm::ScriptValue* result, int function,
                                            std::vector<ryn3vm::ScriptArgument>* arguments)
{
    if (function == 0 && arguments != nullptr && !arguments->empty()) {
        g_layerSaveLog->numbers.push_back((*arguments)[0].GetInt());
    } else if (function == 1 && g_layerSaveLog->frame) {
        g_layerSaveLog->frame();
    }
    *result = ryn3vm::ScriptValue::MakeTyped(0);
    return result;
}

// Part 5 is a 3-D layer over the whole screen whose scene shows a lit card
// before the camera. The program saves the parts, moves the card out of
// sight, and loads the save: a frame after each step. Globals: 0 the save
// array, 1 the plug-in, 2 the card's instance.
std::string LayerSaveProgram()
{
    const auto global = [](int i) {
        return "    PushGlobalPageNumber\n    Push " + std::to_string(i) + "\n";
    };
    const auto value = [&global](int i) { return global(i) + "    Ref 1\n"; };
    const auto plugin = [&value](const std::string& arguments, const std::string& function) {
        return value(1) + arguments + "    CallHll LumboEngine, " + function + ", 0\n    Pop\n";
    };
    // The array handed over by value is the call's to let go: the program
    // adds the reference the call takes, as compiled code does.
    const std::string data = value(0) + value(0) + "    PageInc\n";
    std::string program = R"qasm(
.global array<int> data
.global int plugin
.global int instance
.library Check
    .function void Number(int value)
    .function void Frame()
.end
.function void main()
    Push 5
    Push 1
    CallHll PartsEngine, Layer3DCreate, 0
    CallHll Check, Number, 0
)qasm";
    program += global(1) + "    Push 5\n    Push 1\n    CallHll PartsEngine, Layer3DGetPluginNumber, 0\n";
    program += "    Assign 1\n    Pop\n";
    program += plugin("    Push 1\n", "SetDrawMode");
    // Render level 2: the mesh shaders.
    program += plugin("    Push 2\n", "SetKeyedInt1");
    program += plugin("    Push 0\n    Push 0\n    Push " + std::to_string(kLayerScreenWidth) +
                          "\n    Push " + std::to_string(kLayerScreenHeight) + "\n",
                      "SetViewport");
    program +=
        plugin("    Push " + std::to_string(kLayerScreenWidth) + ".0\n    Push " +
                   std::to_string(kLayerScreenHeight) + ".0\n    Push 0.5\n    Push 20.0\n    Push 60.0\n",
               "SetProjection");
    program += plugin("    Push 0.0\n    Push 0.0\n    Push -3.0\n", "SetCameraPos");
    program += plugin("    Push 0.3\n    Push -0.2\n    Push 1.0\n", "SetShadowLightDir");
    program += global(2) + value(1) + "    CallHll LumboEngine, CreateInstance, 0\n    Assign 1\n    Pop\n";
    program += plugin(value(2) + "    Push 1\n", "SetInstanceKind");
    program += value(1) + value(2) + "    NewString \"chara\\\\card\"\n";
    program += "    CallHll LumboEngine, LoadInstance, 0\n    CallHll Check, Number, 0\n";
    program += "    CallHll Check, Frame, 0\n";
    // Saved as they are, then the card goes far to the side.
    program += global(0) + "    Push 1\n    ArrayAlloc 1\n    Pop\n";
    program += data + "    Push 0\n    CallHll PartsEngine, SaveParts, 0\n    CallHll Check, Number, 0\n";
    program += plugin(value(2) + "    Push 100.0\n    Push 0.0\n    Push 0.0\n", "SetInstancePos");
    program += "    CallHll Check, Frame, 0\n";
    program += data + "    CallHll PartsEngine, LoadParts, 0\n    CallHll Check, Number, 0\n";
    program += "    CallHll Check, Frame, 0\n";
    // The same save read into the second scene, which then is made anew.
    program += data + "    CallHll PartsEngine, LoadPartsSecondScene, 0\n    CallHll Check, Number, 0\n";
    program += "    CallHll Check, Frame, 0\n";
    program += "    CallHll PartsEngine, ResetSecondScene, 0\n";
    program += "    CallHll Check, Frame, 0\n";
    // The layer's part saved alone and loaded into itself.
    program +=
        "    Push 5\n" + data + "    CallHll PartsEngine, SaveOneParts, 0\n    CallHll Check, Number, 0\n";
    program +=
        "    Push 5\n" + data + "    CallHll PartsEngine, LoadOneParts, 0\n    CallHll Check, Number, 0\n";
    program += "    CallHll Check, Frame, 0\n";
    // Part 6 under the layer's part when saved, its parent when the save
    // comes back: the image would close a loop and is refused.
    program += "    Push 5\n    Push 6\n    CallHll PartsEngine, AddChild, 0\n";
    program +=
        "    Push 5\n" + data + "    CallHll PartsEngine, SaveOneParts, 0\n    CallHll Check, Number, 0\n";
    program += "    Push 5\n    Push 6\n    CallHll PartsEngine, ReleaseChild, 0\n";
    program += "    Push 6\n    Push 5\n    CallHll PartsEngine, AddChild, 0\n";
    program +=
        "    Push 5\n" + data + "    CallHll PartsEngine, LoadOneParts, 0\n    CallHll Check, Number, 0\n";
    program += "    CallHll Check, Frame, 0\n";
    program += "    Return\n.end\n";
    return program;
}

class LumboEngineLayerSave : public ::testing::Test {
protected:
    void SetUp() override
    {
        VEYRA_NEED_GPU(
            gpuscenetest::OpenHostEngine(host_, gpu_, kLayerScreenWidth, kLayerScreenHeight, engine_));
        ASSERT_TRUE(gpu_.StartSharedSprites());
        // The main system lends the graph engine to the parts engine's sweep.
        common::SetInterfaceProvider([this](const common::InterfaceId& id) -> void* {
            return id == IID_IGraphEngine ? static_cast<IGraphEngine*>(engine_) : host_.GetInterface(id);
        });
        qpapack::CArchiveWriter writer(3);
        const std::vector<uint8_t> card = modelpack::WritePol(gpuscenetest::Card(20.0f));
        writer.Add(qpapack::MakeZlbEntryName("chara\\card\\card.pol"),
                   qpapack::MakeZlbEntry(card.data(), card.size()));
        ASSERT_TRUE(writer.Write(folder_.Engine() + "\\code3D.qpa"));

        partsengine::SetPartsScreenSize(kLayerScreenWidth, kLayerScreenHeight);
        partsengine::CreateDefaultProjection(kLayerScreenWidth, kLayerScreenHeight);
        partsengine::InstallLLPartsFactory();
        partsengine::SetGUIEngine(std::make_unique<partsengine::CGUIEngine>());
        host_.pluginManagerAnswer = &partsengine::GetDrawD3DPluginManager();
        ASSERT_TRUE(lumboengine::CreateApp(&host_));
        app_ = lumboengine::GetApp();
        ASSERT_NE(app_, nullptr);

        vmHost_.baseFolder = folder_.Engine() + "\\";
        vmHost_.saveRoot = folder_.Engine() + "\\";
        vmHost_.codeName = folder_.Engine() + "\\code.qcf";
        log_.frame = [this] { frames_.push_back(Frame()); };
        g_layerSaveLog = &log_;
    }

    void TearDown() override
    {
        ryn3vm::GetVMHolder().Reset();
        g_layerSaveLog = nullptr;
        // As the game ends them: the view lets go of its plug-ins (the last
        // frame's sprites among them) before the components go, the 3-D
        // engine first, its layers giving their plug-ins back through the
        // parts engine.
        if (engine_ != nullptr) {
            engine_->EndPlugins();
        }
        lumboengine::ReleaseApp();
        partsengine::SetGUIEngine(nullptr);
        partsengine::SetGUIEngineInterface(nullptr);
        partsengine::SetLLPartsFactory(nullptr);
        partsengine::SetPartsScreenSize(0, 0);
        if (engine_ != nullptr) {
            engine_->EndPlugins();
        }
        gpu_.Close();
        apptest::ReleaseHostServices();
    }

    // Assembles the program after the build's library blocks and runs it to its end.
    void RunProgram(const std::string& program)
    {
        RunLibraryProgram(program, folder_.Host(), vmHost_, &LayerSaveCheckDispatch);
    }

    // Frames as the game runs them until the card's loads on the job thread
    // are done and drawn; the last one's picture.
    Picture Frame()
    {
        vosket::CSpriteEngine& sprites = *vosket::GetSpriteEngine();
        common::CInterfacePtr<ISurface> shot;
        for (int frame = 0; frame < 4; ++frame) {
            app_->GetJobThread().WaitIdle();
            EXPECT_TRUE(app_->Update());
            partsengine::GetGUIEngine()->Update(16, 16, true, 1.0f, 1.0f);
            shot = spritetest::MakeSurface(kLayerScreenWidth, kLayerScreenHeight, 0x55);
            EXPECT_TRUE(sprites.CaptureScreen(shot.Get()));
        }
        app_->GetJobThread().WaitIdle();
        Picture picture;
        for (int y = 0; y < kLayerScreenHeight; ++y) {
            const uint8_t* row = shot->GetPixelAddress(0, y);
            picture.insert(picture.end(), row, row + kLayerScreenWidth * 4);
        }
        return picture;
    }

    // The lit card is white; nothing else in the picture is light.
    static int CardPixels(const Picture& picture)
    {
        int count = 0;
        for (size_t i = 0; i < picture.size(); i += 4) {
            count += picture[i] > 128 && picture[i + 1] > 128 && picture[i + 2] > 128 ? 1 : 0;
        }
        return count;
    }

    int LivePlugins() const
    {
        int live = 0;
        for (size_t i = 0; i < app_->GetTableSize(); ++i) {
            live += app_->GetPlugin(static_cast<int32_t>(i)) != nullptr ? 1 : 0;
        }
        return live;
    }

    qpatest::CGameFolder folder_;
    engine3dtest::CNoticeRecorder notices_;
    apptest::CHost host_;
    testsupport::GpuEngine gpu_;
    graphengined3d11::CGraphEngine* engine_ = nullptr;
    lumboengine::CApp* app_ = nullptr;
    vmtest::CVMTestHost vmHost_;
    SLayerSaveLog log_;
    std::vector<Picture> frames_;
};

TEST_F(LumboEngineLayerSave, ALoadedSaveShowsTheSavedSceneInTheLayer)
{
    ASSERT_NO_FATAL_FAILURE(RunProgram(LayerSaveProgram()));
    // The layer made, the card loading, the save written and loaded into
    // either scene, the part saved alone and loaded into itself; saved again
    // and refused.
    EXPECT_EQ(log_.numbers, (std::vector<int32_t>{1, 1, 1, 1, 1, 1, 1, 1, 0}));
    const int shown = CardPixels(frames_[0]);
    ASSERT_GT(shown, 50) << "the card before the camera";
    ASSERT_LT(shown, kLayerScreenWidth * kLayerScreenHeight) << "and the dark around it";
    EXPECT_EQ(CardPixels(frames_[1]), 0) << "the card moved out of sight";
    const std::vector<std::string> steps = {
        "the main scene loaded", "the second scene loaded too", "the second scene made anew",
        "the layer's part loaded into itself", "an image of the layer's part refused"};
    ASSERT_EQ(frames_.size(), steps.size() + 2);
    for (size_t i = 2; i < frames_.size(); ++i) {
        EXPECT_EQ(CardPixels(frames_[i]), shown) << steps[i - 2];
        EXPECT_TRUE(frames_[i] == frames_[0]) << steps[i - 2] << ": pixel for pixel";
    }
    // Every plug-in made for a layer that went went with it.
    EXPECT_EQ(LivePlugins(), 1);
    EXPECT_TRUE(notices_.Texts().empty()) << notices_.Texts().front();
}

}  // namespace
}  // namespace lumbolibtest
