// Read interfaces of external definition (EX) data, and null-safe holders over them.
#pragma once

#include <cstdint>
#include <string>

#include "base/interface.h"
#include "base/interface_ptr.h"

class IString;
class IVMArray;
class IEXTableReader;
class IEXArrayReader;

// One loaded definition source, or a list of them. Its object also implements
// IEXTreeReader for the top-level tree.
class IEXReader : public IInterface {
public:
    virtual bool Reload() = 0;
    virtual bool AppendEmptyEntryNames(IVMArray* array, const char* path) = 0;
    virtual bool AppendValueEntryNames(IVMArray* array, const char* path) = 0;

protected:
    ~IEXReader() = default;
};

// Read access to one tree by entry path (NUL-terminated Shift_JIS). Not counted:
// a pointer is borrowed from the reader that holds the data.
class IEXTreeReader {
public:
    // 0 absent, 1 int, 2 float, 3 string, 4 table, 5 array, 6 tree, 7 node without a value.
    virtual int32_t GetType(const char* path) = 0;
    virtual bool Exists(const char* path) = 0;
    virtual int32_t GetInt(const char* path, int32_t defaultValue) = 0;
    virtual float GetFloat(const char* path, float defaultValue) = 0;
    // Does nothing when out is null.
    virtual void GetString(IString* out, const char* path, const char* defaultValue) = 0;
    virtual int32_t GetEmptyEntryCount() = 0;
    virtual int32_t GetValueEntryCount() = 0;
    virtual bool GetEmptyEntryName(IString* out, int32_t index) = 0;
    virtual bool GetValueEntryName(IString* out, int32_t index) = 0;
    virtual IEXTreeReader* FindEntry(const char* path) = 0;
    // The entry directly below of exactly this name, for names read from the data
    // itself: no path rules apply, so double quotes and full stops are part of the
    // name. Null when there is none, or for a null name.
    virtual IEXTreeReader* FindChildEntry(const char* name) = 0;
    virtual IEXTableReader* GetTable(const char* path) = 0;
    virtual IEXArrayReader* GetArray(const char* path) = 0;

protected:
    // Readers carry this interface as a second base; only tree nodes are deleted
    // through their own class.
    ~IEXTreeReader() = default;
};

class IEXTableReader {
public:
    virtual int32_t GetType(int32_t row, int32_t column) = 0;
    virtual bool Exists(int32_t row, int32_t column) = 0;
    virtual int32_t GetRowCount() = 0;
    virtual int32_t GetColumnCount() = 0;
    virtual int32_t GetInt(int32_t row, int32_t column, int32_t defaultValue) = 0;
    virtual float GetFloat(int32_t row, int32_t column, float defaultValue) = 0;
    virtual void GetString(IString* out, int32_t row, int32_t column, const char* defaultValue) = 0;
    virtual int32_t FindRowByString(const char* key) = 0;
    virtual int32_t FindRowByInt(int32_t key) = 0;
    virtual int32_t GetColumnIndex(const char* name) = 0;
    virtual ~IEXTableReader() = default;
};

class IEXArrayReader {
public:
    virtual int32_t GetType(int32_t index) = 0;
    virtual bool Exists(int32_t index) = 0;
    virtual int32_t GetSize() = 0;
    virtual int32_t GetInt(int32_t index, int32_t defaultValue) = 0;
    virtual float GetFloat(int32_t index, float defaultValue) = 0;
    virtual void GetString(IString* out, int32_t index, const char* defaultValue) = 0;
    virtual ~IEXArrayReader() = default;
};

namespace common {

// The holders borrow a reader that may be null and answer the caller's default
// then, so loaders can ask for values whether or not the data exists.
class CEXTreeReader {
public:
    explicit CEXTreeReader(IEXTreeReader* reader = nullptr) : reader_(reader) {}
    virtual ~CEXTreeReader() = default;

    IEXTreeReader* Get() const { return reader_; }

    int32_t GetInt(const char* name, int32_t defaultValue) const;
    float GetFloat(const char* name, float defaultValue) const;
    std::string GetString(const char* name, const char* defaultValue) const;
    // "" when there is no such entry.
    std::string GetEmptyEntryName(int32_t index) const;
    std::string GetValueEntryName(int32_t index) const;
    IEXTreeReader* FindEntry(const char* name) const;
    IEXTreeReader* FindChildEntry(const char* name) const;
    IEXTableReader* GetTable(const char* name) const;
    IEXArrayReader* GetArray(const char* name) const;

private:
    IEXTreeReader* reader_;
};

class CEXArrayReader {
public:
    explicit CEXArrayReader(IEXArrayReader* reader = nullptr) : reader_(reader) {}
    virtual ~CEXArrayReader() = default;

    IEXArrayReader* Get() const { return reader_; }

    int32_t GetSize() const;
    int32_t GetInt(int32_t index, int32_t defaultValue) const;
    std::string GetString(int32_t index, const char* defaultValue) const;

private:
    IEXArrayReader* reader_;
};

// Its users read through the table themselves and test it for null.
class CEXTableReader {
public:
    explicit CEXTableReader(IEXTableReader* reader = nullptr) : reader_(reader) {}
    virtual ~CEXTableReader() = default;

    IEXTableReader* Get() const { return reader_; }

private:
    IEXTableReader* reader_;
};

// Reads through the tree side of the reader a holder may hold.
// Empty holder: 0.
int32_t EXGetInt(const CInterfacePtr<IEXReader>& reader, const char* name);
// Empty holder: "" whatever the default.
std::string EXGetString(const CInterfacePtr<IEXReader>& reader, const char* name, const char* defaultValue);
IEXTreeReader* EXFindEntry(const CInterfacePtr<IEXReader>& reader, const char* name);
IEXArrayReader* EXGetArray(const CInterfacePtr<IEXReader>& reader, const char* name);

}  // namespace common
