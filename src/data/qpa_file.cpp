/*
 * Merges the tables of several archives into one name index and reads entries through it. Load
 * parses a table without holding m_lock, then adds the entries under the exclusive lock. Read
 * finds the entry under the shared lock, copies its details out, and opens the archive with no
 * lock held. Lookups compare keys made by MakeNameKey, while listing and searching turn the keys
 * back into names with ScrambleName. Hits stay in m_found until the next search, whichever caller
 * starts it.
 */
#include "data/qpa_file.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <shared_mutex>

#include "base/debug_output.h"
#include "base/file.h"
#include "base/path_text.h"
#include "base/sjis_literal.h"
#include "data/qpa_name.h"
#include "data/qpa_table.h"
#include "platform/host_fs.h"
#include "platform/large_pages.h"

namespace qpafactory {

namespace {

void ReportLoadFailure(const char* message, const std::string& archivePath)
{
    common::DebugOutput(common::Format(message, platform::ShownHostPath(archivePath)) + "\n");
}

const char* MessageFor(EArchiveError error)
{
    switch (error) {
        case EArchiveError::Version:
            return "QPAファイルのバージョン確認に失敗しました【%s】"_sj;
        case EArchiveError::Header:
            return "QPAファイルのヘッダ解析に失敗しました。【%s】"_sj;
        // Takes the remaining errors. None does not get here, because Load asks for a message only
        // after a failure.
        default:
            return "QPAファイルのファイルインフォ解析に失敗しました。【%s】"_sj;
    }
}

// Lookups run on every thread that reads archives; a buffer per thread keeps
// forming the key free of allocations.
std::string& KeyBuffer()
{
    // The next lookup on the same thread overwrites this buffer, so a key has to be used up before
    // another is formed.
    thread_local std::string key;
    return key;
}

// An entry of a huge page or more (a sound, a movie): whole huge pages of its own, faulted in at once,
// where a heap block would leave a huge page of small-page faults at each end; a freed one serves the next
// entry of its length. Resizing beyond the block moves the bytes into a fresh one.
class CLargeEntry : public common::SuicideRefCounter<IMemory> {
public:
    bool Allocate(std::size_t size)
    {
        m_size = size;
        return m_block.Allocate(size);
    }

    bool ClearAndResize(std::int32_t size) override
    {
        // When Fit fails, the old bytes and size are still in place.
        if (size < 0 || !Fit(static_cast<std::size_t>(size))) {
            return false;
        }
        m_size = static_cast<std::size_t>(size);
        std::memset(m_block.Data(), 0, m_size);
        return true;
    }
    bool Resize(std::int32_t size) override
    {
        if (size < 0 || !Fit(static_cast<std::size_t>(size))) {
            return false;
        }
        // Zeroes the added tail even when the block already has room, since bytes from before a
        // shrink or a Clear would otherwise reappear.
        if (static_cast<std::size_t>(size) > m_size) {
            std::memset(m_block.Data() + m_size, 0, static_cast<std::size_t>(size) - m_size);
        }
        m_size = static_cast<std::size_t>(size);
        return true;
    }
    // Keeps the block, so a later resize within its capacity allocates nothing.
    void Clear() override { m_size = 0; }
    std::int32_t GetSize() override { return static_cast<std::int32_t>(m_size); }
    std::uint8_t* GetData() override { return m_size == 0 ? nullptr : m_block.Data(); }

private:
    // Storage for `size` bytes holding the present ones.
    bool Fit(std::size_t size)
    {
        // Compares with the block's capacity, which can exceed m_size after a shrink.
        if (size <= m_block.Size()) {
            return true;
        }
        platform::CLargeBlock grown;
        if (!grown.Allocate(size)) {
            return false;
        }
        // Only the m_size bytes in use move over; the rest is left for the calling resize to zero.
        std::memcpy(grown.Data(), m_block.Data(), m_size);
        m_block = std::move(grown);
        return true;
    }

