// A sizeable effect played over frames forward, back and to odd frames: every
// particle's state and every quad's vertices, in their sorted order, are pinned
// by one digest. The emitters between them take every link and attitude type,
// animated sizes and rotations, fades, colour lists, free fall with and
// without air, goals, independent particles, loop copies and two pictures, so
// a change to how the frame is worked out that changes any number shows here.
#include <gtest/gtest.h>

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "effect_text.h"
#include "engine3d/effects/particle_effect_view.h"
#include "engine3d/effects/particle_node.h"
#include "graphics/engine_fixture.h"
#include "particle_fakes.h"

namespace lumboengine {
namespace {

using effecttest::CEffectText;
using effecttest::SRow;
using namespace sjis::literals;

// 64-bit FNV-1a over the bytes given.
class CDigest {
public:
    void Add(const void* bytes, size_t size)
    {
        const auto* p = static_cast<const uint8_t*>(bytes);
        for (size_t i = 0; i < size; ++i) {
            value_ = (value_ ^ p[i]) * 0x100000001b3ull;
        }
    }
    template <class T>
    void Add(const T& value)
    {
        Add(&value, sizeof value);
    }
    uint64_t Value() const { return value_; }

private:
    uint64_t value_ = 0xcbf29ce484222325ull;
};

class ParticleFrames : public enginetest::EngineTest {
protected:
    void TearDown() override
    {
        view_.Reset();
        EngineTest::TearDown();
    }

    std::string Key(int emitter, const char* key) const
    {
        return CEffectText::Emitter(std::to_string(emitter)) + key;
    }

