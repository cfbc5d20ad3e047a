/*
 * Runs the main system through start-up, scripted runs, restarts and failures, and checks the
 * order in which it makes and drops its parts. The fixture hands it factories for two logging
 * components, a window and a fake machine; Init goes through them, and Run lets the machine play a
 * script that ends by asking for a restart or a shutdown. What happened is read back from the log,
 * the counters and the notices shown to the user. Files the system reads have to be written before
 * the call that reads them. A smaller group calls the entry function directly from inside the game
 * folder.
 */
#include "mainsystem/main_system.h"
#include "base/sjis_literal.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "base/file.h"
#include "base/system_objects.h"
#include "game_folder.h"
#include "mainsystem/entry.h"
#include "mainsystem/main_window.h"
#include "mainsystem/process_values.h"
#include "mainsystem/save_folder_setting.h"
#include "platform/host_fs.h"
#include "vmlib/commonsystemdata/common_system_data.h"
#include "vmlib/msgskip/msg_skip.h"
#include "vmlib/vmlib_components.h"

namespace {

using mainsystem::CComponentManager;
using mainsystem::CMainSystem;
using Texts = std::vector<std::string>;

// A machine whose run plays the test's script instead of a program.
class CFakeVM : public common::SuicideRefCounter<IVM> {
public:
    using Script = std::function<void(IMainSystem&)>;

    CFakeVM(bool initResult, Script onRun, bool initEngines = false)
        : initResult_(initResult), initEngines_(initEngines), onRun_(std::move(onRun))
    {
    }

    // Keeps the main system for the script and sets the game version, which the tests read back as
    // "2.05". Init has to come before Run, because the script is called with the pointer stored
    // here.
    bool Init(IMainSystem* mainSystem, IInitMainSystem* init) override
    {
        mainSystem_ = mainSystem;
        auto* version = static_cast<IGameVersion*>(mainSystem->GetInterface(IID_IGameVersion));
        version->SetVersion(205);
        // With initEngines_ false the subsystems are not touched. With it true, a failing
        // InitSubsystems fails the machine's start whatever initResult_ says.
        if (initEngines_ && !init->InitSubsystems()) {
            return false;
        }
        return initResult_;
    }
    bool Run() override
    {
        // Calling an empty std::function throws, so a machine without a script just returns from
        // Run.
        if (onRun_) {
            onRun_(*mainSystem_);
        }
        return true;
    }
    bool RunUntilPump() override { return true; }
    void* GetInterface(const common::InterfaceId* id) override
    {
        // The answer points into this object, so it is valid only while the machine lives. Other
        // identifiers get null.
        return *id == IID_IVMGameMsg ? &gameMsg_ : nullptr;
    }

private:
    class CGameMsg : public IVMGameMsg {
    public:
        int GetMessageCount() override { return 3; }
    };

    bool initResult_;
    bool initEngines_;
    CGameMsg gameMsg_;
    Script onRun_;
    IMainSystem* mainSystem_ = nullptr;
};

// Ends the run from inside a script. The main system answers IShutdown with the window's own
// interface, so a window must exist by then.
void Shutdown(IMainSystem& system)
{
    static_cast<IShutdown*>(system.GetInterface(IID_IShutdown))->Shutdown();
}

// Records what the main system does with its parts. The factories capture this fixture, so every
// system made from them must end before the test does; the tests keep theirs as locals.
class MainSystemTest : public mainsystemtest::GameFolderTest {
protected:
    void SetUp() override
    {
        GameFolderTest::SetUp();
        Write("VeyraStart.ini", "GameName = \"Game\" BootName = \"VeyraMainSystemTest\"");
        // The length is given because the text holds zero bytes: without it the string would end
        // after the four letters. The 2 selects the base folder as save root, so saves stay inside
        // the test's game folder.
        Write("InstallInfo\\SaveFolderSetting.ini", std::string("SFSF\0\0\0\0\2\0\0\0", 12));
    }

