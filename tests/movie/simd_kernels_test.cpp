// The vector kernels of the decoder against the plain ones they stand in
// for, over random and extreme inputs: every sample must match exactly.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <functional>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "movie/inverse_dct.h"
#include "movie/pack_picture.h"
#include "movie/packed_colour.h"
#include "movie/prediction_kernels.h"
#include "movie/processor_features.h"

namespace qmov {
namespace {

// Ways of filling sample planes: the ranges a movie gives and the edges
// where 16-bit sums saturate or wrap.
struct SSampleFill {
    const char* name;
    std::function<int16_t(std::mt19937&)> sample;
};

std::vector<SSampleFill> SampleFills()
{
    static const int16_t kEdges[] = {-32768, -32767, -32766, -3, -2, -1, 0, 1, 2, 3, 32765, 32766, 32767};
    return {
        {"pictures",
         [](std::mt19937& r) {
             return static_cast<int16_t>(std::uniform_int_distribution<int>(-40, 300)(r));
         }},
        {"small signed",
         [](std::mt19937& r) { return static_cast<int16_t>(std::uniform_int_distribution<int>(-9, 9)(r)); }},
        {"full range",
         [](std::mt19937& r) {
             return static_cast<int16_t>(std::uniform_int_distribution<int>(-32768, 32767)(r));
         }},
        {"edges", [](std::mt19937& r) { return kEdges[std::uniform_int_distribution<size_t>(0, 12)(r)]; }},
        {"all lowest", [](std::mt19937&) { return static_cast<int16_t>(-32768); }},
        {"all highest", [](std::mt19937&) { return static_cast<int16_t>(32767); }},
        {"lowest and highest",
         [](std::mt19937& r) { return static_cast<int16_t>(r() % 2 ? 32767 : -32768); }},
    };
}

// Every set this processor runs against the plain one, on the same planes:
// the narrower sets too, which a processor without the wider ones uses.
TEST(SimdKernelTest, PredictionMatchesPlainOnEverySample)
{
    std::vector<SPredictionKernelSet> sets;
    for (const SPredictionKernelSet& set : PredictionKernelSets()) {
        if (PredictionKernelSetSupported(set) && set.kernels->one[0] != kPlainPredictionKernels.one[0]) {
            sets.push_back(set);
        }
    }
    if (sets.empty()) {
        GTEST_SKIP() << "this build has only the plain kernels";
    }
    constexpr int kStride = 40;
    constexpr size_t kSamples = kStride * 18;
    std::mt19937 random(11);
    for (const SSampleFill& fill : SampleFills()) {
        for (int trial = 0; trial < 8; ++trial) {
            std::vector<int16_t> a(kSamples), b(kSamples), start(kSamples);
            for (auto* plane : {&a, &b, &start}) {
                for (int16_t& s : *plane) {
                    s = fill.sample(random);
                }
            }
            // Odd offsets: the kernels are called at any sample.
            const int offset = 1 + trial;
            // call(kernels, ...) runs one kernel of the set it is given.
            auto check = [&](const std::string& what, auto call) {
                std::vector<int16_t> plain = start;
                call(kPlainPredictionKernels, plain.data() + offset, a.data() + offset, b.data() + offset);
                for (const SPredictionKernelSet& set : sets) {
                    std::vector<int16_t> vector = start;
                    call(*set.kernels, vector.data() + offset, a.data() + offset, b.data() + offset);
                    ASSERT_EQ(plain, vector)
                        << set.name << ", " << what << ", " << fill.name << ", trial " << trial;
                }
            };
            for (int code = 0; code < 4; ++code) {
                for (bool wide : {false, true}) {
                    check("code " + std::to_string(code) + (wide ? " 16" : " 8"),
                          [&](const SPredictionKernels& k, int16_t* d, const int16_t* ra, const int16_t*) {
                              (wide ? k.one16 : k.one)[code](d, ra, kStride);
                          });
                }
            }
            for (int selector = 0; selector < 16; ++selector) {
                for (bool wide : {false, true}) {
                    check("selector " + std::to_string(selector) + (wide ? " 16" : " 8"),
                          [&](const SPredictionKernels& k, int16_t* d, const int16_t* ra, const int16_t* rb) {
                              (wide ? k.two16 : k.two)[selector](d, ra, rb, kStride);
                          });
                }
            }
            // Storing with a residual (the samples of the second reference
            // plane read as blocks) and with none.
            for (int code = 0; code < 4; ++code) {
                for (bool wide : {false, true}) {
                    for (bool residual : {false, true}) {
                        check("store code " + std::to_string(code) + (wide ? " 16" : " 8") +
                                  (residual ? " residual" : ""),
                              [&](const SPredictionKernels& k, int16_t* d, const int16_t* ra,
                                  const int16_t* rb) {
                                  (wide ? k.store16 : k.store)[code](d, ra, kStride, residual ? rb : nullptr);
                              });
                    }
                }
            }
            for (int selector = 0; selector < 16; ++selector) {
                for (bool wide : {false, true}) {
                    check("store selector " + std::to_string(selector) + (wide ? " 16" : " 8"),
                          [&](const SPredictionKernels& k, int16_t* d, const int16_t* ra, const int16_t* rb) {
                              (wide ? k.storeTwo16 : k.storeTwo)[selector](d, ra, rb, kStride, start.data());
                          });
                }
            }
            // Both chroma blocks in one call: Cb and Cr written to two places
            // of the destination, read from the two reference planes, with
            // residuals for neither, either or both.
            constexpr int kCrAt = 9 * kStride;
            for (int residuals = 0; residuals < 4; ++residuals) {
                const int16_t* residualCb = (residuals & 1) != 0 ? start.data() : nullptr;
                const int16_t* residualCr = (residuals & 2) != 0 ? start.data() + 64 : nullptr;
                const std::string which = " residuals " + std::to_string(residuals);
                for (int code = 0; code < 4; ++code) {
                    check("chroma code " + std::to_string(code) + which,
                          [&](const SPredictionKernels& k, int16_t* d, const int16_t* ra, const int16_t* rb) {
                              k.storeChroma[code](d, d + kCrAt, ra, rb, kStride, residualCb, residualCr);
                          });
                }
                for (int selector = 0; selector < 16; ++selector) {
                    check("chroma selector " + std::to_string(selector) + which,
                          [&](const SPredictionKernels& k, int16_t* d, const int16_t* ra, const int16_t* rb) {
                              k.storeTwoChroma[selector](d, d + kCrAt, ra, rb, rb + 1, ra + 2, kStride,
                                                         residualCb, residualCr);
                          });
                }
            }
        }
    }
}

// Coefficient blocks: those the decoder makes (prescaled levels in a few
// positions, DC only, full) and hostile ones whose sums wrap at 32 bits.
TEST(SimdKernelTest, InverseTransformMatchesPlainOnEveryBlock)
{
    std::mt19937 random(17);
    const int32_t edges[] = {
        INT32_MIN, INT32_MIN + 1, -2048 * 62, -8388608, -256,    -129,      -128,          -1,       0, 1,
        127,       128,           255,        256,      8388607, 2047 * 62, INT32_MAX - 1, INT32_MAX};
    struct SBlockFill {
        const char* name;
        std::function<void(int32_t*)> fill;
    };
    const SBlockFill fills[] = {
        {"few levels",
         [&](int32_t* c) {
             for (int t = 0; t < 1 + static_cast<int>(random() % 8); ++t) {
                 const int n = static_cast<int>(random() % 64);
                 c[n] = std::uniform_int_distribution<int>(-2048, 2047)(random) * kPrescale[n];
             }
         }},
        {"dc only", [&](int32_t* c) { c[0] = std::uniform_int_distribution<int>(-2048, 2047)(random) * 32; }},
        {"every level",
         [&](int32_t* c) {
             for (int n = 0; n < 64; ++n) {
                 c[n] = std::uniform_int_distribution<int>(-2048, 2047)(random) * kPrescale[n];
             }
         }},
        {"full range",
         [&](int32_t* c) {
             for (int n = 0; n < 64; ++n) {
                 c[n] = static_cast<int32_t>(random());
             }
         }},
        {"edges",
         [&](int32_t* c) {
             for (int n = 0; n < 64; ++n) {
                 c[n] = edges[random() % std::size(edges)];
             }
         }},
        {"one edge in one column",
         [&](int32_t* c) {
             const int column = static_cast<int>(random() % 8);
             for (int row = 0; row < 8; ++row) {
                 c[row * 8 + column] = edges[random() % std::size(edges)];
             }
         }},
    };
    // Every form this processor runs is compared on the same blocks, the
    // narrower ones as well as the one the decoder picks.
    std::vector<SInverseDctForm> forms;
    for (const SInverseDctForm& form : InverseDctForms()) {
        if (InverseDctFormSupported(form)) {
            forms.push_back(form);
        }
    }
    for (const SBlockFill& fill : fills) {
        for (int trial = 0; trial < 300; ++trial) {
            int32_t coefficients[64] = {};
            fill.fill(coefficients);
            int16_t plain[64];
            InverseDctPlain(coefficients, plain);
            for (const SInverseDctForm& form : forms) {
                int16_t vector[64];
                form.kernel(coefficients, vector);
                ASSERT_EQ(0, std::memcmp(plain, vector, sizeof(plain)))
                    << form.name << ", " << fill.name << ", trial " << trial;
            }
            int16_t chosen[64];
            InverseDct(coefficients, chosen);
            ASSERT_EQ(0, std::memcmp(plain, chosen, sizeof(plain))) << fill.name << ", trial " << trial;
        }
    }
}

// Processors of three kinds, for the choice of kernels: the oldest x86-64,
// one with SSE4.1 but no AVX2, and one with both.
bool HasNothing(const char*)
{
    return false;
}

bool HasSse41(const char* feature)
{
    return std::string_view(feature) == "sse4.1";
}

bool HasSse41AndAvx2(const char* feature)
{
    return HasSse41(feature) || std::string_view(feature) == "avx2";
}

// Each processor runs the widest form it has, the oldest the SSE2 forms
// (the plain ones off x86-64), and this one the forms chosen for it.
TEST(SimdKernelTest, ProcessorsRunTheWidestFormsTheyHave)
{
    struct SCase {
        const char* processor;
        ProcessorFeatureTest has;
        const char* transform;
        const char* prediction;
    };
#if defined(__x86_64__)
    const SCase cases[] = {
        {"without SSE4.1", HasNothing, "sse2", "sse2"},
        {"with SSE4.1", HasSse41, "sse4.1", "sse2"},
        {"with AVX2", HasSse41AndAvx2, "avx2", "avx2"},
    };
#else
    const SCase cases[] = {{"without features", HasNothing, "plain", "plain"},
                           {"with features", HasSse41AndAvx2, "plain", "plain"}};
#endif
    const auto transformName = [](InverseDctKernel kernel) -> std::string {
        for (const SInverseDctForm& form : InverseDctForms()) {
            if (form.kernel == kernel) {
                return form.name;
            }
        }
        return "none";
    };
    const auto predictionName = [](const SPredictionKernels& kernels) -> std::string {
        for (const SPredictionKernelSet& set : PredictionKernelSets()) {
            if (std::memcmp(set.kernels, &kernels, sizeof(kernels)) == 0) {
                return set.name;
            }
        }
        return "none";
    };
    for (const SCase& c : cases) {
        EXPECT_EQ(c.transform, transformName(ChooseInverseDct(c.has))) << c.processor;
        EXPECT_EQ(c.prediction, predictionName(ChoosePredictionKernels(c.has))) << c.processor;
    }
    EXPECT_EQ(InverseDctPlain, InverseDctForms().back().kernel);
    EXPECT_EQ(transformName(ChooseInverseDct(ProcessorHas)), transformName(InverseDctInUse()));
    EXPECT_EQ(predictionName(ChoosePredictionKernels(ProcessorHas)), predictionName(kPredictionKernels));
    EXPECT_EQ("plain", predictionName(kPlainPredictionKernels));
#if defined(__x86_64__)
    EXPECT_EQ(__builtin_cpu_supports("avx2") != 0, ProcessorHas("avx2"));
    EXPECT_EQ(__builtin_cpu_supports("sse4.1") != 0, ProcessorHas("sse4.1"));
#endif
}

// Rows of every length up to a few vectors, so that the tails after the
// last whole vector are covered too.
TEST(SimdKernelTest, PackingRowsMatchPlainByteForByte)
{
    std::mt19937 random(23);
    for (const SSampleFill& fill : SampleFills()) {
        for (uint32_t count = 0; count <= 41; ++count) {
            std::vector<int16_t> cb(count), cr(count), luma(count);
            std::vector<uint32_t> chroma(count);
            for (uint32_t x = 0; x < count; ++x) {
                cb[x] = fill.sample(random);
                cr[x] = fill.sample(random);
                luma[x] = fill.sample(random);
                chroma[x] = static_cast<uint32_t>(random());
            }
            std::vector<uint32_t> plainWords(count + 1, 0xA5A5A5A5u), vectorWords = plainWords;
            kPlainPackKernels.chromaRow(cb.data(), cr.data(), plainWords.data(), count);
            kPackKernels.chromaRow(cb.data(), cr.data(), vectorWords.data(), count);
            ASSERT_EQ(plainWords, vectorWords) << fill.name << ", " << count << " chroma samples";
            std::vector<uint8_t> plainPixels(4 * count + 4, 0xEE), vectorPixels = plainPixels;
            kPlainPackKernels.pixelRow(luma.data(), chroma.data(), plainPixels.data(), count);
            kPackKernels.pixelRow(luma.data(), chroma.data(), vectorPixels.data(), count);
            ASSERT_EQ(plainPixels, vectorPixels) << fill.name << ", " << count << " pixels";
        }
    }
}

// Packed rows of random bytes (every luma and chroma value, and bytes the
// conversion must ignore) at every width up to a few vectors.
TEST(SimdKernelTest, ColourRowsMatchPlainByteForByte)
{
    std::mt19937 random(31);
    for (int trial = 0; trial < 20; ++trial) {
        for (int width = 0; width <= 41; ++width) {
            std::vector<uint8_t> luma(4 * width + 4), chroma(4 * width + 4);
            for (uint8_t& b : luma) {
                b = static_cast<uint8_t>(random());
            }
            for (uint8_t& b : chroma) {
                b = static_cast<uint8_t>(trial == 0 ? 0 : trial == 1 ? 255 : random());
            }
            std::vector<uint8_t> plain(4 * width + 4, 0xEE), vector = plain;
            kPlainColourRow(luma.data(), chroma.data(), plain.data(), width);
            kColourRow(luma.data(), chroma.data(), vector.data(), width);
            ASSERT_EQ(plain, vector) << "width " << width << ", trial " << trial;
        }
    }
}

}  // namespace
}  // namespace qmov
