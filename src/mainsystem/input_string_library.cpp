/*
 * Script calls about typed text and the input method are forwarded from here to the main window's
 * text-input object. A call enters through InputStringDispatch, the table finds the handler for
 * the function number, and the handler reaches the object through Target. The shared state is one
 * CApp, made by CreateInputString and dropped by ReleaseInputString, which caches the object's
 * pointer. Outside that span, or when no object is offered, setters do nothing and queries answer
 * false or an empty string.
 */
#include "mainsystem/input_string_library.h"

#include <memory>

#include "mainsystem/component_supplier.h"
#include "mainsystem/input_components.h"
#include "mainsystem/input_string.h"
#include "mainsystem/window_interfaces.h"
#include "vm/library_table.h"
#include "vm/main_system_interfaces.h"
#include "vm/obj_type.h"
#include "vm/script_value.h"

namespace inputstring {

namespace inputstringlibrary {
namespace {

using ryn3vm::CCallFrame;
using ryn3vm::ScriptValue;

// The component: the window's text-input object, fetched at the first call of
// each run (a restart makes the component anew).
struct CApp {
    // Borrowed, not owned: dropping CApp leaves the object alone. Null means not fetched yet.
    IInputString* inputString = nullptr;
};

// The static sits inside the function so that it is set up at the first use, independent of the
// order in which other files' globals are built.
std::unique_ptr<CApp>& Global()
{
    static std::unique_ptr<CApp> app;
    return app;
}

IInputString* Target()
{
    CApp* app = Global().get();
    if (app == nullptr) {
        return nullptr;
    }
    // A failed fetch is not remembered: the pointer stays null and the next call asks the provider
    // again. The answer is a plain void pointer, so the provider must have made it from an
    // IInputString pointer for the cast to hold.
    if (app->inputString == nullptr) {
        if (IMainSystem* provider = mainsystem::GetInterfaceProvider()) {
            app->inputString = static_cast<IInputString*>(provider->GetInterface(IID_IInputString));
        }
    }
    return app->inputString;
}

ScriptValue Void()
{
    return ScriptValue::MakeTyped(ryn3vm::typecode::kVoid);
}

// Handlers without a result go through here. The operation runs before Run returns, which is why
// the lambdas may capture the call frame by reference.
template <class Operation>
ScriptValue Run(Operation operation)
{
    if (IInputString* target = Target()) {
        operation(*target);
    }
    return Void();
}

ScriptValue SetFont(const CCallFrame& call)
{
    return Run([&](IInputString& target) { target.SetFont(call.Int(0), call.String(1), call.Int(2)); });
}

ScriptValue SetPosition(const CCallFrame& call)
{
    return Run([&](IInputString& target) { target.SetPosition(call.Int(0), call.Int(1)); });
}

ScriptValue BeginInput(const CCallFrame&)
{
    return Run([](IInputString& target) { target.BeginInput(); });
}

ScriptValue EndInput(const CCallFrame&)
{
    return Run([](IInputString& target) { target.EndInput(); });
}

ScriptValue OpenIME(const CCallFrame&)
{
    return Run([](IInputString& target) { target.OpenIME(); });
}

ScriptValue CloseIME(const CCallFrame&)
{
    return Run([](IInputString& target) { target.CloseIME(); });
}

ScriptValue IsIMEOpen(const CCallFrame&)
{
    IInputString* target = Target();
    return ScriptValue::MakeBool(target != nullptr && target->IsIMEOpen());
}

ScriptValue GetText(const CCallFrame&)
{
    IInputString* target = Target();
    return ScriptValue::MakeString(target != nullptr ? target->GetText() : std::string());
}

ScriptValue ClearText(const CCallFrame&)
{
    return Run([](IInputString& target) { target.ClearText(); });
}

ScriptValue IsComposing(const CCallFrame&)
{
    IInputString* target = Target();
    return ScriptValue::MakeBool(target != nullptr && target->IsComposing());
}

ScriptValue UpdateCandidates(const CCallFrame&)
{
    IInputString* target = Target();
    return ScriptValue::MakeBool(target != nullptr && target->UpdateCandidates());
}

// A changed signature needs its handler changed with it, as the handlers read their arguments by
// position: for SetFont, size is 0, face 1 and weight 2.
const ryn3vm::SLibraryFunction kFunctions[] = {
    {0, "SetFont", "void SetFont(int size, string face, int weight)", &SetFont},
    {1, "SetPosition", "void SetPosition(int x, int y)", &SetPosition},
    {2, "BeginInput", "void BeginInput()", &BeginInput},
    {3, "EndInput", "void EndInput()", &EndInput},
    {4, "OpenIME", "void OpenIME()", &OpenIME},
    {5, "CloseIME", "void CloseIME()", &CloseIME},
    {6, "IsIMEOpen", "bool IsIMEOpen()", &IsIMEOpen},
    {7, "GetText", "string GetText()", &GetText},
    {8, "ClearText", "void ClearText()", &ClearText},
    {9, "IsComposing", "bool IsComposing()", &IsComposing},
    {10, "UpdateCandidates", "bool UpdateCandidates()", &UpdateCandidates},
};

const ryn3vm::CLibraryTable kTable("InputString", kFunctions);
const ryn3vm::CDirectHandlers kDirect(&InputStringDispatch, kTable);

}  // namespace
}  // namespace inputstringlibrary

const ryn3vm::CLibraryTable& InputStringLibrary()
{
    return inputstringlibrary::kTable;
}

ryn3vm::ScriptValue* InputStringDispatch(ryn3vm::ScriptValue* result, int function,
                                         std::vector<ryn3vm::ScriptArgument>* frame)
{
    return inputstringlibrary::kTable.Dispatch(result, function, frame);
}

bool CreateInputString()
{
    inputstringlibrary::Global() = std::make_unique<inputstringlibrary::CApp>();
    return true;
}

void ReleaseInputString()
{
    inputstringlibrary::Global().reset();
}

}  // namespace inputstring
