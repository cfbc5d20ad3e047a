// A motion's mesh keys, read from its definition entry, applied to the named
// mesh draw instances.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/sjis_literal.h"
#include "engine3d/models/mesh_draw_instance.h"
#include "engine3d/models/motion_data.h"
#include "engine3d/models/poly_mesh.h"
#include "engine3d/models/poly_test_support.h"
#include "modelpack/model_writer.h"

using namespace sjis::literals;

namespace {

using lumboengine::CMotionData;
using lumboengine::IAnimatedMesh;
using math3d::SVector4;

// A shown mesh of the given name (the draw instance the keys write), without
// a mesh list or an owner.
class CNamedMesh {
public:
    // The mesh is given the address of poly_, whose name is what the keys are matched by.
    explicit CNamedMesh(const std::string& name)
        : poly_(name, 0, 0, false, false, false), mesh_(nullptr, nullptr, nullptr, &poly_, false, nullptr)
    {
    }

    lumboengine::CMesh& Mesh() { return mesh_; }
    SVector4 Multiply() const { return Colour(mesh_.GetMultiplyColour()); }
    SVector4 Add() const { return Colour(mesh_.GetAddColour()); }
    float Alpha() const { return mesh_.GetAlpha(); }
    int32_t Texture() const { return mesh_.GetTextureFrame(); }

private:
    static SVector4 Colour(const float* c) { return {c[0], c[1], c[2], c[3]}; }

    // Must stay declared before mesh_: members are made in declaration order, and mesh_ is
    // constructed from this one.
    lumboengine::SPolyMesh poly_;
    lumboengine::CMesh mesh_;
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
        // The levels nest as motion, frame, kind of key, then mesh name. The four mesh kinds are
        // diffuse multiply colour, ambient add colour, alpha multiply and texture animation.
        // Adjacent literals join before the suffix applies, so _sj covers the whole text.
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
            // An object alpha key, so the motion has a definition entry with a key in it but none
            // for a mesh.
            text += "** \"0\"\n*** オブジェクトアルファ乗算カラー = 0.5\n"_sj;
        }
        // One track with a single key, although the mesh keys reach frame 10: the mesh keys are
        // sampled by their own frames, not cut to the length of the tracks.
        modelpack::SMotion motion;
        motion.tracks = {{"root", 1, -1, {modelpack::SMotionKey{}}}};
        const std::vector<uint8_t> bytes = modelpack::WriteMot(motion);
        common::CInterfacePtr<CMotionData> data(new CMotionData("Chara/walk", nullptr));
        // EXPECT, since ASSERT returns without a value and cannot be used in a function that
        // returns one.
        EXPECT_TRUE(data->Load(bytes.data(), bytes.size(), definitions_.Tree(text)));
        return data;
    }

    // Runs the four kinds over the same two meshes. Colours and alpha take a base value to combine
    // with the keys; the texture frame has none and falls back to 0.
    void Apply(const CMotionData* motion, float frame)
    {
        IAnimatedMesh* const list[] = {&body_.Mesh(), &head_.Mesh()};
        lumboengine::ApplyDiffuseAnimation(base_, motion, list, frame);
        lumboengine::ApplyAmbientAnimation(baseAdd_, motion, list, frame);
        lumboengine::ApplyAlphaAnimation(0.8f, motion, list, frame);
        lumboengine::ApplyTextureAnimation(motion, list, frame);
    }

    engine3dtest::CNoticeRecorder notices_;
    polytest::CDefinitions definitions_;
    // Red is 0.5 so that a missing multiplication shows, while blue is 1 so that the result's blue
    // equals the key's.
    const SVector4 base_{0.5f, 1.0f, 1.0f, 1.0f};
    const SVector4 baseAdd_{0.1f, 0.1f, 0.1f, 0.0f};
    CNamedMesh body_{"body"};
    CNamedMesh head_{"head"};
};

