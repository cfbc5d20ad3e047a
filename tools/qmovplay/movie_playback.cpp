/*
 * Drives the movie player at a steady display rate and measures how well it keeps time. Each pass
 * of PlayMovie reads the clock, draws into one packed surface, reads the clock again and compares
 * the due time of the number seen in the picture with both readings. New pictures may also go to
 * PNG files and, converted to ARGB, to the show callback. The loop ends at the viewer's stop, the
 * movie's end or a time limit, and the totals are worked out afterwards.
 */
#include "qmovplay/movie_playback.h"

#include <algorithm>
#include <cstring>
#include <set>

#include "base/clock.h"
#include "base/interface_ptr.h"
#include "base/string_util.h"
#include "base/thread.h"
#include "cgconv/picture_writers.h"
#include "graphics/surface_factory.h"
#include "hostfile/host_file.h"
#include "movie/packed_colour.h"
#include "movie/qmov_player.h"
#include "qmovenc/sample_movie.h"

namespace qmovplay {

namespace {

bool WriteColourPicture(ISurface* packed, int width, int height, const std::string& hostPath)
{
    const common::CInterfacePtr<ISurfaceFactory> factory = surfacefactory::GetSurfaceFactory();
    if (!factory) {
        return false;
    }
    const common::CInterfacePtr<ISurface> colour(factory->CreatePixelSurface(width, height, 32));
    std::vector<uint8_t> png;
    // Each stage runs only if the one before it succeeded, so a missing surface or a failed
    // conversion writes no file.
    return colour && qmov::ConvertPackedPicture(packed, colour.Get(), width, height) &&
           cgconv::EncodePNG(*colour.Get(), png) && hostfile::WriteHostFile(hostPath, png.data(), png.size());
}

// The packed picture as ARGB pixels through a colour surface made once.
bool ToArgb(ISurface* packed, common::CInterfacePtr<ISurface>& colour, int width, int height,
            std::vector<uint32_t>& argb)
{
    // The caller keeps the surface between frames, so width and height must stay the same for as
    // long as it is reused.
    if (!colour) {
        const common::CInterfacePtr<ISurfaceFactory> factory = surfacefactory::GetSurfaceFactory();
        if (!factory) {
            return false;
        }
        colour.Reset(factory->CreatePixelSurface(width, height, 32));
        if (!colour) {
            return false;
        }
    }
    if (!qmov::ConvertPackedPicture(packed, colour.Get(), width, height)) {
        return false;
    }
    argb.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
    for (int y = 0; y < height; ++y) {
        // Blue, green, red and alpha bytes: one little-endian ARGB value a pixel.
        uint32_t* row = argb.data() + static_cast<size_t>(y) * static_cast<size_t>(width);
        std::memcpy(row, colour->GetPixelAddress(0, y), static_cast<size_t>(width) * 4);
        for (int x = 0; x < width; ++x) {
            row[x] |= 0xFF000000u;
        }
    }
    return true;
}

}  // namespace

bool PlayMovie(const std::string& movie, const SPlaybackOptions& options, SPlaybackReport& report,
               std::string& error)
{
    report = {};
    // Both rates are used as divisors further down.
    if (options.displayFps == 0 || options.movieFps == 0) {
        error = "frame rates must be above 0";
        return false;
    }
    qmov::CQmovPlayer player;
    if (!player.Open(movie, options.channel, -1)) {
        error = "cannot open the movie";
        return false;
    }
    const int width = static_cast<int>(player.GetWidth());
    const int height = static_cast<int>(player.GetHeight());
    report.duration = player.GetDuration();
    // Widened to 64 bits before multiplying, then rounded down: 10000 ms at 25 a second gives 250
    // frames.
    report.frames = static_cast<uint32_t>(uint64_t{report.duration} * options.movieFps / 1000);
    const common::CInterfacePtr<ISurfaceFactory> factory = surfacefactory::GetSurfaceFactory();
    const common::CInterfacePtr<ISurface> target(factory ? factory->CreateSurface(width, height, 32)
                                                         : nullptr);
    if (!target) {
        error = "cannot make a surface of the movie's size";
        return false;
    }
    std::vector<int32_t> pending = options.at;
    // Sorted so that the loop need only look at the front for the next time due.
    std::sort(pending.begin(), pending.end());
    if (options.open && !options.open(width, height, error)) {
        return false;
    }

    // Play decodes the first pictures before it starts the clock; the movie
    // plays from its return.
    const uint64_t playCalled = thread::GetMilliseconds64();
    if (!player.Play(0)) {
        error = "cannot play the movie";
        return false;
    }
    const uint64_t start = thread::GetMilliseconds64();
    // Whole milliseconds: 60 a second gives 16. A rate above 1000 would give 0 and is raised to 1.
    const uint64_t period = std::max<uint64_t>(1, 1000 / options.displayFps);
    // Rounded up: 25 a second gives 40 ms, 30 gives 34.
    const int32_t interval = static_cast<int32_t>((1000 + options.movieFps - 1) / options.movieFps);
    uint64_t nextFrame = start;
    std::set<int> shown;
    // The latest clock a picture was drawn against.
    int32_t lastClock = 0;
    common::CInterfacePtr<ISurface> shownColour;
    // What the window shows: black until the first picture.
    std::vector<uint32_t> argb;
    if (options.show) {
        argb.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0xFF000000u);
    }
    for (;;) {
        // The clock may move while Draw runs: a picture is on time when it is
        // no older than the clock before the draw allows and not newer than
        // the clock after it.
        const int32_t before = player.GetTime();
        const bool drawn = player.Draw(target.Get());
        const int32_t now = player.GetTime();
        lastClock = std::max(lastClock, now);
        if (drawn) {
            const int32_t shownTime = player.GetShownTime();
            // The first byte of each pixel in the packed surface is passed as its luma, so the
            // number is read without a colour conversion.
            const int number = qmovenc::ReadSampleNumber(
                [&](uint32_t x, uint32_t y) {
                    return target->GetPixelAddress(static_cast<int>(x), static_cast<int>(y))[0];
                },
                static_cast<uint32_t>(width), static_cast<uint32_t>(height));
            if (number < 0) {
                ++report.unreadable;
            } else {
                shown.insert(number);
                const int32_t pictureTime =
                    static_cast<int32_t>(static_cast<int64_t>(number) * 1000 / options.movieFps);
                // A negative shown time gives nothing to compare with, so such a picture is not
                // counted as misnumbered.
                if (shownTime >= 0 && pictureTime != shownTime) {
                    ++report.misnumbered;
                }
                // At 25 a second picture 7 is due at 280. Readings of 300 and 305 give a gap of
                // 20; 270 and 285 give 0, as the due time lies between them. A first reading of
                // 330 gives 50, above the 40 ms interval, and counts as off the clock.
                const int32_t gap = std::max({before - pictureTime, pictureTime - now, 0});
                report.largestGapMs = std::max(report.largestGapMs, gap);
                ++report.draws;
                report.drawsOffClock += gap > interval ? 1 : 0;
            }
            if (options.show && !ToArgb(target.Get(), shownColour, width, height, argb)) {
                error = "cannot convert a picture for the window";
                return false;
            }
            // One picture can serve several requested times when draws are far apart, and each
            // file is named after the time asked for. Times the clock had not reached at the last
            // drawn picture get no file.
            while (!pending.empty() && pending.front() <= now) {
                const std::string name =
                    options.outFolder + "/picture_" + std::to_string(pending.front()) + ".png";
                if (!WriteColourPicture(target.Get(), width, height, name)) {
                    error = "cannot write " + name;
                    return false;
                }
                ++report.picturesWritten;
                pending.erase(pending.begin());
            }
        }
        // Every frame, new picture or not: an exposed window is painted again
        // and a close is seen while the movie waits for its next picture.
        if (options.show && !options.show(argb, width, height)) {
            report.stoppedByViewer = true;
            report.elapsedMs = static_cast<uint32_t>(thread::GetMilliseconds64() - start);
            break;
        }
        const uint64_t wallNow = thread::GetMilliseconds64();
        const uint64_t elapsed = wallNow - start;
        // Checked after drawing, so that a picture drawn in the final pass is still counted.
        if (player.IsEnd()) {
            report.reachedEnd = true;
            report.elapsedMs = static_cast<uint32_t>(elapsed);
            report.sincePlayCallMs = static_cast<uint32_t>(wallNow - playCalled);
            break;
        }
        // Ends the loop when the player does not report its end: a 10000 ms movie with the default
        // grace stops after 15000. PlayMovie still returns true, with reachedEnd false.
        if (elapsed > uint64_t{report.duration} + options.graceMs) {
            report.elapsedMs = static_cast<uint32_t>(elapsed);
            break;
        }
        // Deadlines advance by whole periods, so a sleep that runs long shortens the next one and
        // the delay does not add up.
        nextFrame += period;
        const uint64_t after = thread::GetMilliseconds64();
        if (nextFrame > after) {
            thread::Sleep(static_cast<uint32_t>(nextFrame - after));
        } else {
            // After a late pass the schedule restarts from now; otherwise the missed frames would
            // follow in a burst without any sleep.
            nextFrame = after;
        }
    }
    // Stopped before the end (the window closed), the pictures after the
    // clock's last reading were never due: they are not dropped.
    report.due = report.frames;
    if (!report.reachedEnd) {
        // Frame 0 is due at time 0, hence the + 1: a last clock of 290 at 25 a second gives 7 + 1
        // = 8, which is frames 0 to 7. The minimum below covers a clock that ran past the last
        // frame.
        const uint64_t reached = uint64_t{static_cast<uint32_t>(lastClock)} * options.movieFps / 1000 + 1;
        report.due = static_cast<uint32_t>(std::min<uint64_t>(report.frames, reached));
    }
    report.shown = static_cast<uint32_t>(shown.size());
    uint32_t inRange = 0;
    for (int number : shown) {
        // Numbers at or beyond due are left out, so they cannot make up for a missed frame. The
        // set holds each number once, so inRange cannot exceed due and the subtraction below
        // cannot wrap.
        inRange += number >= 0 && static_cast<uint32_t>(number) < report.due ? 1 : 0;
    }
    report.dropped = report.due - inRange;
    return true;
}

}  // namespace qmovplay
