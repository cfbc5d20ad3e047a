// How a character looks: the font, its size, its colour, its thickening and its
// outline; and the key under which a rendered character is cached.
#pragma once

#include <cstdint>
#include <string>

namespace textsurface {

// The creators draw four times larger than asked and box-filter back down.
inline constexpr int kScale = 4;
// Font types from this one on name a font of the game's font pack.
inline constexpr int32_t kExternalFontBase = 256;

class CTextSurfaceProperty {
public:
    CTextSurfaceProperty() = default;
    // Colour values are clamped to 0-255; both alphas are 255.
    CTextSurfaceProperty(int32_t fontType, int32_t size, int32_t red, int32_t green, int32_t blue,
                         float weight, float edgeWeight, int32_t edgeRed, int32_t edgeGreen,
                         int32_t edgeBlue);
    virtual ~CTextSurfaceProperty() = default;
    CTextSurfaceProperty(const CTextSurfaceProperty&) = default;
    CTextSurfaceProperty& operator=(const CTextSurfaceProperty&) = default;

    int32_t GetFontType() const { return m_fontType; }
    int32_t GetSize() const { return m_size; }
    // 0 red, 1 green, 2 blue, 3 alpha.
    int32_t GetColour(int channel) const { return m_colour[channel & 3]; }
    int32_t GetEdgeColour(int channel) const { return m_edgeColour[channel & 3]; }
    float GetWeight() const { return m_weight; }
    float GetEdgeWeight() const { return m_edgeWeight; }

    void SetFontType(int32_t fontType) { m_fontType = fontType; }
    void SetSize(int32_t size) { m_size = size; }
    void SetColour(int32_t red, int32_t green, int32_t blue);
    void SetEdgeColour(int32_t red, int32_t green, int32_t blue);
    // A weight that is not a number reads as 0, so properties stay ordered.
    void SetWeight(float weight);
    void SetEdgeWeight(float edgeWeight);

    bool IsExternalFont() const { return m_fontType >= kExternalFontBase; }
    // The Windows face of the font type; "外部フォント" for the pack's fonts.
    static const char* GetFontName(int32_t fontType);
    // The cell height with the outline: size + (size & 1) + 2 x the larger margin.
    int32_t GetDrawHeight() const;

    // Lexicographic over font type, size, colour, weight, edge weight, edge colour.
    bool operator<(const CTextSurfaceProperty& other) const;
    bool operator>(const CTextSurfaceProperty& other) const { return other < *this; }
    bool operator==(const CTextSurfaceProperty& other) const { return !(*this < other) && !(other < *this); }

private:
    int32_t m_fontType = 0;
    int32_t m_size = 16;
    int32_t m_colour[4] = {255, 255, 255, 255};
    float m_weight = 0.0f;
    float m_edgeWeight = 0.0f;
    int32_t m_edgeColour[4] = {0, 0, 0, 255};
};

// The pixels a thickening or an outline of the given weight adds on each side:
// the weight rounded up, at most the limit; a weight that is not above 0 adds none.
int32_t MarginOf(float weight, int32_t limit);

// A rendered character's cache key.
class CTextSurfaceCacheProperty {
public:
    CTextSurfaceCacheProperty(const CTextSurfaceProperty& property, std::string text)
        : m_property(property), m_text(std::move(text))
    {
    }
    virtual ~CTextSurfaceCacheProperty() = default;
    CTextSurfaceCacheProperty(const CTextSurfaceCacheProperty&) = default;
    CTextSurfaceCacheProperty& operator=(const CTextSurfaceCacheProperty&) = default;

    const CTextSurfaceProperty& GetProperty() const { return m_property; }
    const std::string& GetText() const { return m_text; }

    // By the property first, then by the text's bytes.
    bool operator<(const CTextSurfaceCacheProperty& other) const;

private:
    CTextSurfaceProperty m_property;
    std::string m_text;
};

// One or two bytes: a Shift_JIS lead byte opens a two-byte character.
bool IsLeadByte(uint8_t byte);

}  // namespace textsurface
