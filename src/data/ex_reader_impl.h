// One loaded definition source behind IEXReader and its top-level IEXTreeReader.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/ex_reader.h"
#include "base/interface.h"
#include "data/ex_analyser.h"
#include "data/ex_define_factory.h"

class IDebugFile;

namespace exfile {

// Joins two separate interfaces in one object: reference counting comes through IEXReader, while
// CEXReaderList reaches the lookup side by a dynamic_cast. Tree, table and array pointers returned
// by lookups belong to the definition sets, so the caller must keep the reader alive while using
// them.
class CEXReader : public common::SuicideRefCounter<IEXReader>, public IEXTreeReader {
public:
    CEXReader();
    ~CEXReader() override;

    // Each starts from an empty set.
    bool LoadBinaryFile(const std::string& path);
    // Null data is accepted and treated as no bytes.
    bool LoadBinary(const std::uint8_t* data, std::size_t size);
    bool LoadTextFolder(const std::string& folder, IDebugFile* constants);
    bool LoadTextFile(const std::string& path, IDebugFile* constants);
    bool LoadText(const std::uint8_t* data, std::size_t size, IDebugFile* constants);

    CEXAnalyser& GetAnalyser() { return analyser_; }
    // Refers to the current set, which a later load or Reload may replace.
    const CDefineDataFactory& GetDefinitions() const { return *definitions_; }

    bool Reload() override;
    bool AppendEmptyEntryNames(IVMArray* array, const char* path) override;
    bool AppendValueEntryNames(IVMArray* array, const char* path) override;

    std::int32_t GetType(const char* path) override;
    bool Exists(const char* path) override;
    std::int32_t GetInt(const char* path, std::int32_t defaultValue) override;
    float GetFloat(const char* path, float defaultValue) override;
    void GetString(IString* out, const char* path, const char* defaultValue) override;
    std::int32_t GetEmptyEntryCount() override;
    std::int32_t GetValueEntryCount() override;
    bool GetEmptyEntryName(IString* out, std::int32_t index) override;
    bool GetValueEntryName(IString* out, std::int32_t index) override;
    IEXTreeReader* FindEntry(const char* path) override;
    IEXTreeReader* FindChildEntry(const char* name) override;
    IEXTableReader* GetTable(const char* path) override;
    IEXArrayReader* GetArray(const char* path) override;

private:
    // Starts a fresh set. Typed readers handed out from the old one stay valid
    // (with the old data) until this reader is released.
    void ClearDefinitions();
    // Returns fallback_ when the path has no definition.
    const CDefineData& FindOrFallback(const char* path) const;
    // The flag selects tree names when true and value names when false.
    bool AppendNames(IVMArray* array, const char* path, bool trees);

    // Set by the constructor and never left null between calls.
    std::unique_ptr<CDefineDataFactory> definitions_;
    // Grows by one set each time a non-empty set is replaced.
    std::vector<std::unique_ptr<CDefineDataFactory>> retired_;
    CEXAnalyser analyser_;
    // Shared by all lookups that fail, hence handed out as const.
    CDefineData fallback_;
};

}  // namespace exfile
