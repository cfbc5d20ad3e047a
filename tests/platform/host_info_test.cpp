/*
 * Checks how raw CPUID register values are decoded into vendor, signature, feature bits and brand,
 * then probes the running machine. The decoding tests fill in the leaves by hand, so they give the
 * same result on any processor.
 */
#include "platform/host_info.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Each leaf holds EAX, EBX, ECX and EDX in that order, but the vendor text runs through EBX, EDX,
// ECX. \"GenuineIntel\" is therefore stored as \"Genu\" in [1], \"ineI\" in [3] and \"ntel\" in
// [2]. vendor must have at least 12 characters.
platform::CpuidLeaves Leaves(const char* vendor, std::uint32_t maxLeaf)
{
    platform::CpuidLeaves leaves;
    leaves.leaf0[0] = maxLeaf;
    std::memcpy(&leaves.leaf0[1], vendor, 4);
    std::memcpy(&leaves.leaf0[3], vendor + 4, 4);
    std::memcpy(&leaves.leaf0[2], vendor + 8, 4);
    return leaves;
}

TEST(HostInfoTest, DecodesVendorSignatureAndFeatureBits)
{
    platform::CpuidLeaves leaves = Leaves("GenuineIntel", 7);
    leaves.leaf1[0] = 0x000906EA;
    leaves.leaf1[3] = (1u << 23) | (1u << 26);              // MMX, SSE2
    leaves.leaf1[2] = (1u << 0) | (1u << 20) | (1u << 28);  // SSE3, SSE4.2, AVX
    leaves.leaf7[1] = 1u << 5;                              // AVX2
    platform::CpuInfo info = platform::DecodeCpuInfo(leaves);
    EXPECT_EQ(info.vendor, "GenuineIntel");
    EXPECT_EQ(info.signature, 0x000906EAu);
    EXPECT_EQ(info.features, platform::kCpuMMX | platform::kCpuSSE2 | platform::kCpuSSE3 |
                                 platform::kCpuSSE42 | platform::kCpuAVX | platform::kCpuAVX2);
    EXPECT_EQ(info.brand, "");
}

TEST(HostInfoTest, Avx2NeedsLeafSevenAndBrandNeedsTheExtendedLeaves)
{
    platform::CpuidLeaves leaves = Leaves("AuthenticAMD", 6);
    // The AVX2 bit is set although the highest leaf is 6, so leaf 7 must be ignored.
    leaves.leaf7[1] = 1u << 5;
    leaves.extendedMax = 0x80000004u;
    const char brand[] = "Test CPU @ 1.00GHz";
    std::memcpy(leaves.brand, brand, sizeof brand);
    platform::CpuInfo info = platform::DecodeCpuInfo(leaves);
    EXPECT_EQ(info.features & platform::kCpuAVX2, 0u);
    EXPECT_EQ(info.brand, brand);

    // The brand text spans leaves 0x80000002 to 0x80000004, so a maximum one short yields no brand
    // at all.
    leaves.extendedMax = 0x80000003u;
    EXPECT_EQ(platform::DecodeCpuInfo(leaves).brand, "");
}

TEST(HostInfoTest, ThisMachine)
{
    platform::MemoryInfo memory = platform::GetMemoryInfo();
    EXPECT_GT(memory.total, 0u);
    EXPECT_LE(memory.available, memory.total);
    EXPECT_EQ(platform::GetSystemInfo().name, "Linux");
#if defined(__x86_64__)
    EXPECT_EQ(platform::GetCpuInfo().vendor.size(), 12u);
    // SSE2 is part of the x86-64 baseline.
    EXPECT_NE(platform::GetCpuInfo().features & platform::kCpuSSE2, 0u);
#endif
}

}  // namespace
