/*
 * Checks the texture manager on top of a resource manager: sharing by key, reduction by level,
 * trimming, and the loading of numbered frames into sets. A texture loads its picture through the
 * resource manager, and the texture manager keeps one object for a picture and alpha pair. The
 * level belongs to the manager and is applied both to textures already cached and to later loads.
 * notices collects the messages shown, so a test can also prove that a path stays silent.
 */
#include <gtest/gtest.h>

#include <zlib.h>

#include <string>
#include <thread>
#include <vector>

#include "base/sjis_literal.h"
#include "base/string_util.h"
#include "engine3d/core/engine_error.h"
#include "engine3d/core/resource_test_fixture.h"
#include "engine3d/core/texture_manager.h"
#include "notice_recorder.h"

using namespace sjis::literals;

namespace {

using lumboengine::CTextureManager;
using lumboengine::GameTexturePtr;
using lumboengine::TextureSet;
using surfacefactory::SurfaceKind;
using Texts = std::vector<std::string>;

class TextureManagerTest : public resourcetest::CResourceFixture {
protected:
    // The thread that builds the fixture also runs the test body, so it is recorded as the main
    // one before anything loads or reports.
    TextureManagerTest() { lumboengine::RecordMainThread(); }

    // The .png in a name says nothing of the format: the stored bytes are QNT. The temporary
    // surface lives to the end of the statement, so the raw pointer stays good while it is
    // encoded.
    void AddPlain(const std::string& name, int width, int height)
    {
        AddPicture(name, MakeSurface(width, height, SurfaceKind::ColourOnly).Get());
    }
    static std::pair<int, int> SizeOf(const common::CInterfacePtr<ISurface>& surface)
    {
        return surface ? std::pair{surface->GetWidth(), surface->GetHeight()} : std::pair{0, 0};
    }