    CMainSystem::SParts Parts()
    {
        CMainSystem::SParts parts;
        // Drops whatever steps SParts starts with, so that the log holds just the two steps added
        // here.
        parts.components.clear();
        for (const char* name : {"first", "second"}) {
            // The name is captured by value. It points to a string literal, so it stays good after
            // the loop has ended.
            parts.components.push_back(
                CComponentManager::SStep{name,
                                         [this, name](const CComponentManager::SContext&) {
                                             log.push_back(std::string("create ") + name);
                                             alive.insert(name);
                                             return true;
                                         },
                                         // Like every component: releasing what was never made does nothing.
                                         [this, name] {
                                             // erase returns 1 only when the component is alive,
                                             // so a second release, or one without a create,
                                             // leaves no line in the log.
                                             if (alive.erase(name) != 0) {
                                                 log.push_back(std::string("release ") + name);
                                             }
                                         }});
        }
        parts.window = [this](std::uint64_t) {
            ++windows;
            return new mainwindow::CMainWindow(0);
        };
        parts.machine = [this](std::uint64_t) {
            ++machines;
            // The counter has already been raised, so the first machine plays runs[0]. A machine
            // beyond the last script gets Shutdown, which keeps an unscripted run from going on:
            // with one script, the second machine shuts down.
            const std::size_t run = machines - 1;
            // The machine goes into the global holder and is not returned; the bool only tells
            // that one was made.
            ryn3vm::GetVMHolder().Reset(
                new CFakeVM(vmInit, run < runs.size() ? runs[run] : CFakeVM::Script(Shutdown)));
            return true;
        };
        return parts;
    }

