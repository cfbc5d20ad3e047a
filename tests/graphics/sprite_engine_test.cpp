/*
 * Builds sprite lists and draws them on a fake device, then checks the device's log, the buffer
 * contents and the message boxes that came up. Update turns the list into textures, vertices and
 * snapshots of the frame; Present draws that build once; Frame does both and gives back the draw
 * lines without the clear. The tests share the fixture's engine, host and log, so those that look
 * at a single step first note the log's length or clear it. Later tests cover device loss, refused
 * textures, the reuse of the previous frame's snapshots, start-up without a graph engine and
 * transitions.
 */
#include "graphics/sprite_engine.h"
#include "base/sjis_literal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "graphics/graph_engine.h"
#include "platform/message_box.h"
#include "sprite_engine_fixture.h"

namespace {

using spritetest::FakeDrawPlugin;
using spritetest::SpriteEngineTest;
using Lines = std::vector<std::string>;

// Records the text of each message box in `boxes` and answers OK, so a failure path runs on
// without a user. The responder holds `this`, so it is taken out before the fixture goes away.
class SpriteDrawTest : public SpriteEngineTest {
protected:
    void SetUp() override
    {
        SpriteEngineTest::SetUp();
        // The notice about oversized textures appears once and is then remembered outside the
        // engine; without the reset its appearance would depend on which tests ran before.
        vosket::ResetLargeTextureNotice();
        platform::SetMessageBoxResponder([this](const platform::MessageBoxRequest& request) {
            boxes.push_back(request.text);
            return platform::kMessageBoxOk;
        });
    }
    void TearDown() override
    {
        platform::SetMessageBoxResponder({});
        SpriteEngineTest::TearDown();
    }

    // The handle of the buffer the last build wrote (in place: the build ends with its upload).
    platform::gpu::Handle LastWrittenBuffer()
    {
        // The search runs from the newest entry back. The prefix is 13 characters long, and the
        // number after it is the handle; 0 means that nothing has been uploaded yet.
        for (auto it = Log().rbegin(); it != Log().rend(); ++it) {
            if (it->rfind("UpdateBuffer ", 0) == 0) {
                return static_cast<platform::gpu::Handle>(std::stoul(it->substr(13)));
            }
        }
        return 0;
    }

