/*
 * Tests how the manager loads the container formats DCF, PCF and CCR, and how their size and info
 * are read. A test builds its files in memory with the cgconv writers, adds them to the archive,
 * then calls Start and loads them by name. A DCF is compared block by block with its base, a PCF
 * with its margins, and a CCR with the rectangle it cuts from its source. Gradient pixels carry
 * their own position, so expected colours are computed from coordinates alone. The later tests
 * turn to limits, cycles and damaged files, where a load must give no surface.
 */
#include "images/cg_container.h"

#include <gtest/gtest.h>

#include "cg_manager_fixture.h"
#include "picture_fixture.h"

namespace cgtest {
namespace {

// The third byte keeps the pictures apart: Gradient writes 7 there, kBase has 30 and kDiff 50, so
// no gradient pixel can be mistaken for either. kZero is what a cut shows where its source has no
// pixel.
const Colour kBase = {10, 20, 30, 255};
const Colour kDiff = {200, 100, 50, 255};
const Colour kZero = {0, 0, 0, 0};

// Pixels that tell their position: x in red, y in green.
common::CInterfacePtr<surfacefactory::CSurface> Gradient(int width, int height, bool alpha = true)
{
    auto surface =
        Solid(width, height, {0, 0, 0, 255},
              alpha ? surfacefactory::SurfaceKind::ColourAndAlpha : surfacefactory::SurfaceKind::ColourOnly);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            uint8_t* p = surface->GetPixelAddress(x, y);
            // The casts keep only the low byte, so a position is unique only while both sides are
            // at most 256; the longest side used here is 50. The fourth byte stays at the 255 that
            // Solid wrote, which is why GradientAt expects full alpha.
            p[0] = static_cast<uint8_t>(x);
            p[1] = static_cast<uint8_t>(y);
            p[2] = 7;
        }
    }
    return surface;
}

// The expected colour of one Gradient pixel. The two must change together, as the pixel loops
// compare loaded surfaces with this and not with the source picture.
Colour GradientAt(int x, int y)
{
    return {static_cast<uint8_t>(x), static_cast<uint8_t>(y), 7, 255};
}

// One flag for each whole 16 x 16 block. The integer divisions drop a partial edge: 48 x 32 gives
// 3 * 2 = 6 flags, 40 x 40 gives 4, and a side below 16 gives none.
std::vector<uint8_t> AllFlags(int width, int height, uint8_t flag = 1)
{
    return std::vector<uint8_t>(static_cast<size_t>(width / 16) * (height / 16), flag);
}

using CGManagerContainers = CGManagerTest;

// A flag of 1 takes the block from the base, not from the DCF's own picture. With all six blocks
// flagged and no partial edge, nothing of kDiff may be left.
TEST_F(CGManagerContainers, ADCFWithEveryFlagSetReproducesAPlainBase)
{
    archive->Add("base", QNT(*Gradient(48, 32).Get()));
    archive->Add("diff", cgconv::MakeDCF(48, 32, 32, "base", AllFlags(48, 32), SolidQNT(48, 32, kDiff)));
    Start();
    SurfacePtr surface = manager->LoadSurface("diff");
    ASSERT_TRUE(surface);
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 48; ++x) {
            ASSERT_EQ(PixelAt(surface.Get(), x, y), GradientAt(x, y)) << x << "," << y;
        }
    }
    // The info names the base that the DCF points to, not the archive entry it was read from.
    auto info = manager->LoadInfo("diff");
    ASSERT_TRUE(info);
    EXPECT_EQ(info->GetKind(), cgmanager::kInfoDCF);
    EXPECT_STREQ(info->GetName(), "base");
}

TEST_F(CGManagerContainers, ADCFKeepsUnflaggedBlocksAndThePartialEdgeFromItsOwnPicture)
{
    archive->Add("base", QNT(*Gradient(40, 40).Get()));
    // 40 x 40 has 2 x 2 whole blocks; the last 8 columns and rows are no block.
    archive->Add("diff", cgconv::MakeDCF(40, 40, 32, "base", {1, 0, 0, 1}, SolidQNT(40, 40, kDiff)));
    Start();
    SurfacePtr surface = manager->LoadSurface("diff");
    ASSERT_TRUE(surface);
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 40; ++x) {
            // Flags 1, 0, 0, 1 mark the blocks on the diagonal. Pixel (20, 20) is in block (1, 1)
            // and comes from the base, (20, 5) is in block (1, 0) and stays kDiff, and (35, 35) is
            // past the last whole block and stays kDiff too.
            const bool flagged = x < 32 && y < 32 && (x / 16 == y / 16);
            ASSERT_EQ(PixelAt(surface.Get(), x, y), flagged ? GradientAt(x, y) : kDiff) << x << "," << y;
        }
    }
}

