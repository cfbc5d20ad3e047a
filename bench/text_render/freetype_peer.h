// The benchmark's peer: plain FreeType, every glyph loaded and rendered (hinted,
// antialiased) at the shown size each time it is drawn, blended as coverage.
#pragma once

#include <memory>
#include <string>

class ISurface;

class CFreeTypePeer {
public:
    // Null when the face file cannot be opened.
    static std::unique_ptr<CFreeTypePeer> Open(const std::string& path, int index, int pixelSize);
    ~CFreeTypePeer();

    // Draws one Shift_JIS character's glyph (given as its Unicode code point) with its
    // cell's top-left corner at (x, y), text colour over the surface by coverage.
    void Draw(ISurface& target, int x, int y, char32_t codepoint);

private:
    CFreeTypePeer() = default;
    struct SImpl;
    std::unique_ptr<SImpl> m_impl;
};
