/*
 * Checks the sprite that records drawing steps and turns them into a picture through a worker.
 * Steps are added first, then Build or BuildAsync runs them, and an optional area cuts what the
 * sprite shows of the result. Loading from a saved block or from EX data replaces the steps and
 * the area and builds the picture as well. The last test puts the sprite inside a low-level parts
 * object, where a process-wide installation decides whether its kind can be made.
 */
#include "parts/construction/construction_sprite.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "base/file_image.h"
#include "construction_fixture.h"
#include "data/ex_reader_factory.h"
#include "parts/core/draw_state.h"
#include "parts/sprites/ll_parts.h"

namespace partsengine {
namespace {

using SpriteHolder = common::CInterfacePtr<CConstructionSprite>;

// Gives each test its own worker. Sprites held by locals of a test body are released before the
// fixture is destroyed, so the worker outlives them.
class ConstructionSpriteTest : public ConstructionTest {
protected:
    SpriteHolder NewSprite() { return SpriteHolder(new CConstructionSprite(&worker)); }

    // Two steps and an area, as a save block.
    static std::vector<uint8_t> TwoStepBlock()
    {
        // Recording steps and saving them need no worker, only building does. The block is 65
        // bytes long: 4 for the count, 12 for the creation, 33 for the fill with its closing bool,
        // and 16 for the area.
        SpriteHolder sprite(new CConstructionSprite(nullptr));
        sprite->AddCreateSurface(6, 4);
        sprite->AddFill(6, 4, 10, 20, 30);
        sprite->SetSurfaceArea(1, 1, 3, 2);
        fileimage::CFileImageMaker maker;
        sprite->Save(maker);
        return maker.bytes;
    }

