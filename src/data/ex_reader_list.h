// An ordered list of definition readers that answers as one, front first.
#pragma once

#include <cstdint>
#include <deque>

#include "base/ex_reader.h"
#include "base/interface.h"
#include "base/interface_ptr.h"

class IEXReaderList : public IEXReader {
public:
    // False for a null reader. Each entry holds a reference of its own.
    virtual bool AddReaderFirst(IEXReader* reader) = 0;
    virtual bool AddReaderLast(IEXReader* reader) = 0;
    // Takes out every entry that holds the reader.
    virtual void RemoveReader(IEXReader* reader) = 0;

protected:
    ~IEXReaderList() = default;
};

namespace exfile {

class CEXReaderList : public common::SuicideRefCounter<IEXReaderList>, public IEXTreeReader {
public:
    CEXReaderList() = default;

    // Each failing reader is reported in a box of its own; the result is always true.
    bool Reload() override;
    bool AppendEmptyEntryNames(IVMArray* array, const char* path) override;
    bool AppendValueEntryNames(IVMArray* array, const char* path) override;
    bool AddReaderFirst(IEXReader* reader) override;
    bool AddReaderLast(IEXReader* reader) override;
    void RemoveReader(IEXReader* reader) override;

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
    // What the first reader in list order answers, null when none does.
    template <class Lookup>
    auto FirstFound(Lookup lookup) -> decltype(lookup(static_cast<IEXTreeReader*>(nullptr)));
    // The tree side of the first reader that has the path; null when none does.
    IEXTreeReader* FindHolder(const char* path);

    std::deque<common::CInterfacePtr<IEXReader>> readers_;
};

common::CInterfacePtr<IEXReaderList> CreateReaderList();

}  // namespace exfile