TEST_F(CGManagerContainers, ADCFOverAPCFBaseCopiesOnlyTheShiftedInnerArea)
{
    // A 32 x 32 base trimmed by 4 left, 2 top, 6 right, 8 bottom: 22 x 22 inside.
    archive->Add("trim", cgconv::MakePCF(32, 32, 32, "trim", 4, 2, 6, 8, QNT(*Gradient(22, 22).Get())));
    // The DCF takes the full 32 x 32 size of the PCF, not the 22 x 22 of its inner picture, so its
    // flags cover 2 x 2 blocks laid over the full picture.
    archive->Add("diff", cgconv::MakeDCF(32, 32, 32, "trim", AllFlags(32, 32), SolidQNT(32, 32, kDiff)));
    Start();
    SurfacePtr surface = manager->LoadSurface("diff");
    ASSERT_TRUE(surface);
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            // The margins shift the copy: result pixel (4, 2) is inner pixel (0, 0), and (25, 23)
            // is inner (21, 21). The trimmed border has no base pixel to copy, so it keeps kDiff
            // although its blocks are flagged.
            const bool inside = x >= 4 && x < 26 && y >= 2 && y < 24;
            ASSERT_EQ(PixelAt(surface.Get(), x, y), inside ? GradientAt(x - 4, y - 2) : kDiff)
                << x << "," << y;
        }
    }
}

// Base infos that claim more than the base surface holds: negative margins, or an inner picture smaller
// than its margins say. Only real base pixels are copied; the rest keep the difference picture.
TEST_F(CGManagerContainers, ADCFNeverReadsOutsideTheBaseSurface)
{
    struct SCase {
        const char* name;
        int left, top, right, bottom;
        int innerW, innerH;
    };
    // What each case leaves to copy, worked out by the test's own condition: "negative" gives x 0
    // to 23 and y 0 to 27, as the first 8 columns and 4 rows of the base fall off the picture;
    // "small" gives 10 x 6; "negative small" gives 7 x 6, since 12 - 5 = 7 and 9 - 3 = 6; "huge
    // margins" gives nothing, because no x reaches 1 << 30.
    const SCase cases[] = {
        {"negative", -8, -4, -8, -4, 32, 32},
        {"small", 0, 0, 0, 0, 10, 6},
        {"negative small", -5, -3, 5, 3, 12, 9},
        {"huge margins", 1 << 30, 1 << 30, -(1 << 30), -(1 << 30), 4, 4},
    };
    for (const SCase& c : cases) {
        // The prefixes pair each base with its difference picture, so all cases can share one
        // archive and one manager.
        const std::string base = std::string("b ") + c.name;
        archive->Add(base, cgconv::MakePCF(32, 32, 32, base, c.left, c.top, c.right, c.bottom,
                                           QNT(*Gradient(c.innerW, c.innerH).Get())));
        archive->Add(std::string("d ") + c.name,
                     cgconv::MakeDCF(32, 32, 32, base, AllFlags(32, 32), SolidQNT(32, 32, kDiff)));
    }
    Start();
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        SurfacePtr surface = manager->LoadSurface(std::string("d ") + c.name);
        ASSERT_TRUE(surface);
        for (int y = 0; y < 32; ++y) {
            for (int x = 0; x < 32; ++x) {
                // The position inside the inner picture, in 64 bits so that subtracting a margin
                // cannot overflow, whatever its sign or size.
                const int64_t bx = int64_t{x} - c.left;
                const int64_t by = int64_t{y} - c.top;
                // The first four terms are the area the margins claim, the last two the size the
                // inner picture really has. A pixel is copied only where both agree.
                const bool copied = x >= c.left && x <= 32 - c.right - 1 && y >= c.top &&
                                    y <= 32 - c.bottom - 1 && bx < c.innerW && by < c.innerH;
                ASSERT_EQ(PixelAt(surface.Get(), x, y),
                          copied ? GradientAt(static_cast<int>(bx), static_cast<int>(by)) : kDiff)
                    << x << "," << y;
            }
        }
    }
}

