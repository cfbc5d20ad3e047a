#include "images/pixel_kernels.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

namespace {

using graph::KernelArgs;
using graph::PixelKernels;
using graph::RowKernel;

struct Tables {
    std::vector<unsigned char> product = std::vector<unsigned char>(256 * 256);
    std::vector<unsigned char> saturation = std::vector<unsigned char>(511);
    Tables()
    {
        for (int i = 0; i < 256; ++i) {
            for (int j = 0; j < 256; ++j) {
                product[static_cast<std::size_t>(i * 256 + j)] = static_cast<unsigned char>(i * j / 255);
            }
        }
        for (int k = 0; k < 511; ++k) {
            saturation[static_cast<std::size_t>(k)] = static_cast<unsigned char>(k < 255 ? k : 255);
        }
    }
};

struct KernelCase {
    const char* name;
    RowKernel PixelKernels::*kernel;
};

const KernelCase kKernels[] = {
    {"copy_colour", &PixelKernels::copy_colour},
    {"copy_pixels", &PixelKernels::copy_pixels},
    {"copy_alpha", &PixelKernels::copy_alpha},
    {"blend_rate", &PixelKernels::blend_rate},
    {"add_colour", &PixelKernels::add_colour},
    {"blend_alpha", &PixelKernels::blend_alpha},
    {"blend_alpha_halved", &PixelKernels::blend_alpha_halved},
    {"blend_colour_by_alpha", &PixelKernels::blend_colour_by_alpha},
    {"blend_alpha_max", &PixelKernels::blend_alpha_max},
    {"multiply_colour", &PixelKernels::multiply_colour},
    {"fill_colour", &PixelKernels::fill_colour},
    {"fill_pixels", &PixelKernels::fill_pixels},
    {"fill_alpha", &PixelKernels::fill_alpha},
    {"blend_fill_colour", &PixelKernels::blend_fill_colour},
};

// The vector kernels against the plain ones, on machines that have them.
class VectorKernels : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!vector) {
            GTEST_SKIP() << "no vector kernels on this machine";
        }
    }

    const PixelKernels* vector = graph::VectorKernels();
    const PixelKernels& plain = graph::PlainKernels();
    Tables tables;
};

// The vector kernels must give the plain kernels' bytes whatever the alignment of either row and whatever
// the row length, including the single pixels before the first aligned group and after the last one.
TEST_F(VectorKernels, VectorFormsEqualPlainFormsOnEveryAlignmentAndLength)
{
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> byte(0, 255);
    // Alpha 0 and 255 are the shortcut values of the colour-by-alpha blend; keep them frequent.
    const int special[] = {0, 1, 127, 128, 254, 255};

    for (const KernelCase& k : kKernels) {
        for (int dst_offset = 0; dst_offset < 4; ++dst_offset) {
            for (int src_offset = 0; src_offset < 4; ++src_offset) {
                for (int count : {0, 1, 2, 3, 4, 5, 7, 8, 9, 13, 16, 31, 37}) {
                    std::vector<uint8_t> src(static_cast<std::size_t>((count + 8) * 4 + 16));
                    std::vector<uint8_t> base(src.size());
                    for (std::size_t i = 0; i < src.size(); ++i) {
                        src[i] = static_cast<uint8_t>(i % 7 == 3 ? special[i % 6] : byte(rng));
                        base[i] = static_cast<uint8_t>(byte(rng));
                    }
                    KernelArgs args;
                    args.product = tables.product.data();
                    args.saturation = tables.saturation.data();
                    args.red = byte(rng);
                    args.green = byte(rng);
                    args.blue = byte(rng);
                    args.alpha = byte(rng);
                    args.rate = special[(dst_offset + count) % 6];
                    std::vector<uint8_t> want = base;
                    std::vector<uint8_t> got = base;
                    const uint8_t* s = src.data() + src_offset * 4;
                    (plain.*(k.kernel))(want.data() + dst_offset * 4, s, count, args);
                    (vector->*(k.kernel))(got.data() + dst_offset * 4, s, count, args);
                    ASSERT_EQ(want, got) << k.name << " dst offset " << dst_offset << " src offset "
                                         << src_offset << " count " << count;
                }
            }
        }
    }
}

