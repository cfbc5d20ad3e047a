// The parts and sound viewers from end to end: an assembled program in
// development mode makes three parts through "PartsEngine" and plays a sound
// through "TamberSoundEngine", frame after frame, while dpclient's viewer
// commands talk to the engine's plug-ins over the private socket.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/file.h"
#include "base/file_image.h"
#include "base/user_notice.h"
#include "debugtools/debug_plugin_host.h"
#include "debugtools/dp_sound.h"
#include "debugtools/tool_hub.h"
#include "dpclient/viewer_session.h"
#include "parts/core/draw_transform.h"
#include "parts/core/gui_engine.h"
#include "parts/core/parts_save_data.h"
#include "parts/core/projection.h"
#include "parts/library/partsengine_library.h"
#include "platform/audio/audio_device.h"
#include "qcfasm/assembler.h"
#include "qcfasm/program_writer.h"
#include "sound/tamber_sound_engine_library.h"
#include "sound_engine_fixture.h"
#include "sound_writers.h"
#include "support/recording_parts_sprites.h"
#include "support/vm_test_host.h"
#include "vm/engine_callbacks.h"
#include "vm/hll_binder.h"
#include "vm/script_value.h"
#include "vm/tessel_vm.h"
#include "vm/vm.h"
#include "vmlib/state/system_library.h"

namespace {

// The setup calls name parts 1, 2 and 3 and start sound 1; each Pop drops a result the program
// does not use. The loop then updates the parts and calls Frame, and goes round again until Frame
// returns 0, which lets main return.
constexpr char kMain[] = R"qasm(
.library Test
    .function bool Frame()
.end
.function void main()
    Push 1
    Push 100
    IntToFloat
    Push 50
    IntToFloat
    CallHll PartsEngine, SetPos, 0
    Push 2
    Push 200
    IntToFloat
    Push 60
    IntToFloat
    CallHll PartsEngine, SetPos, 0
    Push 3
    Push 7
    CallHll PartsEngine, SetZ, 0
    Push 1
    NewString "bgm"
    NewString ""
    Push 0
    CallHll TamberSoundEngine, LoadSound, 0
    Pop
    Push 1
    CallHll TamberSoundEngine, Play, 0
    Pop
frame:
    Push 16
    Push 16
    Push 0
    Push 1
    IntToFloat
    Push 1
    IntToFloat
    CallHll PartsEngine, Update, 0
    CallHll Test, Frame, 0
    JumpIfNotZero frame
    Return
.end
)qasm";

// What the program's frames see; the dispatcher is a plain function.
struct SFrames {
    // Atomic because the tool thread sets it while the program's thread polls it. That thread
    // touches none of the other fields, so they can be plain.
    std::atomic<bool> toolDone{false};
    int framesAfterTool = 0;
    int frames = 0;
    bool watcherGone = false;
    // Ends the frame loop, and the wait after it, even if the tool never finishes.
    std::chrono::steady_clock::time_point deadline;
};
SFrames g_frames;

// Runs once per program frame and is where the tool's requests get served while the program runs:
// without the Wait and Pump here the viewer commands would get no answer. Its result decides
// whether the program goes on.
ryn3vm::ScriptValue* TestDispatch(ryn3vm::ScriptValue* result, int, std::vector<ryn3vm::ScriptArgument>*)
{
    dptransport::CToolHub& hub = dptransport::ProcessToolHub();
    hub.Wait(2);
    hub.Pump();
    ++g_frames.frames;
    bool more = std::chrono::steady_clock::now() < g_frames.deadline;
    if (g_frames.toolDone) {
        partsengine::CGUIEngine* engine = partsengine::GetGUIEngine();
        // Looked at only once the tool is done, since until then the viewer may still be switching
        // the scene text on. The frame count starts when the watcher is gone; the tenth such frame
        // returns 0 and ends the program.
        g_frames.watcherGone = engine != nullptr && engine->GetWatcher() == nullptr;
        // A few frames after the viewer has gone, to see that nothing waits for it.
        more = more && (!g_frames.watcherGone || ++g_frames.framesAfterTool < 10);
    }
    result->type = ryn3vm::typecode::kBool;
    result->value = more ? 1 : 0;
    return result;
}

// A file that cannot be opened gives an empty vector, so check the size before indexing.
std::vector<std::uint8_t> ReadHostFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The search resumes one character after each match, so overlapping matches count too: "aa" is
// found twice in "aaa".
std::size_t Count(const std::string& text, const std::string& what)
{
    std::size_t count = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
        ++count;
    }
    return count;
}