    Texts log;
    std::set<std::string> alive;
    int windows = 0;
    std::size_t machines = 0;
    // Read when a machine is made, not when Parts is called, so a test can let the first machine
    // start and a later one fail.
    bool vmInit = true;
    // Scripts by machine, in order. They are looked up when the machine is made, and the first one
    // is made during Init, so they must be pushed before that.
    std::vector<CFakeVM::Script> runs;
};

TEST_F(MainSystemTest, StartsRunsAndEndsWithTheWindowsExitCode)
{
    {
        // The inner scope destroys the system before the notices are checked, so a notice raised
        // while it is torn down would fail the test too.
        CMainSystem system(Parts());
        ASSERT_TRUE(system.Init(0, ""));
        EXPECT_EQ(windows, 1);
        EXPECT_EQ(log, (Texts{"create first", "create second"}));
        EXPECT_STREQ(system.GetVersionString(), "2.05");
        EXPECT_EQ(system.Run(), 0);
        EXPECT_EQ(system.GetInterface(mainsystem::IID_IVM), nullptr) << "the machine is gone after the run";
        // Release runs in the reverse order of creation, so the first component is the last to go.
        EXPECT_EQ(log.back(), "release first");
    }
    EXPECT_TRUE(notices_.empty());
}

TEST_F(MainSystemTest, FoldersFollowTheSaveFolderSetting)
{
    // Replaces the file from SetUp, and must do so before Init, which reads it.
    Write("VeyraStart.ini", "GameName = \"Game\" BootName = \"VeyraMainSystemTest\" SaveFolder = \"Saves\"");
    CMainSystem system(Parts());
    ASSERT_TRUE(system.Init(0, ""));
    const std::string base = engine_ + "\\";
    EXPECT_EQ(std::string(system.GetPaths().GetBaseFolder()), base);
    EXPECT_EQ(std::string(system.GetPaths().GetGameFolder()), base);
    EXPECT_EQ(std::string(system.GetPaths().GetSaveRoot()), base);
    // The setting file picks the base folder as save root, and SaveFolder is appended to it. The
    // expected folder ends in a separator, as the other folders do.
    EXPECT_EQ(mainsystem::GetSaveFolder(), base + "Saves\\");
    EXPECT_TRUE(filesystem::FolderExists(base + "Saves"));
    EXPECT_TRUE(filesystem::FolderExists(base + "Screenshot"));
    EXPECT_FALSE(filesystem::FolderExists(base + "Saves\\Snapshot")) << "no development mode";
    system.Terminate();
}

TEST_F(MainSystemTest, SaveFolderSettingModes)
{
    struct Case {
        std::string bytes;
        mainsystem::CSaveFolderSetting::Mode mode;
    };
    // Twelve bytes count: a four-letter tag, four bytes that are zero in the accepted rows, and
    // the mode, 1, 2 or 3. Bytes after the twelfth are ignored. A wrong tag, a 1 in the second
    // group, a file cut to 10 bytes and an empty one all give kDocuments, so the row with mode 3
    // cannot be told from the fallback by its result.
    const Case cases[] = {
        {std::string("SFSF\0\0\0\0\1\0\0\0", 12), mainsystem::CSaveFolderSetting::kAppData},
        {std::string("SFSF\0\0\0\0\2\0\0\0extra", 17), mainsystem::CSaveFolderSetting::kBaseFolder},
        {std::string("SFSF\0\0\0\0\3\0\0\0", 12), mainsystem::CSaveFolderSetting::kDocuments},
        {std::string("SFSF\1\0\0\0\2\0\0\0", 12), mainsystem::CSaveFolderSetting::kDocuments},
        {std::string("SFSX\0\0\0\0\2\0\0\0", 12), mainsystem::CSaveFolderSetting::kDocuments},
        {std::string("SF\0F\0\0\0\0\2\0\0\0", 12), mainsystem::CSaveFolderSetting::kDocuments},
        {std::string("SFSF\0\0\0\0\2\0", 10), mainsystem::CSaveFolderSetting::kDocuments},
        {"", mainsystem::CSaveFolderSetting::kDocuments},
    };
    for (const Case& c : cases) {
        Write("InstallInfo\\SaveFolderSetting.ini", c.bytes);
        EXPECT_EQ(mainsystem::CSaveFolderSetting().Load(), c.mode) << testing::PrintToString(c.bytes);
    }
    // A missing file gives the same fallback as a damaged one.
    std::filesystem::remove(HostPath("InstallInfo/SaveFolderSetting.ini"));
    EXPECT_EQ(mainsystem::CSaveFolderSetting().Load(), mainsystem::CSaveFolderSetting::kDocuments);

    std::string documents;
    std::string data;
    ASSERT_TRUE(platform::ToEnginePath((host_.parent_path() / "documents").string(), documents));
    ASSERT_TRUE(platform::ToEnginePath((host_.parent_path() / "data").string(), data));
    using Setting = mainsystem::CSaveFolderSetting;
    // The documents and data modes put a folder named after the game under their root, while the
    // base folder mode leaves the name out.
    EXPECT_EQ(Setting::MakeSaveRoot(Setting::kDocuments, "Game"), documents + "\\Corvel\\Game\\");
    EXPECT_EQ(Setting::MakeSaveRoot(Setting::kAppData, "Game"), data + "\\Corvel\\Game\\");
    EXPECT_EQ(Setting::MakeSaveRoot(Setting::kBaseFolder, "Game"), engine_ + "\\");
}

TEST_F(MainSystemTest, VersionTextComesFromVersionTxtElseTheGameVersion)
{
    CMainSystem system(Parts());
    // No Init is needed here: the text is worked out anew at each call from the file and the
    // current version number.
    system.GetGameVersion().SetVersion(205);
    EXPECT_EQ(system.MakeVersionString(), "2.05");
    // An empty Version.txt counts as none, so the number still decides.
    Write("Version.txt", "");
    EXPECT_EQ(system.MakeVersionString(), "2.05");
    // The last two digits are kept even when they are zero: 100 becomes "1.00", not "1".
    system.GetGameVersion().SetVersion(100);
    EXPECT_EQ(system.MakeVersionString(), "1.00");
    // The 18 bytes are 11 of text, a zero and the 6 of "hidden". The result ends at the zero but
    // keeps the line break inside the text.
    Write("Version.txt", std::string("1.2a\r\nbuild\0hidden", 18));
    EXPECT_EQ(system.MakeVersionString(), "1.2a\r\nbuild");
}

TEST_F(MainSystemTest, AnswersInterfacesByID)
{
    CMainSystem system(Parts());
    ASSERT_TRUE(system.Init(0, ""));
    IMainWindow* window = system.GetMainWindow();
    ASSERT_NE(window, nullptr);
    struct Case {
        const char* name;
        common::InterfaceId id;
        void* answer;
    };
    // Answers are untyped pointers, so each is compared after a cast to the interface its caller
    // will cast back to; an object with several bases can have a different address for each. Both
    // ini identifiers give one address, and an unknown identifier gives null.
    const Case cases[] = {
        {"IWinMsg", IID_IWinMsg, window->GetInterface(IID_IWinMsg)},
        {"IShutdown", IID_IShutdown, window->GetInterface(IID_IShutdown)},
        {"IMainWindow", IID_IMainWindow, window},
        {"IRyn0Ini", IID_IRyn0Ini, static_cast<IRyn0Ini2*>(&system.GetStartIni())},
        {"IRyn0Ini2", IID_IRyn0Ini2, static_cast<IRyn0Ini2*>(&system.GetStartIni())},
        {"IRynxPath", IID_IRynxPath, static_cast<IRynxPath*>(&system.GetPaths())},
        {"IGameVersion", IID_IGameVersion, static_cast<IGameVersion*>(&system.GetGameVersion())},
        {"IVM", mainsystem::IID_IVM, ryn3vm::GetVMHolder().Get()},
        {"unknown", common::InterfaceId{1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}}, nullptr},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(system.GetInterface(c.id), c.answer) << c.name;
    }
    for (const common::InterfaceId& id : {IID_ITimer, IID_ISetCallback, IID_IIDEWnd, IID_IDebugMode,
                                          IID_IDebugFunctionTable, IID_ISystemVariable}) {
        EXPECT_NE(system.GetInterface(id), nullptr);
    }
    EXPECT_EQ(system.GetInterface(IID_IDebugFile), nullptr) << "no debug information";
    EXPECT_NE(ryn3vm::GetVMHolder().Get(), nullptr);
    auto* ini = static_cast<IRyn0Ini*>(system.GetInterface(IID_IRyn0Ini));
    EXPECT_STREQ(ini->GetGameName(), "Game");
    // Components reach the main system through the provider while they exist.
    EXPECT_EQ(mainsystem::GetInterfaceProvider(), static_cast<IMainSystem*>(&system));
    // Terminate also withdraws the provider, so code that asks for it afterwards gets null and not
    // a pointer to an ended system.
    system.Terminate();
    EXPECT_EQ(mainsystem::GetInterfaceProvider(), nullptr);
}

