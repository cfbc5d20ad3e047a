/*
 * Keeps the main window's debug plug-ins in a list of slots and passes calls on to them by slot
 * index. Loading fills the slots in turn through the factory, gives a filled slot a hook for
 * window messages and then initializes the plug-in. Menu texts, starts and the running list share
 * that one index. The settings class stores such indices in a save file, so what GetRunningList
 * returns in one run can go to StartList in the next.
 */
#include "debugtools/debug_plugin_host.h"

#include <algorithm>

#include "base/file_image.h"
#include "base/string_util.h"
#include "base/user_notice.h"
#include "debugtools/dp_analysis.h"
#include "debugtools/dp_log_viewer.h"
#include "debugtools/dp_parts.h"
#include "debugtools/dp_sound.h"
#include "debugtools/tool_hub.h"
#include "vmlib/savedata/save_data.h"

namespace mainwindow {
namespace {

constexpr auto& kSaveFailed = "セーブファイル【 %s 】\nの保存に失敗しました"_sj;
constexpr auto& kLoadFailed = "セーブファイル【 %s 】\nの読み込みに失敗しました"_sj;

bool IsKnownName(const std::string& name)
{
    return std::any_of(std::begin(kDebugPluginNames), std::end(kDebugPluginNames),
                       [&name](const char* known) { return name == known; });
}

}  // namespace

// DPAnalysis is one shared object that GetPlugin hands out with an added reference; the other
// three are made anew on each call. Either way the caller owns one reference.
ITesselDebugPlugin* CreateDebugPlugin(const std::string& name, std::uint64_t window, std::uint64_t instance)
{
    if (name == "DPAnalysis") {
        return dpanalysis::GetPlugin(window, instance);
    }
    if (name == "DPLogViewer") {
        return new dplogviewer::CDPLogViewer(dplogviewer::HubSender());
    }
    if (name == "DPParts") {
        return new dpparts::CDPParts(window);
    }
    if (name == "DPSound") {
        return new dpsound::CDPSound(window);
    }
    return nullptr;
}

CDebugPluginHost::CDebugPluginHost(Factory factory)
    : m_factory(std::move(factory)), m_slots(kDebugPluginSlots)
{
}

CDebugPluginHost::~CDebugPluginHost()
{
    UnloadAll();
}

bool CDebugPluginHost::LoadAll(std::uint64_t window, std::uint64_t instance)
{
    // The list keeps its size: debug output asks for the log from other threads.
    for (SSlot& slot : m_slots) {
        slot.plugin.Reset();
        // The hook holds a reference of its own, so emptying the slot's pointer alone would keep
        // the old plug-in alive.
        slot.hook = nullptr;
    }
    m_next = 0;
    for (const char* name : kDebugPluginNames) {
        if (!Load(name, window, instance)) {
            return false;
        }
    }
    return true;
}

bool CDebugPluginHost::Load(const std::string& name, std::uint64_t window, std::uint64_t instance)
{
    if (m_next >= kDebugPluginSlots) {
        return usernotice::Error(common::Format(kTooManyPlugins, m_next));
    }
    SSlot& slot = m_slots[static_cast<std::size_t>(m_next)];
    // The slot is counted before anything can fail, so a failed load still uses it up and
    // GetLoadedCount includes it.
    ++m_next;
    // Checked before the factory is asked, so a factory passed to the constructor never sees an
    // unknown name either.
    if (!IsKnownName(name)) {
        return usernotice::Error(common::Format(kUnknownPlugin, name));
    }
    slot.plugin.Reset(m_factory ? m_factory(name, window, instance) : nullptr);
    if (!slot.plugin) {
        return usernotice::Error(common::Format(kGetPluginFailed, name));
    }
    // Captured by value: the hook keeps the plug-in alive even after the slot's own pointer is
    // reset.
    common::CInterfacePtr<ITesselDebugPlugin> held = slot.plugin;
    slot.hook = [held](std::uint64_t hwnd, std::uint32_t message, std::uint32_t wParam, std::int32_t lParam) {
        common::CInterfacePtr<ITesselDebugPlugin> plugin = held;
        if (plugin) {
            plugin->OnMessage(hwnd, message, wParam, lParam);
        }
    };
    // The slot is already filled here, so a plug-in that fails to initialize stays in it and
    // UnloadAll still stops it.
    if (!slot.plugin->Initialize()) {
        return usernotice::Error(common::Format(kInitializeFailed, name));
    }
    return true;
}

void CDebugPluginHost::UnloadAll()
{
    for (SSlot& slot : m_slots) {
        common::CInterfacePtr<ITesselDebugPlugin> plugin = slot.plugin;
        if (plugin) {
            plugin->Stop();
            slot.plugin.Reset();
        }
    }
}

common::CInterfacePtr<ITesselDebugPlugin> CDebugPluginHost::At(int index)
{
    // The sign is tested before the cast, since a negative index would turn into a huge unsigned
    // one. Callers get an empty pointer and treat a bad index like an empty slot.
    if (index < 0 || static_cast<std::size_t>(index) >= m_slots.size()) {
        return {};
    }
    return m_slots[static_cast<std::size_t>(index)].plugin;
}

void* CDebugPluginHost::QueryInterface(const common::InterfaceId& id)
{
    for (SSlot& slot : m_slots) {
        common::CInterfacePtr<ITesselDebugPlugin> plugin = slot.plugin;
        if (plugin) {
            // The first slot with an answer wins, so the load order decides between plug-ins that
            // offer the same interface.
            if (void* answer = plugin->GetInterface(id)) {
                return answer;
            }
        }
    }
    return nullptr;
}

bool CDebugPluginHost::Start(int index)
{
    common::CInterfacePtr<ITesselDebugPlugin> plugin = At(index);
    return plugin ? plugin->Start() : false;
}

void CDebugPluginHost::ForwardMessage(std::uint64_t window, std::uint32_t message, std::uint32_t wParam,
                                      std::int32_t lParam)
{
    // With the limit at 1024, message 1023 is dropped here and 1024 goes on to the hooks.
    if (message < kFirstForwardedMessage) {
        return;
    }
    for (std::size_t i = 0; i < m_slots.size(); ++i) {
        common::CInterfacePtr<ITesselDebugPlugin> plugin = m_slots[i].plugin;
        const auto hook = m_slots[i].hook;
        // Both are tested because UnloadAll empties the pointer but leaves the hook; an unloaded
        // plug-in thus gets no more messages.
        if (plugin && hook) {
            hook(window, message, wParam, lParam);
        }
    }
}

std::string CDebugPluginHost::GetMenuText(int index)
{
    common::CInterfacePtr<ITesselDebugPlugin> plugin = At(index);
    const char* text = plugin ? plugin->GetMenuText() : nullptr;
    // A std::string must not be built from a null pointer, so a missing plug-in or label becomes
    // an empty text.
    return text != nullptr ? text : "";
}

std::vector<std::string> CDebugPluginHost::GetMenuTexts()
{
    std::vector<std::string> texts;
    // Runs over the used slots, not the filled ones: a failed load gives an empty text, and
    // position in the list stays equal to slot index.
    for (int i = 0; i < m_next; ++i) {
        texts.push_back(GetMenuText(i));
    }
    return texts;
}

void CDebugPluginHost::StartList(const std::vector<int>& indices)
{
    for (int index : indices) {
        common::CInterfacePtr<ITesselDebugPlugin> plugin = At(index);
        // Start on a running tool would bring its window forward, so those are skipped.
        if (plugin && !plugin->IsRunning()) {
            plugin->Start();
        }
    }
}

std::vector<int> CDebugPluginHost::GetRunningList()
{
    std::vector<int> running;
    for (int i = 0; i < static_cast<int>(m_slots.size()); ++i) {
        common::CInterfacePtr<ITesselDebugPlugin> plugin = At(i);
        if (plugin && plugin->IsRunning()) {
            running.push_back(i);
        }
    }
    return running;
}

CDebugPluginSetting::CDebugPluginSetting(common::CInterfacePtr<ISaveData> saveData)
    : m_saveData(std::move(saveData))
{
}

CDebugPluginSetting::~CDebugPluginSetting() = default;

// Writes the tag, the version, the count and then the indices. For the slots 0 and 2 that is
// "SDP", 1, 2, 0, 2.
bool CDebugPluginSetting::Save()
{
    fileimage::CFileImageMaker image;
    image.WriteString(kTag);
    image.WriteInt(kVersion);
    image.WriteInt(static_cast<std::int32_t>(indices.size()));
    for (int index : indices) {
        image.WriteInt(index);
    }
    common::CInterfacePtr<ISaveData> data = m_saveData;
    if (!data || !data->Write(kFileName, image.bytes)) {
        return usernotice::Error(common::Format(kSaveFailed, kFileName));
    }
    return true;
}

bool CDebugPluginSetting::Load()
{
    // Cleared first, so a missing or unreadable file leaves an empty list instead of the previous
    // one.
    indices.clear();
    common::CInterfacePtr<ISaveData> data = m_saveData;
    // No file yet is the normal state of a first run and counts as success.
    if (data && !data->Exists(kFileName)) {
        return true;
    }
    std::vector<std::uint8_t> bytes;
    if (!data || !data->Read(kFileName, bytes) || bytes.empty()) {
        return usernotice::Error(common::Format(kLoadFailed, kFileName));
    }
    fileimage::CFileImageAnalyser in(bytes);
    std::string tag;
    std::int32_t version = 0;
    std::int32_t count = 0;
    // The order of the reads must match Save. A different tag or version fails without a notice,
    // unlike a file that cannot be read.
    if (!in.ReadString(tag) || tag != kTag || !in.ReadInt(version) || version != kVersion ||
        !in.ReadInt(count)) {
        return false;
    }
    for (std::int32_t i = 0; i < count; ++i) {
        std::int32_t index = 0;
        // A count larger than the data ends here, with the indices read so far kept. Their range
        // is not checked; At turns a bad one into an empty pointer later.
        if (!in.ReadInt(index)) {
            return false;
        }
        indices.push_back(index);
    }
    return true;
}

}  // namespace mainwindow
