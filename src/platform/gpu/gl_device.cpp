// The GPU device on OpenGL. Clip control gives Direct3D's clip space and a top-left origin, so rows of
// every target and texture run top to bottom in memory as the engine writes them. The back buffer is the
// window itself when the window's buffers match it (one sample, the same size, 8-bit colour and alpha, a
// 24-bit depth and 8-bit stencil buffer): while it is bound the origin is the window's own lower-left one,
// so the picture lands upright there with no copy, and the pixel shaders' fragment rows are turned back to
// top-down through `FragCoordFlip`. Otherwise the back buffer is a target of its own, turned over by one
// blit into the window at present.
#include "platform/gpu/gl_device.h"
#include "platform/process_memory.h"
#include "platform/window_sdl.h"
#include "platform/window_x11.h"

#include <SDL.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <unordered_map>
#include <utility>

namespace platform::gpu {
namespace {

struct Texture {
    GLuint name = 0;
};

// A picture that can be drawn into and later sampled. With one sample, drawFbo draws straight into
// the colour texture, and multisample and resolveFbo stay 0. With more, drawing goes to the
// multisample renderbuffer, and the texture receives the picture only when Resolve copies it.
struct RenderTarget {
    int width = 0;
    int height = 0;
    Format format = Format::RGBA8;
    int samples = 1;
    GLuint colour = 0;       // sampleable texture
    GLuint multisample = 0;  // renderbuffer, samples > 1 only
    GLuint depth = 0;        // renderbuffer
    GLuint drawFbo = 0;      // what is drawn into
    GLuint resolveFbo = 0;   // over `colour`, samples > 1 only
};

// A vertex, index or constant buffer. The size is in bytes and fixed at creation; UpdateBuffer and
// the draw checks compare against it.
struct Buffer {
    GLuint name = 0;
    BufferKind kind = BufferKind::Vertex;
    int size = 0;
    bool dynamic = false;
    std::vector<uint8_t> staging;  // a mapped dynamic buffer is written here, then uploaded at unmap
    bool mapped = false;
};

// A compiled shader with its stage, so that a pixel shader handle given in the place of a vertex
// shader, or the reverse, is refused before linking.
struct Shader {
    GLuint name = 0;
    bool vertex = true;
};

// Uniform values belong to each program, so a change of origin has to reach every program
// separately. UseProgram compares the flag with the device's and uploads the pair only when they
// differ.
struct Program {
    GLuint name = 0;
    // The location of the "FragCoordFlip" uniform, -1 when the pixel shader has none, and whether it holds
    // the window's values.
    GLint flipLocation = -1;
    bool flipped = false;
};

// Element codes in attribute order. The position in the list is the shader's attribute location,
// and the code selects a row of kElementFormats.
struct InputLayout {
    std::vector<int> codes;
};

// A value outside the enumeration falls through to GL_ONE.
GLenum BlendFactorGl(BlendFactor factor)
{
    switch (factor) {
        case BlendFactor::Zero:
            return GL_ZERO;
        case BlendFactor::One:
            return GL_ONE;
        case BlendFactor::SrcColour:
            return GL_SRC_COLOR;
        case BlendFactor::InvSrcColour:
            return GL_ONE_MINUS_SRC_COLOR;
        case BlendFactor::SrcAlpha:
            return GL_SRC_ALPHA;
        case BlendFactor::InvSrcAlpha:
            return GL_ONE_MINUS_SRC_ALPHA;
        case BlendFactor::DestColour:
            return GL_DST_COLOR;
        case BlendFactor::InvDestColour:
            return GL_ONE_MINUS_DST_COLOR;
    }
    return GL_ONE;
}

GLenum InternalFormat(Format format)
{
    switch (format) {
        case Format::RGBA8:
            return GL_RGBA8;
        case Format::RGBA16F:
            return GL_RGBA16F;
        case Format::RG16F:
            return GL_RG16F;
        case Format::R32F:
            return GL_R32F;
    }
    return GL_RGBA8;
}

// How an element code reaches the vertex shader: components, type, normalised, integer, layout bytes.
struct ElementFormat {
    GLint components;
    GLenum type;
    bool normalised;
    bool integer;
    int bytes;
};

// Indexed by element code. Codes 4 and 9 both read four bytes, but a byte of 255 reaches the
// shader as 1.0 through code 4 and as the integer 255 through code 9. The last column moves the
// offset on to the next element in PrepareDraw.
constexpr ElementFormat kElementFormats[kMaxElementCode + 1] = {
    {4, GL_FLOAT, false, false, 16},       {3, GL_FLOAT, false, false, 12},
    {3, GL_FLOAT, false, false, 12},       {3, GL_FLOAT, false, false, 12},
    {4, GL_UNSIGNED_BYTE, true, false, 4}, {4, GL_UNSIGNED_BYTE, true, false, 4},
    {2, GL_FLOAT, false, false, 8},        {2, GL_FLOAT, false, false, 8},
    {2, GL_FLOAT, false, false, 8},        {4, GL_UNSIGNED_BYTE, false, true, 4},
    {4, GL_FLOAT, false, false, 16},       {1, GL_INT, false, true, 4},
};

// A software rasteriser bins each frame's triangles into blocks it allocates while the frame is drawn and
// frees once the frame is finished. With the C library's default trim threshold (128 KiB) the freed top of
// the heap went back to the system at once, so every frame faulted those blocks in again page by page: with
// 5,000 sprites that was four fifths of the draw call. The device keeps freed memory as the engine's process
// does (a host other than the engine, such as a tool or a test, gets the same setting); made once.
void KeepFreedHeap()
{
    // A function-local static is initialised on the first call only, so further devices do not
    // repeat the setting.
    static const bool kept = KeepFreedMemoryForReuse();
    static_cast<void>(kept);
}

constexpr int kMaxVertexAttributes = 16;
// GL has one set of uniform buffer bindings for all stages. The vertex stage takes 0 to 3 for its
// four slots, so the pixel stage's single slot gets the next one.
constexpr int kPixelConstantBinding = 4;

// Objects live in one map per kind and are named by handles. Blend, depth, rasterizer, sampler,
// texture, constant buffer, viewport and target changes go to GL at once. Shaders, vertex and
// index buffers, layout and topology are only recorded, and are looked up when a draw is made.
// Copies of the bound target, the masks and the stage 0 texture let a method change GL state for a
// moment and put it back.
class OpenGlDevice final : public IDevice {
public:
    ~OpenGlDevice() override;
    bool Start(const DeviceDesc& desc);

    int GetMaxTextureSize() override { return maxTextureSize_; }
    int GetBackBufferWidth() override { return width_; }
    int GetBackBufferHeight() override { return height_; }
    int GetSampleCount() override { return backBuffer_.samples; }
    bool SupportsSamples(Format format, int samples) override;
    bool IsLost() override;
    void ForceLoss() override { forcedLoss_ = true; }
    bool IsWindowMinimized() override
    {
        // Looked up by number, so a window that SDL has already destroyed counts as not minimised.
        SDL_Window* window = SDL_GetWindowFromID(windowId_);
        return window != nullptr && (SDL_GetWindowFlags(window) & SDL_WINDOW_MINIMIZED) != 0;
    }

    Handle CreateTexture(int width, int height, int levels, const LevelData* data) override;
    Handle CreateRenderTarget(int width, int height, Format format, int samples) override;
    Handle CreateBuffer(BufferKind kind, int size, bool dynamic, const void* data) override;
    void* MapBuffer(Handle buffer) override;
    bool UnmapBuffer(Handle buffer) override;
    bool UpdateBuffer(Handle buffer, const void* data, int size) override;
    Handle CreateVertexShader(const std::string& source) override { return MakeShader(source, true); }
    Handle CreatePixelShader(const std::string& source) override { return MakeShader(source, false); }
    std::string GetLastShaderLog() override { return lastShaderLog_; }
    int GetMaxConstantBufferSize() override { return maxUniformBlockSize_; }
    Handle CreateInputLayout(const std::vector<int>& codes, Handle vertexShader) override;
    Handle CreateBlendState(const BlendDesc& desc) override { return Add(blends_, desc); }
    Handle CreateSamplerState(const SamplerDesc& desc) override;
    Handle CreateDepthStencilState(const DepthStencilDesc& desc) override { return Add(depths_, desc); }
    Handle CreateRasterizerState(const RasterizerDesc& desc) override { return Add(rasterizers_, desc); }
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
    void SetVertexShader(Handle shader) override { vertexShader_ = shader; }
    void SetPixelShader(Handle shader) override { pixelShader_ = shader; }
    void SetInputLayout(Handle layout) override { layout_ = layout; }
    void SetVertexBuffer(Handle buffer, int stride) override
    {
        vertexBuffer_ = buffer;
        stride_ = stride;
    }
    void SetIndexBuffer(Handle buffer, bool bits32) override
    {
        indexBuffer_ = buffer;
        index32_ = bits32;
    }
    void SetConstantBuffer(Stage stage, int slot, Handle buffer) override;
    void SetTopology(Topology topology) override { topology_ = topology; }

