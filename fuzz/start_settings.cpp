// The start-up settings reader and the command-line cutter over any bytes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/user_notice.h"
#include "mainsystem/cmd_line_cutter.h"
#include "mainsystem/ini_file.h"
#include "platform/debug_console.h"

// Silences console and debugger text once per process, then gives the same bytes to the settings
// loader and the command-line cutter. Neither result is looked at; both only have to get through
// the input.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool quiet = [] {
        usernotice::SetConsoleMode(true);
        platform::SetConsoleSink([](std::string_view) {});
        platform::SetDebuggerTextSink([](std::string_view) {});
        return true;
    }();
    (void)quiet;
    const char* text = reinterpret_cast<const char*>(data);
    startup::CIniFile settings;
    settings.LoadText("fuzz.ini", std::vector<char>(text, text + size));
    mainsystem::CCmdLineCutter cutter;
    // The explicit size keeps zero bytes inside the command line.
    cutter.Cut(std::string(text, size));
    return 0;
}
