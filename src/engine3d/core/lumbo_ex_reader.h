// One definition reader over the many small definition files of the 3-D data,
// one per folder: "folder.name" reads "name" in that folder's definition.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "base/ex_reader.h"
#include "base/interface.h"
#include "base/interface_ptr.h"
#include "base/slim_rw_lock.h"

namespace lumboengine {

// Folder keys are lower-cased (ASCII letters only) and iterate in byte order.
//
// The job thread reads definitions while the main thread adds, reloads and
// scans them: the map is guarded by a reader-writer lock, held shared for the
// whole of a query (a definition is never reloaded under a reader's feet).
// Entries handed out as borrowed pointers (FindEntry, GetTable, GetArray) stay
// valid until this reader goes, even when their definition is replaced.
class CLumboEXReader final : public common::SuicideRefCounter<IEXReader>, public IEXTreeReader {
public:
    // The loose 3-D folder scanned in development mode; empty otherwise.
    explicit CLumboEXReader(std::string folder = {});

    // Adds the "txtex" and "txt" files under the folder for folders that have
    // no definition yet: the first file found for a folder wins.
    void ScanFolder();
    // Enters the definition under the key, replacing one already there; false
    // when the text does not parse.
    bool AddText(const std::string& key, const std::string& text);
    // False when the key already has a definition or the data do not parse.
    bool AddBinary(const std::string& key, const uint8_t* data, std::size_t size);

    // Reloads every definition read from a file, telling the player of each
    // that fails, then scans the folder for new ones. Nothing to do without a
    // folder. Definitions made from bytes are kept as they are: reloading them
    // would leave them empty.
    bool Reload() override;
    // Without "." the target gets exactly the names of the folder's top-level
    // trees; with one, the inner tree's names are appended.
    bool AppendEmptyEntryNames(IVMArray* array, const char* path) override;
    // Only "folder.inner" names are served.
    bool AppendValueEntryNames(IVMArray* array, const char* path) override;

    // A folder key alone is a tree (6); a tree inside a folder's definition is 7.
    int32_t GetType(const char* path) override;
    bool Exists(const char* path) override;
    int32_t GetInt(const char* path, int32_t defaultValue) override;
    float GetFloat(const char* path, float defaultValue) override;
    void GetString(IString* out, const char* path, const char* defaultValue) override;
    // The folders are the entries without a value of their own.
    int32_t GetEmptyEntryCount() override;
    int32_t GetValueEntryCount() override { return 0; }
    bool GetEmptyEntryName(IString* out, int32_t index) override;
    bool GetValueEntryName(IString*, int32_t) override { return false; }
    IEXTreeReader* FindEntry(const char* path) override;
    // The folder of exactly this key, as GetEmptyEntryName gives it.
    IEXTreeReader* FindChildEntry(const char* name) override;
    IEXTableReader* GetTable(const char* path) override;
    IEXArrayReader* GetArray(const char* path) override;

    // The key a definition file at `path` belongs to: its folder relative to
    // `folder`, lower-cased; "" for a file directly in it.
    static std::string FolderKeyOf(const std::string& folder, const std::string& path);

private:
    using ReaderPtr = common::CInterfacePtr<IEXReader>;

    // Takes the shared lock for the whole call of `query`, which gets the
    // folder's definition (null when the key is absent) and the inner name.
    template <class Query>
    auto WithDefinition(const char* path, Query query);

    bool Has(const std::string& key);

    const std::string m_folder;
    common::CSlimRWLock m_lock;
    std::map<std::string, ReaderPtr> m_definitions;
    // Definitions replaced by AddText: what they handed out stays readable.
    std::vector<ReaderPtr> m_replaced;
    // Keys whose definition was made from bytes (texts, the archive's compiled
    // definitions): there is no file to read them from again.
    std::set<std::string> m_fromBytes;
};

}  // namespace lumboengine
