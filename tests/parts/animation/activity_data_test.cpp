/*
 * Runs activity definitions through CActivityData and checks the result at both ends: the parts,
 * names and links that appear in a scene, and the text written back from them. Small helpers
 * compose definition text node by node, and the fixture supplies a scene, the main EX data and the
 * parts factory. The usual path is text to bytes, LoadFromEX into a scene, checks on the
 * components, WriteText, then a second load whose own text must be identical. The parts factory,
 * the control view factory, the main EX data and the development mode live outside the scene, so
 * they are set before a load and put back afterwards.
 */
#include "parts/animation/activity_data.h"
#include "support/unique_name.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "base/file.h"
#include "base/sjis_literal.h"
#include "data/main_ex_file.h"
#include "exwrite/ex_write_command.h"
#include "parts/controls/check_box_view.h"
#include "parts/controls/gui_control_view.h"
#include "parts/controls/radio_button_box.h"
#include "parts/controls/scrollbar_view.h"
#include "parts/core/gui_component.h"
#include "parts/core/gui_model.h"
#include "parts/core/gui_scene.h"
#include "parts/core/parts_sprite.h"
#include "parts/sprites/ll_parts.h"

namespace partsengine {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes BytesOf(const std::string& text)
{
    return Bytes(text.begin(), text.end());
}

// A part node of the definition text at a depth: shown, a plain part, and
// extra lines (a key the definition leaves out reads as 0).
std::string Node(int depth, const std::string& name, const std::string& lines = "", int shownInEditor = 1)
{
    // Each level of depth is one star and tab. A root has depth 1, its keys and its child node
    // have depth 2, so the children of a root are composed with depth 3.
    std::string star;
    for (int i = 0; i < depth; ++i) {
        star += "*\t";
    }
    // The extra lines are appended as they are, so the caller spells out their full depth. They
    // follow the type node: for a root, three stars continue inside that node, while two stars go
    // back to keys of the part itself.
    return star + "\"" + name + "\"\r\n" + star + "*\t表示 = 1\r\n"_sj + star + "*\tエディタ上表示 = "_sj +
           std::to_string(shownInEditor) + "\r\n" + star + "*\tアルファ = 200\r\n"_sj + star +
           "*\t種類別情報\r\n"_sj + star + "*\t*\tパーツタイプ = \"低レベルパーツ\"\r\n"_sj + lines;
}

// A part node of a type given by its name, with extra lines.
std::string TypedNode(int depth, const std::string& name, const std::string& type,
                      const std::string& lines = "")
{
    std::string star;
    for (int i = 0; i < depth; ++i) {
        star += "*\t";
    }
    // Unlike the plain node, this one gives neither the shown flag nor the alpha, and the type
    // name is put between quotes unescaped. Extra lines with one star more than the type node
    // become settings of that type.
    return star + "\"" + name + "\"\r\n" + star + "*\tエディタ上表示 = 1\r\n"_sj + star +
           "*\t種類別情報\r\n"_sj + star + "*\t*\tパーツタイプ = \""_sj + type + "\"\r\n" + lines;
}

std::string Header(const std::string& endKeys = "")
{
    // The end keys must bring their own line end. The activity line comes last so that nodes can
    // be appended directly, and the next line without stars closes the activity again.
    return "パーツバージョン = 45\r\nバージョン = 6\r\n"_sj + endKeys + "アクティビティ\r\n"_sj;
}

// Gives each test a scene with only its top layer in it, plus the parts factory and main EX data
// that loading relies on.
class ActivityDataTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The factory is remembered before it is replaced, so that TearDown can hand back whatever
        // was installed earlier.
        previousFactory = GetLLPartsFactory();
        InstallLLPartsFactory();
        ASSERT_TRUE(MainEXFile::Create());
        scene = std::make_unique<CGUIScene>();
        // The top layer takes its two numbers before any activity part.
        scene->Stack().GetTopController();
    }
    void TearDown() override
    {
        // The scene goes first, while the main EX data and the factory it was used with are still
        // in place; this reverses the order of SetUp.
        scene.reset();
        MainEXFile::Release();
        SetLLPartsFactory(previousFactory);
    }

    bool Load(CActivityData& activity, const std::string& text, bool includeAll = false)
    {
        return activity.LoadFromEX(BytesOf(text), *scene, includeAll);
    }
    std::string Write(const CActivityData& activity)
    {
        std::string out;
        // An EXPECT and not an ASSERT, because a fatal check returns without a value and cannot
        // stand in a function that returns a string.
        EXPECT_TRUE(activity.WriteText(out, *scene));
        return out;
    }
    // Written text read into a scene of its own writes the same again.
    static void ExpectReadsBackAsWritten(const std::string& written)
    {
        // The fresh scene shares no parts with the one that produced the text, so everything the
        // second text shows must have come from the first. A fatal failure here ends only this
        // helper; the calling test goes on.
        CGUIScene fresh;
        CActivityData again;
        ASSERT_TRUE(again.LoadFromEX(BytesOf(written), fresh, false)) << written;
        std::string second;
        ASSERT_TRUE(again.WriteText(second, fresh));
        EXPECT_EQ(second, written);
    }
    std::vector<int32_t> UsedNumbers()
    {
        std::vector<int32_t> used;
        scene->Stack().Registry().CollectUsedNumbers(used);
        return used;
    }
    std::vector<int32_t> ChildrenOf(const CActivityData& activity, const std::string& name)
    {
        // The name must belong to the activity: an unknown name gives number 0, and the component
        // found is used without a check.
        return scene->FindComponent(activity.GetPartsNumber(name))->Model().children;
    }

    LLPartsFactory previousFactory = nullptr;
    std::unique_ptr<CGUIScene> scene;
};

