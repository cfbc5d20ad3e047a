// What the page heap and the value records need from the machine: running a program
// function from native code, and knowing which function runs.
#pragma once

#include <vector>

#include "vm/script_argument.h"
#include "vm/script_value.h"

namespace ryn3vm {

class IVMCallRunner {
public:
    // Runs program function `function` as a method of struct page `objectPage`, or as a
    // plain function when it is -1, with the given arguments, and answers its return
    // value; type -1 when the run failed (the machine has reported why).
    virtual ScriptArgument RunMethod(int function, int objectPage, std::vector<ScriptValue>& arguments) = 0;
    // The local page of the running function, -1 when none runs.
    virtual int GetCurrentLocalPage() = 0;

protected:
    ~IVMCallRunner() = default;
};

}  // namespace ryn3vm
