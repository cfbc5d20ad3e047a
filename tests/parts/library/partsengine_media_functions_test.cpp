// The flat, construction, 3-D layer and movie functions over the real
// low-level parts, a flat written by flatpack into a development folder, the
// engine's construction worker and movies made by the project's encoder.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/debug_output.h"
#include "base/file.h"
#include "base/sjis_literal.h"
#include "cgconv/picture_writers.h"
#include "engine3d/core/layer_plugins.h"
#include "flatpack/flat_description.h"
#include "graphics/surface_factory.h"
#include "images/decode_cg.h"
#include "images/graph.h"
#include "parts/animation/flat_manager.h"
#include "parts/animation/flat_sprite.h"
#include "parts/construction/construction_sprite.h"
#include "parts/construction/construction_worker.h"
#include "parts/core/gui_parts_view.h"
#include "parts/sprites/ll_parts.h"
#include "parts/sprites/movie_sprite.h"
#include "partsengine_fixture.h"
#include "qmovenc/qmov_encoder.h"
#include "qmovenc/sample_movie.h"
#include "qmovplay/movie_session.h"
#include "support/unique_name.h"

namespace partslibtest {
namespace {

using namespace partsengine;

// Calls the engine's library functions by number, as a script would, and compares their answers
// with the sprites behind them. The fixture writes a small flat and its pictures into a temporary
// folder, points the base folder there, and installs the factory, worker and flat manager that the
// sprites draw on. Each test then works on part numbers of its own choice and gives the state as
// the last argument, which picks one of the part's four slots. The first function of a kind to
// reach a slot turns it into that kind. Parts have to go before the objects installed for them, so
// both fixtures drop the engine first when they tear down.
const char kFlat[] =
    "fps = 30\n"
    "view = [640, 480]\n"
    "partsSize = [320, 200]\n"
    "Pictures\n"
    "* logo\n"
    "** file = \"logo.png\"\n"
    "* dot\n"
    "** file = \"dot.png\"\n"
    "MainTimeLine\n"
    "* logo\n"
    "** object = \"logo\"\n"
    "** frames = 30\n"
    "** x = [0, 290]\n"
    "* script\n"
    "** type = 5\n"
    "** frames = 30\n"
    "** labelAt = 12\n"
    "** label = \"middle\"\n";

// Fills a 32-bit surface with 0x80 in every channel, alpha included, and returns it as PNG bytes.
// The fill goes row by row through the row's own address, so it doesn't depend on how far apart
// the rows lie in memory.
std::vector<uint8_t> Picture(int width, int height)
{
    surfacefactory::CSurfaceFactory factory;
    common::CInterfacePtr<ISurface> surface(factory.CreateSurface(width, height, 32));
    for (int y = 0; y < height; ++y) {
        std::fill_n(surface->GetPixelAddress(0, y), width * 4, uint8_t{0x80});
    }
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(cgconv::EncodePNG(*surface.Get(), bytes));
    return bytes;
}

// The folder must exist already. Binary mode keeps bytes of value 10 from being changed on
// Windows, and the stream closes on return, so a reader that comes next finds the whole file.
void WriteFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Holds the worker and the manager as members, because the sprite installers are given their
// addresses. They stay alive until TearDown has dropped the engine and taken both installations
// back.
class PartsEngineMedia : public PartsEngineTest {
protected:
    void SetUp() override
    {
        PartsEngineTest::SetUp();
        surfacefactory::CreateSurfaceFactory();
        graph::CreateGraph();
        decodecg::CreateDecodeCG();
        // A unique name gives each test its own folder, so tests that run at the same time don't
        // overwrite or remove each other's files.
        host_ = std::filesystem::temp_directory_path() / testsupport::UniqueName("veyra_parts_media");
        std::filesystem::create_directories(host_ / "DebugData/01_First/Flat");
        // Both pictures must be on disk before the flat is written: the description names them by
        // file, and the writer is given this folder to find them in.
        WriteFile(host_ / "logo.png", Picture(32, 16));
        WriteFile(host_ / "dot.png", Picture(4, 4));
        std::vector<uint8_t> flat;
        std::string error;
        ASSERT_TRUE(flatpack::WriteFlatFromDescription(kFlat, host_.string(), flat, error)) << error;
        WriteFile(host_ / "DebugData/01_First/Flat/show.flat", flat);
        std::string base = host_.string();
        // The base folder is handed over with backslashes, whatever separator the host's own path
        // uses.
        std::replace(base.begin(), base.end(), '/', '\\');
        // The base folder is shared by the whole process, so the old one is kept here and put back
        // in TearDown.
        oldBase_ = filesystem::GetBaseFolder();
        filesystem::SetBaseFolder(base);
        flats_.Init(nullptr, true, "code.qcf");
        InstallLLPartsFactory();
        InstallConstructionSprites(&worker_);
        InstallFlatSprites(&flats_);
    }

