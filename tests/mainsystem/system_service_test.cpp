/*
 * Drives the system service through its numbered script functions, against a real headless window
 * and a main system whose interfaces can be withheld one by one. The fixture publishes the main
 * system, then creates the surface factory, the graph and the service, and takes them down in
 * reverse. Window messages turn into entries of the service's event list, which the tests read
 * back as codes and texts. Other cases follow the screen capture into a script array, the system
 * variables, the facts about the machine, and the web opener with recording callbacks in place of
 * the desktop.
 */
#include "mainsystem/system_service.h"
#include "base/sjis_literal.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "../vmlib/library_fixture.h"
#include "base/file.h"
#include "graphics/graph_engine_interface.h"
#include "graphics/screen_capture.h"
#include "graphics/surface_factory.h"
#include "images/graph.h"
#include "mainsystem/component_supplier.h"
#include "mainsystem/game_version.h"
#include "mainsystem/ini_file.h"
#include "mainsystem/main_system.h"
#include "mainsystem/main_view.h"
#include "mainsystem/main_window.h"
#include "mainsystem/open_web.h"
#include "mainsystem/process_values.h"
#include "mainsystem/rynx_path.h"
#include "mainsystem/system_service_library.h"
#include "mainsystem/system_variable.h"
#include "platform/host_fs.h"
#include "platform/host_info.h"
#include "platform/local_clock.h"
#include "platform/window_messages.h"
#include "vm/array_page.h"
#include "window_fakes.h"

namespace {

using mainwindow::CMainWindow;
using systemservice::CApp;

// The main system's own answers around a real headless window; each can be
// withdrawn to see the service stay unconnected.
class ServiceMainSystem : public IMainSystem {
public:
    // Withheld ids are refused before anything else, so even an interface the real window offers
    // can be hidden. Next the window is asked, and only what it does not answer falls to the main
    // system's own objects.
    void* GetInterface(const common::InterfaceId& id) override
    {
        for (const common::InterfaceId& missing : withheld) {
            if (missing == id) {
                return nullptr;
            }
        }
        if (window != nullptr) {
            if (void* answer = window->GetInterface(id)) {
                return answer;
            }
            if (id == IID_IMainWindow) {
                return static_cast<IMainWindow*>(window);
            }
        }
        // Both ids receive the same IRyn0Ini2 pointer, so a caller that asks for IID_IRyn0Ini
        // works on the same ini object.
        if (id == IID_IRyn0Ini2 || id == IID_IRyn0Ini) {
            return static_cast<IRyn0Ini2*>(&ini);
        }
        if (id == IID_IDebugMode) {
            return static_cast<IDebugMode*>(&debugMode);
        }
        if (id == IID_IGameVersion) {
            return static_cast<IGameVersion*>(&version);
        }
        if (id == IID_IRynxPath) {
            return static_cast<IRynxPath*>(&paths);
        }
        if (id == IID_ISystemVariable) {
            return static_cast<ISystemVariable*>(&variables);
        }
        return nullptr;
    }
    const char* GetVersionString() override { return "1.00"; }
    void ClearCallbacks() override {}
    // Sets the same flag as SetRestarted, so a request shows up at once in IsRestarted, while
    // IsRestartRequested stays false.
    void RequestRestart() override { restarted = true; }
    bool IsRestartRequested() override { return false; }
    void SetRestarted(bool value) override { restarted = value; }
    bool IsRestarted() override { return restarted; }

    startup::CIniFile ini;
    mainsystemtest::FakeDebugMode debugMode;
    mainsystem::CGameVersion version;
    mainsystem::CRynxPath paths;
    mainsystem::CSystemVariable variables;
    CMainWindow* window = nullptr;
    std::vector<common::InterfaceId> withheld;
    bool restarted = false;
};

class SystemServiceTest : public vmlibtest::LibraryTest {
protected:
    void SetUp() override
    {
        LibraryTest::SetUp();
        mainSystem.ini.gameName = "テストゲーム"_sj;
        // Given without closing backslashes; function 30 later answers the game folder with one
        // added.
        mainSystem.paths.Set("C:\\Games\\Test", "C:\\Save");
        mainSystem.version.SetVersion(123);
        CMainWindow::SLinks links;
        // Stands in for the file dialog: it accepts at once with a fixed path, so the snapshot
        // commands run without a user. The events carry only the last part of that path,
        // "mine.qsv".
        links.fileDialog = [](const platform::FileDialogRequest&, platform::FileDialogAnswer& answer) {
            answer.path = "/tmp/snapshots/mine.qsv";
            return true;
        };
        window = new CMainWindow(0, mainsystem::WithEngineLinks(links));
        mainwindow::CMainView::SServices view;
        window->SetView(std::make_unique<mainwindow::CMainView>(view));
        // Set before Create, so that a request reaching the main system while the window is being
        // made can already be passed on to the window.
        mainSystem.window = window;
        ASSERT_TRUE(window->Create(&mainSystem));
        mainsystem::SetInterfaceProvider(&mainSystem);
        surfacefactory::CreateSurfaceFactory();
        graph::CreateGraph();
        systemservice::CreateSystemService();
    }
    void TearDown() override
    {
        // The capture source is set outside the fixture's objects, so it is emptied here;
        // otherwise a later test would still render through an earlier test's function.
        vosket::SetScreenCaptureSource({});
        systemservice::ReleaseSystemService();
        graph::ReleaseGraph();
        surfacefactory::ReleaseSurfaceFactory();
        mainsystem::SetInterfaceProvider(nullptr);
        // The window is given up through Release and not deleted, after the service, graph and
        // factory have gone and the provider no longer hands out the main system that points to
        // it.
        window->Release();
        LibraryTest::TearDown();
    }

