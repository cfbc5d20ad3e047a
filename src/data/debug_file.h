// The loaded debug-information file as the definition readers see it: the
// authoring language's named values. Only the dictionaries are declared here;
// the debug-information reader that answers this ID provides the rest.
#pragma once

#include <cstdint>

#include "base/interface.h"

// Borrowed without a reference; it lives as long as the main system.
class IDebugFile {
public:
    virtual bool HasInt(const char* name) = 0;
    virtual std::int32_t GetInt(const char* name) = 0;
    virtual bool HasFloat(const char* name) = 0;
    virtual float GetFloat(const char* name) = 0;
    virtual bool HasString(const char* name) = 0;
    // Null when absent.
    virtual const char* GetString(const char* name) = 0;
    virtual bool HasBool(const char* name) = 0;
    virtual bool GetBool(const char* name) = 0;

protected:
    ~IDebugFile() = default;
};

inline constexpr common::InterfaceId IID_IDebugFile = {
    0x7D3CBDE4, 0x0B1B, 0x48CD, {0xAF, 0xAE, 0xDB, 0x70, 0xED, 0x0E, 0x39, 0xE0}};
