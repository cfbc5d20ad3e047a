/*
 * Ties the engine to the running script program in both directions. At check time the program's
 * message functions are looked up by signature, compared slot by slot and recorded in
 * m_functionIds; the Call functions later pack their arguments as script values and run one of
 * them by ID. In the other direction, globals and argument defaults are found by name and copied
 * out on an exact type match. The free functions without a machine parameter go through the
 * current machine and answer an empty result, null, -1, kNone or false when there is none.
 */
#include "vm/engine_callbacks.h"

#include <algorithm>
#include <cstring>

#include "base/sjis_literal.h"
#include "vm/page_interfaces.h"
#include "vm/script_value.h"
#include "vm/tessel_vm.h"
#include "vm/type_codes.h"

namespace ryn3vm {

namespace {

// The vector is taken by non-const reference, so callers need a named one even for a function
// without arguments.
ScriptArgument RunOnCurrentMachine(int id, std::vector<ScriptValue>& arguments)
{
    CTesselVM* vm = GetCurrentMachine();
    return vm != nullptr ? vm->RunFunction(id, arguments) : ScriptArgument();
}

}  // namespace

bool CTesselVM::CheckCallbacks()
{
    // Starting empty keeps a repeated check from appending behind old entries, which would shift
    // the positions of the new ones.
    m_functionIds.clear();
    // The order matters: each success appends one entry, so message lands at position 0, the speed
    // rate at 1 and the text colour at 2. The chain stops at the first failure, leaving the later
    // functions unchecked and unrecorded.
    return CheckCallback("message", typecode::kVoid, {typecode::kInt, typecode::kInt, typecode::kString}) &&
           CheckCallback("message::detail::GetMessageSpeedRate", typecode::kFloat, {}) &&
           CheckCallback("message::detail::GetReadMessageTextColor", typecode::kVoid,
                         {typecode::kRefInt, typecode::kRefInt, typecode::kRefInt});
}

bool CTesselVM::CheckCallback(const std::string& name, int returnType, const std::vector<int>& argumentTypes)
{
    std::vector<CObjType> types;
    for (const int code : argumentTypes) {
        types.emplace_back(code);
    }
    // The signature is built from the name and argument types alone, so a function with the wrong
    // return type is still found here and needs its own check below.
    const int number = m_program.FindFunctionBySignature(BuildSignature(name, types));
    if (number < 0) {
        return ReportFatalError(common::Format("関数【 %s 】の情報取得に失敗しました"_sj, name));
    }
    const FunctionDesc* function = m_program.GetFunction(number);
    if (function == nullptr) {
        return ReportFatalError(
            common::Format("関数【 %s 】の情報取得に失敗しました\n関数番号 = %d"_sj, name, number));
    }
    if (function->returnType.GetCode() != returnType) {
        return ReportFatalError(
            common::Format("関数【 %s 】の戻り値の型が一致しません\n要求型 = %d, 実装型 = %d"_sj, name,
                           returnType, function->returnType.GetCode()));
    }
    // Expands the required arguments to the slot layout of the function's variables. A slot
    // reference takes two entries, its own code and then kVoid, so an int followed by one such
    // reference gives three slots: int, reference, kVoid.
    std::vector<int> slots;
    for (const int code : argumentTypes) {
        if (code == typecode::kOptional) {
            return ReportFatalError("関数【 "_sj + name +
                                    " 】の引数の型にnull許容型が指定されましたが、この型は利用できません"_sj);
        }
        slots.push_back(code);
        if (IsSlotReferenceType(code)) {
            slots.push_back(typecode::kVoid);
        }
    }
    if (function->argumentSlotCount != slots.size()) {
        return ReportFatalError(
            common::Format("関数【 %s 】の引数の数が一致しません\n要求数 = %d, 実装数 = %d"_sj, name,
                           static_cast<int>(slots.size()), static_cast<int>(function->argumentSlotCount)));
    }
    // A slot with no variable behind it compares as kNone, so a short variable list ends in the
    // mismatch report and not in a read past its end.
    for (std::size_t i = 0; i < slots.size(); ++i) {
        const int declared =
            i < function->variables.size() ? function->variables[i].type.GetCode() : typecode::kNone;
        if (declared != slots[i]) {
            return ReportFatalError(
                common::Format("関数【 %s 】の第%d引数の型が一致しません\n要求型 = %d, 実装型 = %d"_sj, name,
                               static_cast<int>(i + 1), slots[i], declared));
        }
    }
    // Reached only after every check has passed. The stored pointer is the one m_program handed
    // out, not a copy of the description.
    m_functionIds.push_back(function);
    return true;
}

namespace {

// Walks the arguments of a function by their words; `visit` answers true to stop.
template <class Visit>
bool WalkArguments(const CProgramImage& program, const std::string& name, Visit visit)
{
    const FunctionDesc* function = program.FindFunction(name);
    // The argument slots are the first entries of variables, so this size check is what keeps the
    // indexing in the loop below within range.
    if (function == nullptr || function->variables.size() < function->argumentSlotCount) {
        return false;
    }
    // n counts arguments while word counts slots: a two-slot argument followed by a one-slot one
    // is visited as n 0 at word 0, then n 1 at word 2.
    int n = 0;
    for (std::uint32_t word = 0; word < function->argumentSlotCount; ++n) {
        const VariableDesc& argument = function->variables[word];
        if (visit(argument, n)) {
            return true;
        }
        // A type of no words still moves on, so the walk always ends.
        word += static_cast<std::uint32_t>(std::max(argument.type.GetSlotCount(), 1));
    }
    // True means the function was found and walked, whether or not visit stopped early; a caller
    // that searches has to keep its own record of a hit.
    return true;
}

}  // namespace

// Appends one code per argument, not per slot, and does not clear types first; an unknown function
// leaves it untouched. A generic reference is reported as the reference code of its element type,
// or as kNone when it has no element type.
bool CTesselVM::GetArgumentTypes(std::vector<int>& types, const std::string& name) const
{
    return WalkArguments(m_program, name, [&types](const VariableDesc& argument, int) {
        const int code = argument.type.GetCode();
        types.push_back(code == typecode::kGenericRef && argument.type.GetElementType() != nullptr
                            ? GetRefTypeCodeOf(argument.type.GetElementType()->GetCode())
                        : code == typecode::kGenericRef ? typecode::kNone
                                                        : code);
        return false;
    });
}

// n is the argument's position, not its slot. A negative n or one past the last argument matches
// nothing and gives null, the same answer as for an unknown function. The result points into the
// program's own description.
const VariableDesc* CTesselVM::FindArgument(const std::string& name, int n) const
{
    const VariableDesc* found = nullptr;
    WalkArguments(m_program, name, [&](const VariableDesc& argument, int i) {
        if (i == n) {
            found = &argument;
            return true;
        }
        return false;
    });
    return found;
}

ScriptArgument CallMessage(CTesselVM& vm, int number, int count, const std::string& text)
{
    // The order and types here must stay in step with the signature that CheckCallbacks demands
    // for message.
    std::vector<ScriptValue> arguments;
    arguments.push_back(ScriptValue::MakeInt(number));
    arguments.push_back(ScriptValue::MakeInt(count));
    arguments.push_back(ScriptValue::MakeString(text));
    return vm.RunFunction(functionid::kMessage, arguments);
}

ScriptArgument CallMessage(int number, int count, const std::string& text)
{
    CTesselVM* vm = GetCurrentMachine();
    return vm != nullptr ? CallMessage(*vm, number, count, text) : ScriptArgument();
}

ScriptArgument CallGetMessageSpeedRate()
{
    std::vector<ScriptValue> arguments;
    return RunOnCurrentMachine(functionid::kGetMessageSpeedRate, arguments);
}

ScriptArgument CallGetReadMessageTextColor(std::int32_t& red, std::int32_t& green, std::int32_t& blue)
{
    // Declared outside the block so that it outlives the arguments, which are bound to the
    // caller's three ints and are destroyed at the block's end.
    ScriptArgument result;
    {
        std::vector<ScriptValue> arguments;
        arguments.push_back(ScriptValue::MakeRefIntBound(&red));
        arguments.push_back(ScriptValue::MakeRefIntBound(&green));
        arguments.push_back(ScriptValue::MakeRefIntBound(&blue));
        result = RunOnCurrentMachine(functionid::kGetReadMessageTextColor, arguments);
    }
    return result;
}

CTesselVM* GetCurrentMachine()
{
    // The holder only ever holds machines made by CreateVM.
    return static_cast<CTesselVM*>(GetVMHolder().Get());
}

IVMGlobal* GetVMGlobal()
{
    CTesselVM* vm = GetCurrentMachine();
    return vm != nullptr ? static_cast<IVMGlobal*>(vm->GetInterface(&IID_IVMGlobal)) : nullptr;
}

// A linear scan on every call, so a caller that needs the same global often does better to keep
// the index. With duplicate names the lowest index wins, and entries without a name are skipped.
int FindGlobalIndex(const std::string& name)
{
    IVMGlobal* globals = GetVMGlobal();
    if (globals == nullptr) {
        return -1;
    }
    const int count = globals->GetCount();
    for (int i = 0; i < count; ++i) {
        const char* own = globals->GetName(i);
        if (own != nullptr && name == own) {
            return i;
        }
    }
    return -1;
}

int GetGlobalType(const std::string& name)
{
    const int index = FindGlobalIndex(name);
    // An index of 0 or more comes only from a scan that had the interface, so GetVMGlobal() is not
    // tested again; this relies on the current machine staying the same between the two calls.
    return index < 0 ? typecode::kNone : GetVMGlobal()->GetType(index);
}

namespace {

// The slot of a global of that name and type, or null.
void* FindGlobal(const std::string& name, int type)
{
    const int index = FindGlobalIndex(name);
    if (index < 0) {
        return nullptr;
    }
    IVMGlobal* globals = GetVMGlobal();
    // No conversion takes place: an int global asked for as a float gives null, just like a
    // missing one.
    return globals->GetType(index) == type ? globals->GetPointer(index) : nullptr;
}

}  // namespace

bool GetGlobalInt(const std::string& name, std::int32_t& value)
{
    const void* slot = FindGlobal(name, typecode::kInt);
    if (slot == nullptr) {
        return false;
    }
    // Copies the slot's bytes, which avoids reading it through a pointer of a type it may not have
    // been stored as.
    std::memcpy(&value, slot, sizeof value);
    return true;
}

bool GetGlobalFloat(const std::string& name, float& value)
{
    const void* slot = FindGlobal(name, typecode::kFloat);
    if (slot == nullptr) {
        return false;
    }
    std::memcpy(&value, slot, sizeof value);
    return true;
}

bool GetGlobalBool(const std::string& name, bool& value)
{
    const void* slot = FindGlobal(name, typecode::kBool);
    if (slot == nullptr) {
        return false;
    }
    // One byte decides, and any nonzero value counts as true: 2 reads as true.
    value = *static_cast<const std::uint8_t*>(slot) != 0;
    return true;
}

bool GetGlobalString(const std::string& name, IString& value)
{
    // For a string, the pointer is used as the string object itself. Its text is set into the
    // caller's object, so the global's own object is not handed out.
    auto* text = static_cast<IString*>(FindGlobal(name, typecode::kString));
    if (text == nullptr) {
        return false;
    }
    value.SetText(text->GetText());
    return true;
}

// As types is appended to, a caller reusing a vector has to empty it first.
bool GetFunctionArgumentTypes(const std::string& name, std::vector<int>& types)
{
    CTesselVM* vm = GetCurrentMachine();
    return vm != nullptr && vm->GetArgumentTypes(types, name);
}

namespace {

// Shared gate of the four getters below: the argument must exist, carry a default and have exactly
// the asked type. Null covers every failure, and the getters then leave their out value alone.
const VariableDesc* FindDefault(const std::string& name, int n, int type)
{
    CTesselVM* vm = GetCurrentMachine();
    const VariableDesc* argument = vm != nullptr ? vm->FindArgument(name, n) : nullptr;
    return argument != nullptr && argument->hasDefault && argument->type.GetCode() == type ? argument
                                                                                           : nullptr;
}

}  // namespace

bool GetArgumentDefaultInt(const std::string& name, int n, std::int32_t& value)
{
    const VariableDesc* argument = FindDefault(name, n, typecode::kInt);
    if (argument != nullptr) {
        value = argument->defaultInt;
    }
    return argument != nullptr;
}

bool GetArgumentDefaultFloat(const std::string& name, int n, float& value)
{
    const VariableDesc* argument = FindDefault(name, n, typecode::kFloat);
    if (argument != nullptr) {
        value = argument->defaultFloat;
    }
    return argument != nullptr;
}

bool GetArgumentDefaultBool(const std::string& name, int n, bool& value)
{
    const VariableDesc* argument = FindDefault(name, n, typecode::kBool);
    if (argument != nullptr) {
        // A bool default is kept in the int field, so there is no separate member to read.
        value = argument->defaultInt != 0;
    }
    return argument != nullptr;
}

bool GetArgumentDefaultString(const std::string& name, int n, std::string& value)
{
    const VariableDesc* argument = FindDefault(name, n, typecode::kString);
    if (argument != nullptr) {
        value = argument->defaultString;
    }
    return argument != nullptr;
}

}  // namespace ryn3vm
