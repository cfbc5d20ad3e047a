/*
 * Carries out the numbered calls that scripts make for resume comments, global saves, save logs,
 * messages, timing and profiling. Two tables pair each number with a script name, a signature and
 * a handler; the dispatch functions at the end pass result, number and frame to their table, and
 * the handlers CallSystem and CallRyn3VM switch on that same number. Handlers take arguments from
 * the frame by position and wrap their answer in a ScriptValue. The one piece of shared state is
 * the host pointer, which has to be installed before the calls that depend on it can do more than
 * return false, 0, empty text or void.
 */
#include "vmlib/state/system_library.h"

#include <thread>

#include "base/debug_output.h"
#include "base/sjis_literal.h"
#include "base/string_util.h"
#include "base/user_notice.h"
#include "vm/library_table.h"
#include "vm/obj_type.h"
#include "vm/page_interfaces.h"
#include "vm/page_table.h"
#include "vm/profiler_hook.h"
#include "vm/program_image.h"
#include "vm/script_argument.h"
#include "vm/script_value.h"
#include "vmlib/state/global_save.h"
#include "vmlib/state/resume_file_store.h"
#include "vmlib/state/resume_state.h"

namespace ryn3vm {
namespace systemlibrary {
namespace {

// Borrowed pointer that both libraries read on each call, so the installer must replace or clear
// it before the host is destroyed. It is read and written without a lock.
ISystemLibraryHost* g_host = nullptr;

// These two names only label error reports; the names that scripts use stand in the function table
// below.
constexpr char kWriteCommentName[] = "system.ResumeWriteComment";
constexpr char kReadCommentName[] = "system.ResumeReadComment";

// Passes a failure on to the host. Without a host the text is dropped, so callers also return
// false and the script still learns that the call failed.
void InstructionError(const char* name, const std::string& text)
{
    if (g_host != nullptr) {
        g_host->ReportInstructionError(name, text);
    }
}

// Sizes the array to the texts and puts one text in each element's string page.
bool FillStringArray(IVMArray* array, const std::vector<std::string>& texts, const char* name)
{
    if (array == nullptr) {
        return false;
    }
    // An empty list frees the array instead of asking for zero elements, and counts as success.
    if (texts.empty()) {
        if (!array->Free()) {
            InstructionError(name, "配列ページの解放に失敗しました"_sj);
            return false;
        }
        return true;
    }
    // The array gets exactly one element per text: three texts give indexes 0 to 2. This has to
    // succeed before any element page is requested.
    if (!array->Alloc(static_cast<int>(texts.size()))) {
        InstructionError(name, "配列ページの確保に失敗しました"_sj);
        return false;
    }
    for (std::size_t i = 0; i < texts.size(); ++i) {
        IString* element = array->GetString(static_cast<int>(i));
        // Stopping here leaves the array at its new size, with the texts before index i already
        // set.
        if (element == nullptr) {
            InstructionError(name, "文字列ページの取得に失敗しました"_sj);
            return false;
        }
        element->SetText(texts[i].c_str());
    }
    return true;
}

// Collects the texts of the script array in argument 2 and hands them over with key (argument 0)
// and file name (argument 1). A missing store or array gives false without an error report; an
// empty array passes on an empty list.
bool WriteComments(const CCallFrame& frame)
{
    CResumeFileStore* store = g_host != nullptr ? g_host->GetResumeFileStore() : nullptr;
    IVMArray* array = frame.Array(2);
    if (store == nullptr || array == nullptr) {
        return false;
    }
    // All texts are copied before the file is touched, so one unreadable element ends the call
    // with the resume file unchanged.
    std::vector<std::string> texts;
    for (int i = 0; i < array->GetCount(); ++i) {
        IString* element = array->GetString(i);
        if (element == nullptr || element->GetText() == nullptr) {
            InstructionError(kWriteCommentName, "文字列ページの取得に失敗しました"_sj);
            return false;
        }
        texts.emplace_back(element->GetText());
    }
    return WriteResumeComments(*store, frame.String(0), frame.String(1), texts);
}

// Reads the texts into a local list first and then moves them into the script's array through
// FillStringArray.
bool ReadComments(const CCallFrame& frame)
{
    CResumeFileStore* store = g_host != nullptr ? g_host->GetResumeFileStore() : nullptr;
    IVMArray* array = frame.Array(2);
    if (store == nullptr || array == nullptr) {
        return false;
    }
    std::vector<std::string> texts;
    const bool read = ReadResumeComments(*store, frame.String(0), frame.String(1), texts);
    // The old contents are freed even when reading failed, so the script never mistakes leftover
    // elements for comments of this file. The read result is only looked at afterwards.
    if (!array->Free()) {
        InstructionError(kReadCommentName, "配列ページの解放に失敗しました"_sj);
        return false;
    }
    return read && FillStringArray(array, texts, kReadCommentName);
}

// Shared body of GlobalSave and GlobalLoad, which take the same four arguments: key, file name,
// group and a reference that receives the count.
bool GlobalSaveOrLoad(const CCallFrame& frame, bool load)
{
    CPageTable* table = g_host != nullptr ? g_host->GetPageTable() : nullptr;
    CPackedFile* packed = g_host != nullptr ? g_host->GetPackedFile() : nullptr;
    const std::string group = frame.String(2);
    int count = 0;
    bool ok = false;
    // Both the page table and the packed file are needed, and an empty group name is refused
    // before either is used; ok then stays false and count 0.
    if (table != nullptr && packed != nullptr && !group.empty()) {
        const std::string key = frame.String(0);
        const std::string file = frame.String(1);
        ok = load ? CGlobalLoader(*table, *packed).LoadGroup(key, file, group, count)
                  : CGlobalSaver(*table, *packed).SaveGroup(key, file, group, count);
    }
    const ScriptArgument* countArgument = frame.At(3);
    // The count is written back whether or not the operation succeeded, so after a refused call
    // the script reads 0. An absent argument or one of another type is passed over, and the return
    // value is unaffected.
    if (countArgument != nullptr && countArgument->GetType() == typecode::kRefInt) {
        if (std::int32_t* slot = countArgument->GetRefInt()) {
            *slot = count;
        }
    }
    return ok;
}

ScriptValue Text(const std::string& text)
{
    return ScriptValue::MakeString(text);
}

ScriptValue Void()
{
    return ScriptValue::MakeTyped(typecode::kVoid);
}

// The window's messages, then in development mode the profiler keys: held while
// profiling is off, they start a measurement that they own; let go, they stop only
// that one, never one that the program started.
void PumpMessages(ISystemLibraryHost& host)
{
    // The order matters: messages are pumped in every mode, and once the pump reports the window
    // gone, neither the mode nor the keys are asked for.
    if (!host.PumpWindowMessages() || !host.IsDebugMode()) {
        return;
    }
    const bool held = host.IsProfilerKeyHeld();
    // Example: keys held with profiling off start a kByKeys run; later calls with the keys still
    // down change nothing; the first call after release stops it. A kByProgram run fails the mode
    // test and goes on.
    if (!host.IsProfiling()) {
        if (held) {
            host.StartProfiling(profilemode::kByKeys);
        }
    } else if (!held && host.GetProfilingMode() == profilemode::kByKeys) {
        host.StopProfiling();
    }
}

// Handler for all rows of the "system" table. The case numbers must match the numbers in
// kSystemFunctions, and the argument positions must match the order in the signature texts there.
ScriptValue CallSystem(const CCallFrame& frame)
{
    const int function = frame.Function();
    ISystemLibraryHost* host = g_host;
    switch (function) {
        case 0:
            frame.String(0);
            frame.String(1);
            return ScriptValue::MakeBool(false);
        case 1:
            return Void();
        case 2:
            if (host != nullptr) {
                PumpMessages(*host);
            }
            return Void();
        case 3:
            frame.Int(0);
            if (host != nullptr) {
                host->Exit();
            }
            return Void();
        case 4:
            if (host != nullptr) {
                host->Reset();
            }
            return Void();
        case 5:
            return ScriptValue::MakeBool(host != nullptr && host->IsDebugMode());
        case 6:
            return ScriptValue::MakeBool(WriteComments(frame));
        case 7:
            return ScriptValue::MakeBool(ReadComments(frame));
        case 8:
        case 9:
            return ScriptValue::MakeBool(GlobalSaveOrLoad(frame, function == 9));
        case 10:
        case 11:
        case 12: {
            // The three file operations share this lookup, so without a store each of them answers
            // false before reading its arguments.
            CResumeFileStore* store = host != nullptr ? host->GetResumeFileStore() : nullptr;
            if (store == nullptr) {
                return ScriptValue::MakeBool(false);
            }
            if (function == 10) {
                return ScriptValue::MakeBool(store->Exists(frame.String(0)));
            }
            if (function == 11) {
                return ScriptValue::MakeBool(store->Delete(frame.String(0)));
            }
            // The destination comes first and the source second, as in the script signature.
            return ScriptValue::MakeBool(CopyResumeFile(*store, frame.String(0), frame.String(1)));
        }
        case 13: {
            const std::int32_t milliseconds = frame.Int(0);
            // Zero gives up the rest of the time slice, a positive value blocks the calling thread
            // for at least that long, and a negative one returns at once.
            if (milliseconds == 0) {
                std::this_thread::yield();
            } else if (milliseconds > 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
            }
            return Void();
        }
        case 14:
        case 15: {
            std::string text = frame.String(0);
            if (function == 15) {
                text += "\n";
            }
            // Only the debug output depends on the mode; the text is returned either way.
            // OutputLine("abc") therefore yields "abc" with a line feed at its end even outside
            // development mode.
            if (host != nullptr && host->IsDebugMode()) {
                common::DebugOutput(text);
            }
            return Text(text);
        }
        case 16: {
            const std::string text = frame.String(0);
            // Goes straight to the user notice, so unlike IgnorableError this message appears
            // without a host too.
            usernotice::Error(text);
            return Text(text);
        }
        case 17:
            // Scripts see only 1 or 0: an answer of 1 stays 1 and any other answer becomes 0.
            return ScriptValue::MakeInt(usernotice::ErrorOkCancel(frame.String(0)) == 1 ? 1 : 0);
        case 18: {
            const std::string text = frame.String(0);
            if (host != nullptr) {
                // The developer's choice in the dialog is not passed to the script, which gets its
                // own text back.
                host->ReportIgnorableError(text);
            }
            return Text(text);
        }
        case 19:
            if (host != nullptr) {
                host->OpenWeb(frame.String(0));
            }
            return Void();
        case 20:
            return Text(host != nullptr ? host->GetSaveFolder() : std::string());
        case 21:
            return Text(host != nullptr ? host->GetGameName() : std::string());
        case 22: {
            std::uint32_t milliseconds = 0;
            if (host == nullptr || !host->GetMilliseconds(milliseconds)) {
                // Sets the value again because a failed clock call may have written to it, so the
                // script gets a plain 0.
                milliseconds = 0;
            }
            // The unsigned count is reinterpreted as a signed script integer: 2147483647 stays as
            // it is, and the next millisecond reads as -2147483648. That point is reached after
            // about 24.8 days of counting.
            return ScriptValue::MakeInt(static_cast<std::int32_t>(milliseconds));
        }
        case 23:
            return Text(host != nullptr ? host->GetFrameFunctionName(frame.Int(0)) : std::string());
        case 24: {
            CPageTable* table = host != nullptr ? host->GetPageTable() : nullptr;
            const CProgramImage* program = table != nullptr ? table->GetProgram() : nullptr;
            // Without a host, page table or program the answer is false, the same as for an
            // unknown name.
            return ScriptValue::MakeBool(program != nullptr &&
                                         program->FindFunction(frame.String(0)) != nullptr);
        }
        default:
            return ScriptValue::MakeNone();
    }
}

// Handler for all rows of the "Ryn3VM" table, with numbers of its own: 0 here is GetFunctionNames,
// while 0 in CallSystem is another function.
ScriptValue CallRyn3VM(const CCallFrame& frame)
{
    const int function = frame.Function();
    ISystemLibraryHost* host = g_host;
    CPageTable* table = host != nullptr ? host->GetPageTable() : nullptr;
    switch (function) {
        case 0: {
            const CProgramImage* program = table != nullptr ? table->GetProgram() : nullptr;
            IVMArray* array = frame.Array(0);
            if (program == nullptr || array == nullptr) {
                return ScriptValue::MakeBool(false);
            }
            return ScriptValue::MakeBool(FillStringArray(array, GetPlainFunctionNames(*program), "Ryn3VM"));
        }
        case 1:
            // The kByProgram mode is what keeps PumpMessages from ending this measurement when the
            // profiler keys are up.
            return ScriptValue::MakeBool(host != nullptr && host->StartProfiling(profilemode::kByProgram));
        case 2:
            // Stops a running measurement whatever its mode, including one begun by the keys. If
            // those are still held, the next PumpMessages call in development mode starts a new
            // one.
            return ScriptValue::MakeBool(host != nullptr && host->StopProfiling());
        case 3:
        case 4: {
            CPackedFile* packed = host != nullptr ? host->GetPackedFile() : nullptr;
            if (packed == nullptr) {
                return ScriptValue::MakeBool(false);
            }
            const std::string key = frame.String(0);
            const std::string file = frame.String(1);
            if (function == 3) {
                return ScriptValue::MakeBool(WriteSaveLog(*packed, key, file, frame.String(2)));
            }
            std::string log;
            // The log is read into a local string, so a failed read leaves the script's own text
            // unchanged.
            if (!ReadSaveLog(*packed, key, file, log)) {
                return ScriptValue::MakeBool(false);
            }
            const ScriptArgument* output = frame.At(2);
            // Success reports that the log was read; with no string page to receive it, the answer
            // is still true.
            if (IString* text = output != nullptr ? output->GetStringPage() : nullptr) {
                text->SetText(log.c_str());
            }
            return ScriptValue::MakeBool(true);
        }
        case 5:
            return ScriptValue::MakeInt(table != nullptr ? table->GetPageCount() : 0);
        case 6:
            return ScriptValue::MakeInt(table != nullptr ? table->GetTotalBytes() : 0);
        default:
            return ScriptValue::MakeNone();
    }
}

// A new function needs a row here and a case with the same number in CallSystem, since every row
// shares that handler.
const SLibraryFunction kSystemFunctions[] = {
    {0, "ResumeSave", "bool ResumeSave(string key, string fileName, ref int result)", &CallSystem},
    {1, "ResumeLoad", "void ResumeLoad(string key, string fileName)", &CallSystem},
    {2, "PumpMessages", "void PumpMessages()", &CallSystem},
    {3, "Exit", "void Exit(int code)", &CallSystem},
    {4, "Reset", "void Reset()", &CallSystem},
    {5, "IsDebugMode", "bool IsDebugMode()", &CallSystem},
    {6, "WriteResumeComments",
     "bool WriteResumeComments(string key, string fileName, array<string> comments)", &CallSystem},
    {7, "ReadResumeComments", "bool ReadResumeComments(string key, string fileName, array<string> comments)",
     &CallSystem},
    {8, "GlobalSave", "bool GlobalSave(string key, string fileName, string group, ref int count)",
     &CallSystem},
    {9, "GlobalLoad", "bool GlobalLoad(string key, string fileName, string group, ref int count)",
     &CallSystem},
    {10, "ExistsResumeFile", "bool ExistsResumeFile(string name)", &CallSystem},
    {11, "DeleteResumeFile", "bool DeleteResumeFile(string name)", &CallSystem},
    {12, "CopyResumeFile", "bool CopyResumeFile(string destination, string source)", &CallSystem},
    {13, "Sleep", "void Sleep(int milliseconds)", &CallSystem},
    {14, "Output", "string Output(string text)", &CallSystem},
    {15, "OutputLine", "string OutputLine(string text)", &CallSystem},
    {16, "Error", "string Error(string text)", &CallSystem},
    {17, "ErrorOkCancel", "int ErrorOkCancel(string text)", &CallSystem},
    {18, "IgnorableError", "string IgnorableError(string text)", &CallSystem},
    {19, "OpenWeb", "void OpenWeb(string address)", &CallSystem},
    {20, "GetSaveFolderName", "string GetSaveFolderName()", &CallSystem},
    {21, "GetGameName", "string GetGameName()", &CallSystem},
    {22, "GetTime", "int GetTime()", &CallSystem},
    {23, "GetFuncStackName", "string GetFuncStackName(int depth)", &CallSystem},
    {24, "ExistFunc", "bool ExistFunc(string name)", &CallSystem},
};
// Objects at namespace scope are constructed in the order they are written in a file, so the table
// has to stand above the handlers object that is given it. The same holds for the second pair
// below.
const CLibraryTable kSystemTable("system", kSystemFunctions);
const CDirectHandlers kSystemDirect(&SystemDispatch, kSystemTable);

const SLibraryFunction kRyn3VMFunctions[] = {
    {0, "GetFunctionNames", "bool GetFunctionNames(array<string> names)", &CallRyn3VM},
    {1, "StartProfiling", "bool StartProfiling()", &CallRyn3VM},
    {2, "StopProfiling", "bool StopProfiling()", &CallRyn3VM},
    {3, "WriteSaveLog", "bool WriteSaveLog(string key, string fileName, string text)", &CallRyn3VM},
    {4, "ReadSaveLog", "bool ReadSaveLog(string key, string fileName, ref string text)", &CallRyn3VM},
    {5, "GetPageCount", "int GetPageCount()", &CallRyn3VM},
    {6, "GetPageBytes", "int GetPageBytes()", &CallRyn3VM},
};
const CLibraryTable kRyn3VMTable("Ryn3VM", kRyn3VMFunctions);
const CDirectHandlers kRyn3VMDirect(&Ryn3VMDispatch, kRyn3VMTable);

}  // namespace
}  // namespace systemlibrary

const CLibraryTable& SystemLibrary()
{
    return systemlibrary::kSystemTable;
}

const CLibraryTable& Ryn3VMLibrary()
{
    return systemlibrary::kRyn3VMTable;
}

void SetSystemLibraryHost(ISystemLibraryHost* host)
{
    systemlibrary::g_host = host;
}

ISystemLibraryHost* GetSystemLibraryHost()
{
    return systemlibrary::g_host;
}

// Walks each name byte by byte and drops those containing '@', which marks a method, as well as
// empty names. The rest keep the program's order.
std::vector<std::string> GetPlainFunctionNames(const CProgramImage& program)
{
    std::vector<std::string> names;
    for (const FunctionDesc& function : program.GetFunctions()) {
        const std::string& name = function.name;
        bool method = false;
        for (std::size_t i = 0; i < name.size(); ++i) {
            // In Shift-JIS the second byte of a character can be 0x40, the code of '@'. For the
            // bytes 0x83 0x40 the lead byte makes the loop step over 0x40, so the name stays
            // plain. A lead byte at the very end only moves i past the size, and the loop ends
            // without reading further.
            if (common::IsSJISLeadByte(static_cast<unsigned char>(name[i]))) {
                ++i;
            } else if (name[i] == '@') {
                method = true;
                break;
            }
        }
        if (!name.empty() && !method) {
            names.push_back(name);
        }
    }
    return names;
}

// Plain function of the shape that CDirectHandlers is given; it forwards to the table, whose rows
// name CallSystem as the handler.
ScriptValue* SystemDispatch(ScriptValue* result, int function, std::vector<ScriptArgument>* frame)
{
    return systemlibrary::kSystemTable.Dispatch(result, function, frame);
}

ScriptValue* Ryn3VMDispatch(ScriptValue* result, int function, std::vector<ScriptArgument>* frame)
{
    return systemlibrary::kRyn3VMTable.Dispatch(result, function, frame);
}

}  // namespace ryn3vm
