// DPLogViewer: the log tool the engine starts from its menu in development mode.
#include "debugtools/dp_log_viewer.h"
#include "dptools/common/tool_app.h"
#include "dptools/log/log_window.h"

int main(int argc, char** argv)
{
    dptools::CToolApp app({"DPLogViewer", "Log channels", dplogviewer::kToolHello, dplogviewer::kToolClosed});
    if (!app.Init(argc, argv)) {
        return 1;
    }
    dptools::CLogWindow window(app);
    app.Every(500, [&window] { window.Refresh(); });
    return app.Run();
}
