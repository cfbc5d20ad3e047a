// What the scenario tests share: parsing Shift_JIS text, a debug-information
// file with dictionaries of its own, and a game folder with a running program
// (globals and functions with declared defaults), the archive factory, the main
// definition file and the scenario engine wired to the test host.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "base/debug_output.h"
#include "base/file.h"
#include "data/adv_editor.h"
#include "data/adv_engine.h"
#include "data/debug_constants_fake.h"
#include "data/main_ex_file.h"
#include "data/qpa_factory.h"
#include "data/scenario_function.h"
#include "platform/debug_console.h"
#include "platform/host_fs.h"
#include "platform/message_box.h"
#include "qcfasm/assembler.h"
#include "qcfasm/program_writer.h"
#include "support/vm_test_host.h"
#include "vm/engine_callbacks.h"
#include "vm/page_interfaces.h"
#include "vm/page_table.h"
#include "vm/tessel_vm.h"

namespace scenariotest {

// Gives each scenario test a private game folder and a host whose outside effects are kept in
// memory. SetUp redirects the base folder, the interface lookup, message boxes, debug text and
// editor starts to the fixture, then creates the factory, the definitions and the engine. A test
// writes its files, calls StartProgram to assemble and start the small program, and may then set
// globals. TearDown undoes all this while the members the hooks point to still exist. The parse
// helpers need none of it and work on a bare function object.
inline std::vector<std::uint8_t> Bytes(const std::string& text)
{
    return std::vector<std::uint8_t>(text.begin(), text.end());
}

// Keeps loading and parsing apart, so a test can tell a name not found in the text from a syntax
// error; the token and text come from Parse.
struct SParse {
    bool loaded = false;
    bool parsed = false;
    advengine::CToken errorToken;
    std::string errorText;
};

inline SParse LoadAndParse(advengine::CFunctionSyntax& function, const std::string& text,
                           const std::string& name = "A")
{
    SParse result;
    result.loaded = function.LoadTextFrom(Bytes(text), "t.sf", name);
    // Parse runs on loaded text alone; after a failed load the error fields stay at their initial
    // values.
    if (result.loaded) {
        result.parsed = function.Parse(result.errorToken, result.errorText);
    }
    return result;
}

// A body wrapped as the function A.
inline SParse ParseBody(advengine::CFunctionSyntax& function, const std::string& body)
{
    return LoadAndParse(function, "void A() {\n" + body + "\n}\n");
}

// Each type has its own dictionary, and one name may be in several. The getters ask Has first
// because operator[] would insert a missing name and make a later Has answer true.
class CFakeDebugFile : public CDebugConstantsOnly {
public:
    bool HasIntConstant(const char* name) override { return ints.count(name) != 0; }
    std::int32_t GetIntConstant(const char* name) override { return HasIntConstant(name) ? ints[name] : 0; }
    bool HasFloatConstant(const char* name) override { return floats.count(name) != 0; }
    float GetFloatConstant(const char* name) override { return HasFloatConstant(name) ? floats[name] : 0.0f; }
    bool HasStringConstant(const char* name) override { return strings.count(name) != 0; }
    const char* GetStringConstant(const char* name) override
    {
        // The pointer leads into the map's string and holds until that entry is changed or
        // removed.
        return HasStringConstant(name) ? strings[name].c_str() : nullptr;
    }
    bool HasBoolConstant(const char* name) override { return bools.count(name) != 0; }
    bool GetBoolConstant(const char* name) override { return HasBoolConstant(name) && bools[name]; }

    std::map<std::string, std::int32_t> ints;
    std::map<std::string, float> floats;
    std::map<std::string, std::string> strings;
    std::map<std::string, bool> bools;
};

// The program the scenario's call lines name: its globals and its functions'
// parameters and defaults.
inline constexpr char8_t kScenarioProgram[] =
    u8R"qasm(
.global int gCount
.global float gRate
.global string gName
.global bool gFlag
.callbacks
.function void Show(int a = 7, string s = "既定", float f = 2.5, bool b = true)
    Return
.end
.function void Plain(int a, float f, bool b, string s)
    Return
.end
.function void Pair(int a, string b)
    Return
.end
.function void Three(string a, float b, bool c)
    Return
.end
.function void Refs(ref int a, int b)
    Return
.end
.function void main()
    Return
.end
)qasm";

class CScenarioGame : public testing::Test {
protected:
    void SetUp() override
    {
        // Two random numbers make the folder name, so test processes running side by side do not
        // share files.
        m_host = std::filesystem::temp_directory_path() /
                 ("veyra_scenario_" + std::to_string(std::random_device{}()) + "_" +
                  std::to_string(std::random_device{}()));
        std::filesystem::create_directories(m_host);
        ASSERT_TRUE(platform::ToEnginePath(m_host.string(), folder));
        m_oldBase = filesystem::GetBaseFolder();
        filesystem::SetBaseFolder(folder);
        host.baseFolder = folder + "\\";
        host.saveRoot = folder + "\\";
        // The fixture answers for the debug file and passes other requests to the host. With
        // giveDebugFile false the answer is null, as if there were no debug information.
        common::SetInterfaceProvider([this](const common::InterfaceId& id) -> void* {
            if (id == IID_IDebugFile) {
                return giveDebugFile ? static_cast<IDebugFile*>(&debugFile) : nullptr;
            }
            return host.GetInterface(id);
        });
        // Answering at once keeps a notice from waiting for a user.
        platform::SetMessageBoxResponder([this](const platform::MessageBoxRequest& request) {
            notices.push_back(request.text);
            return platform::kMessageBoxOk;
        });
        platform::SetDebuggerTextSink([this](std::string_view text) { debugText += text; });
        // Records the command in place of running it, so no editor opens during a test.
        advengine::SetEditorLauncher(
            [this](const std::vector<std::string>& arguments) { editorStarts.push_back(arguments); });
        ASSERT_TRUE(qpafactory::CreateFactory());
        ASSERT_TRUE(MainEXFile::Create());
        ASSERT_TRUE(advengine::CADVEngine::Create());
    }

