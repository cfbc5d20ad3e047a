// A main system for the bytecode machine's tests: answers every interface the
// machine asks for, with a window pump that plays a script of answers.
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "vm/main_system_interfaces.h"

namespace vmtest {

class CVMTestHost : public IMainSystem,
                    public IInitMainSystem,
                    public IWinMsg,
                    public IShutdown,
                    public IRynxPath,
                    public IRyn0Ini2,
                    public IDebugMode,
                    public IDebugFunctionTable,
                    public IGameVersion {
public:
    // IMainSystem
    void* GetInterface(const common::InterfaceId& id) override;
    const char* GetVersionString() override { return "1.00"; }
    void ClearCallbacks() override {}
    void RequestRestart() override { restartRequested = true; }
    bool IsRestartRequested() override { return restartRequested; }
    void SetRestarted(bool value) override { restarted = value; }
    bool IsRestarted() override { return restarted; }

    bool InitSubsystems() override
    {
        ++initCalls;
        return initResult;
    }

    // Each pump takes the next scripted answer; once they run out it answers
    // `answerWhenDone`. `onPump` runs first, when set.
    bool PumpMessages() override;
    void Shutdown() override { ++shutdowns; }

    const char* GetBaseFolder() override { return baseFolder.c_str(); }
    const char* GetGameFolder() override { return baseFolder.c_str(); }
    const char* GetSaveRoot() override { return saveRoot.c_str(); }

    int GetIniFileVersion() override { return 1; }
    const char* GetGameName() override { return "VMTest"; }
    const char* GetRegName() override { return "VMTest"; }
    const char* GetCodeName() override { return codeName.c_str(); }
    const char* GetDLLFolder() override { return "DLL"; }
    const char* GetLoadDLL(int) override { return nullptr; }
    const char* GetSaveFolder() override { return saveRoot.c_str(); }
    bool UseJoypad() override { return false; }
    int GetViewWidth() override { return 1280; }
    int GetViewHeight() override { return 720; }
    int GetSubViewWidth() override { return 1280; }
    int GetSubViewHeight() override { return 720; }

    bool IsDebugMode() override { return debugMode; }
    int GetFunctionCount() override { return debugFunctionCount; }
    void SetVersion(int value) override { gameVersion = value; }
    int GetVersion() override { return gameVersion; }

    // What the host is asked for and answers.
    std::string codeName;
    std::string baseFolder;
    std::string saveRoot;
    bool debugMode = false;
    int debugFunctionCount = 0;
    bool initResult = true;
    int gameVersion = 100;
    std::deque<bool> pumpAnswers;
    bool answerWhenDone = false;
    std::function<void()> onPump;
    // IDs the host pretends not to know.
    std::vector<common::InterfaceId> missing;

    int initCalls = 0;
    int pumps = 0;
    int shutdowns = 0;
    bool restartRequested = false;
    bool restarted = false;
};

}  // namespace vmtest
