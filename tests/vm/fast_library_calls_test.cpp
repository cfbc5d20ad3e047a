// The fast path's table of library calls answers only for libraries and functions the program has.
#include <gtest/gtest.h>

#include <cstdint>

#include "vm/fast_code.h"

namespace ryn3vm {
namespace {

TEST(FastLibraryCalls, FindsOnlyTheProgramsLibrariesAndFunctions)
{
    // Two libraries: the first with two functions, the second with one.
    FastLibraryCalls table;
    table.calls.resize(3);
    table.first = {0, 2, 3};
    struct Case {
        std::int32_t library;
        std::int32_t function;
        int entry;  // -1: none
    } const cases[] = {
        {0, 0, 0},  {0, 1, 1},  {1, 0, 2},   {0, 2, -1},   {1, 1, -1},         {0, -1, -1},
        {2, 0, -1}, {3, 0, -1}, {-1, 0, -1}, {-1, -1, -1}, {INT32_MIN, 0, -1}, {INT32_MAX, 0, -1},
    };
    for (const Case& c : cases) {
        const FastLibraryCall* found = table.Find(c.library, c.function);
        if (c.entry < 0) {
            EXPECT_EQ(found, nullptr) << c.library << ", " << c.function;
        } else {
            EXPECT_EQ(found, &table.calls[static_cast<std::size_t>(c.entry)])
                << c.library << ", " << c.function;
        }
    }
    EXPECT_EQ(FastLibraryCalls{}.Find(0, 0), nullptr);
    EXPECT_EQ(FastLibraryCalls{}.Find(-1, 0), nullptr);
}

}  // namespace
}  // namespace ryn3vm
