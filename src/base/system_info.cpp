/*
 * Turns facts about the machine into the text and numbers the game's program asks for. The system
 * name is joined from three lookups (Windows version, service pack, architecture), while
 * processor, memory, screen and locale details come from the platform layer. No state is kept, so
 * each call queries the platform again.
 */
#include "base/system_info.h"

#include <algorithm>

#include "base/sjis_literal.h"
#include "base/string_util.h"
#include "platform/host_info.h"

namespace win32only {

namespace {

// Looks for an exact version match and then picks the server or workstation column. A null entry
// marks a version without a server name and yields empty text.
const char* WindowsName(const OSFacts& facts)
{
    const struct {
        int major;
        int minor;
        const char* workstation;
        const char* server;
    } names[] = {
        {5, 0, "Windows2000："_sj, nullptr},
        {5, 1, "WindowsXP："_sj, nullptr},
        {6, 0, "WindowsVista："_sj, "WindowsServer2008："_sj},
        {6, 1, "Windows7："_sj, "WindowsServer2008R2："_sj},
        {6, 2, "Windows8："_sj, "WindowsServer2012："_sj},
        {6, 3, "Windows8.1："_sj, "WindowsServer2012R2："_sj},
        {10, 0, "Windows10："_sj, "WindowsServer2016"},
    };
    for (const auto& name : names) {
        if (name.major == facts.major && name.minor == facts.minor) {
            const char* text = facts.server ? name.server : name.workstation;
            return text != nullptr ? text : "";
        }
    }
    // Reached when no row matches, as with version 0.0.
    return facts.server ? "" : "不明："_sj;
}

const char* ServicePack(int major)
{
    // Zero still yields the separator, so the field keeps its place in the joined name. Any number
    // outside 0 to 5 takes the default.
    switch (major) {
        case 5:
            return "SP5："_sj;
        case 4:
            return "SP4："_sj;
        case 3:
            return "SP3："_sj;
        case 2:
            return "SP2："_sj;
        case 1:
            return "SP1："_sj;
        case 0:
            return "："_sj;
        default:
            return "SP6以上："_sj;
    }
}

// The native architectures of the original table; anything else (64-bit ARM
// included, which that table did not know) is "etc".
const char* Architecture(const std::string& machine)
{
    if (machine == "x86_64" || machine == "amd64") {
        return "64："_sj;
    }
    if (machine == "i386" || machine == "i486" || machine == "i586" || machine == "i686" ||
        machine == "x86") {
        return "32："_sj;
    }
    if (machine == "ia64") {
        return "IA64："_sj;
    }
    // A prefix test, so "armv7l" matches while "aarch64" falls through.
    if (machine.rfind("arm", 0) == 0) {
        return "ARM："_sj;
    }
    return "etc："_sj;
}

}  // namespace

// Version 10.0, no service pack and "x86_64" give "Windows10：：64：".
std::string MakeOSName(const OSFacts& facts)
{
    return std::string(WindowsName(facts)) + ServicePack(facts.servicePackMajor) +
           Architecture(facts.machine);
}

std::string GetOSName()
{
    // Only the machine is filled in; the zero version and service pack stand for a system that is
    // not Windows.
    OSFacts facts;
    facts.machine = platform::GetSystemInfo().machine;
    return MakeOSName(facts);
}

bool IsWindowsVersion(int, int)
{
    return false;
}

void GetCPUInfo(std::string& vendor, std::uint32_t& signature, std::uint32_t& features, std::string& brand)
{
    // One query fills all four outputs.
    platform::CpuInfo info = platform::GetCpuInfo();
    vendor = info.vendor;
    signature = info.signature;
    features = info.features;
    brand = info.brand;
}

void GetMemoryStatus(std::uint32_t& total, std::uint32_t& used)
{
    platform::MemoryInfo memory = platform::GetMemoryInfo();
    // A host that counts more available than there is would otherwise wrap the used part.
    const std::uint64_t available = std::min(memory.available, memory.total);
    // Shifting by 20 divides bytes by 1048576 and rounds down. With 8 GiB in total and 3 GiB
    // available, total is 8192 and used is 5120.
    total = static_cast<std::uint32_t>(memory.total >> 20);
    used = static_cast<std::uint32_t>((memory.total - available) >> 20);
}

std::string GetScreenInfo()
{
    // Creates a display device for this one query; the overload below builds the text.
    return GetScreenInfo(*platform::CreateDisplayDevice());
}

std::string GetScreenInfo(platform::DisplayDevice& device)
{
    platform::DisplayMode mode = device.DesktopMode();
    // A 1920 by 1080 mode at 32 bits gives "1920 x 1080 (32bpp)".
    return common::Format("%d x %d (%dbpp)", mode.width, mode.height, mode.bitsPerPixel);
}

std::string GetLocaleText()
{
    return platform::GetLocaleDialCode();
}

}  // namespace win32only
