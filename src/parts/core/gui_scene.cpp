/*
 * Holds one world of parts together: the layer stack, the messages its parts post and the activity
 * definitions. The message list watches the parts and the base layer's input, so loading and
 * teardown follow a set order around it. Saving and loading run through the layers, the two
 * message lists and the activities in the same sequence, stopping at the first failure. The last
 * functions write a reduced picture of the screen to a checked path under the game folder.
 */
#include "parts/core/gui_scene.h"

#include <algorithm>
#include <cstdint>

#include "base/file.h"
#include "base/file_image.h"
#include "base/sjis_literal.h"
#include "base/user_notice.h"
#include "graphics/sprite_engine.h"
#include "graphics/surface_factory.h"
#include "images/graph.h"
#include "images/save_surface_qnt.h"
#include "parts/core/gui_component.h"
#include "parts/core/gui_model.h"

namespace partsengine {

namespace {

ActivityStoreFactory g_activityStoreFactory = nullptr;

// Without the activities a scene holds none; a save that lists some cannot be
// rebuilt here and does not load.
class CEmptyActivityStore : public IActivityStore {
public:
    bool Save(fileimage::CFileImageMaker& maker) const override
    {
        // Writes a count of zero, which is what Load below accepts, so a scene without activities
        // reads back its own save.
        maker.WriteInt(0);
        return true;
    }
    bool Load(fileimage::CFileImageAnalyser& in, CGUIScene&) override
    {
        int32_t count = 0;
        return in.ReadInt(count) && count <= 0;
    }
};

// A factory that returns null is treated like a missing one, so the scene always has a store and
// Activities can dereference it without a check.
std::unique_ptr<IActivityStore> MakeActivityStore(CGUIScene& scene)
{
    if (g_activityStoreFactory != nullptr) {
        if (auto store = g_activityStoreFactory(scene)) {
            return store;
        }
    }
    return std::make_unique<CEmptyActivityStore>();
}

}  // namespace

void SetActivityStoreFactory(ActivityStoreFactory factory)
{
    g_activityStoreFactory = factory;
}

uint64_t NewLayerHome()
{
    static uint64_t last = 0;
    // The counter is raised before it is returned, so the first home is 1 and 0 stays free.
    return ++last;
}

CGUIScene::CGUIScene(CPartsServices* services) : stack_(services)
{
    // Made in the body because the factory receives the whole scene, and stack_ is declared after
    // activities_; in the initializer list the stack would not exist yet.
    activities_ = MakeActivityStore(*this);
    // The base layer's parts exist already; every later part is given the
    // list as it is made.
    stack_.Registry().SetObserver(&messages_);
    stack_.Registry().ForEachComponent(
        [this](CGUIComponent& part) { part.Subject().AddObserver(&messages_); });
    if (CGUIController* base = stack_.GetBaseLayer(); base != nullptr && base->GetInput() != nullptr) {
        base->GetInput()->Subject().AddObserver(&messages_);
    }
}

CGUIScene::~CGUIScene()
{
    // The layers go first, while the message list that observes their parts is still alive;
    // clearing the list afterwards also drops what they posted on the way out.
    stack_.Clear();
    messages_.Clear();
}

std::shared_ptr<CGUIComponent> CGUIScene::GetComponentUnlessLocked(int32_t number)
{
    // The lock is tested before the lookup because GetComponent makes missing parts; a locked
    // number must not create one.
    if (stack_.IsSystemLocked(number)) {
        return nullptr;
    }
    return stack_.GetComponent(number);
}

bool CGUIScene::HasComponent(int32_t number) const
{
    return stack_.FindComponent(number) != nullptr;
}

void CGUIScene::ForEachComponent(const std::function<void(CGUIComponent&)>& f) const
{
    const_cast<CGUIControllerStack&>(stack_).Registry().ForEachComponent(f);
}

void CGUIScene::SetModelValues(int32_t number, int32_t a, int32_t b)
{
    // A missing part is made here to hold the values, whereas GetModelValueA only looks and
    // answers -1.
    if (auto part = GetComponent(number)) {
        part->Model().valueA = a;
        part->Model().valueB = b;
    }
}

int32_t CGUIScene::GetModelValueA(int32_t number) const
{
    auto part = FindComponent(number);
    return part ? part->Model().valueA : -1;
}

bool CGUIScene::Save(fileimage::CFileImageMaker& maker, const PartsSaveFilter& keep) const
{
    return stack_.Save(maker, keep) && CGUIMessageList::Save(maker, messages_.Queue()) &&
           CGUIMessageList::Save(maker, messages_.Pending()) && activities_->Save(maker);
}

bool CGUIScene::Load(int32_t version, fileimage::CFileImageAnalyser& in)
{
    messages_.Clear();
    if (!stack_.Load(version, in)) {
        return false;
    }
    // Cleared a second time because parts can post messages while the stack is being read; the
    // queues should hold only what the save data lists. The activities come last as they bind to
    // parts that must exist by then.
    messages_.Clear();
    return CGUIMessageList::Load(version, in, messages_.Queue()) &&
           CGUIMessageList::Load(version, in, messages_.Pending()) && activities_->Load(in, *this);
}

bool CGUIScene::LoadPart(int32_t number, int32_t version, fileimage::CFileImageAnalyser& analyser)
{
    std::shared_ptr<CGUIComponent> part = GetComponent(number);
    return part && part->Load(version, analyser);
}

bool CGUIScene::SavePart(int32_t number, fileimage::CFileImageMaker& maker)
{
    // Like LoadPart this makes a missing part, so saving an unused number from 1 up writes a newly
    // made part.
    auto part = GetComponent(number);
    return part && part->Save(maker);
}

bool IsGameRelativeName(const std::string& name)
{
    if (name.empty() || name[0] == '\\' || name[0] == '/' || name.find(':') != std::string::npos) {
        return false;
    }
    size_t start = 0;
    // Checks the name piece by piece between separators. "a/../b" splits into "a", ".." and "b"
    // and is refused, while "a..b" is one piece and passes. The last piece sets start to size + 1,
    // which ends the loop; a trailing separator only adds an empty piece.
    while (start <= name.size()) {
        size_t end = name.find_first_of("\\/", start);
        if (end == std::string::npos) {
            end = name.size();
        }
        if (name.compare(start, end - start, "..") == 0) {
            return false;
        }
        start = end + 1;
    }
    return true;
}

bool CaptureHeight(int32_t screenWidth, int32_t screenHeight, int32_t width, int32_t& height)
{
    if (screenWidth < 1 || screenHeight < 1) {
        return false;
    }
    // The product is taken in 64 bits so that large sizes do not overflow, and the division rounds
    // down. A 1280 by 720 screen at width 320 gives 720 * 320 / 1280 = 180; a result of 0 is
    // raised to 1 so the surface has a row.
    const int64_t h = static_cast<int64_t>(screenHeight) * std::max(width, 1) / screenWidth;
    height = static_cast<int32_t>(std::clamp<int64_t>(h, 1, INT32_MAX));
    return true;
}

bool CaptureScreenToFile(const std::string& fileName, int32_t width)
{
    width = std::max(width, 1);
    auto factory = surfacefactory::GetSurfaceFactory();
    if (!factory) {
        usernotice::Error("グラフィックライブラリの初期化に失敗しました"_sj);
        return false;
    }
    const int32_t screenWidth = GetPartsScreenWidth();
    const int32_t screenHeight = GetPartsScreenHeight();
    int32_t height = 0;
    vosket::CSpriteEngine* engine = vosket::GetSpriteEngine();
    auto graph = graph::GetGraph();
    // CaptureHeight fills height as part of this test, so it must pass before the surfaces are
    // made. Only a missing surface factory is reported to the user; these failures just return
    // false.
    if (!CaptureHeight(screenWidth, screenHeight, width, height) || engine == nullptr || !graph ||
        !IsGameRelativeName(fileName)) {
        return false;
    }
    common::CInterfacePtr<ISurface> screen(factory->CreatePixelSurface(screenWidth, screenHeight, 32));
    common::CInterfacePtr<ISurface> reduced(factory->CreatePixelSurface(width, height, 32));
    // The screen is captured at full size first and then shrunk into the second surface, which is
    // the one written out.
    if (!screen || !reduced || !engine->CaptureScreen(screen.Get())) {
        return false;
    }
    graph->StretchColour(reduced.Get(), 0, 0, width, height, screen.Get(), 0, 0,
                         static_cast<float>(screenWidth), static_cast<float>(screenHeight));
    return vosket::SaveSurfaceAsQNT(filesystem::MakeGamePath(fileName), reduced.Get());
}

}  // namespace partsengine