TEST_F(MainSystemTest, RestartKeepsTheWindowAndTheLock)
{
    bool lockHeldDuringRestart = false;
    bool restartedSeen = false;
    runs.push_back([](IMainSystem& system) {
        EXPECT_FALSE(system.IsRestarted());
        system.RequestRestart();
        // Two requests in one run make one restart: the scripts ask three times in all, yet three
        // machines are made, the first and two restarts.
        system.RequestRestart();
        EXPECT_TRUE(system.IsRestartRequested());
    });
    runs.push_back([&](IMainSystem& system) {
        // The request is cleared by the time the next run begins, while IsRestarted, checked in
        // the third run, stays true even after Run has returned.
        EXPECT_FALSE(system.IsRestartRequested());
        // A second lock of the same boot name must fail here, which shows that the system did not
        // let go of its own during the restart.
        win32only::CDualBoot other;
        lockHeldDuringRestart = !other.Create("VeyraMainSystemTest");
        system.RequestRestart();
    });
    runs.push_back([&](IMainSystem& system) {
        restartedSeen = system.IsRestarted();
        Shutdown(system);
    });
    CMainSystem system(Parts());
    ASSERT_TRUE(system.Init(0, ""));
    // Fetched once and used again after both restarts, so neither the object nor its values may be
    // replaced by a reset.
    auto* variables = static_cast<ISystemVariable*>(system.GetInterface(IID_ISystemVariable));
    variables->SetA("kept", "yes");
    EXPECT_EQ(system.Run(), 0);
    EXPECT_EQ(windows, 1);
    EXPECT_EQ(machines, 3u);
    EXPECT_TRUE(lockHeldDuringRestart);
    EXPECT_TRUE(restartedSeen);
    EXPECT_TRUE(system.IsRestarted());
    EXPECT_STREQ(variables->GetA("kept"), "yes");
    // Each machine gets a fresh set of components: created in order, released in reverse, three
    // times over, while the window was made once.
    EXPECT_EQ(log, (Texts{"create first", "create second", "release second", "release first", "create first",
                          "create second", "release second", "release first", "create first", "create second",
                          "release second", "release first"}));
}

