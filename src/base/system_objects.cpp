/*
 * Gives the engine small objects for system services: a patch library, a named mutex, shared
 * memory, the registry, the clipboard, file dialogs and loaded libraries. The work is done by the
 * platform layer; these classes hold the state between calls and translate paths, from engine form
 * to host form on the way in and back again on the way out. Several keep their platform object in
 * a CImpl defined here, created with the wrapper and destroyed with it. Failures are reported
 * mostly as a false return.
 */
#include "base/system_objects.h"

#include "base/file.h"
#include "base/path_text.h"
#include "platform/clipboard.h"
#include "platform/codepage.h"
#include "platform/file_dialog.h"
#include "platform/host_fs.h"
#include "platform/named_mutex.h"
#include "platform/registry_store.h"
#include "platform/shared_library.h"
#include "platform/shared_memory.h"

namespace win32only {

CVeyraRunPatch::CVeyraRunPatch() : CVeyraRunPatch(filesystem::GetBaseFolder()) {}

// Only the path is fixed here; the library is not looked for until a run.
CVeyraRunPatch::CVeyraRunPatch(const std::string& baseFolder)
    : path(common::AddSeparator(common::RemoveTrailingSeparator(baseFolder)) + "VeyraRunPatch.dll")
{
}

int CVeyraRunPatch::Run(std::uint64_t instance, std::uint64_t previousInstance,
                        const std::string& commandLine, int showMode, const std::string& text)
{
    int result = 0;
    // A library that could not be run and one that returned 0 look the same here; TryRun tells
    // them apart.
    return TryRun(instance, previousInstance, commandLine, showMode, text, result) ? result : 0;
}

// Returns true only if RunPatch was actually called, with its return value in result. If the path
// cannot be converted, the library does not load or the symbol is absent, it returns false and
// result is 0.
bool CVeyraRunPatch::TryRun(std::uint64_t instance, std::uint64_t previousInstance,
                            const std::string& commandLine, int showMode, const std::string& text,
                            int& result)
{
    result = 0;
    std::string hostPath;
    // Must stay in scope until the call below has returned, since the function's code belongs to
    // this library. As a local it is destroyed on every way out.
    platform::SharedLibrary library;
    if (!platform::ToHostPath(path, hostPath) || !library.Load(hostPath)) {
        return false;
    }
    auto runPatch = reinterpret_cast<RunPatchFunction>(library.Symbol("RunPatch"));
    if (runPatch == nullptr) {
        return false;
    }
    // Both text pointers are valid only during this call.
    result = runPatch(instance, previousInstance, commandLine.c_str(), showMode, text.c_str());
    return true;
}

struct CDualBoot::CImpl {
    platform::NamedMutex mutex;
};

CDualBoot::CDualBoot() : impl(std::make_unique<CImpl>()) {}

// Defaulted here and not in the class, because std::unique_ptr needs the complete CImpl to delete
// it. The same holds for the other destructors of this kind below.
CDualBoot::~CDualBoot() = default;

// The mutex object belongs to impl, so it lasts as long as this CDualBoot and not just for the
// call.
bool CDualBoot::Create(const std::string& name)
{
    return impl->mutex.Create(name);
}

struct CFileMapping::CImpl {
    platform::SharedMemory memory;
};

CFileMapping::CFileMapping() : impl(std::make_unique<CImpl>()) {}

CFileMapping::~CFileMapping() = default;

bool CFileMapping::Create(const std::string& name, std::uint32_t size)
{
    return impl->memory.Create(name, size);
}

bool CFileMapping::Open(const std::string& name)
{
    return impl->memory.Open(name);
}

void CFileMapping::Close()
{
    impl->memory.Close();
}

void CFileMapping::Unmap()
{
    impl->memory.Unmap();
}

// The address belongs to the mapping, so callers must not free it. Check it for null before use.
std::uint8_t* CFileMapping::GetView() const
{
    return impl->memory.Data();
}

std::size_t CFileMapping::GetSize() const
{
    // Reports 0 whenever there is no view, so a size above zero means GetView is not null.
    return impl->memory.Data() != nullptr ? impl->memory.Size() : 0;
}

const std::string& CFileMapping::GetName() const
{
    return impl->memory.Name();
}

std::string CFileMapping::ReadText() const
{
    return impl->memory.ReadText();
}

// Joins the root's name and the subkey with a backslash: LocalMachine with "Software" gives
// "HKEY_LOCAL_MACHINE\Software". An empty subkey names the root itself, without a trailing
// backslash.
std::string CRegistry::KeyPath(RootKey root, const std::string& subKey)
{
    const char* rootName = "HKEY_CURRENT_USER";
    switch (root) {
        case RootKey::ClassesRoot:
            rootName = "HKEY_CLASSES_ROOT";
            break;
        case RootKey::CurrentUser:
            rootName = "HKEY_CURRENT_USER";
            break;
        case RootKey::LocalMachine:
            rootName = "HKEY_LOCAL_MACHINE";
            break;
        case RootKey::Users:
            rootName = "HKEY_USERS";
            break;
    }
    return subKey.empty() ? std::string(rootName) : std::string(rootName) + "\\" + subKey;
}

bool CRegistry::Open(RootKey root, const std::string& subKey)
{
    // Closing first means a failed Open leaves no key open, not the previous one.
    Close();
    std::string path = KeyPath(root, subKey);
    if (!platform::RegistryStore().KeyExists(path)) {
        return false;
    }
    // An open key is just its remembered path. Every query looks it up in the store again, so a
    // key removed later can still make a query fail.
    key = std::move(path);
    return true;
}

void CRegistry::Close()
{
    key.clear();
}

bool CRegistry::QueryString(const std::string& name, std::string& value) const
{
    // The open test comes first, so a closed key fails without the store being asked.
    return IsOpen() && platform::RegistryStore().GetString(key, name, value);
}

bool CRegistry::QueryInteger(const std::string& name, std::uint32_t& value) const
{
    return IsOpen() && platform::RegistryStore().GetInteger(key, name, value);
}

bool CRegistry::EnumerateSubkeys(std::vector<std::string>& names) const
{
    // Cleared before the open test, so a closed key also leaves an empty list and not the caller's
    // old names.
    names.clear();
    return IsOpen() && platform::RegistryStore().EnumerateSubkeys(key, names);
}

void CClipboard::SetText(const std::string& text)
{
    // The flag is set only while the platform call runs; nothing stays open between calls.
    open = true;
    platform::SetClipboardText(text);
    open = false;
}

std::string CClipboard::GetText()
{
    open = true;
    std::string text = platform::GetClipboardText();
    open = false;
    return text;
}

// The settings collected before Show, which also receive its answer.
struct CFileDialog::CImpl {
    bool save = false;
    std::vector<platform::FileDialogFilter> filters;
    // Bytes used by the filters so far, counting a terminator after each description and each
    // pattern.
    std::size_t filterLength = 0;
    std::string title;
    std::string initialFolder;
    // Holds the suggested name before Show and the full chosen path after a successful one.
    std::string fileName;
    // Counted from 1, so the first filter added is the initial choice.
    int filterIndex = 1;
    std::function<std::string(const std::string& name, int filterIndex)> nameForType;
};

CFileDialog::CFileDialog(bool save) : impl(std::make_unique<CImpl>())
{
    impl->save = save;
}

CFileDialog::~CFileDialog() = default;

bool CFileDialog::AddFilter(const std::string& description, const std::string& pattern)
{
    // "Bitmap" with "*.bmp" counts 6 + 1 + 5 + 1 = 13 bytes. The extra 1 in the test below keeps
    // room for the byte that closes the whole list. A filter that does not fit is refused and the
    // list stays as it was.
    std::size_t length = description.size() + 1 + pattern.size() + 1;
    if (impl->filterLength + length + 1 > kFilterBufferSize) {
        return false;
    }
    impl->filters.push_back({description, pattern});
    impl->filterLength += length;
    return true;
}

void CFileDialog::SetTitle(const std::string& title)
{
    impl->title = title;
}

void CFileDialog::SetInitialFolder(const std::string& folder)
{
    // A folder over the limit is cut, not refused; SetFileName does the same with its own limit.
    impl->initialFolder = folder.substr(0, kMaxInitialFolder);
}

void CFileDialog::SetFileName(const std::string& name)
{
    impl->fileName = name.substr(0, kMaxFileName);
}

// Copies the settings into a request, shows the dialog and stores the answer. If the dialog gives
// no answer, or the chosen path has no engine form, it returns false and keeps the earlier name
// and filter index.
bool CFileDialog::Show(std::uint64_t owner)
{
    platform::FileDialogRequest request;
    request.kind = impl->save ? platform::FileDialogKind::Save : platform::FileDialogKind::Open;
    request.title = impl->title;
    request.filters = impl->filters;
    request.filterIndex = impl->filterIndex;
    request.nameForFilter = impl->nameForType;
    request.owner = owner;
    std::string start = impl->initialFolder.empty()
                            ? impl->fileName
                            : common::AddSeparator(impl->initialFolder) + impl->fileName;
    // The conversion has to run before the last test, as it fills initialPath. The slash is added
    // only when there is a folder but no file name, to mark the path as a folder.
    if (!start.empty() && platform::ToHostPath(start, request.initialPath) && impl->fileName.empty()) {
        request.initialPath += '/';
    }
    platform::FileDialogAnswer answer;
    std::string enginePath;
    if (!platform::ShowFileDialog(request, answer) || !platform::ToEnginePath(answer.path, enginePath)) {
        return false;
    }
    impl->fileName = enginePath;
    impl->filterIndex = answer.filterIndex;
    return true;
}

void CFileDialog::SetFilterIndex(int index)
{
    impl->filterIndex = index;
}

int CFileDialog::GetFilterIndex() const
{
    return impl->filterIndex;
}

// The rule is only stored here; Show hands it to the dialog, which works in host text, so the rule
// must take and return host text.
void CFileDialog::SetNameForType(std::function<std::string(const std::string& name, int filterIndex)> rule)
{
    impl->nameForType = std::move(rule);
}

const std::string& CFileDialog::GetFileName() const
{
    return impl->fileName;
}

CSaveFileNameDlg::CSaveFileNameDlg() : CFileDialog(true)
{
    // Installed at construction, so every save dialog adapts its name to the file type unless
    // another rule is set.
    SetNameForType(HostNameForFileType);
}

std::string CSaveFileNameDlg::HostNameForFileType(const std::string& name, int filterIndex)
{
    // The name box holds host text; a name the engine's text cannot carry is
    // left as the person typed it.
    std::string sjis;
    std::string utf8;
    if (!platform::Utf8ToSjis(name, sjis)) {
        return name;
    }
    // A plain byte loop is enough: '/' is 0x2F, below the lowest second byte 0x40, so no
    // double-byte character is altered. The name rule then sees engine separators.
    for (char& c : sjis) {
        if (c == '/') {
            c = '\\';
        }
    }
    platform::SjisToUtf8(NameForFileType(sjis, filterIndex), utf8);
    return utf8;
}

// Drops the folder and the old extension, then adds the one for the type. For "C:\pics\shot.png"
// filter 1 gives "shot.bmp", filter 2 "shot.jpg" and any other index "shot".
std::string CSaveFileNameDlg::NameForFileType(const std::string& path, int filterIndex)
{
    std::string name = common::RemoveExtension(common::GetFileName(path));
    if (filterIndex == 1) {
        return name + ".bmp";
    }
    if (filterIndex == 2) {
        return name + ".jpg";
    }
    return name;
}

bool BrowseForFolder(std::uint64_t owner, const std::string& seed, const std::string& title,
                     const std::string& initialFolder, std::string& path)
{
    platform::FileDialogRequest request;
    request.kind = platform::FileDialogKind::Folder;
    request.title = title;
    request.owner = owner;
    // The initial folder wins over the seed, which is used only when the former is empty.
    const std::string& start = initialFolder.empty() ? seed : initialFolder;
    if (!start.empty() &&
        platform::ToHostPath(start.substr(0, CFileDialog::kMaxInitialFolder), request.initialPath)) {
        // Always added here, unlike in CFileDialog::Show, because the start is always a folder.
        request.initialPath += '/';
    }
    std::string chosen;
    std::string enginePath;
    if (!platform::ShowFileDialog(request, chosen) || !platform::ToEnginePath(chosen, enginePath)) {
        return false;
    }
    // Written only on success, so the caller's path survives a failed or abandoned choice.
    path = enginePath;
    return true;
}

struct CGetDLL::CImpl {
    platform::SharedLibrary library;
};

CGetDLL::CGetDLL() : impl(std::make_unique<CImpl>()) {}

CGetDLL::~CGetDLL() = default;

// The name is converted to host form first; if that fails, the library object is not touched.
bool CGetDLL::Attach(const std::string& name)
{
    std::string hostName;
    if (!platform::ToHostPath(name, hostName)) {
        return false;
    }
    return impl->library.AttachLoaded(hostName);
}

// The address carries no type, so the caller must cast it to the function's exact signature.
void* CGetDLL::GetProcAddress(const char* name) const
{
    return impl->library.Symbol(name);
}

}  // namespace win32only
