// The scenario engine and its "ADVEngine" library over a game folder: the
// search order, the archive, parse failures shown and opened in the editor, and
// arguments falling back to the program's declared defaults.
#include <cstdlib>

#include "base/sjis_literal.h"
#include "data/adv_components.h"
#include "data/adv_engine_library.h"
#include "data/scenario_format.h"
#include "qpapack/archive_writer.h"
#include "scenario_fixture.h"
#include "sfcompile/scenario_writer.h"
#include "support/script_arguments.h"
#include "vm/array_page.h"
#include "vm/obj_type.h"
#include "vm/page_table.h"
#include "vm/script_argument.h"
#include "vm/script_value.h"
#include "vm/string_page.h"

namespace scenariotest {
namespace {

// Drives the scenario engine from game folder to library result. A test fills the temporary folder
// with scenario texts and a compiled archive, then Start runs the program and initialises the
// engine in development mode or outside it. Functions are then loaded by name, and the outcome is
// read through the engine's accessors or through Call, which enters the numbered library functions
// with a frame as a script would. The recorded notices, debug text and editor starts show what was
// reported. Text, RefGlobal and StringOf work on the machine's pages, so the program must be
// running before they are used.
class ScenarioEngineTest : public CScenarioGame {
protected:
    // The archive "codeSF.qpa" holding each text's function `name` under `entry`.
    void WriteArchive(const std::vector<std::tuple<std::string, std::string, std::string>>& functions)
    {
        qpapack::CArchiveWriter writer(3);
        for (const auto& [entry, name, text] : functions) {
            // Entries are made with the same parser that reads text files, then compiled. Entry
            // name and function name are separate inputs, so a test can store the function Start
            // under the entry "start" and see which of the two a lookup uses.
            advengine::CFunctionSyntax function;
            ASSERT_TRUE(LoadAndParse(function, text, name).parsed) << text;
            std::vector<std::uint8_t> bytes;
            std::string error;
            ASSERT_TRUE(sfcompile::BuildCompiledEntry(function, bytes, error)) << error;
            writer.Add(entry, bytes);
        }
        // The ASSERT macros return from the helper alone; the calling test continues with the
        // failure recorded, so a broken archive also shows up in the later expectations.
        ASSERT_TRUE(writer.Write(EnginePath("codeSF.qpa")));
    }

    // The mode is set on the host first, because StartProgram saves it, clears it while the
    // machine starts and puts it back. Init therefore meets the wanted value, and the last check
    // proves that the engine took it over.
    void Start(bool development)
    {
        host.debugMode = development;
        StartProgram();
        ASSERT_TRUE(Engine().Init());
        ASSERT_EQ(Engine().IsDevelopmentMode(), development);
    }

    std::string FirstMessage() { return Engine().GetFunction().GetMessage(0); }

    ryn3vm::CPageTable& Pages() { return ryn3vm::GetCurrentMachine()->GetPageTable(); }

    ryn3vm::ScriptArgument Int(std::int32_t value) { return scriptargs::Int(value); }
    ryn3vm::ScriptArgument Text(const std::string& text)
    {
        // The new page's first reference passes to the argument, so there is no AddRef here.
        // RefGlobal differs: the global page already belongs to the machine, and the argument
        // needs a reference of its own.
        ryn3vm::ScriptArgument argument;
        argument.descriptor = ryn3vm::CObjType(ryn3vm::typecode::kString);
        argument.page = Pages().CreateStringPage(text);
        return argument;
    }
    // A reference to the program's global of that name. An argument holds a
    // reference to its page, as the machine's frames do.
    ryn3vm::ScriptArgument RefGlobal(int referenceType, const std::string& name)
    {
        ryn3vm::ScriptArgument argument;
        argument.descriptor = ryn3vm::CObjType(referenceType);
        argument.page = Pages().GetGlobalPageNumber();
        Pages().AddRef(argument.page);
        // The index selects the slot inside the global page, so the name must be one that the
        // program declares.
        argument.index = ryn3vm::FindGlobalIndex(name);
        return argument;
    }

