// The compiled program's game version, set by each new machine.
#pragma once

#include "vm/main_system_interfaces.h"

namespace mainsystem {

class CGameVersion : public IGameVersion {
public:
    void SetVersion(int version) override { version_ = version; }
    int GetVersion() override { return version_; }

private:
    int version_ = 100;
};

}  // namespace mainsystem
