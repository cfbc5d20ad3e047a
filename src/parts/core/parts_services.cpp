/*
 * Shows the messages a part raises when the program misuses it. A program error goes to the
 * running machine's own box when it offers one and otherwise falls back to the user notice.
 */
#include "parts/core/parts_services.h"

#include "base/debug_output.h"
#include "base/user_notice.h"
#include "vm/vm.h"

namespace partsengine {

void CPartsServices::ShowProgramError(const std::string& text)
{
    auto& holder = ryn3vm::GetVMHolder();
    if (IVM* vm = holder.Get()) {
        if (auto* box = static_cast<IErrorMsgBox*>(vm->GetInterface(&IID_IErrorMsgBox))) {
            box->ShowError(text.c_str());
            return;
        }
    }
    usernotice::Error(text);
}

void CPartsServices::ShowNotice(const std::string& text)
{
    usernotice::Error(text);
}

// Made on the first call and kept until the process ends.
CPartsServices& DefaultPartsServices()
{
    static CPartsServices services;
    return services;
}

}  // namespace partsengine
