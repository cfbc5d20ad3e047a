// Prediction kernels and the motion compensation that places them.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "movie/picture.h"
#include "movie/prediction_kernels.h"

namespace qmov {
namespace {

// A 16 x 16 plane holding one 2 x 2 tile repeated, so that every half-sample
// average reads exactly the tile's samples a (top-left), b, c and d.
struct STiledPlane {
    int16_t samples[256];
    STiledPlane(int16_t a, int16_t b, int16_t c, int16_t d)
    {
        for (int i = 0; i < 256; ++i) {
            const int x = i % 16, y = i / 16;
            // Even rows read a b a b, odd rows c d c d. At sample 0, code 1 therefore averages a
            // and b, code 2 a and c, and code 3 all four.
            samples[i] = y % 2 == 0 ? (x % 2 == 0 ? a : b) : (x % 2 == 0 ? c : d);
        }
    }
};

// One kernel call: bit 0 of the code asks for a horizontal half sample, bit 1 for a vertical one.
// `destination` is the value before the call and `expected` the value after the prediction has
// been added to it.
struct SOneReferenceCase {
    int code;
    int16_t a, b, c, d;
    int16_t destination;
    int16_t expected;
};

TEST(PredictionKernelTest, OneReferenceRounding)
{
    // A pair averages as (sum + 1) / 2 and four samples as (sum + 2) / 4. In the code 2 case (5 +
    // 8 + 1) / 2 = 7 is added to 100, giving 107.
    const SOneReferenceCase cases[] = {
        {0, 7, 0, 0, 0, 0, 7},          {1, 10, 13, 0, 0, 0, 12},
        {1, -3, -1, 0, 0, 0, -1},  // truncation toward zero, not -2
        {1, -2, -2, 0, 0, 0, -1},       {2, 5, 0, 8, 0, 100, 107},
        {3, 1, 2, 2, 2, 0, 2},          {3, -1, -1, -1, -2, 0, 0},  // -3 / 4 truncates to 0, not -1
        {0, 1, 0, 0, 0, 32767, -32768},                             // the sum wraps at 16 bits
    };
    for (const SOneReferenceCase& c : cases) {
        const STiledPlane reference(c.a, c.b, c.c, c.d);
        int16_t destination[256];
        std::fill(destination, destination + 256, c.destination);
        kPredictionKernels.one[c.code](destination, reference.samples, 16);
        EXPECT_EQ(destination[0], c.expected) << "code " << c.code;
        // Only the 8 x 8 block is touched.
        EXPECT_EQ(destination[8], c.destination);
        // Index 8 is the first sample to the right of the block and 8 * 16 the first one below it;
        // both must keep the value they were filled with.
        EXPECT_EQ(destination[8 * 16], c.destination);
    }
}

TEST(PredictionKernelTest, AddingTwiceAddsTwice)
{
    const STiledPlane reference(5, 5, 5, 5);
    int16_t destination[256] = {};
    kPredictionKernels.one[0](destination, reference.samples, 16);
    kPredictionKernels.one[0](destination, reference.samples, 16);
    EXPECT_EQ(destination[0], 10);
    // Row 7, column 7 is the last sample of the 8 x 8 block, so the adding is checked at both
    // ends.
    EXPECT_EQ(destination[7 * 16 + 7], 10);
}

TEST(PredictionKernelTest, TwoReferencesAverageEachPredictionFirst)
{
    struct SCase {
        int codeA, codeB;
        STiledPlane a, b;
        int16_t expected;
    };
    // In the last case the first reference gives (10 + 13 + 1) / 2 = 12 and the second (5 + 8 + 1)
    // / 2 = 7; their average is (12 + 7 + 1) / 2 = 10. Two references at -1 give (-1 - 1 + 1) / 2,
    // which truncates to 0.
    const SCase cases[] = {
        {0, 0, {3, 3, 3, 3}, {4, 4, 4, 4}, 4},
        {0, 0, {-1, -1, -1, -1}, {-1, -1, -1, -1}, 0},
        // (6 + 2) / 4 = 2 and (2 + 2) / 4 = 1, then (2 + 1 + 1) / 2 = 2;
        // one average of all eight samples would give 1.
        {3, 3, {1, 1, 2, 2}, {0, 0, 1, 1}, 2},
        {1, 2, {10, 13, 0, 0}, {5, 0, 8, 0}, 10},
    };
    for (const SCase& c : cases) {
        int16_t destination[256] = {};
        // The table is indexed with the first reference's code in the upper two bits: codes 1 and
        // 2 select entry 6.
        kPredictionKernels.two[4 * c.codeA + c.codeB](destination, c.a.samples, c.b.samples, 16);
        EXPECT_EQ(destination[0], c.expected) << c.codeA << "/" << c.codeB;
    }
}

// Luma is predicted 16 x 16 at a time; that must equal the four 8 x 8
// calls for every code and pair of codes, negative samples included.
TEST(PredictionKernelTest, SixteenWideKernelsEqualFourEightWideCalls)
{
    // The fixed seed makes a failure repeatable.
    std::mt19937 random(3);
    std::uniform_int_distribution<int> sample(-400, 700);
    constexpr int kStride = 24;
    // The references have a 17th row because a vertical half sample reads one row below the block;
    // the stride of 24 leaves room for the extra column. The destination needs neither.
    std::vector<int16_t> a(kStride * 17), b(kStride * 17), start(kStride * 16);
    for (auto* plane : {&a, &b, &start}) {
        for (int16_t& s : *plane) {
            s = static_cast<int16_t>(sample(random));
        }
    }
    // Calls back with the offset of each 8 x 8 quarter: 0, 8, 192 and 200 at this stride.
    auto quarters = [&](auto call) {
        for (int q = 0; q < 4; ++q) {
            call((q / 2) * 8 * kStride + (q % 2) * 8);
        }
    };
    for (int code = 0; code < 4; ++code) {
        // Both copies start from the same random contents, so a kernel that stored its result
        // instead of adding it would differ from one that adds.
        std::vector<int16_t> whole = start, parts = start;
        kPredictionKernels.one16[code](whole.data(), a.data(), kStride);
        quarters([&](int at) { kPredictionKernels.one[code](parts.data() + at, a.data() + at, kStride); });
        // Whole buffers are compared, so a write by just one of the two into columns 16 to 23
        // shows up as well.
        EXPECT_EQ(whole, parts) << "code " << code;
    }
    for (int selector = 0; selector < 16; ++selector) {
        std::vector<int16_t> whole = start, parts = start;
        kPredictionKernels.two16[selector](whole.data(), a.data(), b.data(), kStride);
        quarters([&](int at) {
            kPredictionKernels.two[selector](parts.data() + at, a.data() + at, b.data() + at, kStride);
        });
        EXPECT_EQ(whole, parts) << "selector " << selector;
    }
}

// Reference planes with a distinct value at every sample.
void FillDistinct(CPicture& picture)
{
    for (size_t i = 0; i < picture.y.size(); ++i) {
        // 37 and 1000 share no factor, so a value comes back only after 1000 samples. Neighbours
        // differ, and an offset wrong by a column or a row reads another value.
        picture.y[i] = static_cast<int16_t>((i * 37) % 1000);
    }
    for (size_t i = 0; i < picture.cb.size(); ++i) {
        picture.cb[i] = static_cast<int16_t>((i * 53) % 900);
        // Gives -400 to 399, so that prediction from negative samples is covered too. The
        // subtraction is unsigned and wraps below zero; the cast restores the sign, and i = 0
        // yields -400.
        picture.cr[i] = static_cast<int16_t>((i * 71) % 800 - 400);
    }
}

// The expected value for code 3 at index p. The caller must choose p with a column to its right
// and a row below it, since both are read.
int16_t HalfBoth(const std::vector<int16_t>& r, size_t p, size_t stride)
{
    return static_cast<int16_t>((r[p] + r[p + 1] + r[p + stride] + r[p + stride + 1] + 2) / 4);
}

TEST(MotionCompensationTest, LumaAndChromaCodesAndDisplacements)
{
    CPicture reference, picture;
    ASSERT_TRUE(reference.Allocate(64, 48));
    ASSERT_TRUE(picture.Allocate(64, 48));
    FillDistinct(reference);
    // Macroblock 1 (x 16) with (-3, 5): luma code 3, displacement
    // 64 * 2 - 2 = 126; chroma vector (-1, 2): code 1, displacement 32 - 1 = 31.
    ASSERT_TRUE(picture.PredictOneReference(1, reference, -3, 5));
    EXPECT_EQ(picture.y[16], HalfBoth(reference.y, 16 + 126, 64));
    // Row 15, column 31 is the last luma sample of macroblock 1; it must use the same displacement
    // as the first.
    EXPECT_EQ(picture.y[64 * 15 + 31], HalfBoth(reference.y, 64 * 15 + 31 + 126, 64));
    EXPECT_EQ(picture.cb[8], (reference.cb[8 + 31] + reference.cb[8 + 32] + 1) / 2);
    EXPECT_EQ(picture.cr[8], (reference.cr[8 + 31] + reference.cr[8 + 32] + 1) / 2);
    EXPECT_EQ(picture.y[15], 0) << "macroblock 0 untouched";

    // (1, 0): luma code 1; chroma vector (0, 0), code 0.
    CPicture second;
    ASSERT_TRUE(second.Allocate(64, 48));
    ASSERT_TRUE(second.PredictOneReference(5, reference, 1, 0));
    // The picture is four macroblocks wide, so macroblock 5 is in column 1 of row 1: luma starts
    // at (16, 16), chroma at (8, 8).
    const size_t luma = 16 * 64 + 16;
    EXPECT_EQ(second.y[luma], (reference.y[luma] + reference.y[luma + 1] + 1) / 2);
    EXPECT_EQ(second.cb[8 * 32 + 8], reference.cb[8 * 32 + 8]);

    // (2, 0): luma code 0, displacement 1; chroma vector (1, 0), code 1.
    CPicture third;
    ASSERT_TRUE(third.Allocate(64, 48));
    ASSERT_TRUE(third.PredictOneReference(5, reference, 2, 0));
    EXPECT_EQ(third.y[luma], reference.y[luma + 1]);
    EXPECT_EQ(third.cr[8 * 32 + 8], (reference.cr[8 * 32 + 8] + reference.cr[8 * 32 + 9] + 1) / 2);
}

TEST(MotionCompensationTest, TwoReferenceSelectors)
{
    CPicture forward, backward, picture;
    ASSERT_TRUE(forward.Allocate(64, 48));
    ASSERT_TRUE(backward.Allocate(64, 48));
    ASSERT_TRUE(picture.Allocate(64, 48));
    FillDistinct(forward);
    FillDistinct(backward);
    // Both references were filled alike; reversing one makes their samples differ, so a prediction
    // that used the wrong reference would show.
    std::reverse(backward.y.begin(), backward.y.end());
    std::reverse(backward.cb.begin(), backward.cb.end());
    // Forward (0, 0), backward (1, 1): luma selector 3, chroma selector 0.
    ASSERT_TRUE(picture.PredictTwoReferences(5, forward, 0, 0, backward, 1, 1));
    const size_t luma = 16 * 64 + 16;
    // The half samples of the backward reference are averaged first and the result is then
    // averaged with the forward sample, as in the kernel test above.
    EXPECT_EQ(picture.y[luma], (forward.y[luma] + HalfBoth(backward.y, luma, 64) + 1) / 2);
    const size_t chroma = 8 * 32 + 8;
    EXPECT_EQ(picture.cb[chroma], (forward.cb[chroma] + backward.cb[chroma] + 1) / 2);
}

TEST(MotionCompensationTest, ChromaCallsTouchOnlyTheirPlane)
{
    CPicture reference, picture;
    ASSERT_TRUE(reference.Allocate(32, 32));
    ASSERT_TRUE(picture.Allocate(32, 32));
    FillDistinct(reference);
    picture.AddPrediction(EPlane::Cb, 0, 0, 16, reference, 0);
    EXPECT_EQ(picture.cb[0], reference.cb[0]);
    // The planes start at zero, so a nonzero sample here means that the Cb call wrote outside its
    // own plane.
    EXPECT_TRUE(std::all_of(picture.y.begin(), picture.y.end(), [](int16_t s) { return s == 0; }));
    EXPECT_TRUE(std::all_of(picture.cr.begin(), picture.cr.end(), [](int16_t s) { return s == 0; }));
}

TEST(MotionCompensationTest, SkippedMacroblockIsAnExactCopy)
{
    CPicture reference, picture;
    ASSERT_TRUE(reference.Allocate(48, 32));
    ASSERT_TRUE(picture.Allocate(48, 32));
    FillDistinct(reference);
    // A skipped macroblock replaces what was there: adding to the old 999 instead would fail the
    // comparison below.
    std::fill(picture.y.begin(), picture.y.end(), 999);
    // With three macroblocks in a row, number 4 covers luma columns and rows 16 to 31.
    ASSERT_TRUE(picture.CopySkippedMacroblock(4, reference));
    for (int y = 16; y < 32; ++y) {
        for (int x = 16; x < 32; ++x) {
            ASSERT_EQ(picture.y[y * 48 + x], reference.y[y * 48 + x]);
        }
    }
    // The sample just left of the macroblock keeps its old value.
    EXPECT_EQ(picture.y[16 * 48 + 15], 999);
    EXPECT_EQ(picture.cr[8 * 24 + 8], reference.cr[8 * 24 + 8]);
}

TEST(MotionCompensationTest, VectorsOutsideThePlanesAreMovedInside)
{
    CPicture reference;
    ASSERT_TRUE(reference.Allocate(32, 32));
    FillDistinct(reference);
    struct SCase {
        uint32_t macroblock;
        int32_t vx, vy;
        // A destination sample and the top-left reference sample it reads
        // once the block is moved inside.
        int32_t destinationX, destinationY;
        int32_t sourceX, sourceY;
    };
    // In the third case the block needs columns 16 to 32 but the plane ends at 31, so it starts at
    // 15 instead; destination column 24 is 8 into the block and reads 23 and 24. In the fourth the
    // block moves from row -1 to row 0, and the vertical average stays.
    const SCase cases[] = {
        {0, -4096, -4096, 0, 0, 0, 0},    // far up and left: the corner
        {3, 4094, 4094, 16, 16, 16, 16},  // far down and right: the last block
        {1, 1, 0, 24, 0, 23, 0},          // half a sample past the right edge: one column left
        {0, 0, -1, 0, 0, 0, 0},           // half a sample above the top: moved down
    };
    for (const SCase& c : cases) {
        CPicture picture;
        ASSERT_TRUE(picture.Allocate(32, 32));
        ASSERT_TRUE(picture.PredictOneReference(c.macroblock, reference, c.vx, c.vy));
        // Taken from the low bits, which also works for negative vectors: -1 & 1 is 1.
        const int code = (c.vx & 1) + 2 * (c.vy & 1);
        const size_t p = static_cast<size_t>(c.sourceY * 32 + c.sourceX);
        // This start value serves code 0. No case has both components odd, so code 3 has no
        // branch; a case that adds one needs HalfBoth.
        int32_t expected = reference.y[p];
        if (code == 1) {
            expected = (reference.y[p] + reference.y[p + 1] + 1) / 2;
        } else if (code == 2) {
            expected = (reference.y[p] + reference.y[p + 32] + 1) / 2;
        }
        EXPECT_EQ(picture.y[c.destinationY * 32 + c.destinationX], expected) << "macroblock " << c.macroblock;
    }
    // A chroma plane only 8 wide cannot hold the extra column of a
    // horizontal half sample: the half is dropped.
    CPicture narrow, narrowReference;
    ASSERT_TRUE(narrowReference.Allocate(16, 16));
    ASSERT_TRUE(narrow.Allocate(16, 16));
    FillDistinct(narrowReference);
    ASSERT_TRUE(narrow.PredictOneReference(0, narrowReference, 2, 0));
    // Averaging would give (0 + 53 + 1) / 2 = 27, whereas the plain copy gives 0.
    EXPECT_EQ(narrow.cb[0], narrowReference.cb[0]);
}

TEST(MotionCompensationTest, MacroblocksOutsideThePictureAreRefused)
{
    CPicture a, b, odd;
    ASSERT_TRUE(a.Allocate(32, 32));
    ASSERT_TRUE(b.Allocate(32, 32));
    ASSERT_TRUE(odd.Allocate(48, 32));
    const int16_t blocks[6][64] = {};
    // A 32 x 32 picture holds macroblocks 0 to 3, so 4 is the first index out of range.
    EXPECT_FALSE(a.WriteMacroblock(4, blocks));
    EXPECT_FALSE(a.PredictOneReference(4, b, 0, 0));
    // The index is valid here; the refusal comes from the reference having another size. With two
    // references, one that does not match is enough.
    EXPECT_FALSE(a.CopySkippedMacroblock(0, odd));
    EXPECT_FALSE(a.PredictTwoReferences(0, b, 0, 0, odd, 0, 0));
    EXPECT_FALSE(a.StorePredictedMacroblock(4, blocks, 63, b, 0, 0));
    EXPECT_FALSE(a.StorePredictedMacroblock(0, blocks, 63, odd, 0, 0));
    EXPECT_FALSE(a.StorePredictedMacroblock(0, blocks, 63, b, 0, 0, odd, 0, 0));
}

// The one-pass store gives what writing the blocks and adding the
// prediction gives, on any vector (inside, half-sample, clamped at the
// edges) and any pattern of zero and coded blocks.
TEST(MotionCompensationTest, StoringMatchesWritingThenPredicting)
{
    std::mt19937 random(29);
    // Up to 35 whole samples each way, more than the height of the picture, so many blocks have to
    // be moved inside.
    std::uniform_int_distribution<int> vector(-70, 70);
    std::uniform_int_distribution<int> sample(-300, 300);
    CPicture forward, backward;
    ASSERT_TRUE(forward.Allocate(48, 32));
    ASSERT_TRUE(backward.Allocate(48, 32));
    FillDistinct(forward);
    FillDistinct(backward);
    std::reverse(backward.y.begin(), backward.y.end());
    std::reverse(backward.cr.begin(), backward.cr.end());
    for (int trial = 0; trial < 200; ++trial) {
        // Cycles through all six macroblocks of the 48 x 32 picture. The 200 trials also run
        // through each of the 64 block patterns at least three times.
        const uint32_t index = static_cast<uint32_t>(trial % 6);
        const int coded = trial % 64;
        int16_t blocks[6][64] = {};
        for (int k = 0; k < 6; ++k) {
            // Block 0 has the highest bit: pattern 33 fills blocks 0 and 5. The others stay zero,
            // as the store is told through `coded`.
            if (coded & (32 >> k)) {
                for (int16_t& s : blocks[k]) {
                    s = static_cast<int16_t>(sample(random));
                }
            }
        }
        // All four are drawn even when only two are used, and braces evaluate them in order, so
        // the vectors drawn do not depend on the branch below.
        const int32_t v[4] = {vector(random), vector(random), vector(random), vector(random)};
        CPicture written, stored;
        ASSERT_TRUE(written.Allocate(48, 32));
        ASSERT_TRUE(stored.Allocate(48, 32));
        // Leftovers of an earlier picture must not show through the store.
        std::fill(stored.y.begin(), stored.y.end(), 777);
        std::fill(stored.cb.begin(), stored.cb.end(), -777);
        std::fill(stored.cr.begin(), stored.cr.end(), 77);
        // The same leftovers go into both pictures, so the macroblocks that neither call touches
        // compare equal.
        std::fill(written.y.begin(), written.y.end(), 777);
        std::fill(written.cb.begin(), written.cb.end(), -777);
        std::fill(written.cr.begin(), written.cr.end(), 77);
        // Has to come before the prediction, which adds to the blocks; written afterwards, the
        // blocks would replace it.
        ASSERT_TRUE(written.WriteMacroblock(index, blocks));
        if (trial % 2 == 0) {
            ASSERT_TRUE(written.PredictOneReference(index, forward, v[0], v[1]));
            ASSERT_TRUE(stored.StorePredictedMacroblock(index, blocks, coded, forward, v[0], v[1]));
        } else {
            ASSERT_TRUE(written.PredictTwoReferences(index, forward, v[0], v[1], backward, v[2], v[3]));
            ASSERT_TRUE(stored.StorePredictedMacroblock(index, blocks, coded, forward, v[0], v[1], backward,
                                                        v[2], v[3]));
        }
        // Comparing the full planes also catches a store that spills into a neighbouring
        // macroblock.
        ASSERT_EQ(written.y, stored.y) << "trial " << trial;
        ASSERT_EQ(written.cb, stored.cb) << "trial " << trial;
        ASSERT_EQ(written.cr, stored.cr) << "trial " << trial;
    }
}

}  // namespace
}  // namespace qmov
