/*
 * Runs script calls on delegate values. DelegateDispatch passes the function number and frame to
 * the table, whose handlers take the delegate from argument 0 and forward to its interface.
 * Handlers that need a method read it from argument 1 through MethodAt. No state is kept here
 * between calls: whatever changes lives in the delegate itself.
 */
#include "vmlib/builtin/delegate_library.h"

#include <cstdint>

#include "base/string_util.h"
#include "vm/library_table.h"
#include "vm/obj_type.h"
#include "vm/page_interfaces.h"
#include "vm/script_argument.h"
#include "vm/script_value.h"

namespace vmlib {

namespace delegatelibrary {
namespace {

namespace typecode = ryn3vm::typecode;
using ryn3vm::CCallFrame;
using ryn3vm::ScriptArgument;
using ryn3vm::ScriptValue;

// The defaults only hold the place until MethodAt answers true; callers read the fields after that
// and not before.
struct SMethod {
    int objectPage = -1;
    int function = 0;
};

// The method an argument names. Anything but a method reference names none, and
// the functions that need one then leave the delegate as it is.
bool MethodAt(const CCallFrame& call, std::size_t i, SMethod& method)
{
    const ScriptArgument* argument = call.At(i);
    if (argument == nullptr || argument->GetType() != typecode::kMethod) {
        // An absent argument is refused without a message here; only one of the wrong type is
        // complained about.
        if (argument != nullptr) {
            call.Complain("argument " + std::to_string(i) + " is not a method");
        }
        return false;
    }
    method.objectPage = argument->page;
    method.function = static_cast<int>(argument->value);
    return true;
}

ScriptValue Void()
{
    return ScriptValue::MakeTyped(typecode::kVoid);
}

ScriptValue Set(const CCallFrame& call)
{
    IVMDelegate* delegate = call.Delegate(0);
    SMethod method;
    // The order matters: with no delegate the test stops at once, so argument 1 is not examined
    // and draws no complaint.
    if (delegate != nullptr && MethodAt(call, 1, method)) {
        delegate->Set(method.objectPage, method.function);
    }
    return Void();
}

ScriptValue Add(const CCallFrame& call)
{
    IVMDelegate* delegate = call.Delegate(0);
    SMethod method;
    if (delegate != nullptr && MethodAt(call, 1, method)) {
        delegate->Add(method.objectPage, method.function);
    }
    return Void();
}

ScriptValue Numof(const CCallFrame& call)
{
    IVMDelegate* delegate = call.Delegate(0);
    return ScriptValue::MakeInt(delegate != nullptr ? delegate->GetCount() : 0);
}

// A missing delegate is not empty: it answers false here although Numof gives 0 for it.
ScriptValue Empty(const CCallFrame& call)
{
    IVMDelegate* delegate = call.Delegate(0);
    return ScriptValue::MakeBool(delegate != nullptr && delegate->GetCount() == 0);
}

// Order does not count: {A, B} equals {B, A}, since both counts are 2 and each entry of `other` is
// found. Searching one way is enough because the counts already match, provided `other` lists no
// method twice.
ScriptValue Equal(const CCallFrame& call)
{
    IVMDelegate* delegate = call.Delegate(0);
    IVMDelegate* other = call.Delegate(1);
    if (delegate == nullptr || other == nullptr || delegate->GetCount() != other->GetCount()) {
        return ScriptValue::MakeBool(false);
    }
    for (int i = 0; i < other->GetCount(); ++i) {
        if (!delegate->Exists(other->GetObject(i), other->GetFunction(i))) {
            return ScriptValue::MakeBool(false);
        }
    }
    return ScriptValue::MakeBool(true);
}

ScriptValue Exists(const CCallFrame& call)
{
    IVMDelegate* delegate = call.Delegate(0);
    SMethod method;
    return ScriptValue::MakeBool(delegate != nullptr && MethodAt(call, 1, method) &&
                                 delegate->Exists(method.objectPage, method.function));
}

ScriptValue Erase(const CCallFrame& call)
{
    IVMDelegate* delegate = call.Delegate(0);
    SMethod method;
    if (delegate != nullptr && MethodAt(call, 1, method)) {
        delegate->Erase(method.objectPage, method.function);
    }
    return Void();
}

ScriptValue Clear(const CCallFrame& call)
{
    if (IVMDelegate* delegate = call.Delegate(0)) {
        delegate->Clear();
    }
    return Void();
}

ScriptValue GetNames(const CCallFrame& call)
{
    common::CStringWrapper names;
    if (IVMDelegate* delegate = call.Delegate(0)) {
        delegate->GetNames(&names);
    }
    return ScriptValue::MakeString(names.GetString());
}

// The handlers index arguments in the order of these signatures, self at 0 and the method or other
// delegate at 1, so a signature and its handler must change together.
const ryn3vm::SLibraryFunction kFunctions[] = {
    {0, "Set", "void Set(ref delegate self, method m)", &Set},
    {1, "Add", "void Add(ref delegate self, method m)", &Add},
    {2, "Numof", "int Numof(ref delegate self)", &Numof},
    {3, "Empty", "bool Empty(ref delegate self)", &Empty},
    {4, "Equal", "bool Equal(ref delegate self, ref delegate other)", &Equal},
    {5, "Exist", "bool Exist(ref delegate self, method m)", &Exists},
    {6, "Erase", "void Erase(ref delegate self, method m)", &Erase},
    {7, "Clear", "void Clear(ref delegate self)", &Clear},
    {8, "GetNames", "string GetNames(ref delegate self)", &GetNames},
};

const ryn3vm::CLibraryTable kTable("Delegate", kFunctions);
// Must stay below kTable: objects in one source file are initialised in order of declaration, and
// this constructor is handed the table.
const ryn3vm::CDirectHandlers kDirect(&DelegateDispatch, kTable);

}  // namespace
}  // namespace delegatelibrary

const ryn3vm::CLibraryTable& DelegateLibrary()
{
    return delegatelibrary::kTable;
}

ryn3vm::ScriptValue* DelegateDispatch(ryn3vm::ScriptValue* result, int function,
                                      std::vector<ryn3vm::ScriptArgument>* frame)
{
    return delegatelibrary::kTable.Dispatch(result, function, frame);
}

}  // namespace vmlib