    void TearDown() override
    {
        advengine::CADVEngine::Destroy();
        MainEXFile::Release();
        qpafactory::ReleaseFactory();
        // The machine was initialised with pointers to the host member, so it has to go before the
        // fixture does.
        ryn3vm::GetVMHolder().Reset();
        // The hooks capture this fixture; left in place, they would be called on a destroyed
        // object by later tests.
        advengine::SetEditorLauncher({});
        platform::SetDebuggerTextSink({});
        platform::SetMessageBoxResponder({});
        common::SetInterfaceProvider({});
        filesystem::SetBaseFolder(m_oldBase);
        std::error_code ignored;
        // The error code overload keeps a folder that cannot be removed from throwing out of
        // TearDown.
        std::filesystem::remove_all(m_host, ignored);
    }

    // Writes the bytes to a file below the game folder (a '/'-separated name).
    std::string WriteFile(const std::string& name, const std::vector<std::uint8_t>& bytes) const
    {
        std::filesystem::create_directories((m_host / name).parent_path());
        // Binary mode writes Shift_JIS bytes and line ends unchanged, and truncation lets a test
        // replace a file it wrote before.
        std::ofstream out(m_host / name, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return EnginePath(name);
    }

    std::string WriteText(const std::string& name, const std::string& text) const
    {
        return WriteFile(name, Bytes(text));
    }

    std::filesystem::path HostPath(const std::string& name) const { return m_host / name; }

    std::string EnginePath(const std::string& name) const
    {
        // "Defs/ex.txt" becomes the folder followed by \Defs\ex.txt. A second byte in Shift_JIS is
        // 0x40 or higher, so replacing byte by byte cannot hit half a character.
        std::string path = folder + "\\" + name;
        for (char& c : path) {
            c = c == '/' ? '\\' : c;
        }
        return path;
    }

    // Assembles and starts the program; its globals are set afterwards.
    void StartProgram()
    {
        // A char8_t literal does not convert to std::string, so the UTF-8 bytes are copied across
        // one by one.
        const std::u8string source = kScenarioProgram;
        qcfasm::CAssembler assembler;
        qcfasm::CProgramWriter writer;
        ASSERT_TRUE(assembler.Assemble(std::string(source.begin(), source.end()), "s.qasm", writer));
        const std::vector<std::uint8_t> program = writer.Build();
        // The host names the program by its full path while the machine loads it, and by the bare
        // file name afterwards.
        host.codeName = WriteFile("code.qcf", program);
        const bool debugMode = host.debugMode;
        // The machine starts with debug mode off whatever the test chose; the choice is restored
        // after Init for the engine to read.
        host.debugMode = false;
        ryn3vm::CreateVM(0);
        ryn3vm::CTesselVM* vm = ryn3vm::GetCurrentMachine();
        // Accepts the program without binding libraries, since the tests enter the library
        // directly.
        vm->SetLibraryBinder([](ryn3vm::CProgramImage&) { return true; });
        ASSERT_TRUE(vm->Init(&host, &host));
        host.debugMode = debugMode;
        host.codeName = "code.qcf";
    }

    template <class T>
    void SetGlobal(const std::string& name, const T& value)
    {
        const int index = ryn3vm::FindGlobalIndex(name);
        ASSERT_GE(index, 0) << name;
        // Set receives the value's address, so the caller must spell out the type the slot stores,
        // as in std::int32_t{1} for gFlag.
        ASSERT_TRUE(ryn3vm::GetVMGlobal()->Set(index, &value));
    }

    // String globals get their pages when the program runs; a test that does not
    // run it gives the slot a page of its own.
    void SetGlobalString(const std::string& name, const std::string& text)
    {
        const int index = ryn3vm::FindGlobalIndex(name);
        ASSERT_GE(index, 0) << name;
        ryn3vm::CPageTable& pages = ryn3vm::GetCurrentMachine()->GetPageTable();
        ryn3vm::CVarListPage* global = pages.GetVarListPage(pages.GetGlobalPageNumber());
        ASSERT_NE(global, nullptr);
        // The slot is written directly, without the checks of Set, so the index is tested against
        // the slot count first.
        ASSERT_LT(index, global->GetSlotCount());
        global->GetSlots()[index] = pages.CreateStringPage(text);
    }

    // Valid between Create and Destroy; it dereferences the engine without a check.
    advengine::CADVEngine& Engine() { return *advengine::CADVEngine::Get(); }

    // The game folder as the engine writes it, without a closing backslash; EnginePath and the
    // host's folders add their own.
    std::string folder;
    vmtest::CVMTestHost host;
    CFakeDebugFile debugFile;
    bool giveDebugFile = true;
    std::vector<std::string> notices;
    std::string debugText;
    // One entry per start, holding program and arguments; an empty entry stands for the desktop's
    // handler.
    std::vector<std::vector<std::string>> editorStarts;

private:
    std::filesystem::path m_host;
    std::string m_oldBase;
};

}  // namespace scenariotest