    void TearDown() override
    {
        // Parts go before the workers and the manager their sprites use.
        SetGUIEngine(nullptr);
        InstallFlatSprites(nullptr);
        InstallConstructionSprites(nullptr);
        SetLLPartsFactory(nullptr);
        flats_.Term();
        filesystem::SetBaseFolder(oldBase_);
        // The overload with an error code doesn't throw, so a file that can't be removed doesn't
        // fail the test or skip the releases below.
        std::error_code ignored;
        std::filesystem::remove_all(host_, ignored);
        // The services go in the reverse of the order in which SetUp made them.
        decodecg::ReleaseDecodeCG();
        graph::ReleaseGraph();
        surfacefactory::ReleaseSurfaceFactory();
        PartsEngineTest::TearDown();
    }

    // Answers -1 when the number has no part, which tells a missing part from one whose slot has
    // some other kind.
    int32_t KindOf(int32_t number, int32_t slot)
    {
        auto part = Engine().MainScene().FindComponent(number);
        return part ? part->GetPartsType(slot) : -1;
    }

    template <typename T>
    T* SpriteOf(int32_t number, int32_t slot)
    {
        auto part = Engine().MainScene().FindComponent(number);
        CGUIPartsView* view = part ? part->GetPartsView() : nullptr;
        // The local smart pointer ends with this function, so the raw pointer returned is good
        // only while the view keeps that sprite. A slot that changes its kind or an engine that
        // goes ends it.
        SpritePtr sprite = view != nullptr ? view->GetSprite(slot) : SpritePtr();
        // The result is null for a missing part, a missing view, an empty slot and a sprite of
        // another class alike.
        return dynamic_cast<T*>(sprite.Get());
    }

    // Makes a script array of floats and wraps it as an argument. The page number goes back
    // through `page`, so that a test can read the array again after the call; an empty list leaves
    // the page without elements.
    ryn3vm::ScriptArgument FloatArray(int& page, const std::vector<float>& values)
    {
        page = table->CreateArrayPage(ryn3vm::CObjType(typecode::kFloat));
        if (!values.empty()) {
            EXPECT_TRUE(table->GetArrayPage(page)->Alloc(static_cast<int>(values.size())));
            for (std::size_t i = 0; i < values.size(); ++i) {
                table->GetArrayPage(page)->SetFloat(static_cast<int>(i), values[i]);
            }
        }
        ryn3vm::ScriptArgument argument;
        argument.descriptor = ryn3vm::CObjType(typecode::kRefArray, -1, {ryn3vm::CObjType(typecode::kFloat)});
        // The argument carries a reference to the page, so one is counted for it here.
        table->AddRef(page);
        argument.page = page;
        return argument;
    }
    // Reads as many elements as the page has now, so the result also shows whether a call resized
    // the array. A page that doesn't exist gives an empty list.
    std::vector<float> FloatValues(int page)
    {
        std::vector<float> values;
        IVMArray* array = table->GetArrayPage(page);
        for (int i = 0; array != nullptr && i < array->GetCount(); ++i) {
            values.push_back(*array->GetFloatPointer(i));
        }
        return values;
    }
    // This name hides the base fixture's Texts, which reads a string array back. That is why the
    // tests below write PartsEngineTest::Texts when they want the reader.
    ryn3vm::ScriptArgument Texts(int& page, const std::vector<std::string>& texts)
    {
        page = NewStringArray(texts);
        return StringArray(page);
    }

    // A frame for the declaration with the given number, state and ones, "show",
    // fresh references and one-element arrays elsewhere.
    std::vector<ryn3vm::ScriptArgument> FrameFor(int function, int32_t number, int32_t state)
    {
        const std::string declaration = PartsEngineLibrary().Find(function)->declaration;
        const std::size_t open = declaration.find('(');
        // Takes what lies between the brackets: open + 1 skips the opening one, and the length
        // size - open - 2 leaves out the closing one. The declaration therefore has to end with
        // its closing bracket.
        std::stringstream parameters(declaration.substr(open + 1, declaration.size() - open - 2));
        std::vector<std::string> list;
        for (std::string parameter; std::getline(parameters, parameter, ',');) {
            parameter.erase(0, parameter.find_first_not_of(' '));
            list.push_back(parameter);
        }
        for (int i = 0; i < 4; ++i) {
            // A marker value, so that a function which writes to a reference can be told from one
            // that leaves it alone.
            Slot(i) = 12345;
        }
        std::vector<ryn3vm::ScriptArgument> frame;
        int slot = 0;
        for (std::size_t i = 0; i < list.size(); ++i) {
            const std::string& parameter = list[i];
            if (i == 0) {
                frame.push_back(Int(number));
            } else if (i + 1 == list.size() && parameter == "int state") {
                // Only a last parameter written exactly "int state" gets the state; an int in any
                // other place gets 1.
                frame.push_back(Int(state));
            } else if (parameter.rfind("ref int", 0) == 0) {
                // Each reference takes the next slot, so a function with four of them uses slots 0
                // to 3, the ones marked above.
                frame.push_back(Ref(typecode::kRefInt, slot++));
            } else if (parameter.rfind("array", 0) == 0) {
                int page = -1;
                frame.push_back(IntArray(page, {7}));
            } else if (parameter.rfind("string", 0) == 0) {
                frame.push_back(String("show"));
            } else if (parameter.rfind("float", 0) == 0) {
                frame.push_back(Float(2.0f));
            } else {
                // Ints and bools both end up here, so a bool parameter is passed as true.
                frame.push_back(Int(1));
            }
        }
        return frame;
    }

