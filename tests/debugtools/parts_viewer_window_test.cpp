// The parts viewer's window against the engine's parts plug-in over the tools'
// socket: its switches for the scene text show the flags as the engine keeps
// them, in every viewer opened after one that was closed.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <system_error>

#include "base/file.h"
#include "base/interface_ptr.h"
#include "debugtools/dp_parts.h"
#include "debugtools/tool_hub.h"
#include "dptools/common/tool_app.h"
#include "dptools/parts/parts_window.h"
#include "platform/message_box.h"

#include "analysis_window_fixture.h"

namespace {

using debugtoolstest::TurnUntil;

// The viewer as its program makes it, linked to the socket.
class CPartsViewer {
public:
    explicit CPartsViewer(const std::string& socketPath)
        : app_({"DPParts", "Parts", dpparts::kHello, dpparts::kClosed, 1100, 640})
    {
        std::string program = "DPParts";
        std::string socket = socketPath;
        char* argv[] = {program.data(), socket.data(), nullptr};
        if (app_.Init(2, argv)) {
            window_ = std::make_unique<dptools::CPartsWindow>(app_);
            opened_ = app_.Open();
        }
    }

    bool IsOpen() const { return opened_; }
    dptools::CToolApp& App() { return app_; }
    bool Ticked(const char* name)
    {
        GtkWidget* box = debugtoolstest::FindNamed(app_.Window(), name);
        return box != nullptr && gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(box));
    }
    // As a person's click does.
    void Tick(const char* name, bool on)
    {
        GtkWidget* box = debugtoolstest::FindNamed(app_.Window(), name);
        ASSERT_NE(box, nullptr) << name;
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(box), on ? TRUE : FALSE);
    }

private:
    dptools::CToolApp app_;
    std::unique_ptr<dptools::CPartsWindow> window_;
    bool opened_ = false;
};

class PartsViewerReopened : public testing::Test {
protected:
    void SetUp() override
    {
        host_ =
            std::filesystem::temp_directory_path() / ("veyra-pvr-" + std::to_string(std::random_device{}()));
        std::filesystem::create_directories(host_);
        ASSERT_EQ(chmod(host_.c_str(), 0700), 0);
        // The window takes the folder it runs in as the game's; here it finds no
        // game's settings, and says so in a box no person is there to close.
        oldBase_ = filesystem::GetBaseFolder();
        platform::SetMessageBoxResponder(
            [](const platform::MessageBoxRequest&) { return platform::kMessageBoxOk; });
        ASSERT_TRUE(hub_.Open(host_.string()));
        dpparts::SPartsLinks links;
        links.launch.start = [] { return 0u; };
        links.send = [this](std::uint64_t tool, std::uint32_t message,
                            const std::vector<std::uint8_t>& block) {
            return hub_.Send(tool, message, 0, 0, dpparts::kMapping, &block);
        };
        links.isConnected = [this](std::uint64_t tool) { return hub_.IsConnected(tool); };
        links.bringToFront = [](std::uint64_t) { return false; };
        links.tell = [this](std::uint64_t tool, std::uint32_t message, std::int32_t lParam) {
            return hub_.Post(tool, message, 0, lParam);
        };
        // No parts engine: no tree, no part, nobody watching.
        links.setWatcher = [](partsengine::IPartsWatcher*) {};
        links.getWatcher = []() -> partsengine::IPartsWatcher* { return nullptr; };
        links.writeTree = [](fileimage::CFileImageMaker&) { return false; };
        links.writePart = [](std::int32_t, fileimage::CFileImageMaker&) { return false; };
        plugin_.Reset(new dpparts::CDPParts(1, links));
        hub_.SetReceiver([this](std::uint64_t tool, std::uint32_t message, std::uint32_t wParam,
                                std::int32_t lParam) { plugin_->OnMessage(tool, message, wParam, lParam); });
    }

    void TearDown() override
    {
        hub_.Close();
        plugin_.Reset();
        filesystem::SetBaseFolder(oldBase_);
        platform::SetMessageBoxResponder({});
        std::error_code ignored;
        std::filesystem::remove_all(host_, ignored);
    }

    std::filesystem::path host_;
    std::string oldBase_;
    dptransport::CToolHub hub_;
    common::CInterfacePtr<dpparts::CDPParts> plugin_;
};

// Each viewer opens, shows what the one before left the engine holding, sets
// the switches anew and closes; the last one opened shows the last setting.
TEST_F(PartsViewerReopened, TheSwitchesShowTheEnginesSceneTextFlags)
{
    VEYRA_NEED_TOOL_DISPLAY();
    struct SSetting {
        const char* name;
        bool text;
        bool shortForm;
    };
    const SSetting settings[] = {
        {"messages in the short form", true, true},
        {"messages in the long form", true, false},
        {"no messages", false, false},
        {"the short form alone", false, true},
    };
    bool expectText = false;
    bool expectShort = false;
    {
        debugtoolstest::CEnginePump engine(hub_);
        for (const SSetting& setting : settings) {
            SCOPED_TRACE(setting.name);
            CPartsViewer viewer(hub_.GetPath());
            ASSERT_TRUE(viewer.IsOpen());
            ASSERT_TRUE(TurnUntil([&] { return viewer.App().HoldsLink(); }));
            EXPECT_TRUE(TurnUntil([&] {
                return viewer.Ticked("scene-text") == expectText &&
                       viewer.Ticked("short-form") == expectShort;
            })) << "the viewer shows what the engine holds";
            debugtoolstest::CToolDisplay::Shot("DPParts", std::string("parts-viewer-opened-") +
                                                              (expectText ? "text" : "no-text") +
                                                              (expectShort ? "-short" : ""));
            viewer.Tick("scene-text", setting.text);
            viewer.Tick("short-form", setting.shortForm);
            ASSERT_TRUE(TurnUntil([&] { return !viewer.App().Link().IsBusy(); }));
            viewer.App().Quit();
            expectText = setting.text;
            expectShort = setting.shortForm;
        }
    }
    // The last viewer's close, if the engine's thread did not take it.
    hub_.Pump();
    EXPECT_EQ(plugin_->IsSceneTextOn(), expectText) << "no viewer's opening changed the engine's flags";
    EXPECT_EQ(plugin_->GetSceneTextOption(), expectShort);
    EXPECT_FALSE(plugin_->IsRunning());
}

}  // namespace
