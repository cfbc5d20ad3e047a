// What a benchmark running programs on the machine sets up first: a scratch
// folder of its own as the base, save and code folder, notices printed to
// standard error instead of waiting for a person, and the test host that
// answers the machine's questions about its main system.
#pragma once

#include <string>

#include "scratch_folder.h"
#include "support/vm_test_host.h"

namespace bench {

class CBenchHost {
public:
    // `stem` names the scratch folder; the program to run is "code.qcf" in it.
    explicit CBenchHost(const std::string& stem);

    bool IsValid() const { return folder.IsValid(); }

    CScratchFolder folder;
    vmtest::CVMTestHost host;
};

}  // namespace bench