    bool Draw(int vertexCount, int startVertex) override;
    bool DrawIndexed(int indexCount, int startIndex, int baseVertex) override;
    bool DrawIndexedInstanced(int indexCount, int instanceCount, int startIndex) override;
    bool ClearColour(const float rgba[4]) override;
    bool ClearDepth(float depth) override;
    bool Resolve(Handle target) override;
    bool ReadBack(Handle target, uint8_t* pixels, int pitch) override;
    bool Present() override;

private:
    // Handles come from one counter shared by all maps and are not given out again. A number
    // therefore names at most one object of any kind, and 0 stays free to mean failure, none or
    // the back buffer.
    template <class T>
    Handle Add(std::unordered_map<Handle, T>& map, T value)
    {
        const Handle handle = nextHandle_++;
        map.emplace(handle, std::move(value));
        return handle;
    }
    bool SizeOk(int width, int height) const
    {
        return width > 0 && height > 0 && width <= maxTextureSize_ && height <= maxTextureSize_;
    }
    Handle MakeShader(const std::string& source, bool vertex);
    bool MakeTarget(RenderTarget& target);
    void FreeTarget(RenderTarget& target);
    RenderTarget* FindTarget(Handle target);
    GLuint UseProgram();
    bool PrepareDraw();
    bool WindowMatches();
    void ChooseBackBuffer();
    void SetOrigin(bool window);
    void ApplyViewport();
    bool FitsVertexBuffer(int startVertex, int vertexCount);
    bool FitsIndexBuffer(const Buffer& buffer, int startIndex, int indexCount) const;
    GLenum PrimitiveMode() const;
    void MakeCurrent() { SDL_GL_MakeCurrent(window_, context_); }
    // The window's band above the client area, drawn over the window's top rows.
    void DrawBand(const TopBandPicture& band, int windowWidth, int windowHeight);

    SDL_Window* window_ = nullptr;
    // Lets the device ask SDL whether the window still exists without touching the pointer, which
    // may be stale by then.
    Uint32 windowId_ = 0;
    SDL_GLContext context_ = nullptr;
    int width_ = 0;
    int height_ = 0;
    int maxTextureSize_ = 0;
    int maxUniformBlockSize_ = 16384;
    // What stage 0 holds: making a texture or a target binds it on unit 0 for a moment, then puts this back.
    GLuint stageZeroTexture_ = 0;
    std::string lastShaderLog_;
    float maxAnisotropy_ = 1.0f;
    // Whether glGetGraphicsResetStatus is available for IsLost to call.
    bool robust_ = false;
    bool forcedLoss_ = false;
    // Kept once set, because the driver may report no error again after the reset has been told
    // once.
    bool resetSeen_ = false;
    // Made in Start even when the window can be drawn into directly, because ChooseBackBuffer may
    // switch to it between any two frames.
    RenderTarget backBuffer_;
    // The window's own buffers as the back buffer: no GL names, framebuffer 0.
    RenderTarget windowTarget_;
    // Whether the window's buffers can stand for the back buffer, and whether they do this frame.
    bool windowCapable_ = false;
    // Decides what target 0 means: the window's own framebuffer or backBuffer_. After it changes,
    // the target must be bound again.
    bool direct_ = false;
    // Whether the GL origin is the window's lower-left one (the window is bound).
    bool flipped_ = false;
    // The one vertex array of the device. The core profile does not draw without one, and it also
    // holds the element buffer binding.
    GLuint vertexArray_ = 0;
    // The picture of the band above the client area and the framebuffer it is blitted from.
    GLuint bandTexture_ = 0;
    GLuint bandFbo_ = 0;

    Handle nextHandle_ = 1;
    std::unordered_map<Handle, Texture> textures_;
    std::unordered_map<Handle, RenderTarget> targets_;
    std::unordered_map<Handle, Buffer> buffers_;
    std::unordered_map<Handle, Shader> shaders_;
    std::unordered_map<Handle, InputLayout> layouts_;
    std::unordered_map<Handle, BlendDesc> blends_;
    std::unordered_map<Handle, GLuint> samplers_;
    std::unordered_map<Handle, DepthStencilDesc> depths_;
    std::unordered_map<Handle, RasterizerDesc> rasterizers_;
    // Programs are linked once per shader pair.
    std::map<std::pair<Handle, Handle>, Program> programs_;

