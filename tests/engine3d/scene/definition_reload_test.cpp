// The development reload of the 3-D definition files reaches the models and
// motions already loaded, through the engine's own model and motion makers;
// a definition given as text reaches them the same way.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "base/sjis_literal.h"
#include "data/main_ex_file.h"
#include "data/qpa_test_folder.h"
#include "engine3d/core/notice_recorder.h"
#include "engine3d/core/resource_test_fixture.h"
#include "engine3d/core/texture_manager.h"
#include "engine3d/models/motion_data.h"
#include "engine3d/models/poly_data.h"
#include "engine3d/models/poly_mesh.h"
#include "engine3d/scene/app.h"
#include "engine3d/scene/app_test_host.h"
#include "engine3d/scene/lumbo_ex_definitions.h"
#include "engine3d/scene/model_scene_parts.h"
#include "engine3d/scene/recording_renderer.h"
#include "engine3d/scene/scene_resource_factory.h"
#include "modelpack/model_writer.h"
#include "platform/gpu/recording_device.h"

namespace definitionreloadtest {
namespace {

using namespace sjis::literals;

// The constructor writes a loose definition for this model only; kPlainModel gets just its archive
// files, so its scale stays at the default 1 until a test hands it a text.
const char* const kModel = "Chara\\Arm";
const char* const kPlainModel = "Chara\\Leg";

// One quad object "arm" with one material and no bones.
modelpack::SModel QuadModel()
{
    modelpack::SModel model;
    modelpack::SMaterial material;
    // The object below takes the same name, and the mesh section of Definition addresses "arm".
    // Renaming one side alone would leave the blend setting without a target.
    material.name = "arm";
    model.materials.push_back(material);
    modelpack::SObject object;
    object.name = "arm";
    // Corners 0 to 3 are (0,0), (4,0), (0,4) and (4,4). The faces 0-1-2 and 1-3-2 share the edge
    // between 1 and 2 and turn the same way round, so both can carry the one normal (0, 0, -1) at
    // each of their three corners.
    const float corners[4][2] = {{0, 0}, {4, 0}, {0, 4}, {4, 4}};
    for (const auto& corner : corners) {
        object.vertices.push_back({{corner[0], corner[1], 0.0f}, {}});
    }
    object.uv1 = {{0.0f, 0.0f}};
    object.colours = {0xFFFFFFFFu};
    for (const std::array<uint32_t, 3> face :
         {std::array<uint32_t, 3>{0, 1, 2}, std::array<uint32_t, 3>{1, 3, 2}}) {
        modelpack::SFace f;
        f.vertex = face;
        f.normal = {0, 0, -1, 0, 0, -1, 0, 0, -1};
        object.faces.push_back(f);
    }
    model.objects.push_back(object);
    return model;
}

modelpack::SMotion StillMotion()
{
    modelpack::SMotion motion;
    motion.tracks = {{"root", 1, -1, {}}};
    // The four keys keep their default values. The object alpha the tests look for is not set
    // here, so it has to come from a definition.
    motion.tracks[0].keys.resize(4);
    return motion;
}

// The model's definition: its scale, one motion table entry, the mesh drawn
// alpha-blended or not, and an alpha key of the motion "swing" at frame 0.
std::string Definition(float scale, int firstFrame, bool blend, float alpha)
{
    // std::to_string writes a float with six decimals, so 0.25 becomes "0.250000". The scales and
    // alphas the tests pass are exact in binary, which lets them compare with EXPECT_EQ; a value
    // such as 0.1 might not compare equal after the trip through text. One text holds both the
    // model's and the motion's sections, so it serves either setter.
    return "スケール = "_sj + std::to_string(scale) +
           "\nモーション\n* walk\n** モーション名 = \"swing\"\n"_sj + "** フレーム = ["_sj +
           std::to_string(firstFrame) + ", 8]\nメッシュ追加データ\n* arm\n"_sj +
           "** アルファブレンディング = "_sj + (blend ? "1" : "0") +
           "\nモーション追加データ\n* swing\n** \"0\"\n*** オブジェクトアルファ乗算カラー = "_sj +
           std::to_string(alpha) + "\n";
}

std::vector<uint8_t> Bytes(const std::string& text)
{
    // Copies the characters one for one with no terminating zero; bytes of 0x80 and above keep
    // their bit pattern as uint8_t.
    return {text.begin(), text.end()};
}

class DefinitionReload : public resourcetest::CResourceFixture {
protected:
    DefinitionReload()
    {
        lumboengine::RegisterModelMakers(objects_);
        // Assigned after RegisterModelMakers, so nothing registered there can replace it. The
        // callback answers true and leaves its memory argument untouched.
        objects_.Makers().definitions = [](IQPAFile* archive, const std::string& folder) {
            return std::make_unique<lumboengine::CLumboEXDefinitions>(
                archive, folder, [](const std::string&, common::CInterfacePtr<IMemory>&) { return true; });
        };
        // The archive names come from the engine's own name functions, so the files lie where the
        // loader's naming puts them.
        for (const char* model : {kModel, kPlainModel}) {
            AddZlb(lumboengine::GetPolFileName(model), modelpack::WritePol(QuadModel()));
            AddZlb(lumboengine::GetMotionFileName(model, "swing"), modelpack::WriteMot(StillMotion()));
        }
        WriteLoose("chara\\arm\\arm.txtex", Bytes(Definition(2.0f, 1, true, 0.5f)));
    }

