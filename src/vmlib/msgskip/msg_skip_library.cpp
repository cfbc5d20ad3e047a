/*
 * Lets scripts mark and query the global read-skip store. Each handler fetches the store anew for
 * its call, so none keeps a pointer across a store's replacement. Creating, initialising and
 * saving are not in the table; until the host has done the first two, marks are dropped and
 * queries answer 0.
 */
#include "vmlib/msgskip/msg_skip_library.h"

#include "vm/library_table.h"
#include "vm/obj_type.h"
#include "vm/script_value.h"
#include "vmlib/msgskip/msg_skip.h"

namespace msgskip {

namespace msgskiplibrary {
namespace {

using ryn3vm::CCallFrame;
using ryn3vm::ScriptValue;

ScriptValue SetRead(const CCallFrame& call)
{
    if (CMsgSkip* store = GetMsgSkip()) {
        store->SetRead(call.Int(0));
    }
    return ScriptValue::MakeTyped(ryn3vm::typecode::kVoid);
}

ScriptValue IsRead(const CCallFrame& call)
{
    const CMsgSkip* store = GetMsgSkip();
    // The script declaration returns int, so the answer is 1 or 0 and not a bool value. A missing
    // store and a message number out of range both read as 0.
    return ScriptValue::MakeInt(store != nullptr && store->IsRead(call.Int(0)) ? 1 : 0);
}

ScriptValue SetPosition(const CCallFrame& call)
{
    if (CMsgSkip* store = GetMsgSkip()) {
        store->SetPosition(call.String(0), call.Int(1), call.Int(2));
    }
    return ScriptValue::MakeTyped(ryn3vm::typecode::kVoid);
}

ScriptValue HasReadPosition(const CCallFrame& call)
{
    const CMsgSkip* store = GetMsgSkip();
    return ScriptValue::MakeInt(
        store != nullptr && store->HasReadPosition(call.String(0), call.Int(1), call.Int(2)) ? 1 : 0);
}

// The arguments named in each declaration must match the indexes its handler reads: for positions,
// name is 0, tag 1 and position 2.
const ryn3vm::SLibraryFunction kFunctions[] = {
    {0, "SetRead", "void SetRead(int message)", &SetRead},
    {1, "IsRead", "int IsRead(int message)", &IsRead},
    {2, "SetPosition", "void SetPosition(string name, int tag, int position)", &SetPosition},
    {3, "HasReadPosition", "int HasReadPosition(string name, int tag, int position)", &HasReadPosition},
};

const ryn3vm::CLibraryTable kTable("MsgSkip", kFunctions);
const ryn3vm::CDirectHandlers kDirect(&MsgSkipDispatch, kTable);

}  // namespace
}  // namespace msgskiplibrary

const ryn3vm::CLibraryTable& MsgSkipLibrary()
{
    return msgskiplibrary::kTable;
}

ryn3vm::ScriptValue* MsgSkipDispatch(ryn3vm::ScriptValue* result, int function,
                                     std::vector<ryn3vm::ScriptArgument>* frame)
{
    return msgskiplibrary::kTable.Dispatch(result, function, frame);
}

}  // namespace msgskip