    CConstructionWorker worker;
};

TEST_F(ConstructionSpriteTest, BuildShowsThePictureAndAnEmptyListKeepsIt)
{
    SpriteHolder sprite = NewSprite();
    EXPECT_EQ(sprite->Kind(), 24);
    EXPECT_TRUE(sprite->IsDirty());
    // A new sprite starts out dirty, so the flag is cleared first; otherwise the check below could
    // not tell that building an empty list leaves it alone.
    sprite->ClearDirty();
    EXPECT_TRUE(sprite->Build()) << "an empty list builds nothing and succeeds";
    EXPECT_FALSE(sprite->IsDirty());
    EXPECT_FALSE(sprite->HasSprite());

    EXPECT_TRUE(sprite->AddCreateSurface(8, 6));
    EXPECT_TRUE(sprite->AddFill(8, 6, 1, 2, 3));
    EXPECT_TRUE(sprite->Build());
    EXPECT_TRUE(sprite->HasSprite());
    EXPECT_TRUE(sprite->IsDirty());
    EXPECT_EQ(sprite->Width(), 8);
    EXPECT_EQ(sprite->Height(), 6);
    EngineSpriteList list;
    sprite->CollectSprites(list);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(cgtest::PixelAt(list[0]->surface.Get(), 7, 5), (cgtest::Colour{1, 2, 3, 255}));

    sprite->ClearSteps();
    EXPECT_TRUE(sprite->Build());
    EXPECT_TRUE(sprite->HasSprite()) << "the picture stays";

    // A failing step shows what was built and answers false; nothing built shows nothing.
    sprite->AddCreateSurface(4, 4);
    CConstructionProcess outside = CConstructionProcess::Fill(1, 1, 9, 9, 9);
    // Moves the 1 by 1 fill to x = 50, outside the 4 by 4 surface, so this step fails after the
    // creation has succeeded. The partial picture is therefore 4 wide. The fill further down has
    // no surface at all, and the old picture is dropped.
    outside.destination[0] = 50;
    sprite->AddStep(outside);
    EXPECT_FALSE(sprite->Build());
    EXPECT_EQ(sprite->Width(), 4);
    sprite->ClearSteps();
    sprite->AddStep(CConstructionProcess::Fill(1, 1, 9, 9, 9));
    EXPECT_FALSE(sprite->Build());
    EXPECT_FALSE(sprite->HasSprite());
    EXPECT_EQ(sprite->Width(), 0);
}

TEST_F(ConstructionSpriteTest, StepOperations)
{
    archive->Add("pic", cgtest::SolidQNT(4, 4, {1, 1, 1, 255}));
    StartCGManager();
    SpriteHolder sprite = NewSprite();
    sprite->AddCreateSurface(4, 4);
    sprite->AddFill(1, 1, 0, 0, 0);
    EXPECT_FALSE(sprite->AddCGStep("missing", 1, 1, 1, 1));
    EXPECT_EQ(sprite->GetStepCount(), 2) << "a missing CG leaves the list as it was";
    EXPECT_TRUE(sprite->AddCGStep("pic", 4, 4, 2, 2));
    EXPECT_EQ(sprite->GetStep(2).command, 12);
    EXPECT_EQ(sprite->GetStep(2).source[2], 2);
    // An index past the end or below zero gives a default step with command -1, so callers need
    // not check the range first.
    EXPECT_EQ(sprite->GetStep(3).command, -1);
    EXPECT_EQ(sprite->GetStep(-1).command, -1);
    EXPECT_TRUE(sprite->AddCreatePixelOnlySurface(2, 2));
    EXPECT_EQ(sprite->GetStepCount(), 1) << "a creation starts the list again";
    // A failed creation still empties the list, unlike the failed CG step above, which left both
    // earlier steps in place.
    EXPECT_FALSE(sprite->AddCreateCGSurface("missing"));
    EXPECT_EQ(sprite->GetStepCount(), 0);
    EXPECT_TRUE(sprite->AddCreateCGSurface("pic"));
    EXPECT_EQ(sprite->GetStep(0).cgName, "pic");

    sprite->ClearDirty();
    // A negative size is ignored as a whole and does not mark the sprite dirty. A height of 0 next
    // to a width of 2 is accepted.
    sprite->SetSurfaceArea(0, 0, -1, 5);
    EXPECT_FALSE(sprite->IsDirty());
    sprite->SetSurfaceArea(1, 1, 2, 0);
    EXPECT_TRUE(sprite->IsDirty());
    ASSERT_TRUE(sprite->Build());
    // Only one side set: the area is cut, not the whole picture.
    EXPECT_EQ(sprite->Width(), 2);
    EXPECT_EQ(sprite->Height(), 0);
    // The new area takes effect on the size without another build and is clipped to the 4 by 4
    // picture: from x = 2 there are 2 columns left, from y = 3 a single row.
    sprite->SetSurfaceArea(2, 3, 9, 9);
    EXPECT_EQ(sprite->Width(), 2);
    EXPECT_EQ(sprite->Height(), 1);
}

TEST_F(ConstructionSpriteTest, SavedBlocksLoadAndBuild)
{
    const std::vector<uint8_t> block = TwoStepBlock();
    SpriteHolder sprite = NewSprite();
    fileimage::CFileImageAnalyser analyser(block);
    // Loading builds at once, so the size below is that of the saved area, 3 by 2, and not of the
    // 6 by 4 surface. Saving again must give the same bytes.
    ASSERT_TRUE(sprite->Load(45, analyser, false));
    EXPECT_EQ(analyser.GetRemaining(), 0u);
    EXPECT_EQ(sprite->GetStepCount(), 2);
    EXPECT_TRUE(sprite->HasSprite());
    EXPECT_EQ(sprite->Width(), 3);
    EXPECT_EQ(sprite->Height(), 2);
    fileimage::CFileImageMaker maker;
    EXPECT_TRUE(sprite->Save(maker));
    EXPECT_EQ(maker.bytes, block);

    // Every prefix: false, the steps read whole kept, nothing built.
    for (size_t length = 0; length < block.size(); ++length) {
        SpriteHolder cut = NewSprite();
        fileimage::CFileImageAnalyser part(block.data(), length);
        EXPECT_FALSE(cut->Load(45, part, false)) << length;
        EXPECT_FALSE(cut->HasSprite()) << length;
        // The creation ends at byte 16 and the fill at 65 - 16 = 49, where the area begins. A
        // prefix of 49 to 64 bytes thus has both steps but an incomplete area, and Load still
        // fails without building.
        EXPECT_EQ(cut->GetStepCount(), length < 16 ? 0 : (length < block.size() - 16 ? 1 : 2)) << length;
    }

    // No steps still reads the area; a negative area is ignored.
    fileimage::CFileImageMaker empty;
    // A step count of -3 counts as none, and the four ints after it are the area. Its width of -1
    // makes the load ignore it, yet all four are consumed and the dump shows zeros.
    for (int32_t value : {-3, 0, 0, -1, 5}) {
        empty.WriteInt(value);
    }
    fileimage::CFileImageAnalyser emptyData(empty.bytes);
    SpriteHolder none = NewSprite();
    EXPECT_TRUE(none->Load(45, emptyData, true));
    EXPECT_EQ(emptyData.GetRemaining(), 0u);
    std::string dump;
    none->Dump("", dump);
    EXPECT_EQ(dump, "手順リスト\r\nサーフェイスエリア = [0, 0, 0, 0]\r\n"_sj);
}

TEST_F(ConstructionSpriteTest, DumpReadsBackFromEXData)
{
    SpriteHolder sprite = NewSprite();
    sprite->AddCreateSurface(6, 4);
    sprite->AddFill(6, 4, 10, 20, 30);
    sprite->SetSurfaceArea(1, 2, 3, 0);
    std::string dump;
    EXPECT_TRUE(sprite->Dump("", dump));
    EXPECT_EQ(dump.substr(0, dump.find("コマンド"_sj)), "手順リスト\r\n*\t手順1\r\n*\t*\t"_sj);
    EXPECT_NE(dump.find("\r\n*\t手順2\r\n*\t*\tコマンド = 3\r\n"_sj), std::string::npos);
    EXPECT_EQ(dump.substr(dump.rfind("サーフェイスエリア"_sj)), "サーフェイスエリア = [1, 2, 3, 0]\r\n"_sj);

    std::string child;
    // The star puts every dumped line one level deeper, so the whole dump becomes the content of
    // entry P and can be loaded from there.
    sprite->Dump("*", child);
    const std::string source = "P\r\n" + child;
    auto reader =
        exfile::CreateReaderFromText(reinterpret_cast<const uint8_t*>(source.data()), source.size());
    ASSERT_TRUE(reader);
    auto* root = dynamic_cast<IEXTreeReader*>(reader.Get());
    SpriteHolder back = NewSprite();
    EXPECT_TRUE(back->LoadEX(45, common::CEXTreeReader(root->FindEntry("P")), false));
    EXPECT_EQ(back->GetSteps(), sprite->GetSteps());
    EXPECT_TRUE(back->HasSprite());
    EXPECT_EQ(back->Width(), 3);

    // Each step is read by its own name: as a path, s"1 would be s1, the other step.
    std::string renamed = source;
    // Renames the two step entries, the first to a quoted name that contains a quote itself. The
    // steps must still come back in their order, each with its own content.
    for (const auto& [from, to] : {std::pair<std::string, std::string>{"手順1"_sj, "\"s\\\"1\""},
                                   std::pair<std::string, std::string>{"手順2"_sj, "s1"}}) {
        const size_t at = renamed.find(from);
        ASSERT_NE(at, std::string::npos) << renamed;
        renamed.replace(at, from.size(), to);
    }
    auto quoted =
        exfile::CreateReaderFromText(reinterpret_cast<const uint8_t*>(renamed.data()), renamed.size());
    ASSERT_TRUE(quoted) << renamed;
    SpriteHolder named = NewSprite();
    EXPECT_TRUE(named->LoadEX(
        45, common::CEXTreeReader(dynamic_cast<IEXTreeReader*>(quoted.Get())->FindEntry("P")), false));
    EXPECT_EQ(named->GetSteps(), sprite->GetSteps());

    // A negative area keeps the one before.
    const std::string negative = "P\r\n* サーフェイスエリア = [1, -1, 2, 2]\r\n"_sj;
    auto other =
        exfile::CreateReaderFromText(reinterpret_cast<const uint8_t*>(negative.data()), negative.size());
    EXPECT_TRUE(back->LoadEX(
        45, common::CEXTreeReader(dynamic_cast<IEXTreeReader*>(other.Get())->FindEntry("P")), false));
    // The text has no step list, so the steps loaded earlier are gone, while the area from the
    // first load survives the rejected one.
    EXPECT_EQ(back->GetStepCount(), 0);
    std::string after;
    back->Dump("", after);
    EXPECT_NE(after.find("サーフェイスエリア = [1, 2, 3, 0]"_sj), std::string::npos);
}

TEST_F(ConstructionSpriteTest, BuildAsyncShowsTheProxy)
{
    SpriteHolder sprite = NewSprite();
    EXPECT_TRUE(sprite->BuildAsync()) << "an empty list queues nothing";
    EXPECT_FALSE(worker.IsBusy());
    sprite->AddCreateSurface(5, 3);
    EXPECT_TRUE(sprite->BuildAsync());
    // The sprite has a picture to show as soon as the build is queued, without waiting for the
    // worker to finish.
    EXPECT_TRUE(sprite->HasSprite());
    // Polls until the worker is idle but gives up after 20000 sleeps of a millisecond, some twenty
    // seconds or more, so a stuck worker cannot hold up the loop forever.
    for (int i = 0; i < 20000 && worker.IsBusy(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(sprite->Width(), 5);
    SpriteHolder orphan(new CConstructionSprite(nullptr));
    orphan->AddCreateSurface(1, 1);
    EXPECT_FALSE(orphan->Build()) << "no worker";
    EXPECT_FALSE(orphan->BuildAsync());
}

// Installed, kind 24 is made in every low-level parts object with the engine's worker, so construction
// sprites save and load with the part; taken back, the kind falls back to a CG sprite.
TEST_F(ConstructionSpriteTest, LowLevelPartsMakeAndKeepConstructionSprites)
{
    // Has to come before the sprite is made, since the kind is looked up at that moment. The
    // second parts object relies on it too when Load recreates its sprite.
    InstallConstructionSprites(&worker);
    common::CInterfacePtr<CLLParts> parts(new CLLParts(0, nullptr));
    parts->EnsureSprite(kSpriteKindConstruction, 2);
    SpritePtr slot = parts->GetSprite(2);
    ASSERT_EQ(slot->Kind(), kSpriteKindConstruction);
    // The cast is valid because the assertion above has already confirmed the kind.
    auto* sprite = static_cast<CConstructionSprite*>(slot.Get());
    sprite->AddCreateSurface(5, 4);
    sprite->AddFill(5, 4, 9, 8, 7);
    sprite->SetSurfaceArea(0, 0, 2, 2);
    fileimage::CFileImageMaker maker;
    ASSERT_TRUE(parts->Save(maker));

    common::CInterfacePtr<CLLParts> loaded(new CLLParts(0, nullptr));
    fileimage::CFileImageAnalyser analyser(maker.bytes);
    ASSERT_TRUE(loaded->Load(45, analyser));
    SpritePtr back = loaded->GetSprite(2);
    ASSERT_EQ(back->Kind(), kSpriteKindConstruction);
    EXPECT_EQ(static_cast<CConstructionSprite*>(back.Get())->GetSteps(), sprite->GetSteps());
    EXPECT_TRUE(back->HasSprite()) << "built when loaded";
    EXPECT_EQ(back->Width(), 2);

    EXPECT_FALSE(IsConstructionWorkerBusy());
    // The installation is global while the worker belongs to this fixture, so it is taken back
    // before the worker goes away. With none installed, the busy query answers false.
    InstallConstructionSprites(nullptr);
    EXPECT_FALSE(IsConstructionWorkerBusy());
    EXPECT_EQ(MakeSprite(kSpriteKindConstruction, *loaded.Get())->Kind(), kSpriteKindCG);
}

}  // namespace
}  // namespace partsengine
