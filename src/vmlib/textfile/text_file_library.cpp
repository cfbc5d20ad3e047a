/*
 * Gives scripts access to text files. A script call enters at TextFileDispatch, which passes the
 * function number to the table; the chosen handler unpacks the arguments and calls the one manager
 * held in g_manager. The manager resolves every path before it opens or creates a file, and keeps
 * open files in two maps, writers and readers. Both maps draw their handles from one id pool, so
 * an open handle belongs to a writer or to a reader. CreateTextFileManager has to run first: until
 * then the handlers answer false or -1.
 */
#include "vmlib/textfile/text_file_library.h"

#include <cstring>

#include "base/program_folders.h"
#include "base/string_util.h"
#include "vm/library_table.h"
#include "vm/script_value.h"
#include "vmlib/savedata/save_data.h"

namespace textfile {

namespace textfilelibrary {
namespace {

using ryn3vm::CCallFrame;
using ryn3vm::ScriptValue;

// Null before CreateTextFileManager and after DestroyTextFileManager, which is why the handlers
// test it before each use.
std::unique_ptr<CTextFileManager> g_manager;

// A whole-file read makes one buffer of the file's size; no text file of a
// game comes near this.
constexpr uint32_t kMaxWholeTextSize = 256u * 1024 * 1024;

// A text ends at its first 0 byte, as the program's strings do.
std::string UpToZero(const std::vector<char>& bytes)
{
    // data() of an empty vector may be null, so strnlen must not see it.
    if (bytes.empty()) {
        return std::string();
    }
    // The bytes come from a file and need not hold a terminator, so the search is bounded by the
    // buffer: "ab", 0, "cd" gives "ab", and "abc" without a zero gives all three bytes.
    return std::string(bytes.data(), strnlen(bytes.data(), bytes.size()));
}

// Seeks to the start first, so the result does not depend on how far ReadLine has come on the same
// file. The text is assigned only once every byte has been read, so a failure leaves it as it was.
bool ReadFromStart(filesystem::CFile& file, std::string& text)
{
    const uint32_t size = file.GetSize();
    // An empty file is a success with an empty text, not a failure.
    if (size == 0) {
        text.clear();
        return true;
    }
    // Tested before the buffer is made, so an oversized file costs no allocation.
    if (size > kMaxWholeTextSize) {
        return false;
    }
    std::vector<char> bytes(size);
    if (!file.Seek(0) || !file.Read(bytes.data(), size)) {
        return false;
    }
    text = UpToZero(bytes);
    return true;
}

}  // namespace
}  // namespace textfilelibrary

bool ResolveProgramPath(const std::string& path, std::string& resolved)
{
    return filesystem::IsProgramPathSafe(path, savedata::g_SaveFolderPath, resolved);
}

// Copies the text into a converted buffer and writes that in one call. For example "a\nb" goes out
// as the four bytes a, CR, LF, b, while "a\r\nb" stays as it is. A lone CR is kept and gets no LF.
bool CTextFileWriter::Write(const std::string& text)
{
    // Returns before the flag is touched: a CR that ended the write before still pairs with an LF
    // that starts the next one.
    if (text.empty()) {
        return true;
    }
    std::string out;
    // Room for one added CR per eight bytes, so 800 bytes reserve 900; a text with more line ends
    // just makes the string grow.
    out.reserve(text.size() + text.size() / 8);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // The second byte of a Shift_JIS pair is copied along with its lead byte, so it is neither
        // tested as a control character nor taken for another lead byte. A lead byte that ends the
        // text goes out alone.
        if (common::IsSJISLeadByte(c)) {
            out += c;
            if (i + 1 < text.size()) {
                out += text[++i];
            }
            lastWasCarriageReturn = false;
        } else if (c == '\r') {
            out += c;
            lastWasCarriageReturn = true;
        } else if (c == '\n') {
            if (!lastWasCarriageReturn) {
                out += '\r';
            }
            out += c;
            // Cleared after an LF too, so "\n\n" becomes two full CR LF pairs.
            lastWasCarriageReturn = false;
        } else {
            out += c;
            lastWasCarriageReturn = false;
        }
    }
    return file.Write(out.data(), static_cast<uint32_t>(out.size()));
}

CTextFileManager::CTextFileManager(int32_t handleCount) : ids_(0, handleCount) {}

