// An archive set: the merged tables of one or more ".qpa" archives, read by name.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/interface.h"
#include "base/interface_ptr.h"
#include "base/memory.h"
#include "base/slim_rw_lock.h"
#include "base/string_util.h"

// Names are Shift_JIS and found whatever their extension, case and kind of slash.
// Read and Exists may be called from any thread, also while the set is merging
// another archive.
class IQPAFile : public IInterface {
public:
    // The entry's first min(size, maxSize) bytes, all of them when maxSize is 0;
    // empty when the name is not in the set or the read fails.
    virtual common::CInterfacePtr<IMemory> Read(const char* name, std::uint32_t maxSize) = 0;
    virtual common::CInterfacePtr<IMemory> Read(const char* name) = 0;
    virtual bool Exists(const char* name) = 0;
    virtual std::int32_t GetCount() = 0;
    // The normalised name (lower case, '\\', no extension); "" out of range;
    // nothing when out is null.
    virtual void GetName(IString* out, std::int32_t index) = 0;
    // Each replaces the found list and returns its length.
    virtual std::int32_t FindContaining(const char* pattern) = 0;
    virtual std::int32_t FindStartingWith(const char* pattern) = 0;
    virtual std::int32_t FindEndingWith(const char* pattern) = 0;
    virtual std::int32_t GetFoundCount() = 0;
    virtual void GetFoundName(IString* out, std::int32_t index) = 0;

protected:
    ~IQPAFile() = default;
};

namespace qpafactory {

struct SFileInfo {
    std::uint64_t offset = 0;
    std::uint32_t size = 0;
    std::uint32_t kept1 = 0;
    std::uint32_t kept2 = 0;
    // Index into the set's list of archive paths.
    std::uint32_t archive = 0;
};

class CQPAFile : public common::SuicideRefCounter<IQPAFile> {
public:
    CQPAFile() = default;

    // Merges the archive named by path (its extension replaced by ".qpa", relative
    // to the base folder) unless that path was merged before. The first entry of a
    // name wins. On failure the debug output says why, the entries read before the
    // damage stay, and a later call tries the path again.
    bool Load(const std::string& path);

    common::CInterfacePtr<IMemory> Read(const char* name, std::uint32_t maxSize) override;
    common::CInterfacePtr<IMemory> Read(const char* name) override;
    bool Exists(const char* name) override;
    std::int32_t GetCount() override;
    void GetName(IString* out, std::int32_t index) override;
    std::int32_t FindContaining(const char* pattern) override;
    std::int32_t FindStartingWith(const char* pattern) override;
    std::int32_t FindEndingWith(const char* pattern) override;
    std::int32_t GetFoundCount() override;
    void GetFoundName(IString* out, std::int32_t index) override;

private:
    enum class EMatch { Containing, StartingWith, EndingWith };

    // Deliberately not noexcept: the standard map then keeps each node's hash,
    // so walking a bucket compares hashes instead of rehashing every key in it.
    struct SKeyHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view key) const { return std::hash<std::string_view>{}(key); }
    };

    bool Find(const char* name, SFileInfo& info, std::string& archivePath) const;
    std::int32_t Search(const char* pattern, EMatch match);

    // Guards every member below: readers share it, merges and searches hold it alone.
    mutable common::CSlimRWLock m_lock;
    // Key to index in m_entries. The entries are kept outside the map so that a
    // node stays within one cache line: walking a bucket then costs one miss per node.
    std::unordered_map<std::string, std::uint32_t, SKeyHash, std::equal_to<>> m_keys;
    std::vector<SFileInfo> m_entries;
    // Keys in the order their entries were added; they point into m_keys, whose
    // nodes never move and are never removed.
    std::vector<const std::string*> m_names;
    std::vector<const std::string*> m_found;
    std::vector<std::string> m_opened;
    std::vector<std::string> m_archivePaths;

    // One merge at a time; readers are not held up while a table is parsed.
    std::mutex m_loadMutex;
};

}  // namespace qpafactory
