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
#include "parts/core/gui_component.h"
#include "parts/core/gui_engine.h"
#include "parts/core/gui_engine_component.h"
#include "parts/core/gui_parts_view.h"
#include "parts/core/parts_sprite.h"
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

// The program's globals: 0 the save array, 1 the plug-in of the main scene's
// layer, 2 the card's instance.
std::string Global(int i)
{
    return "    PushGlobalPageNumber\n    Push " + std::to_string(i) + "\n";
}

std::string Value(int i)
{
    return Global(i) + "    Ref 1\n";
}

// A call on the main layer's plug-in whose answer is dropped.
std::string OnPlugin(const std::string& arguments, const std::string& function)
{
    return Value(1) + arguments + "    CallHll LumboEngine, " + function + ", 0\n    Pop\n";
}

// The save array handed over by value: the call's to let go, so the program
// adds the reference the call takes, as compiled code does.
std::string SaveArray()
{
    return Value(0) + Value(0) + "    PageInc\n";
}

// The start of a program: the given part of the main scene made a 3-D layer
// over the whole screen whose scene shows a lit card before the camera, and a
// frame once the card is asked for.
std::string LayerProgramStart(int part)
{
    std::string program = R"qasm(
.global array<int> data
.global int plugin
.global int instance
.library Check
    .function void Number(int value)
    .function void Frame()
.end
.function void main()
)qasm";
    const std::string number = "    Push " + std::to_string(part) + "\n";
    program +=
        number + "    Push 1\n    CallHll PartsEngine, Layer3DCreate, 0\n    CallHll Check, Number, 0\n";
    program += Global(1) + number + "    Push 1\n    CallHll PartsEngine, Layer3DGetPluginNumber, 0\n";
    program += "    Assign 1\n    Pop\n";
    program += OnPlugin("    Push 1\n", "SetDrawMode");
    // Render level 2: the mesh shaders.
    program += OnPlugin("    Push 2\n", "SetKeyedInt1");
    program += OnPlugin("    Push 0\n    Push 0\n    Push " + std::to_string(kLayerScreenWidth) +
                            "\n    Push " + std::to_string(kLayerScreenHeight) + "\n",
                        "SetViewport");
    program +=
        OnPlugin("    Push " + std::to_string(kLayerScreenWidth) + ".0\n    Push " +
                     std::to_string(kLayerScreenHeight) + ".0\n    Push 0.5\n    Push 20.0\n    Push 60.0\n",
                 "SetProjection");
    program += OnPlugin("    Push 0.0\n    Push 0.0\n    Push -3.0\n", "SetCameraPos");
    program += OnPlugin("    Push 0.3\n    Push -0.2\n    Push 1.0\n", "SetShadowLightDir");
    program += Global(2) + Value(1) + "    CallHll LumboEngine, CreateInstance, 0\n    Assign 1\n    Pop\n";
    program += OnPlugin(Value(2) + "    Push 1\n", "SetInstanceKind");
    program += Value(1) + Value(2) + "    NewString \"chara\\\\card\"\n";
    program += "    CallHll LumboEngine, LoadInstance, 0\n    CallHll Check, Number, 0\n";
    program += "    CallHll Check, Frame, 0\n";
    return program;
}