// Answers whether the file itself closed; for a writer that is the step that puts the new file in
// place. The entry and the handle are given up even when it fails, so there is no second try. An
// unknown handle gives false.
bool CTextFileManager::Close(int32_t handle)
{
    bool closed = false;
    if (auto writer = writers_.find(handle); writer != writers_.end()) {
        writer->second->lastWasCarriageReturn = false;
        closed = writer->second->file.Close();
        writers_.erase(writer);
    } else if (auto reader = readers_.find(handle); reader != readers_.end()) {
        closed = reader->second->file.Close();
        readers_.erase(reader);
    }
    ids_.Free(handle);
    return closed;
}

// Uses a local writer and no handle, so it works even when the pool is used up, and the text gets
// the same line-end conversion as the piecewise writes.
bool CTextFileManager::WriteWhole(const std::string& path, const std::string& text)
{
    std::string resolved;
    if (!ResolveProgramPath(path, resolved)) {
        return false;
    }
    CTextFileWriter writer;
    if (!writer.file.Create(resolved)) {
        return false;
    }
    // A failed write keeps the half-written file from taking the old one's place.
    return writer.Write(text) && writer.file.Close();
}

int32_t CTextFileManager::OpenWrite(const std::string& path)
{
    std::string resolved;
    if (!ResolveProgramPath(path, resolved)) {
        return -1;
    }
    // The handle comes first: with none free the file is left as it was.
    const int32_t handle = ids_.Allocate();
    if (handle < 0) {
        return -1;
    }
    auto writer = std::make_unique<CTextFileWriter>();
    if (!writer->file.Create(resolved)) {
        // Returned to the pool, or each failed create would use up one handle for good.
        ids_.Free(handle);
        return -1;
    }
    writers_[handle] = std::move(writer);
    return handle;
}

// Only writers are searched, so a reader's handle fails just like an unknown one.
bool CTextFileManager::Write(int32_t handle, const std::string& text)
{
    const auto writer = writers_.find(handle);
    return writer != writers_.end() && writer->second->Write(text);
}

bool CTextFileManager::ReadWhole(const std::string& path, std::string& text)
{
    std::string resolved;
    filesystem::CFile file;
    if (!ResolveProgramPath(path, resolved) || !file.Open(resolved)) {
        return false;
    }
    return textfilelibrary::ReadFromStart(file, text);
}

// Opening for reading changes nothing on disk, so the file can come before the handle here; a
// failed open then has no handle to give back.
int32_t CTextFileManager::OpenRead(const std::string& path)
{
    std::string resolved;
    if (!ResolveProgramPath(path, resolved)) {
        return -1;
    }
    auto reader = std::make_unique<CTextFileReader>();
    if (!reader->file.Open(resolved)) {
        return -1;
    }
    const int32_t handle = ids_.Allocate();
    if (handle < 0) {
        return -1;
    }
    readers_[handle] = std::move(reader);
    return handle;
}

bool CTextFileManager::ReadAll(int32_t handle, std::string& text)
{
    const auto reader = readers_.find(handle);
    return reader != readers_.end() && textfilelibrary::ReadFromStart(reader->second->file, text);
}

// Collects bytes up to the next LF, which is consumed but not returned. "ab\r\ncd" gives "ab",
// then "cd", as a last line needs no LF. At the end of the file the answer is still true with an
// empty line, so callers need IsEnd to tell the end from a blank line.
bool CTextFileManager::ReadLine(int32_t handle, std::string& line)
{
    const auto reader = readers_.find(handle);
    if (reader == readers_.end()) {
        return false;
    }
    filesystem::CFile& file = reader->second->file;
    std::vector<char> bytes;
    while (file.GetPosition() < file.GetSize()) {
        char c = 0;
        if (!file.Read(&c, 1)) {
            return false;
        }
        // Testing single bytes is enough: second bytes of Shift_JIS characters start at 0x40, so
        // CR and LF are never half of a character.
        if (c == '\n') {
            break;
        }
        if (c != '\r') {
            bytes.push_back(c);
        }
    }
    // A zero byte cuts the line short, but the position is already past the LF, so the next call
    // starts on the next line.
    line = textfilelibrary::UpToZero(bytes);
    return true;
}

// Also false for a handle that is not a reader's, so false alone does not prove that there is more
// to read.
bool CTextFileManager::IsEnd(int32_t handle)
{
    const auto reader = readers_.find(handle);
    if (reader == readers_.end()) {
        return false;
    }
    const filesystem::CFile& file = reader->second->file;
    return !file.IsOpen() || file.GetPosition() >= file.GetSize();
}

