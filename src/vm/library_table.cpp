/*
 * Runs library functions for the script machine by their number. A CLibraryTable indexes the
 * entries and their parameter counts once; a dispatch then finds the entry, compares the number of
 * arguments given with the declaration, and runs the handler with a CCallFrame through which it
 * reads arguments and writes reference results. Faults in a call's arguments go to the debug
 * output, and the call still comes back with a value. CDirectHandlers keeps a registry of tables
 * by dispatcher, shared under a lock, so that a handler can be looked up ahead of the call by the
 * same count rules.
 */
#include "vm/library_table.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <new>

#include "base/debug_output.h"
#include "base/sjis_literal.h"
#include "base/string_util.h"
#include "vm/page_table.h"
#include "vm/type_codes.h"

namespace ryn3vm {

const ScriptArgument* CCallFrame::At(std::size_t i) const
{
    return Has(i) ? &(*m_arguments)[i] : nullptr;
}

void CCallFrame::Complain(const std::string& text) const
{
    // The number may have no entry, and the line is then written with "?" for the name.
    const SLibraryFunction* entry = m_table.Find(m_function);
    common::DebugOutputLine(common::Format("【%s】 function %d (%s): %s"_sj, m_table.Name(), m_function,
                                           entry != nullptr ? entry->name : "?", text.c_str()));
}

const ScriptArgument* CCallFrame::Need(std::size_t i, const char* kind) const
{
    const ScriptArgument* argument = At(i);
    if (argument == nullptr) {
        Complain(common::Format("argument %d (%s) is missing", static_cast<int>(i), kind));
    }
    return argument;
}

// The fallback stands in only for a missing argument. One that is present is read by GetString
// whatever its declared type.
std::string CCallFrame::String(std::size_t i, const std::string& fallback) const
{
    const ScriptArgument* argument = Need(i, "string");
    return argument != nullptr ? argument->GetString() : fallback;
}

namespace {

// A page or reference the argument cannot give is a fault of the program's
// declaration, worth one line, not a stop.
template <typename T>
T* Checked(const CCallFrame& call, std::size_t i, const char* kind, T* found)
{
    // Need has already reported a missing argument, so only one that is present gets a line here.
    // That keeps it to one line from this frame for each failed read.
    if (found == nullptr && call.Has(i)) {
        call.Complain(common::Format("argument %d is not a %s", static_cast<int>(i), kind));
    }
    return found;
}

// The variable a reference argument declared exactly `code` names: the common
// case, read without the general conversions. Null sends the caller down the
// general reading, which finds the same answer and writes its debug line.
[[gnu::always_inline]] inline std::int32_t* DeclaredSlot(const std::vector<ScriptArgument>* arguments,
                                                         std::size_t i, int code)
{
    if (arguments == nullptr || i >= arguments->size()) {
        return nullptr;
    }
    const ScriptArgument& argument = (*arguments)[i];
    CPageTable* table = GetCurrentPageTable();
    // The type code must match exactly. A mismatch, no current page table and a slot that is not
    // found all give the same null, so the caller needs just one test before its general reading.
    return argument.descriptor.GetCode() == code && table != nullptr
               ? table->FindSlot(argument.page, argument.index)
               : nullptr;
}

}  // namespace

std::int32_t* CCallFrame::RefInt(std::size_t i) const
{
    if (std::int32_t* slot = DeclaredSlot(m_arguments, i, typecode::kRefInt)) {
        return slot;
    }
    const ScriptArgument* argument = Need(i, "ref int");
    return Checked(*this, i, "ref int", argument != nullptr ? argument->GetRefInt() : nullptr);
}

float* CCallFrame::RefFloat(std::size_t i) const
{
    if (std::int32_t* slot = DeclaredSlot(m_arguments, i, typecode::kRefFloat)) {
        // A float variable keeps its bits in an ordinary 32-bit slot, so the slot's address is
        // handed out as a float pointer and a write through it lands in the variable itself.
        return reinterpret_cast<float*>(slot);
    }
    const ScriptArgument* argument = Need(i, "ref float");
    return Checked(*this, i, "ref float", argument != nullptr ? argument->GetRefFloat() : nullptr);
}

std::int32_t* CCallFrame::RefBool(std::size_t i) const
{
    if (std::int32_t* slot = DeclaredSlot(m_arguments, i, typecode::kRefBool)) {
        return slot;
    }
    const ScriptArgument* argument = Need(i, "ref bool");
    return Checked(*this, i, "ref bool", argument != nullptr ? argument->GetRefBool() : nullptr);
}

IString* CCallFrame::RefString(std::size_t i) const
{
    // A string variable reaches a library as its own page whether the program
    // declared the parameter `ref string` or plain `string`, so the page is read
    // whatever the declared type; only an argument that names no string page
    // (an int, a struct, a missing page) is refused.
    const ScriptArgument* argument = Need(i, "string object");
    IString* text = argument != nullptr && argument->HasPage() ? argument->GetStringPage() : nullptr;
    return Checked(*this, i, "string object", text);
}

IVMArray* CCallFrame::Array(std::size_t i) const
{
    const ScriptArgument* argument = Need(i, "array");
    // HasPage is asked first, so an argument without a page never reaches GetArrayPage and ends in
    // the same complaint as a page that is no array.
    return Checked(*this, i, "array",
                   argument != nullptr && argument->HasPage() ? argument->GetArrayPage() : nullptr);
}

IVMDelegate* CCallFrame::Delegate(std::size_t i) const
{
    const ScriptArgument* argument = Need(i, "delegate");
    return Checked(*this, i, "delegate",
                   argument != nullptr && argument->HasPage() ? argument->GetDelegatePage() : nullptr);
}

std::int32_t CCallFrame::Page(std::size_t i) const
{
    const ScriptArgument* argument = Need(i, "page");
    // A missing argument and a failed read both answer -1, each after its own debug line. The
    // failure returns the literal, so nothing rests on what GetPageNumber left in the variable.
    std::int32_t page = -1;
    if (argument != nullptr && !argument->GetPageNumber(page)) {
        Complain(common::Format("argument %d has no page", static_cast<int>(i)));
        return -1;
    }
    return page;
}

// Each setter tries the declared kind itself first: handlers write results
// through these call after call.
bool CCallFrame::SetInt(std::size_t i, std::int32_t value) const
{
    std::int32_t* slot = DeclaredSlot(m_arguments, i, typecode::kRefInt);
    // RefInt probes the declared slot again before its general reading, so only the uncommon call
    // pays twice. If it gives null too, the debug line is already written and false is all that is
    // left to report.
    slot = slot != nullptr ? slot : RefInt(i);
    if (slot == nullptr) {
        return false;
    }
    *slot = value;
    return true;
}

bool CCallFrame::SetFloat(std::size_t i, float value) const
{
    std::int32_t* declared = DeclaredSlot(m_arguments, i, typecode::kRefFloat);
    float* slot = declared != nullptr ? reinterpret_cast<float*>(declared) : RefFloat(i);
    if (slot == nullptr) {
        return false;
    }
    *slot = value;
    return true;
}

bool CCallFrame::SetBool(std::size_t i, bool value) const
{
    std::int32_t* slot = DeclaredSlot(m_arguments, i, typecode::kRefBool);
    slot = slot != nullptr ? slot : RefBool(i);
    if (slot == nullptr) {
        return false;
    }
    *slot = value ? 1 : 0;
    return true;
}

bool CCallFrame::SetString(std::size_t i, const std::string& value) const
{
    IString* text = RefString(i);
    if (text == nullptr) {
        return false;
    }
    // The text is passed as a C string, so it ends at the first zero byte in the value.
    text->SetText(value.c_str());
    return true;
}

// The index holds pointers into the array behind `functions`, so that array must outlive the table
// and stay where it is. Slots run from 0 to the highest number: entries 0, 2 and 5 make six slots,
// with 1, 3 and 4 left null. An empty list leaves `highest` at -1 and makes no slots.
CLibraryTable::CLibraryTable(const char* library, std::span<const SLibraryFunction> functions)
    : m_library(library), m_functions(functions)
{
    int highest = -1;
    for (const SLibraryFunction& entry : functions) {
        highest = std::max(highest, entry.number);
    }
    m_byNumber.assign(static_cast<std::size_t>(highest + 1), nullptr);
    m_parameterCounts.assign(m_byNumber.size(), 0);
    for (const SLibraryFunction& entry : functions) {
        // A negative number would turn into a huge index, so such an entry is left out. If two
        // entries share a number, the later one replaces the earlier.
        if (entry.number >= 0) {
            m_byNumber[static_cast<std::size_t>(entry.number)] = &entry;
            m_parameterCounts[static_cast<std::size_t>(entry.number)] = CountParameters(entry.declaration);
        }
    }
}

// Counts the commas outside any brackets and adds one if the list holds anything but spaces. For
// "void F(map<int, string> m, int n)" the comma inside the angle brackets is at depth 1 and is
// passed over, the other is counted, and the answer is 2. "void F( )" gives 0.
std::size_t CLibraryTable::CountParameters(const char* declaration)
{
    const std::string text = declaration != nullptr ? declaration : "";
    const std::size_t open = text.find('(');
    if (open == std::string::npos) {
        return 0;
    }
    std::size_t count = 0;
    bool any = false;
    int depth = 0;
    // A closing parenthesis ends the list only at depth 0, so a parameter with parentheses of its
    // own does not cut the count short.
    for (std::size_t i = open + 1; i < text.size() && (text[i] != ')' || depth > 0); ++i) {
        const char c = text[i];
        if (c == '<' || c == '(') {
            ++depth;
        } else if (c == '>' || c == ')') {
            --depth;
        } else if (c == ',' && depth == 0) {
            ++count;
        } else if (c != ' ') {
            any = true;
        }
    }
    return any ? count + 1 : 0;
}

// Runs the handler in every case, even when the caller wants no value. With a result to fill, it
// either assigns to it or, when it is still empty, lets the handler build its return value
// directly in that storage, which saves a temporary and a move.
void CLibraryTable::Run(ScriptValue* result, LibraryHandler handler, const CCallFrame& call)
{
    if (result == nullptr) {
        handler(call);
        return;
    }
    // A result that already carries something must go through assignment, which can deal with what
    // it holds. Ending it by hand is kept for the empty state below.
    if (result->type != -1 || result->chained || result->nativeOut != nullptr) {
        *result = handler(call);
        return;
    }
    // Owns nothing: ending it first releases nothing before the handler runs.
    std::destroy_at(result);
    // No object lives at `result` while the handler runs. If it throws, an empty value has to be
    // put back before the exception goes on, since the owner will still destroy the result later.
    try {
        ::new (static_cast<void*>(result)) ScriptValue(handler(call));
    } catch (...) {
        ::new (static_cast<void*>(result)) ScriptValue();
        throw;
    }
}

ScriptValue* CLibraryTable::Dispatch(ScriptValue* result, int function,
                                     std::vector<ScriptArgument>* arguments) const
{
    const SLibraryFunction* entry = Find(function);
    if (entry != nullptr && entry->handler != nullptr) {
        const CCallFrame call(*this, function, arguments);
        // The counts run parallel to m_byNumber, so a number that has an entry also has a count.
        const std::size_t needed = m_parameterCounts[static_cast<std::size_t>(function)];
        // Surplus arguments are let through here: a function declared with two runs when given
        // three, but not when given one. DispatchDeclared refuses both.
        if (call.Count() >= needed) {
            Run(result, entry->handler, call);
            return result;
        }
        call.Complain(common::Format("called with %d of its %d arguments", static_cast<int>(call.Count()),
                                     static_cast<int>(needed)));
    }
    // Reached for an unknown number, an entry without a handler, or too few arguments. Only the
    // last of these has written a line.
    if (result != nullptr) {
        *result = ScriptValue::MakeNone();
    }
    return result;
}

ScriptValue* CLibraryTable::DispatchDeclared(ScriptValue* result, int function,
                                             std::vector<ScriptArgument>* arguments,
                                             ScriptValue (*failure)(int function)) const
{
    const SLibraryFunction* entry = Find(function);
    if (entry == nullptr) {
        if (result != nullptr) {
            *result = ScriptValue::MakeNone();
        }
        return result;
    }
    const std::size_t given = arguments != nullptr ? arguments->size() : 0;
    const std::size_t declared = m_parameterCounts[static_cast<std::size_t>(function)];
    if (given != declared) {
        common::DebugOutputLine(
            common::Format("【%s】 function %d (%s): called with %d arguments, declared %d"_sj, m_library,
                           function, entry->name, static_cast<int>(given), static_cast<int>(declared)));
        // `failure` picks the value for a wrong count and is called only when there is a result to
        // receive it.
        if (result != nullptr) {
            *result = failure(function);
        }
        return result;
    }
    if (entry->handler == nullptr) {
        // Dispatch meets the same null handler, so this call only sets the result to none.
        return Dispatch(result, function, arguments);
    }
    // The count matches the declaration, so the handler runs without Dispatch's own check.
    Run(result, entry->handler, CCallFrame(*this, function, arguments));
    return result;
}

// Repeats the tests of the two dispatch functions, exact count when `declared` is set and at least
// that many otherwise, so an entry comes back only where the matching dispatch would run its
// handler. A change to the count rule in one place has to be made in the other.
const SLibraryFunction* CLibraryTable::EntryFor(int function, std::size_t count, bool declared) const
{
    const SLibraryFunction* entry = Find(function);
    if (entry == nullptr || entry->handler == nullptr) {
        return nullptr;
    }
    const std::size_t needed = m_parameterCounts[static_cast<std::size_t>(function)];
    return (declared ? count == needed : count >= needed) ? entry : nullptr;
}

LibraryHandler CLibraryTable::HandlerFor(int function, std::size_t count, bool declared) const
{
    const SLibraryFunction* entry = EntryFor(function, count, declared);
    return entry != nullptr ? entry->handler : nullptr;
}

// The match is not symmetric: a bool parameter takes an int word, but an int parameter does not
// take a bool.
bool SWordHandler::Fits(int handlerType, int programType)
{
    // The frame reads an int from an int or an enum as its word, a bool from any of
    // these as "not zero", a float from a float only as its bits.
    switch (handlerType) {
        case typecode::kInt:
            return programType == typecode::kInt || programType == typecode::kEnum;
        case typecode::kBool:
            return programType == typecode::kBool || programType == typecode::kInt ||
                   programType == typecode::kEnum;
        case typecode::kFloat:
            return programType == typecode::kFloat;
        default:
            // Any other handler type is refused, even when the two codes are equal.
            return false;
    }
}

namespace {

// One registration, with `dispatcher` as its key. The table is held by address and must stay alive
// for as long as lookups can reach it.
struct SDirectLibrary {
    TableDispatcher dispatcher;
    const CLibraryTable* table;
    bool declared;
    MachineReach reach;
};

// Filled while the libraries' files are initialised, read when a program is loaded.
struct SDirectRegistry {
    std::mutex lock;
    std::vector<SDirectLibrary> libraries;
};

SDirectRegistry& DirectRegistry()
{
    // Built on first use, so a registration that runs during static initialisation finds it ready
    // whatever order the source files are initialised in.
    static SDirectRegistry registry;
    return registry;
}

}  // namespace

CDirectHandlers::CDirectHandlers(TableDispatcher dispatcher, const CLibraryTable& table, bool declared,
                                 MachineReach reach)
{
    SDirectRegistry& registry = DirectRegistry();
    std::lock_guard guard(registry.lock);
    // No earlier entry for the same dispatcher is looked for or replaced. Lookup stops at the
    // first match, so the earlier registration wins.
    registry.libraries.push_back({dispatcher, &table, declared, reach});
}

CDirectHandlers::SFound CDirectHandlers::Lookup(TableDispatcher dispatcher, int function, std::size_t count)
{
    SDirectRegistry& registry = DirectRegistry();
    std::lock_guard guard(registry.lock);
    SFound found;
    for (const SDirectLibrary& library : registry.libraries) {
        if (library.dispatcher != dispatcher) {
            continue;
        }
        // The table and reach are filled in as soon as the dispatcher matches, before the count is
        // tested. A call with the wrong count therefore comes back with its table but without a
        // handler from EntryFor.
        found.table = library.table;
        found.reach = library.reach;
        if (const SLibraryFunction* entry = library.table->EntryFor(function, count, library.declared)) {
            found.handler = entry->handler;
            const SWordHandler* words = entry->words;
            // An entry's word handler can narrow the library's reach to kNever for this one
            // function. It has to come before the next test, which reads the narrowed value.
            if (words != nullptr && words->reach == MachineReach::kNever) {
                found.reach = MachineReach::kNever;
            }
            // The word handler needs an exact count even where the table accepts more: a
            // two-parameter function called with three arguments still gets its ordinary handler,
            // but no `words`.
            if (found.reach == MachineReach::kNever && words != nullptr && words->argumentCount == count) {
                found.words = words;
            }
        }
        break;
    }
    return found;
}

LibraryHandler CDirectHandlers::Find(TableDispatcher dispatcher, int function, std::size_t count,
                                     const CLibraryTable*& table, MachineReach* reach)
{
    const SFound found = Lookup(dispatcher, function, count);
    // The table is written even when no handler is found, while `reach` may be null if the caller
    // has no use for it.
    table = found.table;
    if (reach != nullptr) {
        *reach = found.reach;
    }
    return found.handler;
}

// Writes the functions in the order of their numbers with a placeholder for each gap, so that a
// line's position matches its number. With entries 0 and 2, the second line is _unused1 and keeps
// the next one at position 2.
std::string CLibraryTable::AssemblerBlock() const
{
    std::string block = common::Format(".library %s\n", m_library);
    for (std::size_t number = 0; number < m_byNumber.size(); ++number) {
        const SLibraryFunction* entry = m_byNumber[number];
        if (entry != nullptr) {
            block += common::Format("    .function %s\n", entry->declaration);
        } else {
            block += common::Format("    .function void _unused%d()\n", static_cast<int>(number));
        }
    }
    block += ".end\n";
    return block;
}

}  // namespace ryn3vm