    Lines boxes;
    // Outlives the lists, which the tear-down empties.
    FakeDrawPlugin plugin{&Log()};
};

TEST_F(SpriteDrawTest, RunsOfEqualDrawStateAreOneCallEach)
{
    // One surface for the whole test, so the texture is never the reason that a run breaks.
    const auto surface = spritetest::MakeSurface(32, 32);
    auto plain = [&] { return Sprite(surface); };
    auto additive = [&] {
        auto sprite = Sprite(surface);
        sprite->blendType = 1;
        return sprite;
    };
    auto drawer = [&] {
        auto sprite = std::make_shared<vosket::CSprite>();
        sprite->plugin = &plugin;
        return sprite;
    };
    auto bare = [] { return std::make_shared<vosket::CSprite>(); };
    auto suspended = [&] {
        auto sprite = Sprite(surface);
        sprite->textureSuspended = 1;
        return sprite;
    };
    auto badShader = [&] {
        auto sprite = Sprite(surface);
        sprite->blendType = 7;
        return sprite;
    };
    struct Case {
        const char* name;
        // Functions that make sprites, not sprites, so every place in a list gets its own object
        // and no case inherits a texture or a flag from the case before.
        std::vector<std::function<std::shared_ptr<vosket::CSprite>()>> list;
        Lines drawn;
    };
    // The second number of a draw is its first index, at six indices a sprite. A plug-in, a sprite
    // without a surface and a suspended one get no vertices, so the sprite after them starts at 6.
    // The sprite whose shader fails was written before the failure showed, so the next one starts
    // at 12.
    const Case cases[] = {
        {"two equal sprites", {plain, plain}, {"DrawIndexed 12 0 0"}},
        {"another blend between",
         {plain, additive, plain},
         {"DrawIndexed 6 0 0", "DrawIndexed 6 6 0", "DrawIndexed 6 12 0"}},
        {"a plug-in between", {plain, drawer, plain}, {"DrawIndexed 6 0 0", "plugin", "DrawIndexed 6 6 0"}},
        {"a sprite without a surface between",
         {plain, bare, plain},
         {"DrawIndexed 6 0 0", "DrawIndexed 6 6 0"}},
        {"a suspended texture between",
         {plain, suspended, plain},
         {"DrawIndexed 6 0 0", "DrawIndexed 6 6 0"}},
        {"a shader that cannot be set up between",
         {plain, badShader, plain},
         {"DrawIndexed 6 0 0", "DrawIndexed 6 12 0"}},
    };
    for (const Case& c : cases) {
        sprites.ClearSprites();
        for (const auto& make : c.list) {
            sprites.AddSprite(make());
        }
        EXPECT_EQ(Frame(), c.drawn) << c.name;
    }
    // The boxes of all the cases add up here: the single failed shader set-up is told, and the
    // sprites without a surface or with a suspended texture pass in silence.
    EXPECT_EQ(boxes, Lines{"スプライトレンダラのシェーダ設定に失敗しました"_sj});
}

TEST_F(SpriteDrawTest, EqualityCoversEveryDrawingField)
{
    const auto surface = spritetest::MakeSurface(16, 16);
    const auto clipper = Sprite(spritetest::MakeSurface(8, 8));
    using Change = void (*)(vosket::CSprite&, const std::shared_ptr<vosket::CSprite>&);
    // Every value has to differ from what Sprite() sets, or the pair would stay equal and the test
    // would fail for the wrong reason. The lambdas capture nothing, which lets them convert to the
    // plain function pointer. A new field that affects drawing needs a row here.
    const std::pair<const char*, Change> changes[] = {
        {"filter", [](vosket::CSprite& s, const auto&) { s.filter = 0; }},
        {"repeat", [](vosket::CSprite& s, const auto&) { s.repeat = 1; }},
        {"multiply green", [](vosket::CSprite& s, const auto&) { s.multiplyColour[1] = 3; }},
        {"add alpha", [](vosket::CSprite& s, const auto&) { s.addColour[3] = 9; }},
        {"subtract", [](vosket::CSprite& s, const auto&) { s.subtract = 1; }},
        {"alpha", [](vosket::CSprite& s, const auto&) { s.alpha = 100; }},
        {"clipper", [](vosket::CSprite& s, const auto& c) { s.alphaClipper = c; }},
        {"yuv", [](vosket::CSprite& s, const auto&) { s.yuv = 1; }},
        {"clip flag", [](vosket::CSprite& s, const auto&) { s.clip = 1; }},
        {"clip rectangle", [](vosket::CSprite& s, const auto&) { s.clipRect = common::CRect(1, 2, 3, 4); }},
        {"mip map", [](vosket::CSprite& s, const auto&) { s.mipMap = 1; }},
    };
    for (const auto& [name, change] : changes) {
        sprites.ClearSprites();
        auto first = Sprite(surface);
        auto second = Sprite(surface);
        change(*second, clipper);
        sprites.AddSprite(first);
        sprites.AddSprite(second);
        // Two lines mean that the change split the run; equal sprites would give the single call
        // "DrawIndexed 12 0 0".
        EXPECT_EQ(Frame().size(), 2u) << name;
    }
}

TEST_F(SpriteDrawTest, VerticesFollowTheListOffsetPerspectiveAndRepeatCounts)
{
    const auto surface = spritetest::MakeSurface(64, 32);
    auto sprite = std::make_shared<vosket::CSprite>();
    sprite->SetSurface(surface);
    // The w values differ between the corners, so a mapping that left out the perspective term
    // would miss at corners 1 and 3.
    const vosket::SCorner corners[4] = {{0.25f, 0.5f, 0.1f, 1.0f},
                                        {0.75f, 0.5f, 0.2f, 2.0f},
                                        {0.25f, -0.5f, 0.3f, 1.0f},
                                        {0.75f, -0.5f, 0.4f, 0.5f}};
    const vosket::SCorner noClipper[4] = {};
    // The coordinates are in texels of the 64 x 32 surface. The last corner stops short of the
    // edge, so that its result is a fraction: 16 / 64 * 2 = 0.5 and 8 / 32 * 3 = 0.75.
    const vosket::STexCoord uv[4] = {{0.0f, 0.0f}, {64.0f, 0.0f}, {0.0f, 32.0f}, {16.0f, 8.0f}};
    const common::CSize spriteView(320, 240);
    sprite->SetGeometry(corners, noClipper, uv, spriteView);
    sprite->repeat = 1;
    sprite->repeatCount[0] = 2.0f;
    sprite->repeatCount[1] = 3.0f;
    sprites.SetViewOffset(10, 20);
    sprites.AddSprite(sprite);
    ASSERT_TRUE(sprites.Update());

    const std::vector<uint8_t>* bytes = Device().Contents(LastWrittenBuffer());
    ASSERT_NE(bytes, nullptr);
    // A vertex is seven floats, 28 bytes: position in three, texture coordinates in two, then w
    // and a last value that is 0 here.
    ASSERT_GE(bytes->size(), 4 * 28u);
    // The four corners in their order; the shared indices make the two triangles.
    for (int i = 0; i < 4; ++i) {
        const vosket::SCorner& c = corners[i];
        // The list spans the host's 640 x 480 view from (10, 20); the sprite's corners its own 320 x 240.
        const float expected[7] = {(10.0f * c.w + c.x * 160.0f) / 320.0f - c.w,
                                   (20.0f * c.w + c.y * -120.0f) / -240.0f + c.w,
                                   c.z,
                                   uv[i].u / 64.0f * 2.0f,
                                   uv[i].v / 32.0f * 3.0f,
                                   c.w,
                                   0.0f};
        float written[7];
        std::memcpy(written, bytes->data() + i * 28, sizeof written);
        for (int k = 0; k < 7; ++k) {
            EXPECT_FLOAT_EQ(written[k], expected[k]) << "vertex " << i << " value " << k;
        }
    }
    // The number counts vertices from the start of the frame's buffer, not bytes.
    EXPECT_EQ(sprite->firstVertex, 0);
    // The view mapping of the corners: pixels from the top-left, with the perspective divide.
    EXPECT_FLOAT_EQ(sprite->screenCorners[1].x, 0.75f / 2.0f * 160.0f);
    // This is 120 pixels down in the sprite's own view. The list's offset of (10, 20) is not part
    // of the screen corners; it comes in when the vertices are written.
    EXPECT_FLOAT_EQ(sprite->screenCorners[3].y, -0.5f / 0.5f * -120.0f);
}

TEST_F(SpriteDrawTest, AnAlphaClipperIsBoundAtStageOneAndPlacedFromItsFirstScreenCorner)
{
    auto clipper = Sprite(spritetest::MakeSurface(16, 8), 30.0f, 40.0f);
    // The repeat count doubles the clipper's width on screen from 16 to 32, so the expected
    // numbers show whether it is taken into account.
    clipper->repeatCount[0] = 2.0f;
    auto sprite = Sprite(spritetest::MakeSurface(64, 64));
    sprite->SetAlphaClipper(clipper);
    sprite->clip = 1;
    sprite->clipRect = common::CRect(50, 0, 100, 200);
    sprites.SetViewOffset(10, 20);
    sprites.AddSprite(sprite);
    // Taken before the frame, so that the search below sees this frame's bindings alone.
    const size_t mark = Log().size();
    ASSERT_EQ(Frame(), Lines{"DrawIndexed 6 0 0"});

    // What was bound when the sprite drew; the pipeline is reset after the list.
    platform::gpu::Handle stageOneSampler = 0;
    platform::gpu::Handle constants = 0;
    // Stops at the first draw and keeps the last binding before it, since a slot can be set more
    // than once on the way there.
    for (size_t i = mark; i < Log().size() && Log()[i].rfind("Draw", 0) != 0; ++i) {
        if (Log()[i].rfind("SetSampler 1 ", 0) == 0) {
            stageOneSampler = static_cast<platform::gpu::Handle>(std::stoul(Log()[i].substr(13)));
        }
        if (Log()[i].rfind("SetConstantBuffer pixel 0 ", 0) == 0) {
            constants = static_cast<platform::gpu::Handle>(std::stoul(Log()[i].substr(26)));
        }
    }
    const platform::gpu::SamplerDesc* sampler = Device().Sampler(stageOneSampler);
    ASSERT_NE(sampler, nullptr);
    EXPECT_EQ(sampler->filter, platform::gpu::Filter::Point);
    EXPECT_TRUE(sampler->clamp);
    const std::vector<uint8_t>* bytes = Device().Contents(constants);
    ASSERT_NE(bytes, nullptr);
    // Sixteen floats; the clip area and the clipper's placement are the last eight.
    ASSERT_EQ(bytes->size(), 64u);
    float written[16];
    std::memcpy(written, bytes->data(), sizeof written);
    // The clipper spans (10 + 30, 20 + 40) to that plus its width times the u repeat count and its height;
    // the clip rectangle (50, 0, 150, 200) cuts it from the left.
    const float clipArea[4] = {50.0f, 60.0f, 72.0f, 68.0f};
    // The first two values are one over the clipper's width and height, 32 and 8. The last two are
    // its top-left corner before any cutting: it stays at x = 40 although the clip area starts at
    // 50, so cutting the area does not shift the clipper's image.
    const float clipperSize[4] = {1.0f / 32.0f, 1.0f / 8.0f, 40.0f, 60.0f};
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(written[8 + i], clipArea[i]) << i;
        EXPECT_FLOAT_EQ(written[12 + i], clipperSize[i]) << i;
    }
}

