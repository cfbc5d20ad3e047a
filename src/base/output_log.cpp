/*
 * Keeps one process-wide reference to the log, fetched from the interface provider when first
 * needed. Once it is released, the next acquire asks the provider again.
 */
#include "base/output_log.h"

#include "base/debug_output.h"

namespace common {

CInterfacePtr<IOutputLog>& OutputLogHolder()
{
    static CInterfacePtr<IOutputLog> holder;
    return holder;
}

}  // namespace common

bool OutputLogAcquire()
{
    common::CInterfacePtr<IOutputLog>& holder = common::OutputLogHolder();
    if (holder) {
        return true;
    }
    auto* log = static_cast<IOutputLog*>(common::QueryProvidedInterface(IID_IOutputLog));
    if (log == nullptr) {
        return false;
    }
    holder = log;
    return true;
}

bool OutputLogRelease()
{
    common::OutputLogHolder().Reset();
    return true;
}
