/*
 * Keeps entries in a map by normalised name for lookup, and beside it a list of the same keys in
 * the order of adding, which gives GetCount, GetName and the searches their order. Names and
 * patterns go through NormaliseName alike, so they compare in one form. The three searches share
 * one result list: each clears it, so found names must be fetched before the next search.
 */
#include "qpapack/memory_archive.h"

#include <algorithm>

#include "data/qpa_name.h"

namespace qpapack {

void CMemoryArchive::Add(const std::string& name, std::vector<std::uint8_t> data)
{
    std::string key = qpafactory::NormaliseName(name);
    // emplace copies the key, which leaves it whole for the move into m_names. A repeated key adds
    // nothing to either container, so the two keep the same count.
    if (m_entries.emplace(key, std::move(data)).second) {
        m_names.push_back(std::move(key));
    }
}

common::CInterfacePtr<IMemory> CMemoryArchive::Read(const char* name, std::uint32_t maxSize)
{
    if (name == nullptr) {
        return {};
    }
    const auto found = m_entries.find(qpafactory::NormaliseName(name));
    if (found == m_entries.end()) {
        return {};
    }
    const std::vector<std::uint8_t>& data = found->second;
    // A maxSize of 0 means no limit. For a 10-byte entry, 4 gives the first 4 bytes and 20 gives
    // all 10.
    const size_t size = maxSize == 0 ? data.size() : std::min<size_t>(data.size(), maxSize);
    return common::CInterfacePtr<IMemory>(new common::CIMemory(data.data(), static_cast<std::int32_t>(size)));
}

common::CInterfacePtr<IMemory> CMemoryArchive::Read(const char* name)
{
    return Read(name, 0);
}

bool CMemoryArchive::Exists(const char* name)
{
    return name != nullptr && m_entries.count(qpafactory::NormaliseName(name)) != 0;
}

std::int32_t CMemoryArchive::GetCount()
{
    return static_cast<std::int32_t>(m_names.size());
}

void CMemoryArchive::GetName(IString* out, std::int32_t index)
{
    if (out != nullptr) {
        // An index out of range, negative included, yields an empty text.
        out->SetText(index >= 0 && static_cast<size_t>(index) < m_names.size() ? m_names[index].c_str() : "");
    }
}

std::int32_t CMemoryArchive::FindContaining(const char* pattern)
{
    m_found.clear();
    const std::string key = qpafactory::NormaliseName(pattern != nullptr ? pattern : "");
    for (const std::string& name : m_names) {
        if (name.find(key) != std::string::npos) {
            m_found.push_back(name);
        }
    }
    return GetFoundCount();
}

std::int32_t CMemoryArchive::FindStartingWith(const char* pattern)
{
    m_found.clear();
    const std::string key = qpafactory::NormaliseName(pattern != nullptr ? pattern : "");
    for (const std::string& name : m_names) {
        // compare stops at the end of a shorter name, which then simply differs from the key.
        if (name.compare(0, key.size(), key) == 0) {
            m_found.push_back(name);
        }
    }
    return GetFoundCount();
}

std::int32_t CMemoryArchive::FindEndingWith(const char* pattern)
{
    m_found.clear();
    const std::string key = qpafactory::NormaliseName(pattern != nullptr ? pattern : "");
    for (const std::string& name : m_names) {
        // The length test must come first: for a name shorter than the key the unsigned
        // subtraction would wrap to a huge position and compare would throw.
        if (name.size() >= key.size() && name.compare(name.size() - key.size(), key.size(), key) == 0) {
            m_found.push_back(name);
        }
    }
    return GetFoundCount();
}

std::int32_t CMemoryArchive::GetFoundCount()
{
    return static_cast<std::int32_t>(m_found.size());
}

void CMemoryArchive::GetFoundName(IString* out, std::int32_t index)
{
    if (out != nullptr) {
        out->SetText(index >= 0 && static_cast<size_t>(index) < m_found.size() ? m_found[index].c_str() : "");
    }
}

}  // namespace qpapack
