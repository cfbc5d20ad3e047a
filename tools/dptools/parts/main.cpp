// DPParts: the parts viewer the engine starts from its menu in development mode.
#include "debugtools/dp_parts.h"
#include "dptools/common/tool_app.h"
#include "dptools/parts/parts_window.h"

int main(int argc, char** argv)
{
    dptools::CToolApp app({"DPParts", "Parts", dpparts::kHello, dpparts::kClosed, 1100, 640});
    if (!app.Init(argc, argv)) {
        return 1;
    }
    dptools::CPartsWindow window(app);
    app.Every(1000, [&window] { window.Tick(); });
    app.Every(200, [&window] { window.ShowSceneText(); });
    return app.Run();
}
