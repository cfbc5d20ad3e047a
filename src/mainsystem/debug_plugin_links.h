// The main window's debug plug-ins as the window sees them: the host of the four
// tool links, the list of tools left open by the last run, and the tools' socket
// (the game's own), read whenever the window pumps its messages.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "debugtools/debug_plugin_host.h"
#include "mainsystem/window_links.h"

namespace mainsystem {

class CDebugPluginLinks : public mainwindow::IDebugPlugins {
public:
    static constexpr int kFirstCommand = 40120;

    CDebugPluginLinks();
    ~CDebugPluginLinks() override;

    // Loads the plug-ins for this run and opens the tools' socket, the game's
    // own, named from its boot name.
    void Load(std::uint64_t window, std::uint64_t instance, const std::string& bootName);
    // Starts again the tools that were open when the last run ended.
    void StartSavedTools();
    // Keeps the list of open tools for the next run.
    void SaveOpenTools();
    // Menu commands 40120 to 40129 start a plug-in's tool; false for any other command.
    bool OnCommand(int command);

    void ForwardMessage(std::uint64_t window, std::uint32_t message, std::uint64_t wParam,
                        std::int64_t lParam) override;
    void* QueryInterface(const common::InterfaceId& id) override;
    std::vector<std::string> GetMenuTexts() override;
    void UnloadAll() override;
    void Pump() override;

    mainwindow::CDebugPluginHost& GetHost() { return host_; }

private:
    mainwindow::CDebugPluginHost host_;
    mainwindow::CDebugPluginSetting setting_;
    std::uint64_t window_ = 0;
    bool loaded_ = false;
};

}  // namespace mainsystem
