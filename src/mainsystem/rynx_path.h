// The base folder and the save root as the components ask for them.
#pragma once

#include <string>

#include "vm/main_system_interfaces.h"

namespace mainsystem {

class CRynxPath : public IRynxPath {
public:
    // Both texts get exactly one trailing separator.
    void Set(const std::string& baseFolder, const std::string& saveRoot);

    const char* GetBaseFolder() override { return baseFolder_.c_str(); }
    const char* GetGameFolder() override { return gameFolder_.c_str(); }
    const char* GetSaveRoot() override { return saveRoot_.c_str(); }

private:
    std::string baseFolder_;
    std::string gameFolder_;
    std::string saveRoot_;
};

}  // namespace mainsystem