TEST_F(MotionDataAnimation, KeyedMeshesBlendTheirKeysOverTheBaseAndOthersTakeTheBase)
{
    const auto motion = Load();
    Apply(motion.Get(), 5.0f);
    // Halfway: multiply (0.5, 0.5, 0.5, 0) times the base; the keys' alpha channel is 0.
    ExpectColour(body_.Multiply(), {0.25f, 0.5f, 0.5f, 0.0f});
    // Halfway between (0, 0, 0) and (0.2, 0.4, 0.6) is (0.1, 0.2, 0.3); adding the base's 0.1 to
    // each gives these values.
    ExpectColour(body_.Add(), {0.2f, 0.3f, 0.4f, 0.0f});
    EXPECT_FLOAT_EQ(body_.Alpha(), 0.5f * 0.8f);
    EXPECT_EQ(body_.Texture(), 0) << "texture frames hold until the next key";
    EXPECT_EQ(head_.Multiply(), base_);
    EXPECT_EQ(head_.Add(), baseAdd_);
    EXPECT_FLOAT_EQ(head_.Alpha(), 0.8f);
    EXPECT_EQ(head_.Texture(), 0);

    struct SCase {
        float frame;
        float blue;
        float alpha;
        int32_t texture;
    };
    // Frames outside the keys take the nearest one. At -3 the first key gives alpha 1 x 0.8 = 0.8
    // and texture 0; at 10 and at 25 the last gives alpha 0 and texture 3.
    for (const SCase& c :
         {SCase{-3.0f, 0.0f, 0.8f, 0}, SCase{10.0f, 1.0f, 0.0f, 3}, SCase{25.0f, 1.0f, 0.0f, 3}}) {
        Apply(motion.Get(), c.frame);
        EXPECT_FLOAT_EQ(body_.Multiply().z, c.blue) << c.frame;
        EXPECT_FLOAT_EQ(body_.Alpha(), c.alpha) << c.frame;
        EXPECT_EQ(body_.Texture(), c.texture) << c.frame;
    }
}

TEST_F(MotionDataAnimation, NoMotionOrNoMeshKeysGiveEveryMeshTheBase)
{
    const auto objectKeysOnly = Load(false);
    const CMotionData* const motions[] = {nullptr, objectKeysOnly.Get()};
    for (const CMotionData* motion : motions) {
        // Set to a frame no key uses, so the 0 expected below proves that the call wrote it and
        // did not just leave the mesh alone.
        body_.Mesh().SetTextureFrame(7);
        head_.Mesh().SetTextureFrame(7);
        Apply(motion, 5.0f);
        for (const CNamedMesh* mesh : {&body_, &head_}) {
            EXPECT_EQ(mesh->Multiply(), base_);
            EXPECT_EQ(mesh->Add(), baseAdd_);
            EXPECT_FLOAT_EQ(mesh->Alpha(), 0.8f);
            EXPECT_EQ(mesh->Texture(), 0);
        }
    }
}

TEST(MotionDataKeys, ColourAndScalarKeysFillLinearlyAndDefaultWhenEmpty)
{
    // Each key is its frame, its type and four channels. Type 1 blends linearly, so frame 5 lies
    // halfway from zeros to (1, 2, 3, 4).
    const std::vector<lumboengine::SColorKey> colours = {{0, 1, 0, 0, 0, 0}, {10, 1, 1, 2, 3, 4}};
    ExpectColour(lumboengine::InterpolateColorKeys(colours, 5.0f), {0.5f, 1.0f, 1.5f, 2.0f});
    EXPECT_EQ(lumboengine::InterpolateMulColorKeys(colours, 20.0f), (SVector4{1, 2, 3, 4}));
    EXPECT_EQ(lumboengine::InterpolateColorKeys({}, 5.0f), SVector4{});
    // An empty list gives the value that changes nothing: ones for a multiplied colour, zeros for
    // an added one.
    EXPECT_EQ(lumboengine::InterpolateMulColorKeys({}, 5.0f), (SVector4{1, 1, 1, 1}));
    // The earlier key's type governs the span after it: at frame 5 type 0 keeps 2, although the
    // key at 10 is of type 1. Blending would give 3.
    const std::vector<lumboengine::SScalarKey> held = {{0, 0, 2.0f}, {10, 1, 4.0f}};
    EXPECT_EQ(lumboengine::InterpolateScalarKeys(held, 5.0f), 2.0f) << "type 0 holds";
    EXPECT_EQ(lumboengine::InterpolateScalarKeys({}, 5.0f), 1.0f);
}

}  // namespace