    template <class... Args>
    ryn3vm::ScriptValue Call(int function, Args&&... arguments)
    {
        // Arguments are moved into the frame in the order written, and the frame ends with this
        // call. A test that wants to look at an argument's page afterwards must take another
        // reference before passing it.
        std::vector<ryn3vm::ScriptArgument> frame;
        (frame.push_back(std::move(arguments)), ...);
        ryn3vm::ScriptValue result;
        advengine::ADVEngineDispatch(&result, function, &frame);
        return result;
    }
    std::string StringOf(const ryn3vm::ScriptValue& value)
    {
        EXPECT_EQ(value.type, ryn3vm::typecode::kString);
        ryn3vm::CStringPage* page = Pages().GetStringPage(value.page);
        // The placeholder turns a missing page into a readable mismatch instead of a null
        // dereference.
        return page != nullptr ? std::string(page->GetText()) : std::string("<none>");
    }
};

// Each name is planted in its expected source and in places searched later, so the text found
// tells which place won. The order proved is 01_First, the archive, the folders of the definition
// key, then 02_Last. "Folder", for example, is in Scen and 02_Last and must come from Scen.
TEST_F(ScenarioEngineTest, DevelopmentSearchOrder)
{
    WriteText("DebugData/01_First/SF/a.txt", "void First() { 'first' }");
    WriteText(
        "DebugData/02_Last/SF/a.txt",
        "void First() { 'last' } void Archived() { 'last' } void Folder() { 'last' } void Last() { 'last' }");
    WriteText("Scen/b.txt", "void Archived() { 'folder' } void Folder() { 'folder' }");
    // "Nowhere" is never created, so the search also has to pass over a listed folder that does
    // not exist and go on to "Scen".
    WriteText("Defs/ex.txt", "Ｅ＿シナリオファイル = [\"Nowhere\", \"Scen\"]\n"_sj);
    ASSERT_TRUE(MainEXFile::AddTextFile(EnginePath("Defs/ex.txt")));
    WriteArchive({{"First", "First", "void First() { 'archive' }"},
                  {"Archived", "Archived", "void Archived() { 'archive' }"}});
    Start(true);
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"First", "first"}, {"Archived", "archive"}, {"Folder", "folder"}, {"Last", "last"}};
    for (const auto& [name, source] : cases) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(Engine().Load(name));
        EXPECT_EQ(FirstMessage(), source);
    }
    EXPECT_FALSE(Engine().Load("Missing"));
    // The loop left "Last" loaded; a failed search must drop it rather than leave the earlier
    // function current.
    EXPECT_EQ(Engine().GetFunction().GetLineCount(), 0);
    EXPECT_NE(debugText.find("【ADVEngine】「Missing」が見つかりませんでした\n"_sj), std::string::npos);
}

// The text file declares both names. "Start" must still come from the archive, and "Other", which
// has no entry, must fail although its text is in the folder.
TEST_F(ScenarioEngineTest, OutsideDevelopmentOnlyTheArchiveCounts)
{
    WriteText("DebugData/01_First/SF/a.txt", "void Start() { 'text' } void Other() { 'text' }");
    WriteArchive({{"start", "Start", "void Start() { 'archive' }"}});
    Start(false);
    ASSERT_TRUE(Engine().Load("Start"));
    EXPECT_EQ(FirstMessage(), "archive");
    // The entry is stored as "start", and both "Start" and "START" reach it: archive lookup
    // ignores case.
    EXPECT_TRUE(Engine().Load("START"));
    EXPECT_FALSE(Engine().Load("Other"));
    EXPECT_NE(debugText.find("【ADVEngine】「Other」が見つかりませんでした"_sj), std::string::npos);
    EXPECT_TRUE(notices.empty());

    // Library function 2 loads nothing outside development mode.
    const ryn3vm::ScriptValue loaded =
        Call(2, Text(EnginePath("DebugData/01_First/SF/a.txt")), Text("Other"));
    EXPECT_EQ(loaded.type, ryn3vm::typecode::kBool);
    // The bool 1 does not prove a load; the library gives the same answer for a function with
    // nothing to return. The line count below is what shows that no text was taken.
    EXPECT_EQ(loaded.value, 1u);
    EXPECT_EQ(Engine().GetFunction().GetLineCount(), 0);
}

