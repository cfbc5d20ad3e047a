// A window of the engine's own on the test's desktop, for the platform's
// desktop tests that drive a window without a game.
// Header only: the programs that include it link the platform layer.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "platform/window.h"
#include "support/x_test_desktop.h"

namespace testsupport {

// The video started on the desktop and a 640 by 480 window titled `title`
// shown there; its X id in `shown`. Fatal failures stop the caller's test.
inline void ShowWindowOnDesktop(XTestDesktop& desktop, platform::Window& window, const std::string& title,
                                XWindow& shown)
{
    setenv("DISPLAY", desktop.Name().c_str(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    const platform::VideoStart video = platform::StartVideo();
    ASSERT_TRUE(video.started) << video.error;
    ASSERT_FALSE(video.headless);
    std::string error;
    platform::WindowDescription description;
    description.title = title;
    description.width = 640;
    description.height = 480;
    ASSERT_TRUE(window.Create(description, error)) << error;
    ASSERT_TRUE(window.Show());
    XGrab grab;
    ASSERT_TRUE(desktop.WaitForGrab(
        shown, [&](XWindow w) { return desktop.Title(w) == title; }, grab, [](const XGrab&) { return true; },
        std::chrono::seconds(60)));
}

}  // namespace testsupport
