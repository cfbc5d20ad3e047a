/*
 * Carries out script calls that test, measure, list, copy, create, delete and open files and
 * folders. Handlers that change something pass each path through ResolveWritablePath and then act
 * on the resolved form, while those that only read take the script's path without that step.
 * Copying and deleting folders also compares resolved paths, so that a tree is not copied into
 * itself and the program's own folders are not removed. The save folder comes from a global of the
 * savedata code and is read afresh on each check.
 */
#include "vmlib/oslibs/file_operation_library.h"

#include "base/file.h"
#include "base/path_text.h"
#include "base/program_folders.h"
#include "base/string_util.h"
#include "platform/host_fs.h"
#include "platform/process_spawn.h"
#include "vm/library_table.h"
#include "vm/script_value.h"
#include "vmlib/savedata/save_data.h"

namespace fileoperation {

namespace fileoperationlibrary {
namespace {

using ryn3vm::CCallFrame;
using ryn3vm::ScriptValue;

using TimeReader = bool (*)(const std::string&, int&, int&, int&, int&, int&, int&, int&);

// The resolved form of a folder, for comparing with resolved paths.
std::string ResolvedFolder(const std::string& folder)
{
    std::string resolved;
    // A folder that is empty or does not resolve gives empty text, which IsSameOrBelow matches
    // with nothing.
    if (folder.empty() || !filesystem::IsInsideProgramFolders(common::RemoveTrailingSeparator(folder),
                                                              savedata::g_SaveFolderPath, resolved)) {
        return std::string();
    }
    return common::ToLower(resolved);
}

// Whether `inner` is `outer` or lies below it (both resolved).
bool IsSameOrBelow(const std::string& inner, const std::string& outer)
{
    const std::string a = common::ToLower(inner);
    const std::string b = common::ToLower(outer);
    // The prefix must end where a path part ends: c:\game\data lies below c:\game, but c:\game2
    // does not, though it starts with the same text. For that test the outer path must come
    // without a trailing backslash. An empty outer path contains nothing.
    return !b.empty() && a.compare(0, b.size(), b) == 0 && (a.size() == b.size() || a[b.size()] == '\\');
}

ScriptValue IsFile(const CCallFrame& call)
{
    return ScriptValue::MakeBool(filesystem::FileExists(call.String(0)));
}

ScriptValue DeleteFile(const CCallFrame& call)
{
    std::string path;
    // The deletion runs only after the path has resolved, and on the resolved form, so the path
    // that was checked is the one removed.
    return ScriptValue::MakeBool(ResolveWritablePath(call.String(0), path) && filesystem::DeleteFile(path));
}

ScriptValue CopyFile(const CCallFrame& call)
{
    std::string destination;
    std::string source;
    // Argument 0 is the destination and argument 1 the source. Both must resolve, so a script can
    // neither write outside the base and save folders nor bring a file in from there.
    return ScriptValue::MakeBool(ResolveWritablePath(call.String(0), destination) &&
                                 ResolveWritablePath(call.String(1), source) &&
                                 filesystem::CopyFile(destination, source));
}

ScriptValue CopyFolder(const CCallFrame& call)
{
    std::string destination;
    std::string source;
    if (!ResolveWritablePath(call.String(0), destination) || !ResolveWritablePath(call.String(1), source)) {
        return ScriptValue::MakeBool(false);
    }
    // A copy into the folder it copies would grow for ever.
    if (IsSameOrBelow(destination, source)) {
        // Equal paths count as "same or below", so copying a folder onto itself ends here too.
        return ScriptValue::MakeBool(false);
    }
    return ScriptValue::MakeBool(filesystem::CopyFolderTree(destination, source));
}

void Write(const CCallFrame& call, std::size_t i, int value)
{
    if (std::int32_t* slot = call.RefInt(i)) {
        *slot = value;
    }
}

// One body serves the three time functions. The reader is a template argument, so each instance is
// a plain function whose address fits the table.
template <TimeReader Read>
ScriptValue FileTime(const CCallFrame& call)
{
    int parts[7] = {};
    const bool read =
        Read(call.String(0), parts[0], parts[1], parts[2], parts[3], parts[4], parts[5], parts[6]);
    // The seven parts go to arguments 1 to 7, since argument 0 is the path. After a failed read
    // all seven become 0, whatever the reader left in the array.
    for (std::size_t i = 0; i < 7; ++i) {
        Write(call, i + 1, read ? parts[i] : 0);
    }
    return ScriptValue::MakeBool(read);
}

ScriptValue FileSize(const CCallFrame& call)
{
    const std::string path = call.String(0);
    // Existence is tested on its own because a size of 0 is also right for an empty file; the bool
    // tells the two apart.
    if (!filesystem::FileExists(path)) {
        Write(call, 1, 0);
        return ScriptValue::MakeBool(false);
    }
    const std::uint32_t size = filesystem::GetFileSize(path);
    // Script ints are signed 32-bit. A size of 3000000000 would turn negative in the cast, so it
    // is held at 2147483647.
    Write(call, 1, static_cast<std::int32_t>(size > 0x7FFFFFFFu ? 0x7FFFFFFFu : size));
    return ScriptValue::MakeBool(true);
}

ScriptValue IsFolder(const CCallFrame& call)
{
    return ScriptValue::MakeBool(filesystem::FolderExists(call.String(0)));
}

ScriptValue CreateFolder(const CCallFrame& call)
{
    std::string path;
    // The trailing separator goes first, so a folder named with or without one resolves from the
    // same text.
    return ScriptValue::MakeBool(ResolveWritablePath(common::RemoveTrailingSeparator(call.String(0)), path) &&
                                 filesystem::CreateFolderTree(path));
}

ScriptValue DeleteFolder(const CCallFrame& call)
{
    std::string path;
    if (!ResolveWritablePath(common::RemoveTrailingSeparator(call.String(0)), path)) {
        return ScriptValue::MakeBool(false);
    }
    // The game's own folders, or anything holding one, are never taken away.
    for (const std::string& folder :
         {ResolvedFolder(filesystem::GetBaseFolder()), ResolvedFolder(savedata::g_SaveFolderPath)}) {
        // The protected folder is the inner path here, the reverse of CopyFolder. With saves in
        // c:\game\save, deleting c:\game\save is refused, while c:\game\save\old may go.
        if (IsSameOrBelow(folder, path)) {
            return ScriptValue::MakeBool(false);
        }
    }
    return ScriptValue::MakeBool(filesystem::DeleteFolderTree(path));
}

ScriptValue OpenFolder(const CCallFrame& call)
{
    const std::string path = call.String(0);
    std::string host;
    // The folder must exist and have a host form. True then means the request was handed to the
    // desktop, not that a window opened.
    if (!filesystem::FolderExists(path) || !platform::ToHostPath(path, host)) {
        return ScriptValue::MakeBool(false);
    }
    platform::OpenWithDesktop(host);
    return ScriptValue::MakeBool(true);
}

ScriptValue ListFiles(const CCallFrame& call)
{
    return ScriptValue::MakeStringArray(filesystem::FindFiles(call.String(0)));
}

ScriptValue ListFilesRecursive(const CCallFrame& call)
{
    return ScriptValue::MakeStringArray(filesystem::FindFilesRecursive(call.String(0)));
}

ScriptValue ListFolders(const CCallFrame& call)
{
    return ScriptValue::MakeStringArray(filesystem::FindFolders(call.String(0)));
}

// FileTime fills its refs by position, so the path must stay first and the weekday between day and
// hour.
#define VEYRA_TIME_ARGUMENTS                                                                                 \
    "string path, ref int year, ref int month, ref int day, ref int weekday, ref int hour, ref int minute, " \
    "ref int second"

// Handlers read their arguments by index, so a declaration here and the handler beside it have to
// change together.
const ryn3vm::SLibraryFunction kFunctions[] = {
    {0, "ExistsFile", "bool ExistsFile(string path)", &IsFile},
    {1, "DeleteFile", "bool DeleteFile(string path)", &DeleteFile},
    {2, "CopyFile", "bool CopyFile(string destination, string source)", &CopyFile},
    {3, "CopyFolder", "bool CopyFolder(string destination, string source)", &CopyFolder},
    {4, "GetFileCreationTime", "bool GetFileCreationTime(" VEYRA_TIME_ARGUMENTS ")",
     &FileTime<filesystem::GetFileCreationTime>},
    {5, "GetFileLastAccessTime", "bool GetFileLastAccessTime(" VEYRA_TIME_ARGUMENTS ")",
     &FileTime<filesystem::GetFileAccessTime>},
    {6, "GetFileLastWriteTime", "bool GetFileLastWriteTime(" VEYRA_TIME_ARGUMENTS ")",
     &FileTime<filesystem::GetFileWriteTime>},
    {7, "GetFileSize", "bool GetFileSize(string path, ref int size)", &FileSize},
    {8, "ExistsFolder", "bool ExistsFolder(string path)", &IsFolder},
    {9, "CreateFolder", "bool CreateFolder(string path)", &CreateFolder},
    {10, "DeleteFolder", "bool DeleteFolder(string path)", &DeleteFolder},
    {11, "OpenFolder", "bool OpenFolder(string path)", &OpenFolder},
    {12, "GetFileList", "array<string> GetFileList(string folder)", &ListFiles},
    {13, "GetFileListWithSubFolder", "array<string> GetFileListWithSubFolder(string folder)",
     &ListFilesRecursive},
    {14, "GetFolderList", "array<string> GetFolderList(string folder)", &ListFolders},
};

#undef VEYRA_TIME_ARGUMENTS

const ryn3vm::CLibraryTable kTable("FileOperation", kFunctions);
const ryn3vm::CDirectHandlers kDirect(&FileOperationDispatch, kTable);

}  // namespace
}  // namespace fileoperationlibrary

bool ResolveWritablePath(const std::string& path, std::string& resolved)
{
    // Callers must go on with the resolved path, not the text they passed in, and only when the
    // result is true.
    return filesystem::IsProgramPathSafe(path, savedata::g_SaveFolderPath, resolved);
}

const ryn3vm::CLibraryTable& FileOperationLibrary()
{
    return fileoperationlibrary::kTable;
}

ryn3vm::ScriptValue* FileOperationDispatch(ryn3vm::ScriptValue* result, int function,
                                           std::vector<ryn3vm::ScriptArgument>* frame)
{
    return fileoperationlibrary::kTable.Dispatch(result, function, frame);
}

}  // namespace fileoperation