// Three files declare Start. sub/a.txt wins over sub/b.txt and also over z.txt in the folder
// itself, so files of a sub-folder are listed ahead of the folder's own.
TEST_F(ScenarioEngineTest, TextFilesMustDeclareTheExactNameAndTheFirstListedWins)
{
    WriteText("DebugData/01_First/SF/z.txt", "void Start() { 'own file' }");
    WriteText("DebugData/01_First/SF/sub/a.txt", "void Start() { 'sub-folder' }");
    WriteText("DebugData/01_First/SF/sub/b.txt", "void Start() { 'second' }");
    WriteArchive({{"start", "Start", "void Start() { 'archive' }"}});
    Start(true);
    ASSERT_TRUE(Engine().Load("Start"));
    EXPECT_EQ(FirstMessage(), "sub-folder");
    EXPECT_EQ(Engine().GetFunction().GetSourcePath(), EnginePath("DebugData/01_First/SF/sub/a.txt"));
    // No text declares "start" in lower case, and text names are compared exactly, so the search
    // moves on to the archive, where case does not count.
    ASSERT_TRUE(Engine().Load("start"));
    EXPECT_EQ(FirstMessage(), "archive");
}

TEST_F(ScenarioEngineTest, AnOversizedTextFileReadsAsUnreadable)
{
    const std::string small = WriteText("small.txt", "void Big() { 'x' }");
    const std::string big = WriteText("big.txt", "void Big() { 'x' }");
    // Growing the file keeps its opening text and pads it with zero bytes. The declaration of Big
    // is still there, so the one byte above the limit is what makes it unreadable; small.txt holds
    // the same text as the control.
    std::filesystem::resize_file(HostPath("big.txt"), advengine::kMaxScenarioTextSize + 1);
    advengine::CFunctionSyntax function;
    EXPECT_TRUE(function.LoadText(small, "Big"));
    EXPECT_EQ(advengine::ListFunctionNames(small), std::vector<std::string>({"Big"}));
    EXPECT_FALSE(function.LoadText(big, "Big"));
    EXPECT_TRUE(advengine::ListFunctionNames(big).empty());
}

TEST_F(ScenarioEngineTest, ADamagedEntryIsReportedAndTheSearchGoesOn)
{
    qpapack::CArchiveWriter writer(3);
    // The entry's name is found but its bytes are no compiled function. Text placed straight after
    // \x01 must not begin with a hexadecimal digit, or the compiler would read it as part of the
    // escape.
    writer.Add("Broken", Bytes("SF  \x01not a function"));
    ASSERT_TRUE(writer.Write(EnginePath("codeSF.qpa")));
    WriteText("DebugData/02_Last/SF/a.txt", "void Broken() { 'text' }");
    Start(true);
    ASSERT_TRUE(Engine().Load("Broken"));
    EXPECT_EQ(FirstMessage(), "text");
    // The failure goes to the debug text, while the load itself succeeds from 02_Last, the place
    // searched after the archive.
    EXPECT_NE(debugText.find("【ADVEngine】「Broken」の読み込みに失敗しました。\n"_sj), std::string::npos);
}

