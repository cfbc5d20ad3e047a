/*
 * Gives scripts the "SystemService" library: a table of numbered functions and the native handler
 * behind each one. A call enters through SystemServiceDispatch, which hands the function number
 * and arguments to kTable, and the chosen handler reads its arguments by position from the call
 * frame and returns a ScriptValue. Handlers keep no state between calls. They fetch what they need
 * afresh, be it the connected service, its window, settings or variables, the graph engine, or
 * plain helper functions. Where the service or window they need is unavailable, they answer a
 * neutral value or do nothing, so a script sees a default and not an error.
 */
#include "mainsystem/system_service_library.h"

#include "base/memory.h"
#include "base/program_folders.h"
#include "base/system_info.h"
#include "graphics/graph_engine_interface.h"
#include "mainsystem/component_supplier.h"
#include "mainsystem/process_values.h"
#include "mainsystem/system_service.h"
#include "mainsystem/system_variable.h"
#include "mainsystem/window_interfaces.h"
#include "platform/local_clock.h"
#include "vm/library_table.h"
#include "vm/main_system_interfaces.h"
#include "vm/obj_type.h"
#include "vm/script_value.h"
#include "vmlib/savedata/save_data.h"

namespace systemservice {

namespace systemservicelibrary {
namespace {

using ryn3vm::CCallFrame;
using ryn3vm::ScriptValue;

// Handlers share one signature and so must return a ScriptValue even when the script function is
// void; this one carries only the void type code.
ScriptValue Void()
{
    return ScriptValue::MakeTyped(ryn3vm::typecode::kVoid);
}

// Looked up on each call and not kept, because CreateSystemService can replace the service and a
// stored pointer would then outlive its owner. Callers must test for null, which means that the
// service is missing or does not connect.
IMainWindow* Window()
{
    CApp* service = GetConnectedService();
    return service != nullptr ? service->MainWindow() : nullptr;
}

// Zero is also the answer while the service is unavailable.
ScriptValue GameVersion(const CCallFrame&)
{
    CApp* service = GetConnectedService();
    return ScriptValue::MakeInt(service != nullptr ? service->GameVersion()->GetVersion() : 0);
}

// GetGameName does its own check for the service and gives an empty string without it, so no test
// is needed here.
ScriptValue GameName(const CCallFrame&)
{
    return ScriptValue::MakeString(GetGameName());
}

// The null test comes first and stops the evaluation, so false means either a windowed game or no
// window to ask. The other yes-or-no window handlers follow the same form.
ScriptValue IsFullScreen(const CCallFrame&)
{
    IMainWindow* window = Window();
    return ScriptValue::MakeBool(window != nullptr && window->IsFullScreen());
}

// Passes on the window's own result, so the program can tell a refused switch from a completed
// one; without a window nothing is tried and the answer is false.
ScriptValue SwitchToWindow(const CCallFrame&)
{
    IMainWindow* window = Window();
    return ScriptValue::MakeBool(window != nullptr && window->LeaveFullScreen());
}

ScriptValue SwitchToFullScreen(const CCallFrame&)
{
    IMainWindow* window = Window();
    return ScriptValue::MakeBool(window != nullptr && window->EnterFullScreen());
}

// Restores the window and shows it where it fits, leaving full screen first.
ScriptValue ShowWindow(const CCallFrame&)
{
    IMainWindow* window = Window();
    return ScriptValue::MakeBool(window != nullptr && window->ResetPlacement());
}

ScriptValue PresentFrame(const CCallFrame&)
{
    IMainWindow* window = Window();
    return ScriptValue::MakeBool(window != nullptr && window->PresentFrame());
}

// This and the next three size functions rely on the helpers' own default, so 0 means that the
// size is unknown. A program should test for it before dividing by a size.
ScriptValue ScreenWidth(const CCallFrame&)
{
    return ScriptValue::MakeInt(GetScreenWidth());
}

ScriptValue ScreenHeight(const CCallFrame&)
{
    return ScriptValue::MakeInt(GetScreenHeight());
}

ScriptValue ViewWidth(const CCallFrame&)
{
    return ScriptValue::MakeInt(GetViewWidth());
}

ScriptValue ViewHeight(const CCallFrame&)
{
    return ScriptValue::MakeInt(GetViewHeight());
}

// Nothing is reported back: without a window the call has no effect, and a program that needs to
// know the scale in force has to read it through ScreenScale.
ScriptValue SetScreenScale(const CCallFrame& call)
{
    if (IMainWindow* window = Window()) {
        window->SetScale(call.Float(0));
    }
    return Void();
}

// The default here is 1.0, unlike the 0 of the size functions, so multiplying or dividing by the
// scale leaves a value unchanged while the service is unavailable.
ScriptValue ScreenScale(const CCallFrame&)
{
    return ScriptValue::MakeFloat(GetScreenScale());
}

ScriptValue SetViewSize(const CCallFrame& call)
{
    if (IMainWindow* window = Window()) {
        window->SetViewSize(call.Int(0), call.Int(1));
    }
    return Void();
}

ScriptValue SetWindowPosition(const CCallFrame& call)
{
    if (IMainWindow* window = Window()) {
        window->MoveTo(call.Int(0), call.Int(1));
    }
    return Void();
}

// Zero is a valid coordinate as well as the answer without a window, so the result alone does not
// prove that a window exists.
ScriptValue WindowX(const CCallFrame&)
{
    IMainWindow* window = Window();
    return ScriptValue::MakeInt(window != nullptr ? window->GetWindowX() : 0);
}

ScriptValue WindowY(const CCallFrame&)
{
    IMainWindow* window = Window();
    return ScriptValue::MakeInt(window != nullptr ? window->GetWindowY() : 0);
}

// The full-size case of the reduced capture: factor 1 keeps each pixel of the view. On false
// before the copy the array still holds its earlier content, so the program must check the result
// before using the pixels.
ScriptValue CaptureScreen(const CCallFrame& call)
{
    return ScriptValue::MakeBool(CaptureScreenToArray(call.Array(0), 1));
}

// The factor is handed on as the program gave it; CaptureScreenToArray expects a power of two and
// answers false when it cannot make the capture.
ScriptValue CaptureScreenReduced(const CCallFrame& call)
{
    return ScriptValue::MakeBool(CaptureScreenToArray(call.Array(0), call.Int(1)));
}

ScriptValue SetFitViewToWindow(const CCallFrame& call)
{
    if (IMainWindow* window = Window()) {
        window->SetViewFollowsClient(call.Bool(0));
    }
    return Void();
}

// Without a window the answer is false, the opposite of the default in GetResizableFrame.
ScriptValue GetFitViewToWindow(const CCallFrame&)
{
    IMainWindow* window = Window();
    return ScriptValue::MakeBool(window != nullptr && window->GetViewFollowsClient());
}

// The picture goes only where the program may write: inside the game or save
// folder, through no link planted there.
ScriptValue SaveScreenRect(const CCallFrame& call)
{
    IMainWindow* window = Window();
    std::string path;
    // The order matters: the path is examined only when there is a window to draw from, and a
    // refused path ends the call before anything is written.
    if (window == nullptr ||
        !filesystem::IsProgramPathSafe(call.String(0), savedata::g_SaveFolderPath, path)) {
        return ScriptValue::MakeBool(false);
    }
    // Uses path, which the check above filled in, and not the program's own string, so that the
    // file written is the one that was checked. Arguments 1 to 4 are x, y, width and height, in
    // the order of the script declaration.
    return ScriptValue::MakeBool(
        window->SaveViewImage(path.c_str(), call.Int(1), call.Int(2), call.Int(3), call.Int(4)));
}

ScriptValue SetResizableFrame(const CCallFrame& call)
{
    if (IMainWindow* window = Window()) {
        window->SetResizable(call.Bool(0));
    }
    return Void();
}

// Note the "or" in place of the usual "and": without a window the answer is true, and IsResizable
// is not called on a null pointer.
ScriptValue GetResizableFrame(const CCallFrame&)
{
    IMainWindow* window = Window();
    return ScriptValue::MakeBool(window == nullptr || window->IsResizable());
}

// The option index is fixed at 0, so argument 0 is the value and not a choice of option. A script
// can reach no other option through this function.
ScriptValue SetGraphicsOption(const CCallFrame& call)
{
    CApp* service = GetConnectedService();
    return ScriptValue::MakeBool(service != nullptr && service->DXOption()->Set(0, call.Int(0)));
}

ScriptValue GetGraphicsOption(const CCallFrame&)
{
    CApp* service = GetConnectedService();
    int value = 0;
    // A failed Get may have written to value, so it is set back to 0 here; the program then sees
    // the same default for a failed read as for a missing service.
    if (service == nullptr || !service->DXOption()->Get(0, &value)) {
        value = 0;
    }
    return ScriptValue::MakeInt(value);
}

// The window and cursor settings answer false while there is nobody to ask:
// a program must not take an unapplied setting for a changed one.
ScriptValue SetWindowSetting(const CCallFrame& call)
{
    CApp* service = GetConnectedService();
    return ScriptValue::MakeBool(service != nullptr &&
                                 service->WindowSetting()->Set(call.Int(0), call.Int(1)));
}

// Argument 0 selects the setting and argument 1 is the script variable that receives it. The bool
// result tells whether that variable was written.
ScriptValue GetWindowSetting(const CCallFrame& call)
{
    CApp* service = GetConnectedService();
    std::int32_t* value = call.RefInt(1);
    // Both are checked before the setting is read, as there is no use in reading a value that has
    // nowhere to go.
    if (service == nullptr || value == nullptr) {
        return ScriptValue::MakeBool(false);
    }
    // Read into a local first, so a failed Get leaves the script's variable as it was; it is
    // assigned only after success.
    int read = 0;
    if (!service->WindowSetting()->Get(call.Int(0), &read)) {
        return ScriptValue::MakeBool(false);
    }
    *value = read;
    return ScriptValue::MakeBool(true);
}

ScriptValue SetMouseCursorSetting(const CCallFrame& call)
{
    CApp* service = GetConnectedService();
    return ScriptValue::MakeBool(service != nullptr &&
                                 service->MouseCursorConfig()->Set(call.Int(0), call.Int(1)));
}

// Works as GetWindowSetting does, on the cursor settings: the script's variable changes only when
// the answer is true.
ScriptValue GetMouseCursorSetting(const CCallFrame& call)
{
    CApp* service = GetConnectedService();
    std::int32_t* value = call.RefInt(1);
    if (service == nullptr || value == nullptr) {
        return ScriptValue::MakeBool(false);
    }
    int read = 0;
    if (!service->MouseCursorConfig()->Get(call.Int(0), &read)) {
        return ScriptValue::MakeBool(false);
    }
    *value = read;
    return ScriptValue::MakeBool(true);
}

ScriptValue BaseFolder(const CCallFrame&)
{
    return ScriptValue::MakeString(GetBaseFolder());
}

// Lets each output be absent on its own: a null slot is skipped while the others are still filled.
// CpuInfo and MemoryStatus instead need all of theirs.
void SetIfThere(std::int32_t* slot, int value)
{
    if (slot != nullptr) {
        *slot = value;
    }
}

// One clock reading supplies all four fields, so they belong to the same moment. If the clock
// cannot be read, the script's variables keep their old values and nothing reports it.
ScriptValue Date(const CCallFrame& call)
{
    platform::HostLocalTime now;
    if (platform::GetLocalTimeNow(now)) {
        SetIfThere(call.RefInt(0), now.year);
        SetIfThere(call.RefInt(1), now.month);
        SetIfThere(call.RefInt(2), now.day);
        SetIfThere(call.RefInt(3), now.dayOfWeek);
    }
    return Void();
}

// Reads the clock separately from Date, so a pair of calls can fall on two sides of midnight: a
// date taken at 23:59:59 followed by a time of 00:00:00 joins the old day to the new day's time.
ScriptValue Time(const CCallFrame& call)
{
    platform::HostLocalTime now;
    if (platform::GetLocalTimeNow(now)) {
        SetIfThere(call.RefInt(0), now.hour);
        SetIfThere(call.RefInt(1), now.minute);
        SetIfThere(call.RefInt(2), now.second);
    }
    return Void();
}

// Unknown while the service is unavailable, and a program must not take
// that for a return to the title.
ScriptValue IsRestarted(const CCallFrame&)
{
    CApp* service = GetConnectedService();
    return ScriptValue::MakeBool(service != nullptr && service->MainSystem()->IsRestarted());
}

// The shared entry to both variable tables; null while the service is unavailable, which each
// caller below has to handle.
ISystemVariable* Variables()
{
    CApp* service = GetConnectedService();
    return service != nullptr ? service->SystemVariables() : nullptr;
}

// The template flag picks the table when the code is compiled: false for the A functions, true for
// the B functions. One body thus serves two rows of kFunctions, and a change made here affects
// both. The local string keeps the pointer from c_str valid during the call.
template <bool second>
ScriptValue VariableExists(const CCallFrame& call)
{
    ISystemVariable* table = Variables();
    const std::string name = call.String(0);
    return ScriptValue::MakeBool(table != nullptr &&
                                 (second ? table->ExistsB(name.c_str()) : table->ExistsA(name.c_str())));
}

// Gives no result, so without the service the value is dropped silently; VariableExists with the
// same flag can show whether the name is there afterwards.
template <bool second>
ScriptValue VariableSet(const CCallFrame& call)
{
    if (ISystemVariable* table = Variables()) {
        const std::string name = call.String(0);
        const std::string value = call.String(1);
        if (second) {
            table->SetB(name.c_str(), value.c_str());
        } else {
            table->SetA(name.c_str(), value.c_str());
        }
    }
    return Void();
}

// A null from the table becomes an empty string, as does a missing service. A program that must
// tell an unset variable from an empty one has to ask VariableExists first.
template <bool second>
ScriptValue VariableGet(const CCallFrame& call)
{
    ISystemVariable* table = Variables();
    const std::string name = call.String(0);
    const char* value = nullptr;
    if (table != nullptr) {
        value = second ? table->GetB(name.c_str()) : table->GetA(name.c_str());
    }
    return ScriptValue::MakeString(value != nullptr ? value : "");
}

template <bool second>
ScriptValue VariableCount(const CCallFrame&)
{
    ISystemVariable* table = Variables();
    // The chained conditional groups from the right: 0 without a table, otherwise the count of B
    // or A according to the flag.
    return ScriptValue::MakeInt(table == nullptr ? 0 : second ? table->GetCountB() : table->GetCountA());
}

// Looks up by index and returns the value, not the name. The index goes to the table unchanged,
// and a null answer becomes an empty string.
template <bool second>
ScriptValue VariableAt(const CCallFrame& call)
{
    ISystemVariable* table = Variables();
    const char* value = nullptr;
    if (table != nullptr) {
        value = second ? table->GetValueAtB(call.Int(0)) : table->GetValueAtA(call.Int(0));
    }
    return ScriptValue::MakeString(value != nullptr ? value : "");
}

// The program is not told whether the name was there or whether the service was available.
template <bool second>
ScriptValue VariableRemove(const CCallFrame& call)
{
    if (ISystemVariable* table = Variables()) {
        const std::string name = call.String(0);
        if (second) {
            table->RemoveB(name.c_str());
        } else {
            table->RemoveA(name.c_str());
        }
    }
    return Void();
}

// A constant that depends on nothing else: SetReservedInt and SetReservedBool store nothing, so
// they cannot change it.
ScriptValue Zero(const CCallFrame&)
{
    return ScriptValue::MakeInt(0);
}

// Reads its argument and drops it, so scripts that call the function keep working without any
// effect.
ScriptValue IgnoreInt(const CCallFrame& call)
{
    call.Int(0);
    return Void();
}

// Stands behind two rows of the table, 48 and 49, so giving either of them an effect means giving
// it its own handler.
ScriptValue IgnoreBool(const CCallFrame& call)
{
    call.Bool(0);
    return Void();
}

// Does not report whether a manual was opened; ManualExists lets a program ask beforehand.
ScriptValue OpenManualPage(const CCallFrame&)
{
    OpenManual();
    return Void();
}

ScriptValue ManualExists(const CCallFrame&)
{
    CApp* service = GetConnectedService();
    return ScriptValue::MakeBool(service != nullptr && service->ManualExists());
}

// False without a service too, so a loop that runs while there are events ends when the service
// goes away.
ScriptValue HasEvents(const CCallFrame&)
{
    CApp* service = GetConnectedService();
    return ScriptValue::MakeBool(service != nullptr && service->HasEvents());
}

// Takes from the same list as PopEventText, since each entry holds both a code and a text. False
// means that there was nothing to take, and the script's variable is then unchanged.
ScriptValue PopEventCode(const CCallFrame& call)
{
    CApp* service = GetConnectedService();
    return ScriptValue::MakeBool(service != nullptr && service->PopEventCode(call.RefInt(0)));
}

ScriptValue PopEventText(const CCallFrame& call)
{
    CApp* service = GetConnectedService();
    IString* target = call.RefString(0);
    std::string text;
    // The target is tested before PopEventText runs, so an event is not taken from the list when
    // there is no string to receive its text.
    if (service == nullptr || target == nullptr || !service->PopEventText(text)) {
        return ScriptValue::MakeBool(false);
    }
    target->SetText(text.c_str());
    return ScriptValue::MakeBool(true);
}

// Comes from the process values and not from the service, so it can be read whether or not the
// service connects.
ScriptValue StartupText(const CCallFrame&)
{
    return ScriptValue::MakeString(mainsystem::GetStartupText());
}

// The flag is a member of the service and starts as false, so a program has to set it again after
// CreateSystemService puts a new service in place.
ScriptValue SetCloseEvent(const CCallFrame& call)
{
    const bool on = call.Bool(0);
    if (CApp* service = GetConnectedService()) {
        service->SetCloseEvent(on);
    }
    return Void();
}

ScriptValue GetCloseEvent(const CCallFrame&)
{
    CApp* service = GetConnectedService();
    return ScriptValue::MakeBool(service != nullptr && service->IsCloseEventOn());
}

ScriptValue CpuInfo(const CCallFrame& call)
{
    IString* vendor = call.RefString(0);
    std::int32_t* signature = call.RefInt(1);
    std::int32_t* features = call.RefInt(2);
    IString* brand = call.RefString(3);
    // All four outputs or none: if one is missing, the function returns before asking the system
    // and leaves the others untouched.
    if (vendor == nullptr || signature == nullptr || features == nullptr || brand == nullptr) {
        return Void();
    }
    std::string vendorText;
    std::string brandText;
    // Collected as unsigned and cast to the script's signed int, which keeps the bits but not the
    // sign: with the top bit set, 0x80000000 arrives as -2147483648. Scripts should test single
    // bits and not compare the size of these numbers.
    std::uint32_t signatureBits = 0;
    std::uint32_t featureBits = 0;
    win32only::GetCPUInfo(vendorText, signatureBits, featureBits, brandText);
    vendor->SetText(vendorText.c_str());
    *signature = static_cast<std::int32_t>(signatureBits);
    *features = static_cast<std::int32_t>(featureBits);
    brand->SetText(brandText.c_str());
    return Void();
}

ScriptValue MemoryStatus(const CCallFrame& call)
{
    std::int32_t* total = call.RefInt(0);
    std::int32_t* used = call.RefInt(1);
    // Both outputs are required, so a program never gets a total without the matching used amount.
    if (total == nullptr || used == nullptr) {
        return Void();
    }
    // Counted in MiB, which keeps the figures well inside a signed 32-bit int: 8 GiB is 8192,
    // whereas its byte count would not fit.
    std::uint32_t totalMiB = 0;
    std::uint32_t usedMiB = 0;
    win32only::GetMemoryStatus(totalMiB, usedMiB);
    *total = static_cast<std::int32_t>(totalMiB);
    *used = static_cast<std::int32_t>(usedMiB);
    return Void();
}

// This and the next two ask the system helpers directly and do not need the service to be
// connected.
ScriptValue OSName(const CCallFrame&)
{
    return ScriptValue::MakeString(win32only::GetOSName());
}

ScriptValue ScreenInfo(const CCallFrame&)
{
    return ScriptValue::MakeString(win32only::GetScreenInfo());
}

// The script receives whatever GetLocaleText returns, as text and not as a number.
ScriptValue CountryCode(const CCallFrame&)
{
    return ScriptValue::MakeString(win32only::GetLocaleText());
}

ScriptValue KeepScreensaverOff(const CCallFrame&)
{
    if (CApp* service = GetConnectedService()) {
        // True switches on the disabling, not the screensaver, because the object behind
        // Screensaver is the one that suppresses it. The library has no function to switch this
        // off again.
        service->Screensaver()->SetEnabled(true);
    }
    return Void();
}

ScriptValue WorkingSet(const CCallFrame&)
{
    return ScriptValue::MakeInt(memory::GetWorkingSetMB());
}

// Asked at every call and released after it: the engine may be rebuilt between frames.
class CGraphEngineLease {
public:
    // Goes to the interface provider directly, so the graph functions do not depend on the service
    // being connected. With no provider, or no engine from it, engine_ stays null and the lease
    // tests as false.
    CGraphEngineLease()
    {
        IMainSystem* mainSystem = mainsystem::GetInterfaceProvider();
        if (mainSystem != nullptr) {
            // The cast relies on the id and the type naming the same interface, so the two must be
            // changed together.
            engine_ = static_cast<IGraphEngine*>(mainSystem->GetInterface(IID_IGraphEngine));
        }
    }
    // Gives back what the constructor obtained, on whichever path the handler returns.
    ~CGraphEngineLease()
    {
        if (engine_ != nullptr) {
            engine_->Release();
        }
    }
    // A copy would hold the same pointer and release it a second time, so copying is ruled out.
    CGraphEngineLease(const CGraphEngineLease&) = delete;
    CGraphEngineLease& operator=(const CGraphEngineLease&) = delete;
    // Does no check of its own: a handler must test the lease before using the arrow, as the three
    // below do.
    IGraphEngine* operator->() const { return engine_; }
    explicit operator bool() const { return engine_ != nullptr; }

private:
    IGraphEngine* engine_ = nullptr;
};

// The lease lives until the function returns, so the engine is still held while the number is
// read.
ScriptValue GraphResourceMemory(const CCallFrame&)
{
    CGraphEngineLease engine;
    return ScriptValue::MakeInt(engine ? engine->GetResourceMemory() : 0);
}

// Behind the neutral script name the switch turns the engine's mip level colouring on or off.
// Without an engine the request is lost and not remembered for a later one.
ScriptValue SetGraphSwitch(const CCallFrame& call)
{
    const bool on = call.Bool(0);
    CGraphEngineLease engine;
    if (engine) {
        engine->SetMipLevelColouring(on);
    }
    return Void();
}

ScriptValue GetGraphSwitch(const CCallFrame&)
{
    CGraphEngineLease engine;
    return ScriptValue::MakeBool(engine && engine->GetMipLevelColouring());
}

// Each row holds the function number, the script name, the script declaration and the handler. The
// declaration and the handler must agree on position and type: SaveScreenRect declares a string
// and four ints, and its handler reads String(0) and Int(1) to Int(4). Rows run in order from 0 to
// 67, and the number is what a call carries, so renumbering a row would send existing calls to
// another handler.
const ryn3vm::SLibraryFunction kFunctions[] = {
    {0, "GetGameVersion", "int GetGameVersion()", &GameVersion},
    {1, "GetGameName", "string GetGameName()", &GameName},
    {2, "IsFullScreen", "bool IsFullScreen()", &IsFullScreen},
    {3, "ChangeNormalScreen", "bool ChangeNormalScreen()", &SwitchToWindow},
    {4, "ChangeFullScreen", "bool ChangeFullScreen()", &SwitchToFullScreen},
    {5, "InitWindow", "bool InitWindow()", &ShowWindow},
    {6, "UpdateView", "bool UpdateView()", &PresentFrame},
    {7, "GetScreenWidth", "int GetScreenWidth()", &ScreenWidth},
    {8, "GetScreenHeight", "int GetScreenHeight()", &ScreenHeight},
    {9, "GetViewWidth", "int GetViewWidth()", &ViewWidth},
    {10, "GetViewHeight", "int GetViewHeight()", &ViewHeight},
    {11, "SetScreenScale", "void SetScreenScale(float scale)", &SetScreenScale},
    {12, "GetScreenScale", "float GetScreenScale()", &ScreenScale},
    {13, "SetViewSize", "void SetViewSize(int width, int height)", &SetViewSize},
    {14, "SetWindowPos", "void SetWindowPos(int x, int y)", &SetWindowPosition},
    {15, "GetWindowPosX", "int GetWindowPosX()", &WindowX},
    {16, "GetWindowPosY", "int GetWindowPosY()", &WindowY},
    {17, "CaptureScreen", "bool CaptureScreen(ref array<int> pixels)", &CaptureScreen},
    {18, "CaptureScreenReduced", "bool CaptureScreenReduced(ref array<int> pixels, int factor)",
     &CaptureScreenReduced},
    {19, "SetFitViewToWindow", "void SetFitViewToWindow(bool on)", &SetFitViewToWindow},
    {20, "GetFitViewToWindow", "bool GetFitViewToWindow()", &GetFitViewToWindow},
    {21, "SaveScreenRect", "bool SaveScreenRect(string file, int x, int y, int width, int height)",
     &SaveScreenRect},
    {22, "SetResizableFrame", "void SetResizableFrame(bool on)", &SetResizableFrame},
    {23, "GetResizableFrame", "bool GetResizableFrame()", &GetResizableFrame},
    {24, "SetGraphicsOption", "bool SetGraphicsOption(int value)", &SetGraphicsOption},
    {25, "GetGraphicsOption", "int GetGraphicsOption()", &GetGraphicsOption},
    {26, "SetWindowSetting", "bool SetWindowSetting(int setting, int value)", &SetWindowSetting},
    {27, "GetWindowSetting", "bool GetWindowSetting(int setting, ref int value)", &GetWindowSetting},
    {28, "SetMouseCursorSetting", "bool SetMouseCursorSetting(int setting, int value)",
     &SetMouseCursorSetting},
    {29, "GetMouseCursorSetting", "bool GetMouseCursorSetting(int setting, ref int value)",
     &GetMouseCursorSetting},
    {30, "GetGameFolderPath", "string GetGameFolderPath()", &BaseFolder},
    {31, "GetDate", "void GetDate(ref int year, ref int month, ref int day, ref int weekday)", &Date},
    {32, "GetTime", "void GetTime(ref int hour, ref int minute, ref int second)", &Time},
    {33, "IsResetOnce", "bool IsResetOnce()", &IsRestarted},
    {34, "ExistsSystemVariableA", "bool ExistsSystemVariableA(string name)", &VariableExists<false>},
    {35, "SetSystemVariableA", "void SetSystemVariableA(string name, string value)", &VariableSet<false>},
    {36, "GetSystemVariableA", "string GetSystemVariableA(string name)", &VariableGet<false>},
    {37, "GetSystemVariableCountA", "int GetSystemVariableCountA()", &VariableCount<false>},
    {38, "GetSystemVariableAtA", "string GetSystemVariableAtA(int index)", &VariableAt<false>},
    {39, "EraseSystemVariableA", "void EraseSystemVariableA(string name)", &VariableRemove<false>},
    {40, "ExistsSystemVariableB", "bool ExistsSystemVariableB(string name)", &VariableExists<true>},
    {41, "SetSystemVariableB", "void SetSystemVariableB(string name, string value)", &VariableSet<true>},
    {42, "GetSystemVariableB", "string GetSystemVariableB(string name)", &VariableGet<true>},
    {43, "GetSystemVariableCountB", "int GetSystemVariableCountB()", &VariableCount<true>},
    {44, "GetSystemVariableAtB", "string GetSystemVariableAtB(int index)", &VariableAt<true>},
    {45, "EraseSystemVariableB", "void EraseSystemVariableB(string name)", &VariableRemove<true>},
    {46, "GetReservedZero", "int GetReservedZero()", &Zero},
    {47, "SetReservedInt", "void SetReservedInt(int value)", &IgnoreInt},
    {48, "SetReservedBool", "void SetReservedBool(bool value)", &IgnoreBool},
    {49, "SetReservedBool2", "void SetReservedBool2(bool value)", &IgnoreBool},
    {50, "OpenPlayingManual", "void OpenPlayingManual()", &OpenManualPage},
    {51, "ExistsPlayingManual", "bool ExistsPlayingManual()", &ManualExists},
    {52, "IsExistSystemMessage", "bool IsExistSystemMessage()", &HasEvents},
    {53, "PopSystemMessageCode", "bool PopSystemMessageCode(ref int code)", &PopEventCode},
    {54, "PopSystemMessageText", "bool PopSystemMessageText(ref string text)", &PopEventText},
    {55, "GetStartupText", "string GetStartupText()", &StartupText},
    {56, "SetUsingCloseEvent", "void SetUsingCloseEvent(bool on)", &SetCloseEvent},
    {57, "IsUsingCloseEvent", "bool IsUsingCloseEvent()", &GetCloseEvent},
    {58, "GetCPUInfo",
     "void GetCPUInfo(ref string vendor, ref int signature, ref int features, ref string brand)", &CpuInfo},
    {59, "GetMemoryStatus", "void GetMemoryStatus(ref int total, ref int used)", &MemoryStatus},
    {60, "GetOSName", "string GetOSName()", &OSName},
    {61, "GetScreenInfo", "string GetScreenInfo()", &ScreenInfo},
    {62, "GetCountryCode", "string GetCountryCode()", &CountryCode},
    {63, "DisableScreensaver", "void DisableScreensaver()", &KeepScreensaverOff},
    {64, "GetWorkingSetMB", "int GetWorkingSetMB()", &WorkingSet},
    {65, "GetGraphResourceMemory", "int GetGraphResourceMemory()", &GraphResourceMemory},
    {66, "SetGraphEngineSwitch", "void SetGraphEngineSwitch(bool on)", &SetGraphSwitch},
    {67, "GetGraphEngineSwitch", "bool GetGraphEngineSwitch()", &GetGraphSwitch},
};

const ryn3vm::CLibraryTable kTable("SystemService", kFunctions);
// Must stay below kTable, which it is given: objects in one source file are constructed from top
// to bottom, so the table is complete by then.
const ryn3vm::CDirectHandlers kDirect(&SystemServiceDispatch, kTable);

}  // namespace
}  // namespace systemservicelibrary

// Hands out the one static table by reference, so the caller neither owns it nor has to free it.
const ryn3vm::CLibraryTable& SystemServiceLibrary()
{
    return systemservicelibrary::kTable;
}

// A free function because kDirect takes a plain function address, while the table's Dispatch needs
// its object. Calls by either route therefore end in the same table.
ryn3vm::ScriptValue* SystemServiceDispatch(ryn3vm::ScriptValue* result, int function,
                                           std::vector<ryn3vm::ScriptArgument>* frame)
{
    return systemservicelibrary::kTable.Dispatch(result, function, frame);
}

}  // namespace systemservice
