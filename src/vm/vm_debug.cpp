/*
 * Answers a debugger from the live machine: one class halts, resumes and steps it, one reads names
 * and types from the program image, and one reads the page table and the call stacks. They hold
 * references given at construction and keep no results, so a reply describes the state at the time
 * of the call. Names and types are pointers into the existing descriptions, not copies. A bad
 * index or page number gives null or -1, except that an unknown struct has 0 members.
 */
#include "vm/vm_debug.h"

#include "base/checked_index.h"
#include "vm/array_page.h"
#include "vm/func_page.h"
#include "vm/page_table.h"
#include "vm/program_image.h"
#include "vm/struct_page.h"
#include "vm/tessel_vm.h"

namespace ryn3vm {
namespace {

// Both indices come from the debugger as they are: an unknown n stops at the null function, and i
// is left to ElementAt to check.
const VariableDesc* FunctionVariable(const CProgramImage& program, int n, int i)
{
    const FunctionDesc* function = program.GetFunction(n);
    return function != nullptr ? common::ElementAt(function->variables, i) : nullptr;
}

const VariableDesc* Member(const CProgramImage& program, int n, int i)
{
    const StructDesc* desc = program.GetStruct(n);
    return desc != nullptr ? common::ElementAt(desc->members, i) : nullptr;
}

// k counted from the top; -1 outside the stack.
int FromTop(const CCallStack& stack, int k)
{
    // The stack itself counts from the bottom. With 3 entries, k = 0 reads At(2), k = 2 reads
    // At(0) and k = 3 gives -1, as does any k on an empty stack.
    return k >= 0 && k < stack.GetSize() ? stack.At(stack.GetSize() - 1 - k) : -1;
}

}  // namespace

int CVMDebug::GetPosition()
{
    return static_cast<int>(m_vm.GetInstructionOffset());
}

// Checking is entered here, but Continue and Step do not leave it; the debugger calls
// LeaveChecking for that.
void CVMDebug::Break()
{
    m_vm.SetGo(false);
    m_vm.EnterChecking();
}

void CVMDebug::Continue()
{
    m_vm.SetGo(true);
    // Clears what an earlier Step set, or the machine would be held again after one instruction.
    m_vm.SetStep(false);
}

void CVMDebug::Step()
{
    // The go flag is needed as well, since a halted machine would not run even the one
    // instruction.
    m_vm.SetGo(true);
    m_vm.SetStep(true);
}

bool CVMDebug::IsRunning()
{
    // This is the go flag alone, so it also reads true after Step until the flag is cleared.
    return m_vm.GetGo();
}

void CVMDebug::LeaveChecking()
{
    m_vm.LeaveChecking();
}

void CVMDebug::EnterChecking()
{
    m_vm.EnterChecking();
}

const char* CVMDebugQcfFile::GetFunctionName(int n)
{
    const FunctionDesc* function = m_program.GetFunction(n);
    return function != nullptr ? function->name.c_str() : nullptr;
}

const char* CVMDebugQcfFile::GetStructName(int n)
{
    const StructDesc* desc = m_program.GetStruct(n);
    return desc != nullptr ? desc->name.c_str() : nullptr;
}

int CVMDebugQcfFile::GetFunctionVarCount(int n)
{
    const FunctionDesc* function = m_program.GetFunction(n);
    // -1 marks an unknown function, while 0 is a function without variables.
    return function != nullptr ? static_cast<int>(function->variables.size()) : -1;
}

const IDebugFileObjType* CVMDebugQcfFile::GetFunctionVarType(int n, int i)
{
    const VariableDesc* variable = FunctionVariable(m_program, n, i);
    return variable != nullptr ? &variable->type : nullptr;
}

const char* CVMDebugQcfFile::GetFunctionVarName(int n, int i)
{
    const VariableDesc* variable = FunctionVariable(m_program, n, i);
    return variable != nullptr ? variable->name.c_str() : nullptr;
}

int CVMDebugQcfFile::GetGlobalCount()
{
    return m_program.GetGlobalCount();
}

const IDebugFileObjType* CVMDebugQcfFile::GetGlobalType(int i)
{
    const GlobalDesc* global = m_program.GetGlobal(i);
    return global != nullptr ? &global->type : nullptr;
}

const char* CVMDebugQcfFile::GetGlobalName(int i)
{
    const GlobalDesc* global = m_program.GetGlobal(i);
    return global != nullptr ? global->name.c_str() : nullptr;
}

int CVMDebugQcfFile::GetMemberCount(int n)
{
    const StructDesc* desc = m_program.GetStruct(n);
    // An unknown struct gives 0, the same as one without members; GetStructName tells them apart
    // by its null.
    return desc != nullptr ? static_cast<int>(desc->members.size()) : 0;
}

const IDebugFileObjType* CVMDebugQcfFile::GetMemberType(int n, int i)
{
    const VariableDesc* member = Member(m_program, n, i);
    return member != nullptr ? &member->type : nullptr;
}

const char* CVMDebugQcfFile::GetMemberName(int n, int i)
{
    const VariableDesc* member = Member(m_program, n, i);
    return member != nullptr ? member->name.c_str() : nullptr;
}

int CVMDebugPage::GetSlotCount()
{
    return m_table.GetSlotCount();
}

IMemory* CVMDebugPage::GetPageMemory(int p)
{
    CPage* page = m_table.GetPage(p);
    return page != nullptr ? page->GetMemory() : nullptr;
}

int CVMDebugPage::GetCurrentLocalPage()
{
    // The same entry as GetLocalPageAt(0).
    return FromTop(m_vm.GetLocalPageStack(), 0);
}

int CVMDebugPage::GetCurrentStructPage()
{
    return FromTop(m_vm.GetStructPageStack(), 0);
}

int CVMDebugPage::GetPageKind(int p)
{
    CPage* page = m_table.GetPage(p);
    return page != nullptr ? page->GetKind() : -1;
}

int CVMDebugPage::GetPageFunction(int p)
{
    CFuncPage* page = m_table.GetFuncPage(p);
    // A function page without a description also answers -1, so the number is read only when both
    // exist.
    return page != nullptr && page->GetFunction() != nullptr ? page->GetFunction()->number : -1;
}

int CVMDebugPage::GetPageStructIndex(int p)
{
    CStructPage* page = m_table.GetStructPage(p);
    if (page == nullptr || page->GetDesc() == nullptr || m_table.GetProgram() == nullptr) {
        return -1;
    }
    // The page gives its description rather than a number, so the number is looked up by the
    // struct's name in the loaded program.
    return m_table.GetProgram()->FindStructNumber(page->GetDesc()->name);
}

int CVMDebugPage::GetGlobalPageNumber()
{
    return m_table.GetGlobalPageNumber();
}

int CVMDebugPage::GetArrayDepth(int p)
{
    CArrayPage* page = m_table.GetArrayPage(p);
    return page != nullptr ? page->GetDepth() : -1;
}

const IDebugFileObjType* CVMDebugPage::GetArrayElementType(int p)
{
    CArrayPage* page = m_table.GetArrayPage(p);
    return page != nullptr ? &page->GetElementTypeRef() : nullptr;
}

int CVMDebugPage::GetLocalPageCount()
{
    return m_vm.GetLocalPageStack().GetSize();
}

int CVMDebugPage::GetLocalPageAt(int k)
{
    return FromTop(m_vm.GetLocalPageStack(), k);
}

int CVMDebugPage::GetArrayBaseStructIndex(int p)
{
    CArrayPage* page = m_table.GetArrayPage(p);
    return page != nullptr ? page->GetBaseStructIndex() : -1;
}

int CVMDebugPage::GetRefCount(int p)
{
    CPage* page = m_table.GetPage(p);
    return page != nullptr ? page->GetRefCount() : -1;
}

int CVMDebugPage::GetPageObject(int p)
{
    CFuncPage* page = m_table.GetFuncPage(p);
    // Asked of function pages alone; a page of another kind gives -1.
    return page != nullptr ? page->GetObjectPage() : -1;
}

int CVMDebugPage::GetStructPageCount()
{
    return m_vm.GetStructPageStack().GetSize();
}

int CVMDebugPage::GetStructPageAt(int k)
{
    return FromTop(m_vm.GetStructPageStack(), k);
}

int CVMDebugPage::GetReturnCount()
{
    return m_vm.GetReturnStack().GetSize();
}

int CVMDebugPage::GetReturnAt(int k)
{
    const CCallStack& stack = m_vm.GetReturnStack();
    // Read from the bottom, unlike the page stacks: with 3 entries the newest is at k = 2, that is
    // GetReturnCount() - 1, where GetLocalPageAt has its newest at 0.
    return k >= 0 && k < stack.GetSize() ? stack.At(k) : -1;
}

}  // namespace ryn3vm
