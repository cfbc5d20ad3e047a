// A debug-information file that holds only named values: the definition and
// scenario readers use nothing else of it.
#pragma once

#include "data/debug_file_interface.h"

// Every count is zero and every lookup gives null or false, so a reader that loops over structs,
// functions, files or variables has nothing to visit. What is not overridden here keeps the
// behaviour of the base class.
class CDebugConstantsOnly : public IDebugFile {
public:
    bool FindPosition(std::int32_t& file, std::int32_t& line, std::uint32_t) override
    {
        // Both outputs are set although the search fails, so a caller never reads them
        // uninitialised.
        file = -1;
        line = -1;
        return false;
    }
    bool GetLineAddress(std::int32_t, std::int32_t, std::uint32_t&) override { return false; }
    std::uint32_t GetStructCount() override { return 0; }
    IDebugFileStruct* GetStruct(std::uint32_t) override { return nullptr; }
    std::uint32_t GetFunctionCount() override { return 0; }
    IDebugFileFunction* FindFunction(const char*) override { return nullptr; }
    IDebugFileFunction* GetFunction(std::uint32_t) override { return nullptr; }
    std::uint32_t GetFileCount() override { return 0; }
    const char* GetFileName(std::int32_t) override { return nullptr; }
    IMemory* GetFileText(std::int32_t) override { return nullptr; }
    std::uint32_t GetVarSourceCount(std::int32_t) override { return 0; }
    IDebugFileVarSource* GetVarSource(std::int32_t, std::uint32_t) override { return nullptr; }
};