    std::filesystem::path host_;
    std::string oldBase_;
    CConstructionWorker worker_;
    CFlatManager flats_;
};

TEST_F(PartsEngineMedia, AStateOutsideTheFourSlotsGivesTheDefaultAndMakesNothing)
{
    const std::size_t parts = PartCount();
    // The values just below and just above the range 0 to 3, and one so large that using it as an
    // index would land far outside.
    for (int32_t state : {-1, 4, 1 << 30}) {
        for (int function = 734; function <= 792; ++function) {
            if (function == 773) {
                // 773 takes only a name, without part or state, so there is no state to get wrong.
                continue;
            }
            const SPartsFunctionInfo& info = *PartsEngineFunctionInfo(function);
            const ryn3vm::ScriptValue result = RunFrame(function, FrameFor(function, 5, state));
            // The expected answer comes from the function's own table row. A function without a
            // result has only its references and the part count checked.
            if (info.result == EPartsResult::Int || info.result == EPartsResult::Bool) {
                EXPECT_EQ(static_cast<int32_t>(result.value), info.defaultInt) << function;
            } else if (info.result == EPartsResult::Float) {
                EXPECT_EQ(FloatOf(result), info.defaultFloat) << function;
            } else if (info.result == EPartsResult::String) {
                EXPECT_EQ(TextOf(result), "") << function;
            }
            for (int i = 0; i < 4; ++i) {
                EXPECT_EQ(Slot(i), 12345) << function << " wrote reference " << i;
            }
            // Part 5 doesn't exist, so a function that made it before looking at the state would
            // raise the count.
            EXPECT_EQ(PartCount(), parts) << function << " state " << state;
        }
    }
    // A part that exists keeps its slot's kind.
    ASSERT_TRUE(BoolOf(Run(734, Int(6), String("show"), Int(1))));
    // One function from each family: flat, construction, layer and movie. With a valid state the
    // last three would turn the slot into their own kind; with state 5 slot 1 has to stay a flat.
    for (int function : {742, 774, 782, 785}) {
        RunFrame(function, FrameFor(function, 6, 5));
    }
    EXPECT_EQ(KindOf(6, 1), kSpriteKindFlat);
}

TEST_F(PartsEngineMedia, AFlatPlaysThroughItsFunctions)
{
    ASSERT_TRUE(BoolOf(Run(734, Int(3), String("show"), Int(1))));
    EXPECT_EQ(KindOf(3, 1), kSpriteKindFlat);
    EXPECT_EQ(TextOf(Run(737, Int(3), Int(1))), "show");
    EXPECT_EQ(IntOf(Run(767, Int(3), Int(1))), 30);
    EXPECT_EQ(IntOf(Run(770, Int(3), Int(1))), 640);
    EXPECT_EQ(IntOf(Run(771, Int(3), Int(1))), 480);
    // The 30 frames count from 0, so the last one is 29.
    EXPECT_EQ(IntOf(Run(746, Int(3), Int(1))), 29);
    // The label's frame is its labelAt value, 12; a label that the flat doesn't have gives -1.
    EXPECT_EQ(IntOf(Run(749, Int(3), String("middle"), Int(1))), 12);
    EXPECT_EQ(IntOf(Run(749, Int(3), String("nowhere"), Int(1))), -1);
    EXPECT_TRUE(BoolOf(Run(745, Int(3), Int(10), Int(1))));
    EXPECT_EQ(IntOf(Run(742, Int(3), Int(1))), 10);
    EXPECT_TRUE(BoolOf(Run(744, Int(3), Int(1))));
    EXPECT_TRUE(BoolOf(Run(740, Int(3), Int(1))));
    // 741 tells whether the flat is held: true after 738 has held it, false once 739 has let it
    // go.
    EXPECT_TRUE(BoolOf(Run(738, Int(3), Int(1))));
    EXPECT_TRUE(BoolOf(Run(741, Int(3), Int(1))));
    EXPECT_TRUE(BoolOf(Run(739, Int(3), Int(1))));
    EXPECT_FALSE(BoolOf(Run(741, Int(3), Int(1))));
    Run(765, Int(3), Float(2.5f), Int(1));
    EXPECT_FLOAT_EQ(FloatOf(Run(766, Int(3), Int(1))), 2.5f);
    Run(747, Int(3), Int(7), Int(1));
    EXPECT_EQ(IntOf(Run(748, Int(3), Int(1))), 7);
    Run(751, Int(3), Int(1), Int(2), Int(30), Int(40), Int(1));
    // One negative value makes the whole call void. Taking over just the valid ones would leave 2,
    // 3 and 4 behind, but the read below still finds 2, 30 and 40.
    Run(751, Int(3), Int(-1), Int(2), Int(3), Int(4), Int(1));
    Run(752, Int(3), Ref(typecode::kRefInt, 0), Ref(typecode::kRefInt, 1), Ref(typecode::kRefInt, 2),
        Ref(typecode::kRefInt, 3), Int(1));
    EXPECT_EQ((std::vector<int32_t>{Slot(0), Slot(1), Slot(2), Slot(3)}),
              (std::vector<int32_t>{1, 2, 30, 40}));
    Run(755, Int(3), String("logo"), String("other"), Int(1));
    EXPECT_EQ(TextOf(Run(756, Int(3), String("logo"), Int(1))), "other");
    // 757 takes the replacement away again, after which 756 answers with an empty string and not
    // with the texture's own name.
    Run(757, Int(3), String("logo"), Int(1));
    EXPECT_EQ(TextOf(Run(756, Int(3), String("logo"), Int(1))), "");
    Run(768, Int(3), String("logo"), Bool(false), Int(1));
    EXPECT_FALSE(BoolOf(Run(769, Int(3), String("logo"), Int(1))));
    Run(768, Int(3), String("logo"), Bool(true), Int(1));
    EXPECT_TRUE(BoolOf(Run(769, Int(3), String("logo"), Int(1))));
    EXPECT_EQ(IntOf(Run(759, Int(3), Int(1))), 0);
    // With a count of 0, index 0 is already past the end.
    EXPECT_EQ(TextOf(Run(760, Int(3), Int(0), Int(1))), "");
    // A flat that is not there keeps the one shown.
    EXPECT_FALSE(BoolOf(Run(734, Int(3), String("missing"), Int(1))));
    EXPECT_EQ(TextOf(Run(737, Int(3), Int(1))), "show");
    EXPECT_FALSE(BoolOf(Run(735, Int(3), String("missing"), Int(1))));
}

TEST_F(PartsEngineMedia, TextureNamesByIndexAndANegativeIndexTouchesNoPart)
{
    const std::size_t parts = PartCount();
    // Part 8 doesn't exist yet, and the negative index is turned down before the part would be
    // made.
    EXPECT_EQ(TextOf(Run(754, Int(8), Int(-1), Int(1))), "");
    EXPECT_EQ(PartCount(), parts);
    ASSERT_TRUE(BoolOf(Run(734, Int(8), String("show"), Int(1))));
    // The flat has two pictures, logo and dot. Their order is not assumed: the names are compared
    // with the sprite's own list.
    ASSERT_EQ(IntOf(Run(753, Int(8), Int(1))), 2);
    const std::vector<std::string> names = SpriteOf<CFlatSprite>(8, 1)->GetTextureNames();
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(TextOf(Run(754, Int(8), Int(0), Int(1))), names[0]);
    EXPECT_EQ(TextOf(Run(754, Int(8), Int(1), Int(1))), names[1]);
    EXPECT_NE(names[0], names[1]);
    // Index 2 equals the count, the first one past the end.
    EXPECT_EQ(TextOf(Run(754, Int(8), Int(2), Int(1))), "");
    // Another slot's kind stays; -1 does not even make slot 2 a flat.
    GetPartsViewOfMainScene(8)->EnsureSlotKind(kSpriteKindCG, 2);
    EXPECT_EQ(TextOf(Run(754, Int(8), Int(-1), Int(2))), "");
    EXPECT_EQ(KindOf(8, 2), kSpriteKindCG);
}

TEST_F(PartsEngineMedia, HeldLoadsAndNumbersWithoutAPartAnswerTheirRowsDefaults)
{
    // 735 loads the flat like 734 but leaves it held, so 741 is true without a call of 738.
    ASSERT_TRUE(BoolOf(Run(735, Int(4), String("show"), Int(2))));
    EXPECT_TRUE(BoolOf(Run(741, Int(4), Int(2))));
    // Number 0 has no part, so these three answers are the defaults of their rows and don't come
    // from a sprite.
    EXPECT_FLOAT_EQ(FloatOf(Run(766, Int(0), Int(1))), 1.0f);
    EXPECT_EQ(IntOf(Run(783, Int(0), Int(1))), -1);
    EXPECT_EQ(IntOf(Run(746, Int(0), Int(1))), 0);
    // A new flat slot with nothing loaded.
    EXPECT_TRUE(BoolOf(Run(740, Int(9), Int(1))));
    // An empty flat has 0 frames, so its last frame is 0 - 1 = -1. Compare the 0 above, which is
    // the answer when there is no part at all.
    EXPECT_EQ(IntOf(Run(746, Int(9), Int(1))), -1);
    EXPECT_FALSE(BoolOf(Run(745, Int(9), Int(3), Int(1))));
    EXPECT_FALSE(BoolOf(Run(744, Int(9), Int(1))));
    EXPECT_EQ(IntOf(Run(749, Int(9), String("middle"), Int(1))), 0);
    // 773 looks for a flat by name alone, so it needs no part and makes none.
    EXPECT_TRUE(BoolOf(Run(773, String("show"))));
    EXPECT_FALSE(BoolOf(Run(773, String("nothing"))));
    EXPECT_FALSE(BoolOf(Run(773, String(""))));
}

TEST_F(PartsEngineMedia, ABackgroundLoadIsPendingUntilAFrameTakesItOver)
{
    ASSERT_TRUE(BoolOf(Run(736, Int(2), String("show"), Int(1))));
    auto* flat = SpriteOf<CFlatSprite>(2, 1);
    ASSERT_NE(flat, nullptr);
    // The worker may be done before this line runs, so either answer passes: the load is still
    // pending, or the sprite is no longer loading.
    EXPECT_TRUE(BoolOf(Run(792, Int(2), Int(1))) || !flat->IsLoading());
    // Frames go on until the worker is done and a frame has taken the flat over.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // 793 asks about the whole engine and IsLoading about this sprite; both have to be finished.
    // The time limit turns a load that never ends into a failed check below instead of a test that
    // hangs.
    while ((flat->IsLoading() || BoolOf(Run(793))) && std::chrono::steady_clock::now() < end) {
        Run(12, Int(16), Int(16), Bool(true), Float(1.0f), Float(1.0f));
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_FALSE(BoolOf(Run(792, Int(2), Int(1))));
    EXPECT_FALSE(BoolOf(Run(793)));
    // The height comes from the flat itself, so 480 shows that the loaded data has arrived and not
    // just that the waiting has ended.
    EXPECT_EQ(IntOf(Run(771, Int(2), Int(1))), 480);
}

TEST_F(PartsEngineMedia, PictureLoadingOnlyLooksAtTheSlot)
{
    // A text slot answers false and stays text; another slot keeps its kind.
    GetPartsViewOfMainScene(5)->EnsureSlotKind(kSpriteKindText, 2);
    EXPECT_FALSE(BoolOf(Run(792, Int(5), Int(2))));
    EXPECT_EQ(KindOf(5, 2), kSpriteKindText);
    // The kind is read before the call and compared afterwards, so the test doesn't depend on what
    // an untouched slot reports.
    const int32_t third = KindOf(5, 3);
    EXPECT_FALSE(BoolOf(Run(792, Int(5), Int(3))));
    EXPECT_EQ(KindOf(5, 3), third);
    // A construction slot with nothing built holds no picture to wait for.
    Run(774, Int(5), Int(1));
    EXPECT_FALSE(BoolOf(Run(792, Int(5), Int(1))));
}

TEST_F(PartsEngineMedia, AnEmptyStepListBuildsAndCountsNothing)
{
    EXPECT_TRUE(BoolOf(Run(774, Int(3), Int(1))));
    EXPECT_EQ(KindOf(3, 1), kSpriteKindConstruction);
    // Building an empty list counts as a success.
    EXPECT_TRUE(BoolOf(Run(775, Int(3), Int(1))));
    EXPECT_EQ(IntOf(Run(779, Int(3), Int(1))), 0);
    Run(777, Int(3), Int(4), Int(5), Int(60), Int(70), Int(1));
    // The -1 makes the whole call void, so the first rectangle 4, 5, 60, 70 is what comes back.
    Run(777, Int(3), Int(1), Int(-1), Int(1), Int(1), Int(1));
    Run(778, Int(3), Ref(typecode::kRefInt, 0), Ref(typecode::kRefInt, 1), Ref(typecode::kRefInt, 2),
        Ref(typecode::kRefInt, 3), Int(1));
    EXPECT_EQ((std::vector<int32_t>{Slot(0), Slot(1), Slot(2), Slot(3)}),
              (std::vector<int32_t>{4, 5, 60, 70}));
}

TEST_F(PartsEngineMedia, AStepGoesInAndComesBackAsTheListKeepsIt)
{
    std::vector<int32_t> given(40);
    for (int i = 0; i < 40; ++i) {
        // Each place gets a number of its own, 1000 to 1039, so two fields that are swapped on the
        // way in or out show up at once.
        given[static_cast<size_t>(i)] = 1000 + i;
    }
    given[0] = 0x55;
    given[1] = 0x1FF;
    // Places 24 to 29 are held to 0..255: -5 becomes 0, 300 and 999 become 255, -1 becomes 0,
    // while 128 and 7 lie within the range and stay.
    given[24] = -5;
    given[25] = 300;
    given[26] = 128;
    given[27] = 999;
    given[28] = -1;
    given[29] = 7;
    // Places 30 and 35 are kept as flags, so 9 and -3 both come back as 1. The 0 at place 36 comes
    // back as 0.
    given[30] = 9;
    given[35] = -3;
    given[36] = 0;
    int values = -1;
    int floats = -1;
    int texts = -1;
    int points = -1;
    ASSERT_TRUE(BoolOf(Run(774, Int(3), Int(1))));
    Run(780, Int(3), IntArray(values, given), FloatArray(floats, {1.5f, 2.25f}),
        Texts(texts, {"文字"_sj, "pic"}), IntArray(points, {1, 2, 3, 4, 5}), Int(1));
    ASSERT_EQ(IntOf(Run(779, Int(3), Int(1))), 1);

    int outValues = -1;
    int outFloats = -1;
    int outTexts = -1;
    int outPoints = -1;
    // The arrays handed in have the wrong sizes on purpose: 0, 3, 1 and 1 elements. They have to
    // come back with 40, 2, 2 and 5, so the call both grows and shrinks them.
    Run(781, Int(3), Int(0), IntArray(outValues, {}), FloatArray(outFloats, {9.0f, 9.0f, 9.0f}),
        Texts(outTexts, {"x"}), IntArray(outPoints, {8}), Int(1));
    // Starts from the given values and changes only the places where the step keeps something
    // else; all others must come back untouched.
    std::vector<int32_t> expected = given;
    expected[1] = 0xFF;
    expected[24] = 0;
    expected[25] = 255;
    expected[27] = 255;
    expected[28] = 0;
    expected[30] = 1;
    expected[35] = 1;
    EXPECT_EQ(ArrayValues(outValues), expected);
    EXPECT_EQ(FloatValues(outFloats), (std::vector<float>{1.5f, 2.25f}));
    EXPECT_EQ(PartsEngineTest::Texts(outTexts), (std::vector<std::string>{"文字"_sj, "pic"}));
    EXPECT_EQ(ArrayValues(outPoints), (std::vector<int32_t>{1, 2, 3, 4, 5}));

    // The list keeps the step field by field.
    const CConstructionProcess step = SpriteOf<CConstructionSprite>(3, 1)->GetStep(0);
    EXPECT_EQ(step.command, 0x55);
    EXPECT_EQ(step.textProperty.GetColour(3), 255);
    EXPECT_EQ(step.textProperty.GetEdgeColour(3), 255);
    // The last place of the array, 39, holds 1000 + 39.
    EXPECT_EQ(step.arcSweep, 1039);
}

TEST_F(PartsEngineMedia, ShortArraysReadAsZeroAndAStepBeyondTheListIsTheDefault)
{
    int values = -1;
    int floats = -1;
    int texts = -1;
    int points = -1;
    // One value only: the rest of the step is 0, the font size included.
    Run(780, Int(3), IntArray(values, {17}), FloatArray(floats, {}), Texts(texts, {}), IntArray(points, {}),
        Int(1));
    // No 774 came before, so the append itself has made slot 1 of part 3 a construction.
    const CConstructionProcess step = SpriteOf<CConstructionSprite>(3, 1)->GetStep(0);
    EXPECT_EQ(step.command, 17);
    EXPECT_EQ(step.interpolation, 0);
    // A missing place is read as 0 and doesn't keep the value of the default step, which has 16 at
    // place 23.
    EXPECT_EQ(step.textProperty.GetSize(), 0);
    EXPECT_EQ(step.textProperty.GetColour(0), 0);
    EXPECT_EQ(step.text, "");
    EXPECT_TRUE(step.points.empty());
    // Without all four arrays nothing is appended.
    Run(780, Int(3), IntArray(values, {17}), FloatArray(floats, {}), Texts(texts, {}), Int(0), Int(1));
    // The last call had the number 0 where the array of points belongs, so the count stays at the
    // one step from before.
    EXPECT_EQ(IntOf(Run(779, Int(3), Int(1))), 1);

    // Index 5 of a one-step list: the default step, into arrays of every size.
    int outValues = -1;
    int outFloats = -1;
    int outTexts = -1;
    int outPoints = -1;
    Run(781, Int(3), Int(5), IntArray(outValues, {99, 99, 99}), FloatArray(outFloats, {}),
        Texts(outTexts, {"a", "b", "c", "d"}), IntArray(outPoints, {4, 4}), Int(1));
    std::vector<int32_t> expected(40, 0);
    // The default step isn't all zeros: it has -1 as its command, 1 at place 1, 16 at place 23 and
    // 255 at places 24 to 26. It shares no value with the 99s handed in, so each place must have
    // been written.
    expected[0] = -1;
    expected[1] = 1;
    expected[23] = 16;
    expected[24] = expected[25] = expected[26] = 255;
    EXPECT_EQ(ArrayValues(outValues), expected);
    EXPECT_EQ(FloatValues(outFloats), (std::vector<float>{0.0f, 0.0f}));
    EXPECT_EQ(PartsEngineTest::Texts(outTexts), (std::vector<std::string>{"", ""}));
    // The default step has no points, so the array of two is emptied and doesn't keep its old
    // values.
    EXPECT_TRUE(ArrayValues(outPoints).empty());
}

TEST_F(PartsEngineMedia, WithoutA3DEngineTheLayerIsNotCreated)
{
    // Console mode sends the debug output to the standard output, where the capture can see it. It
    // has to be on before the first call and is switched off again for the tests that follow.
    common::SetConsoleMode(true);
    ::testing::internal::CaptureStdout();
    EXPECT_FALSE(BoolOf(Run(782, Int(3), Int(1))));
    EXPECT_FALSE(BoolOf(Run(782, Int(3), Int(1))));
    const std::string output = ::testing::internal::GetCapturedStdout();
    common::SetConsoleMode(false);
    // The console shows the line as UTF-8.
    const std::string line(
        reinterpret_cast<const char*>(u8"【３Ｄレイヤパーツ】プラグインの作成に失敗しました。"));
    EXPECT_NE(output.find(line), std::string::npos) << output;
    // The slot becomes a layer even though no plug-in could be made; 783 then answers -1 for its
    // plug-in.
    EXPECT_EQ(KindOf(3, 1), kSpriteKind3DLayer);
    EXPECT_EQ(IntOf(Run(783, Int(3), Int(1))), -1);
    EXPECT_TRUE(BoolOf(Run(784, Int(3), Int(1))));
}

// Numbers plug-ins from 1 and lets every one go.
class CNumberingLayers final : public lumboengine::ILayerPlugins {
public:
    // The object registers its own address for as long as it lives. It can't be copied for that
    // reason: the end of a copy would take the registration away from the original.
    CNumberingLayers() { lumboengine::SetLayerPlugins(this); }
    ~CNumberingLayers() { lumboengine::SetLayerPlugins(nullptr); }
    CNumberingLayers(const CNumberingLayers&) = delete;
    CNumberingLayers& operator=(const CNumberingLayers&) = delete;

    int32_t CreatePlugin() override
    {
        // The calls are logged as text in one list, so a test can check their order across the
        // different methods.
        calls.push_back("create");
        return next++;
    }
    bool BindPlugin(int32_t plugin, int32_t part) override
    {
        calls.push_back("bind " + std::to_string(plugin) + " " + std::to_string(part));
        return true;
    }
    bool UnbindPlugin(int32_t plugin) override
    {
        calls.push_back("unbind " + std::to_string(plugin));
        return true;
    }
    bool ReleasePlugin(int32_t plugin) override
    {
        calls.push_back("release " + std::to_string(plugin));
        return true;
    }
    // Saving and loading succeed without an entry in the log.
    bool SavePluginScene(int32_t, fileimage::CFileImageMaker&) override { return true; }
    bool LoadPluginScene(int32_t, fileimage::CFileImageAnalyser&) override { return true; }

    std::vector<std::string> calls;
    int32_t next = 1;
};

TEST_F(PartsEngineMedia, CreatingALayerAgainLetsTheOldPluginGoFirst)
{
    CNumberingLayers layers;
    ASSERT_TRUE(BoolOf(Run(782, Int(3), Int(1))));
    EXPECT_EQ(IntOf(Run(783, Int(3), Int(1))), 1);
    ASSERT_TRUE(BoolOf(Run(782, Int(3), Int(1))));
    EXPECT_EQ(IntOf(Run(783, Int(3), Int(1))), 2);
    // The old plug-in is unbound and released before the new one is made, so there are never two
    // for one slot. The second number in a bind entry is the part, 3.
    EXPECT_EQ(layers.calls, (std::vector<std::string>{"create", "bind 1 3", "unbind 1", "release 1", "create",
                                                      "bind 2 3"}));
    EXPECT_TRUE(BoolOf(Run(784, Int(3), Int(1))));
    EXPECT_EQ(IntOf(Run(783, Int(3), Int(1))), -1);
    // The slot goes to another kind: the plug-in goes with the sprite.
    ASSERT_TRUE(BoolOf(Run(782, Int(3), Int(1))));
    // The third plug-in has the number 3. Turning the slot into a construction drops the layer
    // sprite that owns it.
    Run(774, Int(3), Int(1));
    // The engine goes here and not just in TearDown, because `layers` is local and would be gone
    // by then. Any release still due reaches the log before the check.
    SetGUIEngine(nullptr);
    EXPECT_EQ(layers.calls.back(), "release 3");
}

// Adds a movie session and a short movie file to the media fixture. The base part of SetUp has to
// run first, since it makes the folder that the movie is written to.
class PartsEngineMovie : public PartsEngineMedia {
protected:
    void SetUp() override
    {
        PartsEngineMedia::SetUp();
        session_ = std::make_unique<qmovplay::CMovieSession>(false);
        ASSERT_TRUE(session_->IsReady());
        // 20 pictures at 25 a second last 20 * 40 = 800 ms, the length the test expects from 790.
        std::vector<qmovenc::SFrame> pictures(20);
        for (uint32_t i = 0; i < pictures.size(); ++i) {
            qmovenc::MakeSampleFrame(i, 64, 48, pictures[i]);
        }
        qmovenc::SMovieOptions options;
        options.framesPerSecond = 25;
        std::vector<uint8_t> file;
        std::string error;
        ASSERT_TRUE(qmovenc::EncodeMovie(pictures, options, file, nullptr, error)) << error;
        movie_ = (host_ / "silent.qmov").string();
        WriteFile(movie_, file);
    }
    void TearDown() override
    {
        // The engine goes first, so that no movie sprite outlives the session it plays through.
        // The base TearDown would drop the engine too, but only after the reset below.
        SetGUIEngine(nullptr);
        session_.reset();
        PartsEngineMedia::TearDown();
    }

    std::unique_ptr<qmovplay::CMovieSession> session_;
    std::string movie_;
};

TEST_F(PartsEngineMovie, AMovieOpensPlaysAndTheSameFileOnlyRewinds)
{
    // Without a movie 789 still answers true, 787 fails and the length is 0.
    EXPECT_TRUE(BoolOf(Run(789, Int(3), Int(1))));
    EXPECT_FALSE(BoolOf(Run(787, Int(3), Int(0), Int(1))));
    EXPECT_EQ(IntOf(Run(790, Int(3), Int(1))), 0);
    ASSERT_TRUE(BoolOf(Run(785, Int(3), String(movie_), Int(3), Int(0), Int(10), Int(20), Int(30), Int(1))));
    auto* movie = SpriteOf<CMovieSprite>(3, 1);
    ASSERT_NE(movie, nullptr);
    EXPECT_EQ(IntOf(Run(790, Int(3), Int(1))), 800);
    ASSERT_TRUE(BoolOf(Run(787, Int(3), Int(0), Int(1))));
    std::this_thread::sleep_for(std::chrono::milliseconds(120));
    const int32_t played = IntOf(Run(791, Int(3), Int(1)));
    EXPECT_GT(played, 0);
    // Kept only to compare addresses: the same surface after the second open shows that the sprite
    // didn't build a new player.
    ISurface* first = movie->FirstSurface();
    // The same file again keeps its player and starts over: its position is no
    // more than the time since (a player that went on would add `played`).
    const auto again = std::chrono::steady_clock::now();
    ASSERT_TRUE(BoolOf(Run(785, Int(3), String(movie_), Int(3), Int(0), Int(1), Int(2), Int(3), Int(1))));
    EXPECT_EQ(movie->FirstSurface(), first);
    const int32_t position = IntOf(Run(791, Int(3), Int(1)));
    const auto since =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - again);
    // Suppose 120 ms were played and the second open took 5 ms: a restarted player stands at 5 or
    // less, one that went on at 125 or more. The extra 1 allows for rounding to whole
    // milliseconds.
    EXPECT_LE(position, static_cast<int32_t>(since.count()) + 1);
    Run(788, Int(3), Int(0), Int(1));
    EXPECT_TRUE(BoolOf(Run(786, Int(3), Int(1))));
    EXPECT_TRUE(BoolOf(Run(789, Int(3), Int(1))));
    // After 786 and 789 the position reads 0 again and not the place the movie had reached.
    EXPECT_EQ(IntOf(Run(791, Int(3), Int(1))), 0);
    // A file that is not there.
    EXPECT_FALSE(BoolOf(Run(785, Int(3), String((host_ / "none.qmov").string()), Int(3), Int(0), Int(0),
                            Int(0), Int(0), Int(1))));
}

}  // namespace
}  // namespace partslibtest
