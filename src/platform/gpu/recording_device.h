// A GPU device that draws nothing: it logs every call and keeps what was written into buffers, for tests of
// the rules above the device (state caches, resource lists, device loss) without a GPU.
#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/gpu/gpu_device.h"

namespace platform::gpu {

class RecordingDevice final : public IDevice {
public:
    // What the test sets before the engine makes the device, and reads afterwards.
    struct Script {
        int maxTextureSize = 4096;
        // Sample counts above 1 that render targets and the back buffer may have.
        std::set<int> sampleCounts = {2, 4};
        // Creation of these kinds ("texture", "target", "buffer", "vertex shader", "pixel shader", "layout",
        // "blend", "sampler", "depth", "rasterizer") answers 0.
        std::set<std::string> refuse;
        bool lost = false;
        bool minimized = false;
        // Shaders whose source holds this text fail to compile (never when empty), leaving `shaderLog` as
        // the compiler's message.
        std::string refuseShaderContaining;
        std::string shaderLog = "0:1(1): error: refused by the test";
        int maxConstantBufferSize = 65536;
        // Every draw call appends the bytes this buffer holds at that moment (nothing when 0).
        Handle watchedBuffer = 0;
        std::vector<std::vector<uint8_t>> watchedAtDraws;
        // Every shader source handed to the device, in order.
        std::vector<std::string> shaderSources;
        // The device alive now (the last made), null before the first and after it is destroyed.
        RecordingDevice* current = nullptr;
    };

    RecordingDevice(const DeviceDesc& desc, std::shared_ptr<Script> script,
                    std::shared_ptr<std::vector<std::string>> log);
    ~RecordingDevice() override;

    int GetMaxTextureSize() override { return script_->maxTextureSize; }
    int GetBackBufferWidth() override { return desc_.width; }
    int GetBackBufferHeight() override { return desc_.height; }
    int GetSampleCount() override { return samples_; }
    bool SupportsSamples(Format format, int samples) override;
    bool IsLost() override { return script_->lost; }
    void ForceLoss() override { script_->lost = true; }
    bool IsWindowMinimized() override { return script_->minimized; }

    Handle CreateTexture(int width, int height, int levels, const LevelData* data) override;
    Handle CreateRenderTarget(int width, int height, Format format, int samples) override;
    Handle CreateBuffer(BufferKind kind, int size, bool dynamic, const void* data) override;
    void* MapBuffer(Handle buffer) override;
    bool UnmapBuffer(Handle buffer) override;
    bool UpdateBuffer(Handle buffer, const void* data, int size) override;
    Handle CreateVertexShader(const std::string& source) override;
    Handle CreatePixelShader(const std::string& source) override;
    std::string GetLastShaderLog() override { return lastShaderLog_; }
    int GetMaxConstantBufferSize() override { return script_->maxConstantBufferSize; }
    Handle CreateInputLayout(const std::vector<int>& codes, Handle vertexShader) override;
    Handle CreateBlendState(const BlendDesc& desc) override;
    Handle CreateSamplerState(const SamplerDesc& desc) override;
    Handle CreateDepthStencilState(const DepthStencilDesc& desc) override;
    Handle CreateRasterizerState(const RasterizerDesc& desc) override;
    void Destroy(Handle object) override;

    void SetRenderTarget(Handle target) override;
    Handle GetRenderTarget() override { return target_; }
    void SetViewport(const Viewport& viewport) override;
    Viewport GetViewport() override { return viewport_; }
    void SetBlendState(Handle state) override;
    void SetDepthStencilState(Handle state) override;
    void SetRasterizerState(Handle state) override;
    void SetSampler(int stage, Handle sampler) override;
    void SetTexture(int stage, Handle texture) override;
    void SetVertexShader(Handle shader) override;
    void SetPixelShader(Handle shader) override;
    void SetInputLayout(Handle layout) override;
    void SetVertexBuffer(Handle buffer, int stride) override;
    void SetIndexBuffer(Handle buffer, bool bits32) override;
    void SetConstantBuffer(Stage stage, int slot, Handle buffer) override;
    void SetTopology(Topology topology) override;

    bool Draw(int vertexCount, int startVertex) override;
    bool DrawIndexed(int indexCount, int startIndex, int baseVertex) override;
    bool DrawIndexedInstanced(int indexCount, int instanceCount, int startIndex) override;
    bool ClearColour(const float rgba[4]) override;
    bool ClearDepth(float depth) override;
    bool Resolve(Handle target) override;
    bool ReadBack(Handle target, uint8_t* pixels, int pitch) override;
    bool Present() override;

    // What a handle was made as, for the tests' questions ("blend", "texture", ...); empty when unknown.
    std::string KindOf(Handle object) const;
    const BlendDesc* Blend(Handle state) const;
    const SamplerDesc* Sampler(Handle state) const;
    const RasterizerDesc* Rasterizer(Handle state) const;
    // The bytes a buffer holds now (immutable data, the last unmap, the last update).
    const std::vector<uint8_t>* Contents(Handle buffer) const;
    // Levels, width, height and samples of a texture or target.
    struct Image {
        int width = 0;
        int height = 0;
        int levels = 0;
        int samples = 1;
        Format format = Format::RGBA8;
        // Level pixels, tightly packed, as given (textures only).
        std::vector<std::vector<uint8_t>> pixels;
        // A target's last clear colour, as bytes.
        uint8_t clear[4] = {0, 0, 0, 0};
    };
    const Image* ImageOf(Handle object) const;
    Handle BoundBlend() const { return blend_; }
    Handle BoundRasterizer() const { return rasterizer_; }
    Handle BoundDepth() const { return depth_; }
    Handle BoundTexture(int stage) const { return textures_[stage]; }
    Handle BoundSampler(int stage) const { return samplers_[stage]; }
    size_t LiveObjects() const { return objects_.size(); }
    // Objects of one kind ("texture", "buffer", ...) made and not yet destroyed.
    size_t LiveObjects(const std::string& kind) const;

private:
    Handle Add(const std::string& kind);
    void Log(std::string line);
    bool Refused(const std::string& kind) const { return script_->refuse.count(kind) != 0; }
    bool CompileRefused(const std::string& source);
    void Watch();

    DeviceDesc desc_;
    std::shared_ptr<Script> script_;
    std::shared_ptr<std::vector<std::string>> log_;
    int samples_ = 1;
    std::string lastShaderLog_;
    Handle next_ = 1;
    std::map<Handle, std::string> objects_;
    std::map<Handle, BlendDesc> blends_;
    std::map<Handle, SamplerDesc> samplerDescs_;
    std::map<Handle, RasterizerDesc> rasterizers_;
    std::map<Handle, std::vector<uint8_t>> contents_;
    std::map<Handle, std::vector<uint8_t>> mapped_;
    std::map<Handle, bool> dynamic_;
    std::map<Handle, Image> images_;
    Handle target_ = 0;
    Viewport viewport_;
    Handle blend_ = 0;
    Handle rasterizer_ = 0;
    Handle depth_ = 0;
    Handle textures_[kTextureStages] = {};
    Handle samplers_[kTextureStages] = {};
};

// Makes recording devices that share one script and one log, so a test can watch devices the engine makes
// and remakes after a loss.
class RecordingDeviceFactory final : public IDeviceFactory {
public:
    RecordingDeviceFactory();
    std::unique_ptr<IDevice> Create(const DeviceDesc& desc) override;

    std::shared_ptr<RecordingDevice::Script> script;
    std::shared_ptr<std::vector<std::string>> log;
    int made = 0;
    // When false, Create answers null.
    bool available = true;
};

}  // namespace platform::gpu
