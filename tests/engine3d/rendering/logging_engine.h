// The graph engine over the recording device, seen through a wrapper that writes the calls the 3-D
// renderer's passes are made of into one log (targets and viewports by number) and answers the capability
// queries as a test sets them. Test draw instances write into the same log, so a frame reads as a list.
#pragma once

#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "base/interface.h"
#include "graphics/engine_fixture.h"

namespace renderingtest {

// What the device can do, in the engine's query slots; the defaults are the real engine's answers.
struct SCapabilities {
    // The kinds for which QueryCapability33 answers true; a test removes one to make the engine
    // lack it.
    std::set<int> formats = {2, 3, 4};
    // Answers QueryCapability35 whatever kind it is asked about.
    bool targetFormat = true;
    // Answers QueryCapability36, while level3 below answers CanResample.
    bool level2 = true;
    bool level3 = true;
    bool anisotropy = true;
    int maxAnisotropy = 16;
    bool shadowMaps = true;
    bool softFog = true;
    bool depthBlur = true;
    bool postFilter = true;
    bool instancing = true;
    // Handed out by GetAntialiasLevel.
    int backBufferFormat = 0;
};

using SharedLog = std::shared_ptr<std::vector<std::string>>;

// A render target that forwards to a real one and logs the calls a pass is made of: create, begin,
// end, bind and unbind. Entries are written before the call is passed on, so a call that fails is
// in the log too. Queries, CreateFromSurface, ReleaseTexture and ReadBack leave no entry.
class CLoggingTarget final : public common::SuicideRefCounter<IRenderTexture> {
public:
    // Takes over the caller's reference to the real target without adding one; the destructor
    // gives it back. The real target must therefore not be null, nor be released by the caller as
    // well.
    CLoggingTarget(IRenderTexture* real, SharedLog log, int number)
        : real_(real), log_(std::move(log)), number_(number)
    {
    }
    ~CLoggingTarget() override { real_->Release(); }

    std::string Name() const { return "T" + std::to_string(number_); }
    bool CreateFromSurface(ISurface* surface, bool mipMaps) override
    {
        return real_->CreateFromSurface(surface, mipMaps);
    }
    void ReleaseTexture() override { real_->ReleaseTexture(); }
    bool IsCreated() override { return real_->IsCreated(); }
    bool HasPixels() override { return real_->HasPixels(); }
    bool HasAlpha() override { return real_->HasAlpha(); }
    int GetWidth() override { return real_->GetWidth(); }
    int GetHeight() override { return real_->GetHeight(); }
    int GetImageWidth() override { return real_->GetImageWidth(); }
    int GetImageHeight() override { return real_->GetImageHeight(); }
    // Target 1 bound to stage 0 with filter 2 and clamp 1 reads "Bind T1 @0 f2 c1". The unused
    // argument is passed on but not logged.
    bool Bind(int stage, int filter, int unused, int clamp) override
    {
        log_->push_back("Bind " + Name() + " @" + std::to_string(stage) + " f" + std::to_string(filter) +
                        " c" + std::to_string(clamp));
        return real_->Bind(stage, filter, unused, clamp);
    }
    // A 32x32 target with kind 1, format 0 and flag 1 reads "Create T1 32x32 k1 m0 f1". The level
    // count is passed on but left out of the entry, so a test cannot check it from the log.
    bool Create(int width, int height, int levels, int kind, int format, int flag) override
    {
        log_->push_back("Create " + Name() + " " + std::to_string(width) + "x" + std::to_string(height) +
                        " k" + std::to_string(kind) + " m" + std::to_string(format) + " f" +
                        std::to_string(flag));
        // The refusal is tested first, so a refused target never reaches the real Create, though
        // the attempt has already been logged.
        return !refuse && real_->Create(width, height, levels, kind, format, flag);
    }
    bool BeginRender() override
    {
        log_->push_back("Begin " + Name());
        return real_->BeginRender();
    }
    bool EndRender() override
    {
        log_->push_back("End " + Name());
        return real_->EndRender();
    }
    // The entry names the stage alone, not the target through which the call was made.
    bool UnbindStage(int stage) override
    {
        log_->push_back("Unbind @" + std::to_string(stage));
        return real_->UnbindStage(stage);
    }
    bool ReadBack(ISurface* surface) override { return real_->ReadBack(surface); }

    // Copied from the engine's refuseTargets when the target is made; changing the engine's flag
    // later does not affect this target.
    bool refuse = false;

private:
    IRenderTexture* real_;
    SharedLog log_;
    int number_;
};

// A viewport that logs when it is applied or restored. Changes through Set are silent and show up
// in the entry of the next Apply.
class CLoggingViewport final : public common::SuicideRefCounter<IViewport> {
public:
    // Takes over the reference to the real viewport, as the target wrapper does. refuseApply is a
    // pointer and must stay valid for as long as Apply may be called.
    CLoggingViewport(IViewport* real, SharedLog log, const bool* refuseApply)
        : real_(real), log_(std::move(log)), refuseApply_(refuseApply)
    {
    }
    ~CLoggingViewport() override { real_->Release(); }

