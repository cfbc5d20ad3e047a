// The engine-wide functions: hit tests, the second scene, the engine's id
// pool, the parts save arrays through the program's int arrays, and drawn
// bounds.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "base/sjis_literal.h"
#include "graphics/surface_factory.h"
#include "images/decode_cg.h"
#include "images/graph.h"
#include "parts/animation/flat_manager.h"
#include "parts/animation/flat_sprite.h"
#include "parts/construction/construction_sprite.h"
#include "parts/construction/construction_worker.h"
#include "parts/controls/message_window_view.h"
#include "parts/core/gui_parts_view.h"
#include "parts/core/parts_services.h"
#include "parts/sprites/ll_parts.h"
#include "partsengine_fixture.h"

namespace partslibtest {
namespace {

using namespace partsengine;

// Engine-wide library functions are called by number through the base fixture's Run, against an
// engine with real sprites, and judged by their answers and by the state of its two scenes. The
// save tests share one path: Save turns the main scene into a vector of ints, Load hands such a
// vector back through a new script array, and SceneDump gives the text that has to be equal before
// and after. A refused load has to leave that text as it was. The services class keeps the
// messages the engine would show, so a test can count them. A derived fixture fills the scene with
// the available controls and sprite kinds for the broader save tests.
class CRecordingServices : public CPartsServices {
public:
    void ShowProgramError(const std::string& text) override { programErrors.push_back(text); }
    void ShowNotice(const std::string& text) override { notices.push_back(text); }

    std::vector<std::string> programErrors;
    std::vector<std::string> notices;
};

// The function numbers used most: 799 and 800 take and return an engine id, 801 saves the main
// scene, 803 loads it, 804 loads the second scene, 805 and 806 save and load one part, 78 sets a
// position and 0 removes a part.
class PartsEngineState : public PartsEngineTest {
protected:
    // The engine is set last, so that its parts find the surfaces, the decoder and the sprite
    // factories in place from the start.
    void SetUp() override
    {
        PartsEngineTest::SetUp();
        surfacefactory::CreateSurfaceFactory();
        graph::CreateGraph();
        decodecg::CreateDecodeCG();
        InstallLLPartsFactory();
        InstallConstructionSprites(&worker_);
        // Flats from no source: a flat sprite keeps its names and settings only.
        flats_.Init(nullptr, false, "code.qcf");
        // The installed pointer is to a member of the fixture, as with worker_, so TearDown has to
        // withdraw both before the fixture is destroyed.
        InstallFlatSprites(&flats_);
        SetGUIEngine(std::make_unique<CGUIEngine>(&services_));
    }

    // The reverse of SetUp: the engine goes first because its parts hold sprites that come from
    // what is released after it. The flat manager is withdrawn before it is ended.
    void TearDown() override
    {
        SetGUIEngine(nullptr);
        InstallFlatSprites(nullptr);
        flats_.Term();
        InstallConstructionSprites(nullptr);
        SetLLPartsFactory(nullptr);
        decodecg::ReleaseDecodeCG();
        graph::ReleaseGraph();
        surfacefactory::ReleaseSurfaceFactory();
        PartsEngineTest::TearDown();
    }

    // Every part of the main scene with its dump, by number.
    std::string SceneDump()
    {
        // The dump covers the main scene only. Changes to the second scene or to the id pool don't
        // show in it, so tests check those separately.
        std::string out;
        Engine().MainScene().ForEachComponent([&out](CGUIComponent& part) {
            out += "# " + std::to_string(part.GetNumber()) + "\r\n";
            EXPECT_TRUE(part.Dump("", out));
        });
        return out;
    }

    // The call fills the script array in place, so the values are read through the page number
    // after it returns. The check is an EXPECT because an ASSERT can't be used in a function that
    // returns a value.
    std::vector<int32_t> Save(bool compress)
    {
        int page = -1;
        EXPECT_TRUE(BoolOf(Run(801, IntArray(page, {}), Bool(compress))));
        return ArrayValues(page);
    }

