// Allocation of integer IDs within a range, saved with the owner's save data.
#pragma once

#include <cstdint>
#include <vector>

namespace fileimage {
class CFileImageMaker;
class CFileImageAnalyser;
}  // namespace fileimage

namespace common {

class CIDManager {
public:
    // The range [first, first + count); a negative count is an empty range.
    CIDManager(int32_t first, int32_t count);
    virtual ~CIDManager() = default;

    // The smallest free ID, now used; -1 when the range is full.
    int32_t Allocate();
    // Ignored for an ID outside the range or already used.
    void Use(int32_t id);
    // Ignored for an ID outside the range or not in use.
    void Free(int32_t id);
    bool IsUsed(int32_t id) const;

    // The used IDs, ascending.
    const std::vector<int32_t>& GetUsedIds() const { return used_; }

    bool Save(fileimage::CFileImageMaker& maker) const;
    // Save data older than version 40 holds no IDs: nothing is read and the
    // lists stay. False when the data ends early.
    bool Load(int32_t version, fileimage::CFileImageAnalyser& analyser);

private:
    int32_t first_;
    int32_t end_;
    int32_t count_;
    std::vector<int32_t> used_;
    // Saved and loaded with the used list; kept for the save format only.
    std::vector<int32_t> reserved_;
};

}  // namespace common
