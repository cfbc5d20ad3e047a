// Small owners of system objects: the patch library, the single-instance mutex,
// shared memory, a settings key, the clipboard, file and folder dialogs and an
// already loaded library. Each releases its object when destroyed and reports
// failure by false; none shows a notice itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace win32only {

// "VeyraRunPatch.dll" in the base folder (the shared object VeyraRunPatch.so on
// this platform). Its export "RunPatch" takes over the whole run when present.
class CVeyraRunPatch {
public:
    // The export's signature: instance, previous instance, command line, show
    // mode and the start-up text; its result becomes the exit code.
    using RunPatchFunction = int (*)(std::uint64_t, std::uint64_t, const char*, int, const char*);

    // The path is made from the process's base folder.
    CVeyraRunPatch();
    explicit CVeyraRunPatch(const std::string& baseFolder);
    virtual ~CVeyraRunPatch() = default;

    const std::string& GetPath() const { return path; }
    // 0 when the library cannot be loaded or lacks "RunPatch"; the library is
    // freed again before returning.
    int Run(std::uint64_t instance, std::uint64_t previousInstance, const std::string& commandLine,
            int showMode, const std::string& text);
    // The same, false when the library cannot be loaded or lacks "RunPatch"
    // (nothing ran); otherwise true with the export's result.
    bool TryRun(std::uint64_t instance, std::uint64_t previousInstance, const std::string& commandLine,
                int showMode, const std::string& text, int& result);

private:
    std::string path;
};

// The single-instance mutex.
class CDualBoot {
public:
    CDualBoot();
    virtual ~CDualBoot();
    // False when another holder of the name exists, in any process.
    bool Create(const std::string& name);

private:
    struct CImpl;
    std::unique_ptr<CImpl> impl;
};

// Named shared memory.
class CFileMapping {
public:
    CFileMapping();
    virtual ~CFileMapping();
    // False, with nothing left open, when the name is in use or the size is 0.
    bool Create(const std::string& name, std::uint32_t size);
    bool Open(const std::string& name);
    void Close();
    void Unmap();

    std::uint8_t* GetView() const;
    // The mapping's size: given to Create, or learnt from the system by Open.
    std::size_t GetSize() const;
    const std::string& GetName() const;
    // The NUL-terminated text in the mapping, never read past its end.
    std::string ReadText() const;

private:
    struct CImpl;
    std::unique_ptr<CImpl> impl;
};

// A settings key opened for reading.
class CRegistry {
public:
    enum class RootKey { ClassesRoot, CurrentUser, LocalMachine, Users };

    CRegistry() = default;
    virtual ~CRegistry() = default;
    // False when the key does not exist.
    bool Open(RootKey root, const std::string& subKey);
    void Close();
    bool IsOpen() const { return !key.empty(); }

    bool QueryString(const std::string& name, std::string& value) const;
    bool QueryInteger(const std::string& name, std::uint32_t& value) const;
    bool EnumerateSubkeys(std::vector<std::string>& names) const;

    // The store path of a root and sub key ("HKEY_CURRENT_USER\\Software\\...").
    static std::string KeyPath(RootKey root, const std::string& subKey);

private:
    std::string key;
};

// Clipboard text.
class CClipboard {
public:
    virtual ~CClipboard() = default;
    // An empty text leaves an empty text on the clipboard.
    void SetText(const std::string& text);
    std::string GetText();

private:
    bool open = false;
};

// The open and save file dialogs. The caller adds filters, sets what it needs and
// shows the dialog; a chosen path is read back as an engine path.
class CFileDialog {
public:
    static constexpr std::size_t kFilterBufferSize = 1024;
    static constexpr std::size_t kMaxFileName = 511;
    static constexpr std::size_t kMaxInitialFolder = 259;

    virtual ~CFileDialog();
    // False when the filter list would no longer fit its buffer with every NUL
    // and the final one; nothing is added then.
    bool AddFilter(const std::string& description, const std::string& pattern);
    void SetTitle(const std::string& title);
    // Cut to kMaxInitialFolder characters.
    void SetInitialFolder(const std::string& folder);
    // The default name; cut to kMaxFileName characters.
    void SetFileName(const std::string& name);
    // The type shown first, counted from 1; after Show, the type chosen.
    void SetFilterIndex(int index);
    int GetFilterIndex() const;
    // False when the person cancels or no dialog can be shown.
    bool Show(std::uint64_t owner);
    const std::string& GetFileName() const;

protected:
    explicit CFileDialog(bool save);
    // The name box's new text when the person picks another type (host text).
    void SetNameForType(std::function<std::string(const std::string& name, int filterIndex)> rule);

private:
    struct CImpl;
    std::unique_ptr<CImpl> impl;
};

class COpenFileDlg : public CFileDialog {
public:
    COpenFileDlg() : CFileDialog(false) {}
};

class CSaveFileDlg : public CFileDialog {
public:
    CSaveFileDlg() : CFileDialog(true) {}
};

// The screenshot save dialog, which keeps the name's extension in step with the
// chosen file type (1 ".bmp", 2 ".jpg").
class CSaveFileNameDlg : public CFileDialog {
public:
    CSaveFileNameDlg();
    // The file name of `path` without its extension, with the type's extension.
    static std::string NameForFileType(const std::string& path, int filterIndex);
    // The same for the name box of the platform's dialog, in its host text.
    static std::string HostNameForFileType(const std::string& name, int filterIndex);
};

// The folder chooser; the chosen folder as an engine path.
bool BrowseForFolder(std::uint64_t owner, const std::string& seed, const std::string& title,
                     const std::string& initialFolder, std::string& path);

// A library that is already loaded, found by name; it is never loaded by this object.
class CGetDLL {
public:
    CGetDLL();
    virtual ~CGetDLL();
    bool Attach(const std::string& name);
    void* GetProcAddress(const char* name) const;

private:
    struct CImpl;
    std::unique_ptr<CImpl> impl;
};

}  // namespace win32only
