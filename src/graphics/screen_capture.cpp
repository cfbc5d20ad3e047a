/*
 * Keeps one process-wide capture source behind a mutex and passes each capture request to it.
 */
#include "graphics/screen_capture.h"

#include <mutex>
#include <utility>

namespace vosket {

namespace {

std::mutex g_lock;
ScreenCaptureSource g_source;

}  // namespace

void SetScreenCaptureSource(ScreenCaptureSource source)
{
    std::lock_guard<std::mutex> hold(g_lock);
    g_source = std::move(source);
}

bool CaptureScreen(ISurface* surface)
{
    if (surface == nullptr) {
        return false;
    }
    // Calling a copy outside the lock lets the source replace itself without deadlock.
    ScreenCaptureSource source;
    {
        std::lock_guard<std::mutex> hold(g_lock);
        source = g_source;
    }
    return source && source(surface);
}

}  // namespace vosket