    platform::CLargeBlock m_block;
    std::size_t m_size = 0;
};

// A fresh block for `size` bytes that the caller overwrites, faulted in ahead; null when there is no memory.
common::CInterfacePtr<IMemory> NewEntryBlock(std::uint32_t size)
{
    if (size >= platform::kLargePageBytes) {
        auto* entry = new CLargeEntry();
        // The pointer owns the entry before the allocation is tried, so a failure frees it on
        // return.
        common::CInterfacePtr<IMemory> memory(entry);
        return entry->Allocate(size) ? memory : common::CInterfacePtr<IMemory>();
    }
    auto* block = new common::CIMemory();
    common::CInterfacePtr<IMemory> memory(block);
    if (!block->ResizeForOverwrite(static_cast<std::int32_t>(size))) {
        return {};
    }
    platform::FaultInAhead(memory->GetData(), size);
    return memory;
}

}  // namespace

bool CQPAFile::Load(const std::string& path)
{
    // Held for the whole merge, so two threads cannot both pass the check below and parse the same
    // path. m_lock is taken inside this lock, not the other way round.
    std::lock_guard loading(m_loadMutex);
    {
        std::shared_lock lock(m_lock);
        // Compares the caller's spelling: "a" and "a.qpa" are two paths here. The second is parsed
        // again, but names already present are not added twice.
        if (std::find(m_opened.begin(), m_opened.end(), path) != m_opened.end()) {
            return true;
        }
    }
    const std::string archivePath = common::RemoveExtension(path) + ".qpa";
    CFileArchiveSource source;
    if (!source.Open(filesystem::MakeGamePath(archivePath))) {
        ReportLoadFailure("QPAファイルのオープンに失敗しました。【%s】"_sj, archivePath);
        return false;
    }
    SArchiveTable table;
    // The error is kept for later instead of returned here, because the entries read before the
    // damage are still merged.
    const EArchiveError error = ReadArchiveTable(source, table);

    // Keys are formed before the exclusive lock is taken, so readers wait only for the insertion.
    std::vector<std::string> keys(table.entries.size());
    for (std::size_t i = 0; i < keys.size(); ++i) {
        MakeNameKey(table.entries[i].name, keys[i]);
    }
    {
        std::unique_lock lock(m_lock);
        // A retry finds its path already listed and reuses that index. A new path gets the list's
        // old length: with two paths known, the third is archive 2.
        auto pathIt = std::find(m_archivePaths.begin(), m_archivePaths.end(), archivePath);
        const auto archive = static_cast<std::uint32_t>(pathIt - m_archivePaths.begin());
        if (pathIt == m_archivePaths.end()) {
            m_archivePaths.push_back(archivePath);
        }
        m_keys.reserve(m_keys.size() + keys.size());
        for (std::size_t i = 0; i < keys.size(); ++i) {
            const SArchiveEntry& entry = table.entries[i];
            SFileInfo info{entry.offset, entry.size, entry.kept1, entry.kept2, archive};
            // Copied, not moved: the node and its key's bytes are then allocated
            // together, which saves a cache miss on every lookup.
            auto [it, added] = m_keys.try_emplace(keys[i], static_cast<std::uint32_t>(m_entries.size()));
            // The map value is the entry count before the push, so m_entries and m_names have to
            // grow together. With 5 entries, a new name gets index 5 and fills slot 5; a duplicate
            // pushes nothing.
            if (added) {
                m_entries.push_back(info);
                m_names.push_back(&it->first);
            }
        }
        // Only a complete read marks the path as done. A retry keeps the names merged earlier and
        // adds those still lacking.
        if (error == EArchiveError::None) {
            m_opened.push_back(path);
        }
    }
    if (error != EArchiveError::None) {
        ReportLoadFailure(MessageFor(error), archivePath);
        return false;
    }
    return true;
}

bool CQPAFile::Find(const char* name, SFileInfo& info, std::string& archivePath) const
{
    std::string& key = KeyBuffer();
    MakeNameKey(name != nullptr ? name : "", key);
    std::shared_lock lock(m_lock);
    auto it = m_keys.find(std::string_view(key));
    if (it == m_keys.end()) {
        return false;
    }
    // Copied out under the lock, because a later merge may reallocate both vectors.
    info = m_entries[it->second];
    archivePath = m_archivePaths[info.archive];
    return true;
}

common::CInterfacePtr<IMemory> CQPAFile::Read(const char* name, std::uint32_t maxSize)
{
    SFileInfo info;
    std::string archivePath;
    if (!Find(name, info, archivePath)) {
        return {};
    }
    // Entries are copied, never mapped: a block the game holds must keep its bytes whatever happens to the
    // archive's file meanwhile.
    const std::uint32_t n = maxSize == 0 ? info.size : std::min(info.size, maxSize);
    filesystem::CFile file;
    if (!file.Open(filesystem::MakeGamePath(archivePath))) {
        return {};
    }
    // Checks the table's claim against the real file before allocating: offset 1000 with n = 500
    // needs at least 1500 bytes. The second test keeps n within the signed sizes IMemory uses.
    if (info.offset + n > file.GetSize() ||
        n > static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max())) {
        return {};
    }
    common::CInterfacePtr<IMemory> memory = NewEntryBlock(n);
    if (!memory) {
        return {};
    }
    if (n > 0 && (!file.Seek(static_cast<std::uint32_t>(info.offset)) || !file.Read(memory->GetData(), n))) {
        return {};
    }
    return memory;
}

