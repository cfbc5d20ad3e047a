// The main view: builds its drawing objects for the view and client sizes, and presents each frame.
#include "mainsystem/main_view.h"

#include <cstring>

#include "base/sjis_literal.h"
#include "base/string_util.h"
#include "base/thread.h"
#include "base/user_notice.h"
#include "graphics/graph_engine.h"
#include "mainsystem/composition_drawing.h"
#include "platform/gpu/gl_device.h"

namespace mainwindow {

namespace {

// Quad vertices of the element codes {0, 4, 6}: position with reciprocal w, colour, texture coordinates.
struct QuadVertex {
    float x, y, z, rhw;
    uint32_t colour;
    float u, v;
};
// The quads are copied into locked vertex buffers as raw bytes, so the struct must stay tightly
// packed: four floats, one 32-bit colour and two floats make 16 + 4 + 8 = 28 bytes.
static_assert(sizeof(QuadVertex) == 28);

constexpr int kQuadCodes[] = {0, 4, 6};

// Without the sprite engine nothing limits the frame rate and nothing is slept while inactive.
class NoPacing final : public IFramePacing {
public:
    bool SleepWhileInactive() override { return false; }
    bool IsWindowActive() override { return true; }
    // Reporting that it did not wait makes PaceFrame sleep 1 ms after each frame, so a run without
    // a limiter still yields the processor.
    bool LimitFrame() override { return false; }
    void Sleep(uint32_t milliseconds) override { thread::Sleep(milliseconds); }
};

// The engine's constructor takes the option before the development flag, the reverse of the
// maker's order.
IGraphEngine* MakeOpenGlEngine(const common::CSize& view, const common::CSize& client, uint64_t window,
                               uint64_t module, bool development, IDXOption* option)
{
    return new graphengined3d11::CGraphEngine(view, client, window, module, option, development);
}

// Integer division of 64-bit products; a divisor below 1 counts as 1, as in every conversion here.
int32_t Scale(int32_t value, int32_t numerator, int32_t denominator)
{
    // The quotient truncates toward zero, so a small negative value can become 0; callers that
    // test bounds must do so before scaling.
    const int64_t divisor = denominator < 1 ? 1 : denominator;
    return static_cast<int32_t>(static_cast<int64_t>(value) * numerator / divisor);
}

}  // namespace

// Doubles from 1, so 640 gives 1024 and 512 stays 512. The cap at 2^30 keeps the shift from
// overflowing int; a larger side gets 2^30.
int PowerOfTwoAtLeast(int side)
{
    int power = 1;
    while (power < side && power < (1 << 30)) {
        power <<= 1;
    }
    return power;
}

// Fits the width first and falls back to fitting the height. A 640x480 view in a 1920x1080 client
// would need 1440 rows at full width, so the height decides: shown is 1440x1080, offset (240, 0),
// texture 1024x512, u = 640/1024 = 0.625 and v = 480/512 = 0.9375.
SViewGeometry ComputeViewGeometry(const common::CSize& view, const common::CSize& client)
{
    SViewGeometry geometry;
    if (view.cx < 1 || view.cy < 1 || client.cx < 1 || client.cy < 1) {
        return geometry;
    }
    const int64_t heightForWidth = static_cast<int64_t>(client.cx) * view.cy / view.cx;
    if (client.cy < heightForWidth) {
        geometry.shown = common::CSize(Scale(view.cx, client.cy, view.cy), client.cy);
    } else {
        geometry.shown = common::CSize(client.cx, static_cast<int32_t>(heightForWidth));
    }
    geometry.offset = common::CPoint(std::max(0, (client.cx - geometry.shown.cx) / 2),
                                     std::max(0, (client.cy - geometry.shown.cy) / 2));
    geometry.texture = common::CSize(PowerOfTwoAtLeast(view.cx), PowerOfTwoAtLeast(view.cy));
    geometry.u = static_cast<float>(view.cx) / static_cast<float>(geometry.texture.cx);
    geometry.v = static_cast<float>(view.cy) / static_cast<float>(geometry.texture.cy);
    return geometry;
}

// The two sleeps are independent: an inactive window whose limiter does not wait sleeps 50 ms and
// then 1 ms more.
void PaceFrame(IFramePacing& pacing)
{
    if (pacing.SleepWhileInactive() && !pacing.IsWindowActive()) {
        pacing.Sleep(50);
    }
    if (!pacing.LimitFrame()) {
        pacing.Sleep(1);
    }
}

bool CDXOption::Set(int kind, int value)
{
    if (kind != 0) {
        return false;
    }
    if (value == value_) {
        return true;
    }
    // Stored before the rebuild, so a Get during it already answers the new value. Without a
    // device, Rebuild just drops the drawing objects and succeeds, and the value waits for the
    // device made later.
    value_ = value;
    return view_.Rebuild();
}

bool CDXOption::Get(int kind, int* value)
{
    if (kind != 0 || value == nullptr) {
        return false;
    }
    *value = value_;
    return true;
}

// The arguments matter just for the call that makes the engine; later calls hand out the held one
// unchanged. The factory keeps its own reference and adds one for the caller, who must release it.
// When the maker yields null, the next call tries again.
IGraphEngine* CGraphEngineFactory::GetOrCreate(uint64_t window, uint64_t module, const common::CSize& view,
                                               const common::CSize& client, bool development,
                                               IDXOption* option)
{
    if (!engine_ && maker_) {
        engine_.Reset(maker_(view, client, window, module, development, option));
    }
    IGraphEngine* engine = engine_.Get();
    if (engine != nullptr) {
        engine->AddRef();
    }
    return engine;
}

void CGraphEngineFactory::ReleaseEngine()
{
    if (IGraphEngine* engine = engine_.Get()) {
        // The drawers are shut down while the factory's reference still keeps the engine alive. A
        // second call finds no engine and does nothing.
        engine->EndPlugins();
        engine_.Reset();
    }
}

CMainView::CMainView() : CMainView(SServices{}) {}

// Fills each empty service, so the other methods can call them without a check. The composition
// stays null when none is given, and DrawOverlay tests for that.
CMainView::SServices CMainView::WithDefaults(SServices services)
{
    if (!services.engines) {
        services.engines = MakeOpenGlEngine;
    }
    if (services.pacing == nullptr) {
        services.pacing = std::make_shared<NoPacing>();
    }
    if (!services.clientSize) {
        services.clientSize = platform::gpu::GetDrawableSize;
    }
    return services;
}

// services_ is declared before factory_ and so is initialised first; the factory relies on this
// when it copies the maker, which by then has its default.
CMainView::CMainView(SServices services)
    : services_(WithDefaults(std::move(services))), factory_(services_.engines)
{
}

CMainView::~CMainView()
{
    // The buffers, the texture and the view's own engine reference go before the factory shuts
    // down the drawers and drops its reference.
    Reset();
    factory_.ReleaseEngine();
    Reset();
}

// The engine learns the size at once, while the quad and render texture follow at the next Setup,
// which finds builtViewSize_ out of date.
void CMainView::SetViewSize(const common::CSize& size)
{
    viewSize_ = size;
    if (IGraphEngine* engine = factory_.Held()) {
        engine->SetViewSize(size.cx, size.cy);
    }
}

// With a device present, deviceSize_ keeps the old size on purpose: the difference is what makes
// DeviceFits fail and Present rebuild the device.
void CMainView::SetClientSize(const common::CSize& size)
{
    clientSize_ = size;
    if (IGraphEngine* engine = factory_.Held()) {
        engine->SetBackBufferSize(size.cx, size.cy);
    }
    // A device made from now on takes this size; one made already keeps its own.
    if (!HasDevice()) {
        deviceSize_ = size;
    }
}

bool CMainView::HasDevice()
{
    IGraphEngine* engine = factory_.Held();
    return engine != nullptr && engine->IsDeviceReady();
}

bool CMainView::HasVisiblePlugin()
{
    IGraphEngine* engine = factory_.Held();
    return engine != nullptr && engine->WantsFrame();
}

// Having no engine counts as success here and in RestoreDevice, since there is nothing to release
// or restore.
bool CMainView::ReleaseDevice()
{
    IGraphEngine* engine = factory_.Held();
    return engine == nullptr || engine->ReleaseDeviceObjects();
}

bool CMainView::RestoreDevice()
{
    IGraphEngine* engine = factory_.Held();
    if (engine == nullptr) {
        return true;
    }
    // The device comes back with a back buffer of the current client size, so DeviceFits must
    // compare with that size from now on.
    deviceSize_ = clientSize_;
    return engine->RestoreDeviceObjects();
}

bool CMainView::DeviceFits(int width, int height)
{
    return HasDevice() && deviceSize_ == common::CSize(width, height);
}

void CMainView::ClearPlugins()
{
    if (IGraphEngine* engine = factory_.Held()) {
        engine->EndPlugins();
        engine->ClearPlugins();
    }
}

// Unlike Reset, this also drops the factory's engine, so the next GetGraphEngine makes a new one.
void CMainView::EndGraphEngine()
{
    Reset();
    factory_.ReleaseEngine();
}

// Releases what Build made, the device objects before the engine reference. The factory still
// holds the engine, so it survives, and the null engine_ makes the next Setup that needs drawing
// objects build them again. failed_ is left as it is.
void CMainView::Reset()
{
    quad_.Reset();
    overlayBuffer_.Reset();
    viewport_.Reset();
    renderTexture_.Reset();
    builtViewSize_ = common::CSize();
    builtClientSize_ = common::CSize();
    shownSize_ = common::CSize();
    engine_.Reset();
}

// The returned pointer carries a reference that the caller must release; Setup does so by adopting
// it into an interface pointer.
void* CMainView::GetGraphEngine(uint64_t window, bool development)
{
    // The engine's back buffer takes the client size: components may ask for the engine before any frame.
    int width = 0;
    int height = 0;
    if (!factory_.Held() && services_.clientSize(window, width, height)) {
        SetClientSize(common::CSize(width, height));
    }
    return factory_.GetOrCreate(window, 0, viewSize_, clientSize_, development, &option_);
}

// Brings the device to the window's size, recovers a lost device, builds the drawing objects and
// then draws. True also covers frames on which nothing is drawn: during a rebuild, with an empty
// size, after a failed setup, or without a device or visible drawer. False means that a step
// failed.
bool CMainView::Present(uint64_t window, int scalingFilter, bool development)
{
    int width = 0;
    int height = 0;
    if (services_.clientSize(window, width, height)) {
        const common::CSize client(width, height);
        // The back buffer has the client's size from the device's creation: a new size needs a new device,
        // and only a new size (the window may have rebuilt it for this size already).
        if (!(client == clientSize_)) {
            SetClientSize(client);
        }
        // If the client grows from 1280x720 to 1920x1080, deviceSize_ is still 1280x720 here, so
        // the device is rebuilt once; afterwards the sizes agree and later frames skip this.
        if (HasDevice() && !DeviceFits(client.cx, client.cy) && !Rebuild()) {
            return false;
        }
    }
    if (rebuilding_ || viewSize_.cx < 1 || viewSize_.cy < 1 || clientSize_.cx < 1 || clientSize_.cy < 1) {
        return true;
    }
    if (!Prepare()) {
        return false;
    }
    // The result is not needed: failed_ and HasDevice below tell whether drawing can go on.
    Setup(window, scalingFilter, development);
    if (failed_ || !HasDevice() || !HasVisiblePlugin()) {
        return true;
    }
    return stretched_ ? DrawStretched() : DrawDirect();
}

bool CMainView::Prepare()
{
    IGraphEngine* engine = factory_.Held();
    if (failed_ || engine == nullptr || !engine->IsDeviceLost()) {
        return true;
    }
    if (!ReleaseDevice() || !RestoreDevice()) {
        return false;
    }
    // The quad object is kept across the restore, but its vertices are written afresh before the
    // frame uses them.
    if (quad_ && quad_->GetVertexCount() > 0) {
        return FillQuad();
    }
    return true;
}

bool CMainView::Setup(uint64_t window, int filter, bool development)
{
    if (failed_) {
        return false;
    }
    const bool device = HasDevice();
    const bool visible = HasVisiblePlugin();
    // With nothing to draw and no scaling to prepare, the engine is not asked for yet.
    if (!device && !visible && clientSize_ == viewSize_) {
        return true;
    }
    // The render texture serves scaling alone; when client and view are the same size, the drawers
    // go straight to the back buffer.
    const bool needTarget = device && visible && !(clientSize_ == viewSize_);
    // The built objects are reused while the need for a target, both sizes and the filter are
    // unchanged; a change in one of them rebuilds them all.
    if (engine_ && static_cast<bool>(renderTexture_) == needTarget && builtViewSize_ == viewSize_ &&
        builtClientSize_ == clientSize_ && builtFilter_ == filter) {
        return true;
    }
    common::CInterfacePtr<IGraphEngine> engine(
        static_cast<IGraphEngine*>(GetGraphEngine(window, development)));
    if (engine && engine->Initialize()) {
        if (Build(needTarget, engine.Get(), filter)) {
            return true;
        }
        // Nothing resets this flag, so the view stops drawing for the rest of its life rather than
        // failing again on each frame. Point conversion then works without scaling.
        failed_ = true;
    } else if (engine) {
        // No context can be made (the dummy video driver): the run goes on without pictures.
        failed_ = true;
    }
    return false;
}

// Starts from an empty state and stops at the first object that cannot be made. What was made
// until then stays until the next Reset, and Setup marks the view as failed.
bool CMainView::Build(bool withTarget, IGraphEngine* engine, int filter)
{
    Reset();
    engine_ = engine;
    if (!engine_) {
        return false;
    }
    builtViewSize_ = viewSize_;
    builtClientSize_ = clientSize_;
    const SViewGeometry geometry = ComputeViewGeometry(builtViewSize_, builtClientSize_);
    textureSize_ = geometry.texture;
    shownSize_ = geometry.shown;
    stretched_ = !(clientSize_ == builtViewSize_);
    if (withTarget) {
        renderTexture_.Reset(engine->CreateRenderTarget());
        if (!renderTexture_) {
            return false;
        }
        if (!renderTexture_->Create(textureSize_.cx, textureSize_.cy, 1, 1, engine->GetAntialiasLevel(), 1)) {
            usernotice::Error(common::Format("レンダリングターゲットの作成に失敗しました\n(%d x %d)"_sj,
                                             textureSize_.cx, textureSize_.cy));
            return false;
        }
        viewport_.Reset(engine->CreateViewport());
        if (!viewport_) {
            return false;
        }
        // The texture's sides are rounded up to powers of two, so drawing is confined to its
        // top-left part of the view's size, 640x480 of 1024x512 for example. The quad's u and v
        // select the same part.
        viewport_->Set(0, 0, builtViewSize_.cx, builtViewSize_.cy, 0.0f, 1.0f);
    }
    quad_.Reset(engine->CreateVertexBuffer());
    if (!quad_ || !quad_->CreateDynamic(4, kQuadCodes, 3, 0) || !FillQuad()) {
        return false;
    }
    builtFilter_ = filter;
    return true;
}

// Places the quad in client pixels from the built sizes, so it must run after Build has stored
// them, and again when the device was restored.
bool CMainView::FillQuad()
{
    const SViewGeometry geometry = ComputeViewGeometry(builtViewSize_, builtClientSize_);
    const common::CSize size = stretched_ ? shownSize_ : builtViewSize_;
    const float x = static_cast<float>(geometry.offset.x);
    const float y = static_cast<float>(geometry.offset.y);
    const float w = static_cast<float>(size.cx);
    const float h = static_cast<float>(size.cy);
    auto* vertices = static_cast<QuadVertex*>(quad_->Lock());
    if (vertices == nullptr) {
        return false;
    }
    // The corners are in triangle strip order: top-left, top-right, bottom-left, bottom-right. For
    // a 640x480 view in a 1920x1080 client they span (240, 0) to (1680, 1080), with texture
    // coordinates up to (0.625, 0.9375).
    const QuadVertex quad[4] = {{x, y, 0.5f, 1.0f, 0xFFFFFFFFu, 0.0f, 0.0f},
                                {x + w, y, 0.5f, 1.0f, 0xFFFFFFFFu, geometry.u, 0.0f},
                                {x, y + h, 0.5f, 1.0f, 0xFFFFFFFFu, 0.0f, geometry.v},
                                {x + w, y + h, 0.5f, 1.0f, 0xFFFFFFFFu, geometry.u, geometry.v}};
    std::memcpy(vertices, quad, sizeof(quad));
    return quad_->Unlock();
}

bool CMainView::DrawDirect()
{
    IGraphEngine* engine = engine_.Get();
    if (engine == nullptr || !engine->Prepare()) {
        return false;
    }
    engine->ResetPipeline();
    if (!engine->BeginScene()) {
        return false;
    }
    if (engine->DrawPlugins()) {
        return DrawOverlay() && engine->EndScene() && PaceAndPresent();
    }
    // A failed drawer must not leave the scene open: it is ended and presented all the same, and
    // the failure is reported afterwards.
    engine->EndScene();
    PaceAndPresent();
    return false;
}

// Draws the drawers' picture into the render texture, then the texture as one quad onto the back
// buffer, and the overlay last, unscaled in client pixels.
bool CMainView::DrawStretched()
{
    IGraphEngine* engine = engine_.Get();
    if (engine == nullptr || !renderTexture_ || !viewport_) {
        return false;
    }
    if (!engine->Prepare()) {
        return false;
    }
    engine->ResetPipeline();
    // The quad covers just the shown picture, so the letterbox bars keep the colour of this clear.
    if (!engine->Clear(0) || !engine->BeginScene()) {
        return false;
    }
    if (!RenderIntoTarget()) {
        return false;
    }
    // A copy, because PrepareBackBuffer may lower the mode for this frame. Changing builtFilter_
    // itself would make Setup see a different filter and rebuild on every frame.
    int mode = builtFilter_;
    if (!PrepareBackBuffer(mode)) {
        return false;
    }
    engine->SetDepthTest(false);
    engine->SetDepthWrite(false);
    engine->SetBlendMode(0);
    if (!renderTexture_->Bind(0, mode, 0, 1)) {
        return false;
    }
    if (!quad_->Bind() || !quad_->DrawTriangleStrip()) {
        return false;
    }
    // The mode is still 1 here just when the bicubic pass was set up, and that pass has to be
    // ended.
    if (mode == 1 && !engine->EndShaders()) {
        return false;
    }
    return DrawOverlay() && engine->EndScene() && PaceAndPresent();
}

bool CMainView::DrawOverlay()
{
    if (services_.composition == nullptr) {
        return true;
    }
    const std::vector<SOverlayBox>& boxes = services_.composition->Boxes();
    if (boxes.empty()) {
        return true;
    }
    IGraphEngine* engine = engine_.Get();
    const int vertexCount = static_cast<int>(boxes.size()) * 6;
    // The buffer is replaced when it is too small and otherwise reused: three boxes need 18
    // vertices, and a later frame with one box keeps the same buffer.
    if (!overlayBuffer_ || overlayBuffer_->GetVertexCount() < vertexCount) {
        overlayBuffer_.Reset(engine->CreateVertexBuffer());
        if (!overlayBuffer_ || !overlayBuffer_->CreateDynamic(vertexCount, kQuadCodes, 3, 0)) {
            overlayBuffer_.Reset();
            return false;
        }
    }
    auto* vertices = static_cast<QuadVertex*>(overlayBuffer_->Lock());
    if (vertices == nullptr) {
        return false;
    }
    std::memset(static_cast<void*>(vertices), 0,
                sizeof(QuadVertex) * static_cast<size_t>(overlayBuffer_->GetVertexCount()));
    for (size_t i = 0; i < boxes.size(); ++i) {
        const SOverlayBox& box = boxes[i];
        // COLOR0 is read as the bytes red, green, blue, alpha.
        const uint32_t c = box.colour;
        // Swaps red and blue and keeps green and alpha: 0xFF336699 becomes 0xFF996633, whose
        // lowest byte is the red 0x33 on a little-endian machine.
        const uint32_t rgba = ((c >> 16) & 0xFF) | (c & 0xFF00) | ((c & 0xFF) << 16) | (c & 0xFF000000u);
        const auto l = static_cast<float>(box.left);
        const auto t = static_cast<float>(box.top);
        const auto r = static_cast<float>(box.right);
        const auto b = static_cast<float>(box.bottom);
        // Two triangles with the same winding, top-left, top-right, bottom-left and top-right,
        // bottom-right, bottom-left, share the box's diagonal.
        const QuadVertex corners[6] = {{l, t, 0.5f, 1.0f, rgba, 0, 0}, {r, t, 0.5f, 1.0f, rgba, 0, 0},
                                       {l, b, 0.5f, 1.0f, rgba, 0, 0}, {r, t, 0.5f, 1.0f, rgba, 0, 0},
                                       {r, b, 0.5f, 1.0f, rgba, 0, 0}, {l, b, 0.5f, 1.0f, rgba, 0, 0}};
        std::memcpy(static_cast<void*>(vertices + i * 6), corners, sizeof(corners));
    }
    if (!overlayBuffer_->Unlock()) {
        return false;
    }
    engine->SetDepthTest(false);
    engine->SetDepthWrite(false);
    engine->SetRasterizerMode(0);
    if (!engine->SetTransformedShader(false, true, false, false, true, 0xFFFFFFFFu)) {
        return false;
    }
    // Draws two triangles per box, so vertices beyond the current boxes in a larger buffer are
    // left out.
    return overlayBuffer_->Bind() && overlayBuffer_->DrawTriangles(0, static_cast<int>(boxes.size()) * 2);
}

// Expects an open scene. On success the viewport is restored before the target ends, and the scene
// stays open for the quad.
bool CMainView::RenderIntoTarget()
{
    IGraphEngine* engine = engine_.Get();
    if (!renderTexture_->BeginRender()) {
        return false;
    }
    if (!viewport_->Apply()) {
        return false;
    }
    if (engine->DrawPlugins()) {
        if (!viewport_->Restore()) {
            return false;
        }
        return renderTexture_->EndRender();
    }
    // When a drawer fails, the target, the scene and the frame are finished here, so DrawStretched
    // must return at once without ending them again.
    renderTexture_->EndRender();
    engine->EndScene();
    PaceAndPresent();
    return false;
}

// Leaves mode at 1 when the bicubic pass is ready; any other filter, an engine that cannot
// resample or a failed preparation turns it into 0 with the plain textured shader.
bool CMainView::PrepareBackBuffer(int& mode)
{
    IGraphEngine* engine = engine_.Get();
    if (mode == 1 && engine->CanResample()) {
        if (engine->PrepareBicubic(builtViewSize_.cx, builtViewSize_.cy, renderTexture_->GetWidth(),
                                   renderTexture_->GetHeight())) {
            return true;
        }
        if (!engine->SetTransformedShader(true, false, false, false, true, 0xFFFFFFFFu)) {
            return false;
        }
        mode = 0;
        return true;
    }
    mode = 0;
    return engine->SetTransformedShader(true, false, false, false, true, 0xFFFFFFFFu);
}

bool CMainView::PaceAndPresent()
{
    PaceFrame(*services_.pacing);
    return engine_->Present();
}

// While rebuilding_ is set, a Present that arrives in the middle returns without drawing. The
// drawing objects are dropped before the device is released, and the next Setup makes them for the
// new device.
bool CMainView::Rebuild()
{
    rebuilding_ = true;
    Reset();
    bool result = true;
    if (HasDevice()) {
        if (!ReleaseDevice()) {
            // Not left suspended: the next frame tries again.
            rebuilding_ = false;
            return false;
        }
        result = RestoreDevice();
        if (!result) {
            usernotice::Error("Direct3Dの再構築に失敗しました"_sj);
        }
    }
    rebuilding_ = false;
    return result;
}

// Centres the scaled picture once it is built, else the view at its own size. A view larger than
// the client gets offset 0 rather than a negative one.
common::CPoint CMainView::PictureOffset() const
{
    const common::CSize& shown = UsesShownSize() ? shownSize_ : viewSize_;
    return common::CPoint(std::max(0, (clientSize_.cx - shown.cx) / 2),
                          std::max(0, (clientSize_.cy - shown.cy) / 2));
}

// Writes the converted point even when it lies outside the picture; the result tells which. With a
// 640x480 view shown as 1440x1080 at (240, 0), client point (960, 540) gives 720 * 640 / 1440 =
// 320 and 540 * 480 / 1080 = 240.
bool CMainView::ClientToView(int& x, int& y)
{
    const common::CPoint offset = PictureOffset();
    const int32_t px = x - offset.x;
    const int32_t py = y - offset.y;
    if (UsesShownSize()) {
        x = Scale(px, viewSize_.cx, shownSize_.cx);
        y = Scale(py, viewSize_.cy, shownSize_.cy);
        // Tests the unscaled distances, because a point one pixel left of the picture, px = -1,
        // scales to 0 and would pass as inside.
        return px >= 0 && py >= 0 && px < shownSize_.cx && py < shownSize_.cy;
    }
    x = px;
    y = py;
    return px >= 0 && py >= 0 && px < viewSize_.cx && py < viewSize_.cy;
}

// The inverse of ClientToView up to truncation: in the same layout (320, 240) returns to (960,
// 540), but client x 241 becomes view x 0 and comes back as 240.
void CMainView::ViewToClient(int& x, int& y)
{
    int32_t px = x;
    int32_t py = y;
    if (UsesShownSize()) {
        px = Scale(px, shownSize_.cx, viewSize_.cx);
        py = Scale(py, shownSize_.cy, viewSize_.cy);
    }
    const common::CPoint offset = PictureOffset();
    x = px + offset.x;
    y = py + offset.y;
}

}  // namespace mainwindow
