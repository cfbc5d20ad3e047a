// The main window's debug plug-ins: the four links to the external debug tools,
// made in a fixed order, each with its menu item, every window message from 1024
// up passed to all of them, and which tools were open kept across runs.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/interface_ptr.h"
#include "base/sjis_literal.h"
#include "debugtools/debug_plugin.h"

class ISaveData;

namespace mainwindow {

inline constexpr int kDebugPluginSlots = 10;
inline constexpr std::uint32_t kFirstForwardedMessage = 1024;
inline constexpr char kDebugPluginNames[4][12] = {"DPAnalysis", "DPParts", "DPLogViewer", "DPSound"};

inline constexpr auto& kTooManyPlugins = "%d個以上のデバッグプラグインＤＬＬは読み込めません"_sj;
inline constexpr auto& kGetPluginFailed = "【 %s 】のGetPlugin関数が失敗しました"_sj;
inline constexpr auto& kUnknownPlugin = "【 %s 】不明なデバッグプラグインです"_sj;
inline constexpr auto& kInitializeFailed = "【 %s 】の初期化に失敗しました"_sj;

// The creation table: a new reference to the named plug-in, or null when it
// cannot be made. Only the four names above reach it.
ITesselDebugPlugin* CreateDebugPlugin(const std::string& name, std::uint64_t window, std::uint64_t instance);

class CDebugPluginHost {
public:
    using Factory = std::function<ITesselDebugPlugin*(const std::string&, std::uint64_t, std::uint64_t)>;

    explicit CDebugPluginHost(Factory factory = CreateDebugPlugin);
    CDebugPluginHost(const CDebugPluginHost&) = delete;
    CDebugPluginHost& operator=(const CDebugPluginHost&) = delete;
    ~CDebugPluginHost();

    // Starts from empty slots and loads the four plug-ins in order, stopping at
    // the first that fails (those before it stay).
    bool LoadAll(std::uint64_t window, std::uint64_t instance);
    bool Load(const std::string& name, std::uint64_t window, std::uint64_t instance);
    // Stops every plug-in and empties its slot; the hooks keep theirs until the next LoadAll.
    void UnloadAll();
    void* QueryInterface(const common::InterfaceId& id);
    bool Start(int index);
    void ForwardMessage(std::uint64_t window, std::uint32_t message, std::uint32_t wParam,
                        std::int32_t lParam);
    std::string GetMenuText(int index);
    std::vector<std::string> GetMenuTexts();
    void StartList(const std::vector<int>& indices);
    std::vector<int> GetRunningList();
    int GetLoadedCount() const { return m_next; }

private:
    struct SSlot {
        common::CInterfacePtr<ITesselDebugPlugin> plugin;
        std::function<void(std::uint64_t, std::uint32_t, std::uint32_t, std::int32_t)> hook;
    };

    common::CInterfacePtr<ITesselDebugPlugin> At(int index);

    Factory m_factory;
    std::vector<SSlot> m_slots;
    int m_next = 0;
};

// "ShowDPSetting.sav": the slots whose tools were open when the last run ended.
class CDebugPluginSetting {
public:
    static constexpr char kFileName[] = "ShowDPSetting.sav";
    static constexpr char kTag[] = "SDP";
    static constexpr std::int32_t kVersion = 1;

    explicit CDebugPluginSetting(common::CInterfacePtr<ISaveData> saveData);
    ~CDebugPluginSetting();

    bool Save();
    bool Load();

    std::vector<int> indices;

private:
    common::CInterfacePtr<ISaveData> m_saveData;
};

}  // namespace mainwindow