    // Handle of the bound target, 0 for the back buffer. It changes only to handles that
    // FindTarget knows, and Destroy moves it back to 0, so methods can find it again to restore
    // the binding.
    Handle target_ = 0;
    Viewport viewport_;
    Handle vertexShader_ = 0;
    Handle pixelShader_ = 0;
    Handle layout_ = 0;
    Handle vertexBuffer_ = 0;
    int stride_ = 0;
    Handle indexBuffer_ = 0;
    bool index32_ = false;
    Topology topology_ = Topology::None;
    // What the vertex array was last set up for.
    Handle arrayBuffer_ = 0;
    Handle arrayLayout_ = 0;
    int arrayStride_ = 0;
    // Copy of the colour write mask in force; clears open the mask and use this to restore it.
    uint8_t writeMask_ = 15;
    // The same for depth writes, used by ClearDepth.
    bool depthWrite_ = true;
};

OpenGlDevice::~OpenGlDevice()
{
    // Start may fail before it has a context, and then there is nothing to release.
    if (context_ == nullptr) {
        return;
    }
    // A window destroyed before its device takes the objects' names with it: only the context is left.
    if (SDL_GetWindowFromID(windowId_) != window_) {
        SDL_GL_DeleteContext(context_);
        return;
    }
    // One that another program destroyed keeps its context to the end of the
    // process: releasing it has the software driver flush into the drawable
    // that is gone.
    if (platform::x11::IsDestroyedOutside(window_)) {
        return;
    }
    // The deletions act on whichever context is current, which need not be this one.
    MakeCurrent();
    for (auto& [handle, program] : programs_) {
        glDeleteProgram(program.name);
    }
    for (auto& [handle, texture] : textures_) {
        glDeleteTextures(1, &texture.name);
    }
    for (auto& [handle, target] : targets_) {
        FreeTarget(target);
    }
    for (auto& [handle, buffer] : buffers_) {
        glDeleteBuffers(1, &buffer.name);
    }
    for (auto& [handle, shader] : shaders_) {
        glDeleteShader(shader.name);
    }
    for (auto& [handle, sampler] : samplers_) {
        glDeleteSamplers(1, &sampler);
    }
    FreeTarget(backBuffer_);
    // The texture and its framebuffer are made together in DrawBand, so one test covers both.
    if (bandTexture_ != 0) {
        glDeleteFramebuffers(1, &bandFbo_);
        glDeleteTextures(1, &bandTexture_);
    }
    glDeleteVertexArrays(1, &vertexArray_);
    // The context is released from the window before it is deleted.
    SDL_GL_MakeCurrent(window_, nullptr);
    SDL_GL_DeleteContext(context_);
}

// Order matters here: context, version checks, limits, back buffer, choice of the window or that
// buffer, and last the default states. On failure the objects made so far are left to the
// destructor.
bool OpenGlDevice::Start(const DeviceDesc& desc)
{
    windowId_ = static_cast<Uint32>(desc.window);
    window_ = SDL_GetWindowFromID(windowId_);
    // SDL window numbers have 32 bits. The cast above would cut a larger number down to some other
    // window's, so such numbers are refused.
    if (window_ == nullptr || desc.window > 0xFFFFFFFFu || desc.width < 1 || desc.height < 1) {
        return false;
    }
    // These attributes are read when the context is created; setting them afterwards would not
    // change it.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, SDL_GL_CONTEXT_ROBUST_ACCESS_FLAG);
    RequestWindowBuffers();
    context_ = SDL_GL_CreateContext(window_);
    if (context_ == nullptr) {
        // Drivers without robustness refuse the flag; loss is then only ever forced.
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, 0);
        context_ = SDL_GL_CreateContext(window_);
        if (context_ == nullptr) {
            return false;
        }
    }
    MakeCurrent();
    KeepFreedHeap();
    // epoxy gives the version as ten times the major number plus the minor, so 33 is OpenGL 3.3.
    if (epoxy_gl_version() < 33) {
        return false;
    }
    // Clip control became core in 4.5; older contexts need the extension, as every target depends
    // on it.
    if (epoxy_gl_version() < 45 && !epoxy_has_gl_extension("GL_ARB_clip_control")) {
        return false;
    }
    glClipControl(GL_UPPER_LEFT, GL_ZERO_TO_ONE);
    // Swaps do not wait for the display's refresh.
    SDL_GL_SetSwapInterval(0);
    robust_ = epoxy_gl_version() >= 45 || epoxy_has_gl_extension("GL_ARB_robustness");
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTextureSize_);
    glGetIntegerv(GL_MAX_UNIFORM_BLOCK_SIZE, &maxUniformBlockSize_);
    // The caller can lower the driver's limit but not raise it.
    if (desc.maxConstantBufferSize > 0) {
        maxUniformBlockSize_ = std::min(maxUniformBlockSize_, desc.maxConstantBufferSize);
    }
    // Without the feature maxAnisotropy_ stays 1, and CreateSamplerState then leaves the parameter
    // alone.
    if (epoxy_gl_version() >= 46 || epoxy_has_gl_extension("GL_EXT_texture_filter_anisotropic")) {
        glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY, &maxAnisotropy_);
    }
    if (!SizeOk(desc.width, desc.height)) {
        return false;
    }
    width_ = desc.width;
    height_ = desc.height;
    glGenVertexArrays(1, &vertexArray_);
    glBindVertexArray(vertexArray_);

    backBuffer_.width = width_;
    backBuffer_.height = height_;
    backBuffer_.samples = 1;
    // Counts down to the nearest smaller number the driver offers. A request for 8 on a driver
    // with 2 and 4 tries 8, 7, 6 and 5, then takes 4. When nothing fits, one sample remains.
    for (int samples = desc.samples; samples > 1; --samples) {
        if (SupportsSamples(Format::RGBA8, samples)) {
            backBuffer_.samples = samples;
            break;
        }
    }
    if (!MakeTarget(backBuffer_)) {
        return false;
    }
    windowTarget_.width = width_;
    windowTarget_.height = height_;
    // The buffer formats are tested once here, while the window's size is compared again after
    // each frame in ChooseBackBuffer.
    windowCapable_ = WindowMatches();
    ChooseBackBuffer();
    // Comes after the choice, so that the right framebuffer is bound and the origin set before the
    // viewport is placed.
    SetRenderTarget(0);
    SetViewport({0.0f, 0.0f, static_cast<float>(width_), static_cast<float>(height_), 0.0f, 1.0f});
    // Handle 0 is in no map, so these three calls put the default states in force.
    SetBlendState(0);
    SetDepthStencilState(0);
    SetRasterizerState(0);
    return glGetError() == GL_NO_ERROR;
}

bool OpenGlDevice::SupportsSamples(Format format, int samples)
{
    if (samples == 1) {
        return true;
    }
    if (samples < 1) {
        return false;
    }
    MakeCurrent();
    // The driver can list its sample counts for a format, and then only a count on that list is
    // accepted.
    if (epoxy_gl_version() >= 42 || epoxy_has_gl_extension("GL_ARB_internalformat_query")) {
        GLint count = 0;
        glGetInternalformativ(GL_RENDERBUFFER, InternalFormat(format), GL_NUM_SAMPLE_COUNTS, 1, &count);
        // The count sizes the vector below, so an implausible answer is refused first.
        if (count <= 0 || count > 64) {
            return false;
        }
        std::vector<GLint> counts(static_cast<size_t>(count));
        glGetInternalformativ(GL_RENDERBUFFER, InternalFormat(format), GL_SAMPLES, count, counts.data());
        for (GLint n : counts) {
            if (n == samples) {
                return true;
            }
        }
        return false;
    }
    GLint most = 0;
    glGetIntegerv(GL_MAX_SAMPLES, &most);
    // Without the query, powers of two up to the limit are accepted: 4 & 3 is 0 and passes, 6 & 5
    // is 4 and does not.
    return samples <= most && (samples & (samples - 1)) == 0;
}

// A loss is final for this device: neither flag is cleared again, and once one is set the driver
// is no longer asked.
bool OpenGlDevice::IsLost()
{
    if (forcedLoss_ || resetSeen_) {
        return true;
    }
    if (robust_) {
        MakeCurrent();
        resetSeen_ = glGetGraphicsResetStatus() != GL_NO_ERROR;
    }
    return resetSeen_;
}

Handle OpenGlDevice::CreateTexture(int width, int height, int levels, const LevelData* data)
{
    if (!SizeOk(width, height) || levels < 1 || levels > 16 || data == nullptr) {
        return 0;
    }
    // All levels are checked before any GL object is made. Each level halves the size but keeps at
    // least one pixel, so a width of 5 gives 5, 2, 1, 1. The pitch must be whole pixels because GL
    // takes the row length in pixels.
    for (int i = 0; i < levels; ++i) {
        const int w = std::max(1, width >> i);
        if (data[i].pixels == nullptr || data[i].pitch < w * 4 || data[i].pitch % 4 != 0) {
            return 0;
        }
    }
    MakeCurrent();
    Texture texture;
    glGenTextures(1, &texture.name);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture.name);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    for (int i = 0; i < levels; ++i) {
        // Tells GL how far apart the rows are: a level 100 pixels wide with a pitch of 416 has a
        // row length of 104, so four pixels are skipped after each row.
        glPixelStorei(GL_UNPACK_ROW_LENGTH, data[i].pitch / 4);
        glTexImage2D(GL_TEXTURE_2D, i, GL_RGBA8, std::max(1, width >> i), std::max(1, height >> i), 0,
                     GL_RGBA, GL_UNSIGNED_BYTE, data[i].pixels);
    }
    // Pixel store settings are context state; a later upload such as the band's would otherwise
    // use this row length.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
    // GL expects a full chain down to one pixel unless told otherwise, and a shorter chain would
    // count as incomplete when sampled through a mipmap filter.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, levels - 1);
    glBindTexture(GL_TEXTURE_2D, stageZeroTexture_);
    if (glGetError() != GL_NO_ERROR) {
        glDeleteTextures(1, &texture.name);
        return 0;
    }
    return Add(textures_, texture);
}

