// The bytecode machine as the main system and the components see it.
#pragma once

#include <cstdint>

#include "base/interface.h"
#include "base/interface_ptr.h"

class IMainSystem;
class IInitMainSystem;

class IVM : public IInterface {
public:
    // Takes the main system's interfaces, loads the program, brings up the engines,
    // runs the global constructor and enters main; false ends start-up.
    virtual bool Init(IMainSystem* mainSystem, IInitMainSystem* init) = 0;
    // Runs the program until the machine stops; always true.
    virtual bool Run() = 0;
    // Runs until the program is about to pump the window's messages; always true.
    virtual bool RunUntilPump() = 0;
    // Borrowed, no reference added; null for an ID the machine does not answer.
    virtual void* GetInterface(const common::InterfaceId* id) = 0;

protected:
    ~IVM() = default;
};

// Implemented by the script debugger; told the code offset of the next instruction
// after every instruction.
class IVMTraceCallback {
public:
    virtual bool OnTrace(std::uint32_t offset) = 0;
    virtual ~IVMTraceCallback() = default;
};

class IVMSetTraceCallback {
public:
    // Null clears the hook. No reference is kept: the caller clears it before its object goes.
    virtual void SetTraceCallback(IVMTraceCallback* callback) = 0;
    virtual ~IVMSetTraceCallback() = default;
};

class IVMGameMsg {
public:
    virtual int GetMessageCount() = 0;
    virtual ~IVMGameMsg() = default;
};

// Errors that components report about the program's use of them; the player may go on.
class IErrorMsgBox {
public:
    virtual void ShowError(const char* text) = 0;
    virtual ~IErrorMsgBox() = default;
};

inline constexpr common::InterfaceId IID_IVMSetTraceCallback = {
    0xC9EB442C, 0x0BBD, 0x4431, {0xBC, 0xAE, 0x9C, 0x54, 0x23, 0xA6, 0x6D, 0x61}};
inline constexpr common::InterfaceId IID_IVMGameMsg = {
    0x87BCFA9C, 0x1BD0, 0x4D1C, {0xB0, 0x7A, 0xF0, 0xF2, 0x95, 0x4C, 0xAB, 0x81}};
inline constexpr common::InterfaceId IID_IVMGlobal = {
    0x10829C73, 0x33E3, 0x423B, {0xBF, 0xBB, 0x15, 0x92, 0xD4, 0x83, 0xD9, 0xF4}};
inline constexpr common::InterfaceId IID_IErrorMsgBox = {
    0x1B78EBFF, 0xC05F, 0x4298, {0xBB, 0x76, 0x8C, 0x35, 0x17, 0xE9, 0xC9, 0x1B}};

namespace ryn3vm {

using VMHolder = common::CInterfacePtr<IVM>;

// The current machine. Readers borrow it under the holder's shared lock.
VMHolder& GetVMHolder();

// Replaces the held machine by a new one made for the program instance; always true.
bool CreateVM(std::uint64_t instance);

}  // namespace ryn3vm