    // Five emitters of 150 particles each.
    void Define()
    {
        resources_.files = {"fx\\Fire.png", "fx\\Spark.png", "fx\\Spark_01.png"};
        resources_.alphaFiles = {"fx\\Spark.png", "fx\\Spark_01.png"};
        for (int e = 0; e < 5; ++e) {
            text_.String(Key(e, "エミッタ名"_sj), "e" + std::to_string(e));
            text_.Int(Key(e, "個数"_sj), 150);
            text_.Int(Key(e, "乱数の種"_sj), 5 + 7 * e);
            text_.String(Key(e, "テクスチャ"_sj), e % 2 == 0 ? "Fire" : "Spark");
            text_.Int(Key(e, "ブレンドタイプ"_sj), e % 5);
            text_.Ints(Key(e, "寿命"_sj), {30 + 5 * e, 12});
            text_.Floats(Key(e, "生成範囲"_sj), {1.0f, 0.5f, 0.25f});
            text_.Int(Key(e, "生成位置タイプ"_sj), 1 + e % 3);
            text_.Floats(Key(e, "速度"_sj), {2.0f, 1.0f});
            text_.Floats(Key(e, "サイズ"_sj), {0.5f, 0.2f, 1.5f, 0.2f, 1.0f});
            text_.Floats(Key(e, "アルファフェードインフレーム"_sj), {6.0f, 2.0f});
            text_.Floats(Key(e, "アルファフェードアウトフレーム"_sj), {8.0f, 2.0f});
            const float x = static_cast<float>(e);
            text_.Keys(Key(e, "位置リスト"_sj), 5,
                       {SRow{0, 1, {x, 0, 0, 0.5f, 30}}, SRow{40, 1, {x, 2, 1, 1, 90}},
                        SRow{80, 1, {x + 1, 0, 3, 0, 0}}});
            text_.Keys(Key(e, "サイズリスト"_sj), 1, {SRow{0, 1, {1.0f}}, SRow{80, 1, {2.0f}}});
            text_.Keys(Key(e, "パーティクル乗算カラーリスト"_sj), 3,
                       {SRow{0, 1, {1, 1, 1}}, SRow{30, 1, {1, 0.5f, 0.2f}}});
        }
        // Link type 0, facing the camera, free fall, a loop copy.
        text_.Int(Key(0, "自由落下"_sj), 1);
        text_.Int(Key(0, "ループコピー数"_sj), 1);
        text_.Floats(Key(0, "Ｚ回転角度"_sj), {0.0f, 30.0f, 90.0f, 30.0f, 1.0f});
        // Link type 1, along the direction, decelerating, a move curve, turning about x and z.
        text_.Int(Key(1, "エミッタ連動タイプ"_sj), 1);
        text_.Int(Key(1, "姿勢タイプ"_sj), 2);
        text_.Floats(Key(1, "加速度"_sj), {-3.0f, 1.0f});
        text_.Floats(Key(1, "移動距離"_sj), {2.0f, 0.5f});
        text_.Floats(Key(1, "移動カーブ"_sj), {2.0f});
        text_.Floats(Key(1, "Ｘ回転角度"_sj), {10.0f, 5.0f, 80.0f, 5.0f, 1.0f});
        text_.Keys(Key(1, "パーティクル加算カラーリスト"_sj), 3,
                   {SRow{0, 1, {0, 0, 0}}, SRow{40, 1, {0.2f, 0.1f, 0}}});
        // Link type 2, along the path, independent after birth, free fall against the air, a goal.
        text_.Int(Key(2, "エミッタ連動タイプ"_sj), 2);
        text_.Int(Key(2, "姿勢タイプ"_sj), 5);
        text_.Int(Key(2, "生成後インスタンス独立"_sj), 1);
        text_.Int(Key(2, "自由落下"_sj), 1);
        text_.Float(Key(2, "質量"_sj), 2.0f);
        text_.Float(Key(2, "空気抵抗係数"_sj), 0.5f);
        text_.Int(Key(2, "ゴールタイプ"_sj), 1);
        text_.String(Key(2, "ゴールエミッタ名"_sj), "e0");
        text_.Float(Key(2, "ゴール影響率"_sj), 0.5f);
        text_.Floats(Key(2, "オフセットＸ"_sj), {0.25f, 0.1f});
        text_.Floats(Key(2, "Ｘサイズ"_sj), {1.0f, 0.2f, 2.0f, 0.2f, 1.0f});
        text_.Keys(Key(2, "回転リスト"_sj), 3, {SRow{0, 1, {0, 0, 0}}, SRow{80, 1, {0, 90, 45}}});
        // Link type 3, along its motion, cone directions turned by the rotation list.
        text_.Int(Key(3, "エミッタ連動タイプ"_sj), 3);
        text_.Int(Key(3, "姿勢タイプ"_sj), 7);
        text_.Int(Key(3, "方向タイプ"_sj), 4);
        text_.Floats(Key(3, "方向"_sj), {0.0f, 1.0f, 0.0f});
        text_.Float(Key(3, "方向角度"_sj), 30.0f);
        text_.Keys(Key(3, "回転リスト"_sj), 3, {SRow{0, 1, {0, 0, 0}}, SRow{80, 1, {30, 0, 0}}});
        text_.Keys(Key(3, "アルファリスト"_sj), 1, {SRow{0, 1, {1.0f}}, SRow{80, 1, {0.25f}}});
        // Facing another emitter, placed as the instance is turned.
        text_.Int(Key(4, "姿勢タイプ"_sj), 4);
        text_.String(Key(4, "ターゲット名"_sj), "e1");
        text_.Floats(Key(4, "Ｙ回転角度"_sj), {0.0f, 20.0f, 60.0f, 20.0f, 1.0f});
    }