// Fills in the GL names of a target whose size, format and sample count are already set. The
// caller's framebuffer and stage 0 texture are bound again at the end. On failure everything made
// is freed and the names are 0 again.
bool OpenGlDevice::MakeTarget(RenderTarget& target)
{
    const GLenum format = InternalFormat(target.format);
    glGenTextures(1, &target.colour);
    glBindTexture(GL_TEXTURE_2D, target.colour);
    // No pixels are passed, so the layout arguments only have to be valid; the internal format
    // decides the storage.
    glTexImage2D(GL_TEXTURE_2D, 0, format, target.width, target.height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    glBindTexture(GL_TEXTURE_2D, stageZeroTexture_);
    // Zero samples makes the multisample call allocate ordinary storage, so one call serves both
    // cases.
    const GLsizei samples = target.samples > 1 ? target.samples : 0;
    glGenRenderbuffers(1, &target.depth);
    glBindRenderbuffer(GL_RENDERBUFFER, target.depth);
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_DEPTH24_STENCIL8, target.width,
                                     target.height);
    glGenFramebuffers(1, &target.drawFbo);
    glBindFramebuffer(GL_FRAMEBUFFER, target.drawFbo);
    if (target.samples > 1) {
        glGenRenderbuffers(1, &target.multisample);
        glBindRenderbuffer(GL_RENDERBUFFER, target.multisample);
        glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, format, target.width, target.height);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, target.multisample);
    } else {
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target.colour, 0);
    }
    // Depth has the same sample count as colour, without which the framebuffer would not be
    // complete.
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, target.depth);
    bool ok = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    // Multisampled storage cannot be sampled through a plain 2D texture, so a second framebuffer
    // over that texture receives the resolved picture.
    if (ok && target.samples > 1) {
        glGenFramebuffers(1, &target.resolveFbo);
        glBindFramebuffer(GL_FRAMEBUFFER, target.resolveFbo);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target.colour, 0);
        ok = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    }
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    // While Start makes the back buffer this finds that same target, whose drawFbo is already set.
    if (RenderTarget* current = FindTarget(target_)) {
        glBindFramebuffer(GL_FRAMEBUFFER, current->drawFbo);
    }
    if (glGetError() != GL_NO_ERROR) {
        ok = false;
    }
    if (!ok) {
        FreeTarget(target);
    }
    return ok;
}

// Also takes a half-made target, because GL ignores the name 0 in these deletions.
void OpenGlDevice::FreeTarget(RenderTarget& target)
{
    glDeleteFramebuffers(1, &target.drawFbo);
    glDeleteFramebuffers(1, &target.resolveFbo);
    glDeleteRenderbuffers(1, &target.multisample);
    glDeleteRenderbuffers(1, &target.depth);
    // Deleting a bound texture unbinds it. The remembered name must go too, or a later restore
    // would bind a name that is gone or has been reused.
    if (target.colour == stageZeroTexture_) {
        stageZeroTexture_ = 0;
    }
    glDeleteTextures(1, &target.colour);
    target.drawFbo = target.resolveFbo = target.multisample = target.depth = target.colour = 0;
}

// The single place that turns a handle into a target, with 0 for the current back buffer. The
// pointer stays good while other targets are added, because unordered_map does not move its
// elements.
RenderTarget* OpenGlDevice::FindTarget(Handle target)
{
    if (target == 0) {
        if (direct_) {
            return &windowTarget_;
        }
        return backBuffer_.drawFbo != 0 ? &backBuffer_ : nullptr;
    }
    auto found = targets_.find(target);
    return found != targets_.end() ? &found->second : nullptr;
}

Handle OpenGlDevice::CreateRenderTarget(int width, int height, Format format, int samples)
{
    if (!SizeOk(width, height) || samples < 1 || !SupportsSamples(format, samples)) {
        return 0;
    }
    MakeCurrent();
    RenderTarget target;
    target.width = width;
    target.height = height;
    target.format = format;
    target.samples = samples;
    if (!MakeTarget(target)) {
        return 0;
    }
    return Add(targets_, target);
}

Handle OpenGlDevice::CreateBuffer(BufferKind kind, int size, bool dynamic, const void* data)
{
    // A buffer that is not dynamic must bring its contents, since MapBuffer will refuse it later.
    if (size < 1 || (!dynamic && data == nullptr)) {
        return 0;
    }
    MakeCurrent();
    Buffer buffer;
    buffer.kind = kind;
    buffer.size = size;
    buffer.dynamic = dynamic;
    glGenBuffers(1, &buffer.name);
    // Index buffers are element arrays of the vertex array, which must not change here.
    glBindBuffer(GL_COPY_WRITE_BUFFER, buffer.name);
    // Constant buffers get the dynamic hint as well, as they are meant to be rewritten through
    // UpdateBuffer.
    glBufferData(GL_COPY_WRITE_BUFFER, size, data,
                 dynamic || kind == BufferKind::Constant ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW);
    glBindBuffer(GL_COPY_WRITE_BUFFER, 0);
    if (glGetError() != GL_NO_ERROR) {
        glDeleteBuffers(1, &buffer.name);
        return 0;
    }
    return Add(buffers_, std::move(buffer));
}

// Hands out memory of the process, not of the driver. The pointer holds until UnmapBuffer, and a
// second map before that is refused.
void* OpenGlDevice::MapBuffer(Handle handle)
{
    auto found = buffers_.find(handle);
    if (found == buffers_.end() || !found->second.dynamic || found->second.mapped) {
        return nullptr;
    }
    Buffer& buffer = found->second;
    // The old contents are not brought back: bytes the caller does not write are uploaded as zero.
    buffer.staging.assign(static_cast<size_t>(buffer.size), 0);
    buffer.mapped = true;
    return buffer.staging.data();
}

bool OpenGlDevice::UnmapBuffer(Handle handle)
{
    auto found = buffers_.find(handle);
    if (found == buffers_.end() || !found->second.mapped) {
        return false;
    }
    Buffer& buffer = found->second;
    MakeCurrent();
    glBindBuffer(GL_COPY_WRITE_BUFFER, buffer.name);
    // Orphaning first keeps draws still reading the old contents from stalling the upload.
    glBufferData(GL_COPY_WRITE_BUFFER, buffer.size, nullptr, GL_DYNAMIC_DRAW);
    glBufferSubData(GL_COPY_WRITE_BUFFER, 0, buffer.size, buffer.staging.data());
    glBindBuffer(GL_COPY_WRITE_BUFFER, 0);
    buffer.mapped = false;
    // Clearing keeps a vector's capacity, so the shrink is what asks for the copy's memory to be
    // given back.
    buffer.staging.clear();
    buffer.staging.shrink_to_fit();
    return true;
}

// Replaces the whole contents: a size other than the buffer's own is refused. Unlike mapping, this
// also works on buffers that are not dynamic.
bool OpenGlDevice::UpdateBuffer(Handle handle, const void* data, int size)
{
    auto found = buffers_.find(handle);
    if (found == buffers_.end() || data == nullptr || size != found->second.size) {
        return false;
    }
    MakeCurrent();
    glBindBuffer(GL_COPY_WRITE_BUFFER, found->second.name);
    glBufferSubData(GL_COPY_WRITE_BUFFER, 0, size, data);
    glBindBuffer(GL_COPY_WRITE_BUFFER, 0);
    return true;
}

// Gives 0 for empty or uncompilable source. The driver's message is kept for GetLastShaderLog
// until the next failure; a successful compile does not clear it.
Handle OpenGlDevice::MakeShader(const std::string& source, bool vertex)
{
    if (source.empty()) {
        return 0;
    }
    MakeCurrent();
    Shader shader;
    shader.vertex = vertex;
    shader.name = glCreateShader(vertex ? GL_VERTEX_SHADER : GL_FRAGMENT_SHADER);
    const char* text = source.c_str();
    const GLint length = static_cast<GLint>(source.size());
    glShaderSource(shader.name, 1, &text, &length);
    glCompileShader(shader.name);
    GLint compiled = GL_FALSE;
    glGetShaderiv(shader.name, GL_COMPILE_STATUS, &compiled);
    if (compiled != GL_TRUE) {
        GLint logLength = 0;
        glGetShaderiv(shader.name, GL_INFO_LOG_LENGTH, &logLength);
        // At least one character, so that there is a buffer to pass even when the driver reports
        // no log.
        std::string log(static_cast<size_t>(std::max(logLength, 1)), '\0');
        GLsizei written = 0;
        glGetShaderInfoLog(shader.name, static_cast<GLsizei>(log.size()), &written, log.data());
        // The reported length counts the terminating zero and the written length does not, so the
        // string is cut to what was written.
        log.resize(static_cast<size_t>(std::clamp<GLsizei>(written, 0, static_cast<GLsizei>(log.size()))));
        lastShaderLog_ = std::move(log);
        glDeleteShader(shader.name);
        return 0;
    }
    return Add(shaders_, shader);
}

