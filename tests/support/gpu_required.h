// GPU tests run on a real OpenGL context; without one they skip, unless VEYRA_REQUIRE_GPU=1 asks them to
// fail.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace testsupport {

// Mesa's software rasteriser draws on the test's own thread: its worker threads, still running while the
// leak checker stops the process at exit, have made that check crash under load.
inline const bool kSingleThreadedRasteriser = setenv("LP_NUM_THREADS", "0", 0) == 0;
// Tests build their shaders afresh: the driver's on-disk shader cache would write into the user's home and
// run a cache thread of its own. Leaving it out also moves the driver's early allocations; the leak checker
// of this compiler misreads a dynamic thread-local block that lands 16 bytes past a page boundary and has
// crashed at exit on one such layout.
inline const bool kNoShaderDiskCache = setenv("MESA_SHADER_CACHE_DISABLE", "true", 0) == 0;

inline bool GpuRequired()
{
    const char* value = std::getenv("VEYRA_REQUIRE_GPU");
    return value != nullptr && std::strcmp(value, "1") == 0;
}

}  // namespace testsupport

// Use at the top of a test body, or in SetUp (then check IsSkipped() / HasFatalFailure() in the body).
#define VEYRA_NEED_GPU(available)                                           \
    do {                                                                    \
        if (!(available)) {                                                 \
            if (testsupport::GpuRequired()) {                               \
                FAIL() << "no OpenGL context although VEYRA_REQUIRE_GPU=1"; \
            }                                                               \
            GTEST_SKIP() << "no OpenGL context";                            \
        }                                                                   \
    } while (false)
