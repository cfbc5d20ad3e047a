// The title sample's screen layout and picture colours, shared by the media
// writer and the sample's test, which looks for them in a grab of the window.
#pragma once

#include <cstdint>

namespace titlesample {

inline constexpr int kWidth = 800;
inline constexpr int kHeight = 600;

struct SRGB {
    std::uint8_t red;
    std::uint8_t green;
    std::uint8_t blue;
};

// A picture blends from its top colour to its bottom colour row by row.
struct SPictureColours {
    SRGB top;
    SRGB bottom;
};

// Night blue over violet behind the title; warm orange over olive after "Start".
inline constexpr SPictureColours kTitlePicture = {{16, 32, 96}, {72, 24, 112}};
inline constexpr SPictureColours kNextPicture = {{232, 144, 48}, {120, 128, 24}};

inline SRGB PictureColourAt(const SPictureColours& colours, int /*x*/, int y)
{
    const auto mix = [y](std::uint8_t top, std::uint8_t bottom) {
        return static_cast<std::uint8_t>((top * (kHeight - 1 - y) + bottom * y) / (kHeight - 1));
    };
    return {mix(colours.top.red, colours.bottom.red), mix(colours.top.green, colours.bottom.green),
            mix(colours.top.blue, colours.bottom.blue)};
}

// Where the program puts its parts (view pixels): the game's name and the two buttons.
struct SBox {
    int x;
    int y;
    int width;
    int height;
};
inline constexpr SBox kNameBox = {160, 150, 480, 96};
inline constexpr SBox kStartButton = {300, 380, 200, 48};
inline constexpr SBox kQuitButton = {300, 460, 200, 48};

}  // namespace titlesample