TEST_F(SpriteDrawTest, FiveBuffersTakeTurnsAndNeverShrink)
{
    const auto surface = spritetest::MakeSurface(8, 8);
    // The pointers are kept to compare which buffer a frame used; the list goes on owning the
    // buffers.
    std::vector<IVertexBuffer*> used;
    // Seven frames are one full turn of the five buffers and two more, enough to see the first two
    // come round again.
    for (int frame = 0; frame < 7; ++frame) {
        sprites.ClearSprites();
        const int count = frame == 0 ? 3 : 1;
        for (int i = 0; i < count; ++i) {
            sprites.AddSprite(Sprite(surface));
        }
        ASSERT_TRUE(sprites.Update());
        used.push_back(sprites.View()->Current().FrameBuffer());
    }
    EXPECT_EQ(Count("CreateBuffer vertex"), 5) << "the first frame's three sprites fit in the later frames";
    for (int i = 0; i < 5; ++i) {
        for (int j = i + 1; j < 5; ++j) {
            EXPECT_NE(used[i], used[j]);
        }
    }
    EXPECT_EQ(used[5], used[0]);
    EXPECT_EQ(used[6], used[1]);
    // The vertex count is what the buffer was made for, not what the last frame wrote: three
    // sprites take 12, and frame 5 needed 4 of them.
    EXPECT_EQ(used[0]->GetVertexCount(), 12) << "one sprite in a buffer made for three";
    EXPECT_EQ(used[1]->GetVertexCount(), 4);
}

// Every frame draws its quads through one index buffer of (4q, 4q + 1, 4q + 2), (4q + 2, 4q + 1, 4q + 3),
// made once for the most sprites seen: 16-bit while every vertex number fits, 32-bit beyond.
TEST_F(SpriteDrawTest, QuadsShareOneIndexBufferMadeForTheLargestFrame)
{
    const auto surface = spritetest::MakeSurface(8, 8);
    auto frame = [&](int count) {
        sprites.ClearSprites();
        for (int i = 0; i < count; ++i) {
            sprites.AddSprite(Sprite(surface));
        }
        return Frame();
    };
    // The handle, width and contents of the index buffer the last draw used.
    auto boundIndices = [&](bool& bits32) -> const std::vector<uint8_t>* {
        // A line reads as the handle, a space and the index width, with the handle from character
        // 15 on. `bits32` is written only when a line is found, so a null answer leaves it as it
        // was.
        for (auto it = Log().rbegin(); it != Log().rend(); ++it) {
            if (it->rfind("SetIndexBuffer ", 0) == 0) {
                const size_t space = it->find(' ', 15);
                bits32 = it->substr(space + 1) == "32";
                return Device().Contents(
                    static_cast<platform::gpu::Handle>(std::stoul(it->substr(15, space - 15))));
            }
        }
        return nullptr;
    };
    auto indexAt = [](const std::vector<uint8_t>& bytes, bool bits32, size_t i) -> uint32_t {
        // Starts from zero because a 16-bit index fills only two of the four bytes, the low ones
        // on a little-endian machine.
        uint32_t value = 0;
        std::memcpy(&value, bytes.data() + i * (bits32 ? 4 : 2), bits32 ? 4 : 2);
        return value;
    };
    auto expectQuads = [&](const std::vector<uint8_t>& bytes, bool bits32, std::vector<uint32_t> quads) {
        const uint32_t order[6] = {0, 1, 2, 2, 1, 3};
        for (const uint32_t q : quads) {
            // Checked before reading, so that a buffer that is too short ends the lambda instead
            // of being read past its end. It ends the lambda only; the test itself goes on.
            ASSERT_LE((q + 1) * 6 * (bits32 ? 4u : 2u), bytes.size()) << q;
            for (uint32_t k = 0; k < 6; ++k) {
                EXPECT_EQ(indexAt(bytes, bits32, q * 6 + k), q * 4 + order[k])
                    << "quad " << q << " index " << k;
            }
        }
    };

    EXPECT_EQ(frame(3), Lines{"DrawIndexed 18 0 0"});
    // Set to the opposite of what is expected, so the check below shows that the lambda really
    // found a width.
    bool bits32 = true;
    const std::vector<uint8_t>* indices = boundIndices(bits32);
    ASSERT_NE(indices, nullptr);
    EXPECT_FALSE(bits32);
    expectQuads(*indices, bits32, {0, 1, 2});
    EXPECT_EQ(frame(1), Lines{"DrawIndexed 6 0 0"});
    EXPECT_EQ(frame(3), Lines{"DrawIndexed 18 0 0"});
    EXPECT_EQ(Count("CreateBuffer index"), 1) << "the first frame's indices serve the later ones";

    // 16,384 quads name vertices up to 65,535; one more needs 32-bit indices.
    const int many = 16385;
    // 16,385 quads make 98,310 indices, still in one call.
    EXPECT_EQ(frame(many), Lines{"DrawIndexed " + std::to_string(many * 6) + " 0 0"});
    EXPECT_EQ(Count("CreateBuffer index"), 2);
    indices = boundIndices(bits32);
    ASSERT_NE(indices, nullptr);
    EXPECT_TRUE(bits32);
    // Quad 16383 ends at vertex 65,535, the last that 16 bits can name; quad 16384 uses vertices
    // 65,536 to 65,539 and would wrap to 0 to 3 if the indices were cut to 16 bits.
    expectQuads(*indices, bits32, {0, 16383, 16384});
}