TEST_F(ScenarioEngineTest, AParseFailureIsShownAndOpenedInTheEditor)
{
    const std::string file =
        WriteText("DebugData/01_First/SF/bad.txt", "void Start() {\n'ok'\n  Show(1 2);\n}\n");
    // Writing the definition file has no effect yet; its key counts from the AddTextFile call
    // further down, which leaves the first two loads to the environment.
    WriteText("Defs/ex.txt", "Ｅ＿EmEditorPath = \"\\\\opt\\\\ed it\\\\edit\"\n"_sj);
    Start(true);
    // Without the key: $VISUAL, then $EDITOR, then the desktop's handler.
    ::setenv("VISUAL", "vi -n", 1);
    EXPECT_FALSE(Engine().Load("Start"));
    ASSERT_EQ(notices.size(), 1u);
    std::string hostFile;
    ASSERT_TRUE(platform::ToHostPath(file, hostFile));
    // The file is named where it is on the host.
    EXPECT_EQ(notices[0], "【ＡＤＶエンジン】\n"_sj + hostFile +
                              "\n関数[Start]の解析に失敗しました。\n----------\n"_sj
                              "関数呼び出しの引数の後がカンマでも)でもありませんでした。\n----------\n"_sj
                              "ダイアログを閉じると解析失敗箇所を開きます。"_sj);
    ASSERT_EQ(editorStarts.size(), 1u);
    EXPECT_EQ(editorStarts[0], std::vector<std::string>({"vi", "-n", "+3", hostFile}));
    EXPECT_EQ(Engine().GetFunction().GetLineCount(), 0);
    // The lines are dropped after the failure but the path stays, so the failed source can still
    // be named.
    EXPECT_EQ(Engine().GetFunction().GetSourcePath(), file);

    ::unsetenv("VISUAL");
    ::unsetenv("EDITOR");
    EXPECT_FALSE(Engine().Load("Start"));
    ASSERT_EQ(editorStarts.size(), 2u);
    EXPECT_TRUE(editorStarts[1].empty()) << "no editor: the desktop's handler opens the file";

    // The key names the program; the line and column are arguments of their own.
    ASSERT_TRUE(MainEXFile::AddTextFile(EnginePath("Defs/ex.txt")));
    EXPECT_FALSE(Engine().Load("Start"));
    ASSERT_EQ(editorStarts.size(), 3u);
    // Column 3 is where Show begins after two spaces, not column 10 where the stray 2 stands. The
    // program path contains a space and must stay one argument.
    EXPECT_EQ(editorStarts[2],
              std::vector<std::string>({"/opt/ed it/edit", "/l", "3", "/cl", "3", hostFile}));

    // Library function 7 opens the file at a line's place; past the end at 1, 1.
    ASSERT_TRUE(Engine().LoadFromFile(file, "Start") == false);
    WriteText("DebugData/01_First/SF/bad.txt", "void Start() {\n  'fine'\n}\n");
    ASSERT_TRUE(Engine().LoadFromFile(file, "Start"));
    // Earlier failures have already started editors; clearing the list lets the count below cover
    // just the two library calls.
    editorStarts.clear();
    Call(7, Int(0));
    Call(7, Int(9));
    ASSERT_EQ(editorStarts.size(), 2u);
    EXPECT_EQ(editorStarts[0],
              std::vector<std::string>({"/opt/ed it/edit", "/l", "2", "/cl", "3", hostFile}));
    EXPECT_EQ(editorStarts[1],
              std::vector<std::string>({"/opt/ed it/edit", "/l", "1", "/cl", "1", hostFile}));
    EXPECT_FALSE(Engine().LoadFromFile(file, "Nobody"));
    EXPECT_NE(debugText.find("【ADVEngine】「"_sj + hostFile + ":Nobody」が見つかりませんでした\n"_sj),
              std::string::npos);
}

// Function 7 is tried with a compiled function current and again after function 3 has cleared it;
// neither case has a text file to open.
TEST_F(ScenarioEngineTest, ACompiledFunctionOpensNoEditor)
{
    WriteArchive({{"Start", "Start", "void Start() { 'archive' }"}});
    Start(false);
    ASSERT_TRUE(Engine().Load("Start"));
    Call(7, Int(0));
    Call(3);
    Call(7, Int(0));
    EXPECT_TRUE(editorStarts.empty());
}

TEST_F(ScenarioEngineTest, ParameterCodesAndDeclaredDefaults)
{
    WriteArchive(
        {{"Start", "Start",
          "void Start() { Pair(); Three(); Nobody(); 'm' Refs(); "
          "Show(, \"given\", , false); Show(\"text\"); Show(1.5, 2, 3, 4); Plain(,,,); Show(-gCount); }"}});
    Start(false);
    SetGlobal("gCount", std::int32_t{4});
    ASSERT_TRUE(Engine().Load("Start"));
    // The codes read as octal digits, one per parameter, with int 1, float 2, bool 3 and string 4.
    // Pair(int, string) is 1*8+4 = 12, and Three(string, float, bool) is 4*64+2*8+3 = 275. An
    // unknown function and a message give 0. In Refs the reference counts as 0 and the int as 1,
    // giving 1.
    const std::vector<std::int32_t> codes = {12, 275, 0, 0, 1};
    for (std::size_t line = 0; line < codes.size(); ++line) {
        EXPECT_EQ(Engine().GetParameterCode(static_cast<std::int32_t>(line)), codes[line]) << line;
    }
    EXPECT_EQ(Engine().GetParameterCode(99), 0);

    std::int32_t i = -1;
    std::string s = "untouched";
    float f = -1.0f;
    bool b = false;
    // Show(, "given", , false): omitted places take the declarations' defaults.
    ASSERT_TRUE(Engine().GetArgumentInt(i, 5, 0));
    EXPECT_EQ(i, 7);
    ASSERT_TRUE(Engine().GetArgumentString(s, 5, 1));
    EXPECT_EQ(s, "given");
    ASSERT_TRUE(Engine().GetArgumentFloat(f, 5, 2));
    EXPECT_FLOAT_EQ(f, 2.5f);
    // Set to true first, so that the false read next must come from the written argument and not
    // from the earlier value; the declared default is true.
    b = true;
    ASSERT_TRUE(Engine().GetArgumentBool(b, 5, 3));
    EXPECT_FALSE(b);
    // Show("text"): the missing arguments are defaulted, the present string is not an int.
    i = -1;
    EXPECT_FALSE(Engine().GetArgumentInt(i, 6, 0));
    EXPECT_EQ(i, -1);
    ASSERT_TRUE(Engine().GetArgumentString(s, 6, 1));
    EXPECT_EQ(s, "既定"_sj);
    ASSERT_TRUE(Engine().GetArgumentBool(b, 6, 3));
    EXPECT_TRUE(b);
    // A default of another type is no default.
    EXPECT_FALSE(Engine().GetArgumentFloat(f, 6, 1));
    // Plain has no defaults; lines past the end and other kinds give none either.
    EXPECT_FALSE(Engine().GetArgumentInt(i, 8, 0));
    EXPECT_FALSE(Engine().GetArgumentInt(i, 99, 0));
    EXPECT_FALSE(Engine().GetArgumentInt(i, 3, 0));
    EXPECT_EQ(i, -1);
    // The sign is applied to the global's value: gCount is 4, so -gCount gives -4.
    ASSERT_TRUE(Engine().GetArgumentInt(i, 9, 0));
    EXPECT_EQ(i, -4);
}