    template <class... A>
    ryn3vm::ScriptValue Service(int function, A&&... arguments)
    {
        return Call(systemservice::SystemServiceDispatch, function, std::forward<A>(arguments)...);
    }
    // Builds a reference-to-int-array argument around an existing page. The added reference
    // belongs to the argument, so the test keeps its own and can inspect the page after the call.
    ryn3vm::ScriptArgument IntArray(int page)
    {
        ryn3vm::ScriptArgument argument;
        argument.descriptor =
            ryn3vm::CObjType(ryn3vm::typecode::kRefArray, -1, {ryn3vm::CObjType(ryn3vm::typecode::kInt)});
        table->AddRef(page);
        argument.page = page;
        return argument;
    }
    // A count of zero skips Alloc and leaves the page as it was created, with no elements
    // requested.
    int NewIntArray(int count)
    {
        const int page = table->CreateArrayPage(ryn3vm::CObjType(ryn3vm::typecode::kInt));
        if (count > 0) {
            EXPECT_TRUE(table->GetArrayPage(page)->Alloc(count));
        }
        return page;
    }
    // The program's reading of a sequence: a code, then a text where the
    // sequence has one.
    struct Entry {
        std::int32_t code;
        std::string text;
        bool operator==(const Entry&) const = default;
    };
    // Each flag chooses how the next entry is popped: true uses function 54 for a text, false uses
    // 53 for a code. The list must match the queue in length too, since function 52 has to report
    // nothing left. For a text the code 0 is filled in here, not read from the service.
    std::vector<Entry> Drain(const std::vector<bool>& isText)
    {
        std::vector<Entry> read;
        for (bool text : isText) {
            if (text) {
                const int page = NewString("unset");
                EXPECT_TRUE(BoolOf(Service(54, RefString(page))));
                read.push_back({0, TextOfPage(page)});
            } else {
                // A value no expected sequence contains, so a pop that reports success without
                // writing the code shows up in the comparison.
                Slot(0) = -1;
                EXPECT_TRUE(BoolOf(Service(53, RefInt(-1))));
                read.push_back({Slot(0), ""});
            }
        }
        EXPECT_FALSE(BoolOf(Service(52))) << "nothing left over";
        return read;
    }
    void PumpAll()
    {
        // A fixed number of rounds always ends, and still gives a message posted during the
        // handling of another one a later round to be handled in.
        for (int i = 0; i < 8; ++i) {
            window->PumpMessages();
        }
    }

