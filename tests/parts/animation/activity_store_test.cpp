/*
 * Checks an activity store end to end against real files in a temporary game folder: loading
 * definitions by name or from text, writing them back as text, and saving them to a binary block
 * from which they are rebuilt. Small builders make definition text, the fixture points the
 * engine's global paths and factories at the folder, and the tests feed both to stores that share
 * the fixture's one file source. A block carries names, part numbers and end keys but no part
 * properties, so a rebuild depends on the scene still holding the parts and, for an activity with
 * a source name, on its file. The last two tests go through the whole engine's parts save data
 * instead of a bare block.
 */
#include "parts/animation/activity_store.h"
#include "support/unique_name.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "base/file.h"
#include "base/file_image.h"
#include "base/sjis_literal.h"
#include "data/main_ex_file.h"
#include "data/qpa_factory.h"
#include "parts/animation/activity_engine.h"
#include "parts/animation/activity_file_source.h"
#include "parts/controls/check_box_view.h"
#include "parts/controls/gui_control_view.h"
#include "parts/controls/radio_button_box.h"
#include "parts/core/gui_component.h"
#include "parts/core/gui_engine.h"
#include "parts/core/gui_model.h"
#include "parts/core/parts_save_data.h"
#include "parts/core/parts_sprite.h"
#include "parts/sprites/ll_parts.h"
#include "platform/message_box.h"
#include "qpapack/archive_writer.h"
#include "vmlib/savedata/save_data.h"

namespace partsengine {
namespace {

using Bytes = std::vector<uint8_t>;

// Builds one part entry, with depth giving the number of leading "*\t" marks: depth 1 puts the
// name behind one mark, its properties behind two and the part type behind three. The lines
// argument is appended untouched, so it must bring its own marks and line ends.
std::string StoreNode(int depth, const std::string& name, const std::string& lines = "")
{
    std::string star;
    for (int i = 0; i < depth; ++i) {
        star += "*\t";
    }
    return star + "\"" + name + "\"\r\n" + star + "*\t表示 = 1\r\n"_sj + star +
           "*\tエディタ上表示 = 1\r\n"_sj + star + "*\t種類別情報\r\n"_sj + star +
           "*\t*\tパーツタイプ = \"低レベルパーツ\"\r\n"_sj + lines;
}

// Gives the child list and child heading for a parent made by StoreNode at the same depth. The
// loop runs to depth inclusive, so Children(1, ...) writes two marks, level with the parent's
// properties, and the child entries that follow have to be StoreNode(3, ...). The caller supplies
// the list already quoted, with its trailing comma.
std::string Children(int depth, const std::string& list)
{
    std::string star;
    for (int i = 0; i <= depth; ++i) {
        star += "*\t";
    }
    return star + "子パーツリスト = ["_sj + list + "]\r\n" + star + "子パーツ\r\n"_sj;
}

// A definition told apart from others by its background image.
std::string Definition(const std::string& mark, const std::string& parts = "")
{
    return "パーツバージョン = 45\r\nバージョン = 6\r\nアクティビティ\r\n"_sj +
           (parts.empty() ? StoreNode(1, "p") : parts) + "背景画像 = \""_sj + mark +
           "\"\r\n拡張 = \"k = \\\"seven\\\"\"\r\n"_sj;
}

Bytes TextBytes(const std::string& text)
{
    return Bytes(text.begin(), text.end());
}

// Each test gets its own folder and scene, while the base folder, save path, part factory and main
// EX file are process-wide. SetUp keeps the old values where it replaces them, and TearDown undoes
// the steps in exactly the reverse order.
class ActivityStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        host = std::filesystem::temp_directory_path() / testsupport::UniqueName("veyra_pact");
        // The two folders differ in rank as well as name: the first is searched before the archive
        // and the last after it, as the first test shows.
        std::filesystem::create_directories(host / "DebugData/01_First/Activity");
        std::filesystem::create_directories(host / "DebugData/02_Last/Activity");
        std::filesystem::create_directories(host / "save");
        base = EnginePath(host);
        oldBase = filesystem::GetBaseFolder();
        filesystem::SetBaseFolder(base);
        oldSave = savedata::g_SaveFolderPath;
        savedata::g_SaveFolderPath = base + "\\save";
        previousFactory = GetLLPartsFactory();
        InstallLLPartsFactory();
        ASSERT_TRUE(MainEXFile::Create());
        archives = common::CInterfacePtr<qpafactory::CQPAFactory>(new qpafactory::CQPAFactory);
        scene = std::make_unique<CGUIScene>();
        scene->Stack().GetTopController();
        // Message boxes are recorded and answered with OK, so no test waits for a user and a test
        // can assert that none was shown. The lambda captures the fixture, which is why TearDown
        // removes it before anything else.
        platform::SetMessageBoxResponder([this](const platform::MessageBoxRequest& request) {
            boxes.push_back(request.text);
            return platform::kMessageBoxOk;
        });
    }
    void TearDown() override
    {
        platform::SetMessageBoxResponder({});
        scene.reset();
        archives.Reset();
        MainEXFile::Release();
        SetLLPartsFactory(previousFactory);
        savedata::g_SaveFolderPath = oldSave;
        filesystem::SetBaseFolder(oldBase);
        std::filesystem::remove_all(host);
    }