// Part 5 is the layer. The program saves the parts, moves the card out of
// sight, and loads the save: a frame after each step.
std::string LayerSaveProgram()
{
    const std::string data = SaveArray();
    std::string program = LayerProgramStart(5);
    // Saved as they are, then the card goes far to the side.
    program += Global(0) + "    Push 1\n    ArrayAlloc 1\n    Pop\n";
    program += data + "    Push 0\n    CallHll PartsEngine, SaveParts, 0\n    CallHll Check, Number, 0\n";
    program += OnPlugin(Value(2) + "    Push 100.0\n    Push 0.0\n    Push 0.0\n", "SetInstancePos");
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

constexpr int kSecondSceneRounds = 3;

// Part 2 is the layer. The program saves the parts and turns the main layer's
// camera up high, away from the card. Then, round after round, it reads the
// save into the second scene, whose layer keeps the saved camera on the card,
// turns the main layer's drawing off and on, and makes the second scene anew;
// the second scene's layer is hidden but for one frame, so that the other
// frames show what the main layer draws. Plug-in 1 is the second scene's.
std::string SecondSceneLayerProgram()
{
    const std::string data = SaveArray();
    const std::string secondPluginExists =
        "    Push 1\n    CallHll LumboEngine, IsPlugin, 0\n    CallHll Check, Number, 0\n";
    const auto showSecondLayer = [](int shown) {
        return "    Push 2\n    Push " + std::to_string(shown) +
               "\n    CallHll PartsEngine, SetSecondSceneShown, 0\n";
    };
    const std::string frame = "    CallHll Check, Frame, 0\n";
    std::string program = LayerProgramStart(2);
    program += Global(0) + "    Push 1\n    ArrayAlloc 1\n    Pop\n";
    program += data + "    Push 0\n    CallHll PartsEngine, SaveParts, 0\n    CallHll Check, Number, 0\n";
    program += OnPlugin("    Push 0.0\n    Push 1000.0\n    Push -3.0\n", "SetCameraPos") + frame;
    for (int round = 0; round < kSecondSceneRounds; ++round) {
        program += data + "    CallHll PartsEngine, LoadPartsSecondScene, 0\n    CallHll Check, Number, 0\n";
        program += secondPluginExists + showSecondLayer(0) + frame;
        program += OnPlugin("    Push 0\n", "SetDrawMode") + OnPlugin("    Push 1\n", "SetDrawMode") + frame;
        program += showSecondLayer(1) + frame;
        program += "    CallHll PartsEngine, ResetSecondScene, 0\n" + secondPluginExists + frame;
    }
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

    // The plug-in the layer of the main scene's part draws with.
    static IDrawD3DPlugin* MainLayerDrawer(int32_t number)
    {
        const auto part = partsengine::GetGUIEngine()->MainScene().FindComponent(number);
        const partsengine::SpritePtr sprite =
            part ? part->GetPartsView()->GetSprite(1) : partsengine::SpritePtr();
        return sprite ? sprite->GetDrawPlugin() : nullptr;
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

// A save holding a 3-D layer read into the second scene: each layer keeps the
// plug-in made for it when the main layer's drawing is turned off and on, and
// the second scene's plug-in, released with its scene, is drawn by nobody.
TEST_F(LumboEngineLayerSave, ASaveInTheSecondSceneLeavesTheMainLayerItsOwnScene)
{
    ASSERT_NO_FATAL_FAILURE(RunProgram(SecondSceneLayerProgram()));
    // The layer made, the card loading, the save written; per round the save
    // read with plug-in 1 made for it, and plug-in 1 gone with its scene.
    std::vector<int32_t> numbers = {1, 1, 1};
    for (int round = 0; round < kSecondSceneRounds; ++round) {
        numbers.insert(numbers.end(), {1, 1, 0});
    }
    EXPECT_EQ(log_.numbers, numbers);
    const int shown = CardPixels(frames_[0]);
    ASSERT_GT(shown, 50) << "the card before the camera";
    EXPECT_EQ(CardPixels(frames_[1]), 0) << "the main layer's camera up high";
    ASSERT_EQ(frames_.size(), 2u + 4u * kSecondSceneRounds);
    for (int round = 0; round < kSecondSceneRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const Picture* step = &frames_[2 + 4 * static_cast<size_t>(round)];
        EXPECT_EQ(CardPixels(step[0]), 0) << "the save read into the second scene, its layer hidden";
        EXPECT_EQ(CardPixels(step[1]), 0) << "the main layer's drawing turned off and on";
        EXPECT_TRUE(step[2] == frames_[0]) << "the second scene's layer shown: the saved camera on the card";
        EXPECT_EQ(CardPixels(step[3]), 0) << "the second scene made anew";
    }
    EXPECT_EQ(MainLayerDrawer(2), static_cast<IDrawD3DPlugin*>(app_->GetPlugin(0)));
    EXPECT_EQ(LivePlugins(), 1);
    EXPECT_TRUE(notices_.Texts().empty()) << notices_.Texts().front();
}

}  // namespace
}  // namespace lumbolibtest
