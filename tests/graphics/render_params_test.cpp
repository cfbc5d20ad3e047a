// The draw and render parameter sets a 3-D draw hands to the graph engine.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "base/file_image.h"
#include "graphics/draw_param.h"
#include "graphics/render_param.h"

namespace {

using lumboengine::CDrawParam;
using lumboengine::CRenderParam;
using lumboengine::SSceneRenderValues;

// Builds a distinct non-null pointer value that can be stored and compared but must never be
// dereferenced, since no object lives there. The factor of 16 keeps the address aligned: Fake(7)
// is address 112. Fake(0) would be null and so useless as a marker.
ITexture* Fake(uintptr_t n)
{
    return reinterpret_cast<ITexture*>(n * 16);
}

TEST(DrawParamTest, DefaultsAreThoseOfAnUntexturedLitOpaqueDraw)
{
    CDrawParam d;
    // In a 4x4 matrix of 16 floats the indices divisible by 5 are 0, 5, 10 and 15, the diagonal,
    // so this expects the identity matrix.
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(d.GetWorldMatrix()[i], i % 5 == 0 ? 1.0f : 0.0f) << i;
    }
    EXPECT_EQ(d.GetMatrixList(), nullptr);
    EXPECT_EQ(d.GetMatrixIndexList(), nullptr);
    EXPECT_EQ(d.GetSkinning(), 0);
    EXPECT_TRUE(d.GetLighting());
    EXPECT_FALSE(d.GetReceiveShadow());
    EXPECT_EQ(d.GetShadowStrength(), 1.0f);
    EXPECT_FALSE(d.GetDepthOnly());
    const float colour[] = {d.GetColorR(), d.GetColorG(), d.GetColorB(), d.GetColorA()};
    const float add[] = {d.GetAddColorR(), d.GetAddColorG(), d.GetAddColorB(), d.GetAddColorA()};
    const float specular[] = {d.GetSpecularR(), d.GetSpecularG(), d.GetSpecularB(), d.GetSpecularA()};
    const float factors[] = {d.GetTextureFactorU(), d.GetTextureFactorV(), d.GetLappingFactorU(),
                             d.GetLappingFactorV()};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(colour[i], 1.0f);
        EXPECT_EQ(add[i], 0.0f);
        EXPECT_EQ(specular[i], 1.0f);
        EXPECT_EQ(factors[i], 1.0f);
    }
    EXPECT_EQ(d.GetAlpha(), 1.0f);
    EXPECT_FALSE(d.HasTexture());
    for (ITexture* t :
         {d.GetTexture(), d.GetLappingTexture(), d.GetNormalTexture(), d.GetLappingNormalTexture(),
          d.GetSpareTexture1(), d.GetSpareTexture2(), d.GetSubTexture()}) {
        EXPECT_EQ(t, nullptr);
    }
    // 0.1 has no exact binary form, so these two checks allow a tiny rounding difference. Values
    // such as 0 and 1 are exact and are compared with plain equality.
    EXPECT_FLOAT_EQ(d.GetParallaxScale(), 0.1f);
    EXPECT_FLOAT_EQ(d.GetReliefScale(), 0.1f);
    EXPECT_EQ(d.GetSpecularPower(), 0.0f);
    EXPECT_EQ(d.GetUVScrollU(), 0.0f);
    EXPECT_FALSE(d.IsGrayscale());
    EXPECT_EQ(d.GetInstanceCount(), 0);
}

TEST(DrawParamTest, EachTextureAndItsClampFlagKeepTheirOwnSlot)
{
    // The slot is the index into the two arrays built in the loop below. Slots 4 and 5, the spare
    // textures, have no case of their own and are only checked to stay empty.
    struct Case {
        const char* what;
        void (*set)(CDrawParam&, ITexture*, uint8_t);
        int slot;
    };
    // The colour texture takes its clamp flag through a second call, joined here by a comma, while
    // the other setters take both values at once. The lambdas capture nothing, which lets them
    // convert to the plain function pointer in Case.
    const Case cases[] = {
        {"colour", [](CDrawParam& d, ITexture* t, uint8_t c) { d.SetTexture(t), d.SetTextureClamp(c); }, 0},
        {"lapping", [](CDrawParam& d, ITexture* t, uint8_t c) { d.SetLappingTexture(t, c); }, 1},
        {"normal", [](CDrawParam& d, ITexture* t, uint8_t c) { d.SetNormalTexture(t, c); }, 2},
        {"lapping normal", [](CDrawParam& d, ITexture* t, uint8_t c) { d.SetLappingNormalTexture(t, c); }, 3},
        {"sub", [](CDrawParam& d, ITexture* t, uint8_t c) { d.SetSubTexture(t, c); }, 6},
    };
    for (const Case& c : cases) {
        // A new set for each case keeps a slot filled by an earlier case from hiding a wrong
        // write.
        CDrawParam d;
        c.set(d, Fake(7), 1);
        ITexture* const textures[] = {
            d.GetTexture(),       d.GetLappingTexture(), d.GetNormalTexture(), d.GetLappingNormalTexture(),
            d.GetSpareTexture1(), d.GetSpareTexture2(),  d.GetSubTexture()};
        const uint8_t clamps[] = {d.GetTextureClamp(),       d.GetLappingClamp(), d.GetNormalClamp(),
                                  d.GetLappingNormalClamp(), d.GetSpareClamp1(),  d.GetSpareClamp2(),
                                  d.GetSubTextureClamp()};
        // All seven slots are looked at, so a setter that writes to a neighbour fails as surely as
        // one that misses its own. For "normal", slot 2 must hold Fake(7) and clamp 1, and the
        // other six must hold null and 0.
        for (int i = 0; i < 7; ++i) {
            EXPECT_EQ(textures[i], i == c.slot ? Fake(7) : nullptr) << c.what << " slot " << i;
            EXPECT_EQ(clamps[i], i == c.slot ? 1 : 0) << c.what << " slot " << i;
        }
        EXPECT_EQ(d.HasTexture(), c.slot == 0) << c.what;
    }
}