// Makes no GL object. The shader handle is only checked to be a vertex shader and is not kept, so
// the layout can serve other shaders; PrepareDraw applies the codes.
Handle OpenGlDevice::CreateInputLayout(const std::vector<int>& codes, Handle vertexShader)
{
    auto shader = shaders_.find(vertexShader);
    if (shader == shaders_.end() || !shader->second.vertex || codes.empty() ||
        codes.size() > static_cast<size_t>(kMaxVertexAttributes) || DeclarationStride(codes) == 0) {
        return 0;
    }
    return Add(layouts_, InputLayout{codes});
}

Handle OpenGlDevice::CreateSamplerState(const SamplerDesc& desc)
{
    MakeCurrent();
    GLuint sampler = 0;
    glGenSamplers(1, &sampler);
    const bool point = desc.filter == Filter::Point;
    // Linear and anisotropic filtering share this trilinear setting; the anisotropic one differs
    // by the extra parameter below.
    glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER,
                        point ? GL_NEAREST_MIPMAP_NEAREST : GL_LINEAR_MIPMAP_LINEAR);
    glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, point ? GL_NEAREST : GL_LINEAR);
    const GLint wrap = desc.clamp ? GL_CLAMP_TO_EDGE : GL_REPEAT;
    glSamplerParameteri(sampler, GL_TEXTURE_WRAP_S, wrap);
    glSamplerParameteri(sampler, GL_TEXTURE_WRAP_T, wrap);
    glSamplerParameteri(sampler, GL_TEXTURE_WRAP_R, wrap);
    glSamplerParameterf(sampler, GL_TEXTURE_MIN_LOD, -1000.0f);
    glSamplerParameterf(sampler, GL_TEXTURE_MAX_LOD, 1000.0f);
    // The limit is above 1 only where Start found the feature, and elsewhere GL would reject the
    // parameter. The wanted value is capped at the driver's.
    if (desc.filter == Filter::Anisotropic && maxAnisotropy_ > 1.0f) {
        glSamplerParameterf(sampler, GL_TEXTURE_MAX_ANISOTROPY,
                            std::min(maxAnisotropy_, static_cast<float>(desc.maxAnisotropy)));
    }
    return Add(samplers_, sampler);
}

// Looks through the maps that own GL names until one holds the handle, then deletes the GL object
// and the entry. An unknown handle or 0 does nothing.
void OpenGlDevice::Destroy(Handle object)
{
    // A window destroyed before its device took the objects' names with it: only the bookkeeping goes.
    if (SDL_GetWindowFromID(windowId_) != window_) {
        std::erase_if(programs_, [object](const auto& entry) {
            return entry.first.first == object || entry.first.second == object;
        });
        textures_.erase(object);
        targets_.erase(object);
        buffers_.erase(object);
        shaders_.erase(object);
        samplers_.erase(object);
        layouts_.erase(object);
        blends_.erase(object);
        depths_.erase(object);
        rasterizers_.erase(object);
        if (target_ == object) {
            target_ = 0;
        }
        return;
    }
    MakeCurrent();
    if (auto t = textures_.find(object); t != textures_.end()) {
        if (t->second.name == stageZeroTexture_) {
            stageZeroTexture_ = 0;
        }
        glDeleteTextures(1, &t->second.name);
        textures_.erase(t);
    } else if (auto r = targets_.find(object); r != targets_.end()) {
        FreeTarget(r->second);
        targets_.erase(r);
        if (target_ == object) {
            // The entry is already erased, so the back buffer is bound at once instead of leaving
            // a deleted target current.
            SetRenderTarget(0);
        }
    } else if (auto b = buffers_.find(object); b != buffers_.end()) {
        glDeleteBuffers(1, &b->second.name);
        buffers_.erase(b);
    } else if (auto s = shaders_.find(object); s != shaders_.end()) {
        // A program linked from this shader can no longer be selected once the handle is gone, so
        // it is deleted along with it.
        for (auto p = programs_.begin(); p != programs_.end();) {
            if (p->first.first == object || p->first.second == object) {
                glDeleteProgram(p->second.name);
                p = programs_.erase(p);
            } else {
                ++p;
            }
        }
        glDeleteShader(s->second.name);
        shaders_.erase(s);
    } else if (auto m = samplers_.find(object); m != samplers_.end()) {
        glDeleteSamplers(1, &m->second);
        samplers_.erase(m);
    } else {
        // These four kinds are plain descriptions without GL names, and erasing a handle that a
        // map lacks has no effect.
        layouts_.erase(object);
        blends_.erase(object);
        depths_.erase(object);
        rasterizers_.erase(object);
    }
}

void OpenGlDevice::SetRenderTarget(Handle target)
{
    // An unknown handle leaves the present target bound.
    RenderTarget* found = FindTarget(target);
    if (found == nullptr) {
        return;
    }
    MakeCurrent();
    target_ = target;
    glBindFramebuffer(GL_FRAMEBUFFER, found->drawFbo);
    // Comes after the bind: the window is drawn with a lower-left origin, other targets with an
    // upper-left one.
    SetOrigin(found == &windowTarget_);
}

void OpenGlDevice::SetViewport(const Viewport& viewport)
{
    viewport_ = viewport;
    MakeCurrent();
    ApplyViewport();
    glDepthRangef(viewport.minDepth, viewport.maxDepth);
}

// Places the stored viewport for the current origin. In a window 600 high, a viewport at y 100
// with height 200 goes to 600 - 100 - 200 = 300, counted from the bottom. SetOrigin calls this
// again, because the same viewport has another GL position after a flip.
void OpenGlDevice::ApplyViewport()
{
    const auto x = static_cast<GLint>(viewport_.x);
    const auto y = static_cast<GLint>(viewport_.y);
    const auto width = static_cast<GLsizei>(viewport_.width);
    const auto height = static_cast<GLsizei>(viewport_.height);
    // The window's rows count from the bottom.
    glViewport(x, flipped_ ? windowTarget_.height - y - height : y, width, height);
}

// Clip control with the window's lower-left origin draws the picture upright into the window; winding
// keeps its sense on the screen either way, so the rasterizer state stays as it is.
void OpenGlDevice::SetOrigin(bool window)
{
    if (window == flipped_) {
        return;
    }
    // Set before ApplyViewport, which reads it.
    flipped_ = window;
    glClipControl(window ? GL_LOWER_LEFT : GL_UPPER_LEFT, GL_ZERO_TO_ONE);
    ApplyViewport();
}

// The window can stand for the back buffer when its default framebuffer holds what a back buffer target
// holds, pixel for pixel: one sample, the same size, RGBA8 colour and a 24-bit depth, 8-bit stencil buffer.
bool OpenGlDevice::WindowMatches()
{
    // The binding in force is remembered, because the queries need the window's framebuffer bound.
    GLint framebuffer = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    // Starts at a value that does not pass, so a refused query cannot be taken for an answer of
    // zero.
    GLint samples = -1;
    glGetIntegerv(GL_SAMPLE_BUFFERS, &samples);
    const auto size = [](GLenum attachment, GLenum what) {
        GLint type = GL_NONE;
        glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, attachment,
                                              GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, &type);
        GLint bits = 0;
        // Asking for the bits of an absent attachment is a GL error, so the type is asked first
        // and an absent one counts as 0 bits.
        if (type != GL_NONE) {
            glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, attachment, what, &bits);
        }
        return bits;
    };
    const bool matches = samples == 0 && size(GL_BACK_LEFT, GL_FRAMEBUFFER_ATTACHMENT_RED_SIZE) == 8 &&
                         size(GL_BACK_LEFT, GL_FRAMEBUFFER_ATTACHMENT_GREEN_SIZE) == 8 &&
                         size(GL_BACK_LEFT, GL_FRAMEBUFFER_ATTACHMENT_BLUE_SIZE) == 8 &&
                         size(GL_BACK_LEFT, GL_FRAMEBUFFER_ATTACHMENT_ALPHA_SIZE) == 8 &&
                         size(GL_DEPTH, GL_FRAMEBUFFER_ATTACHMENT_DEPTH_SIZE) == 24 &&
                         size(GL_STENCIL, GL_FRAMEBUFFER_ATTACHMENT_STENCIL_SIZE) == 8;
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(framebuffer));
    // A query a driver refuses leaves the window out.
    return glGetError() == GL_NO_ERROR && matches;
}

