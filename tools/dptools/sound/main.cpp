// DPSound: the sound viewer the engine starts from its menu in development mode.
#include "debugtools/dp_sound.h"
#include "dptools/common/tool_app.h"
#include "dptools/sound/sound_window.h"

int main(int argc, char** argv)
{
    dptools::CToolApp app({"DPSound", "Sound channels", dpsound::kHello, dpsound::kClosed, 820, 360});
    if (!app.Init(argc, argv)) {
        return 1;
    }
    dptools::CSoundWindow window(app);
    app.Every(250, [&window] { window.Refresh(); });
    return app.Run();
}
