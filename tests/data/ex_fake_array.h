// A script array of ints or strings for the definition tests, without a machine.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vm/page_interfaces.h"

namespace extest {

// Backs the array interface with two vectors that share one index range. The count and each bounds
// check read ints alone, so a test that fills the public vectors by hand must keep texts the same
// length.
class CFakeArray : public IVMArray {
public:
    std::vector<std::int32_t> ints;
    std::vector<std::string> texts;
    // When set, Realloc fails before it touches either vector, and so do Alloc and Free, which go
    // through it.
    bool refuseResize = false;

    int GetElementType() override { return 12; }
    const ryn3vm::CObjType* GetElementTypeDesc() override { return nullptr; }
    std::string GetElementStructName() override { return {}; }
    int GetCount() override { return static_cast<int>(ints.size()); }
    // The pointer leads into ints itself, so a resize that reallocates the vector leaves it
    // dangling.
    std::int32_t* GetIntPointer(int index) override { return InRange(index) ? &ints[index] : nullptr; }
    float* GetFloatPointer(int) override { return nullptr; }
    IString* GetString(int) override { return nullptr; }
    IVMStruct* GetStruct(int) override { return nullptr; }
    IVMArray* GetArray(int) override { return nullptr; }
    int GetPage(int) override { return -1; }
    int GetIndex(int) override { return 0; }
    int GetNullLevel(int) override { return 0; }
    int GetPageNumber() override { return 1; }
    bool SetInt(int index, std::int32_t value) override
    {
        if (!InRange(index)) {
            return false;
        }
        ints[index] = value;
        return true;
    }
    bool SetFloat(int, float) override { return false; }
    // The text must not be null, since it is assigned to a std::string.
    bool SetString(int index, const char* text) override
    {
        if (!InRange(index)) {
            return false;
        }
        texts[index] = text;
        return true;
    }
    bool SetPage(int, int) override { return false; }
    bool SetIndex(int, int) override { return false; }
    bool SetNullLevel(int, int) override { return false; }
    bool Alloc(int count) override { return Realloc(count); }
    bool Realloc(int count) override
    {
        if (refuseResize) {
            return false;
        }
        // A negative count empties both vectors. Growing from 2 to 4 keeps the first two entries
        // and adds zeros and empty strings.
        ints.resize(static_cast<std::size_t>(count < 0 ? 0 : count));
        texts.resize(ints.size());
        return true;
    }
    bool Free() override { return Realloc(0); }
    bool Insert(int) override { return false; }
    bool Erase(int) override { return false; }
    void Swap(int, int) override {}

private:
    bool InRange(int index) const { return index >= 0 && index < static_cast<int>(ints.size()); }
};

}  // namespace extest
