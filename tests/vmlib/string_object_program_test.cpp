// The libraries that write a result text into the program's string variable
// take the variable's page however the program declared the parameter: a
// compiled program calls each of them once declaring it `ref string` and once
// plain `string`, the variable handed over as its own page either way.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "base/debug_output.h"
#include "base/sjis_literal.h"
#include "platform/file_dialog.h"
#include "platform/host_fs.h"
#include "program_fixture.h"
#include "support/http_test_server.h"
#include "vmlib/commonsystemdata/common_system_data.h"
#include "vmlib/commonsystemdata/common_system_data_library.h"
#include "vmlib/httpdownloader/http_downloader.h"
#include "vmlib/httpdownloader/http_downloader_library.h"
#include "vmlib/oslibs/file_dialog_library.h"

namespace vmlibtest {
namespace {

std::vector<std::string> g_texts;

ryn3vm::ScriptValue* CheckDispatch(ryn3vm::ScriptValue* result, int,
                                   std::vector<ryn3vm::ScriptArgument>* frame)
{
    if (frame != nullptr && !frame->empty()) {
        g_texts.push_back((*frame)[0].GetString());
    }
    *result = ryn3vm::ScriptValue::MakeTyped(ryn3vm::typecode::kVoid);
    return result;
}

// The string globals: s (0) and t (1); the string arrays d (2) and p (3).
constexpr char kGlobals[] = R"qasm(
.global string s
.global string t
.global array<string> d
.global array<string> p
.library Check
    .function void Text(string text)
.end
)qasm";

std::string Assign(int global, const std::string& text)
{
    return "    PushGlobalPageNumber\n    Push " + std::to_string(global) + "\n    NewString \"" + text +
           "\"\n    StringAssign\n    PageDec\n";
}

// Pushes a string global as the program hands it to a parameter declared
// `ref string` (the page, the call taking its own reference) or plain `string`
// (the page with a reference added for the call).
std::string Pass(int global, bool plain)
{
    std::string code = "    PushGlobalPageNumber\n    Push " + std::to_string(global) + "\n    Ref 1\n";
    if (plain) {
        code += "    Duplicate 1\n    PageInc\n";
    }
    return code;
}

std::string Show(int global)
{
    return Pass(global, true) + "    CallHll Check, Text, 0\n";
}

// A bool result recorded through Test.Record.
constexpr char kRecord[] = "    CallHll Test, Record, 0\n";

class StringObjectProgramTest : public ProgramTest, public testing::WithParamInterface<bool> {
protected:
    void SetUp() override
    {
        ProgramTest::SetUp();
        g_texts.clear();
    }

    bool Plain() const { return GetParam(); }

    // The library's block with its string objects declared the way this run
    // of the test declares them.
    std::string Block(const ryn3vm::CLibraryTable& table) const
    {
        std::string block = table.AssemblerBlock();
        if (Plain()) {
            for (std::size_t at = block.find("ref string"); at != std::string::npos;
                 at = block.find("ref string", at)) {
                block.erase(at, 4);
            }
        }
        return block;
    }

