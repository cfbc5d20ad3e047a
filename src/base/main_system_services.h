// The main system's services that every layer may ask for by interface ID: the
// interface supplier itself, the engine clock, the clean-up list of a run, the
// folders, the start-up settings and the development-mode switch. None of these
// objects is counted: each lives as long as the main system, and callers keep
// plain pointers.
#pragma once

#include <cstdint>

#include "base/interface.h"

class IMainSystem {
public:
    // Borrowed; null for an ID nobody answers.
    virtual void* GetInterface(const common::InterfaceId& id) = 0;
    virtual const char* GetVersionString() = 0;
    virtual void ClearCallbacks() = 0;
    virtual void RequestRestart() = 0;
    virtual bool IsRestartRequested() = 0;
    virtual void SetRestarted(bool restarted) = 0;
    virtual bool IsRestarted() = 0;
    virtual ~IMainSystem() = default;
};

// The engine clock of one run of the game's program.
class ITimer {
public:
    // Milliseconds since the timer was last started.
    virtual std::uint32_t GetTime() = 0;
    virtual ~ITimer() = default;
};

// Objects whose destructors clean up after a run of the machine.
class ISetCallback {
public:
    // Shares the object (adds a reference).
    virtual void Add(IInterface* object) = 0;
    virtual ~ISetCallback() = default;
};

class IRynxPath {
public:
    // Each with a trailing separator.
    virtual const char* GetBaseFolder() = 0;
    virtual const char* GetGameFolder() = 0;
    virtual const char* GetSaveRoot() = 0;
    virtual ~IRynxPath() = default;
};

// The start-up settings. Both IDs answer the same object.
class IRyn0Ini {
public:
    virtual int GetIniFileVersion() = 0;
    virtual const char* GetGameName() = 0;
    virtual const char* GetRegName() = 0;
    // The compiled program's file name.
    virtual const char* GetCodeName() = 0;
    virtual const char* GetDLLFolder() = 0;
    // Null when the index is negative or past the list.
    virtual const char* GetLoadDLL(int index) = 0;
    virtual const char* GetSaveFolder() = 0;
    virtual bool UseJoypad() = 0;
    virtual int GetViewWidth() = 0;
    virtual int GetViewHeight() = 0;
    virtual int GetSubViewWidth() = 0;
    virtual int GetSubViewHeight() = 0;
    virtual ~IRyn0Ini() = default;
};

class IRyn0Ini2 : public IRyn0Ini {};

class IDebugMode {
public:
    // True when the debug-information file was found and read.
    virtual bool IsDebugMode() = 0;
    virtual ~IDebugMode() = default;
};

inline constexpr common::InterfaceId IID_IRynxPath = {
    0x9103988B, 0x00F2, 0x4F63, {0x84, 0x31, 0xD3, 0x91, 0x6F, 0xFC, 0x57, 0x22}};
inline constexpr common::InterfaceId IID_IRyn0Ini = {
    0xE9249BF2, 0xBEB1, 0x4881, {0x9A, 0xF4, 0xAC, 0xCC, 0x14, 0x37, 0x80, 0xAE}};
inline constexpr common::InterfaceId IID_IRyn0Ini2 = {
    0x6219FD92, 0xCC7F, 0x44EA, {0x85, 0xED, 0xC6, 0x29, 0xEA, 0x0C, 0x15, 0xE8}};
inline constexpr common::InterfaceId IID_IDebugMode = {
    0x615DCC4A, 0xBFC2, 0x4686, {0x88, 0x5A, 0x86, 0xF0, 0x2E, 0xA2, 0x06, 0xD6}};
inline constexpr common::InterfaceId IID_ITimer = {
    0x9FAE069B, 0x74A3, 0x4931, {0x8C, 0xB1, 0x5B, 0x61, 0xD6, 0x2F, 0xE8, 0x9A}};
inline constexpr common::InterfaceId IID_ISetCallback = {
    0xCE3D9012, 0x0362, 0x450C, {0x8E, 0x04, 0xBC, 0x99, 0x90, 0xDD, 0x50, 0x69}};
