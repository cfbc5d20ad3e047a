// Billboard particles: their pictures, the picture an age shows, the vertex colour, the far-to-near
// sort and the grouped draw, on the recording device.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "effect_text.h"
#include "engine3d/effects/particle_billboard.h"
#include "engine3d/effects/particle_effect.h"
#include "engine3d/rendering/mesh_drawer.h"
#include "graphics/engine_fixture.h"
#include "graphics/render_param.h"
#include "particle_fakes.h"

namespace lumboengine {
namespace {

using effecttest::CEffectText;
using effecttest::CFakeParticleResources;
using math3d::SVector4;
using namespace sjis::literals;

// Takes billboard particles from picture files to draw calls on a recording device. Emitter
// settings name a texture and a blend type; a billboard loads its pictures, works out six vertices
// for its depth and age, and enters itself in a shared list. That list is sorted, copied into one
// vertex buffer and drawn in runs, in that order. NaN is fed in at several points, because ages,
// alphas, depths and colours must give a defined result for it too.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

class ParticleQuad : public enginetest::EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        ASSERT_TRUE(render_.CreateMeshDrawer<CMeshDrawer>(static_cast<IGraphEngine*>(engine_)));
    }
    // The list holds plain pointers to the billboards, so it is released before they are
    // destroyed. The base class comes last, because textures, buffer and mesh drawer were made
    // with its engine.
    void TearDown() override
    {
        list_.Release();
        billboards_.clear();
        render_.SetMeshDrawer(nullptr);
        EngineTest::TearDown();
    }
    // An effect "Effect\Spark" with one emitter per texture name and blend type.
    void Emitters(const std::vector<std::pair<std::string, int>>& emitters)
    {
        CEffectText text;
        for (size_t i = 0; i < emitters.size(); ++i) {
            const std::string node = CEffectText::Emitter(std::to_string(i));
            text.String(node + "テクスチャ"_sj, emitters[i].first);
            text.Int(node + "ブレンドタイプ"_sj, emitters[i].second);
        }
        effect_ = std::make_unique<CParticleEffect>("Effect\\Spark");
        ASSERT_TRUE(effect_->Read(text.Load()));
    }
    // A billboard of the emitter, updated at that depth and age into the list.
    CParticleBillboard& Add(int emitter, float depth, float age = 0.0f, SVector4 add = {})
    {
        // Each billboard has its own allocation: list_ keeps its address, which must survive the
        // growth of this vector.
        billboards_.push_back(std::make_unique<CParticleBillboard>());
        CParticleBillboard& billboard = *billboards_.back();
        EXPECT_TRUE(billboard.LoadPictures(*effect_, emitter, resources_));
        EXPECT_TRUE(billboard.CreateTextures(engine_));
        SParticleQuadSetup setup;
        setup.depth = depth;
        setup.addColour = add;
        // Update enters the billboard into the list itself, so the order of Add calls is the list
        // order before sorting.
        billboard.Update(setup, list_, age);
        return billboard;
    }

    CFakeParticleResources resources_;
    std::unique_ptr<CParticleEffect> effect_;
    std::vector<std::unique_ptr<CParticleBillboard>> billboards_;
    CParticleQuadList list_;
    CRenderParam render_;
};

TEST_F(ParticleQuad, PicturesAreFoundByExtensionThenByNumberUntilOneIsMissing)
{
    resources_.files = {"Effect\\Spark\\Spark.png", "Effect\\Spark\\Spark_01.tga",
                        "Effect\\Spark\\Spark_03.png"};
    Emitters({{"Spark", 2}, {"Gone", 0}, {"", 0}});
    CParticleBillboard billboard;
    ASSERT_TRUE(billboard.LoadPictures(*effect_, 0, resources_));
    ASSERT_EQ(billboard.GetPictures().size(), 2u);
    EXPECT_EQ(billboard.GetPictures()[0]->GetName(), "Effect\\Spark\\Spark.png");
    EXPECT_EQ(billboard.GetPictures()[1]->GetName(), "Effect\\Spark\\Spark_01.tga");
    EXPECT_EQ(billboard.GetBlendType(), 2);
    // The requests show the search: bmp, tga, png, stopping at the first hit for each number.
    // Three misses for 02 end the series, so the existing 03 is never asked for.
    EXPECT_EQ(resources_.requested,
              (std::vector<std::string>{"Effect\\Spark\\Spark.bmp", "Effect\\Spark\\Spark.tga",
                                        "Effect\\Spark\\Spark.png", "Effect\\Spark\\Spark_01.bmp",
                                        "Effect\\Spark\\Spark_01.tga", "Effect\\Spark\\Spark_02.bmp",
                                        "Effect\\Spark\\Spark_02.tga", "Effect\\Spark\\Spark_02.png"}));
    EXPECT_TRUE(resources_.errors.empty());

    ASSERT_TRUE(billboard.LoadPictures(*effect_, 1, resources_));
    EXPECT_TRUE(billboard.GetPictures().empty());
    // A missing first picture reports one error, yet the load returns true. A missing numbered
    // picture, as above, just ends the series.
    ASSERT_EQ(resources_.errors.size(), 1u);
    EXPECT_EQ(resources_.errors[0],
              "パーティクルビルボードテクスチャ\n【 Effect\\Spark/Gone 】\nの読み込みに失敗しました"_sj);

    resources_.requested.clear();
    ASSERT_TRUE(billboard.LoadPictures(*effect_, 2, resources_));
    EXPECT_TRUE(resources_.requested.empty()) << "no texture name, no pictures";
    // Three emitters have the numbers 0 to 2, so 3 and -1 are out of range, and this is what makes
    // the load fail.
    EXPECT_FALSE(billboard.LoadPictures(*effect_, 3, resources_));
    EXPECT_FALSE(billboard.LoadPictures(*effect_, -1, resources_));
}