    std::unique_ptr<lumboengine::CResourceManager> Open(bool developmentMode)
    {
        auto manager = std::make_unique<lumboengine::CResourceManager>(
            common::CInterfacePtr<IQPAFile>::Share(archive_.Get()), surfaces_, graph_, decoder_,
            developmentMode);
        manager->SetObjectFactory(&objects_);
        // EXPECT, not ASSERT: gtest's fatal assertions need a function returning void, and this
        // one returns the manager. After a failed open the test therefore runs on.
        EXPECT_TRUE(manager->Open(folder_.Engine() + "\\3D"));
        textures_ = std::make_unique<lumboengine::CTextureManager>(*manager);
        return manager;
    }

    static const lumboengine::SPolyMesh* Mesh(const lumboengine::CPolyData& poly)
    {
        // QuadModel has a single object, so the first mesh is the one to check. The pointer
        // belongs to the poly data; the tests ask again after a reload instead of keeping it.
        return poly.meshes.empty() ? nullptr : poly.meshes.front().get();
    }

    lumboengine::CSceneResourceFactory objects_;
    std::unique_ptr<lumboengine::CTextureManager> textures_;
};

TEST_F(DefinitionReload, LoadedModelsAndMotionsTakeTheFilesReadAgain)
{
    const auto manager = Open(true);
    const auto poly = manager->GetPolyData<lumboengine::CPolyData>(kModel, textures_.get());
    const auto motion = manager->GetMotionData<lumboengine::CMotionData>(kModel, "swing");
    ASSERT_TRUE(poly);
    ASSERT_TRUE(motion);
    ASSERT_NE(Mesh(*poly.Get()), nullptr);
    EXPECT_EQ(poly->scale, 2.0f);
    // Must be fatal, since the next line dereferences the entry.
    ASSERT_NE(poly->FindMotionEntry("walk"), nullptr);
    EXPECT_EQ(poly->FindMotionEntry("walk")->firstFrame, 1.0f);
    EXPECT_NE(Mesh(*poly.Get())->alphaBlend, 0);
    ASSERT_EQ(motion->objectAlpha.size(), 1u);
    EXPECT_EQ(motion->objectAlpha[0].value, 0.5f);

    // Edited: nothing changes until the reload.
    WriteLoose("chara\\arm\\arm.txtex", Bytes(Definition(3.0f, 2, false, 0.25f)));
    EXPECT_EQ(poly->scale, 2.0f);
    EXPECT_TRUE(manager->ReloadDefinitions());
    // The test still holds the poly it got before the edit, so this passes only if the reload
    // changes the loaded object in place. A fresh object in the manager's cache would leave 2
    // here.
    EXPECT_EQ(poly->scale, 3.0f);
    // The table read again replaces the old one: no stale first match.
    ASSERT_EQ(poly->motions.size(), 1u);
    EXPECT_EQ(poly->FindMotionEntry("walk")->firstFrame, 2.0f);
    // The new text writes the setting as "0", so the reload has to clear a flag that was set
    // before.
    EXPECT_EQ(Mesh(*poly.Get())->alphaBlend, 0);
    ASSERT_EQ(motion->objectAlpha.size(), 1u);
    EXPECT_EQ(motion->objectAlpha[0].value, 0.25f);

    // A file that no longer parses is named to the developer.
    engine3dtest::CNoticeRecorder notices;
    WriteLoose("chara\\arm\\arm.txtex", Bytes("スケール = (\n"_sj));
    // The bracket opened in the text is never closed, which makes the parse fail. The recorder is
    // created before this call so that it catches the notice.
    EXPECT_FALSE(manager->ReloadDefinitions());
    ASSERT_FALSE(notices.Texts().empty());
    // The notice gives the folder in lower case, although the model was loaded as "Chara\Arm".
    EXPECT_EQ(notices.Texts().back(), "３Ｄ外部定義ファイル（chara\\arm）の解析に失敗しました。"_sj);
}

TEST_F(DefinitionReload, DefinitionTextsReachLoadedModelsAndMotions)
{
    const auto manager = Open(true);
    const auto poly = manager->GetPolyData<lumboengine::CPolyData>(kPlainModel, textures_.get());
    const auto motion = manager->GetMotionData<lumboengine::CMotionData>(kPlainModel, "swing");
    ASSERT_TRUE(poly);
    ASSERT_TRUE(motion);
    EXPECT_EQ(poly->scale, 1.0f);
    EXPECT_TRUE(manager->SetModelDefinitionText(kPlainModel, Definition(5.0f, 3, true, 0.75f)));
    EXPECT_EQ(poly->scale, 5.0f);
    EXPECT_EQ(poly->FindMotionEntry("walk")->firstFrame, 3.0f);
    // The motion takes its text through a call of its own, by model and motion name; the same text
    // is passed, and here its alpha section counts.
    EXPECT_TRUE(manager->SetMotionDefinitionText(kPlainModel, "swing", Definition(5.0f, 3, true, 0.75f)));
    ASSERT_EQ(motion->objectAlpha.size(), 1u);
    EXPECT_EQ(motion->objectAlpha[0].value, 0.75f);
    // Nothing loaded under the name: the text is kept, the answer is false.
    EXPECT_FALSE(manager->SetModelDefinitionText("Chara\\Other", "スケール = 2\n"_sj));
}

TEST_F(DefinitionReload, OutsideDevelopmentModeNothingIsReadAgain)
{
    const auto manager = Open(false);
    const auto poly = manager->GetPolyData<lumboengine::CPolyData>(kModel, textures_.get());
    ASSERT_TRUE(poly);
    WriteLoose("chara\\arm\\arm.txtex", Bytes(Definition(3.0f, 2, false, 0.25f)));
    EXPECT_FALSE(manager->ReloadDefinitions());
    // The loose file held scale 2 at loading and 3 at the reload, so a scale of 1 shows that
    // neither was read.
    EXPECT_EQ(poly->scale, 1.0f) << "outside development mode the loose definition is not read";
}

// The engine object in development mode follows the game's definition reload
// (the main definition file's library function 0) on its next frame.
class DefinitionReloadApp : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Comes first because it installs the host as interface provider, through which the
        // engine's parts can ask for the services.
        apptest::CreateHostServices(host_);
        graphengined3d11::EngineServices services{devices_, std::make_shared<apptest::CShaders>()};
        host_.graphEngine = new graphengined3d11::CGraphEngine(
            common::CSize(640, 480), common::CSize(640, 480), 1, 0, &option_, false, services);
        ASSERT_TRUE(host_.graphEngine->Initialize());
        // Set before CreateApp, so the engine object never sees the mode off; the test below
        // requires its resource manager to be in development mode.
        host_.debugMode.on = true;
        ASSERT_TRUE(lumboengine::CreateApp(&host_));
        app_ = lumboengine::GetApp();
        ASSERT_NE(app_, nullptr);
        app_->SetSceneParts(&parts_);
    }
    void TearDown() override
    {
        // gtest calls TearDown even when an assertion in SetUp failed. The engine object goes
        // first, while the graph engine and the services still exist.
        lumboengine::ReleaseApp();
        if (host_.graphEngine != nullptr) {
            host_.graphEngine->EndPlugins();
            host_.graphEngine->Release();
        }
        apptest::ReleaseHostServices();
    }