// Two roots, children, flags, end keys and every character that needs
// escaping (a part name never holds a double quote: the reader's paths could
// not find it).
std::string GoldenDefinition()
{
    // The end keys are unsorted with a repeat, so [5, 3, 5] must come back as 3 and 5. The second
    // child is written with escapes and stands for a, backslash, c, line break, d. The second root
    // has a closed value of 2, which must not count as closed. The last two lines have no stars
    // and so lie outside the activity.
    return Header("終了キー = [5, 3, 5]\r\n"_sj) +
           Node(
               1, "窓"_sj,
               "*\t*\t閉じている = 1\r\n*\t*\t子パーツリスト = [\"表示\", \"a\\\\c\\nd\", ]\r\n*\t*\t子パーツ\r\n"_sj) +
           Node(3, "表示"_sj, "*\t*\t*\t*\tロックしている = 1\r\n"_sj) + Node(3, "a\\\\c\\nd") +
           Node(1, "二番目"_sj, "*\t*\t閉じている = 2\r\n"_sj) +
           "拡張 = \"x = 1\\n\"\r\n背景画像 = \"bg\\\\\\\"q\"\r\n"_sj;
}

TEST_F(ActivityDataTest, AGoldenDefinitionBuildsItsTreeAndWritesTextThatReadsBackTheSame)
{
    CActivityData activity;
    ASSERT_TRUE(Load(activity, GoldenDefinition()));
    ASSERT_EQ(activity.PartNames().size(), 4u);
    const int32_t window = activity.GetPartsNumber("窓"_sj);
    const int32_t label = activity.GetPartsNumber("表示"_sj);
    // The name as the activity holds it, with the escapes of the definition resolved: one
    // backslash and a real line break.
    const int32_t odd = activity.GetPartsNumber("a\\c\nd");
    EXPECT_GE(window, kLayerNumberFirst);
    EXPECT_EQ(ChildrenOf(activity, "窓"_sj), (std::vector<int32_t>{label, odd}));
    EXPECT_EQ(scene->FindComponent(label)->Model().parentNumber, window);
    EXPECT_EQ(activity.ClosedNames(), (std::set<std::string>{"窓"_sj}));
    EXPECT_EQ(activity.LockedNames(), (std::set<std::string>{"表示"_sj}));
    EXPECT_EQ(activity.EndKeys(), (std::set<int32_t>{3, 5}));
    EXPECT_EQ(activity.GetExtensionText(), "x = 1\n");
    EXPECT_EQ(activity.GetBackgroundImage(), "bg\\\"q");
    ASSERT_GE(activity.GetExtensionReaderId(), MainEXFile::kFirstAllocatedNumber);
    EXPECT_EQ(MainEXFile::GetString("x", "", activity.GetExtensionReaderId()), "");

    const std::string text = Write(activity);
    // These lines show the normal form of the writer: end keys sorted without repeats, a comma
    // after the last list item, and special characters escaped again.
    for (const char* line :
         {"終了キー = [3, 5, ]\r\n"_sj, "*\t*\t子パーツリスト = [\"表示\", \"a\\\\c\\nd\", ]\r\n"_sj,
          "*\t*\t閉じている = 1\r\n"_sj, "*\t*\t*\t*\tロックしている = 1\r\n"_sj,
          "拡張 = \"x = 1\\n\"\r\n"_sj, "背景画像 = \"bg\\\\\\\"q\"\r\n"_sj}) {
        EXPECT_NE(text.find(line), std::string::npos) << line;
    }
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // The writer adds a blank line after each of the two version lines, which the input does not
    // have.
    EXPECT_EQ(text.rfind("パーツバージョン = 45\r\n\r\nバージョン = 6\r\n\r\n"_sj, 0), 0u);

    ExpectReadsBackAsWritten(text);
}