    bool Apply() override
    {
        // Reads the rectangle back from the real viewport, giving for example "Viewport 0 0
        // 640x480". The depth range is not part of the entry.
        log_->push_back("Viewport " + std::to_string(GetX()) + " " + std::to_string(GetY()) + " " +
                        std::to_string(GetWidth()) + "x" + std::to_string(GetHeight()));
        // The flag is looked up on each call, so a test can start or stop refusing after the
        // viewport was made. A refused Apply is logged but leaves the real viewport unapplied.
        return !*refuseApply_ && real_->Apply();
    }
    bool Restore() override
    {
        log_->push_back("Viewport restore");
        return real_->Restore();
    }
    int GetX() override { return real_->GetX(); }
    int GetY() override { return real_->GetY(); }
    int GetWidth() override { return real_->GetWidth(); }
    int GetHeight() override { return real_->GetHeight(); }
    float GetMinDepth() override { return real_->GetMinDepth(); }
    float GetMaxDepth() override { return real_->GetMaxDepth(); }
    void Set(int x, int y, int width, int height, float minDepth, float maxDepth) override
    {
        real_->Set(x, y, width, height, minDepth, maxDepth);
    }

private:
    IViewport* real_;
    SharedLog log_;
    // Points at the engine wrapper's refuseViewportApply and is not owned.
    const bool* refuseApply_;
};

// Stands in for the real engine: it logs the pass-level calls, answers capability queries from
// caps and forwards the others. Targets and viewports come back wrapped, so that their calls land
// in the same log in the order they happen.
class CLoggingEngine final : public common::NotifyRefCounter<IGraphEngine> {
public:
    // Borrows the real engine: no reference is added here and none is released, so the real engine
    // must outlive the wrapper.
    CLoggingEngine(IGraphEngine* real, SharedLog log) : real_(real), log_(std::move(log)) {}
    // Changes of the reference count have no effect; the fixture's unique_ptr decides how long the
    // wrapper lives.
    void OnCountChanged(int32_t) override {}

    // Every target made from now on refuses to be created.
    bool refuseTargets = false;
    // Read on every query, so a change takes effect from the next question on.
    SCapabilities caps;
    bool deviceReady = true;
    // Makes CreateViewport return null, whereas refuseViewportApply below hands out viewports
    // whose Apply fails.
    bool refuseViewports = false;
    bool refuseViewportApply = false;
    // The number of the newest target; it does not go down when a target is released, so log names
    // are not reused.
    int targetCount = 0;