// The age is cut to a whole number and taken modulo the picture count: 7.9 gives 7 % 3 = 1.
// Negative ages and NaN count as 0. 1e30 is clamped to 2147483520, the largest float below 2^31,
// since a larger one would not fit an int. Without pictures the index is -1.
TEST_F(ParticleQuad, TheAgeChoosesThePictureClampedAsAFloat)
{
    const struct {
        float age;
        int pictures;
        int index;
    } cases[] = {{7.9f, 3, 1},  {0.0f, 3, 0}, {-5.0f, 3, 0}, {kNaN, 3, 0}, {1e30f, 3, 2147483520 % 3},
                 {7.9f, 0, -1}, {2.0f, 1, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(PictureIndexForAge(c.age, c.pictures), c.index) << c.age << " " << c.pictures;
    }
}

// The bytes are alpha, red, green, blue, cut down and not rounded: 0.5 x 255 = 127.5 gives 7f.
// Without picture alpha the colour is scaled as well, so orange at 0.5 has green 0.25 x 255 = 63,
// which is 3f. With it, the alpha goes into the top byte alone. Alpha is clamped to 0..1, and NaN
// becomes 0.
TEST_F(ParticleQuad, VertexColoursCarryTheAlphaByPictureKind)
{
    const SVector4 white{1.0f, 1.0f, 1.0f, 1.0f};
    const SVector4 orange{1.0f, 0.5f, 0.0f, 1.0f};
    const struct {
        SVector4 colour;
        float alpha;
        bool pictureAlpha;
        uint32_t vertex;
    } cases[] = {
        {white, 0.5f, false, 0x7f7f7f7fu},  {white, 0.5f, true, 0x7fffffffu},
        {orange, 1.0f, false, 0xffff7f00u}, {orange, 0.5f, false, 0x7f7e3f00u},
        {orange, 0.5f, true, 0x7fff7f00u},  {white, 2.0f, false, 0xffffffffu},
        {white, -1.0f, false, 0x00000000u}, {white, kNaN, false, 0x00000000u},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ParticleVertexColour(c.colour, c.alpha, c.pictureAlpha), c.vertex)
            << c.colour.x << "," << c.colour.y << " a" << c.alpha << " " << c.pictureAlpha;
    }
}

// The quad's corners lie at -1 and 1 and are scaled before they are moved: x becomes 10 - 2 = 8
// and 10 + 2 = 12, y becomes -3 and 3. The two triangles share the corners (12, 3) and (8, -3).
TEST_F(ParticleQuad, UpdateWritesTwoTrianglesThroughTheTransform)
{
    resources_.files = {"Effect\\Spark\\Spark.png"};
    Emitters({{"Spark", 0}});
    CParticleBillboard billboard;
    ASSERT_TRUE(billboard.LoadPictures(*effect_, 0, resources_));
    SParticleQuadSetup setup;
    setup.transform = math3d::SMatrix44::Multiply(math3d::SMatrix44::Scaling(2.0f, 3.0f, 1.0f),
                                                  math3d::SMatrix44::Translation(10.0f, 0.0f, 0.0f));
    setup.normal = {0.0f, 0.0f, -1.0f};
    setup.alpha = 0.5f;
    billboard.Update(setup, list_, 0.0f);
    ASSERT_EQ(list_.Quads().size(), 1u);
    const SParticleVertex* v = billboard.GetVertices();
    const float expected[6][4] = {{8, 3, 0, 0},  {12, 3, 1, 0},  {8, -3, 0, 1},
                                  {12, 3, 1, 0}, {12, -3, 1, 1}, {8, -3, 0, 1}};
    for (int i = 0; i < kQuadVertices; ++i) {
        EXPECT_EQ(v[i].x, expected[i][0]) << i;
        EXPECT_EQ(v[i].y, expected[i][1]) << i;
        EXPECT_EQ(v[i].u, expected[i][2]) << i;
        EXPECT_EQ(v[i].v, expected[i][3]) << i;
        EXPECT_EQ(v[i].normal[2], -1.0f);
        EXPECT_EQ(v[i].colour1, 0x7f7f7f7fu);
        EXPECT_EQ(v[i].colour2, 0xffffffffu);
        EXPECT_EQ(v[i].blendIndices[0], 0xff);
    }

    CParticleBillboard bare;
    bare.Update(setup, list_, 0.0f);
    EXPECT_EQ(bare.GetCurrentPicture(), -1);
    EXPECT_EQ(list_.Quads().size(), 1u) << "a billboard without pictures is not listed";
}