// The vector blends compute with multiplies and shifts what the plain ones look up; every pair of byte
// values has to agree, not just the sampled ones.
TEST_F(VectorKernels, VectorBlendsAgreeForEveryByteAndAlphaPair)
{
    KernelArgs args;
    args.product = tables.product.data();
    args.saturation = tables.saturation.data();
    // 256 pixels of destination value d against source values 0..255 with alpha 0..255 mixed in.
    std::vector<uint8_t> src(256 * 4);
    for (int v = 0; v < 256; ++v) {
        src[static_cast<std::size_t>(v * 4 + 0)] = static_cast<uint8_t>(v);
        src[static_cast<std::size_t>(v * 4 + 1)] = static_cast<uint8_t>(255 - v);
        src[static_cast<std::size_t>(v * 4 + 2)] = static_cast<uint8_t>(v);
    }
    const RowKernel PixelKernels::*blends[] = {
        &PixelKernels::blend_rate, &PixelKernels::blend_alpha, &PixelKernels::blend_alpha_halved,
        &PixelKernels::multiply_colour, &PixelKernels::blend_colour_by_alpha};
    for (int alpha = 0; alpha < 256; ++alpha) {
        for (int v = 0; v < 256; ++v) {
            src[static_cast<std::size_t>(v * 4 + 3)] = static_cast<uint8_t>(alpha);
        }
        args.rate = alpha;
        args.red = alpha;
        args.green = 255 - alpha;
        args.blue = 128;
        for (int d = 0; d < 256; d += 5) {
            for (auto blend : blends) {
                alignas(16) uint8_t want[256 * 4];
                alignas(16) uint8_t got[256 * 4];
                for (int i = 0; i < 256 * 4; ++i) {
                    want[i] = got[i] = static_cast<uint8_t>(d);
                }
                (plain.*blend)(want, src.data(), 256, args);
                (vector->*blend)(got, src.data(), 256, args);
                ASSERT_EQ(0, std::memcmp(want, got, sizeof want)) << "alpha " << alpha << " dst " << d;
            }
        }
    }
}

// The kernels that blend with a constant (a colour or a rate) compute some weights with one multiply for
// constants below 255 and divide for 255; every constant must agree with the tables for every pixel byte
// and every source alpha, on rows that start off the vector alignment and end in a partial group.
TEST_F(VectorKernels, VectorBlendsAgreeForEveryConstantAndByte)
{
    constexpr int kCount = 256 + 3;
    // Source pixel i has alpha i and colour bytes running the other way; destination bytes run in steps
    // that meet every value over the three channels.
    std::vector<uint8_t> src(static_cast<std::size_t>(kCount + 1) * 4);
    std::vector<uint8_t> base(src.size());
    for (std::size_t i = 0; i < src.size(); ++i) {
        const int pixel = static_cast<int>(i / 4);
        src[i] = static_cast<uint8_t>(i % 4 == 3 ? pixel : 255 - pixel + static_cast<int>(i % 4) * 85);
        base[i] = static_cast<uint8_t>(i * 37 + 11);
    }
    const KernelCase constant_kernels[] = {
        {"blend_rate", &PixelKernels::blend_rate},
        {"blend_colour_by_alpha", &PixelKernels::blend_colour_by_alpha},
        {"blend_fill_colour", &PixelKernels::blend_fill_colour},
    };
    for (int c = 0; c < 256; ++c) {
        KernelArgs args;
        args.product = tables.product.data();
        args.saturation = tables.saturation.data();
        args.red = c;
        args.green = 255 - c;
        args.blue = (c * 7) & 255;
        args.rate = c;
        for (const KernelCase& k : constant_kernels) {
            for (int offset : {0, 1}) {
                std::vector<uint8_t> want = base;
                std::vector<uint8_t> got = base;
                (plain.*(k.kernel))(want.data() + offset * 4, src.data(), kCount, args);
                (vector->*(k.kernel))(got.data() + offset * 4, src.data(), kCount, args);
                ASSERT_EQ(want, got) << k.name << " constant " << c << " offset " << offset;
            }
        }
    }
}

}  // namespace
