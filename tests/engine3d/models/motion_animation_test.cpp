// A motion's mesh keys, read from its definition entry, applied to named meshes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/sjis_literal.h"
#include "engine3d/models/motion_data.h"
#include "engine3d/models/poly_test_support.h"
#include "modelpack/model_writer.h"

using namespace sjis::literals;

namespace {

using lumboengine::CMotionData;
using lumboengine::IAnimatedMesh;
using math3d::SVector4;

class CMesh final : public IAnimatedMesh {
public:
    explicit CMesh(std::string name) : name_(std::move(name)) {}
    const std::string& GetMeshName() const override { return name_; }
    void SetMultiplyColour(const SVector4& colour) override { multiply = colour; }
    void SetAddColour(const SVector4& colour) override { add = colour; }
    void SetAlpha(float value) override { alpha = value; }
    void SetTextureFrame(int32_t frame) override { texture = frame; }

    // Marked so that a value left unwritten shows.
    SVector4 multiply{-1, -1, -1, -1};
    SVector4 add{-1, -1, -1, -1};
    float alpha = -1.0f;
    int32_t texture = -1;

private:
    std::string name_;
};

void ExpectColour(const SVector4& actual, const SVector4& expected, const std::string& what = "")
{
    EXPECT_NEAR(actual.x, expected.x, 1e-6f) << what;
    EXPECT_NEAR(actual.y, expected.y, 1e-6f) << what;
    EXPECT_NEAR(actual.z, expected.z, 1e-6f) << what;
    EXPECT_NEAR(actual.w, expected.w, 1e-6f) << what;
}

class MotionDataAnimation : public ::testing::Test {
protected:
    MotionDataAnimation() { lumboengine::RecordMainThread(); }

    // Keys for the mesh "body" at frames 0 and 10; "head" has none.
    common::CInterfacePtr<CMotionData> Load(bool withMeshKeys = true)
    {
        std::string text = "モーション追加データ\n* walk\n"_sj;
        if (withMeshKeys) {
            text +=
                "** \"0\"\n"
                "*** メッシュディフューズ乗算カラー\n**** body = [1, 0.5, 0]\n"_sj
                "*** メッシュアンビエント加算カラー\n**** body = [0, 0, 0]\n"_sj
                "*** メッシュアルファ乗算カラー\n**** body = 1\n"_sj
                "*** メッシュテクスチャアニメーション\n**** body = 0\n"_sj
                "** \"10\"\n"
                "*** メッシュディフューズ乗算カラー\n**** body = [0, 0.5, 1]\n"_sj
                "*** メッシュアンビエント加算カラー\n**** body = [0.2, 0.4, 0.6]\n"_sj
                "*** メッシュアルファ乗算カラー\n**** body = 0\n"_sj
                "*** メッシュテクスチャアニメーション\n**** body = 3\n"_sj;
        } else {
            text += "** \"0\"\n*** オブジェクトアルファ乗算カラー = 0.5\n"_sj;
        }
        modelpack::SMotion motion;
        motion.tracks = {{"root", 1, -1, {modelpack::SMotionKey{}}}};
        const std::vector<uint8_t> bytes = modelpack::WriteMot(motion);
        common::CInterfacePtr<CMotionData> data(new CMotionData("Chara/walk", nullptr));
        EXPECT_TRUE(data->Load(bytes.data(), bytes.size(), definitions_.Tree(text)));
        return data;
    }

    void Apply(const CMotionData* motion, float frame)
    {
        IAnimatedMesh* const list[] = {&body_, &head_};
        lumboengine::ApplyDiffuseAnimation(base_, motion, list, frame);
        lumboengine::ApplyAmbientAnimation(baseAdd_, motion, list, frame);
        lumboengine::ApplyAlphaAnimation(0.8f, motion, list, frame);
        lumboengine::ApplyTextureAnimation(motion, list, frame);
    }

