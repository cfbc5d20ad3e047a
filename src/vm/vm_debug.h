// The machine's debugger boundary: halting and stepping, the loaded program's names
// and types, and the page heap with the call stacks. The three are answered only in
// development mode; the debugger never touches the machine's objects otherwise.
#pragma once

#include <cstdint>

#include "base/interface.h"
#include "base/memory.h"
#include "vm/debug_file_obj_type.h"

class IVMDebug {
public:
    virtual int GetPosition() = 0;
    virtual void Break() = 0;
    virtual void Continue() = 0;
    // Lets exactly one instruction run, then holds the machine again.
    virtual void Step() = 0;
    virtual bool IsRunning() = 0;
    virtual void LeaveChecking() = 0;
    virtual void EnterChecking() = 0;
    virtual ~IVMDebug() = default;
};

// Names are owned by the program; an index out of range answers an empty name or type.
class IVMDebugQcfFile {
public:
    virtual const char* GetFunctionName(int n) = 0;
    virtual const char* GetStructName(int n) = 0;
    virtual int GetFunctionVarCount(int n) = 0;
    virtual const IDebugFileObjType* GetFunctionVarType(int n, int i) = 0;
    virtual const char* GetFunctionVarName(int n, int i) = 0;
    virtual int GetGlobalCount() = 0;
    virtual const IDebugFileObjType* GetGlobalType(int i) = 0;
    virtual const char* GetGlobalName(int i) = 0;
    virtual int GetMemberCount(int n) = 0;
    virtual const IDebugFileObjType* GetMemberType(int n, int i) = 0;
    virtual const char* GetMemberName(int n, int i) = 0;
    virtual ~IVMDebugQcfFile() = default;
};

// p is a page number; one that names no page of the asked kind answers -1 or empty.
class IVMDebugPage {
public:
    virtual int GetSlotCount() = 0;
    virtual IMemory* GetPageMemory(int p) = 0;
    virtual int GetCurrentLocalPage() = 0;
    // -1 while the struct-page stack is empty.
    virtual int GetCurrentStructPage() = 0;
    virtual int GetPageKind(int p) = 0;
    virtual int GetPageFunction(int p) = 0;
    virtual int GetPageStructIndex(int p) = 0;
    virtual int GetGlobalPageNumber() = 0;
    virtual int GetArrayDepth(int p) = 0;
    virtual const IDebugFileObjType* GetArrayElementType(int p) = 0;
    virtual int GetLocalPageCount() = 0;
    // Counted from the top: 0 is the newest local page.
    virtual int GetLocalPageAt(int k) = 0;
    virtual int GetArrayBaseStructIndex(int p) = 0;
    virtual int GetRefCount(int p) = 0;
    virtual int GetPageObject(int p) = 0;
    virtual int GetStructPageCount() = 0;
    virtual int GetStructPageAt(int k) = 0;
    virtual int GetReturnCount() = 0;
    // Counted from the bottom: 0 is the oldest return offset.
    virtual int GetReturnAt(int k) = 0;
    virtual ~IVMDebugPage() = default;
};

inline constexpr common::InterfaceId IID_IVMDebugPage = {
    0x4CD9EBA2, 0xDE24, 0x462C, {0xAA, 0x48, 0x8D, 0x73, 0xEA, 0x5E, 0x55, 0xED}};
inline constexpr common::InterfaceId IID_IVMDebugPage2 = {
    0xC32436B0, 0x82EA, 0x481E, {0xB4, 0x34, 0xE0, 0x6B, 0x59, 0xD6, 0x43, 0x2F}};
inline constexpr common::InterfaceId IID_IVMDebugPage3 = {
    0xC7890BD2, 0xC402, 0x42A9, {0x8F, 0x97, 0xA4, 0xEF, 0xEA, 0xD0, 0x47, 0x7B}};
inline constexpr common::InterfaceId IID_IVMDebug = {
    0xC005D7FC, 0xF815, 0x4D2B, {0x9B, 0x6A, 0x57, 0x5E, 0xFA, 0xBE, 0x1C, 0x9F}};
inline constexpr common::InterfaceId IID_IVMDebugQcfFile = {
    0xEF95E861, 0xD06A, 0x4BA5, {0x88, 0xB2, 0xB0, 0x0E, 0x73, 0xA8, 0x13, 0x1E}};

namespace ryn3vm {

class CTesselVM;
class CProgramImage;
class CPageTable;

class CVMDebug : public IVMDebug {
public:
    explicit CVMDebug(CTesselVM& vm) : m_vm(vm) {}
    int GetPosition() override;
    void Break() override;
    void Continue() override;
    void Step() override;
    bool IsRunning() override;
    void LeaveChecking() override;
    void EnterChecking() override;

private:
    CTesselVM& m_vm;
};

class CVMDebugQcfFile : public IVMDebugQcfFile {
public:
    explicit CVMDebugQcfFile(const CProgramImage& program) : m_program(program) {}
    const char* GetFunctionName(int n) override;
    const char* GetStructName(int n) override;
    int GetFunctionVarCount(int n) override;
    const IDebugFileObjType* GetFunctionVarType(int n, int i) override;
    const char* GetFunctionVarName(int n, int i) override;
    int GetGlobalCount() override;
    const IDebugFileObjType* GetGlobalType(int i) override;
    const char* GetGlobalName(int i) override;
    int GetMemberCount(int n) override;
    const IDebugFileObjType* GetMemberType(int n, int i) override;
    const char* GetMemberName(int n, int i) override;

private:
    const CProgramImage& m_program;
};

class CVMDebugPage : public IVMDebugPage {
public:
    CVMDebugPage(CPageTable& table, CTesselVM& vm) : m_table(table), m_vm(vm) {}
    int GetSlotCount() override;
    IMemory* GetPageMemory(int p) override;
    int GetCurrentLocalPage() override;
    int GetCurrentStructPage() override;
    int GetPageKind(int p) override;
    int GetPageFunction(int p) override;
    int GetPageStructIndex(int p) override;
    int GetGlobalPageNumber() override;
    int GetArrayDepth(int p) override;
    const IDebugFileObjType* GetArrayElementType(int p) override;
    int GetLocalPageCount() override;
    int GetLocalPageAt(int k) override;
    int GetArrayBaseStructIndex(int p) override;
    int GetRefCount(int p) override;
    int GetPageObject(int p) override;
    int GetStructPageCount() override;
    int GetStructPageAt(int k) override;
    int GetReturnCount() override;
    int GetReturnAt(int k) override;

private:
    CPageTable& m_table;
    CTesselVM& m_vm;
};

}  // namespace ryn3vm