// In development mode every part built from a definition carries its name as
// its label, which the text and the dumps show; a player's parts carry none.
TEST_F(ActivityDataTest, PartsAreLabelledWithTheirNamesInDevelopmentModeOnly)
{
    for (const bool development : {true, false}) {
        // The mode is set before the load because a part gets its label while it is built.
        SetPartsDevelopmentMode(development);
        CGUIScene own;
        CActivityData activity;
        ASSERT_TRUE(activity.LoadFromEX(BytesOf(GoldenDefinition()), own, false));
        const auto odd = own.FindComponent(activity.GetPartsNumber("a\\c\nd"));
        EXPECT_EQ(odd->Model().comment, development ? "a\\c\nd" : "") << development;
        std::string text;
        ASSERT_TRUE(activity.WriteText(text, own));
        // The window is a root, so its label has two stars; the odd part is its child and has
        // four. The label is escaped in the text just as the name is.
        const std::string windowLabel =
            development ? "*\t*\tコメント = \"窓\"\r\n"_sj : "*\t*\tコメント = \"\"\r\n"_sj;
        const std::string oddLabel = development ? "*\t*\t*\t*\tコメント = \"a\\\\c\\nd\"\r\n"_sj
                                                 : "*\t*\t*\t*\tコメント = \"\"\r\n"_sj;
        EXPECT_NE(text.find(windowLabel), std::string::npos) << text;
        EXPECT_NE(text.find(oddLabel), std::string::npos) << text;
        std::string dump;
        ASSERT_TRUE(odd->Dump("", dump));
        EXPECT_NE(dump.find(development ? "コメント = \"a\\\\c\\nd\"\r\n"_sj : "コメント = \"\"\r\n"_sj),
                  std::string::npos)
            << dump;
        // The labels read back as they were written.
        ExpectReadsBackAsWritten(text);
    }
    SetPartsDevelopmentMode(false);
}

