/*
 * Checks the OpenGL device by drawing into small targets and comparing the pixels read back, then
 * the stride helpers and the recording device, which need no graphics context. The fixture makes a
 * hidden window, a device on it, and the shaders, layout and constant buffer that the tests share.
 * A test sets blending, texture and sampler itself, calls DrawQuad, resolves a multisampled
 * target, and reads the result with Read. Handle 0 means failure when something is created, but
 * the back buffer when it is given as a render target.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "platform/gpu/gl_device.h"
#include "platform/gpu/gpu_device.h"
#include "platform/gpu/offscreen_window.h"
#include "platform/gpu/recording_device.h"
#include "support/gpu_required.h"

namespace {

using namespace platform::gpu;

// Pixel-space vertices of the {0, 4, 6} declaration.
struct Vertex {
    // Field order and sizes have to match the declaration codes and the shader's locations 0 to 2,
    // because the bytes go to the buffer as they are.
    float x, y, z, w;
    uint8_t rgba[4];
    float u, v;
};
// 16 bytes of position, 4 of colour and 8 of texture coordinates. Padding would put every vertex
// after the first at the wrong place.
static_assert(sizeof(Vertex) == 28);

// ToScreen holds the scale in x and y and the offset in z and w, which turns pixels into clip
// space. The block is one vec4, so it fills the 16 bytes of constants_ exactly, and it is fed from
// vertex constant slot 0.
const char* const kVertexShader = R"(#version 330 core
layout(location = 0) in vec4 Position;
layout(location = 1) in vec4 Colour;
layout(location = 2) in vec2 TexCoord;
layout(std140) uniform VSConstants0 { vec4 ToScreen; };
out vec4 vColour;
out vec2 vTexCoord;
void main()
{
    gl_Position = vec4(Position.x * ToScreen.x + ToScreen.z, Position.y * ToScreen.y + ToScreen.w, Position.z, Position.w);
    vColour = Colour;
    vTexCoord = TexCoord;
}
)";

// With the default white vertex colour the multiplication changes nothing, so the target receives
// the texture's own values.
const char* const kTexturedShader = R"(#version 330 core
uniform sampler2D Texture0;
in vec4 vColour;
in vec2 vTexCoord;
layout(location = 0) out vec4 Target;
void main() { Target = texture(Texture0, vTexCoord) * vColour; }
)";

const char* const kColourShader = R"(#version 330 core
in vec4 vColour;
in vec2 vTexCoord;
layout(location = 0) out vec4 Target;
void main() { Target = vColour; }
)";

// A context on a hidden window, with the quad-drawing pieces every test uses.
class GpuDeviceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        window_ = std::make_unique<OffscreenWindow>(64, 64);
        // The device is made from the window's handle, so the window has to exist first.
        device_ = CreateOpenGlDevice({window_->Handle(), 64, 64, 1});
        VEYRA_NEED_GPU(device_ != nullptr);
        vs_ = device_->CreateVertexShader(kVertexShader);
        textured_ = device_->CreatePixelShader(kTexturedShader);
        colour_ = device_->CreatePixelShader(kColourShader);
        // The layout is built against the vertex shader, so the shader has to be created before
        // it.
        layout_ = device_->CreateInputLayout({0, 4, 6}, vs_);
        constants_ = device_->CreateBuffer(BufferKind::Constant, 16, true, nullptr);
        ASSERT_NE(vs_, 0u);
        ASSERT_NE(textured_, 0u);
        ASSERT_NE(colour_, 0u);
        ASSERT_NE(layout_, 0u);
        ASSERT_NE(constants_, 0u);
    }

    // Draws a quad over (x, y, w, h) pixels of a target of size tw x th.
    void DrawQuad(Handle target, int tw, int th, float x, float y, float w, float h, Handle pixelShader,
                  const uint8_t colour[4] = nullptr)
    {
        static const uint8_t kWhite[4] = {255, 255, 255, 255};
        if (colour == nullptr) {
            colour = kWhite;
        }
        // The corners run top left, top right, bottom left, bottom right, the order in which a
        // triangle strip of four covers the rectangle. The colour is left empty here and filled in
        // by the loop below.
        Vertex quad[4] = {{x, y, 0.5f, 1.0f, {}, 0.0f, 0.0f},
                          {x + w, y, 0.5f, 1.0f, {}, 1.0f, 0.0f},
                          {x, y + h, 0.5f, 1.0f, {}, 0.0f, 1.0f},
                          {x + w, y + h, 0.5f, 1.0f, {}, 1.0f, 1.0f}};
        for (Vertex& vertex : quad) {
            std::memcpy(vertex.rgba, colour, 4);
        }
        const Handle buffer = device_->CreateBuffer(BufferKind::Vertex, sizeof(quad), false, quad);
        ASSERT_NE(buffer, 0u);
        // Pixel y grows downward and clip y upward, hence the negative scale and the offset of +1.
        // On a target 8 wide, x = 4.5 becomes 4.5 * 0.25 - 1 = 0.125, and y = 0 becomes 1, the top
        // edge.
        const float toScreen[4] = {2.0f / static_cast<float>(tw), -2.0f / static_cast<float>(th), -1.0f,
                                   1.0f};
        ASSERT_TRUE(device_->UpdateBuffer(constants_, toScreen, sizeof(toScreen)));
        // Blending, texture and sampler are not set in this helper; whatever the caller bound last
        // applies to the draw.
        device_->SetRenderTarget(target);
        device_->SetViewport({0.0f, 0.0f, static_cast<float>(tw), static_cast<float>(th), 0.0f, 1.0f});
        device_->SetVertexShader(vs_);
        device_->SetPixelShader(pixelShader);
        device_->SetInputLayout(layout_);
        device_->SetConstantBuffer(Stage::Vertex, 0, constants_);
        device_->SetVertexBuffer(buffer, sizeof(Vertex));
        device_->SetTopology(Topology::TriangleStrip);
        device_->SetDepthStencilState(device_->CreateDepthStencilState({false, false}));
        // Without culling, the quad appears whichever way its two triangles wind.
        device_->SetRasterizerState(device_->CreateRasterizerState({Cull::None, true, false}));
        ASSERT_TRUE(device_->Draw(4, 0));
        device_->Destroy(buffer);
    }

    std::vector<uint8_t> Read(Handle target, int width, int height)
    {
        // The filler makes bytes that the read did not write stand out in the comparisons.
        std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4, 0x55);
        // A fatal assertion can only be used in a function returning void, so a failed read is
        // recorded here and the filler is returned.
        EXPECT_TRUE(device_->ReadBack(target, pixels.data(), width * 4));
        return pixels;
    }

    // Members are destroyed in reverse order, so the device goes before the window it draws on
    // unless a test resets them itself.
    std::unique_ptr<OffscreenWindow> window_;
    std::unique_ptr<IDevice> device_;
    Handle vs_ = 0;
    Handle textured_ = 0;
    Handle colour_ = 0;
    Handle layout_ = 0;
    Handle constants_ = 0;
};

TEST_F(GpuDeviceTest, ClearsAndReadsBackTargetsAndTheBackBuffer)
{
    // The fractions are whole steps of 1/255, so an 8-bit target should hold exactly 128 and 64.
    const float colour[4] = {1.0f, 128.0f / 255.0f, 0.0f, 64.0f / 255.0f};
    const Handle target = device_->CreateRenderTarget(5, 3, Format::RGBA8, 1);
    ASSERT_NE(target, 0u);
    device_->SetRenderTarget(target);
    ASSERT_TRUE(device_->ClearColour(colour));
    // The same clear is checked on a texture target and on handle 0, the back buffer, whose size
    // is that of the 64 x 64 window.
    for (Handle which : {target, Handle{0}}) {
        device_->SetRenderTarget(which);
        ASSERT_TRUE(device_->ClearColour(colour));
        const int width = which == 0 ? 64 : 5;
        const int height = which == 0 ? 64 : 3;
        const std::vector<uint8_t> pixels = Read(which, width, height);
        for (size_t i = 0; i < pixels.size(); i += 4) {
            ASSERT_EQ(pixels[i], 255);
            ASSERT_EQ(pixels[i + 1], 128);
            ASSERT_EQ(pixels[i + 2], 0);
            ASSERT_EQ(pixels[i + 3], 64);
        }
    }
}

TEST_F(GpuDeviceTest, PointSampledTextureReadsBackByteEqualWithRowsTopDown)
{
    constexpr int kWidth = 5;
    constexpr int kHeight = 3;
    std::vector<uint8_t> pixels(kWidth * kHeight * 4);
    for (size_t i = 0; i < pixels.size(); ++i) {
        // 37 is odd, so these 60 bytes all differ before the alpha values below are set. A swapped
        // row, column or channel therefore cannot go unnoticed.
        pixels[i] = static_cast<uint8_t>(i * 37 + 11);
    }
    for (int x = 0; x < kWidth; ++x) {
        pixels[static_cast<size_t>(x) * 4 + 3] = 255;  // row 0 opaque, the rest as it comes
    }
    const LevelData level{pixels.data(), kWidth * 4};
    const Handle texture = device_->CreateTexture(kWidth, kHeight, 1, &level);
    const Handle target = device_->CreateRenderTarget(kWidth, kHeight, Format::RGBA8, 1);
    ASSERT_NE(texture, 0u);
    ASSERT_NE(target, 0u);
    // Most rows are not opaque, so blending would mix them with the target and the bytes would no
    // longer be equal.
    device_->SetBlendState(0);
    device_->SetTexture(0, texture);
    // The quad covers the target one texel to a pixel, so each pixel centre falls on a texel
    // centre: the first is at u = 0.5 / 5 = 0.1. Point filtering then returns that texel unmixed.
    device_->SetSampler(0, device_->CreateSamplerState({Filter::Point, 16, true}));
    DrawQuad(target, kWidth, kHeight, 0.0f, 0.0f, kWidth, kHeight, textured_);
    EXPECT_EQ(Read(target, kWidth, kHeight), pixels);
}

TEST_F(GpuDeviceTest, MultisampledTargetResolvesEdgesToCoverage)
{
    ASSERT_TRUE(device_->SupportsSamples(Format::RGBA8, 4));
    const Handle target = device_->CreateRenderTarget(8, 8, Format::RGBA8, 4);
    ASSERT_NE(target, 0u);
    device_->SetRenderTarget(target);
    const float black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    ASSERT_TRUE(device_->ClearColour(black));
    device_->SetBlendState(0);
    // Half a pixel into column 4: with four samples that column resolves between black and white.
    DrawQuad(target, 8, 8, 0.0f, 0.0f, 4.5f, 8.0f, colour_);
    // The samples have to be combined into single pixels before the target is read.
    ASSERT_TRUE(device_->Resolve(target));
    const std::vector<uint8_t> pixels = Read(target, 8, 8);
    // Four bytes to a pixel with red first: red(4, 3) is byte (3 * 8 + 4) * 4 = 112.
    const auto red = [&](int x, int y) { return pixels[(static_cast<size_t>(y) * 8 + x) * 4]; };
    EXPECT_EQ(red(0, 3), 255);
    EXPECT_EQ(red(3, 3), 255);
    // The quad covers column 4 only from 4.0 to 4.5. Where the samples lie within a pixel is up to
    // the driver, so the test asks for something between the two colours and not for an exact
    // value.
    EXPECT_GT(red(4, 3), 0);
    EXPECT_LT(red(4, 3), 255);
    EXPECT_EQ(red(5, 3), 0);
}

TEST_F(GpuDeviceTest, BackFaceCullingKeepsTrianglesClockwiseOnTheScreen)
{
    const Handle target = device_->CreateRenderTarget(4, 4, Format::RGBA8, 1);
    ASSERT_NE(target, 0u);
    const float black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    for (bool clockwise : {true, false}) {
        device_->SetRenderTarget(target);
        ASSERT_TRUE(device_->ClearColour(black));
        // (0,0) -> (4,0) -> (0,4) runs clockwise on a screen whose y grows downward.
        Vertex triangle[3] = {{0, 0, 0.5f, 1, {255, 255, 255, 255}, 0, 0},
                              {4, 0, 0.5f, 1, {255, 255, 255, 255}, 0, 0},
                              {0, 4, 0.5f, 1, {255, 255, 255, 255}, 0, 0}};
        if (!clockwise) {
            // Swapping two corners reverses the winding but covers the same pixels, so only
            // culling can make the two passes differ.
            std::swap(triangle[1], triangle[2]);
        }
        const Handle buffer = device_->CreateBuffer(BufferKind::Vertex, sizeof(triangle), false, triangle);
        // This is the transform from DrawQuad worked out for a 4 x 4 target: 2 / 4 = 0.5.
        const float toScreen[4] = {0.5f, -0.5f, -1.0f, 1.0f};
        ASSERT_TRUE(device_->UpdateBuffer(constants_, toScreen, sizeof(toScreen)));
        device_->SetViewport({0.0f, 0.0f, 4.0f, 4.0f, 0.0f, 1.0f});
        device_->SetVertexShader(vs_);
        device_->SetPixelShader(colour_);
        device_->SetInputLayout(layout_);
        device_->SetConstantBuffer(Stage::Vertex, 0, constants_);
        device_->SetVertexBuffer(buffer, sizeof(Vertex));
        device_->SetTopology(Topology::TriangleList);
        device_->SetBlendState(0);
        device_->SetDepthStencilState(device_->CreateDepthStencilState({false, false}));
        device_->SetRasterizerState(device_->CreateRasterizerState({Cull::Back, true, false}));
        ASSERT_TRUE(device_->Draw(3, 0));
        device_->Destroy(buffer);
        // Byte 0 is the red of the top left pixel. Its centre (0.5, 0.5) lies inside the triangle,
        // so it is 255 if the triangle was drawn and keeps the cleared 0 if it was culled.
        EXPECT_EQ(Read(target, 4, 4)[0], clockwise ? 255 : 0) << clockwise;
    }
}

TEST_F(GpuDeviceTest, RefusesSizesOutsideTheContextBeforeCallingIt)
{
    const int most = device_->GetMaxTextureSize();
    ASSERT_GT(most, 0);
    std::vector<uint8_t> pixel(4, 0);
    const LevelData level{pixel.data(), 4};
    // The level data is valid for one texel, so the refusals below come from the sizes: zero, or
    // one more than the context's limit.
    EXPECT_EQ(device_->CreateTexture(0, 1, 1, &level), 0u);
    EXPECT_EQ(device_->CreateTexture(most + 1, 1, 1, &level), 0u);
    EXPECT_EQ(device_->CreateRenderTarget(1, 0, Format::RGBA8, 1), 0u);
    EXPECT_EQ(device_->CreateRenderTarget(1, most + 1, Format::RGBA8, 1), 0u);
    // A pitch shorter than a row would make the driver read past the caller's rows.
    std::vector<uint8_t> row(8, 0);
    // Two texels of four bytes need a pitch of at least 8.
    const LevelData shortPitch{row.data(), 4};
    EXPECT_EQ(device_->CreateTexture(2, 2, 1, &shortPitch), 0u);
}

TEST_F(GpuDeviceTest, DrawsThatWouldReadPastTheirBuffersAreRefused)
{
    const Vertex three[3] = {};
    const Handle vertices = device_->CreateBuffer(BufferKind::Vertex, sizeof(three), false, three);
    // Four 16-bit indices make 8 bytes; the limits tested below follow from that size.
    const uint16_t indices[4] = {0, 1, 2, 0};
    const Handle index = device_->CreateBuffer(BufferKind::Index, sizeof(indices), false, indices);
    device_->SetVertexShader(vs_);
    device_->SetPixelShader(colour_);
    device_->SetInputLayout(layout_);
    device_->SetConstantBuffer(Stage::Vertex, 0, constants_);
    device_->SetVertexBuffer(vertices, sizeof(Vertex));
    device_->SetIndexBuffer(index, false);
    device_->SetTopology(Topology::TriangleList);
    EXPECT_TRUE(device_->Draw(3, 0));
    // Three vertices starting at 1 would reach vertex 3, but the buffer ends with vertex 2.
    EXPECT_FALSE(device_->Draw(3, 1));
    // Added as 32-bit signed numbers, the two would wrap round to -2, which would pass a plain
    // comparison with the vertex count.
    EXPECT_FALSE(device_->Draw(0x7FFFFFFF, 0x7FFFFFFF));
    EXPECT_TRUE(device_->DrawIndexed(3, 1, 0));
    // Starting at 1, three indices end exactly at the fourth; starting at 2 they would need a
    // fifth.
    EXPECT_FALSE(device_->DrawIndexed(3, 2, 0));
    // Six indices are more than the buffer's four.
    EXPECT_FALSE(device_->DrawIndexedInstanced(6, 2, 0));
    // The same 8 bytes read as 32-bit indices hold only two, so even three from the start are too
    // many.
    device_->SetIndexBuffer(index, true);
    EXPECT_FALSE(device_->DrawIndexed(3, 0, 0));
}

TEST_F(GpuDeviceTest, ReadsBackFourByteFormatsOnly)
{
    const Handle wide = device_->CreateRenderTarget(2, 2, Format::RGBA16F, 1);
    ASSERT_NE(wide, 0u);
    // A row of two RGBA16F pixels takes 2 * 8 = 16 bytes, so buffer and pitch are large enough and
    // only the format can be the reason for the refusal. The filler shows that nothing was written
    // before it.
    std::vector<uint8_t> pixels(16 * 2, 0x55);
    EXPECT_FALSE(device_->ReadBack(wide, pixels.data(), 16));
    EXPECT_EQ(pixels, std::vector<uint8_t>(32, 0x55));
    const Handle plain = device_->CreateRenderTarget(2, 2, Format::RGBA8, 1);
    EXPECT_FALSE(device_->ReadBack(plain, pixels.data(), 4));  // pitch below a row
}

TEST_F(GpuDeviceTest, ForcedLossAndANewDeviceOnTheSameWindowDrawsAgain)
{
    EXPECT_FALSE(device_->IsLost());
    device_->ForceLoss();
    EXPECT_TRUE(device_->IsLost());
    // The old device is ended first. Assigning the new one directly would create it while the old
    // one still held the window.
    device_.reset();
    device_ = CreateOpenGlDevice({window_->Handle(), 64, 64, 1});
    ASSERT_NE(device_, nullptr);
    EXPECT_FALSE(device_->IsLost());
    const float green[4] = {0.0f, 1.0f, 0.0f, 1.0f};
    // The shaders and buffers made in SetUp belonged to the lost device, so the new one is tried
    // only with a clear of the back buffer, which needs none of them.
    device_->SetRenderTarget(0);
    ASSERT_TRUE(device_->ClearColour(green));
    const std::vector<uint8_t> pixels = Read(0, 64, 64);
    EXPECT_EQ(pixels[1], 255);
    EXPECT_TRUE(device_->Present());
}

TEST_F(GpuDeviceTest, ADeviceOutlivingItsWindowEndsCleanly)
{
    const Handle target = device_->CreateRenderTarget(4, 4, Format::RGBA8, 1);
    ASSERT_NE(target, 0u);
    // This reverses the usual order: the window goes first, and the device has to clean up without
    // it.
    window_.reset();
    device_.reset();
}

TEST(GpuDeviceWithoutWindowTest, AnUnknownWindowGivesNoDevice)
{
    // Neither zero nor an id that belongs to no window may give a device; both end in a null
    // pointer.
    EXPECT_EQ(CreateOpenGlDevice({0, 64, 64, 1}), nullptr);
    EXPECT_EQ(CreateOpenGlDevice({0xFFFFFF, 64, 64, 1}), nullptr);
}

TEST(ElementStrideTest, CodesCountTheirTableSizesAndUnknownCodesMakeNoStride)
{
    // The codes count 16, 4 and 8 bytes, the size of Vertex above.
    EXPECT_EQ(DeclarationStride({0, 4, 6}), 28);
    EXPECT_EQ(DeclarationStride({1, 6, 7}), 28);
    EXPECT_EQ(DeclarationStride({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}), 88);
    EXPECT_EQ(ElementStride(11), 16);
    // One unknown code makes the whole stride 0, not the 20 bytes of the two known codes before
    // it.
    EXPECT_EQ(DeclarationStride({0, 4, 12}), 0);
    EXPECT_EQ(DeclarationStride({-1}), 0);
}

TEST(RecordingDeviceTest, KeepsBufferBytesAndFallsBackToSupportedSamples)
{
    RecordingDeviceFactory factory;
    factory.script->sampleCounts = {2};
    // Eight samples are asked for, but the script allows only 2, so creation succeeds with 2
    // instead of failing.
    std::unique_ptr<IDevice> device = factory.Create({1, 32, 16, 8});
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->GetSampleCount(), 2);
    // The script points to the live device without owning it, and the pointer is cleared when the
    // device is destroyed, as the last check shows.
    auto* recording = factory.script->current;
    ASSERT_EQ(recording, device.get());
    const Handle buffer = device->CreateBuffer(BufferKind::Vertex, 4, true, nullptr);
    auto* bytes = static_cast<uint8_t*>(device->MapBuffer(buffer));
    ASSERT_NE(bytes, nullptr);
    std::memcpy(bytes, "\x01\x02\x03\x04", 4);
    // The bytes are written through the mapped pointer and looked at only after unmapping, when
    // the recording has to show all four.
    EXPECT_TRUE(device->UnmapBuffer(buffer));
    EXPECT_EQ(*recording->Contents(buffer), (std::vector<uint8_t>{1, 2, 3, 4}));
    device.reset();
    EXPECT_EQ(factory.script->current, nullptr);
}

}  // namespace