// Each case breaks one condition between a DCF, its flags and its base. The load has to fail as a
// whole and not return a partly merged picture.
TEST_F(CGManagerContainers, ADCFThatDoesNotMatchItsBaseFails)
{
    const Bytes base = QNT(*Gradient(32, 32).Get());
    archive->Add("base", base);
    archive->Add("opaque", QNT(*Gradient(32, 32, false).Get()));
    archive->Add("small", QNT(*Gradient(15, 32).Get()));
    struct SCase {
        const char* name;
        Bytes file;
    };
    // A 32 x 32 picture needs exactly 4 flags, so 3 and 5 both fail. In "size differs" the 6 flags
    // do fit the 32 x 48 picture, which leaves the height as the mismatch. In "narrower than a
    // block" the sizes agree and the empty flag list is the right count for a width of 15, yet a
    // picture without a whole block is refused.
    const SCase cases[] = {
        {"alpha over no alpha",
         cgconv::MakeDCF(32, 32, 32, "opaque", AllFlags(32, 32), SolidQNT(32, 32, kDiff))},
        {"flag count one short", cgconv::MakeDCF(32, 32, 32, "base", {1, 1, 1}, SolidQNT(32, 32, kDiff))},
        {"flag count one over",
         cgconv::MakeDCF(32, 32, 32, "base", {1, 1, 1, 1, 1}, SolidQNT(32, 32, kDiff))},
        {"size differs", cgconv::MakeDCF(32, 32, 32, "base", {1, 1, 1, 1, 1, 1}, SolidQNT(32, 48, kDiff))},
        {"narrower than a block", cgconv::MakeDCF(15, 32, 32, "small", {}, QNT(*Gradient(15, 32).Get()))},
        {"missing base", cgconv::MakeDCF(32, 32, 32, "nothing", AllFlags(32, 32), SolidQNT(32, 32, kDiff))},
        {"undecodable picture", cgconv::MakeDCF(32, 32, 32, "base", AllFlags(32, 32), Bytes{1, 2, 3, 4})},
    };
    for (const SCase& c : cases) {
        archive->Add(c.name, c.file);
    }
    Start();
    for (const SCase& c : cases) {
        EXPECT_FALSE(manager->LoadSurface(c.name)) << c.name;
    }
    // The shared base still loads after the failures, so they come from the DCFs and not from a
    // base that cannot be read.
    EXPECT_TRUE(manager->LoadSurface("base"));
}

// Puts a DCF together chunk by chunk, in the order head, flags, picture, so that a test can supply
// raw flag bytes. The head and the picture are valid, and "base" has to be in the archive, so only
// flagData decides whether the load succeeds.
Bytes DCFWithFlagChunk(const Bytes& flagData)
{
    Bytes out;
    cgconv::AppendChunk(out, "dcf ", cgconv::PictureHeadData(32, 32, 32, "base"));
    cgconv::AppendChunk(out, "dfdl", flagData);
    cgconv::AppendChunk(out, "dcgd", SolidQNT(32, 32, kDiff));
    return out;
}

TEST_F(CGManagerContainers, ABadFlagChunkFailsBeforeAnythingIsUnpacked)
{
    archive->Add("base", QNT(*Gradient(32, 32).Get()));
    Bytes good = cgconv::FlagData({1, 1, 1, 1});
    // Replaces the first four bytes, the little-endian unpacked length, and leaves the packed
    // stream after them alone. It works on a copy, so good stays intact for the other cases.
    auto withLength = [&](int64_t length) {
        Bytes data = good;
        picturefixture::PutLE32(data, 0, length);
        return data;
    };
    struct SCase {
        const char* name;
        Bytes flagData;
    };
    // The first two cases end before or right after the length field, the next five have a length
    // that is not acceptable, and the last one has a valid length but loses the final 3 bytes of
    // its stream.
    const SCase cases[] = {
        {"three bytes", Bytes{8, 0, 0}},
        {"length only", Bytes{8, 0, 0, 0}},
        {"zero length", withLength(0)},
        {"negative length", withLength(-1)},
        {"beyond every surface", withLength(cgmanager::kMaxDCFUnpackedSize + 1)},
        {"largest length", withLength(0x7FFFFFFF)},
        {"too short for the flags", withLength(6)},
        {"cut stream", Bytes(good.begin(), good.end() - 3)},
    };
    for (const SCase& c : cases) {
        archive->Add(c.name, DCFWithFlagChunk(c.flagData));
    }
    archive->Add("good", DCFWithFlagChunk(good));
    // The limit itself is still allowed: kMaxDCFUnpackedSize loads while one more fails above. A
    // length greater than the flags need is accepted, whereas one that is too small is not.
    archive->Add("longer than needed", DCFWithFlagChunk(withLength(cgmanager::kMaxDCFUnpackedSize)));
    Start();
    for (const SCase& c : cases) {
        EXPECT_FALSE(manager->LoadSurface(c.name)) << c.name;
    }
    EXPECT_TRUE(manager->LoadSurface("good"));
    EXPECT_TRUE(manager->LoadSurface("longer than needed"));
}