// A radio button box lists its check boxes by name, also those the definition
// gives after it; the text names them again.
TEST_F(ActivityDataTest, ARadioButtonBoxBindsTheCheckBoxesItListsByName)
{
    InstallControlViews();
    // The list names three things: a child of the box, a root that comes later in the text, and a
    // name that no part has. Neither check box exists yet when the list is read from top to
    // bottom, so binding has to wait for the parts.
    const std::string text =
        Header() +
        TypedNode(
            1, "組"_sj, "ラジオボタンボックス"_sj,
            "*\t*\t*\tチェックボックスリスト = [\"後\", \"前\", \"ない\", ]\r\n*\t*\t子パーツリスト = [\"後\"]\r\n*\t*\t子パーツ\r\n"_sj) +
        TypedNode(3, "後"_sj, "チェックボックス"_sj) + TypedNode(1, "前"_sj, "チェックボックス"_sj);
    {
        // The inner block destroys the activity and the scene, with the views in it, before the
        // control view factory is taken away below.
        CGUIScene own;
        own.Stack().GetTopController();
        CActivityData activity;
        ASSERT_TRUE(activity.LoadFromEX(BytesOf(text), own, false)) << text;
        const int32_t after = activity.GetPartsNumber("後"_sj);
        const int32_t before = activity.GetPartsNumber("前"_sj);
        auto* box = dynamic_cast<CGUIRadioButtonBoxView*>(
            own.FindComponent(activity.GetPartsNumber("組"_sj))->GetView());
        ASSERT_NE(box, nullptr);
        // The numbers keep the order of the list, with the unknown name left out and no gap in its
        // place.
        EXPECT_EQ(box->Model().numbers, (std::vector<int32_t>{after, before}))
            << "a name that is no part is dropped";
        auto checkBox = [&](int32_t number) {
            return dynamic_cast<CGUICheckBoxView*>(own.FindComponent(number)->GetView());
        };
        ASSERT_NE(checkBox(after), nullptr);
        ASSERT_NE(checkBox(before), nullptr);
        // Bound: checking one unchecks the other.
        checkBox(after)->SetCheck(true);
        checkBox(before)->SetCheck(true);
        EXPECT_FALSE(checkBox(after)->Model().checked);
        EXPECT_TRUE(checkBox(before)->Model().checked);

        std::string written;
        ASSERT_TRUE(activity.WriteText(written, own));
        // The text is made from the bound numbers, so the dropped name is missing here too.
        EXPECT_NE(written.find("*\t*\t*\tチェックボックスリスト = [\"後\", \"前\", ]\r\n"_sj),
                  std::string::npos)
            << written;
        ExpectReadsBackAsWritten(written);
    }
    SetControlViewFactory(nullptr);
}

// A scroll bar takes its range from parts the definition names, as the radio
// button box takes its check boxes; the text names them again.
TEST_F(ActivityDataTest, AScrollBarLinksThePartsItNamesForItsRange)
{
    InstallControlViews();
    // The bar stands before both parts it names, so its links can be turned into numbers only once
    // the later nodes have become parts.
    const std::string text =
        Header() +
        TypedNode(
            1, "バー"_sj, "縦スクロールバー"_sj,
            "*\t*\t*\t全体スクロール量サイズ連動 = \"本文\"\r\n*\t*\t*\t表示量サイズ連動 = \"窓\"\r\n"_sj) +
        Node(1, "本文"_sj) + Node(1, "窓"_sj);
    {
        CGUIScene own;
        own.Stack().GetTopController();
        CActivityData activity;
        ASSERT_TRUE(activity.LoadFromEX(BytesOf(text), own, false)) << text;
        auto* bar = dynamic_cast<CGUIScrollbarView*>(
            own.FindComponent(activity.GetPartsNumber("バー"_sj))->GetView());
        ASSERT_NE(bar, nullptr);
        EXPECT_EQ(bar->Model().totalLink, activity.GetPartsNumber("本文"_sj));
        EXPECT_EQ(bar->Model().visibleLink, activity.GetPartsNumber("窓"_sj));
        // The -7 is a value no real length should give; getting something else shows that the
        // number was resolved to a part.
        EXPECT_NE(bar->GetPartsLength(bar->Model().totalLink, -7), -7) << "the link reaches its part";

        std::string written;
        ASSERT_TRUE(activity.WriteText(written, own));
        for (const char* line :
             {"全体スクロール量サイズ連動 = \"本文\"\r\n"_sj, "表示量サイズ連動 = \"窓\"\r\n"_sj}) {
            EXPECT_NE(written.find(line), std::string::npos) << written;
        }
        ExpectReadsBackAsWritten(written);
    }
    SetControlViewFactory(nullptr);
}

