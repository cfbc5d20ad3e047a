// The debug-information file beside the compiled program: its presence turns
// development mode on.
#pragma once

#include <string>

#include "data/debug_file.h"
#include "vm/main_system_interfaces.h"

namespace debugfile {

class CDebugFile : public IDebugMode, public IDebugFunctionTable, public IDebugFile {
public:
    virtual ~CDebugFile() = default;

    // A missing file is no error and leaves development mode off; false when the
    // file exists but cannot be read.
    bool Load(const std::string& name);

    bool IsDebugMode() override { return debugMode_; }
    int GetFunctionCount() override { return 0; }

    bool HasInt(const char*) override { return false; }
    std::int32_t GetInt(const char*) override { return 0; }
    bool HasFloat(const char*) override { return false; }
    float GetFloat(const char*) override { return 0.0f; }
    bool HasString(const char*) override { return false; }
    const char* GetString(const char*) override { return nullptr; }
    bool HasBool(const char*) override { return false; }
    bool GetBool(const char*) override { return false; }

private:
    bool debugMode_ = false;
};

}  // namespace debugfile