TEST_F(MainSystemTest, SharedStoresAreSavedBeforeAResetAndAtTheEnd)
{
    Write("VeyraStart.ini", "GameName = \"Game\" BootName = \"VeyraMainSystemTest\" SaveFolder = \"Saves\"");
    // Both saves fail, so their notices show the order: a folder stands where
    // the common data goes, and the read-skip prefix leads out of the folder.
    std::filesystem::create_directories(HostPath("Saves/CommonSystemData.sav"));
    auto change = [](IMainSystem&) { commonsystemdata::GetCommonSystemData()->SetInt("a", 1); };
    runs.push_back([&](IMainSystem& system) {
        change(system);
        system.RequestRestart();
    });
    runs.push_back([&](IMainSystem& system) {
        change(system);
        Shutdown(system);
    });
    CMainSystem::SParts parts = Parts();
    parts.components.push_back(CComponentManager::SStep{"stores",
                                                        [](const CComponentManager::SContext&) {
                                                            // The stores are created in this order and released
                                                            // in the opposite one. The chain stops at the first
                                                            // failure, so the read-skip store is set up only
                                                            // after it was created.
                                                            return vmlib::CreateCommonSystemData() &&
                                                                   vmlib::CreateReadSkipStore() &&
                                                                   vmlib::InitReadSkipStore(8, "..\\");
                                                        },
                                                        [] {
                                                            vmlib::ReleaseReadSkipStore();
                                                            vmlib::ReleaseCommonSystemData();
                                                        }});
    CMainSystem system(std::move(parts));
    ASSERT_TRUE(system.Init(0, ""));
    EXPECT_EQ(system.Run(), 0);
    // Two runs with two failing saves each: one pair from the reset, one from the final end.
    ASSERT_EQ(notices_.size(), 4u);
    // Even places hold the common data and odd ones the read-skip data, so the order within each
    // pair is checked as well as the count.
    for (std::size_t i = 0; i < notices_.size(); ++i) {
        EXPECT_NE(notices_[i].find(i % 2 == 0 ? "CommonSystemData.sav" : "MsgSkip.msk"), std::string::npos)
            << notices_[i];
    }
}

TEST_F(MainSystemTest, SecondInstanceIsRefusedBeforeAnyWindow)
{
    // Takes the BootName of the ini file and holds it until the test ends, as another running copy
    // would.
    win32only::CDualBoot first;
    ASSERT_TRUE(first.Create("VeyraMainSystemTest"));
    CMainSystem system(Parts());
    EXPECT_FALSE(system.Init(0, ""));
    EXPECT_EQ(windows, 0);
    // The message shows GameName, although the lock is taken on BootName.
    EXPECT_EQ(notices_, Texts{"『Game』は、\n既に起動しています"_sj});
    // Terminate is called after a failed Init too, so it has to cope with parts that were never
    // made.
    system.Terminate();
}

TEST_F(MainSystemTest, FailedMachineStartEndsStartUp)
{
    vmInit = false;
    CMainSystem system(Parts());
    EXPECT_FALSE(system.Init(0, ""));
    // The machine starts after the components, so both exist when it fails. Init has already
    // released them by the time it returns; the check comes before Terminate.
    EXPECT_EQ(log, (Texts{"create first", "create second", "release second", "release first"}));
    system.Terminate();
}

TEST_F(MainSystemTest, FailingComponentIsReported)
{
    CMainSystem::SParts parts = Parts();
    // Placed between the two good steps and given no release function. The machine comes after the
    // steps, so none may be made once this one fails.
    parts.components.insert(parts.components.begin() + 1,
                            CComponentManager::SStep{"broken", [](const auto&) { return false; }, nullptr});
    CMainSystem system(std::move(parts));
    EXPECT_FALSE(system.Init(0, ""));
    EXPECT_EQ(notices_, Texts{"コンポーネントの初期化に失敗しました"_sj});
    EXPECT_EQ(machines, 0u);
    system.Terminate();
}

TEST_F(MainSystemTest, EnginesComeUpForAGameWithoutDefinitionsOrPictures)
{
    CMainSystem::SParts parts = Parts();
    parts.components = CComponentManager::MakeEngineSteps();
    // The factory from Parts makes machines that leave the engines alone. This one passes true as
    // the last argument, so the machine's Init calls InitSubsystems on the real engine steps.
    parts.machine = [this](std::uint64_t) {
        ++machines;
        ryn3vm::GetVMHolder().Reset(new CFakeVM(true, Shutdown, true));
        return true;
    };
    CMainSystem system(std::move(parts));
    ASSERT_TRUE(system.Init(0, "")) << testing::PrintToString(notices_);
    EXPECT_TRUE(notices_.empty());
    EXPECT_EQ(system.Run(), 0);
}