TEST_F(ActivityDataTest, BinaryDefinitionsFromTheWriterBuildTheSameParts)
{
    const auto host = std::filesystem::temp_directory_path() / testsupport::UniqueName("veyra_activity");
    std::filesystem::create_directories(host);
    {
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before the writer reads it.
        std::ofstream(host / "in.txt", std::ios::binary) << GoldenDefinition();
    }
    std::string engine = host.string();
    // The writer and the file reader are given paths with backslashes, while the directory is made
    // and removed through the host path.
    std::replace(engine.begin(), engine.end(), '/', '\\');
    std::string log;
    ASSERT_TRUE(exwrite::WriteDefinitions({engine + "\\in.txt"}, engine + "\\out.pact", log)) << log;
    Bytes binary;
    ASSERT_TRUE(filesystem::ReadFileToVector(engine + "\\out.pact", binary));
    std::filesystem::remove_all(host);
    // The size is checked first because taking four bytes from a shorter buffer would run past its
    // end. The mark then shows that the second load really gets the binary form and not text.
    ASSERT_GT(binary.size(), 12u);
    ASSERT_EQ(std::string(binary.begin(), binary.begin() + 4), "HEAD");

    CActivityData fromText;
    ASSERT_TRUE(Load(fromText, GoldenDefinition()));
    // The binary form is loaded into a scene of its own, so the two activities cannot clash over
    // names or numbers, and equal texts mean equal parts.
    CGUIScene other;
    CActivityData fromBinary;
    ASSERT_TRUE(fromBinary.LoadFromEX(binary, other, false));
    std::string a;
    std::string b;
    ASSERT_TRUE(fromText.WriteText(a, *scene));
    ASSERT_TRUE(fromBinary.WriteText(b, other));
    EXPECT_EQ(a, b);
}

TEST_F(ActivityDataTest, EdgesOfTheDefinition)
{
    // The part count must hold after the first load and again after reading the written text. An
    // empty absent line skips that check, while the present line is looked for in every case.
    struct Case {
        const char* what;
        std::string text;
        bool includeAll;
        size_t parts;
        std::string absentLine;
        std::string presentLine;
    };
    // The root is hidden in the editor but its child is not. Without include-all the child goes
    // with its parent, which leaves only v; with it, h, c and v make three.
    const std::string hidden =
        Node(1, "h", "*\t*\t子パーツリスト = [\"c\"]\r\n*\t*\t子パーツ\r\n"_sj, 0) + Node(3, "c");
    // The last case has three nodes but counts two parts: the node cd is not in the child list of
    // p, so it is not built and cannot be mistaken for the quoted name.
    const Case cases[] = {
        // Written without the node, which alone would not read back.
        {"no activity node", "拡張 = \"y = 2\"\r\n背景画像 = \"b\"\r\n"_sj, false, 0, "アクティビティ"_sj,
         "拡張 = \"y = 2\"\r\n"_sj},
        {"hidden in the editor", Header() + hidden + Node(1, "v"), false, 1, "\"h\"", "\"v\""},
        {"hidden but include-all", Header() + hidden + Node(1, "v"), true, 3, "",
         "子パーツリスト = [\"c\", ]\r\n"_sj},
        {"closed 2 is not closed", Header() + Node(1, "p", "*\t*\t閉じている = 2\r\n"_sj), false, 1,
         "閉じている = 1"_sj, "閉じている = 0"_sj},
        {"no end keys, no children", Header() + Node(1, "p"), false, 1, "終了キー"_sj,
         "ロックしている = 0"_sj},
        // A name is looked up as the data holds it: as a path, its double quote
        // would be dropped and the part would take the node of "ab", or none.
        {"a double quote in a name",
         Header() + Node(1, "a\\\"b", "*\t*\t座標 = [10, 0, 0]\r\n"_sj) +
             Node(1, "ab", "*\t*\t座標 = [20, 0, 0]\r\n"_sj),
         false, 2, "", "*\t\"a\\\"b\"\r\n*\t*\t座標 = [10.000000, 0.000000, 0]\r\n"_sj},
        {"a double quote in a child's name",
         Header() + Node(1, "p", "*\t*\t子パーツリスト = [\"c\\\"d\"]\r\n*\t*\t子パーツ\r\n"_sj) +
             Node(3, "c\\\"d", "*\t*\t*\t*\t座標 = [30, 0, 0]\r\n"_sj) +
             Node(3, "cd", "*\t*\t*\t*\t座標 = [40, 0, 0]\r\n"_sj),
         false, 2, "", "*\t*\t*\t\"c\\\"d\"\r\n*\t*\t*\t*\t座標 = [30.000000, 0.000000, 0]\r\n"_sj},
    };
    for (const Case& c : cases) {
        CGUIScene own;
        CActivityData activity;
        ASSERT_TRUE(activity.LoadFromEX(BytesOf(c.text), own, c.includeAll)) << c.what;
        EXPECT_EQ(activity.PartNames().size(), c.parts) << c.what;
        std::string text;
        ASSERT_TRUE(activity.WriteText(text, own)) << c.what;
        if (!c.absentLine.empty()) {
            EXPECT_EQ(text.find(c.absentLine), std::string::npos) << c.what << "\n" << text;
        }
        EXPECT_NE(text.find(c.presentLine), std::string::npos) << c.what << "\n" << text;
        CGUIScene fresh;
        CActivityData again;
        // Include-all is on for every second load, so a hidden part that had slipped into the text
        // would show up in the count.
        EXPECT_TRUE(again.LoadFromEX(BytesOf(text), fresh, true)) << c.what << "\n" << text;
        EXPECT_EQ(again.PartNames().size(), c.parts) << c.what;
        // Only the case without an activity has no parts, so the two fixed values are its own: the
        // background and the extension are kept even then.
        if (c.parts == 0) {
            EXPECT_EQ(activity.GetBackgroundImage(), "b");
            EXPECT_EQ(activity.GetExtensionText(), "y = 2");
        }
    }
}

