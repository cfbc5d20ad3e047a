// The debug-information file beside the compiled program: its presence turns
// development mode on, and it maps code positions to source lines and names the
// program's functions, structures, variables and constants.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/interface_ptr.h"
#include "data/debug_file_interface.h"
#include "debugtools/debug_file_records.h"
#include "vm/main_system_interfaces.h"

namespace debugfile {

inline constexpr char kTag[] = "TDBG";
inline constexpr char kKeyTag[] = "KEYC";
inline constexpr char kVarSourceTag[] = "TDG2";
inline constexpr std::int32_t kOldestVersion = 3;
// The version the engine's own tools write.
inline constexpr std::int32_t kCurrentVersion = 7;
// No program's debug information comes near this; a larger claim is refused
// before anything is allocated.
inline constexpr std::int32_t kMaxUnpackedSize = 256 * 1024 * 1024;

class CDebugFile : public IDebugMode, public IDebugFile {
public:
    CDebugFile();
    CDebugFile(const CDebugFile&) = delete;
    CDebugFile& operator=(const CDebugFile&) = delete;
    ~CDebugFile() override = default;

    // The name is relative to the base folder. A missing file (or a folder of that
    // name) is no error and leaves development mode off; false when the file
    // exists but does not load.
    bool Load(const std::string& name);
    // The same from bytes already read.
    bool LoadImage(const std::uint8_t* data, std::size_t size);

    bool IsDebugMode() override { return loaded_; }

    // The machine compares the function count with the program's through this.
    IDebugFunctionTable* GetFunctionTable() { return &functionTable_; }

    bool FindPosition(std::int32_t& file, std::int32_t& line, std::uint32_t position) override;
    bool GetLineAddress(std::int32_t file, std::int32_t line, std::uint32_t& position) override;
    std::uint32_t GetStructCount() override { return static_cast<std::uint32_t>(structs_.size()); }
    IDebugFileStruct* GetStruct(std::uint32_t index) override;
    std::uint32_t GetFunctionCount() override { return static_cast<std::uint32_t>(functions_.size()); }
    IDebugFileFunction* FindFunction(const char* name) override;
    IDebugFileFunction* GetFunction(std::uint32_t index) override;
    std::uint32_t GetFileCount() override { return static_cast<std::uint32_t>(files_.size()); }
    const char* GetFileName(std::int32_t file) override;
    IMemory* GetFileText(std::int32_t file) override;
    std::uint32_t GetVarSourceCount(std::int32_t file) override;
    IDebugFileVarSource* GetVarSource(std::int32_t file, std::uint32_t index) override;
    bool HasIntConstant(const char* name) override;
    std::int32_t GetIntConstant(const char* name) override;
    bool HasFloatConstant(const char* name) override;
    float GetFloatConstant(const char* name) override;
    bool HasStringConstant(const char* name) override;
    const char* GetStringConstant(const char* name) override;
    bool HasBoolConstant(const char* name) override;
    bool GetBoolConstant(const char* name) override;

private:
    struct SFile {
        std::string name;
        common::CInterfacePtr<IMemory> text;
        std::vector<std::int32_t> lines;
        std::uint32_t smallest = 0;
        std::uint32_t largest = 0;
        std::vector<CVarSource> varSources;
    };

    class CFunctionTable : public IDebugFunctionTable {
    public:
        explicit CFunctionTable(CDebugFile& owner) : owner_(owner) {}
        int GetFunctionCount() override { return static_cast<int>(owner_.functions_.size()); }

    private:
        CDebugFile& owner_;
    };

    void Clear();
    bool ReadBody(fileimage::CFileImageAnalyser& in, std::int32_t version);
    bool ReadLineTables(fileimage::CFileImageAnalyser& in);
    bool ReadSourceTexts(fileimage::CFileImageAnalyser& in, std::int32_t version);
    bool ReadConstants(fileimage::CFileImageAnalyser& in);
    bool ReadVarSources(fileimage::CFileImageAnalyser& in, std::int32_t version);
    SFile* File(std::int32_t file);
    static bool FindLine(const SFile& file, std::uint32_t position, std::int32_t& line);

    bool loaded_ = false;
    std::vector<SFile> files_;
    // Records stay where they are made: the maps and callers hold their addresses.
    std::vector<std::unique_ptr<CFunction>> functions_;
    std::unordered_map<std::string, CFunction*> functionNames_;
    std::vector<std::unique_ptr<CStruct>> structs_;
    std::unordered_map<std::string, std::int32_t> intConstants_;
    std::unordered_map<std::string, float> floatConstants_;
    std::unordered_map<std::string, std::string> stringConstants_;
    std::unordered_map<std::string, std::int32_t> boolConstants_;
    CFunctionTable functionTable_{*this};
};

}  // namespace debugfile