TEST_F(ScenarioEngineTest, TheDebugInformationIsAskedOnlyInDevelopmentMode)
{
    WriteArchive({{"Start", "Start", "void Start() { Show(dv); }"}});
    debugFile.ints["dv"] = 8;
    for (const bool development : {true, false}) {
        SCOPED_TRACE(development);
        // Each pass needs a new engine and a new machine, because the mode is taken at start; the
        // Reset at the end of the pass removes the machine before the next one.
        ASSERT_TRUE(advengine::CADVEngine::Create());
        Start(development);
        ASSERT_TRUE(Engine().Load("Start"));
        // Outside development mode the variable names nothing: the declared default.
        std::int32_t value = 0;
        ASSERT_TRUE(Engine().GetArgumentInt(value, 0, 0));
        EXPECT_EQ(value, development ? 8 : 7);
        ryn3vm::GetVMHolder().Reset();
    }
}

TEST_F(ScenarioEngineTest, TheLibraryReadsTheCurrentFunction)
{
    const std::string file = WriteText("DebugData/01_First/SF/a.txt",
                                       "void Start() [\"鍵\",\"値\"] {\n'こんにちは'\nShow(-3, \"名\");\n"_sj
                                       "if(Check(\"s\")==2)\n{\n}\n}\nvoid Second() {}\n");
    Start(true);
    ASSERT_EQ(Call(1, Text("Start")).value, 1u);
    // Five lines: the message, the call, the if and its two braces. Second is not counted, as it
    // is a function of its own.
    EXPECT_EQ(Call(5).value, 5u);
    EXPECT_EQ(StringOf(Call(6, Int(1))), "Show(-3, 名);"_sj);
    EXPECT_EQ(Call(8, Int(0)).value, 2u);
    EXPECT_EQ(StringOf(Call(9, Int(0))), "こんにちは"_sj);
    EXPECT_EQ(StringOf(Call(11, Int(1))), "Show");
    // Show takes int, string, float and bool, so its code is 1*512+4*64+2*8+3 = 787.
    EXPECT_EQ(Call(12, Int(1)).value, 787u);
    EXPECT_EQ(StringOf(Call(17, Int(2))), "Check");
    EXPECT_EQ(StringOf(Call(18, Int(2))), "s");
    EXPECT_EQ(Call(19, Int(2)).value, 2u);
    EXPECT_EQ(Call(20, Int(2)).value, 1u);
    EXPECT_EQ(Call(4).value, 1u);
    EXPECT_EQ(StringOf(Call(21, Text("鍵"_sj))), "値"_sj);
    const ryn3vm::ScriptValue nothing = Call(10, Int(123));
    EXPECT_EQ(nothing.type, ryn3vm::typecode::kBool);
    EXPECT_EQ(nothing.value, 1u);
    EXPECT_EQ(Call(22).type, -1);

    // Results land in the program's variables only on success.
    SetGlobal("gCount", std::int32_t{55});
    EXPECT_EQ(Call(13, RefGlobal(ryn3vm::typecode::kRefInt, "gCount"), Int(1), Int(0)).value, 1u);
    std::int32_t count = 0;
    ASSERT_TRUE(ryn3vm::GetGlobalInt("gCount", count));
    EXPECT_EQ(count, -3);
    EXPECT_EQ(Call(13, RefGlobal(ryn3vm::typecode::kRefInt, "gCount"), Int(1), Int(1)).value, 0u);
    EXPECT_EQ(Call(13, RefGlobal(ryn3vm::typecode::kRefInt, "gCount"), Int(7), Int(0)).value, 0u);
    ASSERT_TRUE(ryn3vm::GetGlobalInt("gCount", count));
    EXPECT_EQ(count, -3);
    EXPECT_EQ(Call(14, RefGlobal(ryn3vm::typecode::kRefFloat, "gRate"), Int(1), Int(0)).value, 1u);
    float rate = 0.0f;
    ASSERT_TRUE(ryn3vm::GetGlobalFloat("gRate", rate));
    EXPECT_FLOAT_EQ(rate, -3.0f);
    EXPECT_EQ(Call(15, RefGlobal(ryn3vm::typecode::kRefBool, "gFlag"), Int(1), Int(0)).value, 1u);
    bool flag = false;
    ASSERT_TRUE(ryn3vm::GetGlobalBool("gFlag", flag));
    EXPECT_TRUE(flag);
    ryn3vm::ScriptArgument out;
    out.descriptor = ryn3vm::CObjType(ryn3vm::typecode::kRefString);
    out.page = Pages().CreateStringPage("before");
    const int outPage = out.page;
    // The argument's reference goes with the frame; this second one keeps the page alive so its
    // new text can be read after the call.
    Pages().AddRef(outPage);
    EXPECT_EQ(Call(16, std::move(out), Int(1), Int(1)).value, 1u);
    EXPECT_STREQ(Pages().GetStringPage(outPage)->GetText(), "名"_sj);

    // Function 0 lists the file's functions into the array; a missing file empties it.
    ryn3vm::ScriptArgument names;
    names.descriptor = ryn3vm::CObjType(ryn3vm::typecode::kArray);
    names.page = Pages().CreateArrayPage(ryn3vm::CObjType(ryn3vm::typecode::kString));
    const int namesPage = names.page;
    Pages().AddRef(namesPage);
    Call(0, Text(file), std::move(names));
    IVMArray* array = Pages().GetArrayPage(namesPage);
    ASSERT_EQ(array->GetCount(), 2);
    EXPECT_STREQ(array->GetString(1)->GetText(), "Second");
    ryn3vm::ScriptArgument again;
    again.descriptor = ryn3vm::CObjType(ryn3vm::typecode::kArray);
    again.page = namesPage;
    // The page now serves a second frame, which needs a reference of its own, while the test's
    // earlier one still covers the array pointer.
    Pages().AddRef(namesPage);
    Call(0, Text("nowhere.txt"), std::move(again));
    EXPECT_EQ(array->GetCount(), 0);

    Call(3);
    EXPECT_EQ(Call(5).value, 0u);
}

// Each precondition is removed in turn and then restored, so the final Init shows that the earlier
// refusals left nothing behind that blocks a later start.
TEST_F(ScenarioEngineTest, InitNeedsTheFactoryAndTheStartUpSettings)
{
    StartProgram();
    host.missing.push_back(IID_IRyn0Ini2);
    EXPECT_FALSE(Engine().Init());
    EXPECT_NE(debugText.find("【ADVEngine】IMainSystemの取得に失敗しました\n"_sj), std::string::npos);
    host.missing.clear();
    qpafactory::ReleaseFactory();
    EXPECT_FALSE(Engine().Init());
    ASSERT_TRUE(qpafactory::CreateFactory());
    EXPECT_TRUE(Engine().Init());
    // With no engine object, the library must answer 0 by itself; Engine() may not be used from
    // here on. TearDown calls Destroy once more.
    advengine::CADVEngine::Destroy();
    EXPECT_FALSE(advengine::InitADVEngine());
    EXPECT_EQ(Call(1, Text("x")).value, 0u);
    EXPECT_EQ(Call(5).value, 0u);
}

}  // namespace
}  // namespace scenariotest
