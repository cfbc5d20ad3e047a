/*
 * Ties the plug-in host, the saved list of open tools and the process-wide tool hub together.
 * Messages from the window and from the hub both end in the host's ForwardMessage. Load comes
 * first, as it sets the window used for hub messages and lets SaveOpenTools write.
 */
#include "mainsystem/debug_plugin_links.h"

#include "debugtools/tool_hub.h"
#include "vmlib/savedata/save_data.h"

namespace mainsystem {

CDebugPluginLinks::CDebugPluginLinks() : setting_(savedata::CreateSaveData())
{
    // The receiver captures this object's address, so the destructor has to clear it before the
    // members go.
    dptransport::ProcessToolHub().SetReceiver(
        [this](std::uint64_t, std::uint32_t message, std::uint32_t wParam, std::int32_t lParam) {
            // The hub's own first argument is dropped; the window given to Load is used, 0 until
            // then.
            host_.ForwardMessage(window_, message, wParam, lParam);
        });
}

CDebugPluginLinks::~CDebugPluginLinks()
{
    host_.UnloadAll();
    dptransport::ProcessToolHub().SetReceiver({});
    dptransport::ProcessToolHub().Close();
}

void CDebugPluginLinks::Load(std::uint64_t window, std::uint64_t instance, const std::string& bootName)
{
    window_ = window;
    // Tools may also connect on their own, as the authoring environment does.
    dptransport::ProcessToolHub().SetGame(bootName);
    dptransport::ProcessToolHub().Open();
    host_.LoadAll(window, instance);
    loaded_ = true;
}

void CDebugPluginLinks::StartSavedTools()
{
    setting_.Load();
    host_.StartList(setting_.indices);
}

void CDebugPluginLinks::SaveOpenTools()
{
    // Before Load or after UnloadAll the stored list is left as it was, so save before unloading.
    if (!loaded_) {
        return;
    }
    setting_.indices = host_.GetRunningList();
    setting_.Save();
}

bool CDebugPluginLinks::OnCommand(int command)
{
    // The offset from kFirstCommand is the slot: 40123 starts slot 3.
    if (command < kFirstCommand || command >= kFirstCommand + mainwindow::kDebugPluginSlots) {
        return false;
    }
    host_.Start(command - kFirstCommand);
    return true;
}

void CDebugPluginLinks::ForwardMessage(std::uint64_t window, std::uint32_t message, std::uint64_t wParam,
                                       std::int64_t lParam)
{
    host_.ForwardMessage(window, message, static_cast<std::uint32_t>(wParam),
                         static_cast<std::int32_t>(lParam));
}

void* CDebugPluginLinks::QueryInterface(const common::InterfaceId& id)
{
    return host_.QueryInterface(id);
}

std::vector<std::string> CDebugPluginLinks::GetMenuTexts()
{
    return host_.GetMenuTexts();
}

void CDebugPluginLinks::UnloadAll()
{
    host_.UnloadAll();
    loaded_ = false;
}

void CDebugPluginLinks::Pump()
{
    dptransport::ProcessToolHub().Pump();
}

}  // namespace mainsystem
