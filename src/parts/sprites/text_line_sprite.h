// One run of a text part: a stretch of a display line drawn with one look, or a
// single line break. Each character is a drawing surface showing its rectangle
// of a shared glyph page; a run may carry ruby above it, reveals its characters
// one after another, and draws highlight bands behind ranges of them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/geometry.h"
#include "parts/core/parts_sprite.h"
#include "parts/sprites/sprite_surface.h"
#include "parts/sprites/text_decoration.h"

namespace partsengine {

using GlyphSurfaces = std::vector<std::unique_ptr<CSpriteSurface>>;

// The full-width horizontal bar that consecutive runs of join into one line.
inline constexpr char kHorizontalBar[] = "\x81\x5C";
// Each character fades in over this many milliseconds: alpha grows by 0.005 a millisecond.
inline constexpr float kRevealRate = 0.005f;

// One or two bytes each; line feeds are no characters. A lead byte with nothing
// after it is a character of its own.
std::vector<std::string> SplitTextCharacters(const std::string& text);
// The height of one cell with both outlines.
int32_t GetTextCellHeight(const textsurface::CTextSurfaceProperty& property);
// The widths plus the spacing between them; an empty list measures minus the spacing.
int32_t GetGlyphRunWidth(int32_t characterSpacing, const GlyphSurfaces& glyphs);
int32_t GetGlyphRunHeight(const GlyphSurfaces& glyphs, const textsurface::CTextSurfaceProperty& property);

// Cuts a w x h piece at (px0, py0) to the clip rectangle. False when nothing of
// it is inside; otherwise the position to draw it at and the area of it to show
// (left as it is when the piece is wholly inside). A clip rectangle without size
// clips nothing and becomes the area itself.
bool ClipTextPiece(int32_t width, int32_t height, float anchorX, float anchorY, const common::CRect& clip,
                   float pieceX, float pieceY, float& drawX, float& drawY, common::CRect& area);
void DrawTextPiece(CSpriteSurface& piece, const SPartsDrawState& state, float x, float y,
                   const common::CRect& area, float alphaFactor);

class CTextLineSprite {
public:
    CTextLineSprite() = default;
    virtual ~CTextLineSprite() = default;
    CTextLineSprite(const CTextLineSprite&) = delete;
    CTextLineSprite& operator=(const CTextLineSprite&) = delete;

    // Lays the run out; `runningTime` comes in as the run's start and goes out
    // as its end. A line break run leaves it alone.
    void SetText(const std::string& text, const std::string& ruby, bool joinDashes, int32_t timePerCharacter,
                 int32_t& runningTime);
    void Relayout();
    void SetDecoration(const CTextDecoration& decoration);
    void SetRubyDecoration(const CTextDecoration& decoration);

    // (x, y) is the run's top-left corner in the text's own coordinates.
    void DrawGlyphs(float x, float y, int32_t runHeight, const SPartsDrawState& state, float anchorX,
                    float anchorY, const common::CRect& clip, int32_t time);
    void DrawRuby(float x, float y, const SPartsDrawState& state, float anchorX, float anchorY,
                  const common::CRect& clip, int32_t time);

    void ClearHighlights();
    void AddHighlightRange(const CTextHighlightModel& range) { ranges_.push_back(range); }

    // Highlights first, so they lie below the glyphs, and the ruby above both.
    void Submit();
    void SetMipmap(bool on);
    void CollectSprites(EngineSpriteList& out) const;
    bool HitTest(int32_t x, int32_t y, bool pixelTest) const;
    void SuspendTexture();
    void ResumeTexture();

    bool IsLineBreak() const { return text_ == "\n"; }
    int32_t Width() const { return GetGlyphRunWidth(main_.characterSpacing, glyphs_); }
    int32_t Height() const { return GetGlyphRunHeight(glyphs_, main_.property); }
    int32_t CharacterCount() const { return characterCount_; }

    const std::string& Text() const { return text_; }
    const std::string& Ruby() const { return ruby_; }
    const CTextDecoration& Decoration() const { return main_; }
    const CTextDecoration& RubyDecoration() const { return rubyDecoration_; }
    const GlyphSurfaces& Glyphs() const { return glyphs_; }
    const GlyphSurfaces& RubyGlyphs() const { return rubyGlyphs_; }
    const GlyphSurfaces& HighlightRects() const { return highlightRects_; }
    const std::vector<CTextHighlightModel>& HighlightRanges() const { return ranges_; }
    uint8_t GetPosition() const { return position_; }
    void SetPosition(uint8_t position) { position_ = position; }
    bool GetJoinDashes() const { return joinDashes_; }
    int32_t GetTimePerCharacter() const { return timePerCharacter_; }
    // The parts view's finish: every character at once.
    void SetTimePerCharacter(int32_t ms) { timePerCharacter_ = ms; }
    int32_t GetStartTime() const { return startTime_; }
    int32_t GetEndTime() const { return endTime_; }
    bool IsTextureSuspended() const { return textureSuspended_; }

private:
    // 0 to 1 by the time since the character's turn came.
    float RevealFactor(int32_t time, float turn) const;
    void LayOut(const std::string& text, const textsurface::CTextSurfaceProperty& property, bool joinDashes,
                GlyphSurfaces& out) const;
    std::unique_ptr<CSpriteSurface> MakeSurface() const;

    std::string text_;
    std::string ruby_;
    CTextDecoration main_;
    CTextDecoration rubyDecoration_;
    GlyphSurfaces glyphs_;
    GlyphSurfaces rubyGlyphs_;
    GlyphSurfaces highlightRects_;
    std::vector<CTextHighlightModel> ranges_;
    uint8_t position_ = 7;
    bool joinDashes_ = true;
    int32_t timePerCharacter_ = 0;
    int32_t startTime_ = 0;
    int32_t endTime_ = 0;
    int32_t characterCount_ = 0;
    bool textureSuspended_ = false;
};

}  // namespace partsengine
