// The parts and sound viewers' plug-ins until their tools' links exist: each
// keeps its slot and menu item, and its tool never starts.
#pragma once

#include <cstdint>

#include "base/interface_ptr.h"
#include "base/sjis_literal.h"
#include "debugtools/debug_plugin.h"

namespace debugplugin {

inline constexpr auto& kPartsMenuText = "パーツ(&P)"_sj;
inline constexpr auto& kSoundMenuText = "サウンド(&S)"_sj;

class CIdlePlugin : public common::SuicideRefCounter<ITesselDebugPlugin> {
public:
    explicit CIdlePlugin(const char* menuText) : m_menuText(menuText) {}

    bool Initialize() override { return true; }
    bool IsRunning() override { return false; }
    // No tool was started, so none is reported.
    bool Start() override { return false; }
    bool Stop() override { return true; }
    const char* GetMenuText() override { return m_menuText; }
    void* GetInterface(const common::InterfaceId&) override { return nullptr; }
    void OnMessage(std::uint64_t, std::uint32_t, std::uint32_t, std::int32_t) override {}

private:
    const char* m_menuText;
};

}  // namespace debugplugin