common::CInterfacePtr<IMemory> CQPAFile::Read(const char* name)
{
    return Read(name, 0);
}

bool CQPAFile::Exists(const char* name)
{
    std::string& key = KeyBuffer();
    MakeNameKey(name != nullptr ? name : "", key);
    std::shared_lock lock(m_lock);
    // Answers from the merged tables without opening the archive, so a true result does not
    // promise that Read succeeds.
    return m_keys.find(std::string_view(key)) != m_keys.end();
}

std::int32_t CQPAFile::GetCount()
{
    std::shared_lock lock(m_lock);
    return static_cast<std::int32_t>(m_names.size());
}

void CQPAFile::GetName(IString* out, std::int32_t index)
{
    if (out == nullptr) {
        return;
    }
    std::shared_lock lock(m_lock);
    // Merges only append to m_names, so an index once in range keeps naming the same entry.
    if (index < 0 || static_cast<std::size_t>(index) >= m_names.size()) {
        out->SetText("");
        return;
    }
    out->SetText(ScrambleName(*m_names[index]).c_str());
}

std::int32_t CQPAFile::Search(const char* pattern, EMatch match)
{
    const std::string_view text = pattern != nullptr ? pattern : "";
    // The pattern is normalised as the names are, so case, slashes and an extension in it do not
    // matter.
    const std::string wanted = NormaliseName(text);
    // Exclusive although the index is only read, because m_found is rewritten.
    std::unique_lock lock(m_lock);
    m_found.clear();
    // A null or empty pattern lists every name.
    if (text.empty()) {
        m_found = m_names;
        return static_cast<std::int32_t>(m_found.size());
    }
    std::string name;
    for (const std::string* key : m_names) {
        NormaliseName(ScrambleName(*key), name);
        // Keeps the subtraction in the EndingWith case from wrapping: a 3-byte name and a 5-byte
        // pattern would give a huge position, and compare would throw.
        if (name.size() < wanted.size()) {
            continue;
        }
        bool found = false;
        switch (match) {
            case EMatch::Containing:
                found = name.find(wanted) != std::string::npos;
                break;
            case EMatch::StartingWith:
                found = name.compare(0, wanted.size(), wanted) == 0;
                break;
            case EMatch::EndingWith:
                found = name.compare(name.size() - wanted.size(), wanted.size(), wanted) == 0;
                break;
        }
        if (found) {
            // The pointers stay valid through later merges, but names merged later appear only
            // after another search.
            m_found.push_back(key);
        }
    }
    return static_cast<std::int32_t>(m_found.size());
}

std::int32_t CQPAFile::FindContaining(const char* pattern)
{
    return Search(pattern, EMatch::Containing);
}

std::int32_t CQPAFile::FindStartingWith(const char* pattern)
{
    return Search(pattern, EMatch::StartingWith);
}

std::int32_t CQPAFile::FindEndingWith(const char* pattern)
{
    return Search(pattern, EMatch::EndingWith);
}

std::int32_t CQPAFile::GetFoundCount()
{
    std::shared_lock lock(m_lock);
    return static_cast<std::int32_t>(m_found.size());
}

void CQPAFile::GetFoundName(IString* out, std::int32_t index)
{
    if (out == nullptr) {
        return;
    }
    std::shared_lock lock(m_lock);
    // Checked under the lock, since another thread's search may have shortened the list after the
    // caller asked for its length.
    if (index < 0 || static_cast<std::size_t>(index) >= m_found.size()) {
        out->SetText("");
        return;
    }
    out->SetText(ScrambleName(*m_found[index]).c_str());
}

}  // namespace qpafactory