    // Runs `body` as the program's function work(), bound to the library.
    void RunWork(const ryn3vm::CLibraryTable& table, Dispatcher dispatch, const std::string& body,
                 const std::function<void()>& before = {})
    {
        // The string globals get their pages first, as a compiled program's start does.
        std::string start;
        for (int global = 0; global < 2; ++global) {
            start += "    PushGlobalPageNumber\n    Push " + std::to_string(global) +
                     "\n    NewString \"\"\n    Assign 1\n    Pop\n";
        }
        const std::string source =
            kGlobals + Block(table) + ".function void work()\n" + start + body + "    Return\n.end\n";
        Run(std::u8string(source.begin(), source.end()),
            [&] {
                if (before) {
                    before();
                }
                std::vector<ryn3vm::ScriptValue> none;
                vm->RunMethod(Function("work"), -1, none);
            },
            {{"Check", &CheckDispatch}, {table.Name(), dispatch}});
        // The end of main is reported like an error; nothing else may be.
        std::erase(errors, std::string("main関数の処理が終わりました"_sj));
        EXPECT_TRUE(errors.empty()) << testing::PrintToString(errors);
    }
};

TEST_P(StringObjectProgramTest, CommonSystemDataWritesTheStringIntoTheVariable)
{
    ASSERT_TRUE(commonsystemdata::CreateCommonSystemData());
    RunWork(commonsystemdata::CommonSystemDataLibrary(), commonsystemdata::CommonSystemDataDispatch,
            "    NewString \"name\"\n    NewString \"stored text\"\n    CallHll CommonSystemData, SetString, "
            "0\n" +
                std::string(kRecord) + Assign(0, "before") + "    NewString \"name\"\n" + Pass(0, Plain()) +
                "    CallHll CommonSystemData, GetString, 0\n" + kRecord + Show(0));
    commonsystemdata::DestroyCommonSystemData();
    EXPECT_EQ(records, (std::vector<std::int32_t>{1, 1}));
    EXPECT_EQ(g_texts, (std::vector<std::string>{"stored text"}));
}

testsupport::HttpTestResponse Answer(const testsupport::HttpTestRequest&)
{
    testsupport::HttpTestResponse response;
    response.body.assign("first\0rest", 10);
    return response;
}

TEST_P(StringObjectProgramTest, HttpDownloaderTakesAndConvertsTextInTheVariable)
{
    testsupport::HttpTestServer server(&Answer);
    ASSERT_TRUE(server.IsListening());
    for (const char* name : {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"}) {
        unsetenv(name);
    }
    ASSERT_TRUE(httpdownloader::CreateHTTPDownloader());
    const auto fetch = [&] {
        httpdownloader::CDownloadThread* downloader = httpdownloader::GetHTTPDownloader();
        ASSERT_TRUE(downloader->StartGet(server.Url("/")));
        while (downloader->IsBusy()) {
            std::this_thread::yield();
        }
    };
    const std::string call = "    CallHll HTTPDownloader, ";
    // Program text is UTF-8; the assembler stores it as Shift_JIS.
    const std::u8string japanese = u8"日本";
    const std::string kJapaneseSource(japanese.begin(), japanese.end());
    RunWork(httpdownloader::HTTPDownloaderLibrary(), httpdownloader::HTTPDownloaderDispatch,
            // 9: "first" and its NUL; 5: the rest.
            Pass(0, Plain()) + call + "PopString, 0\n" + kRecord + Show(0) + Pass(1, Plain()) + call +
                "GetText, 0\n" + kRecord + Show(1) +
                // 11 and 10: Shift_JIS to UTF-8 and back, in place.
                Assign(0, kJapaneseSource) + Pass(0, Plain()) + call + "SJISToUTF8, 0\n" + kRecord + Show(0) +
                Pass(0, Plain()) + call + "UTF8ToSJIS, 0\n" + kRecord + Show(0) +
                // 12 and 13: letter pairs.
                Assign(1, "A") + Pass(1, Plain()) + call + "Encode, 0\n" + kRecord + Show(1) +
                Pass(1, Plain()) + call + "Decode, 0\n" + kRecord + Show(1),
            fetch);
    httpdownloader::ReleaseHTTPDownloader();
    EXPECT_EQ(records, (std::vector<std::int32_t>{1, 1, 1, 1, 1, 1}));
    EXPECT_EQ(g_texts, (std::vector<std::string>{"first", "rest", std::string(u8"日本", u8"日本" + 6),
                                                 "日本"_sj, "CN", "A"}));
}

TEST_P(StringObjectProgramTest, FileDialogWritesTheChosenPathIntoTheVariable)
{
    static constexpr common::InterfaceId kMainWindowId = {
        0x860DCAD5, 0xDE1F, 0x4B97, {0xA2, 0x7A, 0x14, 0xFF, 0xF7, 0x4A, 0x0C, 0xF5}};
    int windowStandIn = 0;
    common::SetInterfaceProvider([&](const common::InterfaceId& id) -> void* {
        return id == kMainWindowId ? &windowStandIn : nullptr;
    });
    std::vector<platform::FileDialogRequest> shown;
    std::vector<std::string> answers = {"/tmp/chosen.qsv", "/tmp"};
    filedialog::SetDialogRunner([&](const platform::FileDialogRequest& request, std::string& chosen) {
        shown.push_back(request);
        chosen = answers[shown.size() - 1];
        return true;
    });
    const std::string call = "    CallHll FileDialog, ";
    RunWork(
        filedialog::FileDialogLibrary(), filedialog::FileDialogDispatch,
        // 0: s, a title, no folder, no filters.
        Assign(0, "start.qsv") + Pass(0, Plain()) +
            "    NewString \"open\"\n    NewString \"\"\n    PushGlobalPageNumber\n    Push 2\n    Ref 1\n"
            "    PushGlobalPageNumber\n    Push 3\n    Ref 1\n" +
            call + "OpenFileDialog, 0\n" + kRecord + Show(0) +
            // 2: a display name, a title, and t, opening at its folder.
            Assign(1, "\\\\var") + "    NewString \"name\"\n    NewString \"folder\"\n" + Pass(1, Plain()) +
            call + "FolderDialog, 0\n" + kRecord + Show(1));
    filedialog::SetDialogRunner({});
    common::SetInterfaceProvider({});
    std::string file, folder;
    ASSERT_TRUE(platform::ToEnginePath("/tmp/chosen.qsv", file));
    ASSERT_TRUE(platform::ToEnginePath("/tmp", folder));
    EXPECT_EQ(records, (std::vector<std::int32_t>{1, 1}));
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].title, "open");
    EXPECT_EQ(shown[1].initialPath, "/var/");
    EXPECT_EQ(g_texts, (std::vector<std::string>{file, folder}));
}

INSTANTIATE_TEST_SUITE_P(Declared, StringObjectProgramTest, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) {
                             return info.param ? "PlainString" : "RefString";
                         });

}  // namespace
}  // namespace vmlibtest
