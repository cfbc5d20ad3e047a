// DPAnalysis SOCKET: the script debugger's window, started by the engine from
// its menu "デバッグプラグイン(&P)" with the game's debug socket.
#include "debugtools/tool_messages.h"
#include "dptools/analysis/analysis_window.h"

int main(int argc, char** argv)
{
    dptools::CToolApp app({"DPAnalysis", reinterpret_cast<const char*>(u8"デバッガ"),
                           dpanalysis::message::kHello, dpanalysis::message::kClose, 1100, 760});
    if (!app.Init(argc, argv)) {
        return 1;
    }
    dpanalysistool::CAnalysisWindow window(app, dpanalysistool::GameFolderOf(argv[0]));
    window.Build();
    app.OnLinked([&window] { window.OnLinked(); });
    app.OnLinkHeld([&window](bool held, const std::string&) { window.OnLinkHeld(held); });
    app.Every(300, [&window] { window.Refresh(); });
    return app.Run();
}
