/*
 * Drives the 3-D engine object through its public calls: plug-ins are made by number, bound to
 * parts, drawn, saved and released, and resources are found in an archive or in loose files.
 * Making the first plug-in is what opens the archive, so a test writes its archive before that
 * call. Results are read from the plug-in manager's log, the recorded notices and, where a test
 * installs them, the recording scene parts. Creating the engine object again replaces the old one,
 * so app_ has to be fetched anew each time.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app_test_host.h"
#include "base/debug_output.h"
#include "base/file_image.h"
#include "base/sjis_literal.h"
#include "data/ex_binary_writer.h"
#include "data/ex_define_factory.h"
#include "data/main_ex_file.h"
#include "data/qpa_factory.h"
#include "data/qpa_test_folder.h"
#include "engine3d/core/engine3d_components.h"
#include "engine3d/core/engine_error.h"
#include "engine3d/core/layer_plugins.h"
#include "engine3d/core/notice_recorder.h"
#include "engine3d/core/pellam_model_engine.h"
#include "engine3d/core/resource_manager.h"
#include "engine3d/core/texture_manager.h"
#include "engine3d/effects/effect_text.h"
#include "engine3d/effects/particle_effect.h"
#include "engine3d/scene/app.h"
#include "engine3d/scene/recording_renderer.h"
#include "graphics/graph_engine.h"
#include "graphics/surface_factory.h"
#include "images/decode_cg.h"
#include "images/encode_cg.h"
#include "images/graph.h"
#include "mainsystem/component_supplier.h"
#include "platform/gpu/recording_device.h"
#include "qpapack/archive_writer.h"
#include "qpapack/zlb_writer.h"
#include "vm/main_system_interfaces.h"

using namespace sjis::literals;

namespace {

using Texts = std::vector<std::string>;
using apptest::CHost;
using apptest::COption;
using apptest::CShaders;

// Each test gets its own host services, graph engine and engine object, made in that order and
// taken down in reverse. The tests may swap the engine object, but TearDown releases whichever one
// is current.
class LumboAppTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        apptest::CreateHostServices(host_);
        graphengined3d11::EngineServices services{devices_, std::make_shared<CShaders>()};
        host_.graphEngine = new graphengined3d11::CGraphEngine(
            common::CSize(640, 480), common::CSize(640, 480), 1, 0, &option_, false, services);
        ASSERT_TRUE(host_.graphEngine->Initialize());
        ASSERT_TRUE(lumboengine::CreateApp(&host_));
        // This is a borrowed pointer that goes stale with ReleaseApp or another CreateApp.
        app_ = lumboengine::GetApp();
        ASSERT_NE(app_, nullptr);
    }
    void TearDown() override
    {
        // The engine object goes before the graph engine, so it can still leave that engine's
        // plug-in list.
        lumboengine::ReleaseApp();
        // TearDown also runs after a failed SetUp, when there may be no graph engine yet.
        if (host_.graphEngine != nullptr) {
            host_.graphEngine->EndPlugins();
            host_.graphEngine->Release();
        }
        apptest::ReleaseHostServices();
    }

    // A 3-D archive beside the program with a model, a billboard picture, a
    // light file and an effect definition.
    void WriteArchive()
    {
        qpapack::CArchiveWriter writer(3);
        // The entries all carry the same four bytes, since most uses only ask whether a name is
        // there. A test that needs real contents writes its own archive.
        const std::vector<uint8_t> bytes = {1, 2, 3, 4};
        for (const std::string name :
             {"chara\\girl\\girl.pol", "fx\\star\\star.png", "light\\sun.litp", "fx\\fire\\fire.txtex"}) {
            // The stored name and data both go through the packing helpers, yet the tests ask for
            // resources by the plain names listed above.
            writer.Add(qpapack::MakeZlbEntryName(name), qpapack::MakeZlbEntry(bytes.data(), bytes.size()));
        }
        ASSERT_TRUE(writer.Write(folder_.Engine() + "\\code3D.qpa"));
    }

    qpatest::CGameFolder folder_;
    // Collects the messages the engine shows, so a test can demand an exact text or none at all.
    engine3dtest::CNoticeRecorder notices_;
    std::shared_ptr<platform::gpu::RecordingDeviceFactory> devices_ =
        std::make_shared<platform::gpu::RecordingDeviceFactory>();
    COption option_;
    CHost host_;
    // Outlives the engine object, which TearDown releases.
    scenetest::CRecordingSceneParts parts_;
    lumboengine::CApp* app_ = nullptr;
};

TEST_F(LumboAppTest, NumbersStartAtZeroAndTheSmallestFreeOneIsReused)
{
    WriteArchive();
    EXPECT_EQ(app_->CreatePlugin(), 0);
    EXPECT_EQ(app_->CreatePlugin(), 1);
    EXPECT_EQ(app_->CreatePlugin(), 2);
    // With 0 and 2 released only 1 is in use, so the next numbers are 0, then 2, and then 3 once
    // the table is full again.
    EXPECT_TRUE(app_->ReleasePlugin(0));
    EXPECT_TRUE(app_->ReleasePlugin(2));
    EXPECT_EQ(app_->CreatePlugin(), 0);
    EXPECT_NE(app_->GetPlugin(1), nullptr);
    EXPECT_EQ(app_->CreatePlugin(), 2);
    EXPECT_EQ(app_->CreatePlugin(), 3);
    EXPECT_TRUE(notices_.Texts().empty());
}

TEST_F(LumboAppTest, ReleasingAFreeNumberIsTrueAndOneBeyondTheTableFalse)
{
    WriteArchive();
    ASSERT_EQ(app_->CreatePlugin(), 0);
    ASSERT_EQ(app_->CreatePlugin(), 1);
    EXPECT_TRUE(app_->ReleasePlugin(0));
    // The log is emptied so that the second release of number 0 can be shown to do nothing at the
    // plug-in manager.
    host_.pluginManager.log.clear();
    EXPECT_TRUE(app_->ReleasePlugin(0));
    EXPECT_TRUE(host_.pluginManager.log.empty());
    // Two plug-ins were made, so the table covers 0 and 1, and 2 is the first number outside it. A
    // free entry inside the table counts as released and gives true.
    EXPECT_FALSE(app_->ReleasePlugin(2));
    EXPECT_FALSE(app_->ReleasePlugin(-1));
    // The free entry and numbers outside the table answer false elsewhere too.
    for (int32_t number : {0, 2, -1}) {
        EXPECT_FALSE(app_->BindPlugin(number, 3)) << number;
        EXPECT_FALSE(app_->UnbindPlugin(number)) << number;
        EXPECT_FALSE(app_->SetDrawMode(number, 1)) << number;
    }
}

TEST_F(LumboAppTest, BindingAgainUnbindsTheOldPartFirstAndUnbindKeepsTheNumber)
{
    WriteArchive();
    ASSERT_EQ(app_->CreatePlugin(), 0);
    // A new plug-in has the parts number -1, meaning no part yet.
    EXPECT_EQ(app_->GetPlugin(0)->GetPartsNumber(), -1);
    EXPECT_TRUE(app_->BindPlugin(0, 5));
    EXPECT_TRUE(app_->BindPlugin(0, 7));
    EXPECT_TRUE(app_->UnbindPlugin(0));
    EXPECT_EQ(app_->GetPlugin(0)->GetPartsNumber(), 7);
    EXPECT_TRUE(app_->ReleasePlugin(0));
    // Each bind first unbinds the number held so far, hence the opening "unbind -1". UnbindPlugin
    // keeps the 7, so the release unbinds it a second time before the plug-in is removed.
    EXPECT_EQ(host_.pluginManager.log,
              (Texts{"unbind -1", "bind 5", "unbind 5", "bind 7", "unbind 7", "unbind 7", "remove"}));
}

// A plug-in no part took would draw nowhere: the caller hears of it, and the
// number stays for the unbind and release that follow.
TEST_F(LumboAppTest, ABindNoPartTakesIsFalseAndKeepsTheNumber)
{
    WriteArchive();
    ASSERT_EQ(app_->CreatePlugin(), 0);
    host_.pluginManager.bindAnswer = false;
    EXPECT_FALSE(app_->BindPlugin(0, 5));
    // The number is stored even though the bind was refused. The release below can therefore send
    // "unbind 5" for it.
    EXPECT_EQ(app_->GetPlugin(0)->GetPartsNumber(), 5);
    EXPECT_TRUE(app_->ReleasePlugin(0));
    EXPECT_EQ(host_.pluginManager.log, (Texts{"unbind -1", "bind 5", "unbind 5", "remove"}));
}

// Each plug-in is bound and unbound in the home the parts engine named when
// it was made, whatever home is current later.
TEST_F(LumboAppTest, DrawModeZeroUnbindsEveryPluginAndOneBindsThemAgain)
{
    WriteArchive();
    // The home is taken when a plug-in is made: 3 for plug-in 0 and 4 for plug-in 1. The later 9
    // must not turn up in the log.
    host_.pluginManager.currentHome = 3;
    ASSERT_EQ(app_->CreatePlugin(), 0);
    host_.pluginManager.currentHome = 4;
    ASSERT_EQ(app_->CreatePlugin(), 1);
    host_.pluginManager.currentHome = 9;
    ASSERT_TRUE(app_->BindPlugin(0, 10));
    ASSERT_TRUE(app_->BindPlugin(1, 11));
    EXPECT_EQ(host_.pluginManager.log,
              (Texts{"unbind -1 in 3", "bind 10 in 3", "unbind -1 in 4", "bind 11 in 4"}));
    host_.pluginManager.log.clear();

    // The call names plug-in 1, but mode 0 takes both plug-ins off their parts. The parts numbers
    // are kept, which lets the next switch bind them again.
    EXPECT_TRUE(app_->SetDrawMode(1, 0));
    EXPECT_EQ(host_.pluginManager.log, (Texts{"unbind 10 in 3", "unbind 11 in 4"}));
    // Leaving the drawn state also gives up the scene's renderer, and the switch back to mode 1
    // brings one in again.
    EXPECT_FALSE(app_->GetPlugin(1)->GetScene().HasRenderer());
    host_.pluginManager.log.clear();

    EXPECT_TRUE(app_->SetDrawMode(1, 1));
    EXPECT_EQ(host_.pluginManager.log, (Texts{"bind 10 in 3", "bind 11 in 4"}));
    EXPECT_TRUE(app_->GetPlugin(1)->GetScene().HasRenderer());
    EXPECT_TRUE(app_->IsGraphPluginListed());
    // Already drawn: a second mode above 0 binds nothing again.
    host_.pluginManager.log.clear();
    // Only the step from 0 to a higher mode binds. Going from 1 to 2 changes the stored mode and
    // leaves the parts alone.
    EXPECT_TRUE(app_->SetDrawMode(1, 2));
    EXPECT_TRUE(host_.pluginManager.log.empty());
    EXPECT_EQ(app_->GetPlugin(1)->GetScene().GetDrawMode(), 2);
    EXPECT_TRUE(app_->UnbindPlugin(0));
    EXPECT_TRUE(app_->ReleasePlugin(1));
    EXPECT_EQ(host_.pluginManager.log, (Texts{"unbind 10 in 3", "unbind 11 in 4", "remove"}));
}

TEST_F(LumboAppTest, WithoutADeviceTheDrawModeStaysAndTheCallStillSucceeds)
{
    WriteArchive();
    ASSERT_EQ(app_->CreatePlugin(), 0);
    host_.graphEngine->ReleaseDevice();
    ASSERT_FALSE(host_.graphEngine->IsDeviceReady());
    lumboengine::RecordMainThread();

    // The answer says that the plug-in exists, not that the switch worked. The failure shows in
    // the unchanged mode 0, the missing entry in the graph engine's list and the notice.
    EXPECT_TRUE(app_->SetDrawMode(0, 1));
    EXPECT_EQ(app_->GetPlugin(0)->GetScene().GetDrawMode(), 0);
    EXPECT_FALSE(app_->IsGraphPluginListed());
    EXPECT_EQ(notices_.Texts(), Texts{"描画モードの切り替えに失敗しました"_sj});
}

TEST_F(LumboAppTest, EachMissingStepFailsPluginCreation)
{
    WriteArchive();
    struct Case {
        const char* step;
        // A pointer to member picks which of the host's answers a case turns off, so a single loop
        // can cover all six services.
        bool CHost::*answer;
    };
    const Case cases[] = {
        {"main system", &CHost::answerMainSystem},
        {"graph engine", &CHost::answerGraphEngine},
        {"decoder", &CHost::answerDecoder},
        {"model engine", &CHost::answerModelEngine},
        {"plug-in manager", &CHost::answerPluginManager},
        {"timer", &CHost::answerTimer},
    };
    for (const Case& c : cases) {
        // Each case starts from a new engine object with an empty table. Services found in the
        // case before would otherwise hide the one refused now.
        ASSERT_TRUE(lumboengine::CreateApp(&host_));
        app_ = lumboengine::GetApp();
        host_.*c.answer = false;
        // A failed creation must not leave an entry behind. The table stays empty, so the retry
        // below gets number 0.
        EXPECT_EQ(app_->CreatePlugin(), -1) << c.step;
        EXPECT_EQ(app_->GetTableSize(), 0u) << c.step;
        host_.*c.answer = true;
        // What the earlier steps set up stays, and the next call goes on from there.
        EXPECT_EQ(app_->CreatePlugin(), 0) << c.step;
    }
    // No supplier at all.
    ASSERT_TRUE(lumboengine::CreateApp(nullptr));
    // An engine object can be made without a supplier, and it fails only when a plug-in is asked
    // for. The layer interface gives the same -1.
    EXPECT_EQ(lumboengine::GetApp()->CreatePlugin(), -1);
    EXPECT_EQ(lumboengine::GetLayerPlugins().CreatePlugin(), -1);
    ASSERT_TRUE(lumboengine::CreateApp(&host_));
    app_ = lumboengine::GetApp();
}

TEST_F(LumboAppTest, AMissingArchiveIsShownAndLooseFilesStillServe)
{
    // No archive is written here. The loose model lies in the debug data folder, and debug mode is
    // switched on before the plug-in is made so that the resource manager starts in development
    // mode.
    folder_.WriteFile("DebugData/01_First/3D/chara/girl/girl.pol", {1, 2, 3});
    host_.debugMode.on = true;
    // Losing the archive is reported but is no reason to refuse the plug-in.
    ASSERT_EQ(app_->CreatePlugin(), 0);
    EXPECT_EQ(notices_.Texts(), Texts{"3DQPAファイルの読み込みに失敗しました"_sj});
    ASSERT_NE(app_->GetResourceManager(), nullptr);
    ASSERT_NE(app_->GetTextureManager(), nullptr);
    EXPECT_TRUE(app_->GetResourceManager()->IsDevelopmentMode());
    EXPECT_TRUE(app_->ExistsResource("chara\\girl", 1));
    EXPECT_FALSE(app_->ExistsResource("light\\sun.litp", 4));
    // The archive is looked for once: a second plug-in says nothing more.
    ASSERT_EQ(app_->CreatePlugin(), 1);
    EXPECT_EQ(notices_.Texts().size(), 1u);
}

TEST_F(LumboAppTest, ResourcesAreTestedByTheFileOfTheirKind)
{
    // No plug-in has been made, so nothing has been opened yet and even a name that will exist
    // later gives false.
    EXPECT_FALSE(app_->ExistsResource("chara\\girl", 1));
    WriteArchive();
    ASSERT_EQ(app_->CreatePlugin(), 0);
    EXPECT_TRUE(notices_.Texts().empty());
    EXPECT_FALSE(app_->GetResourceManager()->IsDevelopmentMode());
    struct Case {
        const char* name;
        int32_t kind;
        bool exists;
    };
    // For kinds 1, 2, 10 and 11 the folder name is enough, and chara\girl is found through
    // girl.pol inside it. Kind 3 looks for the picture and kind 8 for the effect definition in the
    // same way, while kind 4 takes the file path as it stands. The last row holds kinds that find
    // nothing for these names.
    const Case cases[] = {
        {"chara\\girl", 1, true},     {"chara\\girl", 2, true},       {"chara\\girl", 10, true},
        {"chara\\girl", 11, true},    {"chara\\girl", 3, false},      {"fx\\star", 3, true},
        {"light\\sun.litp", 4, true}, {"light\\moon.litp", 4, false}, {"fx\\fire", 8, true},
        {"chara\\girl", 0, false},    {"chara\\girl", 9, false},      {"fx\\fire", 5, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(app_->ExistsResource(c.name, c.kind), c.exists) << c.name << " " << c.kind;
    }
}

TEST_F(LumboAppTest, TheModelEngineAdvancesEveryScenePerFrame)
{
    WriteArchive();
    ASSERT_EQ(app_->CreatePlugin(), 0);
    ASSERT_EQ(app_->CreatePlugin(), 1);
    // Releasing and remaking number 0 shows that a plug-in placed in a reused entry is advanced
    // like the others.
    ASSERT_TRUE(app_->ReleasePlugin(0));
    ASSERT_EQ(app_->CreatePlugin(), 0);
    auto* models = static_cast<pellam::CPellamModelEngine*>(
        static_cast<IPellamModelEngine*>(pellam::GetPellamModelEngine()));
    // The engine object is listed once for all its plug-ins, so the count stays 1 however many
    // there are.
    ASSERT_EQ(models->Models().size(), 1u);
    // Two frames are needed, because the elapsed time is the difference between them: 1030 less
    // 1000 gives 30.
    host_.clock.now = 1000;
    EXPECT_TRUE(models->UpdateModels());
    host_.clock.now = 1030;
    EXPECT_TRUE(models->UpdateModels());
    for (const int32_t plugin : {0, 1}) {
        EXPECT_EQ(app_->GetPlugin(plugin)->GetScene().GetLastTime(), 1030u);
        EXPECT_EQ(app_->GetPlugin(plugin)->GetScene().GetElapsed(), 30);
    }
    // Released, the engine object leaves the model engine's list.
    lumboengine::ReleaseApp();
    EXPECT_TRUE(models->Models().empty());
    ASSERT_TRUE(lumboengine::CreateApp(&host_));
    app_ = lumboengine::GetApp();
}

TEST_F(LumboAppTest, EachFrameTrimsThePicturesTheTexturesLetGo)
{
    // A real picture is encoded here because the texture manager has to decode it. The archive
    // entry has .qnt added to its name, while the texture is asked for as tex\a.png.
    common::CInterfacePtr<ISurface> picture(
        surfacefactory::GetSurfaceFactory()->CreatePixelSurface(4, 4, 32));
    common::CInterfacePtr<IEncodeCG> encoder(encodecg::CreateEncodeCG(IID_EncodeQNT));
    common::CInterfacePtr<IMemory> encoded(encoder->Encode(picture.Get()));
    ASSERT_TRUE(encoded);
    qpapack::CArchiveWriter writer(3);
    writer.Add("tex\\a.png.qnt",
               std::vector<uint8_t>(encoded->GetData(), encoded->GetData() + encoded->GetSize()));
    ASSERT_TRUE(writer.Write(folder_.Engine() + "\\code3D.qpa"));
    ASSERT_EQ(app_->CreatePlugin(), 0);

    lumboengine::GameTexturePtr texture = app_->GetTextureManager()->GetTexture("tex\\a.png", "");
    ASSERT_TRUE(texture);
    lumboengine::CResourceCacheBase& cache = app_->GetResourceManager()->GetSurfaceCache();
    EXPECT_EQ(cache.GetEntryCount(), 1u);
    // Dropping the test's own hold and trimming the texture manager both come first. The surface
    // cache still counts its entry until the frame update trims it in turn.
    texture.reset();
    app_->GetTextureManager()->Trim();
    // Let go, the picture waits for the frame's trim.
    EXPECT_EQ(cache.GetEntryCount(), 1u);
    auto* models = static_cast<pellam::CPellamModelEngine*>(
        static_cast<IPellamModelEngine*>(pellam::GetPellamModelEngine()));
    EXPECT_TRUE(models->UpdateModels());
    EXPECT_EQ(cache.GetEntryCount(), 0u);
}

TEST_F(LumboAppTest, BuildAndDrawRunOnlyForADrawnScene)
{
    WriteArchive();
    ASSERT_EQ(app_->CreatePlugin(), 0);
    lumboengine::CPlugin* plugin = app_->GetPlugin(0);
    // The scene is still in mode 0, where there is nothing to draw. Both calls must report success
    // then, as an undrawn layer is no error.
    EXPECT_TRUE(plugin->Build());
    EXPECT_TRUE(plugin->Draw());
    ASSERT_TRUE(app_->SetDrawMode(0, 1));
    EXPECT_TRUE(plugin->Build());
    EXPECT_TRUE(plugin->Draw());
}

TEST_F(LumboAppTest, ScenesTravelThroughTheLayerPluginsSaveAndLoad)
{
    WriteArchive();
    ASSERT_EQ(app_->CreatePlugin(), 0);
    ASSERT_EQ(app_->CreatePlugin(), 1);
    lumboengine::CScene& scene = app_->GetPlugin(0)->GetScene();
    // The angle is brought into the range of one turn on loading, so -30 comes back as 330.
    scene.camera.yaw = -30.0f;
    scene.settings.setting204 = 4;
    fileimage::CFileImageMaker maker;
    EXPECT_TRUE(lumboengine::GetLayerPlugins().SavePluginScene(0, maker));
    // Number 4 was never made, so there is no scene to save.
    EXPECT_FALSE(lumboengine::GetLayerPlugins().SavePluginScene(4, maker));
    fileimage::CFileImageAnalyser analyser(maker.bytes.data(), maker.bytes.size());
    // Saving from plug-in 0 and loading into plug-in 1 shows that the values come from the bytes
    // and not from the scene that was saved.
    ASSERT_TRUE(lumboengine::GetLayerPlugins().LoadPluginScene(1, analyser));
    lumboengine::CScene& loaded = app_->GetPlugin(1)->GetScene();
    EXPECT_EQ(loaded.camera.yaw, 330.0f);
    EXPECT_EQ(loaded.settings.setting204, 4);
    // Four bytes are far too few for a scene, so the load must fail even for a plug-in that
    // exists. Number 3 fails because there is no such plug-in.
    const std::vector<uint8_t> bytes = {1, 0, 0, 0};
    fileimage::CFileImageAnalyser wrong(bytes.data(), bytes.size());
    EXPECT_FALSE(lumboengine::GetLayerPlugins().LoadPluginScene(0, wrong));
    EXPECT_FALSE(lumboengine::GetLayerPlugins().LoadPluginScene(3, wrong));
}

TEST_F(LumboAppTest, TheEngineIsTheLayersEngineUntilReleased)
{
    EXPECT_EQ(&lumboengine::GetLayerPlugins(), static_cast<lumboengine::ILayerPlugins*>(app_));
    lumboengine::ReleaseApp();
    // After the release a fixed object that refuses requests takes the engine's place, so callers
    // always get a usable reference and need no null check.
    EXPECT_EQ(&lumboengine::GetLayerPlugins(), &lumboengine::NoLayerPlugins());
    EXPECT_EQ(lumboengine::GetLayerPlugins().CreatePlugin(), -1);
    ASSERT_TRUE(lumboengine::CreateApp(&host_));
    app_ = lumboengine::GetApp();
}

TEST_F(LumboAppTest, EndingThePluginsReleasesTheGraphEngineAndLeavesItsList)
{
    WriteArchive();
    ASSERT_EQ(app_->CreatePlugin(), 0);
    ASSERT_TRUE(app_->SetDrawMode(0, 1));
    ASSERT_TRUE(app_->IsGraphPluginListed());
    // The graph engine lets go of the engine object while that object and its plug-in live on. The
    // scene loses its graph engine but keeps mode 1, so the failed switch to 2 below leaves it at
    // 1.
    host_.graphEngine->EndPlugins();
    EXPECT_FALSE(app_->IsGraphPluginListed());
    EXPECT_FALSE(app_->GetPlugin(0)->GetScene().HasGraphEngine());
    // Without its graph engine the engine cannot draw a layer until asked anew.
    lumboengine::RecordMainThread();
    EXPECT_TRUE(app_->SetDrawMode(0, 2));
    EXPECT_EQ(app_->GetPlugin(0)->GetScene().GetDrawMode(), 1);
    EXPECT_EQ(notices_.Texts(), Texts{"描画モードの切り替えに失敗しました"_sj});
}

TEST_F(LumboAppTest, ComponentsReleasedWhileRegisteredLeaveTheGraphEngineFirst)
{
    WriteArchive();
    ASSERT_EQ(app_->CreatePlugin(), 0);
    ASSERT_TRUE(app_->SetDrawMode(0, 1));
    ASSERT_TRUE(app_->IsGraphPluginListed());
    // The main system releases its components before the view ends the graph
    // engine: ending the plug-ins then must not reach the destroyed engine object.
    lumboengine::ReleaseApp();
    // The engine object is already gone here. The call is harmless only because the release took
    // it off the graph engine's list, and WantsFrame confirms that nothing is left there.
    host_.graphEngine->EndPlugins();
    EXPECT_FALSE(host_.graphEngine->WantsFrame());
    ASSERT_TRUE(lumboengine::CreateApp(&host_));
    app_ = lumboengine::GetApp();
}

TEST_F(LumboAppTest, TheArchivesCompiledDefinitionsReachTheResourceManager)
{
    exfile::CDefineDataFactory set;
    // The compiled set says 12 while the text written next to it says 1. Reading 12 at the end
    // proves that the compiled form was used.
    set.GetOrCreate("size", -1)->SetInt(12);
    std::vector<uint8_t> compiled;
    exfile::WriteBinary(set, compiled);
    const std::vector<uint8_t> text = {'s', 'i', 'z', 'e', '=', '1'};
    qpapack::CArchiveWriter writer(3);
    writer.Add(qpapack::MakeZlbEntryName("fx\\fire\\fire.txtex"),
               qpapack::MakeZlbEntry(text.data(), text.size()));
    writer.Add(qpapack::MakeZlbEntryName("fx\\fire\\fire.txtex.ex"),
               qpapack::MakeZlbEntry(compiled.data(), compiled.size()));
    ASSERT_TRUE(writer.Write(folder_.Engine() + "\\code3D.qpa"));
    // The game's definition readers must exist before the plug-in is made, since opening the
    // archive is what adds the engine's set to them.
    MainEXFile::Create();
    ASSERT_EQ(app_->CreatePlugin(), 0);
    // The game's definition reader 1 is the engine's set.
    common::CInterfacePtr<IEXReader> reader = MainEXFile::GetReader(MainEXFile::k3DReaderNumber);
    auto* list = dynamic_cast<exfile::CEXReaderList*>(reader.Get());
    ASSERT_NE(list, nullptr);
    // Values are addressed by the effect's folder, a dot and the key, so "size" from fx\fire is
    // read as fx\fire.size.
    EXPECT_EQ(list->GetInt("fx\\fire.size", -1), 12);
    // The test gives back its own reader before the engine object goes. The release must then also
    // take the engine's set out of the game's readers.
    reader.Reset();
    lumboengine::ReleaseApp();
    EXPECT_FALSE(MainEXFile::GetReader(MainEXFile::k3DReaderNumber));
    MainEXFile::Release();
    ASSERT_TRUE(lumboengine::CreateApp(&host_));
    app_ = lumboengine::GetApp();
}

// The engine's own parts give a particle instance the frame range its effect
// reads: the range over its emitters and, when the effect sets one, its loop.
TEST_F(LumboAppTest, AParticleInstanceTakesItsEffectsFramesAndLoop)
{
    // Writes one effect as text and in compiled form, with a single emitter whose keys lie at
    // frames 10 and 50.
    const auto write = [](qpapack::CArchiveWriter& writer, const std::string& folder, int loopStart,
                          int loopEnd) {
        effecttest::CEffectText text("");
        text.Int(effecttest::CEffectText::Emitter("0") + "個数"_sj, 3);
        text.Keys(effecttest::CEffectText::Emitter("0") + "位置リスト"_sj, 5,
                  {{10, 0, {0, 0, 0}}, {50, 0, {0, 1, 0}}});
        // A negative start leaves both loop keys out of the definition, so the effect has no loop
        // of its own.
        if (loopStart >= 0) {
            text.Int("ループ開始フレーム"_sj, loopStart);
            text.Int("ループ終了フレーム"_sj, loopEnd);
        }
        const std::string definition = text.Text();
        const std::vector<uint8_t> compiled = text.Compiled();
        // The file is named after the last part of its folder: the backslash in fx\loop is at
        // position 2, the rest from 3 on is "loop", and the name becomes fx\loop\loop.txtex.
        const std::string name = folder + "\\" + folder.substr(folder.find('\\') + 1) + ".txtex";
        writer.Add(
            qpapack::MakeZlbEntryName(name),
            qpapack::MakeZlbEntry(reinterpret_cast<const uint8_t*>(definition.data()), definition.size()));
        writer.Add(qpapack::MakeZlbEntryName(name + ".ex"),
                   qpapack::MakeZlbEntry(compiled.data(), compiled.size()));
    };
    qpapack::CArchiveWriter writer(3);
    write(writer, "fx\\loop", 20, 40);
    write(writer, "fx\\once", -1, -1);
    ASSERT_TRUE(writer.Write(folder_.Engine() + "\\code3D.qpa"));
    ASSERT_EQ(app_->CreatePlugin(), 0);
    lumboengine::CScene& scene = app_->GetPlugin(0)->GetScene();
    // Loading runs within the call here, so the effect and its frames can be checked straight
    // after LoadInstance returns.
    scene.SetThreadedLoading(false);

    const struct {
        const char* name;
        float loopBegin;
        float loopEnd;
    } effects[] = {{"fx\\loop", 20.0f, 40.0f}, {"fx\\once", -1.0f, -1.0f}};
    for (const auto& e : effects) {
        SCOPED_TRACE(e.name);
        const int32_t number = scene.GetInstances()->Add(scene.GetCollisionWorld());
        std::shared_ptr<lumboengine::CInstance> instance = scene.GetInstances()->Get(number);
        // The kind is set before the load, as it tells what sort of resource the name stands for.
        instance->kind = lumboengine::kKindParticleEffect;
        ASSERT_TRUE(scene.LoadInstance(number, e.name));
        const std::shared_ptr<lumboengine::CParticleEffect> effect = instance->GetParticleEffect().Get();
        ASSERT_TRUE(effect);
        const std::pair<int32_t, int32_t> frames = effect->GetFrameRange();
        ASSERT_GE(frames.first, 10) << "the emitter's keys start the range";
        ASSERT_GT(frames.second, frames.first);
        const lumboengine::SMotionPlayState& state = instance->motionState;
        EXPECT_EQ(state.begin, static_cast<float>(frames.first));
        EXPECT_EQ(state.end, static_cast<float>(frames.second));
        // For fx\loop the expected loop is 20 to 40. For fx\once the -1 marks a missing loop, and
        // the state must then loop over its whole range from begin to end.
        EXPECT_EQ(state.loopBegin, e.loopBegin < 0.0f ? state.begin : e.loopBegin);
        EXPECT_EQ(state.loopEnd, e.loopEnd < 0.0f ? state.end : e.loopEnd);
    }
    EXPECT_TRUE(notices_.Texts().empty());
}

TEST_F(LumboAppTest, InstancesAndEmittersAreFoundByPluginInstanceAndIndex)
{
    WriteArchive();
    ASSERT_EQ(app_->CreatePlugin(), 0);
    lumboengine::CInstanceList& instances = *app_->GetPlugin(0)->GetScene().GetInstances();
    // The first two instances get numbers 0 and 1, which makes 2 the first number without an
    // instance. Only the first is given an effect.
    const int32_t fire = instances.Add(nullptr);
    const int32_t plain = instances.Add(nullptr);
    effecttest::CEffectText text;
    text.Int(effecttest::CEffectText::Emitter("0") + "種類"_sj, 0);
    text.Int(effecttest::CEffectText::Emitter("1") + "種類"_sj, 0);
    auto effect = std::make_shared<lumboengine::CParticleEffect>("fx\\fire");
    ASSERT_TRUE(effect->Read(text.Load()));
    // The effect is set directly on the instance, so nothing has to be loaded for this test.
    instances.Get(fire)->GetParticleEffect().Set(effect);

    EXPECT_EQ(app_->GetInstance(0, fire), instances.Get(fire).get());
    EXPECT_EQ(app_->GetInstance(0, 2), nullptr);
    EXPECT_EQ(app_->GetInstance(1, fire), nullptr);
    // Looking with Peek leaves the revision as it is, while GetParticleEmitter raises it by one
    // even if the caller changes nothing. Code that only reads should therefore use Peek.
    const int32_t revision = effect->GetRevision();
    EXPECT_EQ(app_->PeekParticleEmitter(0, fire, 1), effect->GetEmitter(1));
    EXPECT_EQ(effect->GetRevision(), revision);
    EXPECT_EQ(app_->GetParticleEmitter(0, fire, 1), effect->GetEmitter(1));
    EXPECT_EQ(effect->GetRevision(), revision + 1);
    struct Case {
        int32_t plugin;
        int32_t instance;
        int32_t emitter;
    };
    // The rows miss at each level in turn: plug-ins 1 and -1, instances -1 and 7, an instance
    // without an effect, and emitters 2 and -1 where only 0 and 1 exist.
    const Case missing[] = {{1, fire, 0},  {-1, fire, 0}, {0, -1, 0},   {0, 7, 0},
                            {0, plain, 0}, {0, fire, 2},  {0, fire, -1}};
    for (const Case& c : missing) {
        EXPECT_EQ(app_->GetParticleEmitter(c.plugin, c.instance, c.emitter), nullptr)
            << c.instance << " " << c.emitter;
        EXPECT_EQ(app_->PeekParticleEmitter(c.plugin, c.instance, c.emitter), nullptr)
            << c.instance << " " << c.emitter;
    }
    // The failed lookups must not count as changes, so the one successful GetParticleEmitter
    // remains the only step.
    EXPECT_EQ(effect->GetRevision(), revision + 1);
}

TEST_F(LumboAppTest, ALayerDrawsAgainAfterTheDeviceIsLostAndRestored)
{
    WriteArchive();
    // The recording parts are installed before the plug-in is made, so its scene is built with
    // them.
    app_->SetSceneParts(&parts_);
    ASSERT_EQ(app_->CreatePlugin(), 0);
    ASSERT_TRUE(app_->SetDrawMode(0, 1));
    lumboengine::CPlugin* plugin = app_->GetPlugin(0);
    EXPECT_TRUE(plugin->Build());
    EXPECT_TRUE(plugin->Draw());
    // Take empties the script as it returns it, so each later comparison shows only the calls made
    // since the one before.
    EXPECT_EQ(parts_.script.Take(), (Texts{"threaded", "init", "build 0", "draw"}));

    // The engine tells the renderer before it releases its objects; the layer
    // stays listed with its graph engine and builds everything anew.
    devices_->script->current->ForceLoss();
    ASSERT_TRUE(host_.graphEngine->IsDeviceLost());
    ASSERT_TRUE(host_.graphEngine->ReleaseDeviceObjects());
    EXPECT_EQ(parts_.script.Take(), (Texts{"reset device objects"}));
    ASSERT_TRUE(host_.graphEngine->RestoreDeviceObjects());
    EXPECT_TRUE(app_->IsGraphPluginListed());
    EXPECT_TRUE(plugin->GetScene().HasGraphEngine());
    EXPECT_TRUE(plugin->Build());
    EXPECT_TRUE(plugin->Draw());
    // There is no second "init": the same renderer lives through the loss and simply builds again.
    EXPECT_EQ(parts_.script.Take(), (Texts{"build 0", "draw"}));
    EXPECT_TRUE(plugin->GetScene().IsDrawable());

    // Ending the plug-ins lets the renderer give up its device objects.
    host_.graphEngine->EndPlugins();
    EXPECT_EQ(parts_.script.Take(), (Texts{"release device objects"}));
}

TEST_F(LumboAppTest, AFailedDrawThroughThePluginBlanksTheLayer)
{
    WriteArchive();
    app_->SetSceneParts(&parts_);
    ASSERT_EQ(app_->CreatePlugin(), 0);
    ASSERT_TRUE(app_->SetDrawMode(0, 1));
    lumboengine::CPlugin* plugin = app_->GetPlugin(0);
    // Throws away the calls recorded while the renderer was set up, so the comparison at the end
    // starts with the failing draw.
    parts_.script.Take();
    parts_.script.failDraw = true;
    EXPECT_FALSE(plugin->Draw());
    EXPECT_EQ(notices_.Texts(), Texts{"ビューの描画に失敗しました\n"_sj});
    parts_.script.failDraw = false;
    // The renderer is fit to draw again, but the layer stays blank. Build still reaches it, while
    // Draw reports success without calling it, so the script ends with "build 0" and has no second
    // "draw".
    EXPECT_TRUE(plugin->Build());
    EXPECT_TRUE(plugin->Draw());
    EXPECT_EQ(parts_.script.Take(), (Texts{"draw", "build 0"}));
}

TEST_F(LumboAppTest, APluginHeldPastTheEngineHasLetGoOfTheJobThreadAndManagers)
{
    WriteArchive();
    app_->SetSceneParts(&parts_);
    ASSERT_EQ(app_->CreatePlugin(), 0);
    // This extra hold keeps the plug-in and its scene alive past ReleaseApp, as a sprite would, so
    // the scene reference below stays valid.
    auto held = common::CInterfacePtr<lumboengine::CPlugin>::Share(app_->GetPlugin(0));
    lumboengine::CScene& scene = held->GetScene();
    const int32_t light = scene.GetInstances()->Add(scene.GetCollisionWorld());
    scene.GetInstances()->Get(light)->kind = lumboengine::kKindLightParams;
    // Threaded loading is left on here, so the release that follows may come while the light is
    // still being loaded.
    ASSERT_TRUE(scene.LoadInstance(light, "light\\sun.litp"));
    lumboengine::ReleaseApp();
    // The sprite lets go later: its scene holds nothing of the gone engine.
    EXPECT_EQ(scene.GetInstances(), nullptr);
    EXPECT_FALSE(scene.HasRenderer());
    held.Reset();
    // The last hold is gone, so nothing made through the recording parts may be left alive.
    EXPECT_EQ(parts_.script.alive, 0);
    ASSERT_TRUE(lumboengine::CreateApp(&host_));
    app_ = lumboengine::GetApp();
}

}  // namespace
