#include "sound/filter_process.h"

namespace tamber {

// No filter type is known yet, so every chain is empty and sounds play unchanged.
FilterChain BuildFilterChain(IEXTreeReader*, IWaveFormat*)
{
    return {};
}

}  // namespace tamber