    void ReleaseDevice() override { real_->ReleaseDevice(); }
    bool Initialize() override { return real_->Initialize(); }
    // The flag can make a ready device look unready, but cannot make an unready one look ready.
    bool IsDeviceReady() override { return deviceReady && real_->IsDeviceReady(); }
    bool SetBackBufferSize(int w, int h) override { return real_->SetBackBufferSize(w, h); }
    bool IsDeviceLost() override { return real_->IsDeviceLost(); }
    bool ReleaseDeviceObjects() override { return real_->ReleaseDeviceObjects(); }
    bool RestoreDeviceObjects() override { return real_->RestoreDeviceObjects(); }
    void SetViewSize(int w, int h) override { real_->SetViewSize(w, h); }
    int GetViewWidth() override { return real_->GetViewWidth(); }
    int GetViewHeight() override { return real_->GetViewHeight(); }
    int GetBackBufferWidth() override { return real_->GetBackBufferWidth(); }
    int GetBackBufferHeight() override { return real_->GetBackBufferHeight(); }
    bool AddPlugin(IGraphPlugin* p) override { return real_->AddPlugin(p); }
    bool RemovePlugin(IGraphPlugin* p) override { return real_->RemovePlugin(p); }
    bool WantsFrame() override { return real_->WantsFrame(); }
    void EndPlugins() override { real_->EndPlugins(); }
    void ClearPlugins() override { real_->ClearPlugins(); }
    IIndexBuffer* CreateIndexBuffer() override { return real_->CreateIndexBuffer(); }
    IRenderTexture* CreateRenderTarget() override
    {
        // The count is raised first, so the first target is T1. A refusing target is still handed
        // out and numbered; its failure comes with Create.
        auto* target = new CLoggingTarget(real_->CreateRenderTarget(), log_, ++targetCount);
        target->refuse = refuseTargets;
        return target;
    }
    // Textures and buffers are handed out unwrapped, so calls made on them leave no entry here.
    ITexture* CreateTexture() override { return real_->CreateTexture(); }
    IVertexBuffer* CreateVertexBuffer() override { return real_->CreateVertexBuffer(); }
    IViewport* CreateViewport() override
    {
        // Tested before the real engine is asked, so a refusal creates nothing that would have to
        // be released.
        if (refuseViewports) {
            return nullptr;
        }
        return new CLoggingViewport(real_->CreateViewport(), log_, &refuseViewportApply);
    }
    ITexture* GetCachedTexture(ISurface* s, bool m) override { return real_->GetCachedTexture(s, m); }
    // Not logged. The "Clear" entries come from ClearTargetAndDepth, so a search for them does not
    // find this call.
    bool Clear(uint32_t c) override { return real_->Clear(c); }
    // The colour is written as eight hex digits with leading zeros, so 0xFF000040 reads "Clear
    // ff000040" and 0 reads "Clear 00000000".
    bool ClearTargetAndDepth(uint32_t colour, int unused) override
    {
        char text[32];
        std::snprintf(text, sizeof text, "Clear %08x", colour);
        log_->push_back(text);
        return real_->ClearTargetAndDepth(colour, unused);
    }
    bool Prepare() override { return real_->Prepare(); }
    bool BeginScene() override
    {
        log_->push_back("BeginScene");
        return real_->BeginScene();
    }
    bool DrawPlugins() override { return real_->DrawPlugins(); }
    bool EndScene() override
    {
        log_->push_back("EndScene");
        return real_->EndScene();
    }
    bool Present() override { return real_->Present(); }
    bool RenderToSurface(ISurface* s) override { return real_->RenderToSurface(s); }
    // From here to QueryCapability44 the answers come from caps and the real engine is not asked,
    // so a test can describe a weaker device than the one underneath.
    bool QueryCapability33(int kind) override { return caps.formats.count(kind) != 0; }
    int GetAntialiasLevel() override { return caps.backBufferFormat; }
    bool QueryCapability35(int) override { return caps.targetFormat; }
    bool QueryCapability36() override { return caps.level2; }
    bool CanResample() override { return caps.level3; }
    bool SupportsAnisotropy() override { return caps.anisotropy; }
    int GetMaxAnisotropy() override { return caps.maxAnisotropy; }
    bool QueryCapability40() override { return caps.shadowMaps; }
    bool QueryCapability41() override { return caps.softFog; }
    bool QueryCapability42() override { return caps.depthBlur; }
    bool QueryCapability43() override { return caps.postFilter; }
    bool QueryCapability44() override { return caps.instancing; }
    void ResetPipeline() override
    {
        log_->push_back("ResetPipeline");
        real_->ResetPipeline();
    }
    // Forwarded without an entry; the "Sprite" lines in the log come from SetTransformedShader.
    bool SetSpriteShader(int u1, bool perspective, int blendType, bool textureAlpha, uint32_t multiply,
                         uint32_t add, bool subtract, bool yuv, bool alphaClipper, const float clipperRect[4],
                         const float clipperSize[2], int u2, bool clipSwitch, const float clipRect[4], int u3,
                         int u4) override
    {
        return real_->SetSpriteShader(u1, perspective, blendType, textureAlpha, multiply, add, subtract, yuv,
                                      alphaClipper, clipperRect, clipperSize, u2, clipSwitch, clipRect, u3,
                                      u4);
    }
    bool SetTransformedShader(bool textured, bool vertexColour, bool vertexAlpha, bool textureAlpha,
                              bool backBufferSize, uint32_t colour) override
    {
        char text[48];
        // Keeps the colour alone; the four vertex and texture switches and the back buffer flag
        // have to be checked some other way.
        std::snprintf(text, sizeof text, "Sprite %08x", colour);
        log_->push_back(text);
        return real_->SetTransformedShader(textured, vertexColour, vertexAlpha, textureAlpha, backBufferSize,
                                           colour);
    }
    // State changes are logged on every call, even when they set what is already set, so a test
    // sees repeated calls too.
    bool SetBlendMode(int mode) override
    {
        log_->push_back("Blend " + std::to_string(mode));
        return real_->SetBlendMode(mode);
    }
    bool SetAlphaReference(int a, int r) override { return real_->SetAlphaReference(a, r); }
    bool SetDepthTest(bool on) override
    {
        log_->push_back(std::string("DepthTest ") + (on ? "1" : "0"));
        return real_->SetDepthTest(on);
    }
    bool SetDepthWrite(bool on) override
    {
        log_->push_back(std::string("DepthWrite ") + (on ? "1" : "0"));
        return real_->SetDepthWrite(on);
    }
    bool SetColorWrite(bool on) override
    {
        log_->push_back(std::string("ColorWrite ") + (on ? "1" : "0"));
        return real_->SetColorWrite(on);
    }
    bool SetRasterizerMode(int mode) override
    {
        log_->push_back("Rasterizer " + std::to_string(mode));
        return real_->SetRasterizerMode(mode);
    }
    // Leaves no entry of its own; mesh draws become visible through what the test draw instances
    // write.
    bool PrepareMeshDraw(IRenderParam* r, IDrawParam* d, IShaderParam* s) override
    {
        return real_->PrepareMeshDraw(r, d, s);
    }
    // The flags g and w add their letter right after the tap count, and the direction follows as x
    // or y. Five taps with g alone, horizontal at 320x240, read "ShadeOff 5g x 320x240".
    bool PrepareShadeOff(bool g, bool w, int taps, bool horizontal, int width, int height) override
    {
        log_->push_back("ShadeOff " + std::to_string(taps) + (g ? "g" : "") + (w ? "w" : "") +
                        (horizontal ? " x " : " y ") + std::to_string(width) + "x" + std::to_string(height));
        return real_->PrepareShadeOff(g, w, taps, horizontal, width, height);
    }
    bool PrepareDepthOfField(float a, float b, float c, float d, float width, float height) override
    {
        char text[96];
        // %g drops trailing zeros and keeps six significant digits, so 0.1f reads 0.1 and a width
        // of 640.0 reads 640. Expected entries can thus be written with plain numbers.
        std::snprintf(text, sizeof text, "DepthOfField %g %g %g %g %gx%g", a, b, c, d, width, height);
        log_->push_back(text);
        return real_->PrepareDepthOfField(a, b, c, d, width, height);
    }
    bool PrepareSSAO(int a, int b, float fov, float c, float d, float e, float f, float g, float h, float i,
                     float j, int width, int height) override
    {
        char text[160];
        // The values appear in argument order, two integers, nine floats, then the size. snprintf
        // cuts a longer text off at the buffer's end instead of writing past it.
        std::snprintf(text, sizeof text, "SSAO %d %d %g %g %g %g %g %g %g %g %g %dx%d", a, b, fov, c, d, e, f,
                      g, h, i, j, width, height);
        log_->push_back(text);
        return real_->PrepareSSAO(a, b, fov, c, d, e, f, g, h, i, j, width, height);
    }
    // Passed on without an entry, unlike the other full-screen preparations above.
    bool PrepareBicubic(int a, int b, int c, int d) override { return real_->PrepareBicubic(a, b, c, d); }
    bool EndShaders() override
    {
        log_->push_back("EndShaders");
        return real_->EndShaders();
    }
    int GetResourceMemory() override { return real_->GetResourceMemory(); }
    void SetMipLevelColouring(bool c) override { real_->SetMipLevelColouring(c); }
    bool GetMipLevelColouring() override { return real_->GetMipLevelColouring(); }
    void Sweep() override { real_->Sweep(); }

private:
    // Not owned; the fixture's base class looks after it.
    IGraphEngine* real_;
    SharedLog log_;
};

// The wrapper over a fresh engine on the recording device, with one shared log.
class LoggingEngineTest : public enginetest::EngineTest {
protected:
    // The base class has to run first, because the wrapper is built around the engine_ it sets up.
    void SetUp() override
    {
        EngineTest::SetUp();
        logging_ = std::make_unique<CLoggingEngine>(engine_, log_);
    }
    void TearDown() override
    {
        // The wrapper goes before the engine it points to. Viewports made through it read its
        // refuseViewportApply flag, so they must not be applied after this.
        logging_.reset();
        EngineTest::TearDown();
    }

    // The log from `from` on, keeping only lines that start with one of `prefixes` (all for none).
    std::vector<std::string> Calls(size_t from = 0, const std::vector<std::string>& prefixes = {}) const
    {
        std::vector<std::string> kept;
        // A test can note the log's size before a step and pass it as from to see that step alone.
        // A start at or past the end gives an empty list.
        for (size_t i = from; i < log_->size(); ++i) {
            const std::string& line = (*log_)[i];
            bool keep = prefixes.empty();
            for (const std::string& prefix : prefixes) {
                // Plain prefix matching: "Begin" keeps both "BeginScene" and "Begin T1", while
                // "Begin " with its space keeps the targets alone. A line shorter than the prefix
                // simply does not match.
                keep = keep || line.compare(0, prefix.size(), prefix) == 0;
            }
            if (keep) {
                kept.push_back(line);
            }
        }
        return kept;
    }

    // Made together with the fixture, before SetUp, and shared with each wrapper. A target that
    // outlives the engine wrapper can therefore still write to it.
    SharedLog log_ = std::make_shared<std::vector<std::string>>();
    std::unique_ptr<CLoggingEngine> logging_;
};

}  // namespace renderingtest