    // The quads in their sorted order, except that at equal depth the list
    // orders pictures by their objects' addresses, which the allocator
    // chooses: there they go by the pictures' names, and the quads of one
    // picture keep their order.
    std::vector<const CParticleBillboard*> QuadsByPictureName() const
    {
        const auto& sorted = view_.GetQuads().Quads();
        std::vector<const CParticleBillboard*> quads(sorted.begin(), sorted.end());
        const auto sameDepth = [](float a, float b) { return a == b || (std::isnan(a) && std::isnan(b)); };
        const auto name = [](const CParticleBillboard* quad) {
            const auto* picture = static_cast<const CGameTexture*>(quad->GetPictureIdentity());
            return picture != nullptr ? picture->GetName() : std::string();
        };
        for (size_t begin = 0; begin < quads.size();) {
            size_t end = begin + 1;
            while (end < quads.size() && sameDepth(quads[end]->GetDepth(), quads[begin]->GetDepth())) {
                ++end;
            }
            std::stable_sort(
                quads.begin() + static_cast<std::ptrdiff_t>(begin),
                quads.begin() + static_cast<std::ptrdiff_t>(end),
                [&](const CParticleBillboard* a, const CParticleBillboard* b) { return name(a) < name(b); });
            begin = end;
        }
        return quads;
    }

    // Every particle's state, then the sorted quads' pictures, depths and vertices.
    void AddFrame(CDigest& digest)
    {
        const auto addNode = [&](const CParticleEmitterNode& node, const auto& self) -> void {
            digest.Add(node.worldPosition);
            for (const auto& particle : node.particles) {
                digest.Add(particle->worldPosition);
                digest.Add(particle->progress);
                digest.Add(particle->motionDirection);
                digest.Add(particle->ownFrame);
                digest.Add(particle->drawn);
            }
            for (const auto& copy : node.copies) {
                self(*copy, self);
            }
        };
        for (const auto& node : view_.GetNodes()) {
            addNode(*node, addNode);
        }
        for (const CParticleBillboard* quad : QuadsByPictureName()) {
            digest.Add(quad->GetCurrentPicture());
            digest.Add(quad->GetBlendType());
            digest.Add(quad->GetDepth());
            digest.Add(quad->GetAddColour());
            digest.Add(quad->GetVertices(), sizeof(SParticleVertex) * kQuadVertices);
        }
    }

    CEffectText text_;
    effecttest::CFakeParticleResources resources_;
    std::unique_ptr<CParticleEffect> effect_;
    CParticleEffectView view_;
};

TEST_F(ParticleFrames, ASizeableEffectGivesTheSameParticlesAndQuadsFrameByFrame)
{
    Define();
    effect_ = std::make_unique<CParticleEffect>("fx");
    ASSERT_TRUE(effect_->Read(text_.Load()));
    ASSERT_TRUE(view_.Build(*effect_, resources_));
    ASSERT_TRUE(view_.IsReady(engine_, nullptr));
    view_.SetReady(true);
    EXPECT_TRUE(resources_.errors.empty());

    SParticleInstance instance;
    instance.position = {1.0f, 2.0f, 3.0f};
    instance.orientation = math3d::SMatrix44::RotationY(30.0f);
    instance.scale = {1.0f, 1.5f, 1.0f};
    SParticleCamera camera;
    camera.position = {0.0f, 1.0f, -20.0f};
    std::vector<float> frames;
    for (int f = 0; f <= 90; f += 3) {
        frames.push_back(static_cast<float>(f));
    }
    for (float f : {45.5f, 20.0f, 21.0f, 70.0f, 1e30f, std::numeric_limits<float>::quiet_NaN(), 10.0f}) {
        frames.push_back(f);
    }
    CDigest digest;
    size_t quads = 0;
    for (float frame : frames) {
        instance.frame = frame;
        ASSERT_TRUE(view_.Update(instance, effect_.get())) << frame;
        ASSERT_TRUE(view_.BuildDraw(instance, effect_.get(), camera, engine_)) << frame;
        quads += view_.GetQuads().Quads().size();
        AddFrame(digest);
    }
    EXPECT_GT(quads, 5000u);
    char hex[20];
    std::snprintf(hex, sizeof hex, "%016" PRIx64, digest.Value());
    EXPECT_EQ(std::string(hex), "d7b8e5907097e161") << quads << " quads";
}

}  // namespace
}  // namespace lumboengine