// Sprites that join the list after its build have no vertices in the frame's buffer: a batch that would reach
// past the buffer is not drawn, though the indices go further.
TEST_F(SpriteDrawTest, ABatchPastTheFramesVerticesIsNotDrawn)
{
    const auto surface = spritetest::MakeSurface(8, 8);
    for (int i = 0; i < 3; ++i) {
        sprites.AddSprite(Sprite(surface));
    }
    // This frame makes the indices for three quads, so later only the vertices can fall short.
    ASSERT_EQ(Frame(), Lines{"DrawIndexed 18 0 0"});
    // A copy of the list, because the clearing that follows would empty a reference to it.
    const auto late = sprites.View()->Current().Sprites();
    sprites.ClearSprites();
    sprites.AddSprite(late[0]);
    // The build writes one quad, four vertices, into the next buffer of the ring. The two sprites
    // added afterwards have equal draw state, so they join its batch and take it to 12.
    ASSERT_TRUE(sprites.Update());
    sprites.AddSprite(late[1]);
    sprites.AddSprite(late[2]);
    const size_t mark = Log().size();
    Present();
    // The batch is left out as a whole: the first sprite has its vertices, but it shares the call
    // with the two that have none.
    EXPECT_EQ(Drawn(mark), Lines{"ClearColour 0"});
}

// The ring's buffers are written in place: uploaded whole without a mapping, and after a lost device made
// dynamic again and left undrawn until the next build writes them.
TEST_F(SpriteDrawTest, ARingBufferIsWrittenInPlaceAndAgainAfterALostDevice)
{
    common::CInterfacePtr<IVertexBuffer> buffer(engine_->CreateVertexBuffer());
    ASSERT_TRUE(buffer->CreateDynamic(6, vosket::kSpriteDeclaration, 3, kVertexBufferWrittenInPlace));
    auto write = [&](float value) {
        auto* vertices = static_cast<vosket::SSpriteVertex*>(buffer->Lock());
        ASSERT_NE(vertices, nullptr);
        for (int i = 0; i < 6; ++i) {
            vertices[i] = vosket::SSpriteVertex{value, value, 0, 0, 0, 1, 0};
        }
        ASSERT_TRUE(buffer->Unlock());
    };
    write(0.25f);
    // The second write is there to show that a rewrite goes into the same device buffer, with
    // neither a mapping nor a new buffer.
    write(0.5f);
    EXPECT_EQ(Count("MapBuffer"), 0);
    EXPECT_EQ(Count("CreateBuffer vertex"), 1);
    const std::vector<uint8_t>* bytes = Device().Contents(LastWrittenBuffer());
    ASSERT_NE(bytes, nullptr);
    ASSERT_EQ(bytes->size(), 6 * sizeof(vosket::SSpriteVertex));
    float last = 0;
    // Reads x of the sixth vertex, at byte 140; the last vertex shows that the upload reached the
    // end of the buffer.
    std::memcpy(&last, bytes->data() + 5 * sizeof(vosket::SSpriteVertex), sizeof last);
    EXPECT_EQ(last, 0.5f);

    Device().ForceLoss();
    ASSERT_TRUE(engine_->IsDeviceLost());
    // Cleared so that the counts below cover the new device alone.
    Log().clear();
    // The order matters: the old device's objects are given up first, then made again on the new
    // one.
    ASSERT_TRUE(engine_->ReleaseDeviceObjects());
    ASSERT_TRUE(engine_->RestoreDeviceObjects());
    // 168 bytes are the six vertices of 28. The buffer comes back with its size but without its
    // contents.
    EXPECT_EQ(Count("CreateBuffer vertex 168 dynamic"), 1);
    EXPECT_FALSE(buffer->IsWritten()) << "the old frame's vertices are not drawn on the new device";
    write(1.0f);
    EXPECT_TRUE(buffer->IsWritten());
    // The handle belongs to the buffer made after the loss, and one write is one upload.
    EXPECT_EQ(Count("UpdateBuffer " + std::to_string(LastWrittenBuffer())), 1);
}

// The quads' indices are the list's own, made once: a new device gets them again with the same contents, and
// the frame after the loss draws through them.
TEST_F(SpriteDrawTest, TheQuadIndicesComeBackAfterALostDevice)
{
    const auto surface = spritetest::MakeSurface(8, 8);
    sprites.AddSprite(Sprite(surface));
    sprites.AddSprite(Sprite(surface, 10.0f, 0.0f));
    ASSERT_EQ(Frame(), Lines{"DrawIndexed 12 0 0"});

    Device().ForceLoss();
    ASSERT_TRUE(engine_->IsDeviceLost());
    Log().clear();
    ASSERT_TRUE(engine_->ReleaseDeviceObjects());
    ASSERT_TRUE(engine_->RestoreDeviceObjects());
    // Two quads of six 16-bit indices are 24 bytes. An immutable buffer takes its contents when it
    // is made, so the indices have to be at hand again at the restore.
    ASSERT_EQ(Count("CreateBuffer index 24 immutable"), 1);
    EXPECT_EQ(Frame(), Lines{"DrawIndexed 12 0 0"});
    platform::gpu::Handle bound = 0;
    // Read forwards, the loop ends with the last binding. The conversion stops at the space after
    // the handle, so the width behind it does no harm.
    for (const std::string& line : Log()) {
        if (line.rfind("SetIndexBuffer ", 0) == 0) {
            bound = static_cast<platform::gpu::Handle>(std::stoul(line.substr(15)));
        }
    }
    const std::vector<uint8_t>* bytes = Device().Contents(bound);
    ASSERT_NE(bytes, nullptr) << "the frame binds the indices made on the new device";
    ASSERT_EQ(bytes->size(), 24u);
    // The second quad is the first with 4 added to every index.
    const uint16_t expected[12] = {0, 1, 2, 2, 1, 3, 4, 5, 6, 6, 5, 7};
    uint16_t indices[12];
    std::memcpy(indices, bytes->data(), sizeof indices);
    EXPECT_TRUE(std::equal(indices, indices + 12, expected));
}