TEST(DrawParamTest, GrayscaleIsOnOnlyAboveZero)
{
    // NaN is the telling row: a test for greater than zero leaves it off, while a negated "not
    // above zero" test would turn it on. The smallest denormal shows that there is no threshold
    // above zero.
    const struct {
        float value;
        bool on;
    } cases[] = {{0.0f, false},
                 {-0.0f, false},
                 {-0.5f, false},
                 {std::numeric_limits<float>::quiet_NaN(), false},
                 {std::numeric_limits<float>::denorm_min(), true},
                 {0.5f, true},
                 {std::numeric_limits<float>::infinity(), true}};
    for (const auto& c : cases) {
        CDrawParam d;
        d.SetGrayscale(c.value);
        EXPECT_EQ(d.IsGrayscale(), c.on) << c.value;
    }
}

TEST(DrawParamTest, ACopyOwnsItsInstanceMatrices)
{
    float m[16] = {};
    auto first = std::make_unique<CDrawParam>();
    for (int i = 0; i < 3; ++i) {
        // Element 12 carries the matrix's number, so the reads below prove both the contents and
        // the order.
        m[12] = static_cast<float>(i);
        first->AddInstanceMatrix(m);
    }
    CDrawParam copy(*first);
    // The source is destroyed before the copy is read. A copy that merely shared the source's
    // storage would now be reading freed memory.
    first.reset();
    ASSERT_EQ(copy.GetInstanceCount(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(copy.GetInstanceMatrix(i)[12], static_cast<float>(i));
    }
    copy.ReleaseInstanceMatrices();
    EXPECT_EQ(copy.GetInstanceCount(), 0);
}

TEST(RenderParamsTest, DefaultsAreThoseTheRendererStartsFrom)
{
    CRenderParam r;
    EXPECT_EQ(r.GetTextureFilter(), 1);
    EXPECT_EQ(r.GetLightingSwitch(), 1);
    EXPECT_EQ(r.GetZMapWidth(), 1);
    EXPECT_EQ(r.GetZMapHeight(), 1);
    EXPECT_EQ(r.GetZMapTexture(), nullptr);
    EXPECT_FLOAT_EQ(r.GetSceneValue1(), 0.02f);
    EXPECT_EQ(r.GetSceneValue2(), 0.0f);
    EXPECT_EQ(r.GetShadowStrength(), 0.5f);
    EXPECT_FALSE(r.IsShadowMapReady());
    EXPECT_FALSE(r.IsEdgePass());
    EXPECT_EQ(r.GetDisplayMode(), 0);
    // This has to stop the test on null, because the next two checks go through the pointer.
    ASSERT_NE(r.GetShadowParam(), nullptr);
    EXPECT_EQ(r.GetShadowParam()->GetMatrix()[15], 1.0f);
    EXPECT_EQ(r.GetShadowParam()->GetBias(), 0.0f);
}

TEST(RenderParamsTest, LightValuesOutsideTheBlockReadZero)
{
    CRenderParam r;
    EXPECT_EQ(r.GetLightValue(0), 0.0f) << "no block";
    {
        // The stored values run from 1 to 41 and none is 0, so a 0 read back can only mean that
        // the index was refused.
        auto block = std::make_shared<std::vector<float>>(41);
        for (int i = 0; i < 41; ++i) {
            (*block)[static_cast<size_t>(i)] = static_cast<float>(i + 1);
        }
        // The block is handed over with its shared owner. The test's own share ends with this
        // scope, so the reads below work only if the render set keeps a share.
        r.SetLightBlock(block->data(), block);
    }
    // -1 and 41 lie just outside either end. 1 << 30 is there for the byte offset: times four
    // bytes it is 2^32, which wraps to 0 in 32 bits and would read element 0.
    const struct {
        int index;
        float value;
    } cases[] = {{-1, 0.0f}, {0, 1.0f}, {32, 33.0f}, {40, 41.0f}, {41, 0.0f}, {1 << 30, 0.0f}};
    for (const auto& c : cases) {
        EXPECT_EQ(r.GetLightValue(c.index), c.value) << c.index << ": the block outlives its source";
    }
    r.SetLightBlock(nullptr, nullptr);
    EXPECT_EQ(r.GetLightValue(0), 0.0f);
    r.SetLightValues({5.0f, 6.0f});
    EXPECT_EQ(r.GetLightValue(1), 6.0f);
    EXPECT_EQ(r.GetLightValue(2), 0.0f) << "missing values read 0";
}

TEST(RenderParamsTest, DisplayMode5ShadesAs0AndModesOutOfRangeAreIgnored)
{
    CRenderParam r;
    // One render set goes through all steps, so the order matters. After 3, an ignored 5 would
    // still show 3, but it reads 0. After 4, the refused -1 and 6 must leave 4 standing.
    const struct {
        int set;
        int seen;
    } steps[] = {{3, 3}, {5, 0}, {4, 4}, {-1, 4}, {6, 4}, {2, 2}, {0, 0}, {1, 1}};
    for (const auto& s : steps) {
        r.SetDisplayMode(s.set);
        EXPECT_EQ(r.GetDisplayMode(), s.seen) << s.set;
    }
}

TEST(RenderParamsTest, SceneValuesSaveAsSixValuesAndLoadAsFarAsTheyFit)
{
    SSceneRenderValues values;
    values.value1 = 0.5f;
    values.value2 = -2.0f;
    const float edge[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    std::memcpy(values.edgeColour, edge, sizeof edge);
    fileimage::CFileImageMaker maker;
    values.Save(maker);
    const std::vector<uint8_t> bytes = maker.bytes;
    ASSERT_EQ(bytes.size(), 24u);
    // 0.5f has the bit pattern 0x3F000000, stored here with its lowest byte first.
    const uint8_t half[4] = {0x00, 0x00, 0x00, 0x3F};
    EXPECT_EQ(std::memcmp(bytes.data(), half, 4), 0) << "little-endian floats, value 1 first";

    // Sizes cut the 24 bytes at chosen points. At 23 bytes 15 of the 16 colour bytes are present,
    // yet none is kept. At 6 bytes the second value is cut in half and keeps its default 0, and at
    // 0 bytes value 1 keeps its default 0.02.
    const struct {
        size_t size;
        bool ok;
        float value1, value2, edgeR;
    } cases[] = {{24, true, 0.5f, -2.0f, 0.25f},
                 {23, false, 0.5f, -2.0f, 0.0f},
                 {8, false, 0.5f, -2.0f, 0.0f},
                 {6, false, 0.5f, 0.0f, 0.0f},
                 {0, false, 0.02f, 0.0f, 0.0f}};
    for (const auto& c : cases) {
        SSceneRenderValues loaded;
        fileimage::CFileImageAnalyser analyser(bytes.data(), c.size);
        EXPECT_EQ(loaded.Load(analyser), c.ok) << c.size;
        EXPECT_EQ(loaded.value1, c.value1) << c.size;
        EXPECT_EQ(loaded.value2, c.value2) << c.size;
        EXPECT_EQ(loaded.edgeColour[0], c.edgeR) << c.size << ": the colour is read whole or not at all";
        if (c.ok) {
            EXPECT_EQ(std::memcmp(loaded.edgeColour, edge, sizeof edge), 0);
        }
    }
}

// Records the draws handed to it.
class RecordingDrawer final : public lumboengine::IMeshDrawer {
public:
    // The log is a sum whose digits tell the calls apart: 1 for a draw with the expected values,
    // 100 for one with others, 10 for an end. One right draw and one end give 11.
    explicit RecordingDrawer(int* log) : log_(log) {}
    bool DrawMesh(IDrawParam& draw, CRenderParam& render) override
    {
        *log_ += draw.GetAlpha() == 0.25f && render.GetDisplayMode() == 3 ? 1 : 100;
        return true;
    }
    bool EndDraw() override
    {
        *log_ += 10;
        return endAnswer;
    }
    // False by default, so the drawer's own answer can be told from the true that EndMeshDraw
    // gives when there is no drawer.
    bool endAnswer = false;

private:
    // Not owned. It points at the test's counter, which must live as long as draws are still made.
    int* log_;
};

TEST(RenderParamsTest, MeshDrawsGoThroughTheMeshDrawer)
{
    CRenderParam r;
    CDrawParam d;
    // 0.25 and display mode 3 are the values RecordingDrawer looks for. They differ from the
    // defaults 1 and 0, so a drawer handed other sets would log 100.
    d.SetAlpha(0.25f);
    r.SetDisplayMode(3);
    EXPECT_FALSE(r.DrawMesh(d)) << "no mesh drawer";
    EXPECT_TRUE(r.EndMeshDraw()) << "nothing to end";
    int log = 0;
    ASSERT_TRUE(r.CreateMeshDrawer<RecordingDrawer>(&log));
    EXPECT_TRUE(r.DrawMesh(d));
    EXPECT_EQ(log, 1) << "the draw with this set";
    EXPECT_FALSE(r.EndMeshDraw()) << "the drawer's failure to end";
    EXPECT_EQ(log, 11);
}

}  // namespace
