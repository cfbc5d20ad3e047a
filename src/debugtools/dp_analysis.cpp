/*
 * Links the running machine to an external analyser tool. Tool messages reach OnMessage through
 * the hub, are answered from the model, the controller and the break points, and go back as
 * payloads to the linked tool. One tool holds the link at a time: a newcomer's hello takes it
 * over, and the one it displaces waits in a list until the link is free again. Initialize must
 * come before Start, and after Stop it is needed again. The plug-in itself is one process-wide
 * object behind a lock at the end.
 */
#include "debugtools/dp_analysis.h"

#include <algorithm>
#include <mutex>

#include "base/debug_output.h"
#include "base/file.h"
#include "base/file_image.h"
#include "data/debug_file_interface.h"
#include "debugtools/debugtools_components.h"
#include "debugtools/tool_messages.h"
#include "vm/vm.h"
#include "vm/vm_debug.h"

namespace dpanalysis {

CDPAnalysis::CDPAnalysis(std::uint64_t mainWindow, std::uint64_t instance)
    : CDPAnalysis(mainWindow, instance, SLinks{})
{
}

CDPAnalysis::CDPAnalysis(std::uint64_t mainWindow, std::uint64_t instance, SLinks links)
    : m_mainWindow(mainWindow), m_instance(instance), m_links(std::move(links))
{
    // A link the caller leaves empty gets the engine's own default, so one can be replaced without
    // supplying the rest.
    if (!m_links.lookup) {
        m_links.lookup = [](const common::InterfaceId& id) { return common::QueryProvidedInterface(id); };
    }
    if (!m_links.machine) {
        m_links.machine = [] { return ryn3vm::GetVMHolder().Get(); };
    }
    if (m_links.hub == nullptr) {
        m_links.hub = &dptransport::ProcessToolHub();
    }
    if (!m_links.startProgram) {
        m_links.startProgram = dptransport::StartToolProgram;
    }
    if (!m_links.processRuns) {
        m_links.processRuns = dptransport::ToolProcessRuns;
    }
    if (!m_links.openSource) {
        m_links.openSource = [this](const std::string& fileName, int line) {
            SendToAuthoring(fileName, line);
        };
    }
    if (!m_links.wait) {
        // Copied only after the default hub has been filled in above; captured earlier, the
        // pointer could still be null.
        dptransport::CToolHub* hub = m_links.hub;
        m_links.wait = [hub](int milliseconds) { hub->Wait(milliseconds); };
    }
    dptransport::CToolLaunch::SLinks launch;
    launch.start = [this]() -> std::uint32_t {
        // A tool that does not start is reported, but the link stays: a debugger the
        // developer starts by hand on the socket is still taken when it says hello.
        const std::string program = FindToolProgram();
        dptransport::CToolHub& toolHub = *m_links.hub;
        // The hub must be open before the program starts, because its path is handed over as the
        // argument the tool connects with. A result of 0 means no process was started.
        if (program.empty() || !toolHub.Open()) {
            return 0;
        }
        return m_links.startProgram({program, toolHub.GetPath()});
    };
    launch.runs = m_links.processRuns;
    launch.bringToFront = [hub = m_links.hub](std::uint32_t processId) {
        return hub->BringProcessToFront(processId);
    };
    launch.processOf = [hub = m_links.hub](std::uint64_t tool) { return hub->GetProcessId(tool); };
    // Built last, since the callbacks copy links that must have their final values by now.
    m_launch = std::make_unique<dptransport::CToolLaunch>(kToolProgram, std::move(launch));
}

CDPAnalysis::~CDPAnalysis()
{
    // Covers a plug-in released without Stop: the machine must not keep a hook into a controller
    // that is about to be destroyed.
    if (m_controller) {
        m_controller->Disconnect();
    }
}

void* CDPAnalysis::Lookup(const common::InterfaceId& id) const
{
    return m_links.lookup ? m_links.lookup(id) : nullptr;
}

bool CDPAnalysis::Initialize()
{
    m_debugFile = static_cast<IDebugFile*>(Lookup(IID_IDebugFile));
    // Without the debug file no position or source can be resolved. The false return also ends the
    // host's LoadAll, so the plug-ins after this one are not loaded.
    if (m_debugFile == nullptr) {
        return false;
    }
    // On a repeated Initialize the old controller is unhooked before the new one replaces it.
    if (m_controller) {
        m_controller->Disconnect();
    }
    m_controller = std::make_unique<CController>(m_debugFile);
    m_breakPointFile = std::make_unique<CBreakPointFile>(filesystem::GetBaseFolder());
    m_model = std::make_unique<CModel>(m_debugFile);
    // A machine that is not the engine's own offers no debugger interfaces: the
    // debugger then stays inert instead of keeping the other tools from loading.
    m_model->Connect(m_links.machine());
    // Opens Start and the tool messages in OnMessage, which do nothing while this is false. Stop
    // clears it.
    m_link = true;
    m_tool = 0;
    m_toolProcess = 0;
    m_displaced.clear();
    // A page of -1 means that no Locate request is waiting for a tool.
    m_pendingPage = -1;
    m_pendingSlot = -1;
    return true;
}

std::string CDPAnalysis::FindToolProgram() const
{
    return dptransport::FindToolPath(kToolProgram);
}

bool CDPAnalysis::Start()
{
    // The cases below run from the tool that needs least to the one that needs most: a displaced
    // tool gets the link offered back, a linked one comes forward, one still coming up is left to
    // finish, and only then is a new process started.
    if (!m_link) {
        return false;
    }
    // The tool's close message undoes this with LeaveChecking. The debug pointer is null when the
    // machine offers no debugger interface.
    if (m_controller != nullptr && m_controller->GetContext().debug != nullptr) {
        m_controller->GetContext().debug->EnterChecking();
    }
    dptransport::CToolHub& hub = *m_links.hub;
    // The developer asks for the window another debugger took the link from:
    // it takes the link back and comes to the front.
    if (m_startedTool != 0 &&
        std::find(m_displaced.begin(), m_displaced.end(), m_startedTool) != m_displaced.end() &&
        OfferLink(m_startedTool)) {
        hub.BringToFront(m_startedTool);
        return true;
    }
    if (IsRunning()) {
        hub.BringToFront(m_tool);
        return true;
    }
    // The one started before and still coming up is brought to the front instead.
    if (m_launch->ComingUp() != 0) {
        return m_launch->Start();
    }
    if (!m_launch->Start()) {
        return false;
    }
    // Kept so that TakeLink can tell the tool of this process from one started by hand. Its handle
    // is unknown until the hello, hence the 0 below.
    m_startedProcess = m_launch->GetProcess();
    m_startedTool = 0;
    // The tool's hello arrives through the pump like any message; a tool that is
    // slower than the search is still taken whenever its hello comes, so a
    // started tool is a successful start whether or not it has linked yet.
    for (int round = 0; round < kToolSearchRounds && m_tool == 0; ++round) {
        // The caller is held for at most kToolSearchRounds waits of kToolSearchRoundMs. Pump
        // delivers the hello to OnMessage, where TakeLink sets m_tool and so ends the loop early.
        m_links.wait(kToolSearchRoundMs);
        hub.Pump();
    }
    return true;
}

bool CDPAnalysis::Stop()
{
    // A second Stop skips the closing of tools, while the steps after this block can be repeated
    // without effect.
    if (m_link) {
        if (m_tool != 0) {
            m_links.hub->Send(m_tool, message::kClose, 0, 0);
            m_tool = 0;
            m_toolProcess = 0;
        }
        // The tools waiting for the link close with it.
        for (std::uint64_t tool : m_displaced) {
            if (m_links.hub->IsConnected(tool)) {
                m_links.hub->Send(tool, message::kClose, 0, 0);
            }
        }
        m_displaced.clear();
        m_startedProcess = 0;
        m_startedTool = 0;
        m_launch->Forget();
        // From here on messages from tools are ignored, so a late hello cannot take the link
        // again.
        m_link = false;
    }
    if (m_controller) {
        // The machine may go after this; the hook must not outlive it.
        m_controller->Disconnect();
    }
    // The controller object stays but the model goes, which is why other methods test the two
    // separately.
    m_model.reset();
    return true;
}

void CDPAnalysis::Forget(std::uint64_t tool)
{
    std::erase(m_displaced, tool);
}

// Only announces that the link is free; m_tool changes when the tool answers with a hello. A tool
// that cannot be reached is dropped from the waiting list.
bool CDPAnalysis::OfferLink(std::uint64_t tool)
{
    if (!m_links.hub->Post(tool, dptransport::kLinkFree, 0, 0)) {
        Forget(tool);
        return false;
    }
    return true;
}

void CDPAnalysis::OfferLinkBack()
{
    // Asks the tool displaced last first. With 5 and 8 waiting, 8 is asked; if that fails,
    // OfferLink erases it and 5 is next, so the loop always ends. A tool that was reached stays
    // listed until TakeLink removes it.
    while (!m_displaced.empty() && m_tool == 0) {
        if (OfferLink(m_displaced.back())) {
            return;
        }
    }
}

void CDPAnalysis::TakeLink(std::uint64_t tool)
{
    // A repeated hello from the linked tool must not displace the tool by itself.
    if (tool == m_tool) {
        return;
    }
    // Saved before m_tool is overwritten. If tool 5 is linked and 8 says hello, 8 gets the link
    // and 5 joins the list; a new hello from 5 takes 5 off the list and puts 8 on it, so the
    // linked tool is never also waiting.
    const std::uint64_t previous = m_tool;
    Forget(tool);
    m_tool = tool;
    m_toolProcess = m_links.hub->GetProcessId(tool);
    m_launch->Linked(tool);
    // Matches the first tool that links from the process Start launched. Start later looks for
    // this handle in the waiting list.
    if (m_startedTool == 0 && m_startedProcess != 0 && m_toolProcess == m_startedProcess) {
        m_startedTool = tool;
    }
    if (previous != 0 && m_links.hub->IsConnected(previous)) {
        // Its window would go on showing a link it no longer has.
        const std::vector<std::uint8_t> reason(std::begin(kLinkTakenReason), std::end(kLinkTakenReason) - 1);
        // Only a tool that received the notice is listed, as the others could not be offered the
        // link later either.
        if (m_links.hub->Post(previous, dptransport::kLinkTaken, 0, 0, &reason)) {
            m_displaced.push_back(previous);
        }
    }
    Connect();
}

void CDPAnalysis::Connect()
{
    // After Stop there is no model, so the machine is not hooked again.
    if (m_controller == nullptr || m_model == nullptr) {
        return;
    }
    // The break points are loaded before the controller hooks the machine, so that tracing begins
    // with the current set.
    ReloadBreakPoints(m_controller->GetBreakPoints(), *m_breakPointFile, *m_debugFile);
    // Asked for again at each link instead of being kept, so the tool gets the machine that is
    // current now.
    IVM* vm = m_links.machine();
    m_model->Connect(vm);
    m_controller->Connect(vm);
}

void CDPAnalysis::RefreshPosition()
{
    if (m_model) {
        m_model->RebuildFrames();
    }
}

bool CDPAnalysis::Reply(std::uint32_t message, const char* mapping, const std::vector<std::uint8_t>& payload,
                        std::uint32_t wParam, std::int32_t lParam)
{
    // False when no tool is linked or the send fails. The page view relies on this to know whether
    // its answer went out.
    return m_tool != 0 && m_links.hub->Send(m_tool, message, wParam, lParam, mapping, &payload);
}

void CDPAnalysis::SendPosition()
{
    if (m_model == nullptr || m_debugFile == nullptr || m_controller == nullptr) {
        return;
    }
    // A held machine has already read the next opcode; the trace knows where it starts.
    IVMDebug* debug = m_controller->GetContext().debug;
    int position = m_controller->GetPosition();
    // A negative position means the controller has none from its trace; the machine's own is the
    // fallback.
    if (position < 0 && debug != nullptr) {
        position = debug->GetPosition();
    }
    std::int32_t file = -1;
    std::int32_t line = -1;
    // Code without a known source line sends nothing, so the tool keeps the position it showed
    // before.
    if (position < 0 || !m_debugFile->FindPosition(file, line, static_cast<std::uint32_t>(position))) {
        return;
    }
    Payload payload;
    if (BuildFrames(*m_model, payload)) {
        Reply(message::kFrames, kReplyMapping, payload, static_cast<std::uint32_t>(file), line);
    }
}

void CDPAnalysis::SendRunningState()
{
    if (m_tool == 0) {
        return;
    }
    IVMDebug* debug = m_controller != nullptr ? m_controller->GetContext().debug : nullptr;
    // A machine without debugger interfaces cannot be held, so it is reported as running.
    const bool running = debug == nullptr || debug->IsRunning();
    m_links.hub->Send(m_tool, message::kRunningState, running ? 1 : 0, 0);
}

void CDPAnalysis::Locate(int page, int slot)
{
    // With no tool linked the request is kept until a page view has been answered. There is room
    // for one: a later request overwrites an earlier one.
    if (m_tool == 0) {
        m_pendingPage = page;
        m_pendingSlot = slot;
        return;
    }
    m_links.hub->BringToFront(m_tool);
    Payload payload;
    if (m_model != nullptr && BuildLocate(*m_model, page, slot, payload)) {
        Reply(message::kLocate, kVariableMapping, payload, static_cast<std::uint32_t>(page), slot);
    }
}

void CDPAnalysis::OpenSource(int file, int line)
{
    // The sign is tested before the cast to unsigned. With three files, the numbers 0 to 2 pass
    // and 3 is ignored.
    if (m_debugFile == nullptr || !m_links.openSource || file < 0 ||
        static_cast<std::uint32_t>(file) >= m_debugFile->GetFileCount()) {
        return;
    }
    const char* name = m_debugFile->GetFileName(file);
    if (name == nullptr || *name == '\0') {
        return;
    }
    m_links.openSource(name, line);
}

void CDPAnalysis::SendToAuthoring(const std::string& fileName, int line)
{
    // The handle is 0 until the authoring tool has said hello and again after it closes; requests
    // in between are dropped.
    if (m_authoring == 0) {
        return;
    }
    std::vector<std::uint8_t> block(fileName.begin(), fileName.end());
    // The name travels with its closing zero: "a.c" makes a block of four bytes.
    block.push_back(0);
    m_links.hub->Send(m_authoring, message::kAuthoringOpenSource, static_cast<std::uint32_t>(line), 0,
                      kOpenSourceMapping, &block);
}

void CDPAnalysis::OnMessage(std::uint64_t, std::uint32_t message, std::uint32_t wParam, std::int32_t lParam)
{
    // The authoring tool's hello and close come before the m_link test, so its handle stays right
    // even while the analyser is stopped.
    if (message == message::kAuthoringHello) {
        // Going through the unsigned 32-bit type prevents sign extension: an lParam of -2 becomes
        // 0xFFFFFFFE, not a 64-bit value with its upper half set.
        m_authoring = static_cast<std::uint64_t>(static_cast<std::uint32_t>(lParam));
        return;
    }
    if (message == message::kAuthoringClose) {
        m_authoring = 0;
        return;
    }
    // The range test needs the tool's message numbers to lie between kHello and kReferences; one
    // added outside them would never get past here.
    if (!m_link || message < message::kHello || message > message::kReferences) {
        return;
    }
    // Done before any request is handled, so the answers below are built from the machine's
    // present frames.
    RefreshPosition();
    // The tool the message came from; 0 when it came from no tool's connection
    // (it is then taken as the linked tool's).
    const std::uint64_t sender = m_links.hub->GetSender();
    const bool fromOther = sender != 0 && sender != m_tool;
    if (fromOther && message == message::kClose) {
        // A tool that had no link goes: the linked one keeps it.
        Forget(sender);
        return;
    }
    // A tool without the link may say hello to take it, but its other requests are refused with
    // the reason.
    if (fromOther && message != message::kHello) {
        m_links.hub->RefuseCurrent(kLinkTakenReason);
        return;
    }
    // Holds whatever wParam carries: a page, a file, a frame or a command, depending on the
    // message. As a signed value 0xFFFFFFFF reads as -1.
    const auto page = static_cast<std::int32_t>(wParam);
    // This switch handles what can do without a linked tool; the second one, after the test for
    // tool, model and controller, builds answers.
    switch (message) {
        case message::kHello:
            TakeLink(static_cast<std::uint64_t>(static_cast<std::uint32_t>(lParam)));
            return;
        case message::kClose: {
            m_tool = 0;
            m_toolProcess = 0;
            IVMDebug* debug = m_controller != nullptr ? m_controller->GetContext().debug : nullptr;
            if (debug != nullptr) {
                // A held machine is let go first, since the tool that could have continued it is
                // leaving.
                if (!debug->IsRunning()) {
                    debug->Continue();
                }
                debug->LeaveChecking();
            }
            // Untraced until a tool links again: a breakpoint in a loop would
            // otherwise hold the game again at once, with nobody to let it go.
            if (m_controller != nullptr) {
                m_controller->Disconnect();
            }
            // Comes last because OfferLinkBack does nothing while m_tool is set, and a tool that
            // links again needs the old hook gone before Connect makes a new one.
            OfferLinkBack();
            return;
        }
        case message::kToggleBreakPoint:
            if (m_controller && m_debugFile != nullptr) {
                ToggleBreakPoint(m_controller->GetBreakPoints(), *m_breakPointFile, *m_debugFile, page,
                                 lParam);
            }
            return;
        case message::kSwitchBreakPoint:
            if (m_controller) {
                SwitchBreakPoint(m_controller->GetBreakPoints(), *m_breakPointFile, page, lParam);
            }
            return;
        case message::kOpenSource:
            OpenSource(page, lParam);
            return;
        case message::kSetValue: {
            Payload block;
            if (m_model != nullptr && m_links.hub->Receive(kReceiveMapping, block)) {
                ApplySetValue(*m_model, block);
            }
            return;
        }
        default:
            break;
    }
    if (m_tool == 0 || m_model == nullptr || m_controller == nullptr) {
        return;
    }
    Payload payload;
    switch (message) {
        case message::kProgramData:
            if (BuildProgramData(*m_debugFile, payload)) {
                Reply(message, kReplyMapping, payload, 0, 0);
            }
            break;
        case message::kBreakPoints:
            // Read again from the file before answering, so the tool's list and the controller's
            // set agree.
            ReloadBreakPoints(m_controller->GetBreakPoints(), *m_breakPointFile, *m_debugFile);
            BuildBreakPoints(m_controller->GetBreakPoints(), payload);
            Reply(message, kReplyMapping, payload, 0, 0);
            break;
        case message::kRunningState:
            SendRunningState();
            break;
        case message::kCommand:
            m_controller->Command(page);
            // The command may have moved the machine, so the frames rebuilt on entry are out of
            // date. The running state goes out even when no position can be resolved.
            RefreshPosition();
            SendPosition();
            SendRunningState();
            break;
        case message::kFrames:
            SendPosition();
            break;
        case message::kFrameVariables:
            if (BuildFrameVariables(*m_model, page, payload)) {
                Reply(message, kReplyMapping, payload, wParam, 0);
            }
            break;
        case message::kPageVariables:
            if (BuildPageVariables(*m_model, page, lParam, payload)) {
                Reply(message, kReplyMapping, payload, wParam, lParam);
            }
            break;
        case message::kPageTable:
            if (BuildPageTable(*m_model, payload)) {
                Reply(message, kVariableMapping, payload, 0, 0);
            }
            break;
        case message::kPageView: {
            int resolved = -1;
            // The page asked for may resolve to another, and the reply carries the resolved one. A
            // waiting Locate follows only when the view was sent, because the tool needs the page
            // before it can mark a slot in it.
            if (BuildPageImage(*m_model, page, lParam, resolved, payload) &&
                Reply(message, kVariableMapping, payload, static_cast<std::uint32_t>(resolved), -1) &&
                m_pendingPage != -1) {
                // Copied and cleared before the call: Locate stores the pair again if no tool is
                // linked, and clearing afterwards would wipe that.
                const int pendingPage = m_pendingPage;
                const int pendingSlot = m_pendingSlot;
                m_pendingPage = -1;
                m_pendingSlot = -1;
                Locate(pendingPage, pendingSlot);
            }
            break;
        }
        case message::kReferenceCheck: {
            bool agree = false;
            if (BuildReferenceCheck(*m_model, agree, payload)) {
                Reply(message, kVariableMapping, payload, agree ? 1 : 0, 0);
            }
            break;
        }
        case message::kValueLine:
        case message::kLocateVariable: {
            IDebugFileVarSource* source = m_debugFile->GetVarSource(page, static_cast<std::uint32_t>(lParam));
            CTokenResult value;
            if (source == nullptr) {
                break;
            }
            // Both messages evaluate the same variable reference. A value line is answered even if
            // the read fails, while locating needs a successful read and a page: a value on page 3
            // at index 7 leads to Locate(3, 7).
            const bool read = value.FromVarSource(*source, m_controller->GetContext());
            if (message == message::kValueLine) {
                fileimage::CFileImageMaker line;
                line.WriteString(value.FormatLine());
                Reply(message, kReplyMapping, line.bytes, wParam, lParam);
            } else if (read && value.page != -1) {
                Locate(value.page, value.index);
            }
            break;
        }
        case message::kReferences:
            if (BuildReferences(*m_model, page, payload)) {
                Reply(message, kVariableMapping, payload, wParam, 0);
            }
            break;
        default:
            break;
    }
}

namespace {

std::mutex& HolderLock()
{
    // A function-local static is built on first use, and the language makes that safe between
    // threads; the holder below works the same way but its contents need this lock.
    static std::mutex lock;
    return lock;
}

common::CInterfacePtr<CDPAnalysis>& Holder()
{
    static common::CInterfacePtr<CDPAnalysis> holder;
    return holder;
}

}  // namespace

CDPAnalysis* GetPlugin(std::uint64_t mainWindow, std::uint64_t instance)
{
    std::lock_guard guard(HolderLock());
    common::CInterfacePtr<CDPAnalysis>& holder = Holder();
    // The first call fixes the window and instance; later calls get the same object and their
    // arguments are ignored.
    if (!holder) {
        holder.Reset(new CDPAnalysis(mainWindow, instance));
    }
    CDPAnalysis* plugin = holder.Get();
    // This reference is the caller's. The holder keeps its own, so the caller's release does not
    // end the plug-in.
    plugin->AddRef();
    return plugin;
}

void StartAtOnce()
{
    common::CInterfacePtr<CDPAnalysis> plugin;
    {
        std::lock_guard guard(HolderLock());
        // Copied under the lock but started outside it: Start waits and pumps messages, and
        // holding the mutex that long would block GetPlugin and ReleasePlugin. The copy keeps the
        // object alive meanwhile.
        plugin = Holder();
    }
    if (plugin) {
        plugin->Start();
    }
}

void ReleasePlugin()
{
    std::lock_guard guard(HolderLock());
    // Gives up the holder's reference only; the object lives on while the host's slot or hook
    // still has one. If this was the last, the destructor runs under the lock and must not call
    // back into these functions.
    Holder().Reset();
}

}  // namespace dpanalysis

namespace debugplugin {

void ReleaseAnalyserController()
{
    dpanalysis::ReleasePlugin();
}

}  // namespace debugplugin