TEST_F(ActivityDataTest, AFailedLoadTakesBackEveryPartItMadeAndItsNumbers)
{
    // Taken after SetUp, so it already holds whatever the top layer registered; each failed load
    // must bring the registry back to exactly this.
    const std::vector<int32_t> before = UsedNumbers();
    const std::string cases[] = {
        // A name used twice.
        Header() + Node(1, "a", "*\t*\t子パーツリスト = [\"b\", \"b\"]\r\n*\t*\t子パーツ\r\n"_sj) +
            Node(3, "b"),
        // A type that names no type, after two good parts.
        Header() + Node(1, "a") + Node(1, "b") +
            "*\t\"c\"\r\n*\t*\t種類別情報\r\n*\t*\t*\tパーツタイプ = \"ない\"\r\n"_sj,
        // Text that does not parse.
        "アクティビティ\r\n*\t\"a\r\n"_sj,
    };
    // All the texts fail against the same scene, and the second round repeats them, so a number
    // left behind by one load would show in the next comparison.
    for (int round = 0; round < 2; ++round) {
        for (const std::string& text : cases) {
            CActivityData activity;
            EXPECT_FALSE(Load(activity, text)) << text;
            EXPECT_TRUE(activity.PartNames().empty());
            EXPECT_EQ(UsedNumbers(), before) << "nothing piles up on a retry";
        }
    }
    CActivityData good;
    ASSERT_TRUE(Load(good, Header() + Node(1, "a")));
    // Six failed loads came before this one, two rounds of three texts, yet the part gets the
    // number a first load would give: two layers with two numbers each, then the part.
    EXPECT_EQ(good.GetPartsNumber("a"), kLayerNumberFirst + 4) << "the two layers took the first four";
}

TEST_F(ActivityDataTest, WritingFollowsTheScenesLinks)
{
    CActivityData activity;
    ASSERT_TRUE(Load(
        activity,
        Header() + Node(1, "a", "*\t*\t子パーツリスト = [\"b\"]\r\n*\t*\t子パーツ\r\n"_sj) + Node(3, "b")));
    const int32_t a = activity.GetPartsNumber("a");
    const int32_t b = activity.GetPartsNumber("b");
    // A child the program attached without adding it is not written; a part
    // whose parent left the activity is written as a root.
    scene->GetComponent(a)->AddChild(5);
    std::string text = Write(activity);
    EXPECT_NE(text.find("子パーツリスト = [\"b\", ]"_sj), std::string::npos);
    // Only the name is taken out of the activity. The part stays in the scene and is still the
    // parent of b, so the writer must notice that this parent has no name here.
    activity.PartNames().erase("a");
    text = Write(activity);
    // The quoted name directly under the activity line, with a single star, proves that b is now a
    // root.
    EXPECT_NE(text.find("アクティビティ\r\n\r\n*\t\"b\"\r\n"_sj), std::string::npos) << text;
    // A number whose part is gone gets a new one with default properties.
    scene->Stack().Registry().Remove(b);
    // The activity still pairs the name b with this number, although the scene no longer has a
    // component for it.
    EXPECT_FALSE(scene->HasComponent(b));
    // Writing is not read-only for the scene: a named number without a component gets one, under
    // the same number.
    text = Write(activity);
    EXPECT_TRUE(scene->HasComponent(b));
}

