// The Windows text faces the engine names, drawn with installed CJK faces through
// FreeType. One face draws Shift_JIS text into an 8-bit bitmap the way a memory
// device context with a white text colour and a transparent background would.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace platform {

// The installed face standing in for a Windows face name.
struct SFontFile {
    std::string family;
    std::string path;
    int index = 0;
};

// "ＭＳ ゴシック" and "@ＭＳ ゴシック" resolve to IPAGothic, "ＭＳ 明朝" and "@ＭＳ 明朝" to
// IPAMincho; when that family is not installed, to Noto Sans or Noto Serif CJK JP.
// Only a face whose own family is the wanted one counts, never an alias. False for
// any other name or when neither family is installed. Answers are kept for the
// process.
bool FindFontFile(const std::string& windowsFaceName, SFontFile& file);

class CFontFace {
public:
    // The largest em height a face is made for; FreeType's own limit is far above.
    static constexpr int kMaxEmPixels = 16384;

    // A face of the Windows face name with an em height of emPixels; null when the
    // name has no installed stand-in, the size is outside 1..kMaxEmPixels or the
    // file cannot be read.
    static std::unique_ptr<CFontFace> Create(const std::string& windowsFaceName, int emPixels);
    // A horizontal face straight from a font file (a UTF-8 host path), for tools that
    // turn font files into the engine's own formats.
    static std::unique_ptr<CFontFace> CreateFromFile(const std::string& hostPath, int index, int emPixels);
    ~CFontFace();
    CFontFace(const CFontFace&) = delete;
    CFontFace& operator=(const CFontFace&) = delete;

    // Sets to 255 the ink of the Shift_JIS text drawn from (0, 0): the first character's
    // em box starts there, its baseline lies at the face's ascender, further characters
    // follow by their advance. Pixels outside width x height are never touched; other
    // pixels keep their value. Rendering is monochrome and unhinted, so the result is the
    // same on every machine with the same face file.
    void Draw(const std::string& text, uint8_t* bits, int pitch, int width, int height);

    // The pen position after the text, in whole pixels rounded up.
    int MeasureAdvance(const std::string& text);

    // Draws at another em height from now on, without opening the file again; false
    // (and the old height kept) outside 1..kMaxEmPixels.
    bool SetEmPixels(int emPixels);
    int GetEmPixels() const;
    bool IsVertical() const;
    const SFontFile& GetFile() const;

private:
    struct SImpl;
    explicit CFontFace(std::unique_ptr<SImpl> impl);
    static std::unique_ptr<CFontFace> Open(const SFontFile& file, int emPixels, bool vertical);
    // Lays the text out from (0, 0), handing upright glyphs to row a bit row at a time
    // and turned ones to pixel a sample at a time; stops at the first character that
    // starts at or right of width. Answers the pen in 1/64 pixels.
    template <class Row, class Pixel>
    int64_t Walk(const std::string& text, int width, Row&& row, Pixel&& pixel);
    std::unique_ptr<SImpl> m_impl;
};

}  // namespace platform