bool CreateTextFileManager()
{
    // Drops the old manager and its open files before the new one is made; the assignment alone
    // would do it afterwards.
    DestroyTextFileManager();
    textfilelibrary::g_manager = std::make_unique<CTextFileManager>();
    return true;
}

void DestroyTextFileManager()
{
    textfilelibrary::g_manager.reset();
}

CTextFileManager* GetTextFileManager()
{
    return textfilelibrary::g_manager.get();
}

namespace textfilelibrary {
namespace {

ScriptValue Close(const CCallFrame& call)
{
    return ScriptValue::MakeBool(g_manager && g_manager->Close(call.Int(0)));
}

ScriptValue WriteWhole(const CCallFrame& call)
{
    return ScriptValue::MakeBool(g_manager && g_manager->WriteWhole(call.String(0), call.String(1)));
}

// Without a manager the answer is -1, the same as for a failed open, so a script needs one test
// only.
ScriptValue OpenWrite(const CCallFrame& call)
{
    return ScriptValue::MakeInt(g_manager ? g_manager->OpenWrite(call.String(0)) : -1);
}

ScriptValue Write(const CCallFrame& call)
{
    return ScriptValue::MakeBool(g_manager && g_manager->Write(call.Int(0), call.String(1)));
}

// The added CR LF passes through the writer unchanged, and an empty text still writes a line end
// of two bytes.
ScriptValue WriteLine(const CCallFrame& call)
{
    return ScriptValue::MakeBool(g_manager && g_manager->Write(call.Int(0), call.String(1) + "\r\n"));
}

// The program's variable changes only on success.
template <class Read>
ScriptValue IntoString(const CCallFrame& call, Read read)
{
    // The reader is called only when the manager exists, so the lambdas below may use g_manager
    // untested. All three functions that come through here have their ref string as argument 1.
    std::string text;
    if (!g_manager || !read(text)) {
        return ScriptValue::MakeBool(false);
    }
    return ScriptValue::MakeBool(call.SetString(1, text));
}

ScriptValue ReadWhole(const CCallFrame& call)
{
    return IntoString(call, [&](std::string& text) { return g_manager->ReadWhole(call.String(0), text); });
}

ScriptValue OpenRead(const CCallFrame& call)
{
    return ScriptValue::MakeInt(g_manager ? g_manager->OpenRead(call.String(0)) : -1);
}

ScriptValue ReadAll(const CCallFrame& call)
{
    return IntoString(call, [&](std::string& text) { return g_manager->ReadAll(call.Int(0), text); });
}

ScriptValue ReadLine(const CCallFrame& call)
{
    return IntoString(call, [&](std::string& text) { return g_manager->ReadLine(call.Int(0), text); });
}

ScriptValue IsEnd(const CCallFrame& call)
{
    return ScriptValue::MakeBool(g_manager && g_manager->IsEnd(call.Int(0)));
}

// Script names and handler names differ: "Write" is the whole-file call, "WriteText" the one by
// handle. The argument order in each declaration has to match the indexes its handler reads.
const ryn3vm::SLibraryFunction kFunctions[] = {
    {0, "Close", "bool Close(int handle)", &Close},
    {1, "Write", "bool Write(string path, string text)", &WriteWhole},
    {2, "OpenWrite", "int OpenWrite(string path)", &OpenWrite},
    {3, "WriteText", "bool WriteText(int handle, string text)", &Write},
    {4, "WriteLine", "bool WriteLine(int handle, string text)", &WriteLine},
    {5, "Read", "bool Read(string path, ref string text)", &ReadWhole},
    {6, "OpenRead", "int OpenRead(string path)", &OpenRead},
    {7, "ReadAll", "bool ReadAll(int handle, ref string text)", &ReadAll},
    {8, "ReadLine", "bool ReadLine(int handle, ref string line)", &ReadLine},
    {9, "IsEnd", "bool IsEnd(int handle)", &IsEnd},
};

// Must stay above kDirect, which is built from it: objects in one source file are initialized in
// the order of their definitions.
const ryn3vm::CLibraryTable kTable("TextFile", kFunctions);
const ryn3vm::CDirectHandlers kDirect(&TextFileDispatch, kTable);

}  // namespace
}  // namespace textfilelibrary

const ryn3vm::CLibraryTable& TextFileLibrary()
{
    return textfilelibrary::kTable;
}

ryn3vm::ScriptValue* TextFileDispatch(ryn3vm::ScriptValue* result, int function,
                                      std::vector<ryn3vm::ScriptArgument>* frame)
{
    return textfilelibrary::kTable.Dispatch(result, function, frame);
}

}  // namespace textfile