TEST_F(ActivityDataTest, DestroyingTakesThePartsAndTheirTagsButLeavesTheEndKeys)
{
    CActivityData activity;
    ASSERT_TRUE(Load(
        activity, Header("終了キー = [7]\r\n"_sj) + Node(1, "a") + Node(1, "b") + "拡張 = \"k = 1\"\r\n"_sj));
    const int32_t a = activity.GetPartsNumber("a");
    scene->SetModelValues(a, 40, 41);
    // Kept in a local because the activity forgets the id when its parts are destroyed, and the
    // reader has to be looked up afterwards.
    const int32_t id = activity.GetExtensionReaderId();
    ASSERT_TRUE(MainEXFile::GetReader(id));
    std::vector<int32_t> tags;
    activity.DestroyParts(*scene, tags);
    // One tag for each part: 40 is the first of the two values set on a, and -1 comes from b,
    // which was given none. The second value, 41, is not collected.
    EXPECT_EQ(tags, (std::vector<int32_t>{40, -1}));
    EXPECT_FALSE(scene->HasComponent(a));
    EXPECT_TRUE(activity.PartNames().empty());
    EXPECT_EQ(activity.EndKeys(), (std::set<int32_t>{7}));
    EXPECT_EQ(activity.GetExtensionReaderId(), -1);
    EXPECT_FALSE(MainEXFile::GetReader(id));
}

TEST_F(ActivityDataTest, TheRecordOwnsItsExtensionReaderAcrossMoves)
{
    int32_t id = -1;
    {
        CActivityData first;
        first.SetExtension("k = 3\r\n");
        id = first.GetExtensionReaderId();
        ASSERT_GE(id, 0);
        CActivityData moved(std::move(first));
        // The record releases its reader when it is destroyed, so the one moved from must give up
        // the id; otherwise two records would own the same reader.
        EXPECT_EQ(first.GetExtensionReaderId(), -1);
        EXPECT_EQ(moved.GetExtensionReaderId(), id);
        EXPECT_TRUE(MainEXFile::GetReader(id));
        // Setting new text always lets go of the old reader, even when the new text cannot be
        // parsed. The text itself is kept, so it is not lost on writing.
        moved.SetExtension("k = [");
        EXPECT_EQ(moved.GetExtensionReaderId(), -1) << "text that does not parse registers nothing";
        EXPECT_EQ(moved.GetExtensionText(), "k = [");
        EXPECT_FALSE(MainEXFile::GetReader(id));
        moved.SetExtension("k = 4\r\n");
        // The id is taken again so that the check after the block looks at the reader the record
        // held when it was destroyed.
        id = moved.GetExtensionReaderId();
    }
    EXPECT_FALSE(MainEXFile::GetReader(id));
}

TEST_F(ActivityDataTest, PairsRefuseRepeatedNamesAndNumbers)
{
    CActivityData activity;
    EXPECT_TRUE(activity.AddParts("a", 1));
    // Both halves of a pair must be new: the first refusal is for the name, the second for the
    // number. An empty name is accepted like any other.
    EXPECT_FALSE(activity.AddParts("a", 2));
    EXPECT_FALSE(activity.AddParts("b", 1));
    EXPECT_TRUE(activity.AddParts("", 3));
    EXPECT_EQ(activity.GetPartsName(3), "");
    EXPECT_EQ(activity.GetPartsNumber("zz"), 0);
    std::string name;
    int32_t number = 0;
    // Entries are counted in name order, not in the order they were added: the empty name is 0 and
    // a is 1, so 2 is already past the end.
    EXPECT_TRUE(activity.GetEntry(1, name, number));
    EXPECT_EQ(name, "a");
    EXPECT_FALSE(activity.GetEntry(2, name, number));
    EXPECT_FALSE(activity.GetEntry(-1, name, number));
    activity.DetachAllParts();
    EXPECT_TRUE(activity.PartNames().empty());
    // Detaching remembers the names it removes, and the refused name b is not among them because
    // it never became a pair.
    EXPECT_EQ(activity.RemovedNames(), (std::set<std::string>{"", "a"}));
}

}  // namespace
}  // namespace partsengine