    void WriteDefinition(float scale)
    {
        // Only the scale varies between calls, so its value tells which version of the file was
        // read last.
        const std::string text = Definition(scale, 1, false, 1.0f);
        folder_.WriteFile("DebugData/01_First/3D/chara/arm/arm.txtex", Bytes(text));
    }

    qpatest::CGameFolder folder_;
    engine3dtest::CNoticeRecorder notices_;
    std::shared_ptr<platform::gpu::RecordingDeviceFactory> devices_ =
        std::make_shared<platform::gpu::RecordingDeviceFactory>();
    apptest::COption option_;
    // The interface provider captures this host by reference, so the host must live until
    // ReleaseHostServices clears the provider.
    apptest::CHost host_;
    // Outlives the engine object, which TearDown releases.
    scenetest::CRecordingSceneParts parts_;
    // Borrowed from GetApp and dangling once TearDown has called ReleaseApp.
    lumboengine::CApp* app_ = nullptr;
};

TEST_F(DefinitionReloadApp, TheEngineFollowsTheGameDefinitionReloadOnItsNextFrame)
{
    folder_.WriteFile("DebugData/01_First/3D/chara/arm/arm.pol", modelpack::WritePol(QuadModel()));
    WriteDefinition(2.0f);
    ASSERT_EQ(app_->CreatePlugin(), 0);
    lumboengine::CResourceManager* manager = app_->GetResourceManager();
    ASSERT_NE(manager, nullptr);
    ASSERT_TRUE(manager->IsDevelopmentMode());
    const auto poly = manager->GetPolyData<lumboengine::CPolyData>("chara\\arm", app_->GetTextureManager());
    ASSERT_TRUE(poly);
    EXPECT_EQ(poly->scale, 2.0f);

    // A frame without a reload reads nothing.
    WriteDefinition(3.0f);
    EXPECT_TRUE(app_->Update());
    // The file already says 3, so a frame alone does not notice an edit.
    EXPECT_EQ(poly->scale, 2.0f);
    ASSERT_TRUE(MainEXFile::Reload());
    EXPECT_EQ(poly->scale, 2.0f) << "read on the engine's frame, not inside the game's call";
    EXPECT_TRUE(app_->Update());
    EXPECT_EQ(poly->scale, 3.0f);
    // Once per reload.
    WriteDefinition(4.0f);
    EXPECT_TRUE(app_->Update());
    // The frame before used up the reload request, so the 4 now in the file stays unread until
    // another MainEXFile::Reload.
    EXPECT_EQ(poly->scale, 3.0f);
}

}  // namespace
}  // namespace definitionreloadtest
