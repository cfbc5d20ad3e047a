// The interface of every debug plug-in: each links the running engine to one
// external debug tool, and the main window's host knows them only through it.
#pragma once

#include <cstdint>

#include "base/interface.h"

class ITesselDebugPlugin : public IInterface {
public:
    // False makes loading the plug-in fail.
    virtual bool Initialize() = 0;
    // True while the plug-in knows its tool's window.
    virtual bool IsRunning() = 0;
    // Starts the tool, or brings it forward when it runs already.
    virtual bool Start() = 0;
    // Tells the tool to close and forgets it.
    virtual bool Stop() = 0;
    // The plug-in's menu item label; owned by the plug-in.
    virtual const char* GetMenuText() = 0;
    // An interface the plug-in offers the rest of the engine, without a reference; null otherwise.
    virtual void* GetInterface(const common::InterfaceId& id) = 0;
    // A window message numbered 1024 or above that reached the main window.
    virtual void OnMessage(std::uint64_t window, std::uint32_t message, std::uint32_t wParam,
                           std::int32_t lParam) = 0;

protected:
    ~ITesselDebugPlugin() = default;
};
