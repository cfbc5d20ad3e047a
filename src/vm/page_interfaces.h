// The interfaces through which components reach pages in place. Each lives inside
// its page: callers get plain pointers, never release them, and may use them only
// while the page lives.
#pragma once

#include <cstdint>
#include <string>

#include "base/string_util.h"

namespace ryn3vm {
class CObjType;
}

class IVMArray;

class IVMGlobal {
public:
    virtual const char* GetName(int index) = 0;
    // The number of 32-bit slots of the global page.
    virtual int GetCount() = 0;
    virtual int GetType(int index) = 0;
    // A slot for int, float, bool and enum; the IString, IVMStruct or IVMArray of the page otherwise.
    virtual void* GetPointer(int index) = 0;
    // Text for a string global, a 32-bit word otherwise; no reference counting.
    virtual bool Set(int index, const void* value) = 0;
    virtual ~IVMGlobal() = default;
};

class IVMStruct {
public:
    virtual std::int32_t* GetData() = 0;
    virtual bool Assign(IVMStruct* source) = 0;
    virtual bool CopyDelegateRegistrations(int copyPage) = 0;
    virtual const char* GetName() = 0;
    virtual int GetCount() = 0;
    virtual int GetType(int index) = 0;
    virtual std::int32_t* GetIntPointer(int index) = 0;
    virtual float* GetFloatPointer(int index) = 0;
    virtual IString* GetString(int index) = 0;
    virtual IVMStruct* GetStruct(int index) = 0;
    virtual IVMArray* GetArray(int index) = 0;
    virtual bool SetInt(int index, std::int32_t value) = 0;
    virtual bool SetFloat(int index, float value) = 0;
    virtual bool SetString(int index, const char* text) = 0;
    virtual ~IVMStruct() = default;
};

class IVMArray {
public:
    virtual int GetElementType() = 0;
    virtual const ryn3vm::CObjType* GetElementTypeDesc() = 0;
    virtual std::string GetElementStructName() = 0;
    virtual int GetCount() = 0;
    virtual std::int32_t* GetIntPointer(int index) = 0;
    virtual float* GetFloatPointer(int index) = 0;
    virtual IString* GetString(int index) = 0;
    virtual IVMStruct* GetStruct(int index) = 0;
    virtual IVMArray* GetArray(int index) = 0;
    virtual int GetPage(int index) = 0;
    virtual int GetIndex(int index) = 0;
    virtual int GetNullLevel(int index) = 0;
    virtual int GetPageNumber() = 0;
    virtual bool SetInt(int index, std::int32_t value) = 0;
    virtual bool SetFloat(int index, float value) = 0;
    virtual bool SetString(int index, const char* text) = 0;
    virtual bool SetPage(int index, int page) = 0;
    virtual bool SetIndex(int index, int value) = 0;
    virtual bool SetNullLevel(int index, int level) = 0;
    virtual bool Alloc(int count) = 0;
    virtual bool Realloc(int count) = 0;
    virtual bool Free() = 0;
    virtual bool Insert(int index) = 0;
    virtual bool Erase(int index) = 0;
    virtual void Swap(int first, int second) = 0;
    // Makes the array hold exactly these texts, each up to its first NUL (none:
    // freed). For an array of strings; elsewhere false as SetString answers.
    virtual bool AssignStrings(const std::string* texts, int count)
    {
        if (count <= 0) {
            return Free();
        }
        if (!Alloc(count)) {
            return false;
        }
        for (int i = 0; i < count; ++i) {
            if (!SetString(i, texts[i].c_str())) {
                return false;
            }
        }
        return true;
    }
    virtual ~IVMArray() = default;
};

class IVMDelegate {
public:
    virtual bool Clear() = 0;
    virtual bool Set(int objectPage, int function) = 0;
    virtual bool Add(int objectPage, int function) = 0;
    virtual bool Erase(int objectPage, int function) = 0;
    virtual int GetCount() = 0;
    // -1 when i is not an entry index.
    virtual int GetObject(int i) = 0;
    virtual int GetFunction(int i) = 0;
    virtual bool Exists(int objectPage, int function) = 0;
    // The entries' function names joined by ", ".
    virtual void GetNames(IString* names) = 0;
    virtual ~IVMDelegate() = default;
};
