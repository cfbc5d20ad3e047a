/*
 * Exposes the global sprite engine to scripts as a table of numbered functions. A call enters
 * through the dispatch function, which hands the function number and the argument frame to the
 * table; a handler then reads its arguments by position and wraps its answer in a script value.
 * The handlers that act on the engine fetch it again on each call and test it for null, so none
 * keeps a pointer to an engine that has gone. The pacing switches share two templates,
 * instantiated with members of the frame skipper.
 */
#include "graphics/sprite_engine_library.h"

#include "graphics/sprite_engine.h"
#include "vm/library_table.h"
#include "vm/obj_type.h"

namespace vosket {

namespace spriteenginelibrary {
namespace {

using ryn3vm::CCallFrame;
using ryn3vm::ScriptValue;

// Gives the handlers declared void a value to return, since each handler in the table has the same
// signature.
ScriptValue Void()
{
    return ScriptValue::MakeTyped(ryn3vm::typecode::kVoid);
}

// A skipped update counts as built: the program goes on as if the frame were there.
ScriptValue Update(const CCallFrame&)
{
    CSpriteEngine* engine = GetSpriteEngine();
    // The null test stands first, so && never calls through a missing engine. The answer is the
    // int 1 or 0, to agree with the signature in the table.
    return ScriptValue::MakeInt(engine != nullptr && engine->Update() ? 1 : 0);
}

ScriptValue GetFPS(const CCallFrame&)
{
    CSpriteEngine* engine = GetSpriteEngine();
    return ScriptValue::MakeFloat(engine != nullptr ? engine->Fps().GetFPS() : 0.0f);
}

ScriptValue StartTransition(const CCallFrame& call)
{
    CSpriteEngine* engine = GetSpriteEngine();
    return ScriptValue::MakeBool(engine != nullptr && engine->StartTransition(call.Int(0)));
}

ScriptValue SetTransitionProgress(const CCallFrame& call)
{
    CSpriteEngine* engine = GetSpriteEngine();
    // The progress is passed on as the script gave it, with no range check here; a refusal by the
    // engine comes back as false.
    return ScriptValue::MakeBool(engine != nullptr && engine->SetTransitionProgress(call.Float(0)));
}

ScriptValue EndTransition(const CCallFrame&)
{
    CSpriteEngine* engine = GetSpriteEngine();
    return ScriptValue::MakeBool(engine != nullptr && engine->EndTransition());
}

ScriptValue SetViewOffset(const CCallFrame& call)
{
    if (CSpriteEngine* engine = GetSpriteEngine()) {
        engine->SetViewOffset(call.Int(0), call.Int(1));
    }
    return Void();
}

ScriptValue SetKeepPreviousFrame(const CCallFrame& call)
{
    CSpriteEngine* engine = GetSpriteEngine();
    if (engine == nullptr) {
        return ScriptValue::MakeBool(false);
    }
    // The true below says that an engine took the value, not what the value is: passing false also
    // answers true.
    engine->SetKeepPreviousFrame(call.Bool(0));
    return ScriptValue::MakeBool(true);
}

// The switches of the pacing, each a setter and a getter over one member of the frame skipper.
template <void (CFrameSkipper::*Set)(bool)>
ScriptValue SetSwitch(const CCallFrame& call)
{
    // The setter is a template argument, so each instantiation is a plain function whose address
    // fits a table row.
    if (CSpriteEngine* engine = GetSpriteEngine()) {
        (engine->Skipper().*Set)(call.Bool(0));
    }
    return Void();
}

template <bool (CFrameSkipper::*Get)() const>
ScriptValue GetSwitch(const CCallFrame&)
{
    CSpriteEngine* engine = GetSpriteEngine();
    // False means either that the switch is off or that there is no engine; a script cannot tell
    // which.
    return ScriptValue::MakeBool(engine != nullptr && (engine->Skipper().*Get)());
}

ScriptValue GetKeepPreviousFrame(const CCallFrame&)
{
    CSpriteEngine* engine = GetSpriteEngine();
    return ScriptValue::MakeBool(engine != nullptr && engine->GetKeepPreviousFrame());
}

ScriptValue Reserved(const CCallFrame&)
{
    return ScriptValue::MakeInt(0);
}

// The handlers read arguments by position, so a row's signature text and its handler have to
// change together: SetViewOffset takes x from Int(0) and y from Int(1).
const ryn3vm::SLibraryFunction kFunctions[] = {
    {0, "Update", "int Update()", &Update},
    {1, "GetFPS", "float GetFPS()", &GetFPS},
    {2, "StartTransition", "bool StartTransition(int type)", &StartTransition},
    {3, "SetTransitionProgress", "bool SetTransitionProgress(float progress)", &SetTransitionProgress},
    {4, "EndTransition", "bool EndTransition()", &EndTransition},
    {5, "SetViewOffset", "void SetViewOffset(int x, int y)", &SetViewOffset},
    {6, "SetKeepPreviousFrame", "bool SetKeepPreviousFrame(bool keep)", &SetKeepPreviousFrame},
    {7, "GetKeepPreviousFrame", "bool GetKeepPreviousFrame()", &GetKeepPreviousFrame},
    {8, "SetFrameLimiter", "void SetFrameLimiter(bool on)", &SetSwitch<&CFrameSkipper::SetLimiter>},
    {9, "GetFrameLimiter", "bool GetFrameLimiter()", &GetSwitch<&CFrameSkipper::GetLimiter>},
    {10, "SetSleepWhileInactive", "void SetSleepWhileInactive(bool on)",
     &SetSwitch<&CFrameSkipper::SetInactiveSleep>},
    {11, "GetSleepWhileInactive", "bool GetSleepWhileInactive()",
     &GetSwitch<&CFrameSkipper::GetInactiveSleep>},
    {12, "SetFrameSkip", "void SetFrameSkip(bool on)", &SetSwitch<&CFrameSkipper::SetSkipOn>},
    {13, "GetFrameSkip", "bool GetFrameSkip()", &GetSwitch<&CFrameSkipper::GetSkipOn>},
    {14, "SetFrameSkipAllowed", "void SetFrameSkipAllowed(bool on)",
     &SetSwitch<&CFrameSkipper::SetSkipAllowed>},
    {15, "GetFrameSkipAllowed", "bool GetFrameSkipAllowed()", &GetSwitch<&CFrameSkipper::GetSkipAllowed>},
    {16, "SetFrameSkipHeld", "void SetFrameSkipHeld(bool on)", &SetSwitch<&CFrameSkipper::SetSkipHeld>},
    {17, "GetFrameSkipHeld", "bool GetFrameSkipHeld()", &GetSwitch<&CFrameSkipper::GetSkipHeld>},
    {18, "Reserved18", "int Reserved18()", &Reserved},
};

const ryn3vm::CLibraryTable kTable("VosketSpriteEngine", kFunctions);
// Objects in one file are initialised in the order written, so this has to stay below kTable,
// which it is made from.
const ryn3vm::CDirectHandlers kDirect(&VosketSpriteEngineDispatch, kTable);

}  // namespace
}  // namespace spriteenginelibrary

const ryn3vm::CLibraryTable& VosketSpriteEngineLibrary()
{
    return spriteenginelibrary::kTable;
}

ryn3vm::ScriptValue* VosketSpriteEngineDispatch(ryn3vm::ScriptValue* result, int function,
                                                std::vector<ryn3vm::ScriptArgument>* frame)
{
    return spriteenginelibrary::kTable.Dispatch(result, function, frame);
}

}  // namespace vosket