    ServiceMainSystem mainSystem;
    CMainWindow* window = nullptr;
};

TEST_F(SystemServiceTest, ConnectsToTheHeadlessWindowAndForwardsToIt)
{
    ASSERT_TRUE(systemservice::GetSystemService()->Connect());
    EXPECT_EQ(IntOf(Service(0)), 123);
    EXPECT_EQ(TextOf(Service(1)), "テストゲーム"_sj);
    EXPECT_FALSE(BoolOf(Service(2)));
    EXPECT_EQ(IntOf(Service(7)), 1280);
    EXPECT_EQ(IntOf(Service(8)), 720);
    EXPECT_EQ(IntOf(Service(9)), 1280);
    EXPECT_EQ(IntOf(Service(10)), 720);
    EXPECT_EQ(FloatOf(Service(12)), 1.0f);
    EXPECT_EQ(TextOf(Service(30)), "C:\\Games\\Test\\");
    EXPECT_TRUE(BoolOf(Service(6)));
    EXPECT_TRUE(BoolOf(Service(5)));
    EXPECT_FALSE(BoolOf(Service(2)));
    Service(13, Int(640), Int(360));
    EXPECT_EQ(IntOf(Service(9)), 640);
    EXPECT_EQ(IntOf(Service(10)), 360);
    EXPECT_EQ(IntOf(Service(7)), 1280) << "the screen keeps the size it was made with";
    // Window settings go to the window and come back.
    EXPECT_TRUE(BoolOf(Service(26, Int(4), Int(0))));
    // The slot starts at 7, so finding 0 afterwards shows that the call wrote the value stored by
    // function 26.
    EXPECT_TRUE(BoolOf(Service(27, Int(4), RefInt(7))));
    EXPECT_EQ(Slot(0), 0);
    EXPECT_FALSE(BoolOf(Service(26, Int(5), Int(1)))) << "no such setting";
    EXPECT_EQ(TextOf(Service(55)), mainsystem::GetStartupText());
    EXPECT_EQ(mainsystem::GetStartupText().size(), 33u);
    EXPECT_EQ(Service(68).type, -1);
    EXPECT_EQ(IntOf(Service(46)), 0);
}

// The connection is all or nothing. Withholding just the web opener or releasing the graph also
// makes unrelated functions, such as the version number of function 0, fall back to their
// defaults.
TEST_F(SystemServiceTest, UnavailableServiceAnswersItsDefaults)
{
    struct Case {
        const char* why;
        std::function<void()> breakIt;
    };
    const std::vector<Case> cases = {
        {"no service", [] { systemservice::ReleaseSystemService(); }},
        {"no main system", [] { mainsystem::SetInterfaceProvider(nullptr); }},
        {"no web opener", [this] { mainSystem.withheld.push_back(IID_IOpenWeb); }},
        {"no graph", [] { graph::ReleaseGraph(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // Each pass first repairs what the previous one broke, so exactly one part is missing when
        // the checks run. The service is created last, after the provider and graph are back.
        mainSystem.withheld.clear();
        mainsystem::SetInterfaceProvider(&mainSystem);
        graph::CreateGraph();
        systemservice::CreateSystemService();
        // With the flag set, a false answer from function 33 further down must be the default and
        // not the main system's own value.
        mainSystem.restarted = true;
        c.breakIt();
        EXPECT_EQ(IntOf(Service(0)), 0);
        EXPECT_EQ(TextOf(Service(1)), "");
        for (int function : {2, 3, 4, 5, 6, 20, 51, 52, 57}) {
            EXPECT_FALSE(BoolOf(Service(function))) << function;
        }
        for (int function : {7, 8, 9, 10, 15, 16, 25, 37, 43}) {
            EXPECT_EQ(IntOf(Service(function)), 0) << function;
        }
        // These two defaults are neither zero nor false: function 12 answers 1.0 and function 23
        // answers true.
        EXPECT_EQ(FloatOf(Service(12)), 1.0f);
        EXPECT_TRUE(BoolOf(Service(23)));
        // Nothing was applied, so nothing may claim it was.
        EXPECT_FALSE(BoolOf(Service(24, Int(2))));
        EXPECT_FALSE(BoolOf(Service(26, Int(4), Int(0))));
        EXPECT_FALSE(BoolOf(Service(28, Int(0), Int(1))));
        // A failing call must leave its output as the script had it: 7 goes in and 7 is still
        // there. The same holds for the 9 and the 5 below, for the string "kept" and for the array
        // call that is refused.
        EXPECT_FALSE(BoolOf(Service(27, Int(4), RefInt(7))));
        EXPECT_EQ(Slot(0), 7);
        EXPECT_FALSE(BoolOf(Service(29, Int(0), RefInt(9))));
        EXPECT_EQ(Slot(0), 9);
        EXPECT_FALSE(BoolOf(Service(33)));
        EXPECT_EQ(TextOf(Service(30)), "");
        EXPECT_FALSE(BoolOf(Service(34, String("a"))));
        EXPECT_EQ(TextOf(Service(36, String("a"))), "");
        EXPECT_EQ(TextOf(Service(38, Int(0))), "");
        EXPECT_FALSE(BoolOf(Service(53, RefInt(5))));
        EXPECT_EQ(Slot(0), 5);
        const int page = NewString("kept");
        EXPECT_FALSE(BoolOf(Service(54, RefString(page))));
        EXPECT_EQ(TextOfPage(page), "kept");
        const int pixels = NewIntArray(2);
        EXPECT_FALSE(BoolOf(Service(17, IntArray(pixels))));
        EXPECT_EQ(systemservice::UnscaleInt(-7), -7);
        // The pass without a service may leave a null pointer here, so it is tested before the
        // push. The events object below can be used without that test, as it is obtained by
        // reference.
        EXPECT_FALSE(systemservice::GetSystemService() != nullptr &&
                     systemservice::GetSystemService()->PushEvent(7));
        // The window's events go nowhere, and the window closes as usual.
        EXPECT_FALSE(systemservice::SystemServiceEvents().PushEvent(7));
        EXPECT_FALSE(systemservice::SystemServiceEvents().IsCloseEventEnabled());
    }
}

// Function 33 reads the flag at the time of the call: it turns true after the request without the
// service being created again.
TEST_F(SystemServiceTest, TheRestartedFlagIsTheMainSystems)
{
    EXPECT_FALSE(BoolOf(Service(33)));
    mainSystem.RequestRestart();
    EXPECT_TRUE(BoolOf(Service(33)));
}

TEST_F(SystemServiceTest, WindowEventsArriveInOrderAndTextsWhereTheSequenceHasThem)
{
    mainSystem.debugMode.on = true;
    Service(56, Bool(true));
    EXPECT_TRUE(BoolOf(Service(57)));
    // The close request becomes an event and the window stays.
    // Reload, then the snapshot dialogs with the name chosen.
    for (const int command : {43011, 43012, 43013}) {
        window->GetPlatformWindow().PostMessage(platform::WM_COMMAND, static_cast<std::uint32_t>(command), 0);
    }
    PumpAll();
    // Command 43011 gives the single code 4. Commands 43012 and 43013 give 5 and 6, each followed
    // by a text entry with the chosen file's name, so three commands make five entries.
    EXPECT_EQ(Drain({false, false, true, false, true}),
              (std::vector<Entry>{{4, ""}, {5, ""}, {0, "mine.qsv"}, {6, ""}, {0, "mine.qsv"}}));
    platform::Message close;
    close.message = platform::WM_CLOSE;
    // Handing the message straight to WindowProc handles it at once, while PostMessage only queues
    // it for the pump. The close and drop entries therefore come before those of the posted
    // message below.
    window->WindowProc(close);
    EXPECT_NE(window->GetWindowHandle(), 0u);
    platform::Message drop;
    drop.message = platform::WM_DROPFILES;
    drop.files = {"C:\\a.txt", "C:\\b c.png", "C:\\日本.dat"_sj};
    window->WindowProc(drop);
    window->GetPlatformWindow().PostMessage(0x8A02, 4, 5);
    PumpAll();
    // The close gives 7. The drop gives 9, the file count 3 and then the three paths in order. The
    // posted message gives 8, its number 0x8A02 and its two parameters 4 and 5. A reader has to
    // take the count first to know how many texts follow.
    EXPECT_EQ(Drain({false, false, false, true, true, true, false, false, false, false}),
              (std::vector<Entry>{{7, ""},
                                  {9, ""},
                                  {3, ""},
                                  {0, "C:\\a.txt"},
                                  {0, "C:\\b c.png"},
                                  {0, "C:\\日本.dat"_sj},
                                  {8, ""},
                                  {0x8A02, ""},
                                  {4, ""},
                                  {5, ""}}));
}

// Popping never skips ahead to an entry of the wanted kind. Of 8, "hello", 4, the text pop takes
// the 8 and yields an empty text, the first code pop takes "hello" and yields 0, and only then
// does 4 arrive. A reader that mistakes the kind loses that entry.
TEST_F(SystemServiceTest, PopsOnTheWrongKindStillTakeTheEntry)
{
    CApp* service = systemservice::GetSystemService();
    ASSERT_TRUE(service->PushEvent(8));
    ASSERT_TRUE(service->PushTextEvent("hello"));
    ASSERT_TRUE(service->PushEvent(4));
    std::string text = "unset";
    EXPECT_TRUE(service->PopEventText(text));
    EXPECT_EQ(text, "") << "a code entry has no text";
    std::int32_t code = -1;
    EXPECT_TRUE(service->PopEventCode(&code));
    EXPECT_EQ(code, 0) << "a text entry has code 0";
    EXPECT_TRUE(service->PopEventCode(&code));
    EXPECT_EQ(code, 4);
    // An empty list is reported by the return value alone; the output keeps its 99.
    code = 99;
    EXPECT_FALSE(service->PopEventCode(&code));
    EXPECT_EQ(code, 99);
    EXPECT_FALSE(service->PopEventText(text));
}

TEST_F(SystemServiceTest, AResetEmptiesTheListAndSwitchesTheCloseEventOff)
{
    Service(56, Bool(true));
    ASSERT_TRUE(systemservice::GetSystemService()->PushEvent(4));
    ASSERT_TRUE(systemservice::GetSystemService()->PushTextEvent("x"));
    Service(35, String("name"), String("kept"));
    Service(41, String("other"), String("too"));
    // Creating the service again while one exists acts as the reset: the pending events and the
    // close event switch are gone afterwards.
    systemservice::CreateSystemService();
    EXPECT_FALSE(BoolOf(Service(52)));
    EXPECT_FALSE(BoolOf(Service(57)));
    // The system variables belong to the main system and survive.
    EXPECT_TRUE(BoolOf(Service(34, String("name"))));
    EXPECT_EQ(TextOf(Service(36, String("name"))), "kept");
    EXPECT_EQ(IntOf(Service(37)), 1);
    // Function 38 looks up by position and answers the stored value, not the name. With one
    // variable only position 0 is valid; 1 and -1 both give an empty text.
    EXPECT_EQ(TextOf(Service(38, Int(0))), "kept");
    EXPECT_EQ(TextOf(Service(38, Int(1))), "");
    EXPECT_EQ(TextOf(Service(38, Int(-1))), "");
    // Functions 35 and 41 write to two separate sets. "name" is unknown to the second one, and
    // each set has its own count and removal, so emptying one says nothing about the other.
    EXPECT_FALSE(BoolOf(Service(40, String("name"))));
    EXPECT_EQ(TextOf(Service(42, String("other"))), "too");
    Service(39, String("name"));
    EXPECT_EQ(IntOf(Service(37)), 0);
    Service(45, String("other"));
    EXPECT_EQ(IntOf(Service(43)), 0);
}

TEST_F(SystemServiceTest, UnscalingDividesByTheScaleAndTruncatesTowardZero)
{
    window->GetSetting().scale = 2.0f;
    struct Case {
        int value;
        int unscaled;
    };
    // At scale 2, -7 becomes -3.5 and then -3, where rounding down would give -4. The largest int
    // shows that the division is done in float: 2147483647 becomes 2147483648 there, and half of
    // that is 1073741824, one more than integer division would give.
    for (const Case& c : {Case{7, 3}, Case{-7, -3}, Case{0, 0}, Case{2147483647, 1073741824}}) {
        EXPECT_EQ(systemservice::UnscaleInt(c.value), c.unscaled) << c.value;
    }
    // The float version keeps the fraction that the int version drops.
    EXPECT_EQ(systemservice::UnscaleFloat(7.0f), 3.5f);
    window->GetSetting().scale = 1.0f;
    EXPECT_EQ(systemservice::UnscaleInt(7), 7);
    EXPECT_EQ(systemservice::UnscaleInt(-7), -7);
}

TEST_F(SystemServiceTest, CaptureCopiesTheRenderedFrameReducedByAPowerOfTwo)
{
    // Each pixel says where it is: red = x, green = y, blue = 7, alpha = 255.
    vosket::SetScreenCaptureSource([](ISurface* surface) {
        // The coordinates are cut to one byte, so they repeat every 256 pixels: x = 1278 is stored
        // as 254 and y = 718 as 206. The checks on the last pixel mask with 0xFF for the same
        // reason.
        for (int y = 0; y < surface->GetHeight(); ++y) {
            for (int x = 0; x < surface->GetWidth(); ++x) {
                std::uint8_t* pixel = surface->GetPixelAddress(x, y);
                pixel[0] = static_cast<std::uint8_t>(x);
                pixel[1] = static_cast<std::uint8_t>(y);
                pixel[2] = 7;
                pixel[3] = 255;
            }
        }
        return true;
    });
    // An odd size shows how halving rounds: 1279 by 719 becomes 639 by 359, the half pixel being
    // dropped on both sides.
    Service(13, Int(1279), Int(719));
    const int pixels = NewIntArray(3);
    // The divisor must be a positive power of two. 3, 0 and -2 are refused before the array is
    // touched, so it keeps its three elements.
    for (int refused : {3, 0, -2}) {
        EXPECT_FALSE(BoolOf(Service(18, IntArray(pixels), Int(refused)))) << refused;
        EXPECT_EQ(table->GetArrayPage(pixels)->GetCount(), 3) << "left unchanged";
    }
    ASSERT_TRUE(BoolOf(Service(18, IntArray(pixels), Int(2))));
    ryn3vm::CArrayPage* array = table->GetArrayPage(pixels);
    // A successful capture resizes the script's array to fit the picture, here from 3 elements to
    // 229401.
    ASSERT_EQ(array->GetCount(), 639 * 359);
    // Blue sits in the lowest byte; a flat area keeps its colour through the scaling.
    const auto element = [&](int x, int y) {
        return static_cast<std::uint32_t>(*array->GetIntPointer(y * 639 + x));
    };
    EXPECT_EQ(element(0, 0) & 0xFF, 7u);
    EXPECT_EQ(element(0, 0) >> 24, 255u);
    EXPECT_EQ(element(638, 358) & 0xFF, 7u);
    ASSERT_TRUE(BoolOf(Service(17, IntArray(pixels))));
    ASSERT_EQ(array->GetCount(), 1279 * 719);
    // The same array now holds the full picture, so the row length in the index has to change from
    // 639 to 1279.
    const auto full = [&](int x, int y) {
        return static_cast<std::uint32_t>(*array->GetIntPointer(y * 1279 + x));
    };
    EXPECT_EQ(full(0, 0), 0xFF000007u);
    // The surface stores red, green, blue, alpha as bytes, while the script sees one integer with
    // alpha on top. Pixel (5, 9) thus reads as FF for alpha, 05 for red, 09 for green and 07 for
    // blue.
    EXPECT_EQ(full(5, 9), 0xFF050907u);
    EXPECT_EQ(full(1278, 718), 0xFF000000u | (1278u & 0xFF) << 16 | (718u & 0xFF) << 8 | 7u);
}

// No capture source is set in this test, so both capture functions answer false and the array
// keeps its two elements.
TEST_F(SystemServiceTest, CaptureFailsWhileNothingRendersTheFrame)
{
    const int pixels = NewIntArray(2);
    EXPECT_FALSE(BoolOf(Service(17, IntArray(pixels))));
    EXPECT_FALSE(BoolOf(Service(18, IntArray(pixels), Int(2))));
    EXPECT_EQ(table->GetArrayPage(pixels)->GetCount(), 2);
}

TEST_F(SystemServiceTest, TextsGoIntoAStringVariableHandedPlainOrByReference)
{
    // A program that declares the parameter plain `string` hands its variable
    // over as the variable's own page, with a reference added for the call.
    const auto plain = [this](int page) {
        ryn3vm::ScriptArgument argument;
        argument.descriptor = ryn3vm::CObjType(ryn3vm::typecode::kString);
        table->AddRef(page);
        argument.page = page;
        return argument;
    };
    mainSystem.debugMode.on = true;
    Service(56, Bool(true));
    // Two snapshot commands queue two pairs of a code 5 and a name, one pair for each way of
    // handing over the string in the loop below.
    for (int i = 0; i < 2; ++i) {
        window->GetPlatformWindow().PostMessage(platform::WM_COMMAND, 43012u, 0);
    }
    PumpAll();
    for (const bool byReference : {false, true}) {
        SCOPED_TRACE(byReference ? "ref string" : "string");
        EXPECT_TRUE(BoolOf(Service(53, RefInt(-1))));
        EXPECT_EQ(Slot(0), 5);
        const int text = NewString("unset");
        EXPECT_TRUE(BoolOf(Service(54, byReference ? RefString(text) : plain(text))));
        EXPECT_EQ(TextOfPage(text), "mine.qsv");
    }
    const int kept = NewString("kept");
    EXPECT_FALSE(BoolOf(Service(54, plain(kept)))) << "no event left";
    EXPECT_EQ(TextOfPage(kept), "kept");
    // The integer equals a valid page number, but the argument's type decides: a number is not
    // taken for a string to write to.
    EXPECT_FALSE(BoolOf(Service(54, Int(kept)))) << "an int names no string object";

    const platform::CpuInfo cpu = platform::GetCpuInfo();
    for (const bool byReference : {false, true}) {
        SCOPED_TRACE(byReference ? "ref string" : "string");
        const int vendor = NewString("");
        const int brand = NewString("");
        // The vendor and brand are filled in whichever way the strings are handed over, even with
        // the two integer references standing between them.
        Service(58, byReference ? RefString(vendor) : plain(vendor), RefSlot(ryn3vm::typecode::kRefInt, 0),
                RefSlot(ryn3vm::typecode::kRefInt, 1), byReference ? RefString(brand) : plain(brand));
        EXPECT_EQ(TextOfPage(vendor), cpu.vendor);
        EXPECT_EQ(TextOfPage(brand), cpu.brand);
    }
}

TEST_F(SystemServiceTest, MachineFactsComeFromThePlatform)
{
    const int vendor = NewString("");
    const int brand = NewString("");
    // The order of this frame is what function 58 expects: vendor, signature, features, brand. The
    // two numbers come back through slots 0 and 1, which is where the checks below read them.
    std::vector<ryn3vm::ScriptArgument> frame;
    frame.push_back(RefString(vendor));
    frame.push_back(RefSlot(ryn3vm::typecode::kRefInt, 0));
    frame.push_back(RefSlot(ryn3vm::typecode::kRefInt, 1));
    frame.push_back(RefString(brand));
    ryn3vm::ScriptValue result;
    systemservice::SystemServiceDispatch(&result, 58, &frame);
    const platform::CpuInfo cpu = platform::GetCpuInfo();
    EXPECT_EQ(TextOfPage(vendor), cpu.vendor);
    EXPECT_EQ(TextOfPage(brand), cpu.brand);
    EXPECT_EQ(static_cast<std::uint32_t>(Slot(0)), cpu.signature);
    EXPECT_EQ(static_cast<std::uint32_t>(Slot(1)), cpu.features);

    // A missing argument leaves the others alone.
    Slot(0) = -5;
    const int untouched = NewString("same");
    // The third argument is a plain int where a reference is needed. Nothing at all is written
    // then, not even to the vendor string and slot 0 that come before it, so the arguments cannot
    // be filled in one at a time as they are read.
    Service(58, RefString(untouched), RefSlot(ryn3vm::typecode::kRefInt, 0), Int(0), RefString(brand));
    EXPECT_EQ(TextOfPage(untouched), "same");
    EXPECT_EQ(Slot(0), -5);

    Service(59, RefSlot(ryn3vm::typecode::kRefInt, 0), RefSlot(ryn3vm::typecode::kRefInt, 1));
    const platform::MemoryInfo memory = platform::GetMemoryInfo();
    // Memory is reported in units of 1024 * 1024 bytes, so 8589934592 bytes would read as 8192.
    // The second value can change between two calls and is therefore only held between zero and
    // the total.
    EXPECT_EQ(Slot(0), static_cast<std::int32_t>(memory.total / (1024 * 1024)));
    EXPECT_GE(Slot(1), 0);
    EXPECT_LE(Slot(1), Slot(0));
    EXPECT_GT(IntOf(Service(64)), 0);
    EXPECT_EQ(TextOf(Service(62)), platform::GetLocaleDialCode());
    // No Windows version and no service pack: the name starts with both empty.
    EXPECT_EQ(TextOf(Service(60)).rfind("不明：："_sj, 0), 0u) << TextOf(Service(60));
    const std::string screen = TextOf(Service(61));
    // The host may have no screen to describe, so an empty text is accepted; otherwise all three
    // numbers must be readable from it.
    if (!screen.empty()) {
        int width = 0, height = 0, bits = 0;
        EXPECT_EQ(std::sscanf(screen.c_str(), "%d x %d (%dbpp)", &width, &height, &bits), 3) << screen;
    }
    // The screensaver guard is the window's, held for thirty seconds.
    auto* guard = static_cast<IDisableScreensaver*>(window->GetInterface(IID_IDisableScreensaver));
    EXPECT_FALSE(guard->IsEnabled());
    Service(63);
    EXPECT_TRUE(guard->IsEnabled());
}

TEST_F(SystemServiceTest, DateAndTimeAreLocal)
{
    // The slots receive year, month, day and weekday in that order, the weekday counted from 0 to
    // 6. Function 32 below fills hour, minute and second.
    Service(31, RefSlot(ryn3vm::typecode::kRefInt, 0), RefSlot(ryn3vm::typecode::kRefInt, 1),
            RefSlot(ryn3vm::typecode::kRefInt, 2), RefSlot(ryn3vm::typecode::kRefInt, 3));
    platform::HostLocalTime now;
    ASSERT_TRUE(platform::GetLocalTimeNow(now));
    EXPECT_EQ(Slot(0), now.year);
    EXPECT_EQ(Slot(1), now.month);
    EXPECT_GE(Slot(2), 1);
    EXPECT_LE(Slot(2), 31);
    EXPECT_GE(Slot(3), 0);
    EXPECT_LE(Slot(3), 6);
    Service(32, RefSlot(ryn3vm::typecode::kRefInt, 0), RefSlot(ryn3vm::typecode::kRefInt, 1),
            RefSlot(ryn3vm::typecode::kRefInt, 2));
    EXPECT_GE(Slot(0), 0);
    EXPECT_LE(Slot(0), 23);
    EXPECT_LE(Slot(1), 59);
    // Sixty is allowed because a clock may report a leap second.
    EXPECT_LE(Slot(2), 60);
}

TEST_F(SystemServiceTest, WithoutAGraphEngineItsFunctionsAnswerZeroAndFalse)
{
    // Unlike the web opener, a missing graph engine is tested only on the functions that use it.
    // Function 66 has no answer to compare; the call just has to return.
    mainSystem.withheld.push_back(IID_IGraphEngine);
    EXPECT_EQ(IntOf(Service(65)), 0);
    Service(66, Bool(true));
    EXPECT_FALSE(BoolOf(Service(67)));
}

// What the web opener did, in call order: the targets it opened, the questions it asked and the
// waits it requested. agree is the answer given to each question and can be changed between calls.
struct Opened {
    std::vector<std::string> targets;
    std::vector<std::string> asked;
    std::vector<std::uint32_t> sleeps;
    bool agree = true;
};

// Replaces the opener, the question and the wait with functions that write to opened. They hold it
// by reference, so it must outlive every use of the web opener; after the test's local has gone,
// nothing may be opened through this window.
mainwindow::COpenWeb& Recording(CMainWindow& window, Opened& opened)
{
    // A void pointer has to be cast back to IOpenWeb, the type it was handed out as, before
    // dynamic_cast can find the concrete class with the setters.
    auto* web =
        dynamic_cast<mainwindow::COpenWeb*>(static_cast<IOpenWeb*>(window.GetInterface(IID_IOpenWeb)));
    EXPECT_NE(web, nullptr);
    web->SetOpener([&opened](const std::string& target) {
        opened.targets.push_back(target);
        return true;
    });
    web->SetConfirm(
        [&opened](const std::string& title, const std::string& address, const std::string& question) {
            opened.asked.push_back(title + "|" + address + "|" + question);
            return opened.agree;
        });
    web->SetSleep([&opened](std::uint32_t milliseconds) { opened.sleeps.push_back(milliseconds); });
    return *web;
}

TEST_F(SystemServiceTest, TheManualOpensThroughTheWebOpenerOnceItExists)
{
    namespace fs = std::filesystem;
    // The random suffix keeps two runs on one machine from sharing a folder, which matters because
    // the whole tree is deleted at the end.
    const fs::path root =
        fs::temp_directory_path() / ("veyra-manual-" + std::to_string(std::random_device{}()));
    fs::create_directories(root / "Manual");
    std::string base;
    // The service works with engine paths with backslashes, so the host folder is translated
    // before it becomes the game folder.
    ASSERT_TRUE(platform::ToEnginePath(root.string(), base));
    mainSystem.paths.Set(base, base);
    Opened opened;
    Recording(*window, opened);
    EXPECT_FALSE(BoolOf(Service(51)));
    Service(50);
    EXPECT_TRUE(opened.targets.empty());
    // The temporary stream closes at the end of this statement, so the page is on disk before
    // function 51 looks again. That it is now found shows the file is looked up per call and not
    // remembered.
    std::ofstream(root / "Manual" / "index.html") << "<html></html>";
    EXPECT_TRUE(BoolOf(Service(51)));
    Service(50);
    EXPECT_EQ(opened.targets, std::vector<std::string>{base + "\\Manual\\index.html"});
    // The wait of 200 milliseconds is only recorded here, so the test does not spend it.
    EXPECT_EQ(opened.sleeps, std::vector<std::uint32_t>{200});
    EXPECT_TRUE(opened.asked.empty()) << "a local page is opened without asking";
    fs::remove_all(root);
}

TEST_F(SystemServiceTest, TheWebOpenerOpensOnlyPagesAndAsksBeforeAnAddress)
{
    struct Page {
        const char* path;
        bool page;
    };
    // The ending counts in either case and must include the dot: "B.HTM" is a page, "htm" is not.
    // The names shorter than an ending, down to the empty one, have to be refused without reading
    // before their start.
    for (const Page& c : {Page{"a.html", true}, Page{"B.HTM", true}, Page{"x.htm", true},
                          Page{"notes.txt", false}, Page{"htm", false}, Page{"h", false}, Page{"", false}}) {
        EXPECT_EQ(mainwindow::COpenWeb::IsWebPage(c.path), c.page) << c.path;
    }
    Opened opened;
    mainwindow::COpenWeb& web = Recording(*window, opened);
    web.OpenFile("readme.txt");
    EXPECT_TRUE(opened.targets.empty());

    opened.agree = false;
    // The scheme is recognised in capitals too, and the question shows the address just as it was
    // given. Declining leaves the question on record but opens nothing.
    web.OpenWeb("HTTPS://example.com/");
    EXPECT_TRUE(opened.targets.empty()) << "declined";
    ASSERT_EQ(opened.asked.size(), 1u);
    EXPECT_EQ(opened.asked[0], std::string("インターネット接続確認|HTTPS://example.com/|"_sj) +
                                   "インターネットに接続します。よろしいですか？"_sj);
    opened.agree = true;
    web.OpenWeb("http://example.com/");
    web.OpenWeb("www.example.com");
    // A bare name only ever reaches a browser, never the desktop's file handler.
    EXPECT_EQ(opened.targets, (std::vector<std::string>{"http://example.com/", "http://www.example.com"}));
    ASSERT_EQ(opened.asked.size(), 3u);
    EXPECT_EQ(opened.asked[2], std::string("webブラウザ起動確認|www.example.com|"_sj) +
                                   "webブラウザを開きます。よろしいですか？"_sj);
}

// An address that names an existing file is a local page: it opens as that
// file. Where nothing on the desktop opens a target, the player is told.
TEST_F(SystemServiceTest, ALocalPageOpensAsItsFileAndATargetNothingOpensIsSaid)
{
    namespace fs = std::filesystem;
    const fs::path root =
        fs::temp_directory_path() / ("veyra-page-" + std::to_string(std::random_device{}()));
    fs::create_directories(root);
    std::ofstream(root / "page.html") << "<html></html>";
    std::string page;
    ASSERT_TRUE(platform::ToEnginePath((root / "page.html").string(), page));
    std::vector<std::string> boxes;
    // Answers each message box with OK and keeps its text, so a failure notice can be compared
    // without waiting for a user. It captures a local by reference and has to be taken out again
    // before the test ends.
    platform::SetMessageBoxResponder([&boxes](const platform::MessageBoxRequest& request) {
        boxes.push_back(request.text);
        return platform::kMessageBoxOk;
    });
    Opened opened;
    mainwindow::COpenWeb& web = Recording(*window, opened);
    web.OpenWeb(page.c_str());
    web.OpenWeb((page + ".missing").c_str());
    EXPECT_EQ(opened.targets, (std::vector<std::string>{page, "http://" + page + ".missing"}));
    ASSERT_EQ(opened.asked.size(), 2u);
    EXPECT_EQ(opened.asked[0].rfind("webブラウザ起動確認|"_sj + (root / "page.html").string() + "|", 0), 0u)
        << "asked as a browser start, the page shown where it is on the host";
    EXPECT_TRUE(boxes.empty());

    // Only the opener is replaced; the recording question stays in place and still agrees, so the
    // call gets as far as the failed opening and then shows the notice.
    web.SetOpener([](const std::string&) { return false; });
    web.OpenWeb("https://example.invalid/");
    web.OpenFile(page.c_str());
    EXPECT_EQ(boxes, (std::vector<std::string>{
                         "【 https://example.invalid/ 】\nを開くプログラムが見つかりませんでした"_sj,
                         "【 "_sj + (root / "page.html").string() +
                             " 】\nを開くプログラムが見つかりませんでした"_sj}))
        << "a local page is named where it is on the host";
    platform::SetMessageBoxResponder({});
    fs::remove_all(root);
}

TEST_F(SystemServiceTest, ScreenPicturesAreWrittenOnlyInsideTheGameAndSaveFolders)
{
    namespace fs = std::filesystem;
    const fs::path root =
        fs::temp_directory_path() / ("veyra-shot-" + std::to_string(std::random_device{}()));
    fs::create_directories(root / "game");
    fs::create_directories(root / "outside");
    std::string base;
    std::string outside;
    ASSERT_TRUE(platform::ToEnginePath((root / "game").string(), base));
    ASSERT_TRUE(platform::ToEnginePath((root / "outside").string(), outside));
    // The base folder is global to the process, so the old one is kept and put back before the
    // temporary tree is deleted.
    const std::string oldBase = filesystem::GetBaseFolder();
    filesystem::SetBaseFolder(base + "\\");
    // Three ways to name a place that is not allowed: an absolute path outside, a relative one
    // that climbs out of the game folder with "..", and no name at all. The folder check
    // afterwards makes sure that no file appeared despite the false answers.
    for (const std::string& path :
         {outside + "\\shot.bmp", std::string("..\\outside\\shot.bmp"), std::string("")}) {
        EXPECT_FALSE(BoolOf(Service(21, String(path), Int(0), Int(0), Int(16), Int(16)))) << path;
    }
    EXPECT_TRUE(fs::is_empty(root / "outside"));
    filesystem::SetBaseFolder(oldBase);
    fs::remove_all(root);
}

}  // namespace
