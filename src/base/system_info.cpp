#include "base/system_info.h"

#include "base/string_util.h"
#include "platform/host_info.h"

namespace win32only {

namespace {

const char* WindowsName(const OSFacts& facts)
{
    const struct {
        int major;
        int minor;
        const char* workstation;
        const char* server;
    } names[] = {
        {5, 0, "Windows2000：", nullptr},
        {5, 1, "WindowsXP：", nullptr},
        {6, 0, "WindowsVista：", "WindowsServer2008："},
        {6, 1, "Windows7：", "WindowsServer2008R2："},
        {6, 2, "Windows8：", "WindowsServer2012："},
        {6, 3, "Windows8.1：", "WindowsServer2012R2："},
        {10, 0, "Windows10：", "WindowsServer2016"},
    };
    for (const auto& name : names) {
        if (name.major == facts.major && name.minor == facts.minor) {
            const char* text = facts.server ? name.server : name.workstation;
            return text != nullptr ? text : "";
        }
    }
    return facts.server ? "" : "不明：";
}

const char* ServicePack(int major)
{
    switch (major) {
        case 5:
            return "SP5：";
        case 4:
            return "SP4：";
        case 3:
            return "SP3：";
        case 2:
            return "SP2：";
        case 1:
            return "SP1：";
        case 0:
            return "：";
        default:
            return "SP6以上：";
    }
}

// The native architectures of the original table; anything else (64-bit ARM
// included, which that table did not know) is "etc".
const char* Architecture(const std::string& machine)
{
    if (machine == "x86_64" || machine == "amd64") {
        return "64：";
    }
    if (machine == "i386" || machine == "i486" || machine == "i586" || machine == "i686" ||
        machine == "x86") {
        return "32：";
    }
    if (machine == "ia64") {
        return "IA64：";
    }
    if (machine.rfind("arm", 0) == 0) {
        return "ARM：";
    }
    return "etc：";
}

}  // namespace

std::string MakeOSName(const OSFacts& facts)
{
    return std::string(WindowsName(facts)) + ServicePack(facts.servicePackMajor) +
           Architecture(facts.machine);
}

std::string GetOSName()
{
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
    platform::CpuInfo info = platform::GetCpuInfo();
    vendor = info.vendor;
    signature = info.signature;
    features = info.features;
    brand = info.brand;
}

void GetMemoryStatus(std::uint32_t& total, std::uint32_t& used)
{
    platform::MemoryInfo memory = platform::GetMemoryInfo();
    total = static_cast<std::uint32_t>(memory.total >> 20);
    used = static_cast<std::uint32_t>((memory.total - memory.available) >> 20);
}

std::string GetScreenInfo()
{
    return GetScreenInfo(*platform::CreateDisplayDevice());
}

std::string GetScreenInfo(platform::DisplayDevice& device)
{
    platform::DisplayMode mode = device.DesktopMode();
    return common::Format("%d x %d (%dbpp)", mode.width, mode.height, mode.bitsPerPixel);
}

std::string GetLocaleText()
{
    return platform::GetLocaleDialCode();
}

}  // namespace win32only
