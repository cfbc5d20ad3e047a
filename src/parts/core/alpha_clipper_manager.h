// How many parts use each part as their alpha clipper.
#pragma once

#include <cstdint>
#include <unordered_map>

namespace fileimage {
class CFileImageMaker;
class CFileImageAnalyser;
}  // namespace fileimage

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

    bool Save(fileimage::CFileImageMaker& maker) const;
    // Replaces every entry; false on a short read, keeping the entries read so far.
    bool Load(fileimage::CFileImageAnalyser& analyser);

private:
    std::unordered_map<int32_t, int32_t> users_;
};

}  // namespace partsengine
