// The main window's host of debug plug-ins and the list of tools left open.
#include "debugtools/debug_plugin_host.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "base/sjis_literal.h"
#include "platform/message_box.h"
#include "vmlib/savedata/save_data.h"

namespace mainwindow {
namespace {

// One entry in the log that all plug-ins of a test share. Message 0 stands for a start, which
// cannot be confused with a forwarded message, as those begin at 1024.
struct SCall {
    std::string plugin;
    std::uint32_t message;
};

// Stands in for a tool and notes starts and messages in the shared log, so a test can check both
// who was called and in which order. Stopping and initializing leave no entry.
class CRecordingPlugin : public common::SuicideRefCounter<ITesselDebugPlugin> {
public:
    CRecordingPlugin(std::string name, std::vector<SCall>& calls, bool initializes)
        : m_name(std::move(name)), m_calls(calls), m_initializes(initializes)
    {
    }
    bool Initialize() override { return m_initializes; }
    bool IsRunning() override { return running; }
    bool Start() override
    {
        m_calls.push_back({m_name, 0});
        running = true;
        return true;
    }
    bool Stop() override
    {
        running = false;
        return true;
    }
    const char* GetMenuText() override { return m_name.c_str(); }
    // Ignores the interface asked for and gives back whatever the test has put in `answer`; null
    // means that this plug-in does not offer it.
    void* GetInterface(const common::InterfaceId&) override { return answer; }
    void OnMessage(std::uint64_t, std::uint32_t message, std::uint32_t, std::int32_t) override
    {
        m_calls.push_back({m_name, message});
    }

    // Public so that a test can mark a tool as running without going through Start, which would
    // add an entry to the log.
    bool running = false;
    void* answer = nullptr;

private:
    std::string m_name;
    // A reference to the fixture's log, which therefore has to outlive the plug-in. It does,
    // because each host is local to a test body and goes before the fixture.
    std::vector<SCall>& m_calls;
    bool m_initializes;
};

// Keeps save files in a map in memory. `files` is public so that tests can look at the exact bytes
// written or plant damaged ones.
class CMemorySaveData : public common::SuicideRefCounter<ISaveData> {
public:
    bool Write(const std::string& name, const std::vector<std::uint8_t>& data) override
    {
        files[name] = data;
        return true;
    }
    bool Read(const std::string& name, std::vector<std::uint8_t>& data) override
    {
        // A missing name returns false and leaves `data` as it was, whereas a file of zero length
        // succeeds with an empty vector. The setting tests depend on this difference.
        auto at = files.find(name);
        if (at == files.end()) {
            return false;
        }
        data = at->second;
        return true;
    }
    bool Exists(const std::string& name) override { return files.count(name) != 0; }
    bool Delete(const std::string& name) override
    {
        files.erase(name);
        return true;
    }
    std::map<std::string, std::vector<std::uint8_t>> files;
};

class DebugPluginHostTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Answers each message box at once with OK, so no test waits for a user, and keeps the
        // text for the checks.
        platform::SetMessageBoxResponder([this](const platform::MessageBoxRequest& request) {
            notices.push_back(request.text);
            return platform::kMessageBoxOk;
        });
    }
    // The responder holds a pointer to this fixture and must be removed before the fixture goes,
    // or a later message box would call into a destroyed object.
    void TearDown() override { platform::SetMessageBoxResponder({}); }

    CDebugPluginHost::Factory Factory(const std::string& failing = {})
    {
        // `failing` is captured by value because the returned function outlives the parameter. The
        // name picks the plug-in whose Initialize returns false.
        return [this, failing](const std::string& name, std::uint64_t, std::uint64_t) -> ITesselDebugPlugin* {
            auto* plugin = new CRecordingPlugin(name, calls, name != failing);
            made.push_back(plugin);
            return plugin;
        };
    }

    std::vector<SCall> calls;
    // Plain pointers in order of creation, without a reference of their own: after LoadAll,
    // `made[1]` is the plug-in in slot 1. Use them only while the host still holds its plug-ins.
    std::vector<CRecordingPlugin*> made;
    std::vector<std::string> notices;
};

TEST_F(DebugPluginHostTest, LoadsTheFourInOrderAndStartsByMenuIndex)
{
    CDebugPluginHost host(Factory());
    ASSERT_TRUE(host.LoadAll(1, 2));
    EXPECT_EQ(host.GetMenuTexts(),
              (std::vector<std::string>{"DPAnalysis", "DPParts", "DPLogViewer", "DPSound"}));
    // Menu command 40122 is slot 2.
    EXPECT_TRUE(host.Start(40122 - 40120));
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].plugin, "DPLogViewer");
    EXPECT_EQ(host.GetRunningList(), std::vector<int>{2});
}

