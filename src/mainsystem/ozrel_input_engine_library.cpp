/*
 * Gives scripts numbered functions for the cursor, wheel, keys and joysticks. A call enters
 * through OzrelInputEngineDispatch, and kTable picks the handler by its number. The handler takes
 * its arguments from the call frame by position, asks the input engine, and wraps the answer as a
 * script value. Most handlers go through Connected() first and answer false or zero when the
 * engine or the interface they test for is absent, so a script gets a plain value instead of an
 * error.
 */
#include "mainsystem/ozrel_input_engine_library.h"

#include "mainsystem/input_engine.h"
#include "mainsystem/joystick.h"
#include "mainsystem/mouse_cursor.h"
#include "mainsystem/window_interfaces.h"
#include "platform/window.h"
#include "platform/window_messages.h"
#include "vm/library_table.h"
#include "vm/obj_type.h"
#include "vm/script_value.h"

namespace ozrel {

namespace inputenginelibrary {
namespace {

using ryn3vm::CCallFrame;
using ryn3vm::ScriptValue;

// The connected engine, or null.
CInputEngine* Connected()
{
    // Connecting comes before the engine is fetched, and a failed connection hides the engine from
    // the handlers even if one exists.
    return ConnectInterfaces() ? GetInputEngine() : nullptr;
}

ScriptValue GetCursorPos(const CCallFrame& call)
{
    CInputEngine* engine = Connected();
    if (engine == nullptr) {
        // The script's two variables are left untouched on this path.
        return ScriptValue::MakeBool(false);
    }
    // The window writes a point also when it lies off the picture.
    int x = 0;
    int y = 0;
    const bool onPicture = engine->inputDevice->GetCursorPos(&x, &y);
    // Both variables are written even when the answer is false, so a script must look at the
    // result to know whether the point is on the picture.
    call.SetInt(0, x);
    call.SetInt(1, y);
    return ScriptValue::MakeBool(onPicture);
}

ScriptValue SetCursorPos(const CCallFrame& call)
{
    CInputEngine* engine = Connected();
    return ScriptValue::MakeBool(engine != nullptr && engine->cursorPos != nullptr &&
                                 engine->cursorPos->SetCursorPos(call.Int(0), call.Int(1)));
}

ScriptValue HideCursor(const CCallFrame& call)
{
    CInputEngine* engine = Connected();
    if (engine == nullptr || engine->hideCursorByGame == nullptr) {
        return ScriptValue::MakeBool(false);
    }
    // The true below says that the request was passed on, whichever way the argument asked.
    engine->hideCursorByGame->Hide(call.Bool(0));
    return ScriptValue::MakeBool(true);
}

ScriptValue IsCursorHidden(const CCallFrame&)
{
    CInputEngine* engine = Connected();
    return ScriptValue::MakeBool(engine != nullptr && engine->hideCursorByGame != nullptr &&
                                 engine->hideCursorByGame->IsHidden());
}

ScriptValue NotifyInput(const CCallFrame&)
{
    // Needs the engine's cursor object but none of the window's interfaces, so it does not connect
    // first. CMouseCursor::OnNotify decides whether anything is hidden: its switch may be off, or
    // the last hide may be under a second old.
    if (CInputEngine* engine = GetInputEngine()) {
        engine->GetMouseCursor()->OnNotify();
    }
    return ScriptValue::MakeTyped(ryn3vm::typecode::kVoid);
}

ScriptValue ClearWheel(const CCallFrame&)
{
    CInputEngine* engine = Connected();
    if (engine != nullptr && engine->mouseWheel != nullptr) {
        engine->mouseWheel->Clear();
    }
    return ScriptValue::MakeTyped(ryn3vm::typecode::kVoid);
}

ScriptValue GetWheel(const CCallFrame& call)
{
    CInputEngine* engine = Connected();
    const bool wheel = engine != nullptr && engine->mouseWheel != nullptr;
    // Without a wheel both variables are set to 0, so the script never keeps old counts. This
    // handler does not clear the counts itself; ClearWheel is the call for that.
    call.SetInt(0, wheel ? engine->mouseWheel->GetUp() : 0);
    call.SetInt(1, wheel ? engine->mouseWheel->GetDown() : 0);
    return ScriptValue::MakeTyped(ryn3vm::typecode::kVoid);
}

ScriptValue IsKeyDown(const CCallFrame& call)
{
    const int key = call.Int(0);
    // F10 to F24 belong to the window (menu, full screen, screenshots).
    if (key >= platform::VK_F10 && key <= platform::VK_F24) {
        return ScriptValue::MakeBool(false);
    }
    CInputEngine* engine = Connected();
    // Keys are reported only while the window is active, so typing in another program does not
    // reach the script. The range test keeps the number within the 256 virtual keys.
    if (engine == nullptr || !engine->windowActiveState->IsActive() || key < 0 || key > 255) {
        return ScriptValue::MakeBool(false);
    }
    // The 0x80 bit is the one that tells that the key is held.
    return ScriptValue::MakeBool((platform::GetKeyState(key) & 0x80) != 0);
}

ScriptValue ResetJoystickPoll(const CCallFrame&)
{
    // Clears the flag only; no device is read here. The button and axis handlers call
    // PollJoysticksOnce before they read, while GetJoystickCount does not.
    if (CInputEngine* engine = GetInputEngine()) {
        engine->joystickPolled = false;
    }
    return ScriptValue::MakeTyped(ryn3vm::typecode::kVoid);
}

ScriptValue GetJoystickCount(const CCallFrame&)
{
    CInputEngine* engine = Connected();
    return ScriptValue::MakeInt(engine != nullptr && engine->joystick ? engine->joystick->GetCount() : 0);
}

ScriptValue GetJoystickButton(const CCallFrame& call)
{
    CInputEngine* engine = Connected();
    if (engine == nullptr || !engine->joystick) {
        return ScriptValue::MakeBool(false);
    }
    engine->PollJoysticksOnce();
    return ScriptValue::MakeBool(engine->joystick->GetButton(call.Int(0), call.Int(1)));
}

ScriptValue GetJoystickAxis(const CCallFrame& call)
{
    CInputEngine* engine = Connected();
    if (engine == nullptr || !engine->joystick) {
        return ScriptValue::MakeFloat(0.0f);
    }
    engine->PollJoysticksOnce();
    return ScriptValue::MakeFloat(engine->joystick->GetAxis(call.Int(0), call.Int(1)));
}

// Each row holds the number, the name, the script declaration and the handler. The declaration
// must agree with the handler: parameter order gives the indexes used with call.Int or
// call.SetInt, and the return type must match the Make function. A changed number would send calls
// to another handler.
const ryn3vm::SLibraryFunction kFunctions[] = {
    {0, "GetCursorPos", "bool GetCursorPos(ref int x, ref int y)", &GetCursorPos},
    {1, "SetCursorPos", "bool SetCursorPos(int x, int y)", &SetCursorPos},
    {2, "HideCursor", "bool HideCursor(bool hide)", &HideCursor},
    {3, "IsCursorHidden", "bool IsCursorHidden()", &IsCursorHidden},
    {4, "NotifyInput", "void NotifyInput()", &NotifyInput},
    {5, "ClearWheel", "void ClearWheel()", &ClearWheel},
    {6, "GetWheel", "void GetWheel(ref int up, ref int down)", &GetWheel},
    {7, "IsKeyDown", "bool IsKeyDown(int key)", &IsKeyDown},
    {8, "ResetJoystickPoll", "void ResetJoystickPoll()", &ResetJoystickPoll},
    {9, "GetJoystickCount", "int GetJoystickCount()", &GetJoystickCount},
    {10, "GetJoystickButton", "bool GetJoystickButton(int device, int button)", &GetJoystickButton},
    {11, "GetJoystickAxis", "float GetJoystickAxis(int device, int axis)", &GetJoystickAxis},
};

const ryn3vm::CLibraryTable kTable("OzrelInputEngine", kFunctions);
// Ties the dispatch function below to the table while the file's statics are built, so kTable has
// to be declared above it.
const ryn3vm::CDirectHandlers kDirect(&OzrelInputEngineDispatch, kTable);

}  // namespace
}  // namespace inputenginelibrary

const ryn3vm::CLibraryTable& OzrelInputEngineLibrary()
{
    return inputenginelibrary::kTable;
}

ryn3vm::ScriptValue* OzrelInputEngineDispatch(ryn3vm::ScriptValue* result, int function,
                                              std::vector<ryn3vm::ScriptArgument>* frame)
{
    return inputenginelibrary::kTable.Dispatch(result, function, frame);
}

}  // namespace ozrel
