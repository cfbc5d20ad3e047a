// Facts about the machine: processor, memory, system and locale.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

struct CpuInfo {
    std::string vendor;       // the 12-character vendor text of leaf 0
    std::uint32_t signature;  // leaf 1's family, model and stepping word
    std::uint32_t features;   // CpuFeature bits
    std::string brand;        // the 48-character brand text, or empty
};

enum CpuFeature : std::uint32_t {
    kCpuMMX = 1u << 0,
    kCpuSSE = 1u << 1,
    kCpuSSE2 = 1u << 2,
    kCpuSSE3 = 1u << 3,
    kCpuSSSE3 = 1u << 4,
    kCpuSSE41 = 1u << 5,
    kCpuSSE42 = 1u << 6,
    kCpuAVX = 1u << 7,
    kCpuAVX2 = 1u << 8,
};

// Raw processor identification registers, so the decoding can be checked with
// the values of any processor.
struct CpuidLeaves {
    std::uint32_t leaf0[4] = {};  // eax, ebx, ecx, edx
    std::uint32_t leaf1[4] = {};
    std::uint32_t leaf7[4] = {};  // sub-leaf 0; zero when leaf 0 reports less than 7
    std::uint32_t extendedMax = 0;
    std::uint32_t brand[12] = {};  // leaves 0x80000002..4, eax to edx each
};

CpuidLeaves ReadCpuidLeaves();
CpuInfo DecodeCpuInfo(const CpuidLeaves& leaves);
CpuInfo GetCpuInfo();

// Physical memory in bytes; zeros when the system cannot tell.
struct MemoryInfo {
    std::uint64_t total = 0;
    std::uint64_t available = 0;
};
MemoryInfo GetMemoryInfo();

// Kilobytes of memory this process holds right now (its resident set); 0 when unknown.
std::uint64_t GetResidentKilobytes();

// The running kernel: name ("Linux"), release and machine ("x86_64").
struct SystemInfo {
    std::string name;
    std::string release;
    std::string machine;
};
SystemInfo GetSystemInfo();

// The international dialling prefix of the user's locale (81 for ja_JP), from the
// locale's telephone category; empty when none is configured.
std::string GetLocaleDialCode();

// Whether the environment variable holds a value (set and not empty).
bool IsEnvironmentSet(const char* name);

}  // namespace platform
