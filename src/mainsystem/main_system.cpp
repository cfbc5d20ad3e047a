/*
 * Carries the game from the command line to its exit code. Init reads the settings, prepares
 * folders, claims the boot name and opens the window; StartComponents then builds the components,
 * the plug-ins and the virtual machine. Run executes the machine and, when a restart was
 * requested, tears down all but the window and settings and calls StartComponents again. Meanwhile
 * GetInterface is where other parts obtain the window, the settings, the machine and the rest.
 * InitSubsystems brings up the engines and needs the machine to exist already.
 */
#include "mainsystem/main_system.h"

#include <cstdlib>

#include "base/clock.h"
#include "base/debug_output.h"
#include "base/file.h"
#include "base/path_text.h"
#include "base/sjis_literal.h"
#include "base/string_util.h"
#include "base/thread.h"
#include "base/user_notice.h"
#include "data/adv_components.h"
#include "data/main_ex_file.h"
#include "data/qpa_factory.h"
#include "debugtools/authoring_output.h"
#include "debugtools/dp_analysis.h"
#include "graphics/sprite_engine_component.h"
#include "images/cg_components.h"
#include "mainsystem/cmd_line_cutter.h"
#include "mainsystem/entry.h"
#include "mainsystem/main_view.h"
#include "mainsystem/process_values.h"
#include "mainsystem/save_folder_setting.h"
#include "mainsystem/sprite_engine_link.h"
#include "mainsystem/system_service.h"
#include "parts/core/gui_engine_component.h"
#include "sound/sound_engine_component.h"
#include "vm/hll_binder.h"
#include "vm/tessel_vm.h"
#include "vmlib/random/random_generators.h"
#include "vmlib/savedata/save_data.h"
#include "vmlib/vmlib_components.h"

