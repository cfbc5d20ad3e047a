#include "parts/core/alpha_clipper_manager.h"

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

}  // namespace partsengine
