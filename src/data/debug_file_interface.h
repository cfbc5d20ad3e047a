// The loaded debug-information file as its readers see it: code positions and
// source lines, the program's source texts, functions, structures, variable
// references and the authoring language's named values. The main system gives
// it out only in development mode.
#pragma once

#include <cstdint>

#include "base/interface.h"
#include "base/memory.h"
#include "vm/debug_file_obj_type.h"

class IDebugFileFunction {
public:
    virtual const char* GetName() = 0;
    virtual const char* GetSignature() = 0;
    virtual const char* GetText() = 0;
    virtual std::int32_t GetValue() = 0;
    virtual ~IDebugFileFunction() = default;
};

class IDebugFileStruct {
public:
    virtual const char* GetName() = 0;
    virtual const char* GetText() = 0;
    virtual std::int32_t GetValue() = 0;
    virtual std::int32_t GetMethodCount() = 0;
    // Null for an index outside the methods.
    virtual IDebugFileFunction* GetMethod(std::int32_t index) = 0;
    virtual ~IDebugFileStruct() = default;
};

// One place in a source file where a variable or constant is named.
class IDebugFileVarSource {
public:
    // 0 global, 1 local of a function, 2 constant, 3 member of the method's structure.
    virtual std::int32_t GetKind() = 0;
    virtual const IDebugFileObjType* GetType() = 0;
    virtual const char* GetName() = 0;
    virtual std::int32_t GetPosition1() = 0;
    // Stored counted from 1; answered counted from 0.
    virtual std::int32_t GetPosition2() = 0;
    virtual std::int32_t GetPosition3() = 0;
    // Stored counted from 1; answered counted from 0.
    virtual std::int32_t GetPosition4() = 0;
    virtual std::int32_t GetIndex() = 0;
    virtual std::int32_t GetFunctionNumber() = 0;
    virtual std::int32_t GetIntValue() = 0;
    virtual float GetFloatValue() = 0;
    virtual const char* GetStringValue() = 0;
    virtual ~IDebugFileVarSource() = default;
};

// Borrowed without a reference; it lives as long as the main system. Every index
// outside its list answers null, 0 or false.
class IDebugFile {
public:
    // The first file whose line table holds the position; false with both -1 when none does.
    virtual bool FindPosition(std::int32_t& file, std::int32_t& line, std::uint32_t position) = 0;
    // The position of the line, or of the nearest earlier line with code.
    virtual bool GetLineAddress(std::int32_t file, std::int32_t line, std::uint32_t& position) = 0;
    virtual std::uint32_t GetStructCount() = 0;
    virtual IDebugFileStruct* GetStruct(std::uint32_t index) = 0;
    virtual std::uint32_t GetFunctionCount() = 0;
    virtual IDebugFileFunction* FindFunction(const char* name) = 0;
    virtual IDebugFileFunction* GetFunction(std::uint32_t index) = 0;
    virtual std::uint32_t GetFileCount() = 0;
    virtual const char* GetFileName(std::int32_t file) = 0;
    // Lent without a reference: the text and one 0 byte; null when the file stores none.
    virtual IMemory* GetFileText(std::int32_t file) = 0;
    virtual std::uint32_t GetVarSourceCount(std::int32_t file) = 0;
    virtual IDebugFileVarSource* GetVarSource(std::int32_t file, std::uint32_t index) = 0;
    virtual bool HasIntConstant(const char* name) = 0;
    // 0 when absent.
    virtual std::int32_t GetIntConstant(const char* name) = 0;
    virtual bool HasFloatConstant(const char* name) = 0;
    // 0.0 when absent.
    virtual float GetFloatConstant(const char* name) = 0;
    virtual bool HasStringConstant(const char* name) = 0;
    // Null when absent.
    virtual const char* GetStringConstant(const char* name) = 0;
    virtual bool HasBoolConstant(const char* name) = 0;
    // False when absent.
    virtual bool GetBoolConstant(const char* name) = 0;
    virtual ~IDebugFile() = default;
};

inline constexpr common::InterfaceId IID_IDebugFile = {
    0x7D3CBDE4, 0x0B1B, 0x48CD, {0xAF, 0xAE, 0xDB, 0x70, 0xED, 0x0E, 0x39, 0xE0}};
