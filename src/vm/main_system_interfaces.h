// What the machine takes from the main system by interface ID, beside the services
// every layer may ask for (base/main_system_services.h). None of these objects is
// counted: each lives as long as the main system (the window's ones as long as the
// window), and callers keep plain pointers.
#pragma once

#include "base/interface.h"
#include "base/main_system_services.h"

class IInitMainSystem {
public:
    // Brings up the engines the program needs; shows its own message and answers false on failure.
    virtual bool InitSubsystems() = 0;
    virtual ~IInitMainSystem() = default;
};

// The main window's message pump.
class IWinMsg {
public:
    // False once the window has closed, a restart is pending or the quit message came.
    virtual bool PumpMessages() = 0;
    virtual ~IWinMsg() = default;
};

class IShutdown {
public:
    virtual void Shutdown() = 0;
    virtual ~IShutdown() = default;
};

// The function table of the debug-information file, as far as the machine checks it
// against the program: the object that reads that file answers this ID.
class IDebugFunctionTable {
public:
    virtual int GetFunctionCount() = 0;
    virtual ~IDebugFunctionTable() = default;
};

class IGameVersion {
public:
    virtual void SetVersion(int version) = 0;
    // 100 until set.
    virtual int GetVersion() = 0;
    virtual ~IGameVersion() = default;
};

inline constexpr common::InterfaceId IID_IWinMsg = {
    0x17540B16, 0x68CB, 0x49C0, {0x99, 0x60, 0x8B, 0xF5, 0xDA, 0x1E, 0x2B, 0x37}};
inline constexpr common::InterfaceId IID_IShutdown = {
    0xF9E568C8, 0x0B04, 0x4360, {0x96, 0xF4, 0xA1, 0xAE, 0x3C, 0x58, 0xA8, 0x05}};
inline constexpr common::InterfaceId IID_IDebugFunctionTable = {
    0x3F6A2C51, 0x9D84, 0x4E07, {0xB2, 0x1C, 0x5E, 0x88, 0x04, 0xD7, 0x6A, 0x93}};
inline constexpr common::InterfaceId IID_IGameVersion = {
    0xE9642CD4, 0x0016, 0x4768, {0x86, 0x31, 0x3B, 0x71, 0x95, 0x69, 0xC3, 0x2E}};
