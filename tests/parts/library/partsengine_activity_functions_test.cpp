// The activity functions over a real engine with its activity store and file
// source, the game's folder a temporary one.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "base/file.h"
#include "base/sjis_literal.h"
#include "data/main_ex_file.h"
#include "data/qpa_factory.h"
#include "parts/animation/activity_engine.h"
#include "parts/animation/activity_store.h"
#include "parts/core/fake_parts_input.h"
#include "parts/core/parts_sprite.h"
#include "parts/sprites/ll_parts.h"
#include "partsengine_fixture.h"
#include "support/unique_name.h"
#include "vmlib/savedata/save_data.h"

namespace partslibtest {
namespace {

// Numbers of the library functions that the tests pass to Run. The enum is unscoped so that its
// values convert to int without a cast; a wrong number would call a different function.
enum EFunction {
    kUpdate = 12,
    kBeginInput = 14,
    kNumberUnderCursor = 22,
    kReleasePartsSounds = 23,
    kGetFreeNumber = 1,
    kExists = 24,
    kCreate = 25,
    kDestroy = 26,
    kGetText = 27,
    kBuildFromText = 28,
    kLoad = 29,
    kSave = 30,
    kExistsFile = 31,
    kAddPart = 32,
    kDetachPart = 33,
    kDetachAll = 34,
    kPartCount = 35,
    kPartAt = 36,
    kHasName = 37,
    kHasNumber = 38,
    kNumberOf = 39,
    kNameOf = 40,
    kExtensionReader = 41,
    kSetExtension = 42,
    kGetExtension = 43,
    kSetBackground = 44,
    kGetBackground = 45,
    kClose = 46,
    kIsClosed = 47,
    kLock = 48,
    kIsLocked = 49,
    kAddEndKey = 50,
    kRemoveEndKey = 51,
    kHasEndKey = 52,
    kEndKeyCount = 53,
    kEndKeyAt = 54,
    kSetTags = 66,
    kSetPos = 78,
    kRectHitSetSize = 725,
};

// Writes one part in the tab-indented text form, where each level of depth is a star and a tab.
// With depth 1 the name line gets one star, its properties two, and the type inside 種類別情報 three.
// The text in lines is appended as it stands, so the caller must supply its stars and line ends.
std::string Part(int depth, const std::string& name, const std::string& lines = "")
{
    std::string star;
    for (int i = 0; i < depth; ++i) {
        star += "*\t";
    }
    return star + "\"" + name + "\"\r\n" + star + "*\t表示 = 1\r\n"_sj + star +
           "*\tエディタ上表示 = 1\r\n"_sj + star + "*\t種類別情報\r\n"_sj + star +
           "*\t*\tパーツタイプ = \"低レベルパーツ\"\r\n"_sj + lines;
}

// Two parts, "a" holding "b", with end keys, an extension and a background.
std::string Definition()
{
    // Part "a" is at depth 1 and its 子パーツ heading at depth 2, so the child "b" goes in at depth 3.
    // The extension is a quoted string with escaped quotes inside, and reads as k = "one" once
    // unescaped.
    return "パーツバージョン = 45\r\nバージョン = 6\r\n終了キー = [9, 2]\r\nアクティビティ\r\n"_sj +
           Part(1, "a", "*\t*\t子パーツリスト = [\"b\"]\r\n*\t*\t子パーツ\r\n"_sj) + Part(3, "b") +
           "拡張 = \"k = \\\"one\\\"\"\r\n背景画像 = \"bg\"\r\n"_sj;
}

// Sets up the GUI engine with activities over a temporary game folder. The base folder, the save
// folder and the plain parts factory are process-wide, so their old values are kept and put back
// in TearDown.
class PartsEngineActivities : public PartsEngineTest {
protected:
    void SetUp() override
    {
        PartsEngineTest::SetUp();
        host = std::filesystem::temp_directory_path() / testsupport::UniqueName("veyra_pactlib");
        // Makes the game folder and its save folder in one call.
        std::filesystem::create_directories(host / "save");
        std::string base = host.string();
        // The engine's paths use backslashes, while host keeps the native form for the checks on
        // disk.
        std::replace(base.begin(), base.end(), '/', '\\');
        oldBase = filesystem::GetBaseFolder();
        filesystem::SetBaseFolder(base);
        oldSave = savedata::g_SaveFolderPath;
        savedata::g_SaveFolderPath = base + "\\save";
        // The written text reads back only with the real plain parts.
        previousFactory = partsengine::GetLLPartsFactory();
        partsengine::InstallLLPartsFactory();
        ASSERT_TRUE(MainEXFile::Create());
        archives = common::CInterfacePtr<qpafactory::CQPAFactory>(new qpafactory::CQPAFactory);
        partsengine::InstallActivities();
        partsengine::SetGUIEngine(std::make_unique<partsengine::CGUIEngine>());
        // Comes after the activities are installed and the engine is set, because it dereferences
        // the activity extension without a check. It also needs archives to be filled.
        Development(true);
        Stack().GetTopController();
    }
    void TearDown() override
    {
        // The engine goes first, then the activities, and only then the archive factory, whose
        // plain pointer was handed to the activity file source.
        partsengine::SetGUIEngine(nullptr);
        partsengine::UninstallActivities();
        archives.Reset();
        MainEXFile::Release();
        partsengine::SetLLPartsFactory(previousFactory);
        savedata::g_SaveFolderPath = oldSave;
        filesystem::SetBaseFolder(oldBase);
        std::filesystem::remove_all(host);
        PartsEngineTest::TearDown();
    }

