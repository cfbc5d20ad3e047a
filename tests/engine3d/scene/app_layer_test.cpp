// The engine object under the real parts engine: a 3-D layer part's sprite
// asks it for a plug-in, which the plug-in manager hands to that part.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app_test_host.h"
#include "base/file_image.h"
#include "engine3d/core/engine3d_components.h"
#include "engine3d/core/pellam_model_engine.h"
#include "engine3d/scene/app.h"
#include "graphics/graph_engine.h"
#include "parts/core/gui_component.h"
#include "parts/core/gui_engine.h"
#include "parts/core/gui_engine_component.h"
#include "parts/core/gui_parts_view.h"
#include "parts/sprites/d3d_plugin_manager.h"
#include "parts/sprites/layer3d_sprite.h"
#include "parts/sprites/ll_parts.h"
#include "parts/sprites/sprite_fixture.h"
#include "platform/debug_console.h"
#include "platform/gpu/recording_device.h"
#include "platform/message_box.h"

namespace {

using namespace partsengine;
using LayerHolder = common::CInterfacePtr<C3DLayerSprite>;

constexpr int32_t kLayerPart = 5;

// Joins the real GUI engine, its plug-in manager and the 3-D engine object, with one part switched
// to the 3-D layer kind. Only the device, shaders, options and component host come from the test
// side.
class LumboAppLayer : public spritetest::CSpriteTest {
protected:
    void SetUp() override
    {
        CSpriteTest::SetUp();
        InstallLLPartsFactory();
        SetGUIEngine(std::make_unique<CGUIEngine>());
        // The part comes from the GUI engine's main scene, so that engine has to be installed
        // first.
        part_ = GetGUIEngine()->MainScene().GetComponent(kLayerPart);
        part_->SetType(kSpriteKind3DLayer, 1);
        // Each message box is answered with OK at once and its text kept, so a test never waits
        // for a user.
        platform::SetMessageBoxResponder([this](const platform::MessageBoxRequest& request) {
            boxes_.push_back(request.text);
            return platform::kMessageBoxOk;
        });
        pellam::CreatePellamModelEngine();
        graphengined3d11::EngineServices services{devices_, std::make_shared<apptest::CShaders>()};
        host_.graphEngine = new graphengined3d11::CGraphEngine(
            common::CSize(640, 480), common::CSize(640, 480), 1, 0, &option_, false, services);
        ASSERT_TRUE(host_.graphEngine->Initialize());
        // The host hands out the real plug-in manager here, so binding a plug-in reaches the
        // actual part. It is set before the engine object is created with this host.
        host_.pluginManagerAnswer = &GetDrawD3DPluginManager();
        ASSERT_TRUE(lumboengine::CreateApp(&host_));
    }
    void TearDown() override
    {
        // The part and the GUI engine go first, while the 3-D engine still exists to take plug-ins
        // back. A test may already have ended either engine itself, so these calls must bear being
        // repeated.
        part_.reset();
        SetGUIEngine(nullptr);
        lumboengine::ReleaseApp();
        host_.graphEngine->EndPlugins();
        host_.graphEngine->Release();
        pellam::ReleasePellamModelEngine();
        platform::SetMessageBoxResponder({});
        SetGUIEngineInterface(nullptr);
        SetLLPartsFactory(nullptr);
        CSpriteTest::TearDown();
    }

    LayerHolder Layer() const
    {
        // The 1 is the same value that SetType was given, so this is the sprite the type change
        // made.
        SpritePtr sprite = part_->GetPartsView()->GetSprite(1);
        EXPECT_EQ(sprite->Kind(), kSpriteKind3DLayer);
        return LayerHolder::Share(static_cast<C3DLayerSprite*>(sprite.Get()));
    }

