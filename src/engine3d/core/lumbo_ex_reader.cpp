/*
 * Gathers many definitions under lower-case keys and answers queries by dotted path: the part
 * before the first dot picks a definition, and the rest goes to that definition's own reader.
 * Definitions enter through a folder scan, keyed by folder, or from text or binary bytes. Queries
 * hold the lock shared, and changes to the map hold it exclusively. New definitions are parsed
 * before the exclusive lock is taken, while Reload refreshes existing readers under it. Keys that
 * came from bytes are remembered so that Reload passes them over.
 */
#include "engine3d/core/lumbo_ex_reader.h"

#include <mutex>
#include <shared_mutex>
#include <utility>

#include "base/file.h"
#include "base/path_text.h"
#include "base/sjis_literal.h"
#include "base/string_util.h"
#include "base/user_notice.h"
#include "data/ex_reader_factory.h"
#include "vm/page_interfaces.h"

namespace lumboengine {

namespace {

// Each type code of a definition's tree reader.
constexpr int32_t kTypeNone = 0;
constexpr int32_t kTypeTree = 6;
constexpr int32_t kTypeInnerTree = 7;

struct SSplitName {
    std::string key;
    std::string inner;
    bool dotted = false;
};

// Cuts at the first dot only: "Menu.Item.Size" gives the key "menu" and the inner path
// "Item.Size", whose case is kept. "Menu" and "Menu." both have an empty inner path, and only the
// dotted flag tells them apart. A null path counts as an empty one.
SSplitName Split(const char* path)
{
    const std::string name = path != nullptr ? path : "";
    const std::size_t dot = name.find('.');
    if (dot == std::string::npos) {
        return {common::ToLower(name), {}, false};
    }
    return {common::ToLower(name.substr(0, dot)), name.substr(dot + 1), true};
}

// Null for a null reader and for one that is not a tree, so callers need a single test for both.
IEXTreeReader* TreeOf(IEXReader* reader)
{
    return dynamic_cast<IEXTreeReader*>(reader);
}

bool IsDefinitionFile(const std::string& path)
{
    const std::string extension = common::GetExtension(path);
    return extension == "txtex" || extension == "txt";
}

}  // namespace

CLumboEXReader::CLumboEXReader(std::string folder) : m_folder(std::move(folder)) {}

// The folder prefix is matched with case, and only the finished key is lowered. A path that does
// not start with the folder keeps its leading part.
std::string CLumboEXReader::FolderKeyOf(const std::string& folder, const std::string& path)
{
    const std::string prefix = common::AddSeparator(folder);
    std::string relative = path;
    if (!folder.empty() && path.compare(0, prefix.size(), prefix) == 0) {
        relative = path.substr(prefix.size());
    }
    return common::ToLower(common::RemoveFileName(relative));
}

// Runs the query while the shared lock is held, so a query must not call back into a method that
// takes m_lock. An unknown key gives a null reader and a null tree; a definition that is not a
// tree gives a reader but a null tree.
template <class Query>
auto CLumboEXReader::WithDefinition(const char* path, Query query)
{
    const SSplitName name = Split(path);
    std::shared_lock lock(m_lock);
    const auto found = m_definitions.find(name.key);
    IEXTreeReader* tree = found != m_definitions.end() ? TreeOf(found->second.Get()) : nullptr;
    return query(found != m_definitions.end() ? found->second.Get() : nullptr, tree, name);
}

bool CLumboEXReader::Has(const std::string& key)
{
    std::shared_lock lock(m_lock);
    return m_definitions.find(key) != m_definitions.end();
}

void CLumboEXReader::ScanFolder()
{
    if (m_folder.empty()) {
        return;
    }
    for (const std::string& path : filesystem::FindFilesRecursive(m_folder)) {
        if (!IsDefinitionFile(path)) {
            continue;
        }
        const std::string key = FolderKeyOf(m_folder, path);
        // Files of one folder share a key, so the first that parses is kept and later ones are
        // skipped. A file that fails to parse enters nothing, which leaves the key open for the
        // next file.
        if (Has(key)) {
            continue;
        }
        // Parsed outside the lock; a key entered meanwhile keeps its reader.
        ReaderPtr reader = exfile::CreateReaderFromTextFile(path);
        if (reader) {
            std::unique_lock lock(m_lock);
            m_definitions.try_emplace(key, std::move(reader));
        }
    }
}

// Text replaces a definition already under the key, whereas AddBinary refuses a taken key. Text
// that does not parse returns before the map is touched, so the old definition stays.
bool CLumboEXReader::AddText(const std::string& key, const std::string& text)
{
    ReaderPtr reader =
        exfile::CreateReaderFromText(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    if (!reader) {
        return false;
    }
    std::unique_lock lock(m_lock);
    const std::string lowered = common::ToLower(key);
    ReaderPtr& entry = m_definitions[lowered];
    // The old reader is kept rather than dropped: FindEntry hands out bare pointers that may still
    // be in use after the lock is gone, and destroying the reader could leave them dangling.
    if (entry) {
        m_replaced.push_back(std::move(entry));
    }
    entry = std::move(reader);
    // Also covers a key that the folder scan entered earlier: from now on Reload leaves it alone
    // and the text is not overwritten by a file.
    m_fromBytes.insert(lowered);
    return true;
}

bool CLumboEXReader::AddBinary(const std::string& key, const uint8_t* data, std::size_t size)
{
    const std::string lowered = common::ToLower(key);
    // Saves parsing for a key that is already taken. The lock is free during the parse, so
    // try_emplace below has to decide again.
    if (Has(lowered)) {
        return false;
    }
    ReaderPtr reader = exfile::CreateReaderFromBinary(data, size);
    if (!reader) {
        return false;
    }
    std::unique_lock lock(m_lock);
    if (!m_definitions.try_emplace(lowered, std::move(reader)).second) {
        return false;
    }
    m_fromBytes.insert(lowered);
    return true;
}

// Refreshes the definitions that came from files, then scans so that new folders join; the scan
// skips keys already present. When there are no definitions yet, it is just a first scan, which
// answers true and shows no notice even if a file does not parse.
bool CLumboEXReader::Reload()
{
    if (m_folder.empty()) {
        return true;
    }
    std::vector<std::string> failed;
    bool empty = false;
    {
        std::unique_lock lock(m_lock);
        empty = m_definitions.empty();
        if (!empty) {
            for (auto& [key, reader] : m_definitions) {
                if (m_fromBytes.count(key) == 0 && !reader->Reload()) {
                    failed.push_back(key);
                }
            }
        }
    }
    if (empty) {
        ScanFolder();
        return true;
    }
    // Shown outside the lock: the player's box may wait a long time.
    for (const std::string& key : failed) {
        usernotice::Error(std::string("３Ｄ外部定義ファイル（"_sj) + key + "）の解析に失敗しました。"_sj);
    }
    ScanFolder();
    return failed.empty();
}

bool CLumboEXReader::AppendEmptyEntryNames(IVMArray* array, const char* path)
{
    return WithDefinition(path, [array](IEXReader* reader, IEXTreeReader* tree, const SSplitName& name) {
        if (reader == nullptr || array == nullptr) {
            return false;
        }
        if (name.dotted) {
            return reader->AppendEmptyEntryNames(array, name.inner.c_str());
        }
        // Without a dot, the names are those at the definition's own top level, copied here one by
        // one. A dotted path is left to the reader above.
        if (tree == nullptr) {
            return false;
        }
        const int32_t count = tree->GetEmptyEntryCount();
        // The array is sized before the names are fetched, so a failure in the loop can leave it
        // partly filled.
        if (!array->Alloc(count)) {
            return false;
        }
        for (int32_t i = 0; i < count; ++i) {
            common::CStringWrapper entry;
            if (!tree->GetEmptyEntryName(&entry, i) || !array->SetString(i, entry.GetString().c_str())) {
                return false;
            }
        }
        return true;
    });
}

bool CLumboEXReader::AppendValueEntryNames(IVMArray* array, const char* path)
{
    return WithDefinition(path, [array](IEXReader* reader, IEXTreeReader*, const SSplitName& name) {
        // A path without a dot names a whole definition and gives false here.
        return reader != nullptr && name.dotted && reader->AppendValueEntryNames(array, name.inner.c_str());
    });
}

int32_t CLumboEXReader::GetType(const char* path)
{
    return WithDefinition(path, [](IEXReader*, IEXTreeReader* tree, const SSplitName& name) {
        if (tree == nullptr) {
            return kTypeNone;
        }
        // The definition itself is reported as 6, while a tree inside it changes from 6 to 7, so a
        // caller can tell "menu" from a subtree such as "menu.item".
        if (name.inner.empty()) {
            return kTypeTree;
        }
        const int32_t type = tree->GetType(name.inner.c_str());
        return type == kTypeTree ? kTypeInnerTree : type;
    });
}

bool CLumboEXReader::Exists(const char* path)
{
    return WithDefinition(path, [](IEXReader*, IEXTreeReader* tree, const SSplitName& name) {
        return tree != nullptr && (name.inner.empty() || tree->Exists(name.inner.c_str()));
    });
}

// The default is returned here when the key is unknown or its definition is not a tree; otherwise
// it goes down with the inner path and the tree applies it. GetFloat works the same way.
int32_t CLumboEXReader::GetInt(const char* path, int32_t defaultValue)
{
    return WithDefinition(path, [defaultValue](IEXReader*, IEXTreeReader* tree, const SSplitName& name) {
        return tree != nullptr ? tree->GetInt(name.inner.c_str(), defaultValue) : defaultValue;
    });
}

float CLumboEXReader::GetFloat(const char* path, float defaultValue)
{
    return WithDefinition(path, [defaultValue](IEXReader*, IEXTreeReader* tree, const SSplitName& name) {
        return tree != nullptr ? tree->GetFloat(name.inner.c_str(), defaultValue) : defaultValue;
    });
}

void CLumboEXReader::GetString(IString* out, const char* path, const char* defaultValue)
{
    WithDefinition(path, [out, defaultValue](IEXReader*, IEXTreeReader* tree, const SSplitName& name) {
        if (tree != nullptr) {
            tree->GetString(out, name.inner.c_str(), defaultValue);
        } else if (out != nullptr) {
            // With no tree to ask, the default is written here, and a null default becomes empty
            // text.
            out->SetText(defaultValue != nullptr ? defaultValue : "");
        }
        return 0;
    });
}

int32_t CLumboEXReader::GetEmptyEntryCount()
{
    std::shared_lock lock(m_lock);
    return static_cast<int32_t>(m_definitions.size());
}

// The index follows the map's iteration order, so a definition added between two calls can change
// which name an index gives. A null out still tells whether the index is valid.
bool CLumboEXReader::GetEmptyEntryName(IString* out, int32_t index)
{
    std::shared_lock lock(m_lock);
    if (index < 0 || static_cast<std::size_t>(index) >= m_definitions.size()) {
        return false;
    }
    if (out != nullptr) {
        out->SetText(std::next(m_definitions.begin(), index)->first.c_str());
    }
    return true;
}

IEXTreeReader* CLumboEXReader::FindEntry(const char* path)
{
    return WithDefinition(path,
                          [](IEXReader*, IEXTreeReader* tree, const SSplitName& name) -> IEXTreeReader* {
                              if (tree == nullptr) {
                                  return nullptr;
                              }
                              // An empty inner path gives the definition's root. The shared lock
                              // ends on return, so the caller uses the pointer without it.
                              return name.inner.empty() ? tree : tree->FindEntry(name.inner.c_str());
                          });
}

IEXTreeReader* CLumboEXReader::FindChildEntry(const char* name)
{
    if (name == nullptr) {
        return nullptr;
    }
    std::shared_lock lock(m_lock);
    // The name is looked up as it stands, neither split at a dot nor lowered, so it has to be a
    // complete lower-case key.
    const auto found = m_definitions.find(name);
    return found != m_definitions.end() ? TreeOf(found->second.Get()) : nullptr;
}

IEXTableReader* CLumboEXReader::GetTable(const char* path)
{
    return WithDefinition(path, [](IEXReader*, IEXTreeReader* tree, const SSplitName& name) {
        return tree != nullptr ? tree->GetTable(name.inner.c_str()) : nullptr;
    });
}

IEXArrayReader* CLumboEXReader::GetArray(const char* path)
{
    return WithDefinition(path, [](IEXReader*, IEXTreeReader* tree, const SSplitName& name) {
        return tree != nullptr ? tree->GetArray(name.inner.c_str()) : nullptr;
    });
}

}  // namespace lumboengine