    // The engine's paths use backslashes, while std::filesystem on this platform gives forward
    // slashes. Paths handed to the engine go through here; paths the test opens itself stay
    // std::filesystem paths.
    static std::string EnginePath(const std::filesystem::path& path)
    {
        std::string text = path.string();
        std::replace(text.begin(), text.end(), '/', '\\');
        return text;
    }
    void WriteFile(const std::filesystem::path& relative, const std::string& text)
    {
        std::filesystem::create_directories((host / relative).parent_path());
        // Binary mode keeps the "\r\n" line ends as given. The stream is a temporary, so the file
        // is flushed and closed by the end of the statement and can be read straight away.
        std::ofstream(host / relative, std::ios::binary) << text;
    }
    std::string ReadFile(const std::filesystem::path& relative)
    {
        std::ifstream in(host / relative, std::ios::binary);
        // A file that cannot be opened reads as an empty string, so comparing with known content
        // also fails when the file is gone.
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    void WriteArchive(const std::vector<std::pair<std::string, std::string>>& entries)
    {
        qpapack::CArchiveWriter writer;
        for (const auto& [name, text] : entries) {
            writer.Add(name, TextBytes(text));
        }
        // A failed ASSERT leaves only this helper; the calling test carries on.
        ASSERT_TRUE(writer.Write(base + "\\codePact.qpa"));
    }
    // Sets up the one shared source again and returns it. Stores keep a pointer to that object, so
    // a later call with another mode also changes what earlier stores see; checks on an earlier
    // store have to come first. EXPECT is used because gtest's ASSERT macros need a function
    // returning void.
    CActivityFileSource& Source(bool development)
    {
        EXPECT_TRUE(source.Init(archives.Get(), development, "code.qcf"));
        return source;
    }
    static Bytes SaveBlock(const CActivityStore& store)
    {
        fileimage::CFileImageMaker maker;
        EXPECT_TRUE(store.Save(maker));
        return maker.bytes;
    }

    std::filesystem::path host;
    std::string base;
    std::string oldBase;
    std::string oldSave;
    // The factory that was installed before the test, put back by TearDown; null is a valid value
    // here.
    LLPartsFactory previousFactory = nullptr;
    common::CInterfacePtr<qpafactory::CQPAFactory> archives;
    CActivityFileSource source;
    std::unique_ptr<CGUIScene> scene;
    std::vector<std::string> boxes;
};

TEST_F(ActivityStoreTest, TheFirstPlaceThatHasTheFileDecides)
{
    struct Case {
        const char* what;
        bool development;
        bool first, archive, last, plain;
        const char* expected;  // "" when nothing is found
    };
    // Read together, the rows give the order: in development the first folder, the archive, the
    // last folder, then the plain path under the base; for a player the archive alone. The final
    // row shows that loose files do not count for a player even when nothing else has the name.
    const Case cases[] = {
        {"everywhere, development", true, true, true, true, true, "first"},
        {"everywhere, player", false, true, true, true, true, "archive"},
        {"archive and last, development", true, false, true, true, true, "archive"},
        {"last and plain, development", true, false, false, true, true, "last"},
        {"plain only, development", true, false, false, false, true, "plain"},
        {"last and plain, player", false, false, false, true, true, ""},
    };
    const std::string name = "sub\\act.pact";
    for (const Case& c : cases) {
        // The previous row's files must go, or a place that ranks higher would still answer.
        // WriteFile creates the folders again when a row needs them.
        std::filesystem::remove_all(host / "DebugData");
        std::filesystem::remove_all(host / "sub");
        std::filesystem::remove(host / "codePact.qpa");
        if (c.first) {
            WriteFile("DebugData/01_First/Activity/sub/act.pact", Definition("first"));
        }
        if (c.last) {
            WriteFile("DebugData/02_Last/Activity/sub/act.pact", Definition("last"));
        }
        if (c.plain) {
            WriteFile("sub/act.pact", Definition("plain"));
        }
        // An archive exists in every row; when it should not hold the file it gets an unrelated
        // entry instead. That tests a missing entry, not a missing archive.
        WriteArchive({{c.archive ? name : "other.pact", Definition("archive")}});
        // A new factory for each row keeps anything the old one held of the previous archive from
        // answering. It must be in place before Source() passes it to Init.
        archives = common::CInterfacePtr<qpafactory::CQPAFactory>(new qpafactory::CQPAFactory);
        CActivityStore store(&Source(c.development));
        CGUIScene own;
        const bool found = *c.expected != 0;
        EXPECT_EQ(source.Exists(name), found) << c.what;
        EXPECT_EQ(store.LoadByName("A", name, own, false), found) << c.what;
        if (found) {
            EXPECT_EQ(store.Find("A")->activity.GetBackgroundImage(), c.expected) << c.what;
            // The source name is the name that was asked for, not the place where the file was
            // found, so a later rebuild runs the search again.
            EXPECT_EQ(store.Find("A")->sourceName, name);
        }
    }
}

TEST_F(ActivityStoreTest, AFirstFolderFileThatCannotBeReadEndsTheSearch)
{
    // Too large to open: there, but unreadable.
    WriteFile("DebugData/01_First/Activity/big.pact", "");
    // Resizing gives the file a length of 5 GiB, more than 32 bits can count, without writing that
    // much data.
    std::filesystem::resize_file(host / "DebugData/01_First/Activity/big.pact", 5ull << 30);
    WriteArchive({{"big.pact", Definition("archive")}});
    Bytes bytes;
    // The archive holds a good copy, yet the development search does not fall back to it: a file
    // that exists decides even when reading it fails. The player search skips the folder and so
    // gets the archive's bytes.
    EXPECT_FALSE(Source(true).Load("big.pact", bytes));
    EXPECT_TRUE(Source(false).Load("big.pact", bytes));
    EXPECT_EQ(bytes, TextBytes(Definition("archive")));
}

TEST_F(ActivityStoreTest, NamesAreRefusedTwiceAndFailedLoadsStoreNothing)
{
    // "a" is refused for each way of adding an activity while it is taken. "b" fails first with a
    // missing file and then with text that breaks off before a part type, and must still be free
    // for the good load afterwards; a half-made entry would block it and raise the count above 1.
    CActivityStore store(&Source(true));
    EXPECT_TRUE(store.CreateEmpty("a"));
    EXPECT_FALSE(store.CreateEmpty("a"));
    EXPECT_FALSE(store.LoadFromText("a", Definition("x"), *scene, false));
    EXPECT_FALSE(store.LoadByName("a", "none.pact", *scene, false));
    EXPECT_FALSE(store.LoadByName("b", "none.pact", *scene, false));
    EXPECT_FALSE(
        store.LoadFromText("b", "アクティビティ\r\n*\t\"p\"\r\n*\t*\t種類別情報\r\n"_sj, *scene, false));
    EXPECT_EQ(store.GetCount(), 1u);
    EXPECT_TRUE(store.LoadFromText("b", Definition("x"), *scene, false));
    EXPECT_EQ(store.Find("b")->sourceName, "");
    EXPECT_FALSE(store.WriteText("zz", "out.txt", *scene));
}

// A developer sees on the root part where its activity came from.
TEST_F(ActivityStoreTest, TheRootPartIsLabelledWithItsSourceInDevelopmentMode)
{
    WriteFile("DebugData/01_First/Activity/menu.pact",
              Definition("m", StoreNode(1, "ルートパーツ"_sj) + StoreNode(1, "q")));
    for (const bool development : {true, false}) {
        // This switch is global and separate from the source's own development flag, which stays
        // true in both rounds. Only the labels therefore change between the rounds, not where the
        // file is found.
        SetPartsDevelopmentMode(development);
        CGUIScene own;
        CActivityStore store(&Source(true));
        ASSERT_TRUE(store.LoadByName("file", "menu.pact", own, false));
        ASSERT_TRUE(store.LoadFromText(
            "text", Definition("t", StoreNode(1, "ルートパーツ"_sj) + StoreNode(1, "q")), own, false));
        auto label = [&](const char* activity, const std::string& part) {
            return own.FindComponent(store.Find(activity)->activity.GetPartsNumber(part))->Model().comment;
        };
        EXPECT_EQ(label("file", "ルートパーツ"_sj), development ? "menu.pact" : "");
        EXPECT_EQ(label("text", "ルートパーツ"_sj), development ? "EXText直読み"_sj : "");
        // Parts other than the root carry their own name as the comment in development mode.
        // Outside it both kinds have an empty comment, and the written text shows the same.
        EXPECT_EQ(label("text", "q"), development ? "q" : "");
        std::string text;
        ASSERT_TRUE(store.Find("text")->activity.WriteText(text, own));
        EXPECT_NE(text.find(development ? "コメント = \"EXText直読み\"\r\n"_sj : "コメント = \"\"\r\n"_sj),
                  std::string::npos);
    }
    SetPartsDevelopmentMode(false);
}

TEST_F(ActivityStoreTest, TheStoreBlockOfVersion6)
{
    CActivityStore store(&Source(true));
    ASSERT_TRUE(store.CreateEmpty("e"));
    // The end key line is put in front of the definition, at the top level, and later appears in
    // the block as a count of 1 followed by 7.
    ASSERT_TRUE(store.LoadFromText("t", "終了キー = [7]\r\n"_sj + Definition("x"), *scene, false));
    CActivityData& text = store.Find("t")->activity;
    const int32_t p = text.GetPartsNumber("p");
    text.RemovedNames().insert("gone");

    // The block is a count, then for each entry its name, its source name and its record. A record
    // is the version, the name and number pairs, the removed names and the end keys, each list led
    // by its count. The empty activity "e" is thus two strings and the ints 6, 0, 0, 0.
    fileimage::CFileImageMaker expected;
    expected.WriteInt(2);
    expected.WriteString("e");
    expected.WriteString("");
    for (int32_t value : {6, 0, 0, 0}) {
        expected.WriteInt(value);
    }
    expected.WriteString("t");
    expected.WriteString("");
    expected.WriteInt(6);
    expected.WriteInt(1);
    expected.WriteString("p");
    expected.WriteInt(p);
    expected.WriteInt(1);
    expected.WriteString("gone");
    expected.WriteInt(1);
    expected.WriteInt(7);
    EXPECT_EQ(SaveBlock(store), expected.bytes);

    // Activities made empty or from text have no file to be rebuilt from:
    // their records come back as they were.
    CActivityStore back(&source);
    fileimage::CFileImageAnalyser in(expected.bytes);
    ASSERT_TRUE(back.LoadAndBuild(in, *scene));
    EXPECT_EQ(back.GetCount(), 2u);
    EXPECT_EQ(back.Find("t")->activity.GetPartsNumber("p"), p);
    EXPECT_EQ(back.Find("t")->activity.RemovedNames(), (std::set<std::string>{"gone"}));
    EXPECT_EQ(back.Find("t")->activity.EndKeys(), (std::set<int32_t>{7}));
    EXPECT_EQ(SaveBlock(back), expected.bytes);

    CActivityStore empty(&source);
    EXPECT_EQ(SaveBlock(empty), Bytes({0, 0, 0, 0}));
    // The bytes get a name so that they outlive the reader built on them. Loading this block into
    // a store that holds two activities leaves it with none: a load replaces the contents and does
    // not add to them.
    const Bytes zeroBlock = SaveBlock(empty);
    fileimage::CFileImageAnalyser zero(zeroBlock);
    EXPECT_TRUE(back.LoadAndBuild(zero, *scene));
    EXPECT_EQ(back.GetCount(), 0u);
}

// Builds a record in the layout of the given version. Removed names are present from version 3 on,
// and an extra block after them up to version 5; the pairs and the end keys are in all six.
// Version 2 therefore has the extra block without removed names, and version 6 the reverse.
Bytes Record(int32_t version)
{
    fileimage::CFileImageMaker m;
    m.WriteInt(version);
    m.WriteInt(2);
    m.WriteString("p");
    m.WriteInt(5);
    m.WriteString("q");
    m.WriteInt(6);
    if (version >= 3) {
        m.WriteInt(1);
        m.WriteString("gone");
    }
    if (version <= 5) {
        m.WriteInt(2);
        for (const char* s : {"s", "t"}) {
            m.WriteString(s);
            m.WriteInt(2);
            m.WriteString("x");
            m.WriteString("y");
            m.WriteInt(9);
        }
    }
    m.WriteInt(2);
    m.WriteInt(4);
    m.WriteInt(-1);
    return m.bytes;
}

TEST_F(ActivityStoreTest, RecordsOfVersions1To6)
{
    for (int32_t version = 1; version <= 6; ++version) {
        const Bytes bytes = Record(version);
        CActivityData record;
        fileimage::CFileImageAnalyser in(bytes);
        ASSERT_TRUE(record.Load(in)) << version;
        // Nothing may be left over, which proves that the extra block of versions 1 to 5 was
        // passed in full; stopping short would also make the end keys come out wrong.
        EXPECT_EQ(in.GetRemaining(), 0u) << version;
        EXPECT_EQ(record.GetPartsNumber("q"), 6) << version;
        EXPECT_EQ(record.RemovedNames().size(), version >= 3 ? 1u : 0u) << version;
        EXPECT_EQ(record.EndKeys(), (std::set<int32_t>{-1, 4})) << version;
        // Each proper prefix, from zero bytes to one byte short, must fail. No trailing part of a
        // record is optional, so a truncated save cannot pass for a smaller activity.
        for (size_t cut = 0; cut < bytes.size(); ++cut) {
            CActivityData shorter;
            fileimage::CFileImageAnalyser part(bytes.data(), cut);
            EXPECT_FALSE(shorter.Load(part)) << version << " cut at " << cut;
        }
    }
}

TEST_F(ActivityStoreTest, DamagedRecordsFailWithoutReservingWhatTheyClaim)
{
    struct Case {
        const char* what;
        std::vector<int32_t> ints;
    };
    // Version, then counts far beyond the bytes that follow.
    const Case cases[] = {
        {"pairs", {6, -1, 0, 0}},
        {"pairs", {6, 0x7FFFFFFF, 0, 0}},
        {"removed names", {6, 0, -2, 0}},
        {"legacy block", {5, 0, 0, 0x7FFFFFFF, 0}},
        {"end keys", {6, 0, 0, 0x7FFFFFFF}},
    };
    for (const Case& c : cases) {
        fileimage::CFileImageMaker m;
        for (int32_t value : c.ints) {
            m.WriteInt(value);
        }
        CActivityData record;
        fileimage::CFileImageAnalyser in(m.bytes);
        EXPECT_FALSE(record.Load(in)) << c.what;
    }
    // A repeated name or number.
    for (auto [second, number] : {std::pair{"p", 6}, std::pair{"q", 5}}) {
        fileimage::CFileImageMaker m;
        m.WriteInt(6);
        m.WriteInt(2);
        m.WriteString("p");
        m.WriteInt(5);
        m.WriteString(second);
        m.WriteInt(number);
        m.WriteInt(0);
        m.WriteInt(0);
        CActivityData record;
        fileimage::CFileImageAnalyser in(m.bytes);
        EXPECT_FALSE(record.Load(in)) << second;
    }
    // A store that claims more entries than its bytes hold, or names one twice.
    fileimage::CFileImageMaker store;
    store.WriteInt(1000000);
    CActivityStore target(&Source(true));
    fileimage::CFileImageAnalyser in(store.bytes);
    EXPECT_FALSE(target.LoadAndBuild(in, *scene));
    CActivityStore twice(&source);
    ASSERT_TRUE(twice.CreateEmpty("a"));
    Bytes block = SaveBlock(twice);
    // The count is stored low byte first, so this turns 1 into 2. The bytes after the four-byte
    // count are then appended once more, giving two complete entries named "a". They are copied
    // out first because inserting a vector's own range into itself is not allowed.
    block[0] = 2;
    const Bytes entry(block.begin() + 4, block.end());
    block.insert(block.end(), entry.begin(), entry.end());
    fileimage::CFileImageAnalyser doubled(block);
    EXPECT_FALSE(target.LoadAndBuild(doubled, *scene));
}

TEST_F(ActivityStoreTest, ARebuildMeetsTheDefinitionAsItIsNow)
{
    const std::string before = StoreNode(1, "a", Children(1, "\"b\", ")) + StoreNode(3, "b") +
                               StoreNode(1, "c") + StoreNode(1, "d") + StoreNode(1, "e");
    WriteFile("DebugData/01_First/Activity/act.pact", Definition("v1", before));
    CActivityStore store(&Source(true));
    ASSERT_TRUE(store.LoadByName("A", "act.pact", *scene, false));
    CActivityData& activity = store.Find("A")->activity;
    const int32_t a = activity.GetPartsNumber("a");
    const int32_t b = activity.GetPartsNumber("b");
    const int32_t c = activity.GetPartsNumber("c");
    const int32_t d = activity.GetPartsNumber("d");
    // The program detached "d"; "locked" names a layer's own part.
    activity.PartNames().erase("d");
    activity.RemovedNames().insert("d");
    const int32_t layerRoot = scene->Stack().GetTopController().GetRoot()->GetNumber();
    ASSERT_TRUE(activity.AddParts("locked", layerRoot));
    // The block has no place for alpha. The 99 can only survive because the rebuild finds part b
    // in the scene by its number and leaves it as it is.
    scene->FindComponent(b)->Model().alpha = 99;
    // Saved before the definition changes, so the block holds a, b, c, e and "locked" with their
    // numbers, and "d" as removed.
    const Bytes block = SaveBlock(store);

    // "c" and "locked" left the definition, "n1" (under "a"), "n2" and its
    // child "n3" are new, "d" stays detached; "n2" lists a child that is no part.
    const std::string after = StoreNode(1, "a", Children(1, "\"b\", \"n1\", ")) + StoreNode(3, "b") +
                              StoreNode(3, "n1") + StoreNode(1, "d") +
                              StoreNode(1, "n2", Children(1, "\"zz\", \"n3\", ")) + StoreNode(3, "n3") +
                              StoreNode(1, "e");
    WriteFile("DebugData/01_First/Activity/act.pact", Definition("v2", after));
    CActivityStore back(&source);
    fileimage::CFileImageAnalyser in(block);
    ASSERT_TRUE(back.LoadAndBuild(in, *scene));
    CActivityData& rebuilt = back.Find("A")->activity;
    EXPECT_EQ(rebuilt.GetPartsNumber("a"), a);
    EXPECT_EQ(rebuilt.GetPartsNumber("b"), b);
    EXPECT_EQ(rebuilt.GetPartsNumber("c"), 0);
    EXPECT_EQ(rebuilt.GetPartsNumber("locked"), 0);
    EXPECT_TRUE(scene->HasComponent(layerRoot)) << "a layer's part stays";
    EXPECT_EQ(rebuilt.GetPartsNumber("d"), 0);
    EXPECT_TRUE(scene->HasComponent(d)) << "a detached part is the program's";
    EXPECT_EQ(scene->FindComponent(b)->Model().alpha, 99) << "saved parts keep their properties";
    const int32_t n1 = rebuilt.GetPartsNumber("n1");
    const int32_t n2 = rebuilt.GetPartsNumber("n2");
    ASSERT_NE(n1, 0);
    ASSERT_NE(n2, 0);
    // The child list follows the new definition: b keeps its old number and the new n1 comes after
    // it. For n2 the unknown "zz" is skipped and only n3 remains.
    EXPECT_EQ(scene->FindComponent(a)->Model().children, (std::vector<int32_t>{b, n1}));
    EXPECT_EQ(scene->FindComponent(n2)->Model().children,
              (std::vector<int32_t>{rebuilt.GetPartsNumber("n3")}));
    // The number "c" had is free again: the new parts took it or nobody did.
    EXPECT_TRUE(!scene->HasComponent(c) || c == n1 || c == n2 || c == rebuilt.GetPartsNumber("n3"));
    EXPECT_TRUE(scene->FindComponent(n1)->Model().shown);
    EXPECT_TRUE(boxes.empty()) << "a listed name that is no part reaches no player";
    // The extension and the background read as a load gives them.
    EXPECT_EQ(rebuilt.GetBackgroundImage(), "v2");
    EXPECT_EQ(rebuilt.GetExtensionText(), "k = \"seven\"");
    EXPECT_EQ(MainEXFile::GetString("k", "", rebuilt.GetExtensionReaderId()), "seven");
    // The reader holds only the extension text. The background image belongs to the definition
    // around it, so asking for it here gives the default.
    EXPECT_EQ(MainEXFile::GetString("背景画像"_sj, "none", rebuilt.GetExtensionReaderId()), "none");

    std::filesystem::remove(host / "DebugData/01_First/Activity/act.pact");
    CActivityStore missing(&source);
    fileimage::CFileImageAnalyser again(block);
    // This entry has a source name, so its record is not enough on its own: with the file gone the
    // load fails, although the parts are still in the scene.
    EXPECT_FALSE(missing.LoadAndBuild(again, *scene));
}

TEST_F(ActivityStoreTest, TextIsWrittenOnlyInDevelopmentModeAndInsideTheGamesFolders)
{
    std::filesystem::create_directories(host.parent_path() / (host.filename().string() + "_out"));
    const auto outside = host.parent_path() / (host.filename().string() + "_out");
    // The link lies inside the base folder but leads out of it, so the check has to resolve links;
    // comparing path text alone would let "link\z.txt" through.
    std::filesystem::create_symlink(outside, host / "link");
    CActivityStore player(&Source(false));
    ASSERT_TRUE(player.LoadFromText("A", Definition("x"), *scene, false));
    // Refused for the mode alone, since the same kind of path is accepted below. It has to run
    // before Source(true), which switches the source this store also points to.
    EXPECT_FALSE(player.WriteText("A", "out.txt", *scene));
    EXPECT_FALSE(std::filesystem::exists(host / "out.txt"));

    CActivityStore store(&Source(true));
    ASSERT_TRUE(store.LoadFromText("A", Definition("x"), *scene, false));
    struct Case {
        std::string path;
        bool written;
        std::filesystem::path file;
    };
    // Relative paths start at the base folder, and an absolute one is accepted if it lies inside.
    // A missing folder is not created. The file column says where a write would land, so a refused
    // row also proves that nothing appeared there.
    const Case cases[] = {
        {"out\\a.txt", false, "out/a.txt"},  // no such folder
        {"a.txt", true, "a.txt"},
        {base + "\\b.txt", true, "b.txt"},
        {"save\\c.txt", true, "save/c.txt"},
        {"..\\x.txt", false, "../x.txt"},
        {EnginePath(outside / "y.txt"), false, outside / "y.txt"},
        {"link\\z.txt", false, outside / "z.txt"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(store.WriteText("A", c.path, *scene), c.written) << c.path;
        EXPECT_EQ(std::filesystem::exists(c.file.is_absolute() ? c.file : host / c.file), c.written)
            << c.path;
    }
    // This folder lies beside the test's own, so TearDown would not remove it.
    std::filesystem::remove_all(outside);
    // A successful write makes the file the activity's source. The three refused rows after
    // "save\c.txt" have left that name alone.
    EXPECT_EQ(store.Find("A")->sourceName, "save\\c.txt");

    // What function 30 wrote, function 29 loads back, and a save rebuilds from it.
    const std::string written = ReadFile("save/c.txt");
    std::string expected;
    ASSERT_TRUE(store.Find("A")->activity.WriteText(expected, *scene));
    EXPECT_EQ(written, expected);
    ASSERT_TRUE(store.LoadByName("B", "save\\c.txt", *scene, false));
    EXPECT_EQ(store.Find("B")->activity.GetBackgroundImage(), "x");
    CActivityStore back(&source);
    const Bytes block = SaveBlock(store);
    fileimage::CFileImageAnalyser in(block);
    ASSERT_TRUE(back.LoadAndBuild(in, *scene));
    // "A" came from text, whose background a record does not keep. It is back here because the
    // write gave "A" a source name, so the rebuild reads the file.
    EXPECT_EQ(back.Find("A")->activity.GetBackgroundImage(), "x");
}

TEST_F(ActivityStoreTest, AnInterruptedWriteLeavesTheOldFileWhole)
{
    CActivityStore store(&Source(true));
    ASSERT_TRUE(store.LoadFromText("A", Definition("x"), *scene, false));
    WriteFile("old.txt", "the old text");
    // The file system refuses the bytes past the first 100.
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    // By default this signal ends the process when a write passes the limit. Ignored, the write
    // call fails with an error that WriteText can report.
    auto previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    // Only the soft limit is lowered, so it can be raised again without special rights. The
    // activity's text must be longer than 100 bytes for the limit to take effect.
    small.rlim_cur = 100;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool written = store.WriteText("A", "old.txt", *scene);
    // The limit covers every file the process writes, so it and the signal handler are restored
    // before any check can report a failure.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, previous);
    EXPECT_FALSE(written);
    EXPECT_EQ(ReadFile("old.txt"), "the old text");
    EXPECT_EQ(store.Find("A")->sourceName, "");
}

// The main scene's store travels in the parts save data: a part loaded from
// a file and one from text come back, rebuilt, with the same text.
TEST_F(ActivityStoreTest, ThroughThePartsSaveData)
{
    WriteArchive({{"menu.pact", Definition("menu", StoreNode(1, "root", Children(1, "\"item\", ")) +
                                                       StoreNode(3, "item"))}});
    // Installed before the engine is built; the cast below then confirms that the main scene's
    // activities are a CActivityStore.
    InstallActivities();
    SetGUIEngine(std::make_unique<CGUIEngine>());
    CGUIEngine& engine = *GetGUIEngine();
    ASSERT_TRUE(GetActivityEngineExtension()->Files().Init(archives.Get(), false, "code.qcf"));
    auto* store = dynamic_cast<CActivityStore*>(&engine.MainScene().Activities());
    ASSERT_NE(store, nullptr);
    ASSERT_TRUE(store->LoadByName("menu", "menu.pact", engine.MainScene(), false));
    ASSERT_TRUE(store->LoadFromText("text", Definition("text"), engine.MainScene(), false));
    // An activity from text has no file to meet again: its parts come back,
    // its extension and background (which its record does not hold) do not.
    std::string before;
    for (const auto& [name, entry] : store->Entries()) {
        ASSERT_TRUE(entry.activity.WriteText(before, engine.MainScene()));
    }
    // "text" is the last entry written, so the last extension line is its own. Everything from
    // there on is replaced by an empty extension and background, while the part for "menu" stays,
    // since its file gives both back.
    before = before.substr(0, before.rfind("拡張 = "_sj)) + "拡張 = \"\"\r\n\r\n背景画像 = \"\"\r\n\r\n"_sj;
    std::vector<int32_t> array;
    ASSERT_TRUE(SavePartsData(engine, array, true));
    ASSERT_TRUE(LoadPartsData(engine, array));
    auto* loaded = dynamic_cast<CActivityStore*>(&engine.MainScene().Activities());
    ASSERT_NE(loaded, nullptr);
    // Loading puts a new store in the scene, so a pointer or reference taken earlier must be
    // fetched again.
    ASSERT_NE(loaded, store);
    std::string after;
    for (const auto& [name, entry] : loaded->Entries()) {
        ASSERT_TRUE(entry.activity.WriteText(after, engine.MainScene()));
    }
    EXPECT_EQ(after, before);
    EXPECT_EQ(loaded->Find("menu")->activity.GetExtensionText(), "k = \"seven\"");
    SetGUIEngine(nullptr);
    UninstallActivities();
}

// A radio button box and the check boxes the definition gives after it stay
// one group through the parts save data.
TEST_F(ActivityStoreTest, ARadioGroupComesBackFromThePartsSaveData)
{
    // Like StoreNode at depth 1, but with the part type as a parameter. As there, lines must bring
    // its own marks.
    auto typed = [](const std::string& name, const std::string& type, const std::string& lines = "") {
        return "*\t\"" + name + "\"\r\n*\t*\tエディタ上表示 = 1\r\n*\t*\t種類別情報\r\n"_sj +
               "*\t*\t*\tパーツタイプ = \""_sj + type + "\"\r\n" + lines;
    };
    // The box comes first and lists "x" and "y" before either is defined, so the names can be
    // turned into part numbers only after the later entries are read.
    const std::string text =
        "パーツバージョン = 45\r\nバージョン = 6\r\nアクティビティ\r\n"_sj +
        typed("r", "ラジオボタンボックス"_sj, "*\t*\t*\tチェックボックスリスト = [\"x\", \"y\", ]\r\n"_sj) +
        typed("x", "チェックボックス"_sj) + typed("y", "チェックボックス"_sj);
    InstallControlViews();
    InstallActivities();
    SetGUIEngine(std::make_unique<CGUIEngine>());
    CGUIEngine& engine = *GetGUIEngine();
    engine.MainScene().Stack().GetTopController();
    ASSERT_TRUE(dynamic_cast<CActivityStore&>(engine.MainScene().Activities())
                    .LoadFromText("g", text, engine.MainScene(), false));
    const CActivityData& activity =
        dynamic_cast<CActivityStore&>(engine.MainScene().Activities()).Find("g")->activity;
    // The numbers are copied out now because the activity reference belongs to the store that
    // LoadPartsData replaces. They stay valid as keys, since parts come back under their old
    // numbers.
    const int32_t r = activity.GetPartsNumber("r");
    const int32_t x = activity.GetPartsNumber("x");
    const int32_t y = activity.GetPartsNumber("y");
    std::vector<int32_t> array;
    ASSERT_TRUE(SavePartsData(engine, array, true));
    ASSERT_TRUE(LoadPartsData(engine, array));
    CGUIScene& scene = engine.MainScene();
    auto* box = dynamic_cast<CGUIRadioButtonBoxView*>(scene.FindComponent(r)->GetView());
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->Model().numbers, (std::vector<int32_t>{x, y}));
    auto checkBox = [&](int32_t number) {
        return dynamic_cast<CGUICheckBoxView*>(scene.FindComponent(number)->GetView());
    };
    ASSERT_NE(checkBox(x), nullptr);
    ASSERT_NE(checkBox(y), nullptr);
    checkBox(x)->SetCheck(true);
    // Checking y must clear x. Comparing the number list alone would not show that the rebuilt
    // views still act on each other.
    checkBox(y)->SetCheck(true);
    EXPECT_FALSE(checkBox(x)->Model().checked) << "still one group";
    // The engine goes before the extension and the view factory it was built with, the reverse of
    // the order in which they were installed.
    SetGUIEngine(nullptr);
    UninstallActivities();
    SetControlViewFactory(nullptr);
}

}  // namespace
}  // namespace partsengine
