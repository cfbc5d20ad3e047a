// The mesh renderer's GPU tests on a real OpenGL context: a square target, the quad of the mesh declaration
// with its indices, the screen quad of the filter passes, and the devices of a smaller GPU when asked.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "graphics/graph_engine.h"
#include "graphics/software_surface.h"
#include "graphics/surface_factory.h"
#include "graphics/transition_type.h"
#include "support/gpu_engine_fixture.h"

namespace meshtest {

// The OpenGL devices with a smaller constant block limit than the context's own, as a smaller GPU reports it.
class CLimitedDevices final : public platform::gpu::IDeviceFactory {
public:
    CLimitedDevices(std::shared_ptr<platform::gpu::IDeviceFactory> devices, int blockLimit)
        : devices_(std::move(devices)), blockLimit_(blockLimit)
    {
    }
    std::unique_ptr<platform::gpu::IDevice> Create(const platform::gpu::DeviceDesc& desc) override
    {
        platform::gpu::DeviceDesc limited = desc;
        limited.maxConstantBufferSize = blockLimit_;
        return devices_->Create(limited);
    }

private:
    std::shared_ptr<platform::gpu::IDeviceFactory> devices_;
    int blockLimit_;
};

// Pixels as the tests write and read them: RGBA bytes, rows top to bottom.
struct SPixels {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;
    SPixels(int w, int h) : width(w), height(h), rgba(static_cast<size_t>(w) * h * 4, 0) {}
    uint8_t* At(int x, int y) { return rgba.data() + (static_cast<size_t>(y) * width + x) * 4; }
    const uint8_t* At(int x, int y) const { return rgba.data() + (static_cast<size_t>(y) * width + x) * 4; }
};

// A surface of the process-wide factory holding the picture's rows.
inline common::CInterfacePtr<ISurface> SurfaceOf(const SPixels& image)
{
    auto* surface = new surfacefactory::CSurface();
    EXPECT_TRUE(surface->Create(image.width, image.height, surfacefactory::SurfaceKind::ColourAndAlpha));
    for (int y = 0; y < image.height; ++y) {
        std::memcpy(surface->GetPixelAddress(0, y), image.At(0, y), static_cast<size_t>(image.width) * 4);
    }
    return common::CInterfacePtr<ISurface>(surface);
}

class GpuMeshFixture : public ::testing::Test {
protected:
    // Opens the engine on a `size` square; `blockLimit` above 0: the device reports that constant block size.
    void StartMeshEngine(int size, bool development, int blockLimit)
    {
        StopEngine();
        graphengined3d11::EngineServices services = graphengined3d11::DefaultEngineServices();
        if (blockLimit > 0) {
            services.devices = std::make_shared<CLimitedDevices>(services.devices, blockLimit);
        }
        VEYRA_NEED_GPU(gpu_.Open(size, size, 0, development, services));
        engine_ = gpu_.Engine();
        target_.Reset(engine_->CreateRenderTarget());
        ASSERT_TRUE(target_->Create(size, size, 1, 1, 0, 1));
        mesh_.Reset(engine_->CreateVertexBuffer());
        const int declaration[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
        ASSERT_TRUE(mesh_->CreateDynamic(4, declaration, 10, 0));
        indices_.Reset(engine_->CreateIndexBuffer());
        const uint16_t quad[] = {0, 1, 2, 2, 1, 3};
        ASSERT_TRUE(indices_->CreateImmutable(6, false, quad));
        screenQuad_.Reset(engine_->CreateVertexBuffer());
        const int filter[] = {0, 4, 6};
        ASSERT_TRUE(screenQuad_->CreateDynamic(4, filter, 3, 0));
        auto* v = static_cast<viewtrans::STransformedVertex*>(screenQuad_->Lock());
        ASSERT_NE(v, nullptr);
        viewtrans::WriteQuadStrip(v, 0, 0, size, size, 0xFFFFFFFFu);
        ASSERT_TRUE(screenQuad_->Unlock());
    }
    void StopEngine()
    {
        textures_.clear();
        target_.Reset();
        mesh_.Reset();
        indices_.Reset();
        screenQuad_.Reset();
        engine_ = nullptr;
        gpu_.Close();
    }

    common::CInterfacePtr<ITexture> Texture(const SPixels& image)
    {
        common::CInterfacePtr<ITexture> texture(engine_->CreateTexture());
        auto surface = SurfaceOf(image);
        EXPECT_TRUE(texture->CreateFromSurface(surface.Get(), false));
        return texture;
    }

    // What `target` shows, into the picture of its size.
    void ReadInto(IRenderTexture* target, SPixels& image)
    {
        auto surface = SurfaceOf(image);
        EXPECT_TRUE(target->ReadBack(surface.Get()));
        for (int y = 0; y < image.height; ++y) {
            std::memcpy(image.At(0, y), surface->GetPixelAddress(0, y), static_cast<size_t>(image.width) * 4);
        }
    }

    testsupport::GpuEngine gpu_;
    graphengined3d11::CGraphEngine* engine_ = nullptr;
    common::CInterfacePtr<IRenderTexture> target_;
    common::CInterfacePtr<IVertexBuffer> mesh_;
    common::CInterfacePtr<IIndexBuffer> indices_;
    common::CInterfacePtr<IVertexBuffer> screenQuad_;
    std::vector<common::CInterfacePtr<ITexture>> textures_;
};

}  // namespace meshtest
