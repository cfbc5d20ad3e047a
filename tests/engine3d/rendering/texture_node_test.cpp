// Surface textures and the material texture nodes that hold them: the surface a node takes, its slots and
// children, and when its device textures count as ready.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine3d/core/resource_test_fixture.h"
#include "engine3d/core/texture_manager.h"
#include "engine3d/rendering/render_tree.h"
#include "engine3d/rendering/surface_texture.h"
#include "graphics/engine_fixture.h"

namespace {

using lumboengine::CGameTexture;
using lumboengine::CRenderTree;
using lumboengine::CSurfaceTextureSet;
using surfacefactory::SurfaceKind;

// A material as a model holds it, with every answer settable.
struct SMaterial final : lumboengine::IRenderTreeMaterial {
    // These public fields are the answers themselves: a test sets one and the matching getter
    // returns it, so a default material has no frames, no maps and no sub-materials.
    uint8_t flag = 0;
    float factors[2] = {1.0f, 1.0f};
    // The material borrows its textures. In these tests they belong to the fixture's textures_, so
    // a material must not be read once TearDown has cleared that list.
    std::vector<const CGameTexture*> frames;
    const CGameTexture* lightMap = nullptr;
    const CGameTexture* normal = nullptr;
    // A null entry is allowed and is handed out unchanged, which is how a test describes an
    // emptied sub-material slot.
    std::vector<const SMaterial*> subs;
    std::string name;

    uint8_t GetSubMaterialFlag() const override { return flag; }
    float GetTextureFactorU() const override { return factors[0]; }
    float GetTextureFactorV() const override { return factors[1]; }
    int GetColourFrameCount() const override { return static_cast<int>(frames.size()); }
    // There is no range check here, so the caller must stay below GetColourFrameCount. The
    // fallback to frame zero is the node's rule, not the material's.
    const CGameTexture* GetColourFrame(int i) const override { return frames[static_cast<size_t>(i)]; }
    const CGameTexture* GetLightMap() const override { return lightMap; }
    const CGameTexture* GetNormalTexture() const override { return normal; }
    int GetSubMaterialCount() const override { return static_cast<int>(subs.size()); }
    const IRenderTreeMaterial* GetSubMaterial(int i) const override { return subs[static_cast<size_t>(i)]; }
    const std::string& GetName() const override { return name; }
};

// Holds what a node needs to be built and made ready: a resource manager for surfaces, a graph
// engine over a recording device, the game textures and the shared entry set. The two aliases
// further down reuse it, so their tests run under suite names of their own with the same set-up.
class TextureNodeTest : public resourcetest::CResourceFixture {
protected:
    void SetUp() override
    {
        manager_ = MakeManager(false);
        // The engine gets the same factory the fixture keeps, so GpuLog reads what this engine
        // asked of the device and the factory's script can make its requests fail.
        graphengined3d11::EngineServices services{factory_gpu_,
                                                  std::make_shared<enginetest::AnyShaderSource>()};
        engine_ = new graphengined3d11::CGraphEngine(common::CSize(640, 480), common::CSize(800, 600), 1, 0,
                                                     &option_, false, services);
        ASSERT_TRUE(engine_->Initialize());
    }
    void TearDown() override
    {
        // The order matters: the set's entries go while the game textures and the engine behind
        // their device textures still stand, and the engine goes last.
        set_.Clear();
        textures_.clear();
        engine_->Release();
    }