TEST_F(CGManagerContainers, APCFLoadsItsInnerPictureAndTellsItsMarginsAndFullSize)
{
    auto picture = Solid(20, 10, kZero);
    // The opaque block covers x 5 to 16 and y 3 to 6 of a transparent 20 x 10 picture. Trimming it
    // leaves 12 x 4 with margins of 5 left, 3 top, 20 - 17 = 3 right and 10 - 7 = 3 bottom.
    for (int y = 3; y < 7; ++y) {
        for (int x = 5; x < 17; ++x) {
            std::copy(kBase.begin(), kBase.end(), picture->GetPixelAddress(x, y));
        }
    }
    Bytes pcf;
    ASSERT_TRUE(cgconv::BuildPCF(*picture.Get(), "trimmed", pcf));
    archive->Add("trim", pcf);
    Start();
    SurfacePtr surface = manager->LoadSurface("trim");
    ASSERT_TRUE(surface);
    EXPECT_EQ(surface->GetWidth(), 12);
    EXPECT_EQ(surface->GetHeight(), 4);
    // The last inner pixel, which was (16, 6) before trimming.
    EXPECT_EQ(PixelAt(surface.Get(), 11, 3), kBase);
    auto info = manager->LoadInfo("trim");
    ASSERT_TRUE(info);
    EXPECT_EQ(info->GetKind(), cgmanager::kInfoPCF);
    EXPECT_EQ(info->GetWidth(), 20);
    EXPECT_EQ(info->GetHeight(), 10);
    // This is the name stored in the PCF by BuildPCF, which need not match the entry name "trim".
    EXPECT_STREQ(info->GetName(), "trimmed");
    EXPECT_EQ(info->GetLeftMargin(), 5);
    EXPECT_EQ(info->GetTopMargin(), 3);
    EXPECT_EQ(info->GetRightMargin(), 3);
    EXPECT_EQ(info->GetBottomMargin(), 3);
    EXPECT_EQ(info->GetScaleX(), 100);
    int width = 0;
    int height = 0;
    // GetCGSize reports the untrimmed size, while the loaded surface has only the inner 12 x 4.
    // Code that places the surface needs the margins as well.
    EXPECT_TRUE(manager->GetCGSize("trim", width, height));
    EXPECT_EQ(width, 20);
    EXPECT_EQ(height, 10);
}

TEST_F(CGManagerContainers, ACCROfAPCFPlacesTheInnerPictureByItsMargins)
{
    // Left 10, top 20, inner 50 x 40.
    archive->Add("trim", cgconv::MakePCF(70, 70, 32, "trim", 10, 20, 10, 10, QNT(*Gradient(50, 40).Get())));
    // A cut counts its coordinates in the full 70 x 70 picture. This one is larger than that, so
    // it takes in the margins and 30 columns and rows beyond the picture, all of which come out as
    // kZero.
    archive->Add("cut", cgconv::MakeCCR(0, 0, 100, 100, 32, 100, 100, "trim"));
    archive->Add("inner", cgconv::MakeCCR(15, 25, 10, 10, 32, 100, 100, "trim"));
    Start();
    SurfacePtr surface = manager->LoadSurface("cut");
    ASSERT_TRUE(surface);
    EXPECT_EQ(surface->GetWidth(), 100);
    EXPECT_EQ(surface->GetHeight(), 100);
    for (int y = 0; y < 100; ++y) {
        for (int x = 0; x < 100; ++x) {
            const bool inside = x >= 10 && x < 60 && y >= 20 && y < 60;
            ASSERT_EQ(PixelAt(surface.Get(), x, y), inside ? GradientAt(x - 10, y - 20) : kZero)
                << x << "," << y;
        }
    }
    SurfacePtr inner = manager->LoadSurface("inner");
    ASSERT_TRUE(inner);
    // The cut starts at (15, 25) and the inner picture at (10, 20), so the first pixel is inner
    // (5, 5) and the last, nine further on, is inner (14, 14).
    EXPECT_EQ(PixelAt(inner.Get(), 0, 0), GradientAt(5, 5));
    EXPECT_EQ(PixelAt(inner.Get(), 9, 9), GradientAt(14, 14));
}

