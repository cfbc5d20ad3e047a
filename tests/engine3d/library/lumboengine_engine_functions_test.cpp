// Functions 0-12 and the scene save entry points over a real engine object.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/file_image.h"
#include "data/ex_binary_writer.h"
#include "data/ex_define_factory.h"
#include "engine3d/scene/instance_list.h"
#include "lumboengine_fixture.h"

namespace lumbolibtest {
namespace {

using LumboEngineLibraryEngine = LumboEngineLibraryTest;

TEST_F(LumboEngineLibraryEngine, PluginCountKeepsReleasedEntriesAndIsPluginTellsThemApart)
{
    // The fixture starts the engine without a plug-in, so the count begins at 0.
    EXPECT_EQ(RunInt(0), 0);
    EXPECT_FALSE(RunBool(1, Int(0)));
    EXPECT_EQ(RunInt(7, Int(0)), -1) << "no plug-in, no instance";
    ASSERT_EQ(app_->CreatePlugin(), 0);
    ASSERT_EQ(app_->CreatePlugin(), 1);
    ASSERT_TRUE(app_->ReleasePlugin(0));
    // The count covers entries, not living plug-ins: with 0 released and 1 alive it stays 2, and
    // plug-in 1 keeps its number. Code that walks from 0 to count - 1 must ask function 1 about
    // each number.
    EXPECT_EQ(RunInt(0), 2);
    EXPECT_FALSE(RunBool(1, Int(0)));
    EXPECT_TRUE(RunBool(1, Int(1)));
    EXPECT_FALSE(RunBool(1, Int(2)));
    EXPECT_FALSE(RunBool(1, Int(-1)));
}

TEST_F(LumboEngineLibraryEngine, BeforeAnyPluginTheResourceQuestionsAnswerNoAndMakeNoManager)
{
    // The archive with this model is already on disk, so the answer is no because there is no
    // resource manager, not because the file is absent.
    EXPECT_FALSE(RunBool(3, String("chara\\girl")));
    const ryn3vm::ScriptValue motions = Run(4, String("chara\\girl"));
    EXPECT_EQ(motions.type, 79);
    // The result still names a page that can be read, and its list is empty.
    EXPECT_TRUE(Texts(motions.page).empty());
    EXPECT_FALSE(RunBool(2, String("chara\\girl"), Int(1)));
    EXPECT_FALSE(RunBool(245, String("chara\\girl"), String("x")));
    EXPECT_FALSE(RunBool(246, String("chara\\girl"), String("walk"), String("x")));
    // Checked after all the questions, since one of them creating the manager as a side effect
    // would show only here.
    EXPECT_EQ(app_->GetResourceManager(), nullptr);
    ASSERT_EQ(app_->CreatePlugin(), 0);
    // The same question as before now succeeds, because creating the plug-in brought the manager.
    // The name is a folder whose last part is repeated as the file name: chara\girl stands for
    // chara\girl\girl.pol.
    EXPECT_TRUE(RunBool(2, String("chara\\girl"), Int(1))) << "the archive's model";
    EXPECT_FALSE(RunBool(2, String("chara\\boy\\boy"), Int(1)));
}

// Without a resource manager there are no definitions to read and none is
// made; with one, a second scan keeps the definitions the archive gave.
TEST_F(LumboEngineLibraryEngine, TextureDefinitionsAreReadOnlyThroughAnExistingManager)
{
    EXPECT_EQ(Run(5).type, 0);
    EXPECT_EQ(app_->GetResourceManager(), nullptr);

    // Builds another archive under the name the fixture used, holding one definition both as text
    // and in compiled form. It must be written before MakePlugin, so that the manager made there
    // finds it.
    qpapack::CArchiveWriter writer(3);
    exfile::CDefineDataFactory set;
    set.GetOrCreate("size", -1)->SetInt(7);
    std::vector<uint8_t> compiled;
    exfile::WriteBinary(set, compiled);
    const std::string text = "size = 7\n";
    writer.Add(qpapack::MakeZlbEntryName("fx\\fire\\fire.txtex"),
               qpapack::MakeZlbEntry(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
    writer.Add(qpapack::MakeZlbEntryName("fx\\fire\\fire.txtex.ex"),
               qpapack::MakeZlbEntry(compiled.data(), compiled.size()));
    ASSERT_TRUE(writer.Write(folder_.Engine() + "\\code3D.qpa"));
    MakePlugin();
    lumboengine::IResourceDefinitions* definitions = app_->GetResourceManager()->GetDefinitions();
    ASSERT_NE(definitions, nullptr);
    IEXTreeReader* before = definitions->FindEntry("fx\\fire");
    // Found before function 5 runs with a manager, so the definitions were already read by then.
    ASSERT_NE(before, nullptr);
    EXPECT_EQ(Run(5).type, 0);
    // The same address means that the second scan neither dropped nor replaced the entry, so
    // pointers taken earlier stay usable, as the next line relies on.
    EXPECT_EQ(definitions->FindEntry("fx\\fire"), before);
    EXPECT_EQ(before->GetInt("size", -1), 7);
}

TEST_F(LumboEngineLibraryEngine, TimeScaleReachesEveryPluginsScene)
{
    ASSERT_EQ(app_->CreatePlugin(), 0);
    ASSERT_EQ(app_->CreatePlugin(), 1);
    ASSERT_EQ(app_->CreatePlugin(), 2);
    // Leaves a gap between 0 and 2, so the scale reaches plug-in 2 only if the released entry is
    // stepped over and does not end the walk.
    ASSERT_TRUE(app_->ReleasePlugin(1));
    EXPECT_EQ(Run(6, Int(3)).type, 0);
    EXPECT_EQ(Scene(0).timeScale, 3);
    EXPECT_EQ(Scene(2).timeScale, 3);
}

TEST_F(LumboEngineLibraryEngine, CreateTakesTheSmallestFreeSlotAndDeleteOutOfRangeChangesNothing)
{
    ASSERT_EQ(app_->CreatePlugin(), 0);
    EXPECT_EQ(RunInt(7, Int(0)), 0);
    EXPECT_EQ(RunInt(7, Int(0)), 1);
    EXPECT_EQ(RunInt(7, Int(0)), 2);
    // A number outside the list answers true although nothing is deleted; the three slots checked
    // below are unchanged. Only the missing plug-in at the end of the test gives false.
    EXPECT_TRUE(RunBool(8, Int(0), Int(1000)));
    EXPECT_TRUE(RunBool(8, Int(0), Int(-1)));
    EXPECT_EQ(Scene().GetInstances()->GetSlotCount(), 3u);
    EXPECT_NE(Instance(2), nullptr);
    EXPECT_TRUE(RunBool(8, Int(0), Int(0)));
    EXPECT_EQ(Instance(0), nullptr);
    EXPECT_NE(Instance(1), nullptr) << "other numbers never move";
    // Slot 0 is free again and is taken before a new slot 3 would be added.
    EXPECT_EQ(RunInt(7, Int(0)), 0);
    EXPECT_FALSE(RunBool(8, Int(1), Int(0)));
}

TEST_F(LumboEngineLibraryEngine, BatchLoadQueuesNothingWhenAnInstanceIsMissing)
{
    ASSERT_EQ(app_->CreatePlugin(), 0);
    ASSERT_EQ(RunInt(7, Int(0)), 0);
    Instance(0)->kind = 1;
    // Instance 0 exists and comes first in the list, while 5 does not exist. Instance 0 staying
    // without a name shows that the whole list is checked before the first load is queued.
    EXPECT_FALSE(RunBool(9, Int(0), IntArray({0, 5}), Names({"chara\\girl", "b"})));
    EXPECT_EQ(Instance(0)->GetName(), "");
    EXPECT_FALSE(Instance(0)->IsLoading());
}

// Names are read for each number only when the name array covers them and
// both arrays hold what they are declared to.
TEST_F(LumboEngineLibraryEngine, BatchLoadWithAShortOrMistypedNameArrayQueuesNothing)
{
    ASSERT_EQ(app_->CreatePlugin(), 0);
    ASSERT_EQ(RunInt(7, Int(0)), 0);
    ASSERT_EQ(RunInt(7, Int(0)), 1);
    // Both instances exist and have a kind, so the refusals below come from the arrays alone.
    Instance(0)->kind = 1;
    Instance(1)->kind = 1;
    // In turn: two numbers with one name, integers in place of names, and floats in place of
    // numbers.
    EXPECT_FALSE(RunBool(9, Int(0), IntArray({0, 1}), Names({"chara\\girl"})));
    EXPECT_FALSE(RunBool(9, Int(0), IntArray({0, 1}), IntArray({1, 2})));
    EXPECT_FALSE(RunBool(9, Int(0), FloatArray({0.0f, 1.0f}), Names({"a", "b"})));
    EXPECT_EQ(Instance(0)->GetName(), "");
    EXPECT_EQ(Instance(1)->GetName(), "");
    // Empty arrays are valid input: there is nothing to load, and the call succeeds.
    EXPECT_TRUE(RunBool(9, Int(0), IntArray({}), Names({})));
}

TEST_F(LumboEngineLibraryEngine, LoadingTheNameAnInstanceHasStartsNothing)
{
    MakePlugin();
    ASSERT_EQ(RunInt(7, Int(0)), 0);
    Instance(0)->kind = 1;
    // With threads off the load is finished when the call returns, so the name and model can be
    // checked at once.
    Scene().SetThreadedLoading(false);
    EXPECT_TRUE(RunBool(10, Int(0), Int(0), String("chara\\girl")));
    EXPECT_EQ(Instance(0)->GetName(), "chara\\girl");
    const auto* model = Instance(0)->GetPolyData().Get();
    EXPECT_TRUE(RunBool(10, Int(0), Int(0), String("chara\\girl")));
    EXPECT_EQ(Instance(0)->GetPolyData().Get(), model);
    // The load counter backs up the pointer comparison, because a reloaded model could happen to
    // land at the same address.
    EXPECT_EQ(factory_.polyLoads.load(), 1);
    EXPECT_FALSE(RunBool(12, Int(0), Int(0)));
    EXPECT_FALSE(RunBool(12, Int(0), Int(5)));
}

TEST_F(LumboEngineLibraryEngine, LightParamsAreSavedOnlyForALightInstance)
{
    ASSERT_EQ(app_->CreatePlugin(), 0);
    ASSERT_EQ(RunInt(7, Int(0)), 0);
    Instance(0)->kind = 1;
    const std::string file = folder_.Engine() + "\\out.litp";
    EXPECT_FALSE(RunBool(11, Int(0), Int(0), String(file)));
    // The file is written through the Engine() path and looked up through Host(), two forms of the
    // same folder. A refused save must not leave even an empty file.
    EXPECT_FALSE(std::filesystem::exists(folder_.Host() / "out.litp"));
    // Only the kind changes between the two calls, so it alone decides whether the save goes
    // ahead.
    Instance(0)->kind = 4;
    EXPECT_TRUE(RunBool(11, Int(0), Int(0), String(file)));
    EXPECT_TRUE(std::filesystem::exists(folder_.Host() / "out.litp"));
}

TEST_F(LumboEngineLibraryEngine, SceneSaveEntryPointsRefuseANumberWithoutPlugin)
{
    fileimage::CFileImageMaker maker;
    EXPECT_FALSE(lumboengine::SavePluginScene(0, maker));
    EXPECT_TRUE(maker.bytes.empty());
    ASSERT_EQ(app_->CreatePlugin(), 0);
    EXPECT_FALSE(lumboengine::SavePluginScene(3, maker));
    EXPECT_FALSE(lumboengine::SavePluginScene(-1, maker));
    // The same maker went through each refused save, so its being empty shows that the plug-in
    // number is checked before the first byte is written.
    EXPECT_TRUE(maker.bytes.empty());

    ASSERT_EQ(RunInt(7, Int(0)), 0);
    ASSERT_TRUE(RunBool(17, Int(0), Int(0), Float(1.0f), Float(2.0f), Float(3.0f)));
    ASSERT_TRUE(lumboengine::SavePluginScene(0, maker));
    EXPECT_FALSE(maker.bytes.empty());

    fileimage::CFileImageAnalyser refused(maker.bytes.data(), maker.bytes.size());
    EXPECT_FALSE(lumboengine::LoadPluginScene(5, refused));
    // A refused load leaves the read position at the start, so the caller's data is not partly
    // consumed.
    EXPECT_EQ(refused.GetRemaining(), maker.bytes.size()) << "nothing read";

    // The scene is loaded into a second plug-in, so the instance checked below comes from the
    // saved bytes and cannot be the original in plug-in 0.
    ASSERT_EQ(app_->CreatePlugin(), 1);
    fileimage::CFileImageAnalyser analyser(maker.bytes.data(), maker.bytes.size());
    ASSERT_TRUE(lumboengine::LoadPluginScene(1, analyser));
    ASSERT_NE(Instance(0, 1), nullptr);
    EXPECT_EQ(Instance(0, 1)->GetPosition().y, 2.0f);
}

}  // namespace
}  // namespace lumbolibtest
