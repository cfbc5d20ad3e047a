// Plays a numbered movie through the player as a game would, one Draw per
// display frame, and checks every drawn picture against the clock.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace qmovplay {

struct SPlaybackOptions {
    // Display frames per second.
    uint32_t displayFps = 60;
    // The rate the movie's frames were numbered at: frame n is due at
    // n * 1000 / movieFps milliseconds.
    uint32_t movieFps = 25;
    // Clock times whose due picture is written as a colour PNG into outFolder
    // (a host path), named "picture_<time>.png".
    std::vector<int32_t> at;
    std::string outFolder;
    int channel = 0;
    // Playing stops this long after the movie's duration even without its end.
    uint32_t graceMs = 5000;
    // Called once the movie's size is known, before its clock starts, so that
    // making a window takes none of the movie's time; false stops with an error.
    std::function<bool(int width, int height, std::string& error)> open;
    // Given the picture on screen as ARGB pixels, rows top first, once every
    // display frame (black until the first picture): a window shows it and
    // handles its events, so it stays painted whatever covered or showed it
    // last. Playing stops when it answers false, as when the window was closed.
    std::function<bool(const std::vector<uint32_t>& argb, int width, int height)> show;
};

struct SPlaybackReport {
    uint32_t duration = 0;
    uint32_t frames = 0;
    // The frames due by the end of the playing: all of them, unless it stopped
    // before the movie's end (those up to the clock's last reading).
    uint32_t due = 0;
    // Different frame numbers drawn, and the due frames never drawn.
    uint32_t shown = 0;
    uint32_t dropped = 0;
    // Draws whose picture showed no number, or a number other than the one
    // its time stamp names.
    uint32_t unreadable = 0;
    uint32_t misnumbered = 0;
    // The largest distance between a drawn picture's time and the clock (the
    // picture older than the clock before the draw, or newer than after it), and
    // the draws (of all that drew a numbered picture) where it passed one
    // picture interval.
    int32_t largestGapMs = 0;
    uint32_t draws = 0;
    uint32_t drawsOffClock = 0;
    bool reachedEnd = false;
    // The picture's watcher (the window) stopped the playing first.
    bool stoppedByViewer = false;
    // Wall-clock milliseconds from the return of Play to the end.
    uint32_t elapsedMs = 0;
    // The same from the call of Play, which starts the clock before it returns: the
    // clock cannot have run longer than this, however late Play's return was seen.
    uint32_t sincePlayCallMs = 0;
    uint32_t picturesWritten = 0;
};

// The movie is an engine path. False, with the reason, when it cannot be
// opened or played or a picture cannot be written.
bool PlayMovie(const std::string& movie, const SPlaybackOptions& options, SPlaybackReport& report,
               std::string& error);

}  // namespace qmovplay