TEST_F(CGManagerContainers, CutsOutsideThePlainSourceAreClipped)
{
    archive->Add("src", QNT(*Gradient(32, 32).Get()));
    struct SCase {
        int x, y, w, h;
    };
    // These cover an exact fit, an overlap at the top left, one at the bottom right, cuts wholly
    // to the left of and below the source, one that surrounds it, and two starts about 1 << 30
    // pixels away. With {-5, -3, 10, 10}, cut pixel (5, 3) is source pixel (0, 0).
    const SCase cases[] = {
        {0, 0, 32, 32}, {-5, -3, 10, 10}, {28, 30, 10, 10},      {-40, 0, 10, 10},
        {40, 40, 4, 4}, {-4, -4, 40, 40}, {-(1 << 30), 0, 8, 8}, {(1 << 30), 5, 8, 8},
    };
    for (const SCase& c : cases) {
        // Names are made from x and y alone, so two cases must not share the same position.
        archive->Add("cut " + std::to_string(c.x) + " " + std::to_string(c.y),
                     cgconv::MakeCCR(c.x, c.y, c.w, c.h, 32, 100, 100, "src"));
    }
    Start();
    for (const SCase& c : cases) {
        const std::string name = "cut " + std::to_string(c.x) + " " + std::to_string(c.y);
        SCOPED_TRACE(name);
        SurfacePtr surface = manager->LoadSurface(name);
        // Even a cut that misses its source completely loads, as a blank surface of the size it
        // asked for.
        ASSERT_TRUE(surface);
        ASSERT_EQ(surface->GetWidth(), c.w);
        for (int y = 0; y < c.h; ++y) {
            for (int x = 0; x < c.w; ++x) {
                const int64_t sx = int64_t{c.x} + x;
                const int64_t sy = int64_t{c.y} + y;
                const bool inside = sx >= 0 && sx < 32 && sy >= 0 && sy < 32;
                ASSERT_EQ(PixelAt(surface.Get(), x, y),
                          inside ? GradientAt(static_cast<int>(sx), static_cast<int>(sy)) : kZero)
                    << x << "," << y;
            }
        }
    }
}

// The new surface takes its kind from the source: colour only stays colour only, and alpha only
// stays alpha only. The 32 bits in the CCR head do not add a channel.
TEST_F(CGManagerContainers, ACCRMakesTheKindOfSurfaceItsSourceHas)
{
    archive->Add("opaque", QNT(*Gradient(8, 8, false).Get()));
    archive->Add("mask", QNT(*Solid(8, 8, {0, 0, 0, 99}, surfacefactory::SurfaceKind::AlphaOnly).Get()));
    archive->Add("cut opaque", cgconv::MakeCCR(0, 0, 4, 4, 32, 100, 100, "opaque"));
    archive->Add("cut mask", cgconv::MakeCCR(0, 0, 4, 4, 32, 100, 100, "mask"));
    // At 20000 x 4 this is only 80000 pixels, far below a megapixel, so it is not the pixel count
    // bound of the next test that refuses it.
    archive->Add("cut too big", cgconv::MakeCCR(0, 0, 20000, 4, 32, 100, 100, "opaque"));
    Start();
    SurfacePtr opaque = manager->LoadSurface("cut opaque");
    ASSERT_TRUE(opaque);
    EXPECT_TRUE(opaque->HasPixels());
    EXPECT_FALSE(opaque->HasAlpha());
    SurfacePtr mask = manager->LoadSurface("cut mask");
    ASSERT_TRUE(mask);
    EXPECT_FALSE(mask->HasPixels());
    EXPECT_TRUE(mask->HasAlpha());
    EXPECT_EQ(mask->GetPixelAddress(3, 3)[3], 99);
    EXPECT_FALSE(manager->LoadSurface("cut too big"));
}

