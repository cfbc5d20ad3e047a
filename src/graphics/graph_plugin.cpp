/*
 * Ties a sprite engine's view to the graph engine: Register joins it, Draw passes the call on to
 * the view, and End ends the view and leaves, so that Register can start again.
 */
#include "graphics/graph_plugin.h"

#include "base/sjis_literal.h"
#include "base/user_notice.h"
#include "graphics/sprite_engine.h"

namespace vosket {

namespace {

constexpr auto& kDrawFailed = "ビューの描画に失敗しました"_sj;

}  // namespace

bool CGraphPlugin::Register(IGraphEngine* engine)
{
    // The first engine is kept until End; another one passed meanwhile is ignored.
    if (graphEngine_.Get() == nullptr) {
        graphEngine_ = engine;
    }
    IGraphEngine* graph = graphEngine_.Get();
    if (graph == nullptr || !graph->Initialize()) {
        return false;
    }
    return graph->AddPlugin(this);
}

bool CGraphPlugin::Draw()
{
    // Having no view yet counts as success.
    if (spriteEngine_ == nullptr || spriteEngine_->View() == nullptr) {
        return true;
    }
    if (!spriteEngine_->DrawView()) {
        return usernotice::Error(kDrawFailed);
    }
    return true;
}

bool CGraphPlugin::End()
{
    if (spriteEngine_ != nullptr && spriteEngine_->View() != nullptr) {
        spriteEngine_->View()->End();
    }
    if (IGraphEngine* graph = graphEngine_.Get()) {
        graph->RemovePlugin(this);
    }
    graphEngine_.Reset();
    return true;
}

}  // namespace vosket