    engine3dtest::CNoticeRecorder notices;
};

TEST_F(TextureManagerTest, OneTexturePerKeyAndTheAlphaFormIsKeyedWithAPlus)
{
    AddPlain("tex\\a.png", 4, 4);
    AddPlain("tex\\m.png", 4, 4);
    auto resources = MakeManager(false);
    CTextureManager textures(*resources);

    const GameTexturePtr plain = textures.GetTexture("tex\\a.png", "");
    ASSERT_TRUE(plain);
    EXPECT_EQ(textures.GetTexture("tex\\a.png", ""), plain);
    EXPECT_EQ(plain->GetName(), "tex\\a.png");
    const std::string name = "tex\\a.png";
    EXPECT_EQ(plain->GetNameHash(), crc32(0L, reinterpret_cast<const Bytef*>(name.data()), name.size()));

    const GameTexturePtr masked = textures.GetTexture("tex\\a.png", "tex\\m.png");
    ASSERT_TRUE(masked);
    EXPECT_NE(masked, plain);
    EXPECT_EQ(CTextureManager::MakeKey("tex\\a.png", "tex\\m.png"), "tex\\a.png+tex\\m.png");
    // Normal maps share the cache and the key form: the plain texture answers.
    EXPECT_EQ(textures.GetNormalTexture("tex\\a.png", ""), plain);
    EXPECT_EQ(textures.GetCachedCount(), 2u);

    // A failed load adds no entry and shows no message here; it is the set loader, tested below,
    // that reports one.
    EXPECT_FALSE(textures.GetTexture("tex\\missing.png", ""));
    EXPECT_FALSE(textures.GetNormalTexture("tex\\missing.png", "tex\\m.png"));
    EXPECT_EQ(textures.GetCachedCount(), 2u);
    EXPECT_TRUE(notices.Texts().empty());
}

TEST_F(TextureManagerTest, SidesThatAreNotPowersOfTwoLoadAndNameThePicture)
{
    AddPlain("tex\\wide.png", 300, 256);
    AddPlain("tex\\flat.png", 256, 3);
    AddPlain("tex\\even.png", 256, 64);
    auto resources = MakeManager(false);
    CTextureManager textures(*resources);

    const GameTexturePtr wide = textures.GetTexture("tex\\wide.png", "");
    // An odd size is a notice, not a failure: 300 and 3 are no powers of two, and one such side is
    // enough.
    ASSERT_TRUE(wide);
    EXPECT_FALSE(wide->IsPowerOfTwo());
    ASSERT_TRUE(textures.GetNormalTexture("tex\\flat.png", ""));
    const GameTexturePtr even = textures.GetTexture("tex\\even.png", "");
    ASSERT_TRUE(even);
    EXPECT_TRUE(even->IsPowerOfTwo());
    EXPECT_EQ(notices.Texts(), (Texts{common::Format("テクスチャ [%s]\nは２の累乗サイズではありません"_sj,
                                                     std::string("tex\\wide.png")),
                                      common::Format("法線テクスチャ [%s]\nは２の累乗サイズではありません"_sj,
                                                     std::string("tex\\flat.png"))}));
}

TEST_F(TextureManagerTest, LevelsReduceEachSideAndStopAtOne)
{
    AddPlain("tex\\a.png", 256, 64);
    AddPlain("tex\\b.png", 2, 2);
    auto resources = MakeManager(false);
    CTextureManager textures(*resources);

    // Loaded at level 2.
    ASSERT_TRUE(textures.SetLevel(2));
    const GameTexturePtr a = textures.GetTexture("tex\\a.png", "");
    ASSERT_TRUE(a);
    EXPECT_EQ(a->GetLevel(), 2);
    // Level 2 halves each side twice: 256 to 64 and 64 to 16. The reduced copy is what gets drawn,
    // while the full picture is kept beside it for later levels.
    EXPECT_EQ(SizeOf(a->GetReducedSurface()), (std::pair{64, 16}));
    EXPECT_EQ(SizeOf(a->GetDrawSurface()), (std::pair{64, 16}));
    EXPECT_EQ(SizeOf(a->GetSurface()), (std::pair{256, 64}));

    // Loaded at level 0 and then changed.
    ASSERT_TRUE(textures.SetLevel(0));
    EXPECT_FALSE(a->GetReducedSurface());
    EXPECT_EQ(SizeOf(a->GetDrawSurface()), (std::pair{256, 64}));
    const GameTexturePtr b = textures.GetTexture("tex\\b.png", "");
    ASSERT_TRUE(b);
    ASSERT_TRUE(textures.SetLevel(2));
    // 2 halved twice would be 0, so the side stops at 1. The same call made a's copy again,
    // because a level change reaches textures that are already cached.
    EXPECT_EQ(SizeOf(b->GetReducedSurface()), (std::pair{1, 1}));
    EXPECT_EQ(SizeOf(a->GetReducedSurface()), (std::pair{64, 16}));

    // The offset adds to the level; below 1 the full picture draws.
    b->SetLevelOffset(-2);
    // 2 + (-2) = 0, so no reduction is left and drawing uses the full 2 by 2 picture.
    ASSERT_TRUE(b->CreateReduced(*resources));
    EXPECT_EQ(SizeOf(b->GetDrawSurface()), (std::pair{2, 2}));
}

TEST_F(TextureManagerTest, AFailedLevelChangeKeepsTheLevel)
{
    AddPlain("tex\\a.png", 8, 8);
    // Without pixel operations a picture still loads, but no reduced copy can be made.
    lumboengine::CResourceManager resources(common::CInterfacePtr<IQPAFile>::Share(archive_.Get()), surfaces_,
                                            {}, decoder_, false);
    resources.SetObjectFactory(&factory_);
    ASSERT_TRUE(resources.Open(folder_.Engine() + "\\3D"));
    CTextureManager textures(resources);
    ASSERT_TRUE(textures.GetTexture("tex\\a.png", ""));

    EXPECT_FALSE(textures.SetLevel(1));
    EXPECT_EQ(textures.GetLevel(), 0);
    // A level the manager already has succeeds without touching anything.
    EXPECT_TRUE(textures.SetLevel(0));
    // New loads at a level that cannot be reduced fail and cache nothing.
    AddPlain("tex\\b.png", 8, 8);
    // The manager is still at level 0, so a separate texture is set to level 1. Its picture is in
    // the archive, which leaves the reduction as the cause of the failure.
    auto texture = std::make_shared<lumboengine::CGameTexture>();
    texture->SetLevel(1);
    EXPECT_FALSE(texture->Load(resources, "tex\\b.png"));
}

TEST_F(TextureManagerTest, TrimDropsOnlyTexturesNobodyElseHolds)
{
    AddPlain("tex\\a.png", 4, 4);
    AddPlain("tex\\b.png", 4, 4);
    auto resources = MakeManager(false);
    CTextureManager textures(*resources);
    // kept holds a second reference beside the cache's, while the pointer to b is dropped at once;
    // the trim goes by that difference.
    GameTexturePtr kept = textures.GetTexture("tex\\a.png", "");
    ASSERT_TRUE(textures.GetTexture("tex\\b.png", ""));
    textures.Trim();
    EXPECT_EQ(textures.GetCachedCount(), 1u);
    EXPECT_EQ(textures.GetTexture("tex\\a.png", ""), kept);
    kept.reset();
    textures.Trim();
    EXPECT_EQ(textures.GetCachedCount(), 0u);
}

TEST_F(TextureManagerTest, TheJobThreadAndTheMainThreadShareOneTexturePerName)
{
    const std::vector<std::string> names = {"tex\\a.png", "tex\\b.png", "tex\\c.png", "tex\\d.png"};
    for (const std::string& name : names) {
        AddPlain(name, 8, 8);
    }
    auto resources = MakeManager(false);
    CTextureManager textures(*resources);
    std::vector<GameTexturePtr> fromJob;
    std::thread job([&] {
        for (const std::string& name : names) {
            fromJob.push_back(textures.GetTexture(name, ""));
        }
    });
    std::vector<GameTexturePtr> fromMain;
    // The job walks the names forwards and this loop backwards, so both may ask for the same name
    // at nearly the same time. The level switches between 0 and 1 meanwhile, so loads may also
    // overlap with reductions.
    for (auto it = names.rbegin(); it != names.rend(); ++it) {
        fromMain.insert(fromMain.begin(), textures.GetTexture(*it, ""));
        EXPECT_TRUE(textures.SetLevel(textures.GetLevel() == 0 ? 1 : 0));
    }
    // fromJob is written without a lock, so it may be read only after the join.
    job.join();
    ASSERT_EQ(fromJob.size(), names.size());
    for (size_t i = 0; i < names.size(); ++i) {
        ASSERT_TRUE(fromJob[i]);
        EXPECT_EQ(fromJob[i], fromMain[i]) << names[i];
    }
    EXPECT_EQ(textures.GetCachedCount(), names.size());
}

TEST(TextureManagerFrames, FrameNamesNumberTheFileName)
{
    struct Case {
        int frame;
        const char* name;
        const char* expected;
    };
    const Case cases[] = {
        {2, "tex\\a.png", "tex\\a[2].png"},       {1, "a.b.PNG", "a.b[1].PNG"},
        {3, "dir.v2\\plain", "dir.v2\\plain[3]"}, {1, "", ""},
        {10, "fx/spark.bmp", "fx/spark[10].bmp"},
    };
    for (const Case& c : cases) {
        // The number goes before the last dot of the file name, or at the end when there is none.
        // A dot in the folder part does not count, and both kinds of slash end the folder.
        EXPECT_EQ(lumboengine::MakeFrameName(c.frame, c.name), c.expected) << c.name;
    }
}

TEST_F(TextureManagerTest, SetsTakeEveryFrameUpToTheFirstGap)
{
    struct Case {
        std::vector<std::string> pictures;
        std::string alpha;
        size_t frames;
    };
    const Case cases[] = {
        {{"a.png", "a[1].png", "a[2].png"}, "", 3},
        {{"a.png", "a[1].png"}, "", 2},
        {{"a.png", "a[1].png", "a[3].png"}, "", 2},
        {{"a.png"}, "", 1},
        // With an alpha picture each frame needs its alpha frame too.
        {{"a.png", "a[1].png", "a[2].png", "m.png", "m[1].png"}, "m.png", 2},
    };
    for (const Case& c : cases) {
        // A fresh archive for each case, or frames left from the one before would fill the gaps.
        archive_.Reset(new qpapack::CMemoryArchive());
        for (const std::string& picture : c.pictures) {
            AddPlain(picture, 4, 4);
        }
        auto resources = MakeManager(false);
        CTextureManager textures(*resources);
        // The set starts with a null entry to show that loading replaces the contents and does not
        // add to them.
        TextureSet set{GameTexturePtr()};
        // Frame 0 has the plain name, and the search then counts up until a picture is missing.
        // With frames 1 and 3 present it stops at 2, so a[3] is left out and the set has two
        // frames.
        ASSERT_TRUE(lumboengine::LoadTextureSet(set, "a.png", c.alpha, textures));
        ASSERT_EQ(set.size(), c.frames) << c.pictures.size();
        const std::vector<std::string> names = {"a.png", "a[1].png", "a[2].png"};
        for (size_t i = 0; i < set.size(); ++i) {
            EXPECT_EQ(set[i]->GetName(), names[i]);
        }
    }
    // The missing frame that ends a set is no error and shows no message.
    EXPECT_TRUE(notices.Texts().empty());
}

TEST_F(TextureManagerTest, SetsReportAFirstFrameThatDoesNotLoad)
{
    AddPlain("a.png", 4, 4);
    auto resources = MakeManager(false);
    CTextureManager textures(*resources);
    TextureSet set;
    EXPECT_TRUE(lumboengine::LoadTextureSet(set, "", "m.png", textures));
    EXPECT_TRUE(set.empty());

    EXPECT_FALSE(lumboengine::LoadTextureSet(set, "none.png", "", textures));
    EXPECT_FALSE(lumboengine::LoadTextureSet(set, "a.png", "m.png", textures));
    EXPECT_TRUE(set.empty());
    EXPECT_EQ(
        notices.Texts(),
        (Texts{common::Format("テクスチャ【 %s 】\nの読み込みに失敗しました"_sj, std::string("none.png")),
               common::Format("テクスチャ【 %s 】\n【 %s 】\nの読み込みに失敗しました"_sj,
                              std::string("a.png"), std::string("m.png"))}));
}

TEST_F(TextureManagerTest, EntriesOutsideTheSetAnswerFrameZero)
{
    AddPlain("a.png", 4, 4);
    AddPlain("a[1].png", 4, 4);
    auto resources = MakeManager(false);
    CTextureManager textures(*resources);
    TextureSet set;
    ASSERT_TRUE(lumboengine::LoadTextureSet(set, "a.png", "", textures));
    ASSERT_EQ(set.size(), 2u);
    EXPECT_EQ(lumboengine::GetInterfaceAt(set, 1), set[1]);
    for (int index : {5, 2, -1}) {
        // Index 2 is the first past the end of this set of two; it and -1 both fall back to frame
        // 0 rather than failing. An empty set has nothing to give and answers null.
        EXPECT_EQ(lumboengine::GetInterfaceAt(set, index), set[0]) << index;
    }
    EXPECT_FALSE(lumboengine::GetInterfaceAt(TextureSet(), 0));
}

}  // namespace