    std::shared_ptr<CGUIComponent> part_;
    std::vector<std::string> boxes_;
    std::shared_ptr<platform::gpu::RecordingDeviceFactory> devices_ =
        std::make_shared<platform::gpu::RecordingDeviceFactory>();
    apptest::COption option_;
    apptest::CHost host_;
};

TEST_F(LumboAppLayer, APartGetsPluginZeroBoundToItsNumberAndLosingTheLayerReleasesIt)
{
    lumboengine::CApp* app = lumboengine::GetApp();
    {
        // The inner scope drops the test's own hold on the layer before the part changes its type.
        // Otherwise the old sprite could live on past the change.
        LayerHolder layer = Layer();
        ASSERT_TRUE(layer->CreatePlugin());
        EXPECT_EQ(layer->GetPluginNumber(), 0);
        ASSERT_NE(app->GetPlugin(0), nullptr);
        EXPECT_EQ(app->GetPlugin(0)->GetPartsNumber(), kLayerPart);
        // The plug-in is converted to the interface type before the comparison, because the
        // address of a base can differ from that of the whole object.
        EXPECT_EQ(layer->GetDrawPlugin(), static_cast<IDrawD3DPlugin*>(app->GetPlugin(0)));
    }

    // The part stops being a 3-D layer: its plug-in is unbound and released.
    part_->SetType(kSpriteKindCG, 1);
    EXPECT_EQ(app->GetPlugin(0), nullptr);
    // Releasing empties the table entry and does not shorten the table. The size stays 1 and
    // number 0 is free to be given out again.
    EXPECT_EQ(app->GetTableSize(), 1u);
    // The freed number is the next one handed out.
    part_->SetType(kSpriteKind3DLayer, 1);
    ASSERT_TRUE(Layer()->CreatePlugin());
    EXPECT_EQ(Layer()->GetPluginNumber(), 0);
}

TEST_F(LumboAppLayer, TheLayersSaveDataCarriesItsScene)
{
    lumboengine::CApp* app = lumboengine::GetApp();
    LayerHolder layer = Layer();
    ASSERT_TRUE(layer->CreatePlugin());
    lumboengine::CScene& scene = app->GetPlugin(layer->GetPluginNumber())->GetScene();
    // Loading brings the angle back into one turn: 725 less two turns of 360 is the 5 expected
    // below.
    scene.camera.yaw = 725.0f;
    scene.settings.setting207 = 3;
    fileimage::CFileImageMaker maker;
    ASSERT_TRUE(layer->Save(maker));
    ASSERT_EQ(maker.bytes.at(0), 1);

    // The value is changed after saving, so the 3 seen later can only have come from the saved
    // bytes.
    scene.settings.setting207 = 0;
    fileimage::CFileImageAnalyser analyser(maker.bytes.data(), maker.bytes.size());
    ASSERT_TRUE(layer->Load(0, analyser, false));
    EXPECT_EQ(analyser.GetRemaining(), 0u);
    // The scene is looked up again by the layer's current number, so the check does not depend on
    // the load keeping the earlier plug-in.
    lumboengine::CScene& loaded = app->GetPlugin(layer->GetPluginNumber())->GetScene();
    EXPECT_EQ(loaded.camera.yaw, 5.0f);
    EXPECT_EQ(loaded.settings.setting207, 3);
    // A cut block fails the layer's load.
    fileimage::CFileImageAnalyser cut(maker.bytes.data(), maker.bytes.size() - 1);
    EXPECT_FALSE(layer->Load(0, cut, false));
}

// The component list ends the 3-D engine before the parts engine: the parts
// give their plug-ins back first, through both engines while they still stand,
// and the layer's own end later finds nothing left to release (nothing said).
TEST_F(LumboAppLayer, EndingThe3DEngineFirstHasThePartsGiveTheirPluginsBack)
{
    std::vector<std::string> said;
    platform::SetDebuggerTextSink([&said](std::string_view text) { said.emplace_back(text); });
    LayerHolder layer = Layer();
    ASSERT_TRUE(layer->CreatePlugin());
    ASSERT_NE(layer->GetDrawPlugin(), nullptr);
    // The layer is still held here, so its state can be read after the engine object is gone. It
    // must have lost its number, its plug-in and its sprite by then.
    lumboengine::ReleaseApp();
    EXPECT_EQ(layer->GetPluginNumber(), -1);
    EXPECT_EQ(layer->GetDrawPlugin(), nullptr);
    EXPECT_FALSE(layer->HasSprite());
    // The layer's last holders go only now, with the text sink still in place, so a complaint from
    // a second release would be caught.
    layer.Reset();
    part_.reset();
    SetGUIEngine(nullptr);
    // The sink refers to the local list, so it is taken out before that list ends.
    platform::SetDebuggerTextSink({});
    EXPECT_EQ(said, std::vector<std::string>{});
}

}  // namespace
