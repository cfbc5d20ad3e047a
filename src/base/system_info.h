// The machine described as text and numbers for the game's program.
#pragma once

#include <cstdint>
#include <string>

#include "platform/display_device.h"

namespace win32only {

// What the system name is made of. On Linux there is no Windows version (0.0),
// no server product and no service pack.
struct OSFacts {
    int major = 0;
    int minor = 0;
    bool server = false;
    int servicePackMajor = 0;
    // The native machine as the kernel names it ("x86_64", "i686", "armv7l", ...).
    std::string machine;
};

// Windows name, service pack and architecture, each ending in "："; a 64-bit
// Linux gives "不明：" "：" "64：".
std::string MakeOSName(const OSFacts& facts);
std::string GetOSName();
// The Windows version is never the given one: the running system is not Windows.
bool IsWindowsVersion(int major, int minor);

void GetCPUInfo(std::string& vendor, std::uint32_t& signature, std::uint32_t& features, std::string& brand);
// Physical memory in MiB: the total and the part in use.
void GetMemoryStatus(std::uint32_t& total, std::uint32_t& used);
// "%d x %d (%dbpp)" of the primary screen's desktop mode.
std::string GetScreenInfo();
std::string GetScreenInfo(platform::DisplayDevice& device);
// The international dialling code of the user's locale ("81"); empty when unknown.
std::string GetLocaleText();

}  // namespace win32only
