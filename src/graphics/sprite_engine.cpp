/*
 * Carries a frame from the draw list to built vertices and connects the view to the graph engine
 * through a drawer plug-in. Init comes first, since it stores the host that CreatePlugin needs.
 * The graph engine is reached through the plug-in, so after End nothing can be built until
 * CreatePlugin has succeeded in registering a new one.
 */
#include "graphics/sprite_engine.h"

#include "base/main_system_services.h"
#include "base/sjis_literal.h"
#include "base/user_notice.h"

namespace vosket {

namespace {

constexpr auto& kBuildFailed = "ビューの構築に失敗しました"_sj;

}  // namespace

CSpriteEngine::~CSpriteEngine()
{
    End();
}

bool CSpriteEngine::Init(ISpriteEngineHost* host, ITimer* timer, CFrameSkipper::SleepFunction sleep)
{
    if (host == nullptr || timer == nullptr) {
        return false;
    }
    host_ = host;
    fps_.Start(timer);
    skipper_.Start(timer, std::move(sleep));
    // The result is dropped on purpose of the contract: CreatePlugin can be called again later,
    // with the host already stored.
    CreatePlugin();
    return true;
}

bool CSpriteEngine::CreatePlugin()
{
    // The old drawer leaves the graph engine before a new one registers.
    End();
    if (host_ == nullptr) {
        return false;
    }
    plugin_.Reset(new CGraphPlugin(this));
    common::CInterfacePtr<IGraphEngine> graph(host_->GetGraphEngine());
    if (!plugin_->Register(graph.Get())) {
        plugin_->End();
        plugin_.Reset();
        return false;
    }
    view_ = std::make_unique<CSpriteView>();
    // A failure here leaves the drawer and the view in place; the transition calls check for a
    // missing transition themselves.
    return view_->Init();
}

bool CSpriteEngine::End()
{
    // The drawer leaves before the view it draws from is freed. Both tests make a second End
    // harmless, which CreatePlugin and the destructor rely on.
    if (plugin_.Get() != nullptr) {
        plugin_->End();
        plugin_.Reset();
    }
    if (view_) {
        view_->End();
        view_.reset();
    }
    return true;
}

void CSpriteEngine::AddSprite(std::shared_ptr<CSprite> sprite)
{
    if (view_ && sprite) {
        view_->Current().Add(std::move(sprite));
    }
}

void CSpriteEngine::ClearSprites()
{
    if (view_) {
        view_->Current().ClearSprites();
    }
}

common::CRect CSpriteEngine::ListRect() const
{
    // Without a host the size is 0 x 0, which WriteVertices treats as covering nothing.
    return common::CRect(viewOffset_, common::CSize(host_ != nullptr ? host_->GetViewWidth() : 0,
                                                    host_ != nullptr ? host_->GetViewHeight() : 0));
}

bool CSpriteEngine::HasReadyEngine() const
{
    IGraphEngine* graph = GraphEngine();
    return view_ && graph != nullptr && graph->IsDeviceReady();
}

bool CSpriteEngine::Update()
{
    // Counted before the skip test, so skipped frames enter the rate too.
    fps_.Count();
    // A skipped frame is a success and leaves the previous list as it was.
    if (!skipper_.NextUpdateBuilds()) {
        return true;
    }
    if (!BuildView(keepPrevious_)) {
        return false;
    }
    if (keepPrevious_ && view_) {
        view_->CopyCurrentToPrevious();
    }
    return true;
}

bool CSpriteEngine::BuildView(bool copyFollows)
{
    // A device that is not ready fails without a message, unlike a failed build.
    if (!HasReadyEngine()) {
        return false;
    }
    if (!view_->Build(ListRect(), GraphEngine(), copyFollows)) {
        return usernotice::Error(kBuildFailed);
    }
    return true;
}

bool CSpriteEngine::CaptureScreen(ISurface* surface)
{
    IGraphEngine* graph = GraphEngine();
    // Builds without asking the skipper, so the capture shows the current list even if the last
    // Update skipped it.
    if (surface == nullptr || graph == nullptr || !BuildView(keepPrevious_)) {
        return false;
    }
    if (keepPrevious_) {
        view_->CopyCurrentToPrevious();
    }
    return graph->RenderToSurface(surface);
}

bool CSpriteEngine::DrawView()
{
    IGraphEngine* graph = GraphEngine();
    // Having nothing to draw with counts as success.
    return view_ == nullptr || graph == nullptr || view_->Draw(graph);
}

bool CSpriteEngine::StartTransition(int type)
{
    if (!view_ || view_->Transition() == nullptr) {
        return false;
    }
    int antialias = 0;
    if (IDXOption* option = host_ != nullptr ? host_->GetDXOption() : nullptr) {
        if (!option->Get(0, &antialias)) {
            // Discards whatever a failed Get may have written.
            antialias = 0;
        }
    }
    IViewTransition* transition = view_->Transition();
    const common::CRect rect = ListRect();
    if (!transition->Init(GraphEngine(), rect.size.cx, rect.size.cy, antialias)) {
        return false;
    }
    return transition->Start(type);
}

bool CSpriteEngine::SetTransitionProgress(float progress)
{
    if (!view_ || plugin_.Get() == nullptr) {
        return false;
    }
    fps_.Count();
    // Does not consult the skipper, and leaves the previous list untouched because no copy
    // follows.
    if (!BuildView()) {
        return false;
    }
    if (IViewTransition* transition = view_->Transition()) {
        transition->SetProgress(progress);
    }
    return true;
}

bool CSpriteEngine::EndTransition()
{
    if (!view_ || view_->Transition() == nullptr) {
        return false;
    }
    return view_->Transition()->End();
}

void CSpriteEngine::SetKeepPreviousFrame(bool keep)
{
    if (keep == keepPrevious_) {
        return;
    }
    // Turning it on copies nothing yet; the previous list fills after the next build.
    if (!keep && view_) {
        view_->Previous().ClearSprites();
    }
    keepPrevious_ = keep;
}

}  // namespace vosket