// Outside its source a cut is blank: its size is bounded by the source's decoded pixels (four times
// them) or a megapixel, whichever is more, before its surface is made.
TEST_F(CGManagerContainers, ACCRCutIsBoundedByItsSourcesPixels)
{
    archive->Add("small", SolidQNT(4, 4, kBase));
    archive->Add("large", SolidQNT(600, 600, kBase));
    // The small source has 16 pixels, so a megapixel, 1024 * 1024 = 1048576, is the larger bound.
    // The large one has 360000 and four times that is 1440000 = 1200 * 1200. Each limit is tried
    // exactly and with one more row.
    const struct {
        const char* name;
        int w, h;
        const char* source;
        bool loads;
    } cases[] = {
        {"a megapixel of a small source", 1024, 1024, "small", true},
        {"a row more", 1024, 1025, "small", false},
        {"10240 x 4096", 10240, 4096, "small", false},
        {"four times a large source", 1200, 1200, "large", true},
        {"a row more of it", 1200, 1201, "large", false},
    };
    for (const auto& c : cases) {
        // Starting at (-8, -8) puts source pixel (0, 0) at (8, 8) of the cut, which is the pixel
        // checked below.
        archive->Add(c.name, cgconv::MakeCCR(-8, -8, c.w, c.h, 32, 100, 100, c.source));
    }
    Start();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SurfacePtr surface = manager->LoadSurface(c.name);
        EXPECT_EQ(static_cast<bool>(surface), c.loads);
        if (surface) {
            EXPECT_EQ(surface->GetWidth(), c.w);
            EXPECT_EQ(PixelAt(surface.Get(), 8, 8), kBase);
        }
    }
}

// GetCGSize returns the cut's size times its scale in percent, while the info returns the unscaled
// size with the scales beside it. They also fail under different conditions, so they are checked
// separately.
TEST_F(CGManagerContainers, CCRSizesAreScaledIn64BitsAndInfoNeedsPositiveScales)
{
    archive->Add("src", SolidQNT(4, 4, kBase));
    struct SCase {
        const char* name;
        int w, h, scaleX, scaleY;
        bool sized;
        int width, height;
        bool loads;
    };
    // In "scaled", 300 * 50 / 100 = 150 and 200 * 150 / 100 = 300. A scale of 0 gives a side of 0,
    // and so does -1, where the plain result would be -2. In the last case (1 << 30) * 1000 / 100
    // is more than an int holds, so there is no size at all.
    const SCase cases[] = {
        {"scaled", 300, 200, 50, 150, true, 150, 300, true},
        {"no horizontal scale", 300, 200, 0, 150, true, 0, 300, false},
        {"negative scale", 300, 200, 100, -1, true, 300, 0, false},
        {"product past 32 bits", 40000, 200, 10000, 100, true, 4000000, 200, true},
        {"result past int", 1 << 30, 200, 1000, 100, false, 0, 0, false},
    };
    for (const SCase& c : cases) {
        archive->Add(c.name, cgconv::MakeCCR(0, 0, c.w, c.h, 32, c.scaleX, c.scaleY, "src"));
    }
    Start();
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        // No case expects -1, so a size that was never written shows up in the comparison.
        int width = -1;
        int height = -1;
        EXPECT_EQ(manager->GetCGSize(c.name, width, height), c.sized);
        if (c.sized) {
            EXPECT_EQ(width, c.width);
            EXPECT_EQ(height, c.height);
        }
        auto info = manager->LoadInfo(c.name);
        // Only the scales decide here. The case whose scaled width is past int still has an info,
        // because the info does not multiply.
        EXPECT_EQ(static_cast<bool>(info), c.scaleX >= 1 && c.scaleY >= 1);
        if (info) {
            EXPECT_EQ(info->GetKind(), cgmanager::kInfoCCR);
            EXPECT_EQ(info->GetWidth(), c.w);
            EXPECT_EQ(info->GetScaleX(), c.scaleX);
            EXPECT_EQ(info->GetScaleY(), c.scaleY);
            EXPECT_STREQ(info->GetName(), "src");
        }
    }
    // Only the small cut is worth a surface.
    EXPECT_TRUE(manager->LoadSurface("scaled"));
    // A zero scale refuses the surface as well as the info, although GetCGSize gave a size for the
    // same file.
    EXPECT_FALSE(manager->LoadSurface("no horizontal scale"));
}