// Emitters 0 and 2 share picture A and differ in blend type, 1 and 0. The tied billboards are
// added in the reverse of the expected order, so a sort that merely kept the list order for equal
// depths would fail here.
TEST_F(ParticleQuad, SortIsFarToNearWithNaNFarthestAndTiesByPictureBlendAndColour)
{
    resources_.files = {"Effect\\Spark\\A.png", "Effect\\Spark\\B.png"};
    Emitters({{"A", 1}, {"B", 0}, {"A", 0}});
    const CParticleBillboard& near = Add(0, 1.0f);
    const CParticleBillboard& nan1 = Add(0, kNaN);
    const CParticleBillboard& far = Add(0, 9.0f);
    const CParticleBillboard& nan2 = Add(1, kNaN);
    const CParticleBillboard& tieBlend1 = Add(0, 5.0f);
    const CParticleBillboard& tieBlend0 = Add(2, 5.0f);
    const CParticleBillboard& tieAddHigh = Add(2, 4.0f, 0.0f, {0.5f, 0, 0, 0});
    const CParticleBillboard& tieAddLow = Add(2, 4.0f, 0.0f, {0.25f, 0, 0, 0});
    list_.Sort();
    const std::vector<CParticleBillboard*>& q = list_.Quads();
    ASSERT_EQ(q.size(), 8u);
    // The two NaNs come first, between themselves by picture.
    const bool aFirst = nan1.GetPictureIdentity() < nan2.GetPictureIdentity();
    EXPECT_EQ(q[0], aFirst ? &nan1 : &nan2);
    EXPECT_EQ(q[1], aFirst ? &nan2 : &nan1);
    EXPECT_EQ(q[2], &far);
    EXPECT_EQ(q[3], &tieBlend0);
    EXPECT_EQ(q[4], &tieBlend1);
    EXPECT_EQ(q[5], &tieAddLow);
    EXPECT_EQ(q[6], &tieAddHigh);
    EXPECT_EQ(q[7], &near);

    // NaN add colours sort after the numbers and keep their list order among themselves.
    list_.Clear();
    const CParticleBillboard& nanAdd1 = Add(2, 3.0f, 0.0f, {kNaN, 0, 0, 0});
    const CParticleBillboard& numberAdd = Add(2, 3.0f, 0.0f, {7.0f, 0, 0, 0});
    const CParticleBillboard& nanAdd2 = Add(2, 3.0f, 0.0f, {kNaN, 0, 0, 0});
    list_.Sort();
    EXPECT_EQ(list_.Quads(), (std::vector<CParticleBillboard*>{const_cast<CParticleBillboard*>(&numberAdd),
                                                               const_cast<CParticleBillboard*>(&nanAdd1),
                                                               const_cast<CParticleBillboard*>(&nanAdd2)}));
}

// The two A quads at 9 and 8 are neighbours and draw as 12 vertices from 0. B at 7 separates them
// from the A at 6, which gets its own draw from 18: the depth order wins over saving a draw.
TEST_F(ParticleQuad, RunsOfEqualPictureBlendAndColourDrawTogether)
{
    resources_.files = {"Effect\\Spark\\A.png", "Effect\\Spark\\B.png"};
    Emitters({{"A", 3}, {"B", 3}});
    Add(0, 9.0f);
    Add(0, 8.0f);
    Add(1, 7.0f);
    Add(0, 6.0f);
    list_.Sort();
    ASSERT_TRUE(list_.PrepareVertexBuffer(engine_));
    ASSERT_TRUE(list_.FillVertexBuffer());
    const size_t before = Log().size();
    ASSERT_TRUE(list_.Draw(render_, engine_));
    std::vector<std::string> draws;
    for (size_t i = before; i < Log().size(); ++i) {
        if (Log()[i].rfind("Draw ", 0) == 0) {
            draws.push_back(Log()[i]);
        }
    }
    EXPECT_EQ(draws, (std::vector<std::string>{"Draw 12 0", "Draw 6 12", "Draw 6 18"}));
    // The blend state stays bound after the draw, so it can be compared with what mode 4 binds by
    // itself.
    const auto drawnWith = Device().BoundBlend();
    ASSERT_TRUE(engine_->SetBlendMode(4));
    EXPECT_EQ(drawnWith, Device().BoundBlend()) << "blend type 3 draws with mode 4";
}

