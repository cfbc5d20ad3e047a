/*
 * Checks the graph engine on a real OpenGL device by drawing into small render targets and
 * comparing the bytes read back with values worked out on the CPU. The fixture opens a 64 by 64
 * engine with its own shader source for each test, and DrawQuad supplies the textured geometry.
 * Drawing tests follow one order: begin the scene, begin the target, clear, choose shader and
 * blend mode, draw, end the target, then read back. Further tests cover multisampling, a plugin's
 * frame rendered to a surface, and recovery from a forced device loss.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include "graphics/graph_engine.h"
#include "graphics/software_surface.h"
#include "platform/gpu/gl_device.h"
#include "support/gpu_engine_fixture.h"

namespace {

// The engine's transformed vertex shader, and for every pixel key the textured colour with the texture's
// alpha, which is all the blend tests need.
class BlendShaderSource final : public graphengined3d11::IShaderSource {
public:
    bool Load(int set, int id, std::string& text) override
    {
        // Only set 1 is answered. A request for another set fails here instead of receiving a text
        // meant for a different stage.
        if (set != 1) {
            return false;
        }
        if (id == 32) {
            return builtIn_->Load(set, id, text);
        }
        // The shader ignores vColour, so what reaches the blender is exactly the texel. The
        // expected values can therefore be computed from the picture's bytes alone.
        text = R"(#version 330 core
uniform sampler2D Texture0;
in vec4 vColour;
in vec2 vTexCoord;
layout(location = 0) out vec4 Target;
void main() { Target = texture(Texture0, vTexCoord); }
)";
        return true;
    }

private:
    std::shared_ptr<graphengined3d11::IShaderSource> builtIn_ = graphengined3d11::CreateBuiltInShaderSource();
};

struct Vertex {
    float x, y, z, w;
    uint8_t rgba[4];
    float u, v;
};

common::CInterfacePtr<ISurface> Surface(int width, int height)
{
    // The checks here are EXPECT, because an ASSERT can only stand in a function that returns
    // void.
    auto* surface = new surfacefactory::CSurface();
    EXPECT_TRUE(surface->Create(width, height, surfacefactory::SurfaceKind::ColourAndAlpha));
    return common::CInterfacePtr<ISurface>(surface);
}

class GpuGraphEngineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        graphengined3d11::EngineServices services{
            std::shared_ptr<platform::gpu::IDeviceFactory>(platform::gpu::CreateOpenGlDeviceFactory()),
            std::make_shared<BlendShaderSource>()};
        VEYRA_NEED_GPU(gpu_.Open(64, 64, 0, false, services));
        // A borrowed pointer: gpu_ owns the engine, so engine_ must not be used once TearDown has
        // closed it.
        engine_ = gpu_.Engine();
    }
    void TearDown() override { gpu_.Close(); }

    // Draws a textured quad over the whole view into the current target.
    void DrawQuad(ITexture* texture)
    {
        common::CInterfacePtr<IVertexBuffer> quad(engine_->CreateVertexBuffer());
        // Strip order is top left, top right, bottom left, bottom right. The corners run to 64,
        // the size of the view opened in SetUp, and not to the size of the target being drawn
        // into.
        const Vertex vertices[4] = {{0, 0, 0.5f, 1, {255, 255, 255, 255}, 0, 0},
                                    {64, 0, 0.5f, 1, {255, 255, 255, 255}, 1, 0},
                                    {0, 64, 0.5f, 1, {255, 255, 255, 255}, 0, 1},
                                    {64, 64, 0.5f, 1, {255, 255, 255, 255}, 1, 1}};
        // Three codes for the three parts of Vertex: position, colour and texture coordinates.
        // Changing the struct means changing this list with it.
        const int codes[] = {0, 4, 6};
        ASSERT_TRUE(quad->CreateImmutable(4, codes, 3, vertices));
        ASSERT_TRUE(texture->Bind(0, 0, 0, 1));
        ASSERT_TRUE(quad->Bind());
        ASSERT_TRUE(quad->DrawTriangleStrip());
    }

    testsupport::GpuEngine gpu_;
    graphengined3d11::CGraphEngine* engine_ = nullptr;
};

TEST_F(GpuGraphEngineTest, BlendModesMatchTheirFormulas)
{
    const float src[4] = {200.0f / 255, 100.0f / 255, 40.0f / 255, 96.0f / 255};
    const float dst[4] = {60.0f / 255, 180.0f / 255, 250.0f / 255, 1.0f};
    // Computes one channel in floats and rounds it to a byte. Red in mode 1: 200 * 96/255 + 60 *
    // 159/255 = 112.7, so 113. The clamp stands for the target's saturation: red in mode 2 is 200
    // + 60 = 260 and becomes 255.
    const auto expected = [&](int mode, int c) {
        const float s = src[c];
        const float d = dst[c];
        const float a = src[3];
        float r = 0.0f;
        if (c == 3) {
            r = s;  // alpha: source one, destination zero
        } else {
            switch (mode) {
                case 0:
                    r = s;
                    break;
                case 1:
                    r = s * a + d * (1 - a);
                    break;
                case 2:
                    r = s + d;
                    break;
                case 3:
                    r = s * a + d;
                    break;
                case 4:
                    r = s * (1 - d) + d;
                    break;
                case 5:
                    r = d * s;
                    break;
                case 6:
                    r = s * (1 - a);
                    break;
            }
        }
        return static_cast<int>(std::lround(std::clamp(r, 0.0f, 1.0f) * 255.0f));
    };
    common::CInterfacePtr<ISurface> picture = Surface(4, 4);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) {
            uint8_t* p = picture->GetPixelAddress(x, y);
            for (int c = 0; c < 4; ++c) {
                // Every texel is the same colour, so neither filtering nor the sampling position
                // can influence the result.
                p[c] = static_cast<uint8_t>(std::lround(src[c] * 255.0f));
            }
        }
    }
    common::CInterfacePtr<ITexture> texture(engine_->CreateTexture());
    ASSERT_TRUE(texture->CreateFromSurface(picture.Get(), false));
    common::CInterfacePtr<IRenderTexture> target(engine_->CreateRenderTarget());
    ASSERT_TRUE(target->Create(4, 4, 1, 1, 0, 1));
    for (int mode = 0; mode <= 6; ++mode) {
        ASSERT_TRUE(engine_->BeginScene());
        ASSERT_TRUE(target->BeginRender());
        // The clear colour is dst written as 0xAARRGGBB: 3C, B4 and FA are 60, 180 and 250, with
        // alpha 255. The two must be changed together. Clearing in each pass keeps one mode's
        // result from becoming the next one's destination.
        ASSERT_TRUE(engine_->Clear(0xFF3CB4FAu));
        ASSERT_TRUE(engine_->SetTransformedShader(true, false, false, true, false, 0xFFFFFFFFu));
        ASSERT_TRUE(engine_->SetBlendMode(mode));
        DrawQuad(texture.Get());
        ASSERT_TRUE(target->EndRender());
        ASSERT_TRUE(engine_->EndScene());
        common::CInterfacePtr<ISurface> result = Surface(4, 4);
        ASSERT_TRUE(target->ReadBack(result.Get()));
        const uint8_t* pixel = result->GetPixelAddress(2, 1);
        for (int c = 0; c < 4; ++c) {
            // A difference of 1 is accepted because the GPU may round a blended value to the
            // neighbouring byte.
            EXPECT_NEAR(pixel[c], expected(mode, c), 1) << "mode " << mode << " channel " << c;
        }
    }
}

TEST_F(GpuGraphEngineTest, MultisampledTargetResolvesWhenRenderingEnds)
{
    common::CInterfacePtr<IRenderTexture> target(engine_->CreateRenderTarget());
    ASSERT_TRUE(target->Create(8, 8, 1, 1, 2, 1));
    // Without more than one sample there would be nothing to resolve, and the test would pass
    // without exercising that step.
    ASSERT_GT(static_cast<graphengined3d11::CRenderTarget*>(target.Get())->GetSamples(), 1);
    ASSERT_TRUE(engine_->BeginScene());
    ASSERT_TRUE(target->BeginRender());
    ASSERT_TRUE(engine_->Clear(0xFF00FF00u));
    ASSERT_TRUE(target->EndRender());
    common::CInterfacePtr<ISurface> result = Surface(8, 8);
    ASSERT_TRUE(target->ReadBack(result.Get()));
    const uint8_t green[4] = {0, 255, 0, 255};
    // The last pixel of the last row is read, so a resolve covering only part of the target would
    // be noticed.
    EXPECT_EQ(std::memcmp(result->GetPixelAddress(7, 7), green, 4), 0);
}

// Fills each frame with one colour and takes itself off the engine's list when ended. The test
// keeps it on the stack, so the reference count notification does nothing and must not delete the
// object.
class ClearingPlugin final : public common::NotifyRefCounter<IGraphPlugin> {
public:
    explicit ClearingPlugin(IGraphEngine* engine) : engine_(engine) {}
    bool Prepare() override { return true; }
    bool Draw() override { return engine_->Clear(colour); }
    bool End() override { return engine_->RemovePlugin(this); }
    bool WantsFrame() override { return true; }
    void OnCountChanged(int32_t) override {}
    uint32_t colour = 0xFF204060u;

private:
    IGraphEngine* engine_;
};

TEST_F(GpuGraphEngineTest, RenderToSurfaceOnOnePixelGivesTheFrameWithoutPresenting)
{
    ClearingPlugin plugin(engine_);
    ASSERT_TRUE(engine_->AddPlugin(&plugin));
    common::CInterfacePtr<ISurface> surface = Surface(1, 1);
    ASSERT_TRUE(engine_->RenderToSurface(surface.Get()));
    const uint8_t expected[4] = {0x20, 0x40, 0x60, 0xFF};
    EXPECT_EQ(std::memcmp(surface->GetPixelAddress(0, 0), expected, 4), 0);
    // Ends the plugin while it still exists: its End calls RemovePlugin, so the engine does not
    // keep a pointer to a local object that is about to go out of scope.
    engine_->EndPlugins();
}

TEST_F(GpuGraphEngineTest, ForcedLossRestoresTexturesAndDrawsAgain)
{
    common::CInterfacePtr<ISurface> picture = Surface(2, 2);
    for (int i = 0; i < 4; ++i) {
        uint8_t* p = picture->GetPixelAddress(i % 2, i / 2);
        p[0] = 10;
        p[1] = 200;
        p[2] = 30;
        p[3] = 255;
    }
    common::CInterfacePtr<ITexture> texture(engine_->CreateTexture());
    ASSERT_TRUE(texture->CreateFromSurface(picture.Get(), false));
    engine_->Device()->ForceLoss();
    ASSERT_TRUE(engine_->IsDeviceLost());
    ASSERT_TRUE(engine_->ReleaseDeviceObjects());
    // The texture object survives the release but loses its device side. After the restore it must
    // be created again without the test handing over the picture a second time, and the draw below
    // shows that its pixels came back too.
    EXPECT_FALSE(texture->IsCreated());
    ASSERT_TRUE(engine_->RestoreDeviceObjects());
    EXPECT_FALSE(engine_->IsDeviceLost());
    ASSERT_TRUE(texture->IsCreated());

    common::CInterfacePtr<IRenderTexture> target(engine_->CreateRenderTarget());
    ASSERT_TRUE(target->Create(4, 4, 1, 1, 0, 1));
    ASSERT_TRUE(engine_->BeginScene());
    ASSERT_TRUE(target->BeginRender());
    ASSERT_TRUE(engine_->Clear(0xFF000000u));
    ASSERT_TRUE(engine_->SetTransformedShader(true, false, false, false, false, 0xFFFFFFFFu));
    DrawQuad(texture.Get());
    ASSERT_TRUE(target->EndRender());
    common::CInterfacePtr<ISurface> result = Surface(4, 4);
    ASSERT_TRUE(target->ReadBack(result.Get()));
    const uint8_t expected[4] = {10, 200, 30, 255};
    EXPECT_EQ(std::memcmp(result->GetPixelAddress(3, 0), expected, 4), 0);
    EXPECT_TRUE(engine_->Present());
}

}  // namespace
