// The read-skip store: one bit per message of the program, set once the player
// has seen it, and named read positions, kept across runs in one file of the
// save folder.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/interface_ptr.h"
#include "vmlib/savedata/save_data.h"

namespace msgskip {

inline constexpr char kFileName[] = "MsgSkip.msk";
inline constexpr char kSignature[] = "MSK";

struct SReadPosition {
    std::int32_t tag = 0;
    std::int32_t position = 0;
};

class CMsgSkip {
public:
    explicit CMsgSkip(common::CInterfacePtr<ISaveData> saveData);

    // Loads the file once; true even when the file is refused.
    bool Init(std::int32_t messageCount, const std::string& prefix);
    void SetRead(std::int32_t n);
    bool IsRead(std::int32_t n) const;
    void SetPosition(const std::string& name, std::int32_t tag, std::int32_t position);
    bool HasReadPosition(const std::string& name, std::int32_t tag, std::int32_t position) const;

    // A file the load refused is kept as a backup before it is first replaced.
    bool Save();
    bool Load();

    std::string GetFileName() const { return prefix_ + kFileName; }
    const std::vector<std::uint8_t>& GetBits() const { return bits_; }

private:
    common::CInterfacePtr<ISaveData> saveData_;
    bool initialised_ = false;
    std::int32_t messageCount_ = 0;
    std::vector<std::uint8_t> bits_;
    std::string prefix_;
    std::string note_;
    std::unordered_map<std::string, SReadPosition> positions_;
    bool refused_ = false;
};

bool CreateMsgSkip();
void DestroyMsgSkip();
CMsgSkip* GetMsgSkip();

}  // namespace msgskip
