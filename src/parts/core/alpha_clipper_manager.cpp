/*
 * Counts users per part number and saves the counts. An entry, once made, outlives its last user,
 * so being registered and having users are separate questions; only Clear and Load drop entries.
 */
#include "parts/core/alpha_clipper_manager.h"

#include "base/file_image.h"

namespace partsengine {

void CAlphaClipperManager::AddUser(int32_t number)
{
    if (number > 0) {
        ++users_[number];
    }
}

void CAlphaClipperManager::RemoveUser(int32_t number)
{
    if (number < 1) {
        return;
    }
    auto it = users_.find(number);
    if (it != users_.end()) {
        --it->second;
    }
}

int32_t CAlphaClipperManager::GetUserCount(int32_t number) const
{
    auto it = users_.find(number);
    return it == users_.end() ? 0 : it->second;
}

bool CAlphaClipperManager::Save(fileimage::CFileImageMaker& maker) const
{
    // Entries with a count of 0 are written too, so their registration survives a save. The map
    // has no fixed order, so equal tables may be written in different orders.
    maker.WriteInt(static_cast<int32_t>(users_.size()));
    for (const auto& [number, count] : users_) {
        maker.WriteInt(number);
        maker.WriteInt(count);
    }
    return true;
}

bool CAlphaClipperManager::Load(fileimage::CFileImageAnalyser& in)
{
    users_.clear();
    int32_t count = 0;
    if (!in.ReadInt(count)) {
        return false;
    }
    for (int32_t i = 0; i < count; ++i) {
        int32_t number = 0;
        int32_t users = 0;
        if (!in.ReadInt(number) || !in.ReadInt(users)) {
            return false;
        }
        // A damaged save may hold a number below 1; such a number never clips.
        if (number > 0) {
            // Unlike AddUser this does not add up: of two entries with one number the first stays.
            users_.emplace(number, users);
        }
    }
    return true;
}

}  // namespace partsengine