TEST_F(DebugPluginHostTest, StartRefusesIndicesWithoutAPlugin)
{
    CDebugPluginHost host(Factory());
    ASSERT_TRUE(host.LoadAll(1, 2));
    // There are ten slots. -1 and 10 lie outside them, while 4 and 9 lie inside but are empty
    // after the four standard plug-ins; both kinds must be refused alike.
    for (int index : {-1, 10, 4, 9}) {
        EXPECT_FALSE(host.Start(index)) << index;
        EXPECT_EQ(host.GetMenuText(index), "") << index;
    }
    EXPECT_TRUE(calls.empty());
}

TEST_F(DebugPluginHostTest, ForwardsMessagesFrom1024ToEveryPluginInSlotOrder)
{
    CDebugPluginHost host(Factory());
    ASSERT_TRUE(host.LoadAll(1, 2));
    host.ForwardMessage(1, 1023, 0, 0);
    EXPECT_TRUE(calls.empty());
    host.ForwardMessage(1, 1024, 0, 0);
    host.ForwardMessage(1, 0x900, 0, 0);
    // 1023 is below the limit and reaches no one. The two later messages go to four plug-ins each,
    // which gives 8 entries: the first four carry 1024, the next four 0x900, each group in slot
    // order.
    ASSERT_EQ(calls.size(), 8u);
    const char* order[] = {"DPAnalysis", "DPParts", "DPLogViewer", "DPSound"};
    for (std::size_t i = 0; i < 8; ++i) {
        EXPECT_EQ(calls[i].plugin, order[i % 4]);
        EXPECT_EQ(calls[i].message, i < 4 ? 1024u : 0x900u);
    }
    host.UnloadAll();
    calls.clear();
    host.ForwardMessage(1, 0x900, 0, 0);
    EXPECT_TRUE(calls.empty());
}

TEST_F(DebugPluginHostTest, AFailedInitializationStopsLoadingAndKeepsThoseBefore)
{
    CDebugPluginHost host(Factory("DPLogViewer"));
    EXPECT_FALSE(host.LoadAll(1, 2));
    // The plug-in that failed keeps its slot and its menu text, so three are counted: two good
    // ones and DPLogViewer. DPSound is not reached.
    EXPECT_EQ(host.GetLoadedCount(), 3);
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0], "【 DPLogViewer 】の初期化に失敗しました"_sj);
    EXPECT_EQ(host.GetMenuTexts().size(), 3u);
    // The test's factory would make a plug-in for this name as well, so the refusal comes from the
    // host's own knowledge of names.
    EXPECT_FALSE(host.Load("DPMystery", 1, 2));
    EXPECT_EQ(notices.back(), "【 DPMystery 】不明なデバッグプラグインです"_sj);
    // The unknown name used up its slot all the same.
    EXPECT_EQ(host.GetLoadedCount(), 4);
}

TEST_F(DebugPluginHostTest, AnEleventhPluginIsRefused)
{
    CDebugPluginHost host(Factory());
    ASSERT_TRUE(host.LoadAll(1, 2));
    // Fills slots 4 to 9 after the standard four, ten in all. The same name may be loaded more
    // than once, so the next call is refused for lack of a slot, not as a duplicate.
    for (int i = 4; i < 10; ++i) {
        ASSERT_TRUE(host.Load("DPSound", 1, 2));
    }
    EXPECT_FALSE(host.Load("DPSound", 1, 2));
    EXPECT_EQ(notices.back(), "10個以上のデバッグプラグインＤＬＬは読み込めません"_sj);
}

TEST_F(DebugPluginHostTest, QueryAsksThePluginsInSlotOrder)
{
    CDebugPluginHost host(Factory());
    ASSERT_TRUE(host.LoadAll(1, 2));
    int first = 0;
    int second = 0;
    // Slots 1 and 3 both have an answer, and the lower slot wins although it was set last. Slot 0
    // answers null, which must let the search go on.
    made[3]->answer = &second;
    made[1]->answer = &first;
    EXPECT_EQ(host.QueryInterface(common::InterfaceId{}), &first);
}

