// How many parts use each part as their alpha clipper.
#pragma once

#include <cstdint>
#include <unordered_map>

namespace partsengine {

class CAlphaClipperManager {
public:
    // Ignored for numbers below 1.
    void AddUser(int32_t number);
    // Entries stay at 0 so that a part once used as a clipper is still known as one.
    void RemoveUser(int32_t number);
    bool IsRegistered(int32_t number) const { return users_.count(number) != 0; }
    // 0 for a number never registered.
    int32_t GetUserCount(int32_t number) const;
    void Clear() { users_.clear(); }

private:
    std::unordered_map<int32_t, int32_t> users_;
};

}  // namespace partsengine