    // A game texture over a new surface of `side` texels, reduced to the level given.
    const CGameTexture* Texture(int side, int level = 0)
    {
        auto texture = std::make_unique<CGameTexture>();
        // The level is set before the surface is handed over, so SetSurface can make the reduced
        // surface with it. A side of 16 at level 1 gives a reduced surface 8 texels wide.
        texture->SetLevel(level);
        SurfacePtr surface = MakeSurface(side, side, SurfaceKind::ColourAndAlpha);
        // The list grows by one with each texture, so the names t0, t1 and so on never repeat
        // within a test. EXPECT is used because ASSERT cannot leave a function that returns a
        // value.
        EXPECT_TRUE(texture->SetSurface(*manager_, surface.Get(), "t" + std::to_string(textures_.size())));
        textures_.push_back(std::move(texture));
        // The raw pointer stays good when the list grows, since only the unique_ptr moves and not
        // the texture it owns.
        return textures_.back().get();
    }
    // A game texture that holds no surface.
    const CGameTexture* Empty()
    {
        textures_.push_back(std::make_unique<CGameTexture>());
        return textures_.back().get();
    }
    std::vector<std::string>& GpuLog() { return *factory_gpu_->log; }

    std::shared_ptr<platform::gpu::RecordingDeviceFactory> factory_gpu_ =
        std::make_shared<platform::gpu::RecordingDeviceFactory>();
    enginetest::Option option_;
    graphengined3d11::CGraphEngine* engine_ = nullptr;
    std::unique_ptr<lumboengine::CResourceManager> manager_;
    std::vector<std::unique_ptr<CGameTexture>> textures_;
    CSurfaceTextureSet set_;
};

TEST_F(TextureNodeTest, FramesOutOfRangeGiveFrameZeroAndEmptyFramesStayEmpty)
{
    SMaterial material;
    // Frame 1 has no surface. It must still count as a frame, otherwise the 8-texel picture would
    // slide from index 2 to index 1.
    material.frames = {Texture(4), Empty(), Texture(8)};
    material.flag = 1;
    material.factors[0] = 2.0f;
    material.factors[1] = 0.5f;
    material.name = "skin";
    CRenderTree node;
    ASSERT_TRUE(node.Build(material, set_));
    EXPECT_EQ(node.GetFrameCount(), 3);
    EXPECT_EQ(node.GetSubMaterialFlag(), 1);
    EXPECT_EQ(node.GetTextureFactorU(), 2.0f);
    EXPECT_EQ(node.GetTextureFactorV(), 0.5f);
    EXPECT_EQ(node.GetName(), "skin");
    ASSERT_NE(node.GetTexture(0), nullptr);
    EXPECT_EQ(node.GetTexture(0)->GetSurface(), material.frames[0]->GetSurface().Get());
    EXPECT_EQ(node.GetTexture(1), nullptr) << "a frame without a surface";
    EXPECT_EQ(node.GetTexture(2)->GetSurface(), material.frames[2]->GetSurface().Get());
    // With three frames, -1 is below the range, 3 is just past the last index and 1000 is far
    // outside. Index 1 is in range, so it stays null and does not fall back.
    for (int index : {-1, 3, 1000}) {
        EXPECT_EQ(node.GetTexture(index), node.GetTexture(0)) << index;
    }
    CRenderTree bare;
    // The material is a temporary that ends with this statement, so the calls below have no
    // material left to read. With no frames there is no frame zero to fall back on either, and the
    // answer is null.
    ASSERT_TRUE(bare.Build(SMaterial(), set_));
    EXPECT_EQ(bare.GetTexture(0), nullptr);
    EXPECT_EQ(bare.GetTexture(-1), nullptr);
    EXPECT_TRUE(bare.CheckTextures()) << "nothing to wait for";
}

TEST_F(TextureNodeTest, AReducedTextureShowsItsReducedSurface)
{
    SMaterial material;
    material.frames = {Texture(16, 1)};
    ASSERT_TRUE(material.frames[0]->GetReducedSurface());
    CRenderTree node;
    ASSERT_TRUE(node.Build(material, set_));
    ASSERT_NE(node.GetTexture(0), nullptr);
    EXPECT_EQ(node.GetTexture(0)->GetSurface(), material.frames[0]->GetReducedSurface().Get());
    EXPECT_EQ(node.GetTexture(0)->GetSurface()->GetWidth(), 8);
}

TEST_F(TextureNodeTest, SubMaterialSlotsKeepTheirPlacesAndPassNormalMapsUp)
{
    SMaterial inner;
    inner.normal = Texture(4);
    inner.name = "inner";
    SMaterial top;
    top.frames = {Texture(4)};
    // Slot 0 is null and slot 1 is filled. Closing the gap would renumber the sub-materials, so
    // the node must report two children with the first one null.
    top.subs = {nullptr, &inner};
    CRenderTree node;
    ASSERT_TRUE(node.Build(top, set_));
    ASSERT_EQ(node.GetChildCount(), 2);
    EXPECT_EQ(node.GetChild(0), nullptr) << "the emptied slot stays in its place";
    ASSERT_NE(node.GetChild(1), nullptr);
    EXPECT_EQ(node.GetChild(1)->GetName(), "inner");
    // GetNormalMap answers for the node's own material only, while HasNormalMap also looks through
    // the children. Here the top material has no normal map, but the inner one does.
    EXPECT_EQ(node.GetNormalMap(), nullptr);
    EXPECT_TRUE(node.HasNormalMap()) << "found on the sub-material";
    EXPECT_FALSE(node.GetChild(0) != nullptr && node.GetChild(0)->HasNormalMap());
    SMaterial plain;
    plain.frames = {Texture(4)};
    CRenderTree none;
    ASSERT_TRUE(none.Build(plain, set_));
    EXPECT_FALSE(none.HasNormalMap());
}

TEST_F(TextureNodeTest, TexturesAreReadyOnceTheSetHasMadeThemAll)
{
    SMaterial inner;
    inner.lightMap = Texture(2);
    SMaterial top;
    top.frames = {Texture(4), Empty()};
    top.normal = Texture(8);
    top.subs = {&inner};
    CRenderTree node;
    ASSERT_TRUE(node.Build(top, set_));
    // The three entries are the 4-texel frame, the 8-texel normal map and the inner light map. The
    // frame without a surface adds none and does not keep the node from becoming ready.
    EXPECT_EQ(set_.GetCount(), 3u);
    EXPECT_FALSE(node.CheckTextures());
    EXPECT_FALSE(set_.AllReady());
    // CheckTextures is a pure question. An unchanged device log shows that only Update makes
    // textures.
    const size_t before = GpuLog().size();
    EXPECT_FALSE(node.CheckTextures());
    EXPECT_EQ(GpuLog().size(), before) << "the check makes nothing";

    for (int frame = 1; frame <= 3; ++frame) {
        // Passing true limits the call to one texture, so three missing textures take three calls:
        // not ready after the first and second, ready after the third. Passing false, as further
        // down, makes all missing ones in one call.
        ASSERT_TRUE(set_.Update(engine_, true));
        EXPECT_EQ(set_.AllReady(), frame == 3) << "one texture a frame: " << frame;
        EXPECT_EQ(node.CheckTextures(), frame == 3) << frame;
    }
    // A texture that lost its device resource is made again.
    node.GetChild(0)->GetLightMap()->GetTexture()->ReleaseTexture();
    // Only the child's texture is gone, yet the top node is not ready, because the check goes down
    // into the sub-materials.
    EXPECT_FALSE(node.CheckTextures()) << "the light map of the sub-material";
    ASSERT_TRUE(set_.Update(engine_, false));
    EXPECT_TRUE(node.CheckTextures());
}

using SurfaceTextureTest = TextureNodeTest;

TEST_F(SurfaceTextureTest, TheSetSharesOneEntryPerSurfaceAndForgetsThoseNoNodeHolds)
{
    const CGameTexture* shared = Texture(4);
    SMaterial a;
    a.frames = {shared};
    SMaterial b;
    b.frames = {shared, Texture(8)};
    auto first = std::make_unique<CRenderTree>();
    CRenderTree second;
    ASSERT_TRUE(first->Build(a, set_));
    ASSERT_TRUE(second.Build(b, set_));
    // Both nodes were built from the same game texture, so they must get the very same entry.
    // Three frames in total therefore make only two entries.
    EXPECT_EQ(first->GetTexture(0), second.GetTexture(0));
    EXPECT_EQ(set_.GetCount(), 2u);
    EXPECT_EQ(set_.Get(nullptr), nullptr);

    // Resetting the node gives up its holds, and BeginFrame is the step that drops entries nobody
    // holds. The shared entry survives this round because the first node still has it.
    second.Reset();
    set_.BeginFrame();
    EXPECT_EQ(set_.GetCount(), 1u) << "the 8-texel picture is gone; the shared one is still held";
    first.reset();
    set_.BeginFrame();
    EXPECT_EQ(set_.GetCount(), 0u);
}

TEST_F(SurfaceTextureTest, AnUpdateFailsAtTheFirstTextureThatCannotBeMade)
{
    SMaterial material;
    material.frames = {Texture(4), Texture(8)};
    CRenderTree node;
    ASSERT_TRUE(node.Build(material, set_));
    // From here the recording device turns down texture requests until the list is cleared. The
    // retry below shows that a failed update leaves the entries fit to be made later.
    factory_gpu_->script->refuse.insert("texture");
    EXPECT_FALSE(set_.Update(engine_, false));
    EXPECT_FALSE(set_.AllReady());
    factory_gpu_->script->refuse.clear();
    EXPECT_TRUE(set_.Update(engine_, false));
    EXPECT_TRUE(set_.AllReady());
    EXPECT_TRUE(node.CheckTextures());
}

using SurfaceTextureThreads = TextureNodeTest;

// Texture nodes of models loading on the job thread ask the set for entries while the main thread drops the
// unused ones and makes the missing textures: every node built keeps entries that stay usable.
TEST_F(SurfaceTextureThreads, NodesBuiltOnAnotherThreadWhileTheMainThreadUpdates)
{
    SMaterial material;
    for (int i = 0; i < 6; ++i) {
        // The sides run 4, 8, 16, 4, 8, 16. Equal sizes still mean separate surfaces, so the set
        // ends with six entries and not three.
        material.frames.push_back(Texture(4 << (i % 3)));
    }
    // Both values cross the thread border, hence the atomics. The worker only counts mismatches,
    // and the total is judged after the join.
    std::atomic<bool> done{false};
    std::atomic<int> wrong{0};
    std::thread jobs([&] {
        for (int round = 0; round < 200; ++round) {
            // The node ends with each round, so its entries fall unused again and again. That
            // gives BeginFrame on the main thread something to drop while the next Build asks for
            // the same surfaces.
            CRenderTree node;
            node.Build(material, set_);
            for (int i = 0; i < node.GetFrameCount(); ++i) {
                if (node.GetTexture(i) == nullptr ||
                    node.GetTexture(i)->GetSurface() !=
                        material.frames[static_cast<size_t>(i)]->GetSurface().Get()) {
                    ++wrong;
                }
            }
        }
        done = true;
    });
    while (!done) {
        set_.BeginFrame();
        EXPECT_TRUE(set_.Update(engine_, false));
        // The answer depends on how far the worker has come, so it is not checked. The call is
        // there to run alongside the builds.
        set_.AllReady();
    }
    // After the join nothing else touches the set, so the checks that follow have one fixed
    // result.
    jobs.join();
    EXPECT_EQ(wrong, 0);
    CRenderTree last;
    ASSERT_TRUE(last.Build(material, set_));
    ASSERT_TRUE(set_.Update(engine_, false));
    EXPECT_TRUE(last.CheckTextures());
    set_.BeginFrame();
    EXPECT_EQ(set_.GetCount(), 6u) << "the last node holds all six";
}

}  // namespace