TEST_F(DebugPluginHostTest, StartListSkipsRunningPluginsAndBadIndices)
{
    CDebugPluginHost host(Factory());
    ASSERT_TRUE(host.LoadAll(1, 2));
    made[0]->running = true;
    // 0 is already running, and -5 and 12 are no slots. Each is passed over without ending the
    // list, so slot 3 is the one start in the log.
    host.StartList({0, 3, -5, 12});
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].plugin, "DPSound");
}

TEST_F(DebugPluginHostTest, TheRealTableAnswersItsMenuTextsAndIdleToolsReportNoStart)
{
    for (const auto& [name, text] :
         std::vector<std::pair<std::string, std::string>>{{"DPParts", "パーツ(&P)"_sj},
                                                          {"DPLogViewer", "ログビューア(&L)"_sj},
                                                          {"DPSound", "サウンド(&S)"_sj}}) {
        common::CInterfacePtr<ITesselDebugPlugin> plugin(CreateDebugPlugin(name, 1, 2));
        ASSERT_TRUE(plugin) << name;
        EXPECT_EQ(std::string(plugin->GetMenuText()), text);
        // No tool program exists under the base folder: nothing started, nothing reported.
        EXPECT_FALSE(plugin->Start()) << name;
        EXPECT_FALSE(plugin->IsRunning()) << name;
    }
}

class DebugPluginSettingTest : public testing::Test {
protected:
    void SetUp() override
    {
        platform::SetMessageBoxResponder([this](const platform::MessageBoxRequest& request) {
            notices.push_back(request.text);
            return platform::kMessageBoxOk;
        });
    }
    void TearDown() override { platform::SetMessageBoxResponder({}); }

    common::CInterfacePtr<CMemorySaveData> data{new CMemorySaveData()};
    std::vector<std::string> notices;
};

TEST_F(DebugPluginSettingTest, NoOpenToolSavesTwelveBytes)
{
    // The setting works on the same object that the fixture holds, so the test can read the
    // written bytes from `data`.
    CDebugPluginSetting setting(common::CInterfacePtr<ISaveData>::Share(data.Get()));
    ASSERT_TRUE(setting.Save());
    // Four bytes of tag, then the version 1 and the count 0 as four-byte integers, lowest byte
    // first. Each open tool would add another four bytes.
    EXPECT_EQ(data->files["ShowDPSetting.sav"],
              (std::vector<std::uint8_t>{'S', 'D', 'P', 0, 1, 0, 0, 0, 0, 0, 0, 0}));
    setting.indices = {0, 2};
    ASSERT_TRUE(setting.Save());
    // Emptied so that the indices checked below can come from nowhere but the saved file.
    setting.indices.clear();
    ASSERT_TRUE(setting.Load());
    EXPECT_EQ(setting.indices, (std::vector<int>{0, 2}));
}

TEST_F(DebugPluginSettingTest, ReadsOnlyItsOwnTagAndVersion)
{
    CDebugPluginSetting setting(common::CInterfacePtr<ISaveData>::Share(data.Get()));
    // Missing: an empty list, no message.
    EXPECT_TRUE(setting.Load());
    EXPECT_TRUE(notices.empty());
    struct SCase {
        std::vector<std::uint8_t> bytes;
        std::vector<int> kept;
    };
    // A wrong tag or version gives an empty list. In the last case the count says 3, but after the
    // index 1 only two bytes remain; half an integer is not taken as an entry, so {1} is kept. All
    // three fail without a message.
    const SCase cases[] = {
        {{'S', 'D', 'Q', 0, 1, 0, 0, 0, 0, 0, 0, 0}, {}},
        {{'S', 'D', 'P', 0, 2, 0, 0, 0, 0, 0, 0, 0}, {}},
        // A count past the data keeps what was read.
        {{'S', 'D', 'P', 0, 1, 0, 0, 0, 3, 0, 0, 0, 1, 0, 0, 0, 0xFF, 0xFF}, {1}},
    };
    for (const SCase& c : cases) {
        data->files["ShowDPSetting.sav"] = c.bytes;
        EXPECT_FALSE(setting.Load());
        EXPECT_EQ(setting.indices, c.kept);
    }
    EXPECT_TRUE(notices.empty());
    // The file exists but has no bytes. Unlike a missing file, which is normal on a first run, and
    // unlike wrong contents, which fail silently, this case shows the user a message.
    data->files["ShowDPSetting.sav"] = {};
    EXPECT_FALSE(setting.Load());
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0], "セーブファイル【 ShowDPSetting.sav 】\nの読み込みに失敗しました"_sj);
}

}  // namespace
}  // namespace mainwindow
