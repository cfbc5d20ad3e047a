// A fuzz target may make its own seed inputs: valid files written by the
// engine's writers over the fixture the target fuzzes. The replay program runs
// it for "--write-seeds FOLDER"; tools/fuzz_seeds collects the results into
// fuzz/corpus/<target>/.
#pragma once

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

// Defined by the targets that write seeds; false after a message on failure.
extern "C" __attribute__((weak)) bool VeyraFuzzWriteSeeds(const char* folder);

namespace fuzzharness {

inline bool WriteSeed(const char* folder, const std::string& name, const void* data, std::size_t size)
{
    std::ofstream out(std::string(folder) + "/" + name, std::ios::binary | std::ios::trunc);
    out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
    return static_cast<bool>(out);
}

inline bool WriteSeed(const char* folder, const std::string& name, const std::vector<std::uint8_t>& bytes)
{
    return WriteSeed(folder, name, bytes.data(), bytes.size());
}

inline bool WriteSeed(const char* folder, const std::string& name, const std::string& text)
{
    return WriteSeed(folder, name, text.data(), text.size());
}

}  // namespace fuzzharness
