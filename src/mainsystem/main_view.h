// The main window's drawing side: it owns the graph engine, lets the drawers draw into the back buffer or
// into a render texture of the view size that it stretches, letterboxed, onto the back buffer, and converts
// points between the client area and the view.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "base/geometry.h"
#include "base/interface_ptr.h"
#include "graphics/graph_engine_interface.h"
#include "mainsystem/window_links.h"

namespace mainwindow {

class CMainView;

// Where the picture of a view goes in a client area.
struct SViewGeometry {
    common::CSize shown;    // the largest size of the view's aspect ratio inside the client area
    common::CPoint offset;  // of the shown picture, centred
    common::CSize texture;  // the render texture: powers of two at least the view size
    float u = 0.0f;         // the used part of the texture
    float v = 0.0f;
};

// The smallest power of two, from 1, that is at least `side` (1 for sides below 1).
int PowerOfTwoAtLeast(int side);
// All zeros when either size has a side below 1.
SViewGeometry ComputeViewGeometry(const common::CSize& view, const common::CSize& client);

class CCompositionDrawing;

// A filled box drawn over the frame, in client pixels; colour 0xAARRGGBB.
struct SOverlayBox {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    uint32_t colour = 0;

    bool operator==(const SOverlayBox&) const = default;
};

// The sprite engine's frame pacing as the view runs it after each frame.
class IFramePacing {
public:
    virtual ~IFramePacing() = default;
    // The sprite engine's switch for sleeping while the window is inactive.
    virtual bool SleepWhileInactive() = 0;
    virtual bool IsWindowActive() = 0;
    // The 60-frame limiter; false when it did not wait.
    virtual bool LimitFrame() = 0;
    virtual void Sleep(uint32_t milliseconds) = 0;
};

// The pacing step between the end of a scene and the present.
void PaceFrame(IFramePacing& pacing);

// The DirectX option of the view: kind 0 is the anti-aliasing level. Setting a new value rebuilds the device.
class CDXOption final : public IDXOption {
public:
    explicit CDXOption(CMainView& view) : view_(view) {}
    bool Set(int kind, int value) override;
    bool Get(int kind, int* value) override;

private:
    int value_ = 0;
    CMainView& view_;
};

// Makes the one graph engine of the window on first request and holds it.
class CGraphEngineFactory {
public:
    using Maker =
        std::function<IGraphEngine*(const common::CSize& view, const common::CSize& client, uint64_t window,
                                    uint64_t module, bool development, IDXOption* option)>;
    explicit CGraphEngineFactory(Maker maker) : maker_(std::move(maker)) {}
    ~CGraphEngineFactory() { ReleaseEngine(); }

    // A new reference for the caller; null when none can be made.
    IGraphEngine* GetOrCreate(uint64_t window, uint64_t module, const common::CSize& view,
                              const common::CSize& client, bool development, IDXOption* option);
    // The drawers are shut down, then the engine is released.
    void ReleaseEngine();
    IGraphEngine* Held() const { return engine_.Get(); }

private:
    Maker maker_;
    common::CInterfacePtr<IGraphEngine> engine_;
};

class CMainView final : public IWindowView {
public:
    struct SServices {
        // Makes the engine; the default one draws with OpenGL on the window.
        CGraphEngineFactory::Maker engines;
        // The pacing after each frame; the default one has no limiter and never sleeps while inactive.
        std::shared_ptr<IFramePacing> pacing;
        // The client size of a window; the default asks the platform layer.
        std::function<bool(uint64_t window, int& width, int& height)> clientSize;
        // The input method's composition, drawn over each frame while one is under way; null for none.
        CCompositionDrawing* composition = nullptr;
    };

    CMainView();
    explicit CMainView(SServices services);
    ~CMainView() override;

    // IWindowView
    void SetSize(int width, int height) override { SetViewSize(common::CSize(width, height)); }
    bool Present(uint64_t window, int scalingFilter, bool development) override;
    void Reset() override;
    void EndGraphEngine() override;
    void ClearPlugins() override;
    void* GetGraphEngine(uint64_t window, bool development) override;
    void* GetOption() override { return static_cast<IDXOption*>(&option_); }
    bool ClientToView(int& x, int& y) override;
    void ViewToClient(int& x, int& y) override;
    void SetClientSize(int width, int height) override { SetClientSize(common::CSize(width, height)); }
    void SetRebuilding(bool rebuilding) override { rebuilding_ = rebuilding; }

    void SetViewSize(const common::CSize& size);
    void SetClientSize(const common::CSize& size);
    bool HasDevice() override;
    bool HasVisiblePlugin();
    bool ReleaseDevice() override;
    bool RestoreDevice() override;
    bool DeviceFits(int width, int height) override;
    bool Rebuild();

    bool IsFailed() const { return failed_; }
    bool IsStretched() const { return stretched_; }
    bool HasRenderTexture() const { return static_cast<bool>(renderTexture_); }
    const common::CSize& GetShownSize() const { return shownSize_; }
    const common::CSize& GetTextureSize() const { return textureSize_; }

private:
    static SServices WithDefaults(SServices services);
    bool Prepare();
    bool Setup(uint64_t window, int filter, bool development);
    bool Build(bool withTarget, IGraphEngine* engine, int filter);
    bool FillQuad();
    bool DrawDirect();
    bool DrawStretched();
    bool RenderIntoTarget();
    bool PrepareBackBuffer(int& mode);
    bool PaceAndPresent();
    bool DrawOverlay();
    common::CPoint PictureOffset() const;
    bool UsesShownSize() const { return engine_ && !failed_; }

    SServices services_;
    common::CInterfacePtr<IGraphEngine> engine_;
    common::CInterfacePtr<IRenderTexture> renderTexture_;
    common::CInterfacePtr<IViewport> viewport_;
    common::CSize builtViewSize_;
    common::CSize textureSize_;
    common::CSize builtClientSize_;
    common::CSize shownSize_;
    common::CInterfacePtr<IVertexBuffer> quad_;
    common::CInterfacePtr<IVertexBuffer> overlayBuffer_;
    bool stretched_ = false;
    int builtFilter_ = 0;
    CGraphEngineFactory factory_;
    CDXOption option_{*this};
    bool failed_ = false;
    bool rebuilding_ = false;
    common::CSize viewSize_;
    common::CSize clientSize_;
    // The client size the device's back buffer was made for.
    common::CSize deviceSize_;
};

}  // namespace mainwindow
