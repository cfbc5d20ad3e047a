// What the parts engine lends every part: the boxes the player sees when the
// program misuses a part.
#pragma once

#include <string>

namespace partsengine {

class CPartsServices {
public:
    virtual ~CPartsServices() = default;

    // The bytecode machine's error box; the program goes on afterwards.
    virtual void ShowProgramError(const std::string& text);
    // The user notice's error box.
    virtual void ShowNotice(const std::string& text);
};

// The process-wide services used when a registry is made without its own.
CPartsServices& DefaultPartsServices();

}  // namespace partsengine