// Decided between frames: a window drawn at another size (or a multisampled back buffer) is blitted.
void OpenGlDevice::ChooseBackBuffer()
{
    int width = 0;
    int height = 0;
    SDL_GL_GetDrawableSize(window_, &width, &height);
    TopBandPicture band;
    const bool banded = GetTopBand(window_, band);
    // A band also rules the window out, since the picture then has to be placed below it. This
    // sets the flag but binds nothing; the caller must bind target 0 again, as Start and Present
    // do.
    direct_ = !banded && windowCapable_ && backBuffer_.samples == 1 && width == width_ && height == height_;
}

void OpenGlDevice::SetBlendState(Handle state)
{
    // Handle 0 or an unknown one uses the description's default values.
    BlendDesc desc;
    if (auto found = blends_.find(state); found != blends_.end()) {
        desc = found->second;
    }
    MakeCurrent();
    if (desc.enable) {
        glEnable(GL_BLEND);
        glBlendEquation(GL_FUNC_ADD);
        glBlendFuncSeparate(BlendFactorGl(desc.src), BlendFactorGl(desc.dest), BlendFactorGl(desc.srcAlpha),
                            BlendFactorGl(desc.destAlpha));
    } else {
        glDisable(GL_BLEND);
    }
    // Bits 1, 2, 4 and 8 stand for red, green, blue and alpha, so a mask of 7 leaves alpha
    // untouched.
    writeMask_ = desc.writeMask;
    glColorMask((desc.writeMask & 1) != 0, (desc.writeMask & 2) != 0, (desc.writeMask & 4) != 0,
                (desc.writeMask & 8) != 0);
}

void OpenGlDevice::SetDepthStencilState(Handle state)
{
    // The default state of Direct3D: test and write on, "less".
    DepthStencilDesc desc{true, true};
    GLenum func = GL_LESS;
    if (auto found = depths_.find(state); found != depths_.end()) {
        desc = found->second;
        // States made through CreateDepthStencilState also let equal depths pass, unlike the
        // default state.
        func = GL_LEQUAL;
    }
    MakeCurrent();
    if (desc.test) {
        glEnable(GL_DEPTH_TEST);
    } else {
        // GL writes no depth while the test is off, whatever the write mask below says.
        glDisable(GL_DEPTH_TEST);
    }
    glDepthFunc(func);
    depthWrite_ = desc.write;
    glDepthMask(desc.write ? GL_TRUE : GL_FALSE);
    glDisable(GL_STENCIL_TEST);
}

void OpenGlDevice::SetRasterizerState(Handle state)
{
    // Used for handle 0 and for unknown handles: back faces culled, clockwise triangles in front.
    RasterizerDesc desc{Cull::Back, true, true};
    if (auto found = rasterizers_.find(state); found != rasterizers_.end()) {
        desc = found->second;
    }
    MakeCurrent();
    if (desc.cull == Cull::Back) {
        glEnable(GL_CULL_FACE);
        glCullFace(GL_BACK);
    } else {
        glDisable(GL_CULL_FACE);
    }
    // With the upper-left origin, clip control also turns the winding over, so clockwise means clockwise on
    // the screen, as in Direct3D.
    glFrontFace(desc.frontClockwise ? GL_CW : GL_CCW);
    // Direct3D 11 rasterises triangles on a multisampled target by sample coverage whatever the state's
    // multisample switch says (it only changes lines), so multisampling stays on.
    glEnable(GL_MULTISAMPLE);
    glDisable(GL_SCISSOR_TEST);
}

void OpenGlDevice::SetSampler(int stage, Handle sampler)
{
    if (stage < 0 || stage >= kTextureStages) {
        return;
    }
    auto found = samplers_.find(sampler);
    MakeCurrent();
    // Sampler 0 leaves the stage to the texture's own parameters.
    glBindSampler(static_cast<GLuint>(stage), found != samplers_.end() ? found->second : 0);
}

void OpenGlDevice::SetTexture(int stage, Handle texture)
{
    if (stage < 0 || stage >= kTextureStages) {
        return;
    }
    GLuint name = 0;
    if (auto t = textures_.find(texture); t != textures_.end()) {
        name = t->second.name;
    } else if (auto r = targets_.find(texture); r != targets_.end()) {
        // A target is sampled through its colour texture. For a multisampled one that holds the
        // picture of the last Resolve, not what has been drawn since.
        name = r->second.colour;
    }
    MakeCurrent();
    glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(stage));
    glBindTexture(GL_TEXTURE_2D, name);
    // MakeTarget binds its texture without choosing a unit and relies on unit 0 being active.
    glActiveTexture(GL_TEXTURE0);
    if (stage == 0) {
        stageZeroTexture_ = name;
    }
}

void OpenGlDevice::SetConstantBuffer(Stage stage, int slot, Handle handle)
{
    // The vertex stage has slots 0 to 3, the pixel stage only slot 0.
    if (slot < 0 || slot > (stage == Stage::Vertex ? 3 : 0)) {
        return;
    }
    auto found = buffers_.find(handle);
    // A buffer of another kind counts as none, which unbinds the slot.
    const GLuint name =
        found != buffers_.end() && found->second.kind == BufferKind::Constant ? found->second.name : 0;
    MakeCurrent();
    glBindBufferBase(GL_UNIFORM_BUFFER, stage == Stage::Vertex ? slot : kPixelConstantBinding, name);
}

// Makes the program for the current shader pair current, linking it on first use. Gives 0 when a
// handle is missing, a shader is of the wrong stage or the link fails; a failed link is not
// remembered, so the next draw tries again.
GLuint OpenGlDevice::UseProgram()
{
    const auto key = std::make_pair(vertexShader_, pixelShader_);
    if (auto found = programs_.find(key); found != programs_.end()) {
        Program& known = found->second;
        glUseProgram(known.name);
        if (known.flipLocation >= 0 && known.flipped != flipped_) {
            known.flipped = flipped_;
            // An offset and a factor for the fragment row. In a window 600 high the pair is (600,
            // -1), which takes row 599.5 to 0.5; other targets use (0, 1), which changes nothing.
            glUniform2f(known.flipLocation, flipped_ ? static_cast<float>(windowTarget_.height) : 0.0f,
                        flipped_ ? -1.0f : 1.0f);
        }
        return known.name;
    }
    auto vs = shaders_.find(vertexShader_);
    auto ps = shaders_.find(pixelShader_);
    if (vs == shaders_.end() || ps == shaders_.end() || !vs->second.vertex || ps->second.vertex) {
        return 0;
    }
    GLuint program = glCreateProgram();
    glAttachShader(program, vs->second.name);
    glAttachShader(program, ps->second.name);
    glLinkProgram(program);
    GLint linked = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (linked != GL_TRUE) {
        glDeleteProgram(program);
        return 0;
    }
    // Our shaders name their blocks and samplers by slot, as the engine binds them.
    static const char* const kVertexBlocks[] = {"VSConstants0", "VSConstants1", "VSConstants2",
                                                "VSConstants3"};
    for (GLuint slot = 0; slot < 4; ++slot) {
        const GLuint index = glGetUniformBlockIndex(program, kVertexBlocks[slot]);
        // A block the shaders do not use has no index and needs no binding.
        if (index != GL_INVALID_INDEX) {
            glUniformBlockBinding(program, index, slot);
        }
    }
    const GLuint pixelBlock = glGetUniformBlockIndex(program, "PSConstants0");
    if (pixelBlock != GL_INVALID_INDEX) {
        glUniformBlockBinding(program, pixelBlock, kPixelConstantBinding);
    }
    // glUniform calls write to the current program, so it must be in use before the samplers and
    // the flip are set.
    glUseProgram(program);
    for (int stage = 0; stage < kTextureStages; ++stage) {
        const std::string name = "Texture" + std::to_string(stage);
        const GLint location = glGetUniformLocation(program, name.c_str());
        // Sampler uniforms hold a texture unit number, so Texture0 reads unit 0, where SetTexture
        // binds stage 0.
        if (location >= 0) {
            glUniform1i(location, stage);
        }
    }
    Program made{program, glGetUniformLocation(program, "FragCoordFlip"), false};
    if (made.flipLocation >= 0) {
        made.flipped = flipped_;
        glUniform2f(made.flipLocation, flipped_ ? static_cast<float>(windowTarget_.height) : 0.0f,
                    flipped_ ? -1.0f : 1.0f);
    }
    programs_.emplace(key, made);
    return program;
}