    // Initialises the file source again with the mode switched, so a test can leave development
    // mode halfway through.
    void Development(bool on)
    {
        ASSERT_TRUE(partsengine::GetActivityEngineExtension()->Files().Init(archives.Get(), on, "code.qcf"));
    }
    // Runs a library function and reads its answer as a bool, for functions that report success or
    // a yes or no.
    template <class... A>
    bool Yes(int function, A&&... arguments)
    {
        return BoolOf(Run(function, std::forward<A>(arguments)...));
    }
    std::string Text(const std::string& activity)
    {
        // The string starts with a marker, so a function that fails without writing shows up as
        // "unchanged" and not as a plausible result.
        const int page = NewString("unchanged");
        EXPECT_TRUE(Yes(kGetText, RefString(page), String(activity))) << activity;
        return TextOfPage(page);
    }
    std::string ReadHostFile(const std::filesystem::path& relative)
    {
        // Read in binary so that the \r\n line ends are compared byte for byte. A file that does
        // not exist gives an empty string.
        std::ifstream in(host / relative, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    std::filesystem::path host;
    std::string oldBase;
    std::string oldSave;
    common::CInterfacePtr<qpafactory::CQPAFactory> archives;
    partsengine::LLPartsFactory previousFactory = nullptr;
};

// Takes one activity from text to file and back under a second name, then compares the two. The
// later part covers where saving is allowed and in which mode.
TEST_F(PartsEngineActivities, AnActivityWrittenByFunction30LoadsBackByFunction29)
{
    ASSERT_TRUE(Yes(kBuildFromText, String("A"), String(Definition()), Bool(false)));
    EXPECT_FALSE(Yes(kBuildFromText, String("A"), String(Definition()), Bool(false))) << "the name is taken";
    // The name in this text lacks its closing quote, so parsing fails, and the next check shows
    // that no half-built activity is left under "bad".
    EXPECT_FALSE(Yes(kBuildFromText, String("bad"), String("アクティビティ\r\n*\t\"a\r\n"_sj), Bool(false)));
    EXPECT_FALSE(Yes(kExists, String("bad")));
    EXPECT_FALSE(Yes(kExistsFile, String("saved.txt")));

    ASSERT_TRUE(Yes(kSave, String("A"), String("saved.txt")));
    // The file must hold exactly the text that function 27 gives for the activity.
    EXPECT_EQ(ReadHostFile("saved.txt"), Text("A"));
    EXPECT_TRUE(Yes(kExistsFile, String("saved.txt")));
    ASSERT_TRUE(Yes(kLoad, String("B"), String("saved.txt"), Bool(false)));
    EXPECT_FALSE(Yes(kLoad, String("C"), String("none.pact"), Bool(false)));
    // The texts are equal although the parts of A and B have different numbers, so the written
    // form does not depend on part numbers.
    EXPECT_EQ(Text("B"), Text("A"));
    // A second build of the same tree, linked as the first.
    const int32_t a = RunInt(kNumberOf, String("B"), String("a"));
    const int32_t b = RunInt(kNumberOf, String("B"), String("b"));
    EXPECT_NE(a, RunInt(kNumberOf, String("A"), String("a")));
    // A name that is not found answers 0, so the parent check below would prove nothing with a 0
    // here.
    ASSERT_NE(a, 0);
    // The link must lead to B's own "a", not to the part of the same name in A.
    EXPECT_EQ(Engine().MainScene().FindComponent(b)->Model().parentNumber, a);
    EXPECT_EQ(TextOf(Run(kGetBackground, String("B"))), "bg");
    // The definition lists the end keys 9 and 2.
    EXPECT_EQ(RunInt(kEndKeyCount, String("B")), 2);

    // Only inside the game's folders, only in development mode.
    EXPECT_FALSE(Yes(kSave, String("A"), String("..\\outside.txt")));
    EXPECT_FALSE(std::filesystem::exists(host.parent_path() / "outside.txt"));
    // The save folder is accepted as a target, unlike the path above that climbs out of the game
    // folder.
    EXPECT_TRUE(Yes(kSave, String("A"), String("save\\kept.txt")));
    Development(false);
    // The earlier save left this file behind. It is removed first, so its absence after the
    // refused save proves that nothing was written.
    std::filesystem::remove(host / "saved.txt");
    EXPECT_FALSE(Yes(kSave, String("A"), String("saved.txt")));
    EXPECT_FALSE(std::filesystem::exists(host / "saved.txt"));
    EXPECT_FALSE(Yes(kSave, String("none"), String("saved.txt")));
}

// Covers what destroying reports through the array and what it frees: the activity, its parts and
// their numbers.
TEST_F(PartsEngineActivities, DestroyingGivesTheTagsAndFreesTheParts)
{
    ASSERT_TRUE(Yes(kBuildFromText, String("A"), String(Definition()), Bool(false)));
    const int32_t a = RunInt(kNumberOf, String("A"), String("a"));
    const int32_t b = RunInt(kNumberOf, String("A"), String("b"));
    // Part "b" gets no tags, so the result below also shows what an untagged part reports.
    Run(kSetTags, Int(a), Int(40), Int(41));
    // A part the program numbered from the registry's range and added itself.
    const int32_t own = RunInt(kGetFreeNumber);
    Run(kSetTags, Int(own), Int(7), Int(8));
    // Adding hands the part over to the activity: it is destroyed with the others although the
    // program numbered it.
    ASSERT_TRUE(Yes(kAddPart, String("A"), String("c"), Int(own)));
    int page = 0;
    EXPECT_TRUE(Yes(kDestroy, String("A"), IntArray(page, {5, 5, 5, 5, 5})));
    // The five old values are replaced by one entry for each part, its first tag: 40 for a, -1 for
    // the untagged b and 7 for c. The second tags, 41 and 8, are not reported.
    EXPECT_EQ(ArrayValues(page), (std::vector<int32_t>{40, -1, 7})) << "name order: a, b, c";
    for (const int32_t number : {a, b, own}) {
        EXPECT_FALSE(Engine().MainScene().HasComponent(number)) << number;
    }
    // The number is free again, so the registry can hand it out to a later part.
    EXPECT_FALSE(Engine().MainScene().Stack().Registry().LayerNumbers().IsUsed(own));
    EXPECT_FALSE(Yes(kExists, String("A")));

    // Nothing to report: the array stays as it was.
    ASSERT_TRUE(Yes(kCreate, String("E")));
    EXPECT_FALSE(Yes(kCreate, String("E")));
    EXPECT_TRUE(Yes(kExists, String("E")));
    // An activity without parts is destroyed successfully but leaves the caller's array alone.
    EXPECT_TRUE(Yes(kDestroy, String("E"), IntArray(page, {3})));
    EXPECT_EQ(ArrayValues(page), (std::vector<int32_t>{3}));
    EXPECT_FALSE(Yes(kExists, String("E")));
    // The second try finds no activity of that name and answers false.
    EXPECT_FALSE(Yes(kDestroy, String("E"), IntArray(page, {3})));
}

TEST_F(PartsEngineActivities, PartsMarksAndEndKeysOfAnActivity)
{
    ASSERT_TRUE(Yes(kBuildFromText, String("A"), String(Definition()), Bool(false)));
    const int32_t a = RunInt(kNumberOf, String("A"), String("a"));
    EXPECT_EQ(RunInt(kPartCount, String("A")), 2);
    EXPECT_TRUE(Yes(kHasName, String("A"), String("b")));
    EXPECT_TRUE(Yes(kHasNumber, String("A"), Int(a)));
    EXPECT_EQ(TextOf(Run(kNameOf, String("A"), Int(a))), "a");
    EXPECT_EQ(TextOf(Run(kNameOf, String("A"), Int(12345))), "");
    EXPECT_EQ(RunInt(kNumberOf, String("A"), String("zz")), 0);

    // The entries in name order, through the two references.
    const int name = NewString("-");
    // A marker no part number can equal, so a write to the slot is visible.
    Slot(2) = -7;
    // The entries are a and b in name order, so index 1 gives "b" and its number.
    EXPECT_TRUE(Yes(kPartAt, Int(1), String("A"), RefString(name), Ref(typecode::kRefInt, 2)));
    EXPECT_EQ(TextOfPage(name), "b");
    EXPECT_EQ(Slot(2), RunInt(kNumberOf, String("A"), String("b")));
    // With two entries the valid indices are 0 and 1; these are the nearest ones outside.
    for (const int index : {2, -1}) {
        EXPECT_FALSE(Yes(kPartAt, Int(index), String("A"), RefString(name), Ref(typecode::kRefInt, 2)));
    }
    Slot(2) = -7;
    // The number argument is not a reference, so the call is refused before either output is
    // written: the name keeps "b" from the earlier call and the slot keeps -7.
    EXPECT_FALSE(Yes(kPartAt, Int(0), String("A"), RefString(name), Int(0))) << "a plain int for the number";
    EXPECT_EQ(TextOfPage(name), "b");
    EXPECT_EQ(Slot(2), -7);

    // Names and numbers are both unique within an activity, so a clash in either one refuses the
    // part.
    EXPECT_FALSE(Yes(kAddPart, String("A"), String("a"), Int(99))) << "a name already there";
    EXPECT_FALSE(Yes(kAddPart, String("A"), String("n"), Int(a))) << "a number already there";
    EXPECT_TRUE(Yes(kAddPart, String("A"), String("n"), Int(99)));
    EXPECT_TRUE(Yes(kDetachPart, String("A"), String("n")));
    // Detaching a name that was never there also answers true, yet it leaves no trace: the removed
    // names below hold just "n".
    EXPECT_TRUE(Yes(kDetachPart, String("A"), String("never")));
    // Casting to a reference throws if the scene's store is of another class, which would fail the
    // test here.
    auto& activity = dynamic_cast<partsengine::CActivityStore&>(Engine().MainScene().Activities());
    EXPECT_EQ(activity.Find("A")->activity.RemovedNames(), (std::set<std::string>{"n"}));
    EXPECT_TRUE(Yes(kDetachAll, String("A")));
    EXPECT_EQ(RunInt(kPartCount, String("A")), 0);
    // Detaching ends the membership and does not destroy the part.
    EXPECT_TRUE(Engine().MainScene().HasComponent(a)) << "detached parts stay";
    // The removed names add up over both calls, so "n" is still among them.
    EXPECT_EQ(activity.Find("A")->activity.RemovedNames(), (std::set<std::string>{"a", "b", "n"}));

    const int32_t reader = RunInt(kExtensionReader, String("A"));
    // The extension text is opened as a reader with a number from the allocated range, and values
    // are read from it through MainEXFile under that number.
    EXPECT_GE(reader, MainEXFile::kFirstAllocatedNumber);
    EXPECT_EQ(MainEXFile::GetString("k", "", reader), "one");
    EXPECT_EQ(TextOf(Run(kGetExtension, String("A"))), "k = \"one\"");
    Run(kSetExtension, String("A"), String("k = \"two\"\r\n"));
    // The reader's number is asked for again, because the new text is opened as a new reader and
    // the old number stops working.
    EXPECT_EQ(MainEXFile::GetString("k", "", RunInt(kExtensionReader, String("A"))), "two");
    EXPECT_FALSE(MainEXFile::GetReader(reader)) << "the old reader is released";
    Run(kSetBackground, String("A"), String("bg2"));
    EXPECT_EQ(TextOf(Run(kGetBackground, String("A"))), "bg2");

    for (const auto& [mark, test] : {std::pair{kClose, kIsClosed}, std::pair{kLock, kIsLocked}}) {
        EXPECT_FALSE(Yes(test, String("A"), String("x")));
        Run(mark, String("A"), String("x"));
        // Marking twice must have the same effect as marking once; the size check after the loop
        // confirms it for the closed names.
        Run(mark, String("A"), String("x"));
        EXPECT_TRUE(Yes(test, String("A"), String("x")));
    }
    EXPECT_EQ(activity.Find("A")->activity.ClosedNames().size(), 1u);

    Run(kAddEndKey, String("A"), Int(5));
    Run(kAddEndKey, String("A"), Int(5));
    Run(kRemoveEndKey, String("A"), Int(9));
    // Starting from 9 and 2, key 5 is added once although asked twice, and 9 is removed, which
    // leaves 2 and 5.
    EXPECT_EQ(RunInt(kEndKeyCount, String("A")), 2);
    EXPECT_TRUE(Yes(kHasEndKey, String("A"), Int(5)));
    EXPECT_FALSE(Yes(kHasEndKey, String("A"), Int(9)));
    // The remaining keys are at index 0 and 1; an index past the end or below zero gives 0.
    const std::pair<int, int> keys[] = {{0, 2}, {1, 5}, {2, 0}, {-1, 0}};
    for (const auto& [index, key] : keys) {
        EXPECT_EQ(RunInt(kEndKeyAt, String("A"), Int(index)), key) << index;
    }
}

// Without an activity of the name every getter answers its default and no
// setter makes one.
TEST_F(PartsEngineActivities, AMissingActivityAnswersTheDefaults)
{
    // Makes a new string argument for each call.
    const auto none = [&] { return String("none"); };
    // Holds a text beforehand, so the check below can tell that the failed call did not write to
    // it.
    const int name = NewString("kept");
    EXPECT_FALSE(Yes(kGetText, RefString(name), none()));
    EXPECT_EQ(TextOfPage(name), "kept");
    EXPECT_FALSE(Yes(kSave, none(), String("x.txt")));
    EXPECT_FALSE(Yes(kAddPart, none(), String("p"), Int(5)));
    EXPECT_FALSE(Yes(kDetachPart, none(), String("p")));
    EXPECT_FALSE(Yes(kDetachAll, none()));
    EXPECT_FALSE(Yes(kPartAt, Int(0), none(), RefString(name), Ref(typecode::kRefInt, 2)));
    for (const int test : {kHasName, kIsClosed, kIsLocked}) {
        EXPECT_FALSE(Yes(test, none(), String("p"))) << test;
    }
    for (const int test : {kHasNumber, kHasEndKey}) {
        EXPECT_FALSE(Yes(test, none(), Int(0))) << test;
    }
    EXPECT_EQ(RunInt(kPartCount, none()), 0);
    EXPECT_EQ(RunInt(kNumberOf, none(), String("p")), 0);
    EXPECT_EQ(TextOf(Run(kNameOf, none(), Int(1))), "");
    // Without an activity the answer is -1, which cannot be confused with an allocated reader
    // number.
    EXPECT_EQ(RunInt(kExtensionReader, none()), -1);
    EXPECT_EQ(TextOf(Run(kGetExtension, none())), "");
    EXPECT_EQ(TextOf(Run(kGetBackground, none())), "");
    EXPECT_EQ(RunInt(kEndKeyCount, none()), 0);
    EXPECT_EQ(RunInt(kEndKeyAt, none(), Int(0)), 0);
    for (const int set : {kSetExtension, kSetBackground, kClose, kLock}) {
        Run(set, none(), String("v"));
    }
    for (const int set : {kAddEndKey, kRemoveEndKey}) {
        Run(set, none(), Int(1));
    }
    EXPECT_FALSE(Yes(kExists, none()));
    // Counts the whole store, so an activity made by a setter under some other name would be
    // caught as well.
    EXPECT_EQ(dynamic_cast<partsengine::CActivityStore&>(Engine().MainScene().Activities()).GetCount(), 0u);
}

// The part the cursor was over at the last update; a part that lets the
// cursor through is passed over, and nothing under the cursor gives 0.
TEST_F(PartsEngineActivities, ThePartUnderTheCursorAtTheLastUpdate)
{
    partsengine::testing::CFakePartsInput input;
    for (const int number : {7, 8}) {
        // Both parts get the same area of 80 by 24 at (100, 100), so the cursor meets them
        // together and the answer depends on which one lets it through.
        ASSERT_TRUE(Yes(kRectHitSetSize, Int(number), Int(80), Int(24), Int(1)));
        Run(kSetPos, Int(number), Float(100.0f), Float(100.0f));
    }
    // Part 8 lies above part 7 and lets the cursor through.
    Engine().MainScene().FindComponent(8)->Model().onCursorTransparent = true;
    // The higher z puts part 8 in front; without its transparency it would be the one found.
    Engine().MainScene().FindComponent(8)->Model().z = 1;
    Run(kBeginInput);
    // A first frame places the parts away from the cursor.
    input.x = input.y = 600;
    Run(kUpdate, Int(16), Int(16), Bool(true), Float(1.0f), Float(1.0f));
    struct Row {
        int x, y;
        int32_t expected;
    };
    // The first frame had the cursor at (600, 600), away from both parts, so the answer before the
    // first row is 0.
    int32_t previous = 0;
    // The area spans x from 100 to 179 and y from 100 to 123, so (179, 123) is its last pixel and
    // still hits part 7, while (200, 110) lies to the right of it.
    for (const Row& row : {Row{110, 110, 7}, Row{500, 500, 0}, Row{179, 123, 7}, Row{200, 110, 0}}) {
        input.x = row.x;
        input.y = row.y;
        // The cursor has already moved here, but the function gives what the last update found, so
        // it still answers for the previous row.
        EXPECT_EQ(RunInt(kNumberUnderCursor), previous) << "unchanged until the next update";
        Run(kUpdate, Int(16), Int(16), Bool(true), Float(1.0f), Float(1.0f));
        EXPECT_EQ(RunInt(kNumberUnderCursor), row.expected) << row.x << ", " << row.y;
        previous = row.expected;
    }
    // Without a sound engine there is nothing to release.
    EXPECT_EQ(Run(kReleasePartsSounds).type, 0);
}

}  // namespace
}  // namespace partslibtest
