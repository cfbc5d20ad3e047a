// The log viewer's default channel as the debug output sees it.
#pragma once

#include "base/interface.h"
#include "base/interface_ptr.h"

// The engine's log channels, offered by the log viewer's debug plug-in. Channel 0
// receives the debug output; the game's program makes and writes the others. An
// index outside the channels does nothing and answers false. A log that keeps
// only the default channel (a capture, say) need not offer the rest.
class IOutputLog : public IInterface {
public:
    // The new channel's index; -1 when channels cannot be made.
    virtual int32_t Create(const char*) { return -1; }
    // Lone line feeds become CR LF on the way in.
    virtual void AddText(int32_t, const char*) {}
    virtual void ClearText(int32_t) {}
    // Writes the channel's text to a file of that plain name in the log folder.
    virtual bool SaveText(int32_t, const char*) { return false; }
    // The channel is saved under that name when the log goes away.
    virtual bool SetAutoSaveName(int32_t, const char*) { return false; }
    virtual bool ClearAutoSaveName(int32_t) { return false; }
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