class ViewersEndToEnd : public testing::Test {
protected:
    // Goes from the parts engine and the sound archive to the assembled program, the machine and
    // last the tool link with its plug-ins. A failed assertion in here skips the test body, but
    // TearDown still runs.
    void SetUp() override
    {
        partsengine::SetPartsScreenSize(1280, 720);
        partsengine::CreateDefaultProjection(1280, 720);
        partsengine::SetGUIEngine(std::make_unique<partsengine::CGUIEngine>());
        game_.clock.realTime = true;
        // 441000 samples at 44100 a second make ten seconds, which the test later expects as
        // length=10000.
        game_.WriteArchive(
            "Sound.qpa",
            {{"bgm.wav", soundtest::WaveFile(
                             2, 44100, 16, soundtest::Bytes(soundtest::Sine(440, 44100, 2, 441000, 8000)))}});
        ASSERT_TRUE(game_.StartEngine(platform::audio::CAudioDevice::Open(), true));

        // The two libraries supply their own declarations, placed ahead of the program that calls
        // them by name; Test is declared in the program text itself.
        const std::string program = partsengine::PartsEngineLibrary().AssemblerBlock() +
                                    tamber::TamberSoundEngineLibrary().AssemblerBlock() + kMain;
        qcfasm::CAssembler assembler;
        qcfasm::CProgramWriter writer;
        ASSERT_TRUE(assembler.Assemble(".gameversion 100\n.callbacks\n" + program, "viewers.qasm", writer));
        // The host names the program by its path, so the image has to be on disk there before
        // Init.
        const std::vector<std::uint8_t> code = writer.Build();
        machineHost_.baseFolder = game_.EnginePath("") + "\\";
        machineHost_.saveRoot = game_.EnginePath("save") + "\\";
        machineHost_.codeName = game_.EnginePath("code.qcf");
        machineHost_.debugMode = true;
        // main and the three functions every program has.
        machineHost_.debugFunctionCount = 4;
        ASSERT_TRUE(filesystem::WriteFileFromMemory(machineHost_.codeName, code.data(),
                                                    static_cast<std::int32_t>(code.size())));
        // Every program names "system"; this one calls nothing of it.
        hllbinder::RegisterDispatcher("system", &ryn3vm::SystemDispatch);
        hllbinder::RegisterDispatcher("PartsEngine", &partsengine::PartsEngineDispatch);
        hllbinder::RegisterDispatcher("TamberSoundEngine", &tamber::TamberSoundEngineDispatch);
        hllbinder::RegisterDispatcher("Test", &TestDispatch);
        ryn3vm::CreateVM(0);
        vm_ = ryn3vm::GetCurrentMachine();
        vm_->SetLibraryBinder(ryn3vm::BindLibraries);
        // The machine reports the end of main like an error.
        vm_->SetErrorPresenter([this](usernotice::CVMErrorDialog& dialog, std::vector<std::string>&) {
            // Kept so that the frame count assertion can say why the program stopped early.
            lastReport_ = dialog.GetReportText();
            return 0;
        });
        ASSERT_TRUE(vm_->Init(&machineHost_, &machineHost_));

        // Asks for a path inside the folder, then cuts the two characters "/x" to get the folder
        // itself. Mode 0700 leaves it open to its owner alone.
        socketFolder_ = game_.Host("sockets/x");
        socketFolder_.resize(socketFolder_.size() - 2);
        ASSERT_EQ(chmod(socketFolder_.c_str(), 0700), 0);
        ASSERT_TRUE(dptransport::ProcessToolHub().Open(socketFolder_));
        // Drops the sender and passes the message to the plug-ins. The lambda holds this fixture
        // while the hub belongs to the process, so TearDown has to clear it.
        dptransport::ProcessToolHub().SetReceiver(
            [this](std::uint64_t, std::uint32_t message, std::uint32_t wParam, std::int32_t lParam) {
                host_.ForwardMessage(1, message, wParam, lParam);
            });
        ASSERT_TRUE(host_.Load("DPParts", 1, 2));
        ASSERT_TRUE(host_.Load("DPSound", 1, 2));
    }

    // The plug-ins go first, while the hub and both engines are still there. The receiver is
    // cleared before the fixture it points to is destroyed, and the machine is reset before the
    // dispatchers its program calls are unregistered.
    void TearDown() override
    {
        host_.UnloadAll();
        dptransport::ProcessToolHub().SetReceiver({});
        dptransport::ProcessToolHub().Close();
        ryn3vm::GetVMHolder().Reset();
        hllbinder::UnregisterDispatcher("Test");
        hllbinder::UnregisterDispatcher("TamberSoundEngine");
        hllbinder::UnregisterDispatcher("PartsEngine");
        hllbinder::UnregisterDispatcher("system");
        partsengine::SetGUIEngine(nullptr);
        partsengine::SetPartsScreenSize(0, 0);
    }

