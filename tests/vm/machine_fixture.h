// A machine over an assembled program in a temporary folder, with the test host as
// its main system, a "Test" library that records what the program hands it, and
// every error report and notice kept instead of shown.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "base/file.h"
#include "base/user_notice.h"
#include "platform/host_fs.h"
#include "platform/message_box.h"
#include "qcfasm/assembler.h"
#include "qcfasm/program_writer.h"
#include "support/vm_test_host.h"
#include "vm/engine_callbacks.h"
#include "vm/page_table.h"
#include "vm/script_argument.h"
#include "vm/script_value.h"
#include "vm/tessel_vm.h"

namespace vmtest {

// Libraries every test program declares. "system" functions 0 and 1 are the resume
// save and load that the machine runs itself; 2 is the per-frame pump.
inline constexpr char8_t kLibraries[] =
    u8R"qasm(
.library system
    .function void ResumeSave()
    .function void ResumeLoad()
    .function bool Pump()
.end
.library Test
    .function void Record(int value)
    .function void RecordText(string text)
    .function void Complain(string text)
    .function int MakeObject()
    .function int Fail()
    .function float CallSpeedRate()
    .function void SendMessage(int number)
    .function void ComplainAbout(int value)
    .function int Nest(int depth, float half)
    .function bool Refs(ref int count, ref float scale, ref bool flag)
    .function int Texts(ref string self, string text)
    .function void RecordTenths(float value)
.end
.struct Thing
    .member int x
.end
)qasm";

class MachineTest : public testing::Test {
public:
    // The "Pure" library, bound when a program declares it: handlers that never reach
    // the machine (Larger(int, int), Half(float), Note(int, float), Nothing()); Note
    // records into the running test's records.
    static ryn3vm::ScriptValue* PureDispatch(ryn3vm::ScriptValue* result, int function,
                                             std::vector<ryn3vm::ScriptArgument>* frame);
    static void RecordFromLibrary(std::int32_t value);

protected:
    void SetUp() override;
    void TearDown() override;

    // Assembles kLibraries, `.callbacks` unless the source brings its own, and the source.
    void Assemble(const std::u8string& source, bool withCallbacks = true);
    void Write(const qcfasm::CProgramWriter& writer);
    // Makes the machine in the holder and runs its Init.
    bool Start();
    bool StartAndRun();

    std::vector<std::string> Errors() const { return errors; }

    static ryn3vm::ScriptValue* TestDispatch(ryn3vm::ScriptValue* result, int function,
                                             std::vector<ryn3vm::ScriptArgument>* frame);
    static ryn3vm::ScriptValue* SystemDispatch(ryn3vm::ScriptValue* result, int function,
                                               std::vector<ryn3vm::ScriptArgument>* frame);

    std::filesystem::path hostFolder;
    std::string folder;
    CVMTestHost host;
    ryn3vm::CTesselVM* vm = nullptr;

    // Reports: the text, the call stack shown with it.
    std::vector<std::string> errors;
    std::vector<std::vector<std::string>> callStacks;
    int presenterAnswer = 1;
    bool tickSkip = false;
    std::vector<std::string> notices;
    int noticeAnswer = platform::kMessageBoxOk;

    // What the program handed the "Test" library.
    std::vector<std::int32_t> records;
    std::vector<std::string> texts;
    std::vector<float> speedRates;

private:
    std::string m_oldBase;
};

}  // namespace vmtest
