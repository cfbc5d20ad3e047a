/*
 * Checks the cached surface that wraps a picture: it answers the ISurface calls with the picture's
 * own values, and its reference count decides when the cache may drop it. Cached puts such a
 * surface into cache_ under a name, and the cache holds no counted reference of its own. After the
 * last release the surface waits for Trim, unless Clear has already cut it from the cache; then
 * that release deletes it.
 */
#include <gtest/gtest.h>

#include "engine3d/core/resource_cache.h"
#include "engine3d/core/resource_surface.h"
#include "engine3d/core/resource_test_fixture.h"

namespace {

using lumboengine::CResourceSurface;
using surfacefactory::SurfaceKind;

class ResourceSurfaceTest : public resourcetest::CResourceFixture {
protected:
    // cache_ is the untyped base, so the maker erases the type and Cast restores it; both must
    // name the same class.
    common::CInterfacePtr<CResourceSurface> Cached(const std::string& name, SurfacePtr picture)
    {
        using Cache = lumboengine::CResourceCache<CResourceSurface>;
        return Cache::Cast(cache_.GetEntry(name, [&]() {
            return Cache::Erase(
                common::CInterfacePtr<CResourceSurface>(new CResourceSurface(picture, name, &cache_)));
        }));
    }

    lumboengine::CResourceCacheBase cache_;
};

TEST_F(ResourceSurfaceTest, EverySurfaceOperationAnswersForThePicture)
{
    for (SurfaceKind kind : {SurfaceKind::ColourAndAlpha, SurfaceKind::ColourOnly, SurfaceKind::AlphaOnly}) {
        SurfacePtr picture = MakeSurface(5, 3, kind);
        auto surface = Cached("pic" + std::to_string(static_cast<int>(kind)), picture);
        EXPECT_EQ(surface->GetWidth(), 5);
        EXPECT_EQ(surface->GetHeight(), 3);
        EXPECT_EQ(surface->GetBitsPerPixel(), picture->GetBitsPerPixel());
        EXPECT_EQ(surface->GetPitch(), picture->GetPitch());
        EXPECT_EQ(surface->GetAlphaPitch(), picture->GetAlphaPitch());
        EXPECT_EQ(surface->GetPixelAddress(4, 2), picture->GetPixelAddress(4, 2));
        EXPECT_EQ(surface->GetAlphaAddress(1, 1), picture->GetAlphaAddress(1, 1));
        EXPECT_EQ(surface->HasPixels(), picture->HasPixels());
        EXPECT_EQ(surface->HasAlpha(), picture->HasAlpha());
    }
}

TEST_F(ResourceSurfaceTest, ReleasedByItsTextureItIsTrimmedUnlessTakenAgain)
{
    SurfacePtr picture = MakeSurface(2, 2, SurfaceKind::ColourOnly);
    auto texture = Cached("wood", picture);
    // Through the ISurface side, as the texture manager holds it.
    common::CInterfacePtr<ISurface> asSurface = common::CInterfacePtr<ISurface>::Share(texture.Get());
    // The last release comes through the ISurface pointer and must still reach the cache, which
    // then counts one candidate.
    texture.Reset();
    asSurface.Reset();
    EXPECT_EQ(cache_.GetCandidateCount(), 1u);
    // Taken again before the trim, the entry has a holder once more and survives it.
    auto again = Cached("wood", picture);
    cache_.Trim();
    EXPECT_EQ(cache_.GetEntryCount(), 1u);
    again.Reset();
    cache_.Trim();
    EXPECT_EQ(cache_.GetEntryCount(), 0u);
}

TEST_F(ResourceSurfaceTest, AfterTheCacheIsClearedReleasesOnlyDelete)
{
    SurfacePtr picture = MakeSurface(2, 2, SurfaceKind::ColourOnly);
    auto surface = Cached("wood", picture);
    surface->AddRef();
    cache_.Clear();
    EXPECT_EQ(surface->GetCache(), nullptr);
    surface->Release();  // to 1: nothing
    EXPECT_EQ(cache_.GetCandidateCount(), 0u);
    // AddRef followed by Release leaves the count as it was and returns it: 2 while both the
    // surface and this test hold the picture, 1 after the surface is gone.
    picture->AddRef();
    EXPECT_EQ(picture->Release(), 2);  // the picture is still held by the surface
    surface.Reset();                   // to 0: deleted, the picture released
    picture->AddRef();
    EXPECT_EQ(picture->Release(), 1);
}

}  // namespace