    // Declared first, so it is in place before the other members are built and outlives them.
    partstest::CRecordingPartsScope sprites_;
    soundtest::CSoundGame game_;
    vmtest::CVMTestHost machineHost_;
    // Borrowed: the fixture never deletes it, and it must not be used after TearDown resets the
    // holder.
    ryn3vm::CTesselVM* vm_ = nullptr;
    mainwindow::CDebugPluginHost host_;
    std::string socketFolder_;
    std::string lastReport_;
};

TEST_F(ViewersEndToEnd, DpclientSeesTheTreeTheSceneTextOnePartAndTheChannels)
{
    const std::string tree = game_.Host("out/tree.bin");
    const std::string part = game_.Host("out/part.bin");
    std::ostringstream out;
    std::mutex outLock;
    // The state is global, so each run starts it afresh, field by field because an atomic member
    // rules out assigning the whole struct. This must come before the thread starts.
    g_frames.toolDone = false;
    g_frames.framesAfterTool = 0;
    g_frames.frames = 0;
    g_frames.watcherGone = false;
    g_frames.deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // The commands need a thread of their own: they wait for answers that this thread gives from
    // inside Run. The sleeps between them let frames pass so that scene text can arrive.
    std::thread tool([&] {
        dpclient::CViewerSession viewers(out, outLock, dptransport::ProcessToolHub().GetPath());
        for (const std::string& line : std::vector<std::string>{
                 "parts tree " + tree, std::string("parts text on"), std::string("sleep 300"),
                 std::string("parts option on"), std::string("sleep 100"), "parts part 2 " + part,
                 std::string("sound")}) {
            viewers.Execute(line);
        }
        // Closed before toolDone is set, because the frames take that flag as leave to check that
        // the watcher has gone.
        viewers.Close();
        g_frames.toolDone = true;
    });
    vm_->Run();
    const int frames = g_frames.frames;
    // Should the program stop early, the link still answers, so the tool ends.
    while (!g_frames.toolDone && std::chrono::steady_clock::now() < g_frames.deadline) {
        dptransport::ProcessToolHub().Wait(10);
        dptransport::ProcessToolHub().Pump();
    }
    // Joined before the first assertion, since an early return with the thread still joinable
    // would terminate the process.
    tool.join();
    ASSERT_GT(frames, 10) << "the program ran its frames: " << lastReport_;

    const std::string said = [&] {
        std::lock_guard guard(outLock);
        return out.str();
    }();
    EXPECT_TRUE(g_frames.watcherGone) << "closing the viewer stops the scene text";
    EXPECT_GE(g_frames.framesAfterTool, 9) << "the frames go on without the viewer";

    const std::vector<std::uint8_t> treeImage = ReadHostFile(tree);
    ASSERT_GE(treeImage.size(), 4u) << said;
    // The image opens with 45 as a little-endian 32-bit number, so the next three bytes are zero;
    // or-ing them checks all three at once.
    EXPECT_EQ(treeImage[0], 45);
    EXPECT_EQ(treeImage[1] | treeImage[2] | treeImage[3], 0);
    // Writes the tree again from the live engine, to compare with what the tool saved while the
    // program ran.
    fileimage::CFileImageMaker now;
    ASSERT_TRUE(partsengine::WritePartsTreeForViewer(*partsengine::GetGUIEngine(), now));
    EXPECT_EQ(treeImage, now.bytes) << "the parts stayed as the program made them";

    // Two or more, to show that the text keeps coming and is not sent just once.
    EXPECT_GE(Count(said, "scene text:"), 2u) << said;
    EXPECT_EQ(ReadHostFile(part),
              (std::vector<std::uint8_t>{45, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}))
        << "three states, none of whose stand-in sprites shows a surface";

    // The expected groups are worked out from the live engine and not written down as numbers. A
    // chain of 3 and 1, say, becomes "3,1", the form the tool prints.
    tamber::CTamberSoundEngine& engine = *tamber::GetSoundEngine();
    std::vector<std::int32_t> chain;
    const std::int32_t top =
        dpsound::FindGroupChain(engine.Channels()->GetGroup(1), chain, &engine.GroupTree());
    std::string chainText;
    for (std::int32_t group : chain) {
        chainText += (chainText.empty() ? "" : ",") + std::to_string(group);
    }
    EXPECT_NE(
        said.find("1 channels\nsingle=1 number=1 name=\"bgm\" top=" + std::to_string(top) + " playing=1"),
        std::string::npos)
        << said;
    EXPECT_NE(said.find("length=10000 chain=" + chainText + "\n"), std::string::npos) << said;
}

}  // namespace