// Turns the recorded handles into GL state. Returns false before a draw is issued when the layout,
// vertex buffer, topology, stride or program is missing.
bool OpenGlDevice::PrepareDraw()
{
    auto layout = layouts_.find(layout_);
    auto buffer = buffers_.find(vertexBuffer_);
    if (layout == layouts_.end() || buffer == buffers_.end() || topology_ == Topology::None || stride_ < 1) {
        return false;
    }
    MakeCurrent();
    if (UseProgram() == 0) {
        return false;
    }
    glBindVertexArray(vertexArray_);
    // The vertex array keeps its set-up between draws, so it is redone only after a change.
    // Comparing handles is enough, because a destroyed object's handle is not used again.
    if (arrayBuffer_ != vertexBuffer_ || arrayLayout_ != layout_ || arrayStride_ != stride_) {
        // The attribute calls below take their buffer from this binding, so it has to come first.
        glBindBuffer(GL_ARRAY_BUFFER, buffer->second.name);
        const std::vector<int>& codes = layout->second.codes;
        size_t offset = 0;
        // Runs over all attributes, not just the layout's, to switch off those that a longer
        // layout left enabled.
        for (GLuint i = 0; i < kMaxVertexAttributes; ++i) {
            if (i >= codes.size()) {
                glDisableVertexAttribArray(i);
                continue;
            }
            const ElementFormat& element = kElementFormats[codes[i]];
            // With a buffer bound, GL reads the pointer as a byte offset. Elements are packed in
            // order: codes 1, 4 and 6 lie at 0, 12 and 16.
            const void* pointer = reinterpret_cast<const void*>(offset);
            if (element.integer) {
                // Integer elements need this call; the other one would turn them into floats.
                glVertexAttribIPointer(i, element.components, element.type, stride_, pointer);
            } else {
                glVertexAttribPointer(i, element.components, element.type,
                                      element.normalised ? GL_TRUE : GL_FALSE, stride_, pointer);
            }
            glEnableVertexAttribArray(i);
            offset += static_cast<size_t>(element.bytes);
        }
        arrayBuffer_ = vertexBuffer_;
        arrayLayout_ = layout_;
        arrayStride_ = stride_;
    }
    return true;
}

// A draw never reads past the buffers it was given; the driver would not stop it.
bool OpenGlDevice::FitsVertexBuffer(int startVertex, int vertexCount)
{
    auto buffer = buffers_.find(vertexBuffer_);
    if (buffer == buffers_.end() || stride_ < 1) {
        return false;
    }
    // Worked out in 64 bits so that large counts cannot wrap. With a stride of 20 and 100 bytes,
    // three vertices from vertex 2 end exactly at 100 and fit; from vertex 3 they would end at
    // 120.
    return (static_cast<int64_t>(startVertex) + vertexCount) * stride_ <= buffer->second.size;
}

bool OpenGlDevice::FitsIndexBuffer(const Buffer& buffer, int startIndex, int indexCount) const
{
    // The same sum in index units of 4 or 2 bytes.
    return (static_cast<int64_t>(startIndex) + indexCount) * (index32_ ? 4 : 2) <= buffer.size;
}

GLenum OpenGlDevice::PrimitiveMode() const
{
    switch (topology_) {
        case Topology::TriangleStrip:
            return GL_TRIANGLE_STRIP;
        case Topology::LineList:
            return GL_LINES;
        // Topology::None also arrives here, but PrepareDraw has refused such a draw before.
        default:
            return GL_TRIANGLES;
    }
}

bool OpenGlDevice::Draw(int vertexCount, int startVertex)
{
    // The range is checked before PrepareDraw touches any GL state. A count of zero passes and
    // draws nothing.
    if (vertexCount < 0 || startVertex < 0 || !FitsVertexBuffer(startVertex, vertexCount) || !PrepareDraw()) {
        return false;
    }
    glDrawArrays(PrimitiveMode(), startVertex, vertexCount);
    return true;
}

bool OpenGlDevice::DrawIndexed(int indexCount, int startIndex, int baseVertex)
{
    auto index = buffers_.find(indexBuffer_);
    if (indexCount < 0 || startIndex < 0 || index == buffers_.end() ||
        !FitsIndexBuffer(index->second, startIndex, indexCount) || !PrepareDraw()) {
        return false;
    }
    // The element buffer binding is part of the vertex array, so it is set after PrepareDraw has
    // bound that.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, index->second.name);
    const size_t width = index32_ ? 4 : 2;
    // GL takes the start as a byte offset: index 6 of a 16-bit buffer is byte 12. The base vertex
    // is added to each index as it is read.
    glDrawElementsBaseVertex(PrimitiveMode(), indexCount, index32_ ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT,
                             reinterpret_cast<const void*>(static_cast<size_t>(startIndex) * width),
                             baseVertex);
    return true;
}

bool OpenGlDevice::DrawIndexedInstanced(int indexCount, int instanceCount, int startIndex)
{
    auto index = buffers_.find(indexBuffer_);
    if (indexCount < 0 || instanceCount < 0 || startIndex < 0 || index == buffers_.end() ||
        !FitsIndexBuffer(index->second, startIndex, indexCount) || !PrepareDraw()) {
        return false;
    }
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, index->second.name);
    const size_t width = index32_ ? 4 : 2;
    // No attribute has an instance divisor, so all instances read the same vertices and the shader
    // has to tell them apart.
    glDrawElementsInstanced(PrimitiveMode(), indexCount, index32_ ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT,
                            reinterpret_cast<const void*>(static_cast<size_t>(startIndex) * width),
                            instanceCount);
    return true;
}

bool OpenGlDevice::ClearColour(const float rgba[4])
{
    if (FindTarget(target_) == nullptr) {
        return false;
    }
    MakeCurrent();
    // glClear obeys the colour mask, so it is opened for the clear and the blend state's mask is
    // put back afterwards.
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glClearColor(rgba[0], rgba[1], rgba[2], rgba[3]);
    glClear(GL_COLOR_BUFFER_BIT);
    glColorMask((writeMask_ & 1) != 0, (writeMask_ & 2) != 0, (writeMask_ & 4) != 0, (writeMask_ & 8) != 0);
    return true;
}

bool OpenGlDevice::ClearDepth(float depth)
{
    if (FindTarget(target_) == nullptr) {
        return false;
    }
    MakeCurrent();
    // The depth mask would hold back the clear in the same way.
    glDepthMask(GL_TRUE);
    glClearDepthf(depth);
    // The stencil is never used: clearing it with the depth clears whole depth-stencil words, where a
    // depth-only clear has to keep every pixel's stencil bits (a read and a write per pixel on a
    // software rasteriser).
    glClearStencil(0);
    glClear(GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    glDepthMask(depthWrite_ ? GL_TRUE : GL_FALSE);
    return true;
}

// Copies a multisampled target's picture into its sampleable texture. Needed before that texture
// is read, and repeated after further drawing.
bool OpenGlDevice::Resolve(Handle handle)
{
    RenderTarget* target = FindTarget(handle);
    if (target == nullptr) {
        return false;
    }
    // One sample means the drawing already went into the texture, or into the window.
    if (target->samples <= 1) {
        return true;
    }
    MakeCurrent();
    glBindFramebuffer(GL_READ_FRAMEBUFFER, target->drawFbo);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, target->resolveFbo);
    // A multisampled source has to be copied at equal size, so both rectangles are the same.
    glBlitFramebuffer(0, 0, target->width, target->height, 0, 0, target->width, target->height,
                      GL_COLOR_BUFFER_BIT, GL_NEAREST);
    // Binding GL_FRAMEBUFFER restores the read and the draw side together.
    glBindFramebuffer(GL_FRAMEBUFFER, FindTarget(target_)->drawFbo);
    return true;
}

