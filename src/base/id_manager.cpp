#include "base/id_manager.h"

#include <algorithm>
#include <limits>

#include "base/file_image.h"

namespace common {

namespace {

// Reads a saved ID list. Each ID is checked before it is taken, so a damaged
// count cannot make the list grow past the data.
bool LoadList(fileimage::CFileImageAnalyser& analyser, std::vector<int32_t>& list)
{
    list.clear();
    int32_t count = 0;
    if (!analyser.ReadInt(count)) {
        return false;
    }
    for (int32_t i = 0; i < count; ++i) {
        int32_t id = 0;
        if (!analyser.ReadInt(id)) {
            return false;
        }
        list.push_back(id);
    }
    return true;
}

void SaveList(fileimage::CFileImageMaker& maker, const std::vector<int32_t>& list)
{
    maker.WriteInt(static_cast<int32_t>(list.size()));
    for (int32_t id : list) {
        maker.WriteInt(id);
    }
}

}  // namespace

CIDManager::CIDManager(int32_t first, int32_t count) : first_(first), count_(std::max(count, 0))
{
    // Keep first + count inside 32 bits so every ID of the range is one.
    const int64_t end = static_cast<int64_t>(first_) + count_;
    if (end > std::numeric_limits<int32_t>::max()) {
        count_ = std::numeric_limits<int32_t>::max() - first_;
    }
    end_ = first_ + count_;
}

int32_t CIDManager::Allocate()
{
    // The list is ascending, unique and inside the range, so used_[i] - i never
    // falls: the lowest free ID sits at the first index where the list has
    // moved past first_ + i, and a binary search finds it. A linear walk made
    // filling a large range quadratic.
    const size_t size = used_.size();
    size_t low = 0;
    size_t high = std::min(size, static_cast<size_t>(count_));
    while (low < high) {
        const size_t middle = low + (high - low) / 2;
        if (used_[middle] == first_ + static_cast<int32_t>(middle)) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    if (low < size && static_cast<int64_t>(low) < count_) {
        const int32_t expected = first_ + static_cast<int32_t>(low);
        used_.insert(used_.begin() + static_cast<std::ptrdiff_t>(low), expected);
        return expected;
    }
    if (static_cast<int64_t>(size) >= count_) {
        return -1;
    }
    const int32_t id = first_ + static_cast<int32_t>(size);
    used_.push_back(id);
    return id;
}

void CIDManager::Use(int32_t id)
{
    if (id < first_ || id >= end_) {
        return;
    }
    const auto it = std::lower_bound(used_.begin(), used_.end(), id);
    if (it == used_.end() || *it != id) {
        used_.insert(it, id);
    }
}

void CIDManager::Free(int32_t id)
{
    if (id < first_ || id >= end_) {
        return;
    }
    const auto it = std::lower_bound(used_.begin(), used_.end(), id);
    if (it != used_.end() && *it == id) {
        used_.erase(it);
    }
}

bool CIDManager::IsUsed(int32_t id) const
{
    return std::binary_search(used_.begin(), used_.end(), id);
}

bool CIDManager::Save(fileimage::CFileImageMaker& maker) const
{
    SaveList(maker, used_);
    SaveList(maker, reserved_);
    return true;
}

bool CIDManager::Load(int32_t version, fileimage::CFileImageAnalyser& analyser)
{
    if (version < 40) {
        return true;
    }
    const bool loaded = LoadList(analyser, used_);
    // Allocate and the binary searches rely on an ascending list of IDs in the
    // range; damaged save data must not break that, or an ID in use could be
    // handed out again.
    used_.erase(
        std::remove_if(used_.begin(), used_.end(), [this](int32_t id) { return id < first_ || id >= end_; }),
        used_.end());
    std::sort(used_.begin(), used_.end());
    used_.erase(std::unique(used_.begin(), used_.end()), used_.end());
    if (!loaded) {
        return false;
    }
    return LoadList(analyser, reserved_);
}

}  // namespace common
