/*
 * A host for tests that answers interface lookups with itself and message pumping from a script
 * the test sets up.
 */
#include "vm_test_host.h"

#include <algorithm>

namespace vmtest {

void* CVMTestHost::GetInterface(const common::InterfaceId& id)
{
    // Checked first, so a test can withhold an interface the host does implement.
    if (std::find(missing.begin(), missing.end(), id) != missing.end()) {
        return nullptr;
    }
    if (id == IID_IWinMsg) {
        // Each cast picks the address of that base within the object; a bare this turned into
        // void* could point at the wrong one.
        return static_cast<IWinMsg*>(this);
    }
    if (id == IID_IShutdown) {
        return static_cast<IShutdown*>(this);
    }
    if (id == IID_IRynxPath) {
        return static_cast<IRynxPath*>(this);
    }
    if (id == IID_IRyn0Ini) {
        return static_cast<IRyn0Ini*>(this);
    }
    if (id == IID_IRyn0Ini2) {
        return static_cast<IRyn0Ini2*>(this);
    }
    if (id == IID_IDebugMode) {
        return static_cast<IDebugMode*>(this);
    }
    if (id == IID_IDebugFunctionTable) {
        return static_cast<IDebugFunctionTable*>(this);
    }
    if (id == IID_IGameVersion) {
        return static_cast<IGameVersion*>(this);
    }
    return nullptr;
}

bool CVMTestHost::PumpMessages()
{
    ++pumps;
    // Runs before the answer is chosen, so the callback can still queue the answer for this very
    // pump.
    if (onPump) {
        onPump();
    }
    if (pumpAnswers.empty()) {
        return answerWhenDone;
    }
    const bool answer = pumpAnswers.front();
    pumpAnswers.pop_front();
    return answer;
}

}  // namespace vmtest