TEST_F(SpriteDrawTest, AnEmptyListOnlyClearsToTransparentBlack)
{
    common::CInterfacePtr<IRenderTexture> target(engine_->CreateRenderTarget());
    ASSERT_TRUE(target->Create(64, 64, 1, 1, 0, 1));
    // An empty list is still built, because a present without a new build would not even clear.
    ASSERT_TRUE(sprites.Update());
    const size_t mark = Log().size();
    // The steps nest: the scene opens before the target and closes after it, and the list draws in
    // between. The chain stops at the first step that fails.
    ASSERT_TRUE(engine_->Prepare() && engine_->BeginScene() && target->BeginRender());
    ASSERT_TRUE(engine_->DrawPlugins());
    ASSERT_TRUE(target->EndRender() && engine_->EndScene());
    // The interface does not give out the device handle, so the test goes to the concrete class to
    // tell a clear of this target from another one.
    const auto handle = static_cast<graphengined3d11::CRenderTarget*>(target.Get())->GetHandle();
    EXPECT_EQ(Drawn(mark), Lines{"ClearColour " + std::to_string(handle)});
    const auto* image = Device().ImageOf(handle);
    ASSERT_NE(image, nullptr);
    // Alpha has to be zero as well, so that the places no sprite covers stay transparent in the
    // target.
    EXPECT_EQ(std::vector<uint8_t>(image->clear, image->clear + 4), (std::vector<uint8_t>{0, 0, 0, 0}));
}

TEST_F(SpriteDrawTest, ABuiltViewIsDrawnOnce)
{
    sprites.AddSprite(Sprite(spritetest::MakeSurface(8, 8)));
    ASSERT_TRUE(sprites.Update());
    size_t mark = Log().size();
    ASSERT_TRUE(Present());
    EXPECT_EQ(Drawn(mark), (Lines{"ClearColour 0", "DrawIndexed 6 0 0"}));
    mark = Log().size();
    ASSERT_TRUE(Present());
    EXPECT_EQ(Drawn(mark), Lines{}) << "a second present without a build draws nothing";
}

TEST_F(SpriteDrawTest, TheSameSurfaceAgainLeavesTheSpriteWithoutATextureUntilItIsResumed)
{
    const auto surface = spritetest::MakeSurface(8, 8);
    auto sprite = Sprite(surface);
    sprites.AddSprite(sprite);
    ASSERT_EQ(Frame(), Lines{"DrawIndexed 6 0 0"});
    sprite->SetSurface(surface);
    EXPECT_EQ(Frame(), Lines{}) << "the texture went and the surface is the one it was built from";
    sprite->ReleaseSurface();
    EXPECT_EQ(Frame(), Lines{});
    // This is the only change since the last frame, so it was the flag that kept the sprite from
    // drawing. No surface is set again: the sprite still had one to make its texture from.
    sprite->textureSuspended = 0;
    EXPECT_EQ(Frame(), Lines{"DrawIndexed 6 0 0"});
    // The size is the same as before; it is the new object that counts, not how the surface looks.
    sprite->SetSurface(spritetest::MakeSurface(8, 8));
    EXPECT_EQ(Frame(), Lines{"DrawIndexed 6 0 0"}) << "a new surface object makes a texture";
}

TEST_F(SpriteDrawTest, AnOversizedSurfaceIsToldOnceAndStillDrawn)
{
    const auto wide = spritetest::MakeSurface(4096, 4, 0x10);
    sprites.AddSprite(Sprite(wide));
    // One surface is too wide and the other too high, so both limits are met in one frame, and a
    // single box answers for the two.
    sprites.AddSprite(Sprite(spritetest::MakeSurface(4, 4096)));
    EXPECT_EQ(Frame(), (Lines{"DrawIndexed 6 0 0", "DrawIndexed 6 6 0"}));
    EXPECT_EQ(boxes, Lines{"テクスチャの幅または高さが2048pxを超えています。"_sj});
}

TEST_F(SpriteDrawTest, ALostSurfaceIsToldAndTheFrameGoesOn)
{
    auto sprite = Sprite(spritetest::MakeSurface(8, 8));
    sprites.AddSprite(sprite);
    ASSERT_EQ(Frame(), Lines{"DrawIndexed 6 0 0"});
    // The sprite had a surface and a texture, and now has neither. That is told to the user,
    // whereas a sprite that never had a surface is passed over without a box.
    sprite->SetSurface({});
    // The second message names this value, so it shows which sprite of the list is meant.
    sprite->z = 42;
    EXPECT_EQ(Frame(), Lines{});
    EXPECT_EQ(boxes, (Lines{"テクスチャが存在しませんでした。"_sj,
                            "テクスチャを作成しません。正しいデータを使用してください。【Ｚ値：42】"_sj}));
}

TEST_F(SpriteDrawTest, ATextureTheDeviceRefusesFailsTheBuild)
{
    // From here on the fake device turns down texture creation. The texture's own message comes
    // first, then the one of the build that gave up because of it.
    factory_->script->refuse.insert("texture");
    sprites.AddSprite(Sprite(spritetest::MakeSurface(8, 8)));
    EXPECT_FALSE(sprites.Update());
    EXPECT_EQ(boxes, (Lines{"テクスチャの作成に失敗しました"_sj, "ビューの構築に失敗しました"_sj}));
}