namespace mainsystem {

namespace {

constexpr auto& kUnknownHParameter = "実行引数【 H 】のパラメータが不明です"_sj;
constexpr auto& kAlreadyRunning = "『%s』は、\n既に起動しています"_sj;
constexpr auto& kComponentsFailed = "コンポーネントの初期化に失敗しました"_sj;
constexpr auto& kVMCreationFailed = "VMの作成に失敗しました"_sj;
constexpr auto& kEXFileFailed =
    "外部定義ファイルの解析に失敗しました。\n詳細はIDEに出力します。\nIDEから起動してください。"_sj;
constexpr auto& kSoundFailed = "サウンドエンジンの初期化に失敗しました。"_sj;
constexpr auto& kCGManagerFailed = "ＣＧマネージャの初期化に失敗しました。"_sj;
constexpr auto& kTextSurfaceFailed = "テキストサーフェイスの初期化に失敗しました。"_sj;
constexpr auto& kSpriteEngineFailed = "スプライトエンジンの初期化に失敗しました。"_sj;
constexpr auto& kReadSkipFailed = "既読スキップの初期化に失敗しました。"_sj;
constexpr auto& kPartsEngineFailed = "PartsEngineの初期化に失敗しました。"_sj;
constexpr auto& kADVEngineFailed = "ADVEngineの初期化に失敗しました。"_sj;
constexpr auto& kSaveFilePrefixKey = "Ｅ＿セーブファイル名＿接頭語"_sj;
constexpr char kVersionFile[] = "Version.txt";
constexpr char kDebugFileExtension[] = ".DebugA";
constexpr char kScreenshotFolder[] = "Screenshot";
constexpr char kSnapshotFolder[] = "Snapshot";
constexpr std::int32_t kPictureArchiveNumber = 2;
constexpr char kPictureArchiveSuffix[] = "CG.qpa";

// One number read as by "%x" or "%u": what follows it is ignored.
bool ReadNumber(const std::string& text, int base, std::uint64_t& value)
{
    const char* begin = text.c_str();
    char* end = nullptr;
    const unsigned long long read = std::strtoull(begin, &end, base);
    if (end == begin) {
        return false;
    }
    value = read;
    return true;
}

// The process-wide sound engine; without one the window counts as active and
// setting the flag changes nothing.
class CSoundEngineLink : public mainwindow::ISoundWindowActive {
public:
    bool GetWindowActive(bool& active) override
    {
        active = tamber::IsWindowActive();
        return true;
    }
    void SetWindowActive(bool active) override { tamber::SetWindowActive(active); }
};

// The view is given a pointer into the window's own input object, so it must not outlive the
// window; the window owning the view takes care of that.
IMainWindow* MakeMainWindow(std::uint64_t instance)
{
    auto* window = new mainwindow::CMainWindow(instance, WithEngineLinks({}));
    mainwindow::CMainView::SServices view;
    view.composition = &window->GetInput().GetCompositionDrawing();
    view.pacing = std::make_shared<CSpriteEnginePacing>();
    window->SetView(std::make_unique<mainwindow::CMainView>(view));
    return window;
}

// CreateVM leaves the new machine in the global holder, from which it is fetched again here. The
// binder goes in before the machine is initialised, which StartComponents does later.
bool MakeBoundMachine(std::uint64_t instance)
{
    if (!ryn3vm::CreateVM(instance)) {
        return false;
    }
    auto* machine = dynamic_cast<ryn3vm::CTesselVM*>(ryn3vm::GetVMHolder().Get());
    if (machine == nullptr) {
        return false;
    }
    machine->SetLibraryBinder(ryn3vm::BindLibraries);
    return true;
}

}  // namespace

// Links the caller has set are kept; just the null ones get the engine's own. The sound link is
// static because the window keeps a bare pointer to it after this function returns.
mainwindow::CMainWindow::SLinks WithEngineLinks(mainwindow::CMainWindow::SLinks links)
{
    if (links.events == nullptr) {
        links.events = &systemservice::SystemServiceEvents();
    }
    if (links.sound == nullptr) {
        static CSoundEngineLink soundEngine;
        links.sound = &soundEngine;
    }
    return links;
}

CMainSystem::CMainSystem() : CMainSystem(SParts{}) {}

// A factory missing from the parts is replaced by the default one. The test is evaluated before
// the move, so it still sees the caller's factory.
CMainSystem::CMainSystem(SParts parts)
    : componentManager_(std::move(parts.components)),
      windowFactory_(parts.window ? std::move(parts.window) : WindowFactory(MakeMainWindow)),
      machineFactory_(parts.machine ? std::move(parts.machine) : MachineFactory(MakeBoundMachine))
{
}

// Callbacks go before the machine, and the window goes last because GetInterface asks it first
// while the others are being taken down. After a finished Run much of this is already released,
// and the steps then find nothing to do.
CMainSystem::~CMainSystem()
{
    if (ideWindow_.GetWindowHandle() != 0) {
        dptransport::InstallAuthoringOutput(0);
    }
    callbacks_.Clear();
    ReleaseVM();
    supplier_.Reset();
    componentManager_.DestroyAll();
    loadDll_.Unload();
    mainWindow_.Reset();
}

void CMainSystem::ParseCommandLine(const std::string& commandLine)
{
    // A command line that cannot be cut leaves the defaults standing. Switch names are compared
    // exactly, so lower-case ones have no effect, and unknown ones are skipped without a notice.
    CCmdLineCutter cutter;
    if (!cutter.Cut(commandLine)) {
        return;
    }
    for (const auto& [name, value] : cutter.GetPairs()) {
        if (name == "D") {
            dllFolder_ = value;
        } else if (name == "H") {
            std::uint64_t window = 0;
            if (ReadNumber(value, 16, window)) {
                ideWindow_.SetWindowHandle(window);
                // The number names the authoring tool that receives the debug texts.
                dptransport::InstallAuthoringOutput(window);
            } else {
                usernotice::Error(kUnknownHParameter);
            }
        } else if (name == "P") {
            std::uint64_t processId = 0;
            // A number beyond 32 bits is ignored, not truncated: 5000000000 would otherwise become
            // process 705032704. The wait comes before Init creates the mutex, so a process that
            // is just ending can give up the boot name first.
            if (ReadNumber(value, 10, processId) && processId <= UINT32_MAX) {
                ::WaitForProcessExit(static_cast<std::uint32_t>(processId));
            }
        } else if (name == "A") {
            traceAtStart_ = true;
        } else if (name == "C") {
            usernotice::SetConsoleMode(true);
            common::SetConsoleMode(true);
        }
    }
}

bool CMainSystem::LoadStartIni()
{
    return startIni_.Load(startup::CIniFile::kStartIniName);
}

// Needs the loaded start settings for the game name and save folder. The save folder ends in a
// separator, which lets the snapshot folder's name be appended directly, and the same text goes to
// both the process values and the save-data library so that they agree.
bool CMainSystem::SetUpFolders()
{
    const std::string gameName = startIni_.GetGameName();
    CSaveFolderSetting setting;
    const std::string saveRoot = CSaveFolderSetting::MakeSaveRoot(setting.Load(), gameName);
    paths_.Set(filesystem::GetBaseFolder(), saveRoot);
    const std::string saveFolder =
        common::AddSeparator(std::string(paths_.GetSaveRoot()) + startIni_.GetSaveFolder());
    SetSaveFolder(saveFolder);
    savedata::g_SaveFolderPath = saveFolder;
    // Folders that cannot be made are left to fail at the first write into them.
    filesystem::CreateFolderTree(common::RemoveTrailingSeparator(saveFolder));
    filesystem::CreateFolderTree(common::AddSeparator(paths_.GetSaveRoot()) + kScreenshotFolder);
    if (IsDevelopmentMode()) {
        filesystem::CreateFolderTree(saveFolder + kSnapshotFolder);
    }
    return true;
}

// The order matters: the settings supply the code name, game name and boot name used by the later
// steps, and the mutex is taken before a window exists, so a second copy ends without showing one.
// A false return leaves whatever was built to the destructor.
bool CMainSystem::Init(std::uint64_t instance, const std::string& commandLine)
{
    instance_ = instance;
    ParseCommandLine(commandLine);
    if (!LoadStartIni()) {
        return false;
    }
    // The debug file shares the code file's name: "Game.abc" leads to "Game.DebugA".
    if (!debugFile_.Load(common::RemoveExtension(startIni_.GetCodeName()) + kDebugFileExtension)) {
        return false;
    }
    SetUpFolders();
    usernotice::SetGameName(startIni_.GetGameName());
    if (!mutex_.Create(startIni_.GetBootName())) {
        return usernotice::Error(common::Format(kAlreadyRunning, startIni_.GetGameName()));
    }
    thread::EnableHighTimerResolution();
    mainWindow_.Reset(windowFactory_(instance_));
    if (!mainWindow_ || !mainWindow_->Create(this)) {
        return false;
    }
    // A window from another factory need not be a CMainWindow; these hooks are then left out. The
    // lambdas hold `this`, so the window must not call them once this object is gone.
    if (auto* window = dynamic_cast<mainwindow::CMainWindow*>(mainWindow_.Get())) {
        window->SetProgramEndQuery([this](int& exitCode) { return HasProgramEnded(exitCode); });
        window->SetMachineQuery([this] { return machine_ != nullptr && machine_->IsExecuting(); });
        window->SetDebugPlugins(&debugPlugins_);
        window->SetCommandHandler([this](int command, bool) { debugPlugins_.OnCommand(command); });
    }
    if (!StartComponents(true)) {
        return false;
    }
    // Reached after a complete start only, so a failed one leaves the setting in place.
    mainWindow_->DeleteWindowSetting();
    return true;
}

// Used for the first start and for each restart. The window outlives a restart, so its title,
// debug menu and full-screen switch are handled on the first start alone, while components,
// machine and debug plug-ins are set up again.
bool CMainSystem::StartComponents(bool firstStart)
{
    if (!CreateComponents()) {
        return usernotice::Error(kComponentsFailed);
    }
    if (!mainWindow_->ConnectInput()) {
        return false;
    }
    timer_.Start();
    if (!CreateVM()) {
        return usernotice::Error(kVMCreationFailed);
    }
    if (!systemHost_.Attach(machine_)) {
        Terminate();
        return false;
    }
    // The local pointer holds a reference of its own for as long as Init runs.
    common::CInterfacePtr<IVM> vm = vm_;
    if (!vm || !vm->Init(this, this)) {
        Terminate();
        return false;
    }
    // Deleted once the machine has initialised; a start that fails earlier keeps the file.
    systemHost_.DeleteSuspendFile();
    versionString_ = MakeVersionString();
    if (firstStart && IsDevelopmentMode()) {
        mainWindow_->SetTitle((std::string(startIni_.GetGameName()) + " [ " + versionString_ + " ]").c_str());
        mainWindow_->AddDebugMenu();
    }
    if (IsDevelopmentMode()) {
        debugPlugins_.Load(mainWindow_->GetWindowHandle(), instance_, startIni_.GetBootName());
        mainWindow_->LoadDebugPlugins(firstStart, traceAtStart_);
        if (firstStart && traceAtStart_) {
            dpanalysis::StartAtOnce();
        }
        debugPlugins_.StartSavedTools();
    }
    if (firstStart && mainWindow_->GetStartFullScreen()) {
        mainWindow_->EnterFullScreen();
    }
    return true;
}

bool CMainSystem::CreateComponents()
{
    ReleaseComponents();
    // One supplier serves the built-in components and the plug-ins alike, and the built-in ones
    // are created first, so a plug-in receives it after they have been made.
    supplier_.Reset(new CComponentSupplier());
    if (!componentManager_.CreateAll(instance_, this, supplier_.Get())) {
        return false;
    }
    // This local is the folder from the settings under the base folder; the member `dllFolder_` is
    // the one from switch "D", which is tried first.
    const std::string dllFolder = std::string(paths_.GetBaseFolder()) + startIni_.GetDLLFolder();
    return loadDll_.Load(startIni_.GetLoadDLLList(), dllFolder_, dllFolder, supplier_.Get());
}

void CMainSystem::ReleaseComponents()
{
    loadDll_.Unload();
    supplier_.Reset();
    componentManager_.DestroyAll();
}

// vm_ and machine_ name the same object: vm_ holds a reference, while machine_ is a typed pointer
// without one and is null when the machine is of another class. Success is judged by what the
// global holder contains.
bool CMainSystem::CreateVM()
{
    ReleaseVM();
    machineFactory_(instance_);
    vm_ = ryn3vm::GetVMHolder();
    machine_ = dynamic_cast<ryn3vm::CTesselVM*>(vm_.Get());
    return static_cast<bool>(vm_);
}

// The host lets go first, while the machine still exists. Both vm_ and the global holder have
// references, so the machine is not freed until both are reset.
void CMainSystem::ReleaseVM()
{
    systemHost_.Detach();
    machine_ = nullptr;
    vm_.Reset();
    ryn3vm::GetVMHolder().Reset();
}

std::string CMainSystem::MakeVersionString()
{
    std::string text;
    if (filesystem::ReadGameTextFile(kVersionFile, text)) {
        return text;
    }
    // Without a readable version file the number is split at the hundreds: 105 becomes "1.05" and
    // 1230 becomes "12.30".
    const int version = gameVersion_.GetVersion();
    return common::Format("%d.%02d", version / 100, version % 100);
}

// Nothing is torn down here, since the request may come from the running program. Run acts on the
// flag after the machine has returned, and further requests until then change nothing.
void CMainSystem::RequestRestart()
{
    if (restartRequested_) {
        return;
    }
    restartRequested_ = true;
    SetRestarted(true);
}

int CMainSystem::Run()
{
    for (;;) {
        common::CInterfacePtr<IVM> vm = vm_;
        if (!vm) {
            Terminate();
            return 0;
        }
        // Marks the span in which HasProgramEnded may report an end; before and after it the
        // window is told that no program has ended.
        running_ = true;
        vm->Run();
        running_ = false;
        // This reference has to go before ReleaseVM, or the machine would survive it and still be
        // there when the next one is created.
        vm.Reset();
        callbacks_.Clear();
        debugPlugins_.SaveOpenTools();
        mainWindow_->SaveDebugPluginState();
        ReleaseVM();
        if (!restartRequested_) {
            break;
        }
        mainWindow_->PrepareRestart();
        // Cleared before the new start, so that a request raised during that start is kept for the
        // next round.
        restartRequested_ = false;
        ReleaseComponents();
        // A restart that cannot start again is a failed start-up, not a normal end.
        if (!StartComponents(false)) {
            return kStartupFailedExitCode;
        }
    }
    // Read before Terminate closes the window.
    const int exitCode = mainWindow_->GetExitCode();
    Terminate();
    return exitCode;
}

// The window asks this through the query set in Init. On false `exitCode` is left untouched.
bool CMainSystem::HasProgramEnded(int& exitCode)
{
    if (!running_ || machine_ == nullptr || machine_->IsExecuting()) {
        return false;
    }
    // A program stopped after an error report (returning from main is reported
    // too) ends the run as a failure; any other stop ends it normally.
    exitCode = machine_->GetLastErrorText().empty() ? 0 : kProgramErrorExitCode;
    return true;
}

// Also called when start-up fails half-way, so the window may be missing. The view goes before the
// messages are pumped for the last time, the debug plug-ins before the components, and the
// graphics engine ends after the components have been released.
void CMainSystem::Terminate()
{
    if (mainWindow_) {
        mainWindow_->ReleaseView();
        // A window still open closes now, through its own shut-down.
        if (mainWindow_->PumpMessages()) {
            if (auto* shutdown = static_cast<IShutdown*>(mainWindow_->GetInterface(IID_IShutdown))) {
                shutdown->Shutdown();
            }
        }
        // Pumps until the window reports that it has closed; the body is empty because the call
        // does the work.
        while (mainWindow_->PumpMessages()) {
        }
    }
    debugPlugins_.UnloadAll();
    ReleaseComponents();
    if (mainWindow_) {
        mainWindow_->EndGraphEngine();
    }
    thread::RestoreTimerResolution();
}

void* CMainSystem::GetInterface(const common::InterfaceId& id)
{
    // The window's answer wins over the ones below, so an interface it offers hides this object's
    // own.
    if (mainWindow_) {
        if (void* answer = mainWindow_->GetInterface(id)) {
            return answer;
        }
    }
    if (id == IID_IMainWindow) {
        return mainWindow_.Get();
    }
    // Each object is cast to the requested interface before it becomes a void pointer. Callers
    // cast straight back, and in a class with several bases, such as the debug file, the addresses
    // can differ.
    if (id == IID_ITimer) {
        return static_cast<ITimer*>(&timer_);
    }
    if (id == IID_IRyn0Ini || id == IID_IRyn0Ini2) {
        return static_cast<IRyn0Ini2*>(&startIni_);
    }
    if (id == IID_ISetCallback) {
        return static_cast<ISetCallback*>(&callbacks_);
    }
    if (id == IID_IGameVersion) {
        return static_cast<IGameVersion*>(&gameVersion_);
    }
    if (id == IID_IRynxPath) {
        return static_cast<IRynxPath*>(&paths_);
    }
    if (id == IID_IVM) {
        return vm_.Get();
    }
    if (id == IID_IIDEWnd) {
        return static_cast<IIDEWnd*>(&ideWindow_);
    }
    if (id == IID_IDebugMode) {
        return static_cast<IDebugMode*>(&debugFile_);
    }
    if (id == IID_IMainEXReaderList) {
        return MainEXFile::GetReaderList().Detach();
    }
    // A player's installation has no debug information: readers then get none
    // and skip what needs it instead of failing on an empty file.
    if (id == IID_IDebugFile) {
        return debugFile_.IsDebugMode() ? static_cast<IDebugFile*>(&debugFile_) : nullptr;
    }
    if (id == IID_IDebugFunctionTable) {
        return debugFile_.GetFunctionTable();
    }
    if (id == IID_ISystemVariable) {
        return static_cast<ISystemVariable*>(&systemVariables_);
    }
    return nullptr;
}

// Stops at the first failure without undoing the steps before it.
bool CMainSystem::InitSubsystems()
{
    auto* debugMode = static_cast<IDebugMode*>(GetInterface(IID_IDebugMode));
    const bool development = debugMode != nullptr && debugMode->IsDebugMode();

    MainEXFile::SLoadSettings exSettings;
    exSettings.baseFolder = common::RemoveTrailingSeparator(filesystem::GetBaseFolder());
    exSettings.codeName = startIni_.GetCodeName();
    exSettings.developmentMode = development;
    // The definitions must be loaded before the save-file prefix is read from them further down.
    if (!MainEXFile::Load(exSettings)) {
        return usernotice::Error(kEXFileFailed);
    }
    if (!tamber::InitSoundEngine()) {
        return usernotice::Error(kSoundFailed);
    }
    {
        auto archive =
            qpafactory::OpenArchive(kPictureArchiveNumber, startIni_.GetCodeName(), kPictureArchiveSuffix);
        if (!cgmanager::InitCGManager(archive, development)) {
            return usernotice::Error(kCGManagerFailed);
        }
    }
    if (!textsurface::InitTextSurfaces()) {
        return usernotice::Error(kTextSurfaceFailed);
    }
    if (!vosket::InitSpriteEngine(ProvidedSpriteEngineHost())) {
        return usernotice::Error(kSpriteEngineFailed);
    }
    // The message count comes from the loaded program, so the read-skip store cannot be set up
    // without a machine. This failure returns without a notice of its own.
    IVMGameMsg* gameMsg = vm_ ? static_cast<IVMGameMsg*>(vm_->GetInterface(&IID_IVMGameMsg)) : nullptr;
    if (gameMsg == nullptr) {
        return false;
    }
    const std::string prefix = MainEXFile::GetString(kSaveFilePrefixKey, "", MainEXFile::kMainReaderNumber);
    if (!vmlib::InitReadSkipStore(gameMsg->GetMessageCount(), prefix)) {
        return usernotice::Error(kReadSkipFailed);
    }
    // Both generators start from the clock, so runs do not repeat the same random sequence.
    math::ReseedMSequenceFromClock();
    math::ReseedMTFromClock();
    if (!partsengine::InitGUIEngine()) {
        return usernotice::Error(kPartsEngineFailed);
    }
    if (!advengine::InitADVEngine()) {
        return usernotice::Error(kADVEngineFailed);
    }
    return true;
}

}  // namespace mainsystem