TEST_F(CGManagerContainers, ACCRWhoseChunksPassTheSizeHeadHasNoSizeButLoads)
{
    archive->Add("src", SolidQNT(4, 4, kBase));
    // The 203-character name makes the cut chunk longer than the part of the file that a size
    // query looks at. The source is added under this exact name, so the load does not depend on
    // trailing spaces being dropped.
    const std::string longName = "src" + std::string(200, ' ');
    archive->Add(longName, SolidQNT(4, 4, kBase));
    archive->Add("long", cgconv::MakeCCR(0, 0, 2, 2, 32, 100, 100, longName));
    Start();
    int width = 0;
    int height = 0;
    // Only the size query fails. The readers that get the whole file must still accept it, so a
    // missing size does not prove that the CG is bad.
    EXPECT_FALSE(manager->GetCGSize("long", width, height));
    EXPECT_TRUE(manager->LoadInfo("long"));
    EXPECT_TRUE(manager->LoadSurface("long"));
}

TEST_F(CGManagerContainers, CyclesFailAndNestingIsBounded)
{
    archive->Add("base", QNT(*Gradient(16, 16).Get()));
    // A DCF that is its own base. The following entries form a loop of a CCR and a DCF, a CCR that
    // names itself in other letter case, and a CCR that names itself directly.
    archive->Add("self", cgconv::MakeDCF(16, 16, 32, "self", {1}, SolidQNT(16, 16, kDiff)));
    archive->Add("ping", cgconv::MakeCCR(0, 0, 16, 16, 32, 100, 100, "pong"));
    archive->Add("pong", cgconv::MakeDCF(16, 16, 32, "ping", {1}, SolidQNT(16, 16, kDiff)));
    archive->Add("case", cgconv::MakeCCR(0, 0, 16, 16, 32, 100, 100, "CASE"));
    archive->Add("selfcut", cgconv::MakeCCR(0, 0, 16, 16, 32, 100, 100, "selfcut"));
    // A chain of distinct containers over a plain base: the base's load counts as one more level.
    const int depth = cgmanager::kMaxContainerNesting;
    for (int i = 1; i <= depth; ++i) {
        const std::string below = i == 1 ? "base" : "chain" + std::to_string(i - 1);
        archive->Add("chain" + std::to_string(i), cgconv::MakeCCR(0, 0, 16, 16, 32, 100, 100, below));
    }
    Start();
    for (const char* name : {"self", "ping", "pong", "case", "selfcut"}) {
        EXPECT_FALSE(manager->LoadSurface(name)) << name;
    }
    // This has to come before a shorter chain is loaded. The depth cuts and the base make depth +
    // 1 levels, one too many, but a lower link already in the cache would shorten the way down and
    // let it pass.
    EXPECT_FALSE(manager->LoadSurface("chain" + std::to_string(depth)));
    SurfacePtr deepest = manager->LoadSurface("chain" + std::to_string(depth - 1));
    ASSERT_TRUE(deepest);
    EXPECT_EQ(PixelAt(deepest.Get(), 15, 15), GradientAt(15, 15));
    // With the chain below it cached, the top needs one level.
    EXPECT_TRUE(manager->LoadSurface("chain" + std::to_string(depth)));
}