// The build makes each sprite's texture in the pass that writes its vertices: a sprite given another surface
// between frames is written with its new texture's size and drawn with it in the same frame, and so is a
// sprite after it whose texture its clipper's making could not have given it.
TEST_F(SpriteDrawTest, ASpriteGivenAnotherSurfaceIsWrittenAndDrawnWithItsNewTexture)
{
    auto first = Sprite(spritetest::MakeSurface(8, 8));
    auto second = Sprite(spritetest::MakeSurface(8, 8));
    sprites.AddSprite(first);
    sprites.AddSprite(second);
    // Equal fields, but two surfaces and so two textures: the sprites cannot share a call.
    ASSERT_EQ(Frame(), (Lines{"DrawIndexed 6 0 0", "DrawIndexed 6 6 0"}));

    second->SetSurface(spritetest::MakeSurface(32, 16));
    sprites.ClearSprites();
    sprites.AddSprite(first);
    sprites.AddSprite(second);
    const size_t mark = Log().size();
    EXPECT_EQ(Frame(), (Lines{"DrawIndexed 6 0 0", "DrawIndexed 6 6 0"}));
    Lines made;
    std::string bound;
    std::vector<std::string> drawnWith;
    // Replays the frame's log: `bound` follows texture slot 0, and each draw notes what is bound
    // at that moment. This ties a texture to a batch, which the draw lines alone do not show.
    for (size_t i = mark; i < Log().size(); ++i) {
        const std::string& line = Log()[i];
        if (line.rfind("CreateTexture ", 0) == 0) {
            made.push_back(line.substr(0, line.find(" levels")));
        }
        if (line.rfind("SetTexture 0 ", 0) == 0) {
            bound = line.substr(13);
        }
        if (line.rfind("DrawIndexed ", 0) == 0) {
            drawnWith.push_back(bound);
        }
    }
    // One texture is made: the first sprite keeps its own through the clearing of the list.
    EXPECT_EQ(made, Lines{"CreateTexture 32x16"});
    ASSERT_EQ(drawnWith.size(), 2u);
    const auto* image = Device().ImageOf(static_cast<platform::gpu::Handle>(std::stoul(drawnWith[1])));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->width, 32) << "the second batch draws with the texture made this frame";
    EXPECT_EQ(image->height, 16);

    // Its texture coordinates still name the old 8 x 8 texels: on the new texture they reach a quarter across
    // and half down.
    const std::vector<uint8_t>* bytes = Device().Contents(LastWrittenBuffer());
    ASSERT_NE(bytes, nullptr);
    ASSERT_GE(bytes->size(), 8 * 28u);
    float u = 0, v = 0;
    // Vertex 7 is the last corner of the second quad, and u and v follow the three position floats
    // at bytes 12 and 16. The corner is at texel (8, 8), so 8 / 32 = 0.25 and 8 / 16 = 0.5.
    std::memcpy(&u, bytes->data() + 7 * 28 + 12, sizeof u);
    std::memcpy(&v, bytes->data() + 7 * 28 + 16, sizeof v);
    EXPECT_FLOAT_EQ(u, 0.25f);
    EXPECT_FLOAT_EQ(v, 0.5f);
    EXPECT_EQ(second->firstVertex, 4);
}

// A texture refused in the middle of the list fails the build as if every texture came before any vertex:
// the frame's buffer, the pool's turn and the previous frame's snapshots stay as the last good frame left
// them, and the next frame the device allows is whole.
TEST_F(SpriteDrawTest, ATextureRefusedMidListLeavesTheBuffersAndTheKeptFrame)
{
    auto kept = Sprite(spritetest::MakeSurface(8, 8));
    kept->alpha = 90;
    sprites.AddSprite(kept);
    ASSERT_EQ(Frame(), Lines{"DrawIndexed 6 0 0"});
    vosket::CSpriteList& current = sprites.View()->Current();
    IVertexBuffer* const frameBuffer = current.FrameBuffer();
    // Noted in order, since the front of the pool is the buffer the next good build takes.
    std::vector<IVertexBuffer*> pool;
    for (const auto& buffer : current.Pool()) {
        pool.push_back(buffer.Get());
    }
    // A copy of the shared pointers. It keeps these snapshots alive and lets the check below
    // compare the objects themselves, not just their number.
    const auto snapshot = sprites.View()->Previous().Sprites();
    ASSERT_EQ(snapshot.size(), 1u);

    // Changed on the live sprite only: a failed build that still took its snapshots would show 30
    // where 90 is expected.
    kept->alpha = 30;
    auto fresh = Sprite(spritetest::MakeSurface(16, 16));
    sprites.ClearSprites();
    sprites.AddSprite(kept);
    sprites.AddSprite(fresh);
    // Comes after the refused sprite, so the build stops before reaching it and its texture can
    // still be made in the next frame.
    sprites.AddSprite(Sprite(spritetest::MakeSurface(4, 4)));
    factory_->script->refuse.insert("texture");
    const size_t mark = Log().size();
    EXPECT_FALSE(sprites.Update());
    EXPECT_EQ(std::count_if(Log().begin() + static_cast<std::ptrdiff_t>(mark), Log().end(),
                            [](const std::string& line) { return line.rfind("UpdateBuffer", 0) == 0; }),
              0)
        << "the refusal comes before any vertex is handed to the device";
    EXPECT_EQ(boxes, (Lines{"テクスチャの作成に失敗しました"_sj, "ビューの構築に失敗しました"_sj}));
    EXPECT_EQ(current.FrameBuffer(), frameBuffer);
    std::vector<IVertexBuffer*> after;
    for (const auto& buffer : current.Pool()) {
        after.push_back(buffer.Get());
    }
    EXPECT_EQ(after, pool);
    EXPECT_EQ(sprites.View()->Previous().Sprites(), snapshot);
    EXPECT_EQ(snapshot[0]->alpha, 90);

    // The refused sprite keeps no texture until it is given another surface; the others draw.
    factory_->script->refuse.clear();
    // The refused sprite gets no vertices, so the third sprite follows the first directly and
    // starts at index 6.
    EXPECT_EQ(Frame(), (Lines{"DrawIndexed 6 0 0", "DrawIndexed 6 6 0"}));
    EXPECT_EQ(current.FrameBuffer(), pool.front()) << "the buffer that came next comes now";
    // The snapshots follow the list and not what was drawn, so the sprite without a texture is
    // among the three.
    ASSERT_EQ(sprites.View()->Previous().Sprites().size(), 3u);
    EXPECT_EQ(sprites.View()->Previous().Sprites()[0]->alpha, 30);
}