TEST_F(MainSystemTest, DamagedDefinitionFileEndsStartUpWithItsMessage)
{
    Write("codeEX.ex", "not a definition file");
    CMainSystem::SParts parts = Parts();
    parts.components = CComponentManager::MakeEngineSteps();
    parts.machine = [](std::uint64_t) {
        ryn3vm::GetVMHolder().Reset(new CFakeVM(true, Shutdown, true));
        return true;
    };
    CMainSystem system(std::move(parts));
    EXPECT_FALSE(system.Init(0, ""));
    // Stops the test when there is no notice, since back() on an empty list is undefined. Only the
    // last notice is compared; earlier ones are allowed.
    ASSERT_FALSE(notices_.empty());
    EXPECT_EQ(
        notices_.back(),
        "外部定義ファイルの解析に失敗しました。\n詳細はIDEに出力します。\nIDEから起動してください。"_sj);
    system.Terminate();
}

// RunEntry is given nothing but a command line, so the fixture makes the game folder the current
// one. The current folder belongs to the whole process, and the old one is kept to be put back.
class EntryTest : public mainsystemtest::GameFolderTest {
protected:
    void SetUp() override
    {
        GameFolderTest::SetUp();
        ASSERT_TRUE(filesystem::GetCurrentFolder(oldCurrent_));
        ASSERT_TRUE(filesystem::SetCurrentFolder(engine_));
    }
    void TearDown() override
    {
        // Goes back before the base class tears down, so the process no longer stands in the game
        // folder by then.
        filesystem::SetCurrentFolder(oldCurrent_);
        GameFolderTest::TearDown();
    }

private:
    std::string oldCurrent_;
};

TEST_F(EntryTest, BrokenSettingsEndWithTheMessageAndNonZero)
{
    // The value lacks the quotes that the other tests put around it, and this gives a different
    // message from the missing value in the next test.
    Write("VeyraStart.ini", "GameName = Save_Data");
    EXPECT_EQ(mainsystem::RunEntry(""), mainsystem::kStartupFailedExitCode);
    EXPECT_EQ(notices_, Texts{"【 VeyraStart.ini 】の解析に失敗しました"_sj});
    EXPECT_EQ(filesystem::GetBaseFolder(), engine_);
}

TEST_F(EntryTest, APatchLibraryThatCannotBeLoadedLeavesTheRunToTheEngine)
{
    // Files of the patch's name that are no library for this system: the engine
    // starts (and here stops at its broken settings).
    Write("VeyraRunPatch.dll", "not a library");
    // Both library names are written, so the test does not depend on which of them the platform
    // looks for.
    Write("VeyraRunPatch.so", "not a library");
    Write("VeyraStart.ini", "GameName =");
    EXPECT_EQ(mainsystem::RunEntry(""), mainsystem::kStartupFailedExitCode);
    // The single notice is about the settings: a patch that cannot be loaded is passed over
    // without a message.
    EXPECT_EQ(notices_, Texts{"【 VeyraStart.ini 】解析エラー"_sj});
}

TEST_F(MainSystemTest, FailedRestartIsAFailedStartUp)
{
    runs.push_back([](IMainSystem& system) { system.RequestRestart(); });
    CMainSystem system(Parts());
    ASSERT_TRUE(system.Init(0, ""));
    // The first machine has started by now. Its script asks for a restart, the second machine's
    // Init fails, and Run returns the code of a failed start-up with the window made only once.
    vmInit = false;
    EXPECT_EQ(system.Run(), mainsystem::kStartupFailedExitCode);
    EXPECT_EQ(windows, 1);
}

TEST(EntryCommandLineTest, JoinsArgumentsQuotingSpaces)
{
    // The program name is left out. Quotes go around the value after the equals sign, not around
    // the whole argument: -D=a b becomes -D="a b".
    const char* argv[] = {"VeyraRun", "-C=1", "-D=a b", "plain"};
    EXPECT_EQ(mainsystem::JoinCommandLine(4, argv), "-C=1 -D=\"a b\" plain");
}

}  // namespace
