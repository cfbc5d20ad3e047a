/*
 * Tests 32-bit surfaces in system memory and the factory that makes them: row layout, kinds,
 * refused sizes, and the life of the process-wide factory. Surfaces and factories are reference
 * counted, so the tests give back what they create through Release and never delete it. A refused
 * request comes back as a null pointer, which is why results are checked before use.
 */
#include "graphics/surface_factory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <thread>
#include <vector>

#include "graphics/software_surface.h"

namespace {

using surfacefactory::kMaxSurfaceSide;

// Holds one factory of its own for each test, apart from the process-wide one, so these tests do
// not depend on whether that exists.
class SurfaceFactoryTest : public ::testing::Test {
protected:
    void SetUp() override { factory_ = new surfacefactory::CSurfaceFactory; }
    void TearDown() override { factory_->Release(); }
    ISurfaceFactory* factory_ = nullptr;
};

TEST_F(SurfaceFactoryTest, PitchPadsEachRowTo16Bytes)
{
    // The pitch is width times 4 bytes rounded up to a multiple of 16: width 5 needs 20 bytes and
    // gets 32, while 1920 needs 7680, already a multiple, and gets no padding.
    const std::pair<int, int> cases[] = {{1, 16}, {4, 16}, {5, 32}, {8, 32}, {9, 48}, {1920, 7680}};
    for (auto [width, pitch] : cases) {
        ISurface* s = factory_->CreateSurface(width, 3, 32);
        ASSERT_NE(nullptr, s) << width;
        EXPECT_EQ(pitch, s->GetPitch()) << width;
        // Pixel (2, 1) lies one pitch plus two pixels from the start. Stepping by width times 4
        // instead would land in the padding whenever a row has any.
        EXPECT_EQ(s->GetPixelAddress(0, 0) + 4 * 2 + pitch * 1, s->GetPixelAddress(2, 1));
        EXPECT_EQ(0u, reinterpret_cast<std::uintptr_t>(s->GetPixelAddress(0, 0)) % 8);
        s->Release();
    }
}

TEST_F(SurfaceFactoryTest, KindsCarryTheirFlagsAndNoAlphaPlane)
{
    struct Case {
        const char* name;
        ISurface* surface;
        bool pixels;
        bool alpha;
    };
    // Alpha sits in the fourth byte of each pixel, so a surface can report alpha while its
    // separate alpha address is null and that pitch is 0. Callers must not take HasAlpha as leave
    // to read through GetAlphaAddress.
    const Case cases[] = {
        {"surface", factory_->CreateSurface(3, 2, 32), true, true},
        {"pixel", factory_->CreatePixelSurface(3, 2, 32), true, false},
        {"alpha", factory_->CreateAlphaSurface(3, 2), false, true},
    };
    for (const Case& c : cases) {
        ASSERT_NE(nullptr, c.surface) << c.name;
        EXPECT_EQ(3, c.surface->GetWidth()) << c.name;
        EXPECT_EQ(2, c.surface->GetHeight()) << c.name;
        EXPECT_EQ(32, c.surface->GetBitsPerPixel()) << c.name;
        EXPECT_EQ(c.pixels, c.surface->HasPixels()) << c.name;
        EXPECT_EQ(c.alpha, c.surface->HasAlpha()) << c.name;
        EXPECT_EQ(nullptr, c.surface->GetAlphaAddress(0, 0)) << c.name;
        EXPECT_EQ(0, c.surface->GetAlphaPitch()) << c.name;
        // Every byte reads zero, the row padding included.
        const uint8_t* base = c.surface->GetPixelAddress(0, 0);
        // Width 3 takes 12 bytes and is padded to 16, so the two rows are 32 bytes, 8 of them
        // padding.
        for (int i = 0; i < c.surface->GetPitch() * 2; ++i) {
            ASSERT_EQ(0, base[i]) << c.name << " byte " << i;
        }
        c.surface->Release();
    }
}

TEST_F(SurfaceFactoryTest, RefusesBadSizesAndDepths)
{
    struct Case {
        int width;
        int height;
        int bits;
    };
    // 65536 pixels of 4 bytes times 16384 rows is exactly 2^32, which 32 bits hold as 0. The sides
    // therefore have to be bounded before they are multiplied.
    const Case cases[] = {
        {0, 5, 32},
        {5, 0, 32},
        {-1, 5, 32},
        {5, -7, 32},
        {4, 4, 24},
        {4, 4, 8},
        // Sides past the bound; the last two wrap a 32-bit byte count back to a small one.
        {kMaxSurfaceSide + 1, 1, 32},
        {1, kMaxSurfaceSide + 1, 32},
        {65536, 16384, 32},
        {2147483647, 2147483647, 32},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(nullptr, factory_->CreateSurface(c.width, c.height, c.bits)) << c.width << "x" << c.height;
        EXPECT_EQ(nullptr, factory_->CreatePixelSurface(c.width, c.height, c.bits))
            << c.width << "x" << c.height;
        if (c.bits == 32) {
            EXPECT_EQ(nullptr, factory_->CreateAlphaSurface(c.width, c.height)) << c.width << "x" << c.height;
        }
    }
    // The alpha-only surface takes no depth, so the depth cases above do not apply to it.
    ISurface* alpha = factory_->CreateAlphaSurface(4, 4);
    ASSERT_NE(nullptr, alpha);
    alpha->Release();
}

TEST_F(SurfaceFactoryTest, LargestSideIsAccepted)
{
    ISurface* s = factory_->CreatePixelSurface(kMaxSurfaceSide, 2, 32);
    ASSERT_NE(nullptr, s);
    // The pitch equals the bare row size, which holds only while the largest side is a multiple of
    // 4 pixels.
    EXPECT_EQ(kMaxSurfaceSide * 4, s->GetPitch());
    // Touches the very last byte of the second row, so an allocation that is too short would be
    // written past its end.
    s->GetPixelAddress(kMaxSurfaceSide - 1, 1)[3] = 7;
    s->Release();
}

TEST(SoftwareSurface, MakeLikeCopiesSizeAndFlags)
{
    auto* colour = new surfacefactory::CSurface;
    ASSERT_TRUE(colour->Create(7, 3, surfacefactory::SurfaceKind::ColourOnly));
    auto* like = new surfacefactory::CSurface;
    ASSERT_TRUE(like->MakeLike(*colour));
    EXPECT_EQ(7, like->GetWidth());
    EXPECT_EQ(3, like->GetHeight());
    EXPECT_TRUE(like->HasPixels());
    EXPECT_FALSE(like->HasAlpha());
    // Create was never called on this one, so it has no size to copy; the surface that asked stays
    // without pixels.
    auto* empty = new surfacefactory::CSurface;
    auto* refused = new surfacefactory::CSurface;
    EXPECT_FALSE(refused->MakeLike(*empty));
    EXPECT_EQ(nullptr, refused->GetPixelAddress(0, 0));
    for (ISurface* s : {static_cast<ISurface*>(colour), static_cast<ISurface*>(like),
                        static_cast<ISurface*>(empty), static_cast<ISurface*>(refused)}) {
        s->Release();
    }
}

TEST(GlobalSurfaceFactory, LifecycleOfTheProcessWideFactory)
{
    // Starts from no factory, whatever an earlier test in the same process left behind.
    surfacefactory::ReleaseSurfaceFactory();
    EXPECT_FALSE(surfacefactory::GetSurfaceFactory());

    ASSERT_TRUE(surfacefactory::CreateSurfaceFactory());
    common::CInterfacePtr<ISurfaceFactory> first = surfacefactory::GetSurfaceFactory();
    ASSERT_TRUE(first);
    ASSERT_TRUE(surfacefactory::CreateSurfaceFactory());
    common::CInterfacePtr<ISurfaceFactory> second = surfacefactory::GetSurfaceFactory();
    // The first factory is still held, so its memory cannot have been reused and differing
    // addresses prove that the second call made a new one.
    EXPECT_NE(first.Get(), second.Get());
    // The first factory lives on in its holder.
    ISurface* s = first->CreateSurface(2, 2, 32);
    ASSERT_NE(nullptr, s);
    s->Release();

    surfacefactory::ReleaseSurfaceFactory();
    EXPECT_FALSE(surfacefactory::GetSurfaceFactory());
    EXPECT_TRUE(second);
}

// The factory keeps no state, so threads create and fill surfaces through it at once.
TEST(GlobalSurfaceFactory, CreatesFromSeveralThreads)
{
    ASSERT_TRUE(surfacefactory::CreateSurfaceFactory());
    auto work = [] {
        for (int i = 1; i < 200; ++i) {
            // The temporary pointer holds a reference until the statement ends, and the surface is
            // used after that without it. Sizes run through 1 to 37 by 1 to 11, so i = 36 asks for
            // 37 x 4.
            ISurface* s = surfacefactory::GetSurfaceFactory()->CreateSurface(i % 37 + 1, i % 11 + 1, 32);
            ASSERT_NE(nullptr, s);
            s->GetPixelAddress(s->GetWidth() - 1, s->GetHeight() - 1)[0] = 1;
            s->Release();
        }
    };
    std::thread a(work);
    std::thread b(work);
    // Both threads must finish before the release, or a loop still running could get an empty
    // factory pointer and call through it.
    a.join();
    b.join();
    surfacefactory::ReleaseSurfaceFactory();
}

}  // namespace
