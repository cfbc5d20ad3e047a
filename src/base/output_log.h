// The log viewer's default channel as the debug output sees it.
#pragma once

#include "base/interface.h"
#include "base/interface_ptr.h"

// Offered by a debug plug-in that has a log viewer.
class IOutputLog : public IInterface {
public:
    // Appends a NUL-terminated text to the default channel.
    virtual void AddTextToDefault(const char* text) = 0;

protected:
    ~IOutputLog() = default;
};

inline constexpr common::InterfaceId IID_IOutputLog = {
    0x7CF012DE, 0x5DC3, 0x46C3, {0xA2, 0x0B, 0x3C, 0xAC, 0xB2, 0x78, 0x68, 0x35}};

// True when a log is available. While the process-wide holder is empty, each
// call asks the interface provider (see debug_output.h) again and keeps the
// answer with a reference of its own.
bool OutputLogAcquire();
// Drops the kept log (a component release step); answers true.
bool OutputLogRelease();

namespace common {

// The process-wide holder filled by OutputLogAcquire.
CInterfacePtr<IOutputLog>& OutputLogHolder();

}  // namespace common