TEST_F(SpriteDrawTest, TooManySpritesFailTheBuildBeforeAnyBufferGrows)
{
    auto sprite = Sprite(spritetest::MakeSurface(8, 8));
    // Runs to the limit inclusive, which is one sprite too many. The same object may stand in the
    // list many times, so a single sprite is enough to get there.
    for (int64_t i = 0; i <= vosket::kMaxSpritesPerFrame; ++i) {
        sprites.AddSprite(sprite);
    }
    EXPECT_FALSE(sprites.Update());
    EXPECT_EQ(Count("CreateBuffer vertex"), 0);
}

TEST_F(SpriteDrawTest, AFailingPluginDrawFailsTheFrameAfterItsMessage)
{
    plugin.drawAnswer = false;
    auto drawer = std::make_shared<vosket::CSprite>();
    drawer->plugin = &plugin;
    sprites.AddSprite(drawer);
    ASSERT_TRUE(sprites.Update());
    // The build does not call the plug-in's draw, so it succeeds and the failure shows only at the
    // present.
    EXPECT_FALSE(Present());
    EXPECT_EQ(boxes, Lines{"ビューの描画に失敗しました"_sj});
    plugin.buildAnswer = false;
    EXPECT_FALSE(drawer->BuildDrawPlugin());
    // Releasing takes effect only for the plug-in the sprite holds; null or another one leaves it
    // in place.
    drawer->ReleaseDrawPlugin(nullptr);
    EXPECT_EQ(drawer->plugin.Get(), &plugin);
    drawer->ReleaseDrawPlugin(&plugin);
    EXPECT_EQ(drawer->plugin.Get(), nullptr);
}

TEST_F(SpriteDrawTest, KeptFramesAreSnapshotsThatShareTheSurface)
{
    const auto surface = spritetest::MakeSurface(8, 8);
    auto sprite = Sprite(surface);
    sprite->alpha = 77;
    sprites.AddSprite(sprite);
    ASSERT_TRUE(sprites.Update());
    const auto& previous = sprites.View()->Previous().Sprites();
    ASSERT_EQ(previous.size(), 1u);
    EXPECT_NE(previous[0], sprite);
    EXPECT_EQ(previous[0]->alpha, 77);
    EXPECT_EQ(previous[0]->surface.Get(), surface.Get());
    EXPECT_EQ(previous[0]->Texture(), nullptr) << "the snapshot makes its own texture through the cache";

    // Takes effect at once: the snapshots at hand go now, not at the next build, and later builds
    // take none.
    sprites.SetKeepPreviousFrame(false);
    EXPECT_TRUE(sprites.View()->Previous().Sprites().empty());
    ASSERT_TRUE(sprites.Update());
    EXPECT_TRUE(sprites.View()->Previous().Sprites().empty());
}

// How many hold `surface`, counted by a reference taken and given back.
int32_t SurfaceHolders(const common::CInterfacePtr<ISurface>& surface)
{
    surface->AddRef();
    // Release answers with the count that remains, and one of those is the caller's own pointer.
    // With no other holder the count goes from 1 to 2 and back to 1, and the answer is 0.
    return static_cast<int32_t>(surface->Release()) - 1;
}

// The previous frame's snapshots are made again in the sprites of the frame before: each must come out as a
// fresh snapshot would, and nothing the old ones held may stay held.
TEST_F(SpriteDrawTest, SnapshotsMadeAgainInKeptSpritesAreFresh)
{
    const auto first = spritetest::MakeSurface(8, 8);
    const auto second = spritetest::MakeSurface(4, 4);
    {
        // These live in an inner scope, so that after the block the test no longer holds them and
        // clearing the list really lets them go.
        auto a = Sprite(first);
        auto b = Sprite(first);
        a->alpha = 77;
        sprites.AddSprite(a);
        sprites.AddSprite(b);
    }
    ASSERT_TRUE(sprites.Update());
    // As a transition's build of the previous frame leaves them.
    for (const auto& kept : sprites.View()->Previous().Sprites()) {
        // Values that a fresh snapshot does not have, so anything left over from the earlier use
        // shows in the checks below.
        kept->firstVertex = 42;
        kept->clipperCorners[0].x = 5.0f;
        kept->textureSuspended = 1;
    }

    sprites.ClearSprites();
    auto next = Sprite(second);
    next->alpha = 12;
    next->blendType = 2;
    next->clip = 1;
    next->clipRect = common::CRect(1, 2, 3, 4);
    next->addColour[1] = 9;
    // One sprite where there were two: one old snapshot is made over and the other is left over,
    // and both have to let go of the first surface.
    sprites.AddSprite(next);
    ASSERT_TRUE(sprites.Update());

    const auto& previous = sprites.View()->Previous().Sprites();
    ASSERT_EQ(previous.size(), 1u);
    const vosket::CSprite& snapshot = *previous[0];
    // Copied straight from the sprite, this is the measure for the reused snapshot.
    const vosket::CSprite fresh(*next);
    EXPECT_EQ(snapshot.alpha, 12);
    EXPECT_EQ(snapshot.surface.Get(), second.Get());
    EXPECT_EQ(snapshot.Texture(), nullptr);
    EXPECT_EQ(snapshot.builtFrom.Get(), nullptr);
    EXPECT_EQ(snapshot.firstVertex, 0);
    EXPECT_EQ(snapshot.textureSuspended, 0);
    EXPECT_EQ(snapshot.clipperCorners[0].x, 0.0f);
    EXPECT_EQ(snapshot.blendType, fresh.blendType);
    EXPECT_EQ(snapshot.clip, fresh.clip);
    EXPECT_EQ(snapshot.clipRect, fresh.clipRect);
    EXPECT_EQ(snapshot.addColour[1], 9);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(snapshot.screenCorners[i].x, fresh.screenCorners[i].x) << i;
        EXPECT_EQ(snapshot.texCoords[i].u, fresh.texCoords[i].u) << i;
    }
    // Counted before and after the clearing. If a kept snapshot still held the surface, clearing
    // would lower the number.
    const int32_t held = SurfaceHolders(first);
    sprites.View()->Previous().Clear();
    EXPECT_EQ(SurfaceHolders(first), held) << "no kept sprite holds the first frame's surface";
}