    engine3dtest::CNoticeRecorder notices_;
    polytest::CDefinitions definitions_;
    const SVector4 base_{0.5f, 1.0f, 1.0f, 1.0f};
    const SVector4 baseAdd_{0.1f, 0.1f, 0.1f, 0.0f};
    CMesh body_{"body"};
    CMesh head_{"head"};
};

TEST_F(MotionDataAnimation, KeyedMeshesBlendTheirKeysOverTheBaseAndOthersTakeTheBase)
{
    const auto motion = Load();
    Apply(motion.Get(), 5.0f);
    // Halfway: multiply (0.5, 0.5, 0.5, 0) times the base; the keys' alpha channel is 0.
    ExpectColour(body_.multiply, {0.25f, 0.5f, 0.5f, 0.0f});
    ExpectColour(body_.add, {0.2f, 0.3f, 0.4f, 0.0f});
    EXPECT_FLOAT_EQ(body_.alpha, 0.5f * 0.8f);
    EXPECT_EQ(body_.texture, 0) << "texture frames hold until the next key";
    EXPECT_EQ(head_.multiply, base_);
    EXPECT_EQ(head_.add, baseAdd_);
    EXPECT_FLOAT_EQ(head_.alpha, 0.8f);
    EXPECT_EQ(head_.texture, 0);

    struct SCase {
        float frame;
        float blue;
        float alpha;
        int32_t texture;
    };
    for (const SCase& c :
         {SCase{-3.0f, 0.0f, 0.8f, 0}, SCase{10.0f, 1.0f, 0.0f, 3}, SCase{25.0f, 1.0f, 0.0f, 3}}) {
        Apply(motion.Get(), c.frame);
        EXPECT_FLOAT_EQ(body_.multiply.z, c.blue) << c.frame;
        EXPECT_FLOAT_EQ(body_.alpha, c.alpha) << c.frame;
        EXPECT_EQ(body_.texture, c.texture) << c.frame;
    }
}

TEST_F(MotionDataAnimation, NoMotionOrNoMeshKeysGiveEveryMeshTheBase)
{
    const auto objectKeysOnly = Load(false);
    const CMotionData* const motions[] = {nullptr, objectKeysOnly.Get()};
    for (const CMotionData* motion : motions) {
        body_.texture = 7;
        Apply(motion, 5.0f);
        for (const CMesh* mesh : {&body_, &head_}) {
            EXPECT_EQ(mesh->multiply, base_);
            EXPECT_EQ(mesh->add, baseAdd_);
            EXPECT_FLOAT_EQ(mesh->alpha, 0.8f);
            EXPECT_EQ(mesh->texture, 0);
        }
    }
}

TEST(MotionDataKeys, ColourAndScalarKeysFillLinearlyAndDefaultWhenEmpty)
{
    const std::vector<lumboengine::SColorKey> colours = {{0, 1, 0, 0, 0, 0}, {10, 1, 1, 2, 3, 4}};
    ExpectColour(lumboengine::InterpolateColorKeys(colours, 5.0f), {0.5f, 1.0f, 1.5f, 2.0f});
    EXPECT_EQ(lumboengine::InterpolateMulColorKeys(colours, 20.0f), (SVector4{1, 2, 3, 4}));
    EXPECT_EQ(lumboengine::InterpolateColorKeys({}, 5.0f), SVector4{});
    EXPECT_EQ(lumboengine::InterpolateMulColorKeys({}, 5.0f), (SVector4{1, 1, 1, 1}));
    const std::vector<lumboengine::SScalarKey> held = {{0, 0, 2.0f}, {10, 1, 4.0f}};
    EXPECT_EQ(lumboengine::InterpolateScalarKeys(held, 5.0f), 2.0f) << "type 0 holds";
    EXPECT_EQ(lumboengine::InterpolateScalarKeys({}, 5.0f), 1.0f);
}

}  // namespace