// Gives the rows top down for every target. Only RGBA8 targets can be read, and the pitch has to
// hold a full row and be whole pixels.
bool OpenGlDevice::ReadBack(Handle handle, uint8_t* pixels, int pitch)
{
    RenderTarget* target = FindTarget(handle);
    if (target == nullptr || pixels == nullptr || target->format != Format::RGBA8 ||
        pitch < target->width * 4 || pitch % 4 != 0) {
        return false;
    }
    if (!Resolve(handle)) {
        return false;
    }
    MakeCurrent();
    glBindFramebuffer(GL_READ_FRAMEBUFFER, target->samples > 1 ? target->resolveFbo : target->drawFbo);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glPixelStorei(GL_PACK_ROW_LENGTH, pitch / 4);
    glReadPixels(0, 0, target->width, target->height, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    // Reset so that a later read is not spaced by this pitch.
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, FindTarget(target_)->drawFbo);
    if (target == &windowTarget_) {
        // The window's rows come bottom up.
        const size_t row = static_cast<size_t>(target->width) * 4;
        std::vector<uint8_t> swap(row);
        // Swaps rows from both ends inwards: with 5 rows, 0 with 4 and 1 with 3, while the middle
        // one stays. Only picture bytes move, not the padding after each row.
        for (int top = 0, bottom = target->height - 1; top < bottom; ++top, --bottom) {
            uint8_t* upper = pixels + static_cast<ptrdiff_t>(top) * pitch;
            uint8_t* lower = pixels + static_cast<ptrdiff_t>(bottom) * pitch;
            std::memcpy(swap.data(), upper, row);
            std::memcpy(upper, lower, row);
            std::memcpy(lower, swap.data(), row);
        }
    }
    return glGetError() == GL_NO_ERROR;
}

// Finishes a frame: resolves the back buffer, copies it into the window unless the window was
// drawn directly, swaps, and chooses the back buffer for the next frame.
bool OpenGlDevice::Present()
{
    if (!Resolve(0)) {
        return false;
    }
    MakeCurrent();
    if (!direct_) {
        int width = 0;
        int height = 0;
        SDL_GL_GetDrawableSize(window_, &width, &height);
        TopBandPicture band;
        // In a window 480 high with a band of 20, the picture fills window rows 460 down to 0 and
        // is scaled to fit, and the band keeps the 20 rows above.
        const int top = GetTopBand(window_, band) ? std::min(band.height, height) : 0;
        glBindFramebuffer(GL_READ_FRAMEBUFFER,
                          backBuffer_.samples > 1 ? backBuffer_.resolveFbo : backBuffer_.drawFbo);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        // Our rows run top down; the window's run bottom up. The band keeps the window's top rows.
        glBlitFramebuffer(0, 0, width_, height_, 0, height - top, width, 0, GL_COLOR_BUFFER_BIT, GL_LINEAR);
        if (top > 0) {
            DrawBand(band, width, height);
        }
    }
    // A window another program destroyed takes no frames: the software driver
    // writes out of bounds presenting into one. The window's own events say so
    // a frame or more later, so the server is asked each time.
    if (!platform::x11::IsGoneAtServer(window_)) {
        SDL_GL_SwapWindow(window_);
    }
    ChooseBackBuffer();
    // The copies changed the bindings, and target 0 may mean another framebuffer from now on, so
    // the target is found and bound again and the origin follows it.
    RenderTarget* bound = FindTarget(target_);
    glBindFramebuffer(GL_FRAMEBUFFER, bound->drawFbo);
    SetOrigin(bound == &windowTarget_);
    return true;
}

// Called from Present after the picture is in the window. Clears the band's rows, then copies the
// band's picture over them from the top left, cropped but not scaled.
void OpenGlDevice::DrawBand(const TopBandPicture& band, int windowWidth, int windowHeight)
{
    const int top = std::min(band.height, windowHeight);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glDisable(GL_SCISSOR_TEST);
    // The clear below would otherwise be limited by the mask of the last blend state.
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    // What the picture does not cover is the bar's grey.
    glClearColor(0.94f, 0.94f, 0.94f, 1.0f);
    glEnable(GL_SCISSOR_TEST);
    // The scissor box counts from the bottom: a band of 20 in a height of 480 starts at row 460.
    glScissor(0, windowHeight - top, windowWidth, top);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
    // The upload reads width times height words, so a picture with too few pixels is left out and
    // the band stays plain.
    if (band.width > 0 && band.pictureHeight > 0 &&
        band.pixels.size() >= static_cast<size_t>(band.width) * static_cast<size_t>(band.pictureHeight)) {
        // Made on the first band with a picture, then kept for later frames until the device ends.
        if (bandTexture_ == 0) {
            glGenTextures(1, &bandTexture_);
            glGenFramebuffers(1, &bandFbo_);
        }
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, bandTexture_);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        // ARGB words are the bytes B, G, R, A.
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, band.width, band.pictureHeight, 0, GL_BGRA, GL_UNSIGNED_BYTE,
                     band.pixels.data());
        // The upload used unit 0, so the texture the engine set there goes back.
        glBindTexture(GL_TEXTURE_2D, stageZeroTexture_);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, bandFbo_);
        glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, bandTexture_, 0);
        const int width = std::min(band.width, windowWidth);
        const int height = std::min(band.pictureHeight, top);
        // The destination runs downwards from the window's top edge, which turns the top-down
        // picture upright.
        glBlitFramebuffer(0, 0, width, height, 0, windowHeight, width, windowHeight - height,
                          GL_COLOR_BUFFER_BIT, GL_NEAREST);
    }
    // Puts back the mask that the current blend state asked for.
    const GLboolean mask[4] = {(writeMask_ & 1) != 0, (writeMask_ & 2) != 0, (writeMask_ & 4) != 0,
                               (writeMask_ & 8) != 0};
    glColorMask(mask[0], mask[1], mask[2], mask[3]);
}

// Lets code that knows only IDeviceFactory make a device; a failed start comes through as null.
class OpenGlDeviceFactory final : public IDeviceFactory {
public:
    std::unique_ptr<IDevice> Create(const DeviceDesc& desc) override { return CreateOpenGlDevice(desc); }
};

}  // namespace

// Asks for the buffers that WindowMatches looks for, so that a window can serve as the back
// buffer. SDL treats the sizes as wishes or minimums, which is why the result is still tested. The
// attributes count for what is created after this call.
void RequestWindowBuffers()
{
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
    // Multisampling is done in the device's own target, and a multisampled window would not pass
    // WindowMatches.
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, 0);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, 0);
}

std::unique_ptr<IDevice> CreateOpenGlDevice(const DeviceDesc& desc)
{
    auto device = std::make_unique<OpenGlDevice>();
    // Start may leave a context and some objects behind; dropping the device releases them through
    // its destructor.
    if (!device->Start(desc)) {
        return nullptr;
    }
    return device;
}

// Gives the size open to the picture. False, with both outputs untouched, for a number that names
// no window.
bool GetDrawableSize(uint64_t window, int& width, int& height)
{
    // Numbers above 32 bits are refused before the cast, which would cut them down to another
    // window's number.
    SDL_Window* host = window <= 0xFFFFFFFFu ? SDL_GetWindowFromID(static_cast<Uint32>(window)) : nullptr;
    if (host == nullptr) {
        return false;
    }
    // The drawable of an OpenGL window is counted in pixels and may differ from the window size;
    // other windows have only the latter.
    if ((SDL_GetWindowFlags(host) & SDL_WINDOW_OPENGL) != 0) {
        SDL_GL_GetDrawableSize(host, &width, &height);
    } else {
        SDL_GetWindowSize(host, &width, &height);
    }
    // The band above the client area is the frame's, not the picture's.
    TopBandPicture band;
    if (GetTopBand(host, band)) {
        // A band taller than the window leaves a height of 0, not a negative one.
        height = std::max(0, height - band.height);
    }
    return true;
}

std::unique_ptr<IDeviceFactory> CreateOpenGlDeviceFactory()
{
    return std::make_unique<OpenGlDeviceFactory>();
}

}  // namespace platform::gpu
