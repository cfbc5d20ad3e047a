/*
 * Gathers facts about the processor, memory, kernel, locale and environment from cpuid, /proc and
 * libc calls. Processor data takes two steps: the raw registers are copied into a CpuidLeaves, and
 * a separate step that touches no hardware turns them into a CpuInfo. No result is cached between
 * calls. A source that cannot be read leaves zeros or empty strings in the result instead of
 * raising an error.
 */
#include "platform/host_info.h"

#include <langinfo.h>
#include <locale.h>
#include <sys/sysinfo.h>
#include <sys/utsname.h>
#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace platform {

CpuidLeaves ReadCpuidLeaves()
{
    CpuidLeaves leaves;
#if defined(__x86_64__) || defined(__i386__)
    unsigned a, b, c, d;
    __cpuid(0, a, b, c, d);
    leaves.leaf0[0] = a, leaves.leaf0[1] = b, leaves.leaf0[2] = c, leaves.leaf0[3] = d;
    if (a >= 1) {
        __cpuid(1, a, b, c, d);
        leaves.leaf1[0] = a, leaves.leaf1[1] = b, leaves.leaf1[2] = c, leaves.leaf1[3] = d;
    }
    // The saved word is tested because a may hold leaf 1's eax by now.
    if (leaves.leaf0[0] >= 7) {
        __cpuid_count(7, 0, a, b, c, d);
        leaves.leaf7[0] = a, leaves.leaf7[1] = b, leaves.leaf7[2] = c, leaves.leaf7[3] = d;
    }
    // Extended leaves have a maximum of their own, returned in eax. Only 0x80000004 or more means
    // that all three brand leaves can be read.
    __cpuid(0x80000000u, a, b, c, d);
    leaves.extendedMax = a;
    if (leaves.extendedMax > 0x80000003u) {
        for (unsigned i = 0; i < 3; ++i) {
            // Each leaf fills four words: i = 2 reads leaf 0x80000004 into brand[8] to brand[11].
            __cpuid(0x80000002u + i, a, b, c, d);
            leaves.brand[i * 4] = a, leaves.brand[i * 4 + 1] = b, leaves.brand[i * 4 + 2] = c,
                             leaves.brand[i * 4 + 3] = d;
        }
    }
#endif
    return leaves;
}

CpuInfo DecodeCpuInfo(const CpuidLeaves& leaves)
{
    CpuInfo info{};
    // The vendor text is ebx, edx, ecx in that order.
    char vendor[12];
    std::memcpy(vendor, &leaves.leaf0[1], 4);
    std::memcpy(vendor + 4, &leaves.leaf0[3], 4);
    std::memcpy(vendor + 8, &leaves.leaf0[2], 4);
    // The 12 bytes carry no terminator, so the length is capped at the array's size.
    info.vendor.assign(vendor, strnlen(vendor, sizeof vendor));
    info.signature = leaves.leaf1[0];

    std::uint32_t ecx = leaves.leaf1[2];
    std::uint32_t edx = leaves.leaf1[3];
    struct Bit {
        std::uint32_t reg;
        int bit;
        std::uint32_t feature;
    };
    // Each row maps one bit of leaf 1 to a feature flag. With edx = 0x02000000 and ecx = 0, only
    // bit 25 of edx is set, so only kCpuSSE is added.
    const Bit bits[] = {
        {edx, 23, kCpuMMX},  {edx, 25, kCpuSSE},   {edx, 26, kCpuSSE2},  {ecx, 0, kCpuSSE3},
        {ecx, 9, kCpuSSSE3}, {ecx, 19, kCpuSSE41}, {ecx, 20, kCpuSSE42}, {ecx, 28, kCpuAVX},
    };
    for (const Bit& b : bits) {
        if ((b.reg >> b.bit) & 1) {
            info.features |= b.feature;
        }
    }
    if (leaves.leaf0[0] >= 7 && ((leaves.leaf7[1] >> 5) & 1)) {
        info.features |= kCpuAVX2;
    }
    if (leaves.extendedMax > 0x80000003u) {
        char brand[48];
        // The words were stored in text order, so a plain copy restores it. The text may fill all
        // 48 bytes, hence strnlen again.
        std::memcpy(brand, leaves.brand, sizeof brand);
        info.brand.assign(brand, strnlen(brand, sizeof brand));
    }
    return info;
}

CpuInfo GetCpuInfo()
{
    return DecodeCpuInfo(ReadCpuidLeaves());
}

std::uint64_t GetResidentKilobytes()
{
    std::uint64_t result = 0;
    if (std::FILE* file = std::fopen("/proc/self/status", "re")) {
        char line[256];
        unsigned long long kib = 0;
        while (std::fgets(line, sizeof line, file) != nullptr) {
            // The space in the format matches any run of blanks or tabs before the number. Other
            // lines fail on the literal text and leave kib alone.
            if (std::sscanf(line, "VmRSS: %llu kB", &kib) == 1) {
                result = kib;
                break;
            }
        }
        std::fclose(file);
    }
    return result;
}

MemoryInfo GetMemoryInfo()
{
    MemoryInfo info;
    // MemAvailable counts reclaimable caches as free, which matches what the
    // system reports as available elsewhere; sysinfo is the fallback.
    if (std::FILE* file = std::fopen("/proc/meminfo", "re")) {
        char line[256];
        unsigned long long kib = 0;
        while (std::fgets(line, sizeof line, file) != nullptr) {
            if (std::sscanf(line, "MemTotal: %llu kB", &kib) == 1) {
                info.total = kib * 1024;
            } else if (std::sscanf(line, "MemAvailable: %llu kB", &kib) == 1) {
                info.available = kib * 1024;
            }
        }
        std::fclose(file);
    }
    // Reached with a zero total when the file could not be opened or had no MemTotal line.
    if (info.total == 0) {
        struct sysinfo si {};
        if (sysinfo(&si) == 0) {
            // sysinfo counts in units of mem_unit bytes; widening before the multiplication keeps
            // large totals from overflowing where long is 32 bits.
            info.total = static_cast<std::uint64_t>(si.totalram) * si.mem_unit;
            info.available = static_cast<std::uint64_t>(si.freeram + si.bufferram) * si.mem_unit;
        }
    }
    if (info.available > info.total) {
        info.available = info.total;
    }
    return info;
}

SystemInfo GetSystemInfo()
{
    SystemInfo info;
    struct utsname name {};
    if (uname(&name) == 0) {
        info.name = name.sysname;
        info.release = name.release;
        info.machine = name.machine;
    }
    return info;
}

std::string GetLocaleDialCode()
{
    // The empty name takes the category from the user's environment. A separate locale object
    // leaves the process's own locale untouched.
    locale_t locale = newlocale(LC_TELEPHONE_MASK, "", static_cast<locale_t>(0));
    if (locale == static_cast<locale_t>(0)) {
        return {};
    }
    std::string code;
    if (const char* prefix = nl_langinfo_l(_NL_TELEPHONE_INT_PREFIX, locale); prefix != nullptr) {
        // The text belongs to the locale object, so it is copied before freelocale.
        code = prefix;
    }
    freelocale(locale);
    return code;
}

bool IsEnvironmentSet(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr && value[0] != '\0';
}

}  // namespace platform