// Picture alpha changes the mode for type 0, from 0 to 1. Types 3 and 4 share mode 4 and are told
// apart by the constant flag.
TEST_F(ParticleQuad, BlendTypesChooseModesAndAnUnknownOneFailsTheDraw)
{
    const struct {
        int type;
        bool alpha;
        int mode;
        bool constant;
    } cases[] = {{0, false, 0, false}, {0, true, 1, false},  {1, false, 3, false},
                 {2, true, 5, false},  {3, false, 4, false}, {4, true, 4, true}};
    for (const auto& c : cases) {
        int mode = -1;
        // Both outputs start with values that differ from the expected ones, so the checks fail if
        // the function leaves them unwritten.
        bool constant = !c.constant;
        ASSERT_TRUE(ParticleBlendMode(c.type, c.alpha, mode, constant)) << c.type;
        EXPECT_EQ(mode, c.mode) << c.type;
        EXPECT_EQ(constant, c.constant) << c.type;
    }
    int mode = 0;
    bool constant = false;
    EXPECT_FALSE(ParticleBlendMode(5, false, mode, constant));
    EXPECT_FALSE(ParticleBlendMode(-1, false, mode, constant));

    // An unknown blend type gets through loading, updating and filling the buffer; it is the draw
    // that returns false.
    resources_.files = {"Effect\\Spark\\A.png"};
    Emitters({{"A", 5}});
    Add(0, 1.0f);
    ASSERT_TRUE(list_.PrepareVertexBuffer(engine_));
    ASSERT_TRUE(list_.FillVertexBuffer());
    EXPECT_FALSE(list_.Draw(render_, engine_));
}

// A quad takes 6 vertices. The first buffer fits exactly, 3 x 6 = 18; later ones are the larger of
// the need and twice the old size, made when the need exceeds the buffer. Five quads need 30, so
// 18 becomes 36.
TEST_F(ParticleQuad, TheBufferGrowsOnlyWhenMoreQuadsComeAndThenAtLeastDoubles)
{
    resources_.files = {"Effect\\Spark\\A.png"};
    Emitters({{"A", 0}});
    CParticleQuadList empty;
    EXPECT_TRUE(empty.Draw(render_, engine_)) << "nothing to draw";
    for (int i = 0; i < 3; ++i) {
        Add(0, 1.0f);
    }
    ASSERT_TRUE(list_.PrepareVertexBuffer(engine_));
    IVertexBuffer* buffer = list_.GetVertexBuffer();
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(buffer->GetVertexCount(), 18);
    list_.Clear();
    Add(0, 1.0f);
    ASSERT_TRUE(list_.PrepareVertexBuffer(engine_));
    EXPECT_EQ(list_.GetVertexBuffer()->GetVertexCount(), 18) << "a smaller list keeps the buffer";
    for (int i = 0; i < 4; ++i) {
        Add(0, 1.0f);
    }
    ASSERT_TRUE(list_.PrepareVertexBuffer(engine_));
    EXPECT_EQ(list_.GetVertexBuffer()->GetVertexCount(), 36) << "five quads: it doubles";
    for (int i = 0; i < 3; ++i) {
        Add(0, 1.0f);
    }
    ASSERT_TRUE(list_.PrepareVertexBuffer(engine_));
    EXPECT_EQ(list_.GetVertexBuffer()->GetVertexCount(), 72) << "eight quads: twice 36 is more than 48";
    // 18 quads need 108 vertices, more than 72, so the buffer doubles to 144.
    for (int i = 0; i < 10; ++i) {
        Add(0, 1.0f);
    }
    ASSERT_TRUE(list_.PrepareVertexBuffer(engine_));
    EXPECT_EQ(list_.GetVertexBuffer()->GetVertexCount(), 144);
    for (int i = 0; i < 30; ++i) {
        Add(0, 1.0f);
    }
    ASSERT_TRUE(list_.PrepareVertexBuffer(engine_));
    EXPECT_EQ(list_.GetVertexBuffer()->GetVertexCount(), 288) << "48 quads need exactly twice";
    // One quad past the exact fit: 49 x 6 = 294 exceeds 288.
    Add(0, 1.0f);
    ASSERT_TRUE(list_.PrepareVertexBuffer(engine_));
    EXPECT_EQ(list_.GetVertexBuffer()->GetVertexCount(), 576);
}

}  // namespace
}  // namespace lumboengine
