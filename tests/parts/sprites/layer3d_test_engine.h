// A 3-D engine for the 3-D layer tests: it numbers plug-ins, binds them
// through the parts engine's plug-in manager as the real engine does, answers
// as each test tells it, and writes a scene of one number.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <type_traits>
#include <vector>

#include "base/file_image.h"
#include "base/interface_ptr.h"
#include "engine3d/core/layer_plugins.h"
#include "graphics/sprite.h"
#include "parts/sprites/d3d_plugin_manager.h"

namespace spritetest {

// Build counts its calls and answers whatever the test put in buildAnswer, so a test can see how
// often the parts engine built a plug-in and can make the build fail.
class CCountingPlugin : public common::SuicideRefCounter<IDrawD3DPlugin> {
public:
    bool Build() override
    {
        ++builds;
        return buildAnswer;
    }
    bool Draw() override { return true; }

    bool buildAnswer = true;
    int builds = 0;
};

// Constructing this engine registers it globally, and destroying it sets the registration to null
// instead of restoring an earlier one, so a test should keep one alive at a time. Copying is
// deleted because the registration holds this object's address.
template <class Plugin>
class CFakeLayerEngine final : public lumboengine::ILayerPlugins {
public:
    using MakePlugin = Plugin* (*)(void* context);

    explicit CFakeLayerEngine(MakePlugin make = nullptr, void* context = nullptr)
        : make_(make), context_(context)
    {
        lumboengine::SetLayerPlugins(this);
    }
    ~CFakeLayerEngine() { lumboengine::SetLayerPlugins(nullptr); }
    CFakeLayerEngine(const CFakeLayerEngine&) = delete;
    CFakeLayerEngine& operator=(const CFakeLayerEngine&) = delete;

    int32_t CreatePlugin() override
    {
        // Calls are logged before any answer is chosen, so refused ones show in the list too.
        calls.push_back("create");
        // A refused create answers -1 and uses up no number.
        if (!createWorks) {
            return -1;
        }
        const int32_t number = next_++;
        Plugin* made = nullptr;
        // A make function wins over the default constructor. With neither, the number is still
        // handed out, over a null plug-in.
        if (make_ != nullptr) {
            made = make_(context_);
        } else if constexpr (std::is_default_constructible_v<Plugin>) {
            made = new Plugin;
        }
        plugins[number] = common::CInterfacePtr<Plugin>(made);
        homes[number] = partsengine::GetDrawD3DPluginManager().GetCurrentHome();
        return number;
    }
    bool BindPlugin(int32_t plugin, int32_t partsNumber) override
    {
        calls.push_back("bind " + std::to_string(plugin) + " " + std::to_string(partsNumber));
        // The count check comes first because operator[] below would add an empty entry for an
        // unknown number.
        if (!bindWorks || plugins.count(plugin) == 0) {
            return false;
        }
        // Noted before the manager answers, so a bind the manager refuses still counts as bound
        // here and can be unbound.
        boundTo[plugin] = partsNumber;
        return partsengine::GetDrawD3DPluginManager().Bind(homes[plugin], partsNumber, plugins[plugin].Get());
    }
    bool UnbindPlugin(int32_t plugin) override
    {
        calls.push_back("unbind " + std::to_string(plugin));
        if (!unbindWorks || boundTo.count(plugin) == 0) {
            return false;
        }
        // The part is copied out first, since the erase destroys the entry that the manager call
        // still needs.
        const int32_t part = boundTo[plugin];
        boundTo.erase(plugin);
        return partsengine::GetDrawD3DPluginManager().Unbind(homes[plugin], part);
    }
    bool ReleasePlugin(int32_t plugin) override
    {
        calls.push_back("release " + std::to_string(plugin));
        auto it = plugins.find(plugin);
        if (it == plugins.end()) {
            return false;
        }
        // The manager must drop the plug-in while the iterator is valid; after the erase there is
        // no pointer left to pass.
        partsengine::GetDrawD3DPluginManager().Remove(it->second.Get());
        plugins.erase(it);
        boundTo.erase(plugin);
        homes.erase(plugin);
        return true;
    }
    bool SavePluginScene(int32_t plugin, fileimage::CFileImageMaker& maker) override
    {
        // The scene names its writer: plug-in 3 writes 1003, which the loading side records in
        // loadedScenes.
        maker.WriteInt(1000 + plugin);
        return true;
    }
    bool LoadPluginScene(int32_t plugin, fileimage::CFileImageAnalyser& analyser) override
    {
        int32_t scene = 0;
        if (!analyser.ReadInt(scene)) {
            return false;
        }
        loadedScenes[plugin] = scene;
        return true;
    }

    bool createWorks = true;
    bool bindWorks = true;
    bool unbindWorks = true;
    std::vector<std::string> calls;
    std::map<int32_t, common::CInterfacePtr<Plugin>> plugins;
    std::map<int32_t, int32_t> boundTo;
    // The parts engine's home of each plug-in, named when it was made.
    std::map<int32_t, uint64_t> homes;
    std::map<int32_t, int32_t> loadedScenes;

private:
    MakePlugin make_;
    void* context_;
    // Numbers start at 0, so 0 is a valid plug-in, and they only go up, so a released number does
    // not come back.
    int32_t next_ = 0;
};

}  // namespace spritetest
