// A scratch base folder whose save root holds the log folder, and a main system
// that answers the paths and, when asked to, the log of a log-viewer plug-in.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "base/debug_output.h"
#include "base/file.h"
#include "base/output_log.h"
#include "debugtools/dp_log.h"
#include "debugtools/dp_log_viewer.h"
#include "platform/host_fs.h"
#include "vm/main_system_interfaces.h"
#include "vm/obj_type.h"
#include "vm/page_table.h"
#include "vm/script_argument.h"
#include "vm/script_value.h"

namespace debugtoolstest {

// All three folders are the same string, and the pointers handed out last only until root is
// changed.
class CPaths : public IRynxPath {
public:
    const char* GetBaseFolder() override { return root.c_str(); }
    const char* GetGameFolder() override { return root.c_str(); }
    const char* GetSaveRoot() override { return root.c_str(); }
    std::string root;
};

// Swaps process-wide state, namely the base folder, the interface provider and the output log, so
// tests built on it cannot run side by side in one process. A derived class that overrides SetUp
// or TearDown has to call these.
class LogFolderTest : public testing::Test {
protected:
    void SetUp() override
    {
        host_ =
            std::filesystem::temp_directory_path() / ("veyra-log-" + std::to_string(std::random_device{}()));
        std::filesystem::create_directories(host_);
        ASSERT_TRUE(platform::ToEnginePath(host_.string(), engine_));
        oldBase_ = filesystem::GetBaseFolder();
        filesystem::SetBaseFolder(engine_);
        paths_.root = engine_ + "\\";
        // The provider captures this fixture, so TearDown must remove it before the fixture dies.
        // It looks at plugin_ on each request, which lets a test call MakePlugin after SetUp.
        common::SetInterfaceProvider([this](const common::InterfaceId& id) -> void* {
            if (id == IID_IRynxPath) {
                // The cast matters because the caller gets a bare void* and will treat it as the
                // interface.
                return static_cast<IRynxPath*>(&paths_);
            }
            if (id == IID_IOutputLog && plugin_) {
                return plugin_->GetInterface(id);
            }
            return nullptr;
        });
        dplogviewer::ResetLogFolder();
        OutputLogRelease();
    }

    void TearDown() override
    {
        // The log is released while the plug-in and its provider are still in place; only then
        // does the fixture drop its own hold.
        OutputLogRelease();
        plugin_.Reset();
        common::SetInterfaceProvider(nullptr);
        dplogviewer::ResetLogFolder();
        filesystem::SetBaseFolder(oldBase_);
        // With an error code, a failed removal does not throw out of TearDown.
        std::error_code ignored;
        std::filesystem::remove_all(host_, ignored);
    }

    // Replaces any earlier content. The stream is a temporary, so the file is closed before this
    // returns and can be read at once.
    void Write(const std::string& relative, const std::string& bytes)
    {
        const std::filesystem::path path = host_ / relative;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }

    // The bytes of a file below the scratch folder; "<missing>" when there is none.
    std::string Read(const std::string& relative) const
    {
        std::ifstream in(host_ / relative, std::ios::binary);
        if (!in) {
            return "<missing>";
        }
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    void MakePlugin(dplogviewer::CDPLogViewer::BlockSender sender = {})
    {
        plugin_.Reset(new dplogviewer::CDPLogViewer(std::move(sender)));
    }

    std::filesystem::path host_;
    std::string engine_;
    CPaths paths_;
    common::CInterfacePtr<dplogviewer::CDPLogViewer> plugin_;

private:
    std::string oldBase_;
};

// One argument of a library call as the machine pops it.
struct SArg {
    // Implicit constructors let one argument list mix numbers and texts, as in {7, "a"}. The text
    // pointer must not be null, since a std::string is built from it.
    SArg(int v) : kind(ryn3vm::typecode::kInt), number(v) {}
    SArg(const char* t) : kind(ryn3vm::typecode::kString), text(t) {}
    int kind;
    int number = 0;
    std::string text;
};

using Dispatcher = ryn3vm::ScriptValue* (*)(ryn3vm::ScriptValue*, int, std::vector<ryn3vm::ScriptArgument>*);

// Makes its page table the current one for its lifetime. The destructor sets null and not the
// previous table, so callers must not be nested, and a copy would clear the table too early.
class CLibraryCaller {
public:
    explicit CLibraryCaller(Dispatcher dispatch) : dispatch_(dispatch)
    {
        ryn3vm::SetCurrentPageTable(&table_);
    }
    ~CLibraryCaller() { ryn3vm::SetCurrentPageTable(nullptr); }
    CLibraryCaller(const CLibraryCaller&) = delete;
    CLibraryCaller& operator=(const CLibraryCaller&) = delete;

    ryn3vm::ScriptValue Call(int function, const std::vector<SArg>& args)
    {
        std::vector<ryn3vm::ScriptArgument> frame(args.size());
        for (std::size_t i = 0; i < args.size(); ++i) {
            frame[i].descriptor = ryn3vm::CObjType(args[i].kind);
            if (args[i].kind == ryn3vm::typecode::kString) {
                // A text travels as the number of a new page, an integer as its raw 32 bits, so -1
                // becomes 0xFFFFFFFF. The pages belong to table_, so a page number in the result
                // means something only while this caller lives.
                frame[i].page = table_.CreateStringPage(args[i].text);
            } else {
                frame[i].value = static_cast<std::uint32_t>(args[i].number);
            }
        }
        ryn3vm::ScriptValue result;
        dispatch_(&result, function, &frame);
        return result;
    }

private:
    Dispatcher dispatch_;
    ryn3vm::CPageTable table_{nullptr, nullptr};
};

}  // namespace debugtoolstest
