#include "parts/sprites/layer3d_sprite.h"

#include <algorithm>
#include <vector>

#include "base/debug_output.h"
#include "base/file_image.h"
#include "base/sjis_literal.h"
#include "base/user_notice.h"
#include "engine3d/core/layer_plugins.h"
#include "parts/core/draw_state.h"

namespace partsengine {

namespace {

constexpr auto& kBuildFailed = "Direct3Dプラグインのビルドに失敗しました"_sj;
constexpr auto& kLayer3DSpriteFailed = "【３Ｄレイヤパーツ】スプライトの作成に失敗しました。"_sj;
constexpr auto& kCreateFailed = "【３Ｄレイヤパーツ】プラグインの作成に失敗しました。"_sj;
constexpr auto& kBindFailed = "【３Ｄレイヤパーツ】プラグインのバインドに失敗しました。"_sj;
constexpr auto& kUnbindFailed = "【３Ｄレイヤパーツ】プラグインのアンバインドに失敗しました\n"_sj;
constexpr auto& kReleaseFailed = "【３Ｄレイヤパーツ】プラグインの解放に失敗しました\n"_sj;

// The parts holding a plug-in now (parts live on the main thread). Never
// destroyed: parts still end during the program's exit, after the statics of
// this file would have gone.
std::vector<C3DLayerSprite*>& PluginHolders()
{
    static auto* holders = new std::vector<C3DLayerSprite*>();
    return *holders;
}

void ForgetPluginHolder(C3DLayerSprite* sprite)
{
    std::vector<C3DLayerSprite*>& holders = PluginHolders();
    holders.erase(std::remove(holders.begin(), holders.end(), sprite), holders.end());
}

// The 3-D engine is about to end: every part gives its plug-in back.
void GiveBackAllPlugins()
{
    std::vector<C3DLayerSprite*>& holders = PluginHolders();
    while (!holders.empty()) {
        holders.back()->GiveBackPlugin();
    }
}

}  // namespace

C3DLayerSprite::~C3DLayerSprite()
{
    ReleasePlugin();
    ForgetPluginHolder(this);
}

void C3DLayerSprite::GiveBackPlugin()
{
    if (!ReleasePlugin()) {
        // The engine ends with the plug-in it would not let go.
        plugin_ = -1;
        noticed_ = nullptr;
        surface_.ReleaseSprite();
    }
    ForgetPluginHolder(this);
}

void C3DLayerSprite::ClearDirty()
{
    BuildDrawPlugin();
    dirty_ = false;
}

// A plug-in that keeps failing would put a box in front of the player every
// frame: the player hears of it once, the developer every time.
void C3DLayerSprite::BuildDrawPlugin()
{
    const auto& sprite = surface_.GetEngineSprite();
    IDrawD3DPlugin* plugin = sprite ? sprite->plugin.Get() : nullptr;
    if (plugin == nullptr || plugin->Build()) {
        noticed_ = nullptr;
        return;
    }
    if (plugin == noticed_) {
        common::DebugOutputLine(kBuildFailed);
        return;
    }
    noticed_ = plugin;
    usernotice::Error(kBuildFailed);
}

void C3DLayerSprite::Place(const SPartsDrawState& state)
{
    if (surface_.HasEngineSprite()) {
        surface_.Place(state);
    }
}

bool C3DLayerSprite::CreatePlugin()
{
    ReleasePlugin();
    noticed_ = nullptr;
    if (!surface_.CreatePixelOnlySurface(1, 1)) {
        common::DebugOutput(kLayer3DSpriteFailed);
        return false;
    }
    lumboengine::ILayerPlugins& engine = lumboengine::GetLayerPlugins();
    const int32_t plugin = engine.CreatePlugin();
    if (plugin == -1) {
        common::DebugOutput(kCreateFailed);
        surface_.ReleaseSprite();
        return false;
    }
    if (!engine.BindPlugin(plugin, partsNumber_)) {
        common::DebugOutput(kBindFailed);
        // Nobody else knows the number: kept by the engine it would never be freed.
        engine.ReleasePlugin(plugin);
        surface_.ReleaseSprite();
        return false;
    }
    plugin_ = plugin;
    PluginHolders().push_back(this);
    lumboengine::SetLayerPluginHolders(&GiveBackAllPlugins);
    return true;
}

bool C3DLayerSprite::ReleasePlugin()
{
    if (plugin_ == -1) {
        surface_.ReleaseSprite();
        return true;
    }
    lumboengine::ILayerPlugins& engine = lumboengine::GetLayerPlugins();
    if (!engine.UnbindPlugin(plugin_)) {
        common::DebugOutput(kUnbindFailed);
        return false;
    }
    if (!engine.ReleasePlugin(plugin_)) {
        common::DebugOutput(kReleaseFailed);
        return false;
    }
    plugin_ = -1;
    noticed_ = nullptr;
    surface_.ReleaseSprite();
    ForgetPluginHolder(this);
    return true;
}

bool C3DLayerSprite::SetDrawPlugin(IDrawD3DPlugin* plugin)
{
    noticed_ = nullptr;
    return surface_.SetDrawPlugin(plugin);
}

bool C3DLayerSprite::ClearDrawPlugin()
{
    noticed_ = nullptr;
    return surface_.ClearDrawPlugin();
}

IDrawD3DPlugin* C3DLayerSprite::GetDrawPlugin() const
{
    const auto& sprite = surface_.GetEngineSprite();
    return sprite ? sprite->plugin.Get() : nullptr;
}

bool C3DLayerSprite::Save(fileimage::CFileImageMaker& maker) const
{
    const bool bound = plugin_ != -1;
    maker.WriteChar(bound ? 1 : 0);
    return !bound || lumboengine::GetLayerPlugins().SavePluginScene(plugin_, maker);
}

bool C3DLayerSprite::Load(int32_t, fileimage::CFileImageAnalyser& analyser, bool)
{
    uint8_t bound = 0;
    if (!analyser.ReadChar(bound)) {
        return false;
    }
    if (bound != 1) {
        ReleasePlugin();
    } else if (!CreatePlugin() || !lumboengine::GetLayerPlugins().LoadPluginScene(plugin_, analyser)) {
        return false;
    }
    dirty_ = true;
    return true;
}

}  // namespace partsengine