    // This serves 803 and 804, which take only the array. Function 806 takes a part number first
    // and is called through Run directly. False means that the array was refused.
    bool Load(int function, const std::vector<int32_t>& values)
    {
        int page = -1;
        return BoolOf(Run(function, IntArray(page, values)));
    }

    // A construction slot built from one filled surface step.
    void Fill(int32_t number, int32_t width, int32_t height)
    {
        // The cast gives null if slot 1 holds a sprite of another kind. A failed ASSERT leaves
        // only this helper, not the test that called it.
        auto* sprite = dynamic_cast<CConstructionSprite*>(
            GetPartsViewOfMainScene(number)->GetStateSprite(kSpriteKindConstruction, 1).Get());
        ASSERT_NE(sprite, nullptr);
        // Both steps have to be added before Build. The fill has the size of the surface, so it is
        // covered completely.
        ASSERT_TRUE(sprite->AddCreateSurface(width, height));
        ASSERT_TRUE(sprite->AddFill(width, height, 255, 0, 0));
        ASSERT_TRUE(sprite->Build());
    }

    CRecordingServices services_;
    CConstructionWorker worker_;
    CFlatManager flats_;
};

TEST_F(PartsEngineState, EngineIDsAreTheSmallestFreeAndComeBack)
{
    EXPECT_EQ(IntOf(Run(799)), 1);
    EXPECT_EQ(IntOf(Run(799)), 2);
    Run(800, Int(1));
    EXPECT_EQ(IntOf(Run(799)), 1);
    // None of these three was handed out, and returning them has no effect: with 1 and 2 in use
    // the next id is 3, not 0 or -5.
    for (int32_t id : {0, -5, 77}) {
        Run(800, Int(id));
    }
    EXPECT_EQ(IntOf(Run(799)), 3);
}

TEST_F(PartsEngineState, AnUncompressedSaveStartsWithZeroAndTheVersion)
{
    Run(78, Int(5), Float(12.0f), Float(34.0f));
    const std::vector<int32_t> raw = Save(false);
    ASSERT_GE(raw.size(), 2u);
    // The first element tells the two forms apart: 0 stands before plain data, a positive number
    // before compressed data.
    EXPECT_EQ(raw[0], 0);
    EXPECT_EQ(raw[1], 45);
    const std::vector<int32_t> packed = Save(true);
    ASSERT_GE(packed.size(), 2u);
    EXPECT_GT(packed[0], 4);
    // The array's size is that of its bytes, rounded up to whole elements.
    EXPECT_LT(packed.size(), raw.size());
}

TEST_F(PartsEngineState, ASaveLoadsBackBothWaysWithItsIDs)
{
    Run(78, Int(5), Float(12.0f), Float(34.0f));
    Run(101, Int(6), Bool(false));
    EXPECT_EQ(IntOf(Run(799)), 1);
    EXPECT_EQ(IntOf(Run(799)), 2);
    const std::string before = SceneDump();
    for (bool compress : {false, true}) {
        const std::vector<int32_t> saved = Save(compress);
        // Three changes follow the save: part 5 goes, id 1 is returned and part 9 is made. The
        // load has to undo all of them, including removing a part that the save doesn't hold.
        Run(0, Int(5));
        Run(800, Int(1));
        Run(78, Int(9), Float(1.0f), Float(1.0f));
        ASSERT_TRUE(Load(803, saved)) << compress;
        EXPECT_EQ(SceneDump(), before) << compress;
        EXPECT_FALSE(Engine().MainScene().HasComponent(9));
        // Ids 1 and 2 are in use again after the load, so 3 is next. It is returned below so that
        // the second round saves the same pool as the first.
        EXPECT_EQ(IntOf(Run(799)), 3) << compress;
        Run(800, Int(3));
    }
}

TEST_F(PartsEngineState, OldOrDamagedArraysAreRefusedAndChangeNothing)
{
    Run(78, Int(5), Float(12.0f), Float(34.0f));
    const std::string before = SceneDump();
    // In turn: nothing at all, no version, two versions below 34, the current version with too
    // little data behind it, a positive first element without valid compressed data, and a
    // negative first element.
    const std::vector<std::vector<int32_t>> bad = {
        {}, {0}, {0, 33}, {0, -1}, {0, 45, 7}, {1000000, 1}, {-4, 1, 2},
    };
    for (int function : {803, 804, 806}) {
        for (const std::vector<int32_t>& values : bad) {
            int page = -1;
            // Part 5 exists and is in the dump, so an array wrongly accepted for it would show
            // there.
            const ryn3vm::ScriptValue result = function == 806 ? Run(806, Int(5), IntArray(page, values))
                                                               : Run(function, IntArray(page, values));
            EXPECT_FALSE(BoolOf(result)) << function << " " << values.size();
            EXPECT_EQ(SceneDump(), before) << function;
        }
    }
    // Six messages are two for each of the three functions: only {0, 33} and {0, -1} hold a
    // version below 34. The other arrays are refused without a message.
    EXPECT_EQ(services_.programErrors,
              std::vector<std::string>(6, "バージョン３４未満のパーツデータはロードすることが出来ません"_sj));
    // An array of another element type holds no save.
    int page = table->CreateArrayPage(ryn3vm::CObjType(typecode::kFloat));
    ASSERT_TRUE(table->GetArrayPage(page)->Alloc(3));
    // The argument is put together by hand because IntArray makes int arrays only. The AddRef
    // counts the reference that the argument itself holds on the page.
    ryn3vm::ScriptArgument floats;
    floats.descriptor = ryn3vm::CObjType(typecode::kRefArray, -1, {ryn3vm::CObjType(typecode::kFloat)});
    table->AddRef(page);
    floats.page = page;
    EXPECT_FALSE(BoolOf(Run(803, std::move(floats))));
    EXPECT_EQ(SceneDump(), before);
}

TEST_F(PartsEngineState, OnePartSavesAndLoadsAndTheSecondSceneTakesAWholeSave)
{
    Run(78, Int(5), Float(12.0f), Float(34.0f));
    int one = -1;
    ASSERT_TRUE(BoolOf(Run(805, Int(5), IntArray(one, {}))));
    const std::vector<int32_t> part = ArrayValues(one);
    // Function 805 takes no flag for compression; the positive first element shows that a single
    // part is stored compressed.
    EXPECT_GT(part[0], 0);
    // Into another number, which is made for it.
    ASSERT_TRUE(Load(803, Save(false)));
    int again = -1;
    ASSERT_TRUE(BoolOf(Run(806, Int(7), IntArray(again, part))));
    // The image came from part 5, so 12 here shows that it isn't tied to the number it was saved
    // under.
    EXPECT_FLOAT_EQ(Engine().MainScene().FindComponent(7)->Model().posX, 12.0f);
    // A damaged one-part save makes no part.
    std::vector<int32_t> cut(part.begin(), part.begin() + 2);
    // The first two elements keep the start of the image but lose its data. The refusal must leave
    // no part 8 behind, although a good image would have made one.
    int damaged = -1;
    EXPECT_FALSE(BoolOf(Run(806, Int(8), IntArray(damaged, cut))));
    EXPECT_FALSE(Engine().MainScene().HasComponent(8));

    const std::vector<int32_t> whole = Save(true);
    ASSERT_TRUE(Load(804, whole));
    EXPECT_TRUE(Engine().SecondScene().HasComponent(5));
    EXPECT_TRUE(Engine().SecondScene().HasComponent(7));
    Run(798, Int(5), Bool(false));
    EXPECT_FALSE(Engine().SecondScene().FindComponent(5)->Model().shown);
    // A number without a part is ignored in the second scene; the call doesn't make the part.
    Run(798, Int(40), Bool(false));
    EXPECT_FALSE(Engine().SecondScene().HasComponent(40));
    // This empties the second scene only, as the check on part 5 of the main scene confirms.
    Run(796);
    EXPECT_FALSE(Engine().SecondScene().HasComponent(5));
    EXPECT_TRUE(Engine().MainScene().HasComponent(5));
}

// A form with children saved alone and loaded back into itself lists each
// child once, in order; the one-part loads after it, of any part, still work.
TEST_F(PartsEngineState, APartWithChildrenLoadsIntoItselfAndLaterOnePartLoadsStillWork)
{
    Run(589, Int(90), Int(200), Int(100));
    Run(171, Int(90), Int(91));
    Run(171, Int(90), Int(92));
    Run(211, Int(50), Int(80), Int(24));
    Run(211, Int(99), Int(80), Int(24));
    const auto saveOne = [this](int32_t number) {
        int page = -1;
        EXPECT_TRUE(BoolOf(Run(805, Int(number), IntArray(page, {})))) << number;
        return ArrayValues(page);
    };
    const auto loadOne = [this](int32_t number, const std::vector<int32_t>& image) {
        int page = -1;
        return BoolOf(Run(806, Int(number), IntArray(page, image)));
    };
    // The parent 90 comes before its children, and 99 and 50 are parts outside the tree. All
    // images are taken before the first load, so each shows the untouched scene.
    const int32_t numbers[] = {99, 50, 90, 91, 92};
    std::vector<std::vector<int32_t>> images;
    for (const int32_t number : numbers) {
        images.push_back(saveOne(number));
    }
    const std::string before = SceneDump();
    // The second round loads onto what the first one left. A child listed twice, or a broken link
    // that does no harm at once, would show here or in the comparisons below.
    for (int round = 0; round < 2; ++round) {
        for (size_t i = 0; i < images.size(); ++i) {
            EXPECT_TRUE(loadOne(numbers[i], images[i])) << numbers[i] << " in round " << round;
        }
    }
    CGUIScene& scene = Engine().MainScene();
    EXPECT_EQ(scene.FindComponent(90)->Model().children, (std::vector<int32_t>{91, 92}));
    // Part 91 was itself loaded after 90, so its own load must have kept the link to the parent.
    EXPECT_EQ(scene.FindComponent(91)->GetParent(), scene.FindComponent(90));
    EXPECT_EQ(SceneDump(), before);
    // The whole scene still saves and loads as a tree.
    ASSERT_TRUE(Load(803, Save(true)));
    EXPECT_EQ(Engine().MainScene().FindComponent(90)->Model().children, (std::vector<int32_t>{91, 92}));
}

TEST_F(PartsEngineState, TheSecondScenesMessageWindowTakesAColourAndNothingElseDoes)
{
    auto window = Engine().SecondScene().GetComponent(4);
    // Type 10 in state 1 gives the message window view that the cast below relies on.
    window->SetType(10, 1);
    auto* view = dynamic_cast<CGUIMessageWindowView*>(window->GetView());
    ASSERT_NE(view, nullptr);
    const int32_t size = view->Model().font.GetSize();
    // The colour is held to 0 to 255 for each channel: -3 becomes 0, 128 stays and 999 becomes
    // 255. The last argument, 5, shows up neither in the fourth colour value, which is 255, nor in
    // the font size.
    Run(797, Int(4), Int(-3), Int(128), Int(999), Int(5));
    EXPECT_EQ(view->Model().font.GetColour(0), 0);
    EXPECT_EQ(view->Model().font.GetColour(1), 128);
    EXPECT_EQ(view->Model().font.GetColour(2), 255);
    EXPECT_EQ(view->Model().font.GetColour(3), 255);
    EXPECT_EQ(view->Model().font.GetSize(), size);
    EXPECT_TRUE(view->Model().IsChanged());
    // Not a window, or no part there: nothing is made or changed.
    const int32_t kind = Engine().SecondScene().GetComponent(6)->GetPartsType(1);
    Run(797, Int(6), Int(1), Int(2), Int(3), Int(0));
    EXPECT_EQ(Engine().SecondScene().FindComponent(6)->GetPartsType(1), kind);
    Run(797, Int(30), Int(1), Int(2), Int(3), Int(0));
    EXPECT_FALSE(Engine().SecondScene().HasComponent(30));
    // The number 4 was used in the second scene only; the main scene must not have gained a part
    // from it.
    EXPECT_FALSE(Engine().MainScene().HasComponent(4));
}

TEST_F(PartsEngineState, HitTestsAndDrawnBoundsFollowWhatThePartShows)
{
    // At 40 by 20 and placed at (100, 50), the part covers x from 100 to 140 and y from 50 to 70.
    // So (110, 60) lies on it and (90, 60) to its left.
    Fill(3, 40, 20);
    Run(78, Int(3), Float(100.0f), Float(50.0f));
    Run(12, Int(16), Int(16), Bool(true), Float(1.0f), Float(1.0f));
    EXPECT_TRUE(BoolOf(Run(795, Int(3), Int(110), Int(60), Int(1))));
    EXPECT_FALSE(BoolOf(Run(795, Int(3), Int(90), Int(60), Int(1))));
    EXPECT_FALSE(BoolOf(Run(795, Int(3), Int(110), Int(60), Int(7))));
    EXPECT_FALSE(BoolOf(Run(795, Int(0), Int(110), Int(60), Int(1))));
    // The four slots are set to 77 first, so a zero in the result was really written by the call
    // and isn't left from an earlier one.
    const auto bounds = [&](int32_t number, int32_t state) {
        for (int i = 0; i < 4; ++i) {
            Slot(i) = 77;
        }
        Run(807, Int(number), Ref(typecode::kRefInt, 0), Ref(typecode::kRefInt, 1), Ref(typecode::kRefInt, 2),
            Ref(typecode::kRefInt, 3), Int(state));
        return std::vector<int32_t>{Slot(0), Slot(1), Slot(2), Slot(3)};
    };
    // Corners come through the perspective projection and are truncated.
    const std::vector<int32_t> drawn = bounds(3, 1);
    // The order is top, bottom, left, right: 50, 50 + 20, 100, 100 + 40. A corner that comes out
    // just under a whole number is cut to the one below, hence the tolerance of 1.
    const int32_t expected[4] = {50, 70, 100, 140};
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(drawn[static_cast<size_t>(i)], expected[i], 1) << i;
    }
    // Nothing drawn, no part, another slot: zeros and no part made.
    const std::size_t parts = PartCount();
    EXPECT_EQ(bounds(3, 2), (std::vector<int32_t>{0, 0, 0, 0}));
    EXPECT_EQ(bounds(44, 1), (std::vector<int32_t>{0, 0, 0, 0}));
    EXPECT_EQ(bounds(3, 9), (std::vector<int32_t>{0, 0, 0, 0}));
    EXPECT_EQ(PartCount(), parts);
}

// One part of every type there is: each control, and each sprite kind in a
// plain part's slot 1, with a few values that differ from their defaults.
class PartsEngineSaveData : public PartsEngineState {
protected:
    // Numbers run on from 100: types 0 to 15 take 100 to 115, the sprite kinds follow from 116,
    // and the part with a filled surface comes last. A type that is skipped still uses up its
    // number, so the later numbers stay fixed.
    void BuildEveryType()
    {
        CGUIScene& scene = Engine().MainScene();
        int32_t number = 100;
        int controls = 0;
        for (int32_t type = 0; type < 16; ++type, ++number) {
            auto part = scene.GetComponent(number);
            part->SetType(type, 1);
            // A type without a control leaves no view or another type. The part is removed again
            // so that the save holds only parts that took the type asked for.
            if (part->GetView() == nullptr || part->GetPartsType(1) != type) {
                Run(0, Int(number));
                continue;
            }
            // The values depend on the type, so parts swapped by a load would show: type 3 gets x
            // 30 and alpha 197.
            part->Model().posX = static_cast<float>(type * 10);
            part->Model().alpha = 200 - type;
            ++controls;
        }
        // Button to user component, but for the controls not built yet.
        EXPECT_GE(controls, 11);
        // Slots 1 and 2 both get the kind, which also puts parts with more than one filled slot
        // into the save.
        for (int32_t kind = kSpriteKindCG; kind <= kSpriteKindMovie; ++kind, ++number) {
            CGUIPartsView* view = GetPartsViewOfMainScene(number);
            view->EnsureSlotKind(kind, 1);
            view->EnsureSlotKind(kind, 2);
            view->GetComponent()->Model().posY = static_cast<float>(kind);
            EXPECT_EQ(view->GetPartsType(2), kind);
        }
        Fill(number, 8, 4);
        // A flat sprite with names and settings of its own.
        auto* flat = dynamic_cast<CFlatSprite*>(
            GetPartsViewOfMainScene(number)->GetStateSprite(kSpriteKindFlat, 3).Get());
        ASSERT_NE(flat, nullptr);
        flat->AddCGNamePair("a", "b");
        flat->SetSpeed(1.5f);
        // Two ids in use give the save a pool that isn't empty; after a load the next id has to be
        // 3.
        Run(799);
        Run(799);
    }
};

TEST_F(PartsEngineSaveData, EveryTypeLoadsBackIntoAFreshEngineBothWays)
{
    BuildEveryType();
    const std::string dump = SceneDump();
    // Without this, a scene that was built empty would compare equal to an empty loaded one and
    // pass.
    ASSERT_NE(dump.find("# 128"), std::string::npos);
    for (bool compress : {false, true}) {
        const std::vector<int32_t> saved = Save(compress);
        // With a new engine, what the dump shows afterwards can only have come from the array.
        SetGUIEngine(std::make_unique<CGUIEngine>(&services_));
        ASSERT_TRUE(Load(803, saved)) << compress;
        EXPECT_EQ(SceneDump(), dump) << compress;
        // Asking for an id changes the pool, so it is returned before the scene is saved again;
        // otherwise that save would differ from the first.
        EXPECT_EQ(IntOf(Run(799)), 3);
        Run(800, Int(3));
        // A second round gives the same array.
        EXPECT_EQ(Save(compress), saved) << compress;
    }
}

TEST_F(PartsEngineSaveData, DamagedSavesFailCleanlyOrLoadAndAFailureChangesNothing)
{
    BuildEveryType();
    for (bool compress : {false, true}) {
        const std::vector<int32_t> saved = Save(compress);
        // Element 0 is left out of the byte count and handled on its own at the end. With 6000
        // bytes the step is 100, which gives 60 flips; the minimum of 1 keeps a short save from
        // giving a step of 0 and a loop without end.
        const std::size_t bytes = (saved.size() - 1) * 4;
        // Offsets are sampled so the run stays short under the sanitizers.
        const std::size_t step = std::max<std::size_t>(1, bytes / 60);
        ASSERT_TRUE(Load(803, saved));
        const std::string scene = SceneDump();
        int loaded = 0;
        int refused = 0;
        // Damage to a plain value can still give a loadable array, so both outcomes are allowed.
        // After a success the good save is loaded again, which gives the next attempt the same
        // starting scene; after a refusal the scene must not have changed at all.
        const auto tryLoad = [&](const std::vector<int32_t>& values, std::size_t at) {
            if (Load(803, values)) {
                ++loaded;
                ASSERT_TRUE(Load(803, saved));
                return;
            }
            ++refused;
            EXPECT_EQ(SceneDump(), scene) << compress << " at " << at;
        };
        // Prefixes run from the empty array upwards in about thirty steps. The full length is left
        // out, as it is no damage.
        for (std::size_t cut = 0; cut < saved.size(); cut += std::max<std::size_t>(1, saved.size() / 30)) {
            tryLoad(std::vector<int32_t>(saved.begin(), saved.begin() + static_cast<std::ptrdiff_t>(cut)),
                    cut);
        }
        for (std::size_t at = 0; at < bytes; at += step) {
            std::vector<int32_t> flipped = saved;
            // The + 1 skips element 0. The mask isn't zero, so each flip really changes its byte.
            reinterpret_cast<uint8_t*>(flipped.data() + 1)[at] ^= 0x5A;
            tryLoad(flipped, at);
        }
        EXPECT_GT(refused, 0) << compress;
        // Both prefixes and flips of an element 0 reach it.
        std::vector<int32_t> head = saved;
        // In the plain form this turns the 0 into 64, so plain data is announced as compressed. In
        // the compressed form the first element is off by 64.
        head[0] ^= 0x40;
        tryLoad(head, 0);
    }
}

}  // namespace
}  // namespace partslibtest
