// A method runner for machines whose programs call no method of a script object.
#pragma once

#include <vector>

#include "vm/call_runner.h"
#include "vm/script_value.h"

namespace vmlibtest {

class CNoRunner : public ryn3vm::IVMCallRunner {
public:
    ryn3vm::ScriptArgument RunMethod(int, int, std::vector<ryn3vm::ScriptValue>&) override { return {}; }
    int GetCurrentLocalPage() override { return -1; }
};

}  // namespace vmlibtest
