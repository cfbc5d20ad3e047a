#include "movie/processor_features.h"

#include <string_view>

namespace qmov {

bool ProcessorHas(const char* feature)
{
#if defined(__SSE2__)
    // Before main the features may not have been read yet.
    __builtin_cpu_init();
    const std::string_view name = feature;
    if (name == "avx2") {
        return __builtin_cpu_supports("avx2");
    }
    if (name == "sse4.1") {
        return __builtin_cpu_supports("sse4.1");
    }
#else
    (void)feature;
#endif
    return false;
}

}  // namespace qmov