// Frame after frame the snapshot of the sprite at the same place in the list is made over in place: it keeps
// the surface it already holds, takes the new one when the sprite's changes, and what a shorter frame leaves
// over lets go.
TEST_F(SpriteDrawTest, SnapshotsAtTheSamePlaceAreMadeOverInPlace)
{
    const auto first = spritetest::MakeSurface(8, 8);
    const auto second = spritetest::MakeSurface(4, 4);
    auto a = Sprite(first);
    auto b = Sprite(first);
    sprites.AddSprite(a);
    sprites.AddSprite(b);
    ASSERT_TRUE(sprites.Update());
    // A reference to the list's own vector, so after each build it shows the new snapshots.
    const auto& previous = sprites.View()->Previous().Sprites();
    ASSERT_EQ(previous.size(), 2u);
    // A plain pointer, because a shared one would count as another holder and the snapshot would
    // then not be made over.
    const vosket::CSprite* kept = previous[0].get();
    const int32_t held = SurfaceHolders(first);

    a->alpha = 9;
    ASSERT_TRUE(sprites.Update());
    ASSERT_EQ(previous.size(), 2u);
    EXPECT_EQ(previous[0].get(), kept);
    EXPECT_EQ(previous[0]->alpha, 9);
    EXPECT_EQ(SurfaceHolders(first), held);

    b->SetSurface(second);
    // The sprite also remembers the surface its texture was built from. Letting go of that before
    // counting leaves the snapshot as the only holder that the next build can take away.
    b->builtFrom.Reset();
    const int32_t firstHeld = SurfaceHolders(first);
    ASSERT_TRUE(sprites.Update());
    EXPECT_EQ(previous[1]->surface.Get(), second.Get());
    EXPECT_EQ(SurfaceHolders(first), firstHeld - 1) << "the snapshot of b let go of the first surface";

    sprites.ClearSprites();
    sprites.AddSprite(a);
    // The test still holds b, and b its surface, so the drop of one below can only come from the
    // snapshot.
    const int32_t secondHeld = SurfaceHolders(second);
    ASSERT_TRUE(sprites.Update());
    ASSERT_EQ(previous.size(), 1u);
    EXPECT_EQ(SurfaceHolders(second), secondHeld - 1) << "the snapshot left over let go of its surface";
}

// A snapshot someone else still holds stays as it was: the places from it on are made over in the list's
// next own snapshots, in order, and a new one is made for the last place.
TEST_F(SpriteDrawTest, ASnapshotHeldElsewhereIsNotMadeOver)
{
    const auto surface = spritetest::MakeSurface(8, 8);
    std::vector<std::shared_ptr<vosket::CSprite>> shown;
    for (int i = 0; i < 3; ++i) {
        shown.push_back(Sprite(surface));
        shown.back()->alpha = 10 + i;
        sprites.AddSprite(shown.back());
    }
    ASSERT_TRUE(sprites.Update());
    const auto& first = sprites.View()->Previous().Sprites();
    ASSERT_EQ(first.size(), 3u);
    // Copying the shared pointer makes the test a second owner, which is what keeps this snapshot
    // from being made over.
    const std::shared_ptr<vosket::CSprite> held = first[1];
    const vosket::CSprite* own[2] = {first[0].get(), first[2].get()};

    for (int i = 0; i < 3; ++i) {
        shown[static_cast<size_t>(i)]->alpha = 20 + i;
    }
    ASSERT_TRUE(sprites.Update());
    const auto& previous = sprites.View()->Previous().Sprites();
    ASSERT_EQ(previous.size(), 3u);
    EXPECT_EQ(held->alpha, 11) << "the held snapshot keeps the frame it was taken of";
    EXPECT_EQ(previous[0].get(), own[0]);
    // The old third snapshot moves up to the second place, because the held one is passed over;
    // the last place then has none left to reuse.
    EXPECT_EQ(previous[1].get(), own[1]);
    EXPECT_NE(previous[2], held);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(previous[static_cast<size_t>(i)]->alpha, 20 + i) << i;
    }
}

TEST_F(SpriteDrawTest, WithoutAReadyGraphEngineNothingBuilds)
{
    vosket::CSpriteEngine other;
    spritetest::FakeHost empty;
    EXPECT_FALSE(other.Init(nullptr, &timer));
    // The fixture's host is complete, so it is the missing timer alone that is refused here.
    EXPECT_FALSE(other.Init(&host, nullptr));
    EXPECT_TRUE(other.Init(&empty, &timer)) << "start-up goes on without a graph engine";
    EXPECT_FALSE(other.Update());
    EXPECT_FALSE(other.EndTransition());
}

TEST_F(SpriteDrawTest, ATransitionRunsUntilItIsEnded)
{
    enginetest::Option option(2);
    host.option = &option;
    // A refused start leaves nothing behind that would stop the valid one after it.
    EXPECT_FALSE(sprites.StartTransition(53));
    EXPECT_TRUE(sprites.StartTransition(1));
    EXPECT_TRUE(sprites.View()->Transition()->IsActive());
    EXPECT_TRUE(sprites.SetTransitionProgress(0.5f));
    EXPECT_TRUE(sprites.EndTransition());
    // The first call ended the transition, so there is none left to end.
    EXPECT_FALSE(sprites.EndTransition());
}

}  // namespace
