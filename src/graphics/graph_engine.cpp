// The graph engine: device creation and loss, the frame steps, the resource lists and the state selection.
#include "graphics/graph_engine.h"

#include <algorithm>
#include <climits>

#include "base/debug_output.h"
#include "base/sjis_literal.h"
#include "base/user_notice.h"
#include "graphics/mesh_renderer.h"
#include "graphics/sprite_shader.h"
#include "graphics/transformed_sprite_shader.h"
#include "platform/gpu/gl_device.h"

namespace graphengined3d11 {

using platform::gpu::BlendDesc;
using platform::gpu::BlendFactor;

// Drives drawing over one GPU device and remembers what is bound, so that setting the same state
// twice costs no device call. Initialize makes the device, its state objects and both shader sets;
// the mesh renderer waits for its first use. A frame runs Prepare, BeginScene, DrawPlugins,
// EndScene and Present, and the registered plug-ins do the drawing. Resources sit in lists that
// hold a reference each, and Sweep drops those nobody else holds. After a loss
// ReleaseDeviceObjects must run before RestoreDeviceObjects: Initialize keeps a device that still
// exists, so the old one has to be gone first.
BlendDesc BlendDescForMode(int mode, bool colourWrite)
{
    struct Row {
        bool enable;
        BlendFactor src;
        BlendFactor dest;
    };
    // The row number is the mode. Mode 1 is ordinary transparency: a source alpha of 0.25 gives
    // 0.25 of the source plus 0.75 of the target. Modes 2 and 3 add to the target, 4 adds less
    // where the target is already bright, 5 multiplies the target by the source, and 6 drops the
    // target altogether.
    static constexpr Row kModes[7] = {
        {false, BlendFactor::One, BlendFactor::Zero},
        {true, BlendFactor::SrcAlpha, BlendFactor::InvSrcAlpha},
        {true, BlendFactor::One, BlendFactor::One},
        {true, BlendFactor::SrcAlpha, BlendFactor::One},
        {true, BlendFactor::InvDestColour, BlendFactor::One},
        {true, BlendFactor::Zero, BlendFactor::SrcColour},
        {true, BlendFactor::InvSrcAlpha, BlendFactor::Zero},
    };
    // Clamping keeps the index inside the table: -1 reads row 0 and 9 reads row 6. SetBlendMode is
    // stricter and refuses such modes.
    const Row& row = kModes[std::clamp(mode, 0, 6)];
    BlendDesc desc;
    desc.enable = row.enable;
    desc.src = row.src;
    desc.dest = row.dest;
    // The alpha factors are the same for every mode: the source's alpha counts in full and the
    // target's old alpha not at all.
    desc.srcAlpha = BlendFactor::One;
    desc.destAlpha = BlendFactor::Zero;
    // 15 sets the bits of all four channels; 0 lets a draw change depth without touching colour.
    desc.writeMask = colourWrite ? 15 : 0;
    return desc;
}

// The range test comes before the shift, so a negative or large level never reaches it. Level 3
// gives 1 << 3 = 8 samples, level 5 gives 1.
int SamplesForLevel(int level)
{
    return level >= 1 && level <= 4 ? 1 << level : 1;
}

EngineServices DefaultEngineServices()
{
    return {std::shared_ptr<platform::gpu::IDeviceFactory>(platform::gpu::CreateOpenGlDeviceFactory()),
            CreateBuiltInShaderSource()};
}

// Makes no device; that waits for Initialize. The option pointer is kept without a reference, so
// it must outlive the engine, and it may be null.
CGraphEngine::CGraphEngine(const common::CSize& viewSize, const common::CSize& backBufferSize,
                           uint64_t window, uint64_t module, IDXOption* option, bool development,
                           EngineServices services)
    : viewSize_(viewSize),
      backBufferSize_(backBufferSize),
      window_(window),
      module_(module),
      services_(std::move(services)),
      cache_(this),
      option_(option),
      development_(development)
{
    // These two arrays have no initialiser in the class, unlike the other cached bindings, so they
    // must be filled before the first bind compares against them.
    std::fill(std::begin(boundTextures_), std::end(boundTextures_), kUnknown);
    std::fill(std::begin(boundSamplers_), std::end(boundSamplers_), kUnknown);
}

// The order matters. The holders of resources go first (mesh renderer, shader sets, power texture,
// texture cache), then the lists let go of their objects, and the device goes last because the
// objects still give back their device parts while the lists are cleared.
CGraphEngine::~CGraphEngine()
{
    meshRenderer_.reset();
    spriteShaders_.reset();
    transformedShaders_.reset();
    powerTexture_.Reset();
    powerSurface_.Reset();
    cache_.Clear();
    vertexBuffers_.Clear();
    indexBuffers_.Clear();
    textures_.Clear();
    renderTargets_.Clear();
    viewports_.Clear();
    vertexShaders_.Clear();
    pixelShaders_.Clear();
    ForgetBindings();
    ReleaseDevice();
}

// The engine deletes itself at count 0, so it must live on the heap and nothing may touch it after
// the last release.
void CGraphEngine::OnCountChanged(int32_t count)
{
    if (count == 0) {
        delete this;
    }
}

void CGraphEngine::ReleaseTables()
{
    if (device_ != nullptr) {
        for (Handle& state : blendTable_) {
            device_->Destroy(state);
        }
        for (Handle& state : samplerTable_) {
            device_->Destroy(state);
        }
    }
    // Zeroed even without a device: SelectBlend and SelectSampler take 0 as a missing state and
    // answer false instead of binding a handle of a device that is gone.
    std::fill(std::begin(blendTable_), std::end(blendTable_), 0);
    std::fill(std::begin(samplerTable_), std::end(samplerTable_), 0);
}

// Drops everything that depends on the device, then the device, and puts the requested state back
// to its defaults. It leaves initialised_ alone, which is how RestoreDeviceObjects knows that a
// device has to be made again. CreateDevice also calls it before it starts and on each failure
// after the device exists, so a failed attempt leaves device_ null.
void CGraphEngine::ReleaseDevice()
{
    meshRenderer_.reset();
    ReleaseTables();
    if (transformedShaders_ != nullptr) {
        transformedShaders_->Release();
    }
    if (spriteShaders_ != nullptr) {
        spriteShaders_->Release();
    }
    // A new device may hand out the same handle numbers again, so the old bindings must not be
    // taken for current ones.
    ForgetBindings();
    depthStates_.clear();
    std::fill(std::begin(rasterizerStates_), std::end(rasterizerStates_), 0);
    device_.reset();
    depthTest_ = false;
    depthWrite_ = false;
    colourWrite_ = true;
    blendMode_ = 0;
    alphaTest_ = 0;
    alphaReference_ = 0.0f;
}

// Does nothing when a device exists, so repeated calls are cheap. initialised_ is set on success
// and stays set through later losses.
bool CGraphEngine::Initialize()
{
    if (device_ != nullptr) {
        return true;
    }
    if (!CreateDevice()) {
        return false;
    }
    initialised_ = true;
    return true;
}

// Builds in order: device, depth states, rasterizer states, the two shader sets, blend and sampler
// tables. Each step after the first needs the device, and any failure undoes the whole attempt.
bool CGraphEngine::CreateDevice()
{
    if (window_ == 0 || services_.devices == nullptr) {
        return false;
    }
    ReleaseDevice();
    platform::gpu::DeviceDesc desc;
    desc.window = window_;
    desc.width = backBufferSize_.cx;
    desc.height = backBufferSize_.cy;
    desc.samples = SamplesForLevel(GetAntialiasLevel());
    device_ = services_.devices->Create(desc);
    if (device_ == nullptr) {
        return false;
    }
    // Taken from the device and not from the request, since the device may have granted fewer
    // samples than asked for.
    const bool multisample = device_->GetSampleCount() > 1;
    for (int test = 0; test < 2; ++test) {
        for (int write = 0; write < 2; ++write) {
            const Handle state = device_->CreateDepthStencilState({test != 0, write != 0});
            if (state == 0) {
                ReleaseDevice();
                return false;
            }
            // The key is test * 2 + write, so test on with write off is 2. SelectDepth computes
            // the same key, and the two must change together.
            depthStates_[test * 2 + write] = state;
        }
    }
    const platform::gpu::RasterizerDesc rasterizers[3] = {{platform::gpu::Cull::None, true, multisample},
                                                          {platform::gpu::Cull::Back, false, multisample},
                                                          {platform::gpu::Cull::Back, true, multisample}};
    for (int i = 0; i < 3; ++i) {
        rasterizerStates_[i] = device_->CreateRasterizerState(rasterizers[i]);
        if (rasterizerStates_[i] == 0) {
            ReleaseDevice();
            return false;
        }
    }
    // The set object is made once and survives a device loss; only Load runs again for each new
    // device.
    if (spriteShaders_ == nullptr) {
        spriteShaders_ = std::make_unique<CShaderSet>(this, 0, std::vector<int>{1, 6, 7}, 64);
    }
    if (!spriteShaders_->Load()) {
        usernotice::Error("スプライトシェーダの初期化に失敗しました"_sj);
        ReleaseDevice();
        return false;
    }
    if (transformedShaders_ == nullptr) {
        // 16 bytes of pixel constants are the four floats of the multiply colour that
        // SetTransformedShader passes.
        transformedShaders_ = std::make_unique<CShaderSet>(this, 1, std::vector<int>{0, 4, 6}, 16);
    }
    if (!transformedShaders_->Load()) {
        usernotice::Error("変換済みスプライトシェーダの初期化に失敗しました"_sj);
        ReleaseDevice();
        return false;
    }
    if (!CreateBlendTable() || !CreateSamplerTable()) {
        ReleaseDevice();
        return false;
    }
    return true;
}

// Entry i holds mode i % 7, with colour writes from 7 up: entry 10 is mode 3 with writes on, entry
// 3 the same mode with writes off. SelectBlend relies on this layout.
bool CGraphEngine::CreateBlendTable()
{
    for (int i = 0; i < 14; ++i) {
        // The table is built in CreateDevice and again at the end of RestoreDeviceObjects, so the
        // earlier state is given back before its handle is overwritten.
        device_->Destroy(blendTable_[i]);
        blendTable_[i] = device_->CreateBlendState(BlendDescForMode(i % 7, i >= 7));
        if (blendTable_[i] == 0) {
            return false;
        }
    }
    // The state last bound may just have been destroyed, and a new one could carry its number;
    // forgetting it makes the next SelectBlend reach the device.
    boundBlend_ = kUnknown;
    return true;
}

bool CGraphEngine::CreateSamplerTable()
{
    // Indexed by filter. Filters 2, 3 and 4 are anisotropic with 4, 8 and 16; entry 8 of the table
    // is therefore filter 3 with a limit of 8, clamping.
    static constexpr int kAnisotropy[5] = {16, 16, 4, 8, 16};
    for (int i = 0; i < 10; ++i) {
        const int filter = i % 5;
        platform::gpu::SamplerDesc desc;
        desc.filter = filter == 0   ? platform::gpu::Filter::Point
                      : filter == 1 ? platform::gpu::Filter::Linear
                                    : platform::gpu::Filter::Anisotropic;
        desc.maxAnisotropy = kAnisotropy[filter];
        desc.clamp = i >= 5;
        device_->Destroy(samplerTable_[i]);
        samplerTable_[i] = device_->CreateSamplerState(desc);
        if (samplerTable_[i] == 0) {
            return false;
        }
    }
    std::fill(std::begin(boundSamplers_), std::end(boundSamplers_), kUnknown);
    return true;
}

// Only stores the size. SetTransformedShader and PrepareBicubic use it at once, while the device
// itself gets it in the next CreateDevice.
bool CGraphEngine::SetBackBufferSize(int width, int height)
{
    backBufferSize_ = common::CSize(width, height);
    return true;
}

void CGraphEngine::SetViewSize(int width, int height)
{
    viewSize_ = common::CSize(width, height);
}

bool CGraphEngine::IsDeviceLost()
{
    // Without a context there is nothing to restore; a minimised window is repaired when it comes back.
    return device_ != nullptr && device_->IsLost() && !device_->IsWindowMinimized();
}

// Visits the lists in the reverse of the order in which RestoreDeviceObjects refills them.
// Viewports are left out because they own nothing on the device.
template <class F>
void CGraphEngine::ForEachResource(F&& f)
{
    for (auto* object : pixelShaders_.Items()) {
        f(object);
    }
    for (auto* object : vertexShaders_.Items()) {
        f(object);
    }
    for (auto* object : renderTargets_.Items()) {
        f(object);
    }
    for (auto* object : textures_.Items()) {
        f(object);
    }
    for (auto* object : indexBuffers_.Items()) {
        f(object);
    }
    for (auto* object : vertexBuffers_.Items()) {
        f(object);
    }
}

// Takes down all that lives on the device but keeps the resource objects themselves, so that
// pointers held by plug-ins stay valid and RestoreDeviceObjects can refill them.
bool CGraphEngine::ReleaseDeviceObjects()
{
    // The plug-ins let go first, and what only the lists still hold then goes: it is not made again for
    // nothing. Each may leave the list while the walk runs, so walk a copy.
    const std::vector<IGraphPlugin*> plugins = plugins_;
    for (IGraphPlugin* plugin : plugins) {
        plugin->ResetDeviceObjects();
    }
    Sweep();
    ForgetBindings();
    ReleaseTables();
    meshRenderer_.reset();
    if (spriteShaders_ != nullptr) {
        spriteShaders_->ReleaseConstantBuffers();
    }
    if (transformedShaders_ != nullptr) {
        transformedShaders_->ReleaseConstantBuffers();
    }
    // Must come before ReleaseDevice, while the device that owns these handles still exists.
    ForEachResource([](auto* object) { object->ReleaseDeviceObjects(); });
    ReleaseDevice();
    return true;
}

// Makes the device again and then refills each listed resource, stopping at the first that fails.
// An engine that was never initialised has nothing to restore and answers true.
bool CGraphEngine::RestoreDeviceObjects()
{
    if (initialised_ && !Initialize()) {
        return false;
    }
    if (device_ == nullptr) {
        return true;
    }
    for (auto* object : vertexBuffers_.Items()) {
        if (!object->Recreate()) {
            return false;
        }
    }
    for (auto* object : indexBuffers_.Items()) {
        if (!object->Recreate()) {
            return false;
        }
    }
    for (auto* object : textures_.Items()) {
        if (!object->Recreate()) {
            return false;
        }
    }
    for (auto* object : renderTargets_.Items()) {
        if (!object->Recreate()) {
            return false;
        }
    }
    for (auto* object : vertexShaders_.Items()) {
        if (!object->Restore()) {
            return false;
        }
    }
    for (auto* object : pixelShaders_.Items()) {
        if (!object->Restore()) {
            return false;
        }
    }
    if (!spriteShaders_->CreateConstantBuffers() || !transformedShaders_->CreateConstantBuffers()) {
        return false;
    }
    return CreateBlendTable() && CreateSamplerTable();
}

// Null and a plug-in already in the list are refused, so each one is prepared and drawn once per
// frame, in the order of adding. The list takes no reference: a plug-in must be removed before it
// is destroyed.
bool CGraphEngine::AddPlugin(IGraphPlugin* plugin)
{
    if (plugin == nullptr || std::find(plugins_.begin(), plugins_.end(), plugin) != plugins_.end()) {
        return false;
    }
    plugins_.push_back(plugin);
    return true;
}

bool CGraphEngine::RemovePlugin(IGraphPlugin* plugin)
{
    auto found = std::find(plugins_.begin(), plugins_.end(), plugin);
    if (found == plugins_.end()) {
        return false;
    }
    plugins_.erase(found);
    return true;
}

// One plug-in that wants a frame is enough, and the rest are then not asked. With no plug-ins the
// answer is false.
bool CGraphEngine::WantsFrame()
{
    return std::any_of(plugins_.begin(), plugins_.end(),
                       [](IGraphPlugin* plugin) { return plugin->WantsFrame(); });
}

void CGraphEngine::EndPlugins()
{
    // End unregisters each plug-in, so walk a copy.
    const std::vector<IGraphPlugin*> plugins = plugins_;
    for (IGraphPlugin* plugin : plugins) {
        plugin->End();
    }
    // Frees at once what the plug-ins released in End, without waiting for the next Prepare.
    Sweep();
}

// The object is still empty; the caller fills it with one of its create methods. The list adds a
// reference of its own, so the object outlives the caller's release until Sweep finds that only
// the list holds it. The other create methods work the same way.
IIndexBuffer* CGraphEngine::CreateIndexBuffer()
{
    auto* object = new CIndexBuffer(this);
    indexBuffers_.Add(object);
    return object;
}

IRenderTexture* CGraphEngine::CreateRenderTarget()
{
    auto* object = new CRenderTarget(this);
    renderTargets_.Add(object);
    return object;
}

ITexture* CGraphEngine::CreateTexture()
{
    auto* object = new CTexture(this);
    textures_.Add(object);
    return object;
}

IVertexBuffer* CGraphEngine::CreateVertexBuffer()
{
    auto* object = new CVertexBuffer(this);
    vertexBuffers_.Add(object);
    return object;
}

IViewport* CGraphEngine::CreateViewport()
{
    auto* object = new CViewport(this);
    viewports_.Add(object);
    return object;
}

// Gives the concrete class, because the shader code is set through methods the plain interface
// does not have. The list makes sure the shader is restored after a device loss.
CVertexShader* CGraphEngine::MakeVertexShader()
{
    auto* object = new CVertexShader(this);
    vertexShaders_.Add(object);
    return object;
}

CPixelShader* CGraphEngine::MakePixelShader()
{
    auto* object = new CPixelShader(this);
    pixelShaders_.Add(object);
    return object;
}

ITexture* CGraphEngine::GetCachedTexture(ISurface* surface, bool mipMaps)
{
    return surface != nullptr ? cache_.Get(surface, mipMaps) : nullptr;
}

// The colour is packed as 0xAARRGGBB and goes to the device as red, green, blue, alpha from 0 to
// 1: 0x80FF0000 becomes 1, 0, 0 and about 0.502.
bool CGraphEngine::Clear(uint32_t colour)
{
    if (device_ == nullptr) {
        return false;
    }
    const float rgba[4] = {
        static_cast<float>((colour >> 16) & 0xFF) / 255.0f, static_cast<float>((colour >> 8) & 0xFF) / 255.0f,
        static_cast<float>(colour & 0xFF) / 255.0f, static_cast<float>(colour >> 24) / 255.0f};
    return device_->ClearColour(rgba);
}

bool CGraphEngine::ClearTargetAndDepth(uint32_t colour, int)
{
    // 1.0 is the far end of the depth range. The depth is not cleared when the colour clear fails,
    // and that failure also covers a missing device.
    return Clear(colour) && device_->ClearDepth(1.0f);
}

// Lets each plug-in get its data ready before any drawing starts. The first failure ends the step,
// and the sweep then waits for a later call.
bool CGraphEngine::Prepare()
{
    // Walks the list itself and not a copy, so a plug-in must not add or remove plug-ins from
    // inside Prepare. The same holds for Draw in DrawPlugins.
    for (IGraphPlugin* plugin : plugins_) {
        if (!plugin->Prepare()) {
            return false;
        }
    }
    Sweep();
    return true;
}

bool CGraphEngine::BindTarget(Handle target)
{
    if (device_ == nullptr) {
        return false;
    }
    device_->SetRenderTarget(target);
    // The device is asked what is bound now, so a target it did not accept shows up as false.
    return device_->GetRenderTarget() == target;
}

// Starts a frame on the back buffer with known state: no blending, no depth test or write, colour
// writes on, no alpha test.
bool CGraphEngine::BeginScene()
{
    if (device_ == nullptr) {
        return false;
    }
    boundDepth_ = kUnknown;
    if (!BindTarget(0)) {
        return false;
    }
    // Comes before the setters below, so that each of them reaches the device even when its value
    // equals that of the last frame.
    ForgetBindings();
    SetBlendMode(0);
    SetDepthTest(false);
    SetDepthWrite(false);
    SetColorWrite(true);
    return SetAlphaReference(0, 0);
}

bool CGraphEngine::DrawPlugins()
{
    for (IGraphPlugin* plugin : plugins_) {
        if (!plugin->Draw()) {
            return false;
        }
    }
    return true;
}

bool CGraphEngine::EndScene()
{
    UnbindAll();
    return true;
}

// Answers false only when there is no device.
bool CGraphEngine::Present()
{
    if (device_ == nullptr) {
        return false;
    }
    // A lost device is seen by IsDeviceLost on the next frame; what Present answered otherwise does not
    // matter.
    device_->Present();
    return true;
}

// Draws one frame of the plug-ins into a temporary render target of the surface's size and copies
// the result to the surface. The target is multisampled like the back buffer, according to the
// option.
bool CGraphEngine::RenderToSurface(ISurface* surface)
{
    if (surface == nullptr || !Prepare()) {
        return false;
    }
    common::CInterfacePtr<IRenderTexture> target(CreateRenderTarget());
    if (!target->Create(surface->GetWidth(), surface->GetHeight(), 1, 1, GetAntialiasLevel(), 1)) {
        usernotice::Error("レンダーターゲットの作成に失敗しました"_sj);
        return false;
    }
    // BeginScene binds the back buffer, so it has to come before the target's BeginRender; the
    // other way round the plug-ins would draw to the window.
    if (!BeginScene()) {
        target->EndRender();
        return false;
    }
    if (!target->BeginRender() || !ClearTargetAndDepth(0, 0)) {
        return false;
    }
    if (!DrawPlugins()) {
        target->EndRender();
        return false;
    }
    if (!target->EndRender()) {
        return false;
    }
    if (!EndScene()) {
        target->EndRender();
        return false;
    }
    // The copy is taken only after rendering to the target has ended.
    return target->ReadBack(surface);
}

// A missing option object, a failed read and a value outside 1 to 4 all give 0, which
// SamplesForLevel turns into a single sample.
int CGraphEngine::GetAntialiasLevel()
{
    int value = 0;
    if (option_ == nullptr || !option_->Get(0, &value)) {
        return 0;
    }
    return value >= 1 && value <= 4 ? value : 0;
}

// A mode outside 0 to 6 leaves the present one in force. A valid mode is stored even without a
// device, though the answer is then false.
bool CGraphEngine::SetBlendMode(int mode)
{
    if (mode < 0 || mode > 6) {
        return false;
    }
    blendMode_ = mode;
    return SelectBlend();
}

bool CGraphEngine::SetColorWrite(bool enable)
{
    colourWrite_ = enable;
    return SelectBlend();
}

// Combines the mode and the colour-write switch, which are set separately, into one state object
// and binds it if it differs from the bound one.
bool CGraphEngine::SelectBlend()
{
    if (device_ == nullptr) {
        return false;
    }
    Handle state = 0;
    // Mode 0 with colour writes on needs no state object and goes out as handle 0. Mode 3 with
    // writes takes entry 10, without writes entry 3; mode 0 without writes takes entry 0, whose
    // write mask is empty.
    if (blendMode_ != 0 || !colourWrite_) {
        state = blendTable_[colourWrite_ ? blendMode_ + 7 : blendMode_];
        if (state == 0) {
            return false;
        }
    }
    if (state != boundBlend_) {
        device_->SetBlendState(state);
        boundBlend_ = state;
    }
    return true;
}

bool CGraphEngine::SetDepthTest(bool enable)
{
    depthTest_ = enable;
    return SelectDepth();
}

bool CGraphEngine::SetDepthWrite(bool enable)
{
    depthWrite_ = enable;
    return SelectDepth();
}

// Both switches live in one device state, so changing either looks up the pair again: test on and
// write off gives key 2. Before CreateDevice has filled the map there is no entry and the answer
// is false.
bool CGraphEngine::SelectDepth()
{
    if (device_ == nullptr) {
        return false;
    }
    auto found = depthStates_.find((depthTest_ ? 2 : 0) + (depthWrite_ ? 1 : 0));
    if (found == depthStates_.end() || found->second == 0) {
        return false;
    }
    if (found->second != boundDepth_) {
        device_->SetDepthStencilState(found->second);
        boundDepth_ = found->second;
    }
    return true;
}

// Only stores the values; PrepareMeshDraw hands them to the mesh renderer. The factor is 1/255, so
// a reference of 128 becomes about 0.502.
bool CGraphEngine::SetAlphaReference(int alphaTest, int reference)
{
    alphaTest_ = alphaTest;
    alphaReference_ = static_cast<float>(reference) * 0.003921569f;
    return true;
}

// Mode 0 draws both faces, mode 1 drops back faces, and mode 2 binds handle 0 instead of a state
// made here. Rasterizer states are not cached, so each valid call reaches the device.
bool CGraphEngine::SetRasterizerMode(int mode)
{
    if (mode < 0 || mode > 2 || device_ == nullptr) {
        return false;
    }
    if (mode == 2) {
        device_->SetRasterizerState(0);
        return true;
    }
    if (rasterizerStates_[mode] == 0) {
        return false;
    }
    device_->SetRasterizerState(rasterizerStates_[mode]);
    return true;
}

// Brings the samplers of all stages to linear and wrapping, unbinds textures and shaders, and
// resets the state switches.
void CGraphEngine::ResetPipeline()
{
    for (int stage = 0; stage < platform::gpu::kTextureStages; ++stage) {
        SelectSampler(stage, 1, false);
    }
    UnbindAll();
    SetBlendMode(0);
    SetDepthTest(false);
    SetDepthWrite(false);
    SetColorWrite(true);
    SetAlphaReference(0, 0);
    // Comes last, so that whatever is set next is sent to the device, even a value equal to the
    // one just set.
    ForgetBindings();
}

// Binds the vertex shader first, then gathers the arguments into one parameter block from which
// the blend state, the constants and the pixel shader key are all derived.
bool CGraphEngine::SetSpriteShader(int, bool perspective, int blendType, bool textureAlpha,
                                   uint32_t multiplyColour, uint32_t addColour, bool subtract, bool yuv,
                                   bool alphaClipper, const float clipperRect[4], const float clipperSize[2],
                                   int, bool clipSwitch, const float clipRect[4], int, int)
{
    if (spriteShaders_ == nullptr) {
        return false;
    }
    if (!spriteShaders_->SetVertexShader(
            perspective ? CSpriteShader::kPerspectiveVertexShader : CSpriteShader::kVertexShader, nullptr)) {
        return false;
    }
    SSpriteShaderParam param;
    param.blendType = blendType;
    param.textureAlpha = textureAlpha;
    param.multiplyColour = multiplyColour;
    param.addColour = addColour;
    param.subtract = subtract;
    param.yuv = yuv;
    param.alphaClipper = alphaClipper;
    // Null is allowed for the rectangles and the size; the block then keeps its own initial
    // values.
    if (clipperRect != nullptr) {
        std::copy(clipperRect, clipperRect + 4, param.clipperRect);
    }
    if (clipperSize != nullptr) {
        std::copy(clipperSize, clipperSize + 2, param.clipperSize);
    }
    param.clipRect = clipSwitch;
    if (clipRect != nullptr) {
        std::copy(clipRect, clipRect + 4, param.clipRectangle);
    }
    // An unknown blend type would OR stray bits into the key.
    const int blendState = CSpriteShader::BlendState(param);
    if (blendState < 0) {
        return false;
    }
    const SSpritePixelConstants constants = CSpriteShader::PixelConstants(param);
    if (!spriteShaders_->SetPixelShader(CSpriteShader::PixelShaderKey(param), &constants)) {
        return false;
    }
    // The blend mode follows from the blend type and changes only once both shaders are bound, so
    // a failure above leaves the earlier mode in place.
    SetBlendMode(blendState);
    return true;
}

// Positions are scaled by the back buffer's size or the view's, as the caller chooses. A size that
// VertexConstants refuses ends the call before anything is bound.
bool CGraphEngine::SetTransformedShader(bool textured, bool vertexColour, bool vertexAlpha, bool textureAlpha,
                                        bool backBufferSize, uint32_t colour)
{
    if (transformedShaders_ == nullptr) {
        return false;
    }
    const common::CSize& size = backBufferSize ? backBufferSize_ : viewSize_;
    float toScreen[4];
    if (!CTransformedSpriteShader::VertexConstants(size.cx, size.cy, toScreen) ||
        !transformedShaders_->SetVertexShader(CTransformedSpriteShader::kVertexShader, toScreen)) {
        return false;
    }
    float mulColour[4];
    CTransformedSpriteShader::PixelConstants(colour, mulColour);
    const int key = CTransformedSpriteShader::TransformedSpriteKey(textured, vertexColour, vertexAlpha,
                                                                   textureAlpha, colour);
    if (!transformedShaders_->SetPixelShader(key, mulColour)) {
        return false;
    }
    // Only vertex alpha turns blending on; the alpha in the colour argument does not affect this
    // choice.
    return SetBlendMode(vertexAlpha ? 1 : 0);
}

// Makes the renderer on demand and gives null when there is no device or the set-up fails.
// ReleaseDevice discards it, so the first mesh operation after a restore makes a new one.
CMeshRenderer* CGraphEngine::MeshRenderer()
{
    if (meshRenderer_ == nullptr) {
        if (device_ == nullptr) {
            return nullptr;
        }
        meshRenderer_ = std::make_unique<CMeshRenderer>(this, development_);
        if (!meshRenderer_->Init()) {
            // Every 3-D draw tries again: the reason is told once, until it changes.
            const std::string& failure = meshRenderer_->InitFailure();
            if (!failure.empty() && failure != meshRendererFailure_) {
                common::DebugOutputLine(failure);
            }
            // Copied before the reset below, since the text may belong to the renderer that the
            // reset destroys.
            meshRendererFailure_ = failure;
            meshRenderer_.reset();
        } else {
            meshRendererFailure_.clear();
        }
    }
    return meshRenderer_.get();
}

// Prepares one mesh draw with the stored alpha test values. Specular shading also needs the power
// texture, which is built at the first such draw; failing to build it fails the draw before the
// renderer is touched.
bool CGraphEngine::PrepareMeshDraw(IRenderParam* renderParam, IDrawParam* drawParam,
                                   IShaderParam* shaderParam)
{
    CMeshRenderer* renderer = MeshRenderer();
    if (renderer == nullptr || shaderParam == nullptr) {
        return false;
    }
    const bool specular = shaderParam->GetSpecularMode() != 0;
    if (specular && powerTexture_.Get() == nullptr && !BuildPowerTexture()) {
        return false;
    }
    if (!renderer->PrepareMeshDraw(renderParam, drawParam, shaderParam, alphaTest_ != 0, alphaReference_,
                                   powerExponent_)) {
        return false;
    }
    if (specular && powerTexture_.Get() != nullptr) {
        // Stage 7 is bound after the renderer's own preparation, with linear filtering and
        // clamping, so that lookups at the edge do not wrap round to the other end of the table.
        return powerTexture_->Bind(7, 1, 0, 1);
    }
    return true;
}

// Needs a device and a preceding PrepareMeshDraw. It uses the renderer as it stands and does not
// make one.
bool CGraphEngine::DrawPreparedInstances(int indexCount, int instances, int startIndex)
{
    CMeshRenderer* renderer = meshRenderer_.get();
    const int run = renderer != nullptr ? renderer->InstanceRun(instances) : instances;
    // Everything fits into one block, so a single draw does without a new upload.
    if (run >= instances) {
        return device_->DrawIndexedInstanced(indexCount, instances, startIndex);
    }
    // With 10 instances and a run of 4 the draws start at 0, 4 and 8 and cover 4, 4 and 2
    // instances. Each run is uploaded before its draw, and the run must be at least 1 for the loop
    // to advance.
    for (int first = 0; first < instances; first += run) {
        if (!renderer->UploadInstanceRun(first) ||
            !device_->DrawIndexedInstanced(indexCount, std::min(run, instances - first), startIndex)) {
            return false;
        }
    }
    return true;
}

// This and the following effect steps go through MeshRenderer, so the first of them may create the
// renderer; without one they answer false.
bool CGraphEngine::PrepareShadeOff(bool g, bool w, int taps, bool horizontal, int width, int height)
{
    CMeshRenderer* renderer = MeshRenderer();
    return renderer != nullptr && renderer->PrepareShadeOff(g, w, taps, horizontal, width, height);
}

bool CGraphEngine::PrepareDepthOfField(float d1, float d2, float d3, float d4, float width, float height)
{
    CMeshRenderer* renderer = MeshRenderer();
    return renderer != nullptr && renderer->PrepareDepthOfField(d1, d2, d3, d4, width, height);
}

bool CGraphEngine::PrepareSSAO(int p, int q, float viewAngle, float p4, float p5, float p6, float p7,
                               float p8, float p9, float p10, float p11, int width, int height)
{
    CMeshRenderer* renderer = MeshRenderer();
    return renderer != nullptr &&
           renderer->PrepareSSAO(p, q, viewAngle, p4, p5, p6, p7, p8, p9, p10, p11, width, height);
}

bool CGraphEngine::PrepareBicubic(int, int, int sourceWidth, int sourceHeight)
{
    CMeshRenderer* renderer = MeshRenderer();
    return renderer != nullptr &&
           renderer->PrepareBicubic(backBufferSize_.cx, backBufferSize_.cy, sourceWidth, sourceHeight);
}

bool CGraphEngine::EndShaders()
{
    CMeshRenderer* renderer = MeshRenderer();
    return renderer != nullptr && renderer->EndShaders();
}

// Adds shader code sizes and the estimates of targets, textures and buffers. The sum is kept in 64
// bits and capped, so a total above INT_MAX is reported as INT_MAX and not as a negative number.
int CGraphEngine::GetResourceMemory()
{
    int64_t total = 0;
    for (auto* object : vertexShaders_.Items()) {
        total += static_cast<int64_t>(object->CodeSize());
    }
    for (auto* object : pixelShaders_.Items()) {
        total += static_cast<int64_t>(object->CodeSize());
    }
    for (auto* object : renderTargets_.Items()) {
        total += object->MemoryEstimate();
    }
    for (auto* object : textures_.Items()) {
        total += object->MemoryEstimate();
    }
    for (auto* object : indexBuffers_.Items()) {
        total += object->MemoryEstimate();
    }
    for (auto* object : vertexBuffers_.Items()) {
        total += object->MemoryEstimate();
    }
    return static_cast<int>(std::min<int64_t>(total, INT_MAX));
}

void CGraphEngine::SetMipLevelColouring(bool colouring)
{
    if (colouring == mipColouring_) {
        return;
    }
    // Set before the textures are rebuilt, so that GetMipLevelColouring already gives the new
    // value while they are.
    mipColouring_ = colouring;
    for (auto* object : textures_.Items()) {
        object->ReleaseDeviceObjects();
    }
    for (auto* object : textures_.Items()) {
        object->Recreate();
    }
}

// The order lets one pass follow chains of ownership: a dropped cache entry lets go of its texture
// before the textures are swept, and a dropped render target lets go of its viewport before the
// viewports are.
void CGraphEngine::Sweep()
{
    cache_.Sweep();
    vertexBuffers_.Sweep();
    indexBuffers_.Sweep();
    textures_.Sweep();
    renderTargets_.Sweep();
    viewports_.Sweep();
    vertexShaders_.Sweep();
    pixelShaders_.Sweep();
}

// The stride counts as part of the binding: the same buffer with another stride is sent again.
void CGraphEngine::BindVertexBuffer(Handle buffer, int stride)
{
    if (device_ != nullptr && (buffer != boundVertexBuffer_ || stride != boundStride_)) {
        device_->SetVertexBuffer(buffer, stride);
        boundVertexBuffer_ = buffer;
        boundStride_ = stride;
    }
}

void CGraphEngine::BindIndexBuffer(Handle buffer, bool bits32)
{
    if (device_ != nullptr && buffer != boundIndexBuffer_) {
        device_->SetIndexBuffer(buffer, bits32);
        boundIndexBuffer_ = buffer;
    }
}

void CGraphEngine::BindVertexShader(Handle shader)
{
    if (device_ != nullptr && shader != boundVertexShader_) {
        device_->SetVertexShader(shader);
        boundVertexShader_ = shader;
    }
}

void CGraphEngine::BindPixelShader(Handle shader)
{
    if (device_ != nullptr && shader != boundPixelShader_) {
        device_->SetPixelShader(shader);
        boundPixelShader_ = shader;
    }
}

void CGraphEngine::BindInputLayout(Handle layout)
{
    if (device_ != nullptr && layout != boundLayout_) {
        device_->SetInputLayout(layout);
        boundLayout_ = layout;
    }
}

void CGraphEngine::BindVertexConstants(int slot, Handle buffer)
{
    // The slot is checked before it is used as an index; a slot outside 0 to 3 is ignored without
    // any report.
    if (device_ != nullptr && slot >= 0 && slot < 4 && buffer != boundVertexConstants_[slot]) {
        device_->SetConstantBuffer(platform::gpu::Stage::Vertex, slot, buffer);
        boundVertexConstants_[slot] = buffer;
    }
}

void CGraphEngine::BindPixelConstants(Handle buffer)
{
    if (device_ != nullptr && buffer != boundPixelConstants_) {
        device_->SetConstantBuffer(platform::gpu::Stage::Pixel, 0, buffer);
        boundPixelConstants_ = buffer;
    }
}

// Handle 0 unbinds the stage. The answer is true also when the texture was already bound and no
// device call was needed.
bool CGraphEngine::BindTexture(int stage, Handle texture)
{
    if (device_ == nullptr || stage < 0 || stage >= platform::gpu::kTextureStages) {
        return false;
    }
    if (texture != boundTextures_[stage]) {
        device_->SetTexture(stage, texture);
        boundTextures_[stage] = texture;
    }
    return true;
}

bool CGraphEngine::SelectSampler(int stage, int filter, bool clamp)
{
    if (device_ == nullptr || stage < 0 || stage >= platform::gpu::kTextureStages || filter < 0 ||
        filter > 4) {
        return false;
    }
    // Entries 0 to 4 wrap and 5 to 9 clamp, as CreateSamplerTable lays them out: filter 2 with
    // clamping is entry 7.
    const Handle sampler = samplerTable_[filter + (clamp ? 5 : 0)];
    if (sampler == 0) {
        return false;
    }
    if (sampler != boundSamplers_[stage]) {
        device_->SetSampler(stage, sampler);
        boundSamplers_[stage] = sampler;
    }
    return true;
}

void CGraphEngine::SetTopology(platform::gpu::Topology topology)
{
    if (device_ != nullptr && topology != topology_) {
        device_->SetTopology(topology);
        topology_ = topology;
    }
}

// Clears textures, shaders and the input layout through the cache, so only what is bound reaches
// the device. Buffers, constants and samplers stay as they are.
bool CGraphEngine::UnbindAll()
{
    if (device_ == nullptr) {
        return false;
    }
    for (int stage = 0; stage < platform::gpu::kTextureStages; ++stage) {
        BindTexture(stage, 0);
    }
    BindVertexShader(0);
    BindPixelShader(0);
    BindInputLayout(0);
    // Only the remembered value changes; the next SetTopology with a real topology is then sent to
    // the device.
    topology_ = platform::gpu::Topology::None;
    return true;
}

// Touches only the engine's memory of the bindings, not the device. The marker differs from 0 on
// purpose: 0 is a real request to unbind, and it too must get through after this call.
void CGraphEngine::ForgetBindings()
{
    boundVertexBuffer_ = kUnknown;
    boundStride_ = -1;
    boundIndexBuffer_ = kUnknown;
    boundVertexShader_ = kUnknown;
    boundPixelShader_ = kUnknown;
    boundLayout_ = kUnknown;
    std::fill(std::begin(boundVertexConstants_), std::end(boundVertexConstants_), kUnknown);
    boundPixelConstants_ = kUnknown;
    std::fill(std::begin(boundTextures_), std::end(boundTextures_), kUnknown);
    std::fill(std::begin(boundSamplers_), std::end(boundSamplers_), kUnknown);
    boundBlend_ = kUnknown;
    boundDepth_ = kUnknown;
    topology_ = platform::gpu::Topology::None;
}

}  // namespace graphengined3d11
