// The 3-D definition set of a resource manager: the per-folder definition
// files of the 3-D data gathered into one reader list, registered as the
// game's definition reader 1. The first reader holds the loose folder's files
// (in development mode) and the archive's compiled definitions, the first
// found per folder winning; in development mode a second reader behind it
// takes definitions handed over as text.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "base/interface_ptr.h"
#include "base/memory.h"
#include "data/ex_reader_list.h"
#include "engine3d/core/lumbo_ex_reader.h"
#include "engine3d/core/resource_factories.h"

class IQPAFile;

namespace lumboengine {

class CLumboEXDefinitions final : public IResourceDefinitions {
public:
    // Reads a packed archive entry by its file name: false when it exists but
    // cannot be read, true with an empty block when it does not exist.
    using EntryReader = std::function<bool(const std::string& name, common::CInterfacePtr<IMemory>& block)>;

    // The folder is empty outside development mode.
    CLumboEXDefinitions(IQPAFile* archive, const std::string& folder, EntryReader readEntry);
    // Leaves the definition reader number when it still holds this set.
    ~CLumboEXDefinitions() override;
    CLumboEXDefinitions(const CLumboEXDefinitions&) = delete;
    CLumboEXDefinitions& operator=(const CLumboEXDefinitions&) = delete;

    // The compiled definition (the entry's name followed by ".ex") of every
    // "txtex" or "txt" entry, for folders without a definition yet.
    void ScanArchive(IQPAFile* archive) override;
    // The first reader's files; the texts of the second have none.
    bool Reload() override;
    // Null when the text does not parse or outside development mode.
    IEXTreeReader* AddText(const std::string& key, const std::string& text);

    IEXTreeReader* FindEntry(const std::string& name) override;
    IEXTreeReader* ReplaceEntryText(const std::string& name, const std::string& text) override
    {
        return AddText(name, text);
    }

    exfile::CEXReaderList* GetReaderList() const { return list_.Get(); }

private:
    EntryReader readEntry_;
    common::CInterfacePtr<exfile::CEXReaderList> list_;
    common::CInterfacePtr<CLumboEXReader> first_;
    // Development mode only.
    common::CInterfacePtr<CLumboEXReader> texts_;
};

}  // namespace lumboengine