TEST_F(CGManagerContainers, MalformedContainersFailEveryReader)
{
    archive->Add("base", QNT(*Gradient(16, 16).Get()));
    const Bytes dcf = cgconv::MakeDCF(16, 16, 32, "base", {1}, SolidQNT(16, 16, kDiff));
    const Bytes pcf = cgconv::MakePCF(16, 16, 32, "p", 0, 0, 0, 0, SolidQNT(16, 16, kDiff));
    const Bytes ccr = cgconv::MakeCCR(0, 0, 8, 8, 32, 100, 100, "base");
    // Takes the file by value, so each case changes a single 32-bit field of an otherwise valid
    // container.
    auto patched = [](Bytes bytes, size_t offset, int64_t value) {
        picturefixture::PutLE32(bytes, offset, value);
        return bytes;
    };
    struct SCase {
        const char* name;
        Bytes file;
        // The info of a CCR skips its first chunk unread.
        bool infoFails = true;
    };
    // A chunk is a 4-byte tag, a 4-byte length and its data, so offset 4 is the first chunk's
    // length and 8 its version. The CCR's first chunk is 12 bytes long, which puts the cut chunk's
    // length at 16 and its data at 20. There x and y come first, then the width at +8, the bits at
    // +16 and the name length at +28. The DCF's name has 4 characters, so a length of 5 runs past
    // its chunk.
    const std::vector<SCase> cases = {
        {"dcf version 2", patched(dcf, 8, 2)},
        {"dcf chunk size 0", patched(dcf, 4, 0)},
        {"dcf chunk past the end", patched(dcf, 4, 0x7FFFFFF0)},
        {"dcf name length 0", patched(dcf, 24, 0)},
        {"dcf name past the chunk", patched(dcf, 24, 5)},
        {"pcf version 0", patched(pcf, 8, 0)},
        {"pcf negative name length", patched(pcf, 24, -3)},
        {"pcf margins tag",
         [&] {
             Bytes bytes = pcf;
             bytes[29] = 'X';  // after the 29-byte head chunk
             return bytes;
         }()},
        {"ccr version 2", patched(ccr, 8, 2), false},
        {"ccr cut width 0", patched(ccr, 20 + 8, 0)},
        {"ccr cut bits 0", patched(ccr, 20 + 16, 0)},
        {"ccr name length 0", patched(ccr, 20 + 28, 0)},
        {"ccr cut chunk negative", patched(ccr, 16, -1)},
    };
    for (const SCase& c : cases) {
        archive->Add(c.name, c.file);
    }
    Start();
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(manager->LoadSurface(c.name));
        // Loading fails in all cases, but the info may still be readable, so the two results are
        // expected separately.
        EXPECT_EQ(static_cast<bool>(manager->LoadInfo(c.name)), !c.infoFails);
    }
}

// Every cut-short form of each container fails or succeeds cleanly; the sanitizers watch the reads.
TEST_F(CGManagerContainers, EveryPrefixOfAContainerIsReadSafely)
{
    archive->Add("base", QNT(*Gradient(16, 16).Get()));
    const Bytes files[] = {
        cgconv::MakeDCF(16, 16, 32, "base", {1}, SolidQNT(16, 16, kDiff)),
        cgconv::MakePCF(16, 16, 32, "p", 0, 0, 0, 0, SolidQNT(16, 16, kDiff)),
        cgconv::MakeCCR(-2, -2, 8, 8, 32, 100, 100, "base"),
    };
    for (const Bytes& file : files) {
        for (size_t length = 0; length < file.size(); ++length) {
            // Each prefix gets a vector of its own size, not a view into the whole file. A read
            // past its end then leaves the vector's elements, where a sanitizer can see it.
            const Bytes prefix(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(length));
            int width = 0;
            int height = 0;
            cgmanager::ReadDCFSize(prefix.data(), prefix.size(), width, height);
            cgmanager::ReadPCFSize(prefix.data(), prefix.size(), width, height);
            cgmanager::ReadCCRSize(prefix.data(), prefix.size(), width, height);
            // No prefix may pass as both a DCF and a PCF. The calls without an expectation are
            // there only for the reads they do.
            EXPECT_FALSE(cgmanager::ReadDCFInfo(prefix.data(), prefix.size()) &&
                         cgmanager::ReadPCFInfo(prefix.data(), prefix.size()));
            cgmanager::ReadCCRInfo(prefix.data(), prefix.size());
        }
    }
    int i = 0;
    for (const Bytes& file : files) {
        // Loading through the manager costs more than a bare reader, so only every third length is
        // tried, starting with the empty file. The counter i runs on across the three files and
        // keeps the names distinct.
        for (size_t length = 0; length < file.size(); length += 3) {
            archive->Add("prefix" + std::to_string(i++),
                         Bytes(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(length)));
        }
    }
    Start();
    for (int j = 0; j < i; ++j) {
        // Unlike the readers, a load needs the complete container, so even a prefix that holds a
        // whole head must give no surface.
        EXPECT_FALSE(manager->LoadSurface("prefix" + std::to_string(j))) << j;
    }
}

}  // namespace
}  // namespace cgtest
