// qmovplay: plays a movie through the movie player and the sound engine,
// drawing at a display rate. Where a display shows windows the movie plays in
// one, with its sound; it always reports how well the pictures of a numbered
// movie kept to the clock.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/sjis.h"
#include "base/string_util.h"
#include "platform/tool_window.h"
#include "qmovplay/movie_playback.h"
#include "qmovplay/movie_session.h"

namespace {

// Returns exit code 2 so that main can end with it directly; failures after the command line has
// been read give 1 instead.
int Usage()
{
    std::fputs(
        "usage: qmovplay [options] MOVIE.qmov\n"
        "  --fps N        display frames per second (default 60)\n"
        "  --movie-fps N  the rate the movie's frames are numbered at (default 25)\n"
        "  --at MS        write the picture due at this time as a PNG (repeatable)\n"
        "  --out DIR      folder for the pictures of --at (default .)\n"
        "  --no-device    play the sound into the clocked silence of a missing sound card\n"
        "  --no-window    play without a window even where a display shows one\n"
        "With a display the movie plays in a window; closing it ends the playing.\n"
        "Exits 0 when the movie reached its end or its window was closed.\n",
        stderr);
    return 2;
}

// Accepts only text that is a number to its last character and lies within low .. high. Empty
// text, "25x" and values outside the range are refused, and value then keeps what it held.
bool ParseNumber(const char* text, long low, long high, long& value)
{
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    if (end == text || *end != 0 || v < low || v > high) {
        return false;
    }
    value = v;
    return true;
}

// Host paths become engine paths: Shift_JIS text with backslashes.
bool EnginePath(const std::string& host, std::string& path)
{
    if (!common::UTF8ToSJIS(path, host)) {
        return false;
    }
    for (size_t i = 0; i < path.size(); ++i) {
        // A two-byte character is stepped over whole, so its second byte is not examined as a
        // character of its own.
        if (common::IsSJISLeadByte(path[i])) {
            ++i;
        } else if (path[i] == '/') {
            path[i] = '\\';
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    qmovplay::SPlaybackOptions options;
    options.outFolder = ".";
    bool silentDevice = false;
    bool noWindow = false;
    int next = 1;
    // Options must come before the movie, since the loop ends at the first argument without a
    // leading dash.
    for (; next < argc && argv[next][0] == '-'; ++next) {
        const std::string option = argv[next];
        if (option == "--no-device") {
            silentDevice = true;
            continue;
        }
        if (option == "--no-window") {
            noWindow = true;
            continue;
        }
        // The options from here on take a value, which ++next consumes. An unknown option given as
        // the last argument also ends here.
        if (next + 1 >= argc) {
            return Usage();
        }
        const char* argument = argv[++next];
        long value = 0;
        // A number out of range makes its condition false and falls through to Usage, just as an
        // unknown option does: "--fps 0" prints the usage text.
        if (option == "--fps" && ParseNumber(argument, 1, 1000, value)) {
            options.displayFps = static_cast<uint32_t>(value);
        } else if (option == "--movie-fps" && ParseNumber(argument, 1, 1000, value)) {
            options.movieFps = static_cast<uint32_t>(value);
        } else if (option == "--at" && ParseNumber(argument, 0, 0x7FFFFFFF, value)) {
            options.at.push_back(static_cast<int32_t>(value));
        } else if (option == "--out") {
            options.outFolder = argument;
        } else {
            return Usage();
        }
    }
    if (argc - next != 1) {
        return Usage();
    }
    std::string movie;
    if (!EnginePath(argv[next], movie)) {
        std::fprintf(stderr, "qmovplay: %s: not a usable path\n", argv[next]);
        return 1;
    }
    // Sets up the sound engine and the factories that playing relies on, so it comes before
    // PlayMovie and lives until main returns.
    qmovplay::CMovieSession session(silentDevice);
    if (!session.IsReady()) {
        std::fputs("qmovplay: the sound engine did not start\n", stderr);
        return 1;
    }
    // The window is made at the movie's size before its clock starts.
    platform::ToolWindow window;
    bool closed = false;
    // Without a window, open and show stay empty; PlayMovie then skips both calls but still draws,
    // measures and writes the pictures asked for.
    if (!noWindow && platform::ToolWindowsShown()) {
        window.SetHandler([&closed](const platform::ToolEvent& event) {
            // Once set, closed stays set: later events of another kind cannot clear it.
            closed = closed || event.kind == platform::ToolEvent::kClose;
        });
        const std::string title = "qmovplay - " + std::string(argv[next]);
        // The title is captured by copy because the string ends with this block, while PlayMovie
        // calls the function later. The window is captured by reference and outlives that call.
        options.open = [&window, title](int width, int height, std::string& error) {
            if (!window.Create(title, 64, 64, width, height, error)) {
                error = "no window: " + error;
                return false;
            }
            // The first showing sets up the window's picture, which can take
            // seconds on a busy machine: it is done here, in black.
            const std::vector<uint32_t> black(static_cast<size_t>(width) * static_cast<size_t>(height),
                                              0xFF000000u);
            if (!window.Present(black.data(), width, height)) {
                error = "the window shows no picture";
                return false;
            }
            window.Pump();
            return true;
        };
        options.show = [&window, &closed](const std::vector<uint32_t>& argb, int width, int height) {
            window.Present(argb.data(), width, height);
            window.Pump();
            // Read after Pump, so that a close handled there ends the playing in this same display
            // frame.
            return !closed;
        };
    }
    qmovplay::SPlaybackReport report;
    std::string error;
    if (!qmovplay::PlayMovie(movie, options, report, error)) {
        std::fprintf(stderr, "qmovplay: %s: %s\n", argv[next], error.c_str());
        return 1;
    }
    std::printf("device: %s\n", session.IsDeviceSilent() ? "silent" : "sdl");
    std::printf("duration: %u ms, frames: %u\n", report.duration, report.frames);
    std::printf("shown: %u, dropped: %u of %u due\n", report.shown, report.dropped, report.due);
    std::printf("largest gap: %d ms, draws off the clock by more than a picture: %u of %u\n",
                report.largestGapMs, report.drawsOffClock, report.draws);
    std::printf("unreadable: %u, misnumbered: %u\n", report.unreadable, report.misnumbered);
    std::printf("pictures written: %u\n", report.picturesWritten);
    std::printf("end: %s after %u ms\n",
                report.reachedEnd        ? "reached"
                : report.stoppedByViewer ? "window closed"
                                         : "not reached",
                report.elapsedMs);
    window.Destroy();
    // The condition groups as (reachedEnd || (stoppedByViewer && closed)) ? 0 : 1. Playing that
    // ran out its grace time without reaching the end has neither flag set and exits with 1.
    return report.reachedEnd || (report.stoppedByViewer && closed) ? 0 : 1;
}
