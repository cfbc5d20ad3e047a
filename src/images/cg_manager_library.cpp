/*
 * Lets scripts ask whether a picture exists and how large it is. A call arrives with a function
 * number, the table picks the handler, and the handler unpacks its arguments and asks the global
 * manager. The manager is fetched at each call and never kept, so replacing or releasing it takes
 * effect at the next one.
 */
#include "images/cg_manager_library.h"

#include <cstdint>
#include <string>

#include "images/cg_manager.h"
#include "vm/library_table.h"
#include "vm/obj_type.h"

namespace cgmanager {

namespace cgmanagerlibrary {
namespace {

using ryn3vm::CCallFrame;
using ryn3vm::ScriptValue;

ScriptValue ExistCG(const CCallFrame& call)
{
    CCGManager* manager = GetCGManager();
    return ScriptValue::MakeBool(manager != nullptr && manager->ExistCG(call.String(0)));
}

// The size is asked for only when both references are there to take it.
ScriptValue GetCGSize(const CCallFrame& call)
{
    const std::string name = call.String(0);
    std::int32_t* width = call.RefInt(1);
    std::int32_t* height = call.RefInt(2);
    CCGManager* manager = GetCGManager();
    if (manager != nullptr && width != nullptr && height != nullptr) {
        // The size goes straight into the script's own variables, and the success flag is dropped
        // because the script function returns nothing.
        manager->GetCGSize(name, *width, *height);
    }
    return ScriptValue::MakeTyped(ryn3vm::typecode::kVoid);
}

ScriptValue GetWidth(const CCallFrame& call)
{
    return ScriptValue::MakeInt(GetCGWidth(call.String(0)));
}

ScriptValue GetHeight(const CCallFrame& call)
{
    return ScriptValue::MakeInt(GetCGHeight(call.String(0)));
}

// The argument positions in each signature must match the indices its handler reads: GetCGSize
// takes the name at 0 and the references at 1 and 2.
const ryn3vm::SLibraryFunction kFunctions[] = {
    {0, "ExistCG", "bool ExistCG(string name)", &ExistCG},
    {1, "GetCGSize", "void GetCGSize(string name, ref int width, ref int height)", &GetCGSize},
    {2, "GetCGWidth", "int GetCGWidth(string name)", &GetWidth},
    {3, "GetCGHeight", "int GetCGHeight(string name)", &GetHeight},
};

const ryn3vm::CLibraryTable kTable("CGManager", kFunctions);
// Must follow kTable, since objects in one source file are initialised in order of definition.
const ryn3vm::CDirectHandlers kDirect(&CGManagerDispatch, kTable);

}  // namespace
}  // namespace cgmanagerlibrary

const ryn3vm::CLibraryTable& CGManagerLibrary()
{
    return cgmanagerlibrary::kTable;
}

ryn3vm::ScriptValue* CGManagerDispatch(ryn3vm::ScriptValue* result, int function,
                                       std::vector<ryn3vm::ScriptArgument>* frame)
{
    return cgmanagerlibrary::kTable.Dispatch(result, function, frame);
}

}  // namespace cgmanager
