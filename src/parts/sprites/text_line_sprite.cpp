/*
 * Turns a run's text and ruby into one drawing surface per character and places them frame by
 * frame. SetText splits the text, and LayOut fetches the glyphs, packs the distinct ones into
 * shared pages and points each surface at its rectangle. DrawGlyphs and DrawRuby then clip,
 * position and fade the pieces, and Submit queues them. DrawGlyphs also rebuilds the highlight
 * bands from the stored ranges, so it has to run before Submit for new ranges to show. Both draw
 * methods read the timing that SetText stored, and DrawGlyphs zeroes the time per character once
 * everything is visible.
 */
#include "parts/sprites/text_line_sprite.h"

#include <algorithm>
#include <cmath>

#include "base/string_util.h"
#include "graphics/surface_factory.h"
#include "images/graph.h"
#include "images/text_surface_manager.h"
#include "parts/core/draw_state.h"
#include "parts/core/projection.h"
#include "parts/sprites/sprite_support.h"
#include "parts/sprites/surface_pack_list.h"

namespace partsengine {

namespace {

// Pages of glyphs are squares of this side.
constexpr int32_t kGlyphPageSize = 2048;

// The character is kept beside its glyph so that LayOut can still recognise bars after packing.
struct SGlyphRecord {
    PackedSurface surface;
    std::string character;
};

}  // namespace

std::vector<std::string> SplitTextCharacters(const std::string& text)
{
    std::vector<std::string> characters;
    for (size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<uint8_t>(text[i]);
        // Both bytes are taken together, so the second byte is never examined on its own: 81 5C
        // followed by 41 gives two characters, not three. The extra increment steps over the
        // second byte.
        if (common::IsSJISLeadByte(byte) && i + 1 < text.size()) {
            characters.push_back(text.substr(i, 2));
            ++i;
        } else if (byte != '\n') {
            characters.push_back(text.substr(i, 1));
        }
    }
    return characters;
}

int32_t GetTextCellHeight(const textsurface::CTextSurfaceProperty& property)
{
    return property.GetDrawHeight();
}

// Three glyphs 20 wide with spacing 2 measure 60 + 2 * 2 = 64. The sum is kept in 64 bits and
// saturated only at the end.
int32_t GetGlyphRunWidth(int32_t characterSpacing, const GlyphSurfaces& glyphs)
{
    int64_t width = 0;
    for (const auto& glyph : glyphs) {
        width += glyph->Width();
    }
    width += int64_t{characterSpacing} * (static_cast<int64_t>(glyphs.size()) - 1);
    return SaturateToInt32(width);
}

int32_t GetGlyphRunHeight(const GlyphSurfaces& glyphs, const textsurface::CTextSurfaceProperty& property)
{
    // Starting from the cell height gives a run without glyphs, such as a line break, the height
    // of a line.
    int32_t height = GetTextCellHeight(property);
    for (const auto& glyph : glyphs) {
        height = std::max(height, glyph->Height());
    }
    return height;
}

bool ClipTextPiece(int32_t width, int32_t height, float anchorX, float anchorY, const common::CRect& clip,
                   float pieceX, float pieceY, float& drawX, float& drawY, common::CRect& area)
{
    // The piece keeps its own coordinates here; the shift to the anchor below applies only with a
    // real clip rectangle.
    if (clip.size.cx < 1 || clip.size.cy < 1) {
        area = clip;
        drawX = pieceX;
        drawY = pieceY;
        return true;
    }
    const float cx = static_cast<float>(clip.pos.x);
    const float cy = static_cast<float>(clip.pos.y);
    const float right = pieceX + static_cast<float>(width);
    const float bottom = pieceY + static_cast<float>(height);
    const float clipRight = cx + static_cast<float>(clip.size.cx);
    const float clipBottom = cy + static_cast<float>(clip.size.cy);
    // Touching edges count as outside. The outputs are not written on this path, so callers set
    // the draw position to the piece's own beforehand.
    if (clipRight <= pieceX || clipBottom <= pieceY || right <= cx || bottom <= cy) {
        return false;
    }
    const bool inside = pieceX > cx && pieceY > cy && clipRight > right && clipBottom > bottom;
    if (!inside) {
        float shownWidth = std::min(clipRight - pieceX, right - cx);
        // A piece that overhangs both sides fits neither distance above: from -10 to 190 against a
        // clip from 0 to 100 they are 110 and 190, while 100 is what shows.
        if (pieceX < cx && right > clipRight) {
            shownWidth = static_cast<float>(clip.size.cx);
        }
        float shownHeight = std::min(clipBottom - pieceY, bottom - cy);
        // A piece reaching past both the top and the bottom shows the clip's
        // height, as the width rule does for a piece past both sides.
        if (pieceY < cy && bottom > clipBottom) {
            shownHeight = static_cast<float>(clip.size.cy);
        }
        const int32_t left = cx - pieceX > 0 ? SaturateToInt(cx - pieceX) : 0;
        const int32_t top = cy - pieceY > 0 ? SaturateToInt(cy - pieceY) : 0;
        area = common::CRect(left, top, SaturateToInt(shownWidth), SaturateToInt(shownHeight));
    }
    // The anchor is where the clip's corner lands on the target. With the clip at 10 and the
    // anchor at 50, a piece at 30 is drawn at 70. A piece at 4 starts before the clip, so it is
    // drawn at 50 and its area skips the first 6 pixels.
    drawX = cx > pieceX ? anchorX : pieceX - (cx - anchorX);
    drawY = cy > pieceY ? anchorY : pieceY - (cy - anchorY);
    return true;
}

void DrawTextPiece(CSpriteSurface& piece, const SPartsDrawState& state, float x, float y,
                   const common::CRect& area, float alphaFactor)
{
    // Works on a copy, because the caller passes the same state for every piece of the run.
    SPartsDrawState own = state;
    own.Translate(x, y);
    own.displayArea = {area.pos.x, area.pos.y, area.size.cx, area.size.cy};
    own.originMode = 1;
    // The factor becomes 0 to 255 and is multiplied by the state's alpha, then divided by 255
    // through its reciprocal. A factor of 0.5 gives 127, which stays 127 under alpha 255. The
    // clamp bounds the product and keeps a negative alpha negative.
    const auto scaled = static_cast<int32_t>(alphaFactor * 255.0);
    own.alpha =
        static_cast<int32_t>(static_cast<float>(scaled * std::clamp(state.alpha, -255, 255)) * 0.003921569f);
    piece.Place(own);
}

void CTextLineSprite::SetText(const std::string& text, const std::string& ruby, bool joinDashes,
                              int32_t timePerCharacter, int32_t& runningTime)
{
    // The start time is compared too, so the same text begun at another moment is laid out again.
    if (text == text_ && ruby == ruby_ && joinDashes == joinDashes_ &&
        timePerCharacter == timePerCharacter_ && runningTime == startTime_) {
        return;
    }
    glyphs_.clear();
    rubyGlyphs_.clear();
    if (text == "\n") {
        text_ = text;
        ruby_.clear();
        characterCount_ = 0;
        return;
    }
    LayOut(text, main_.property, joinDashes, glyphs_);
    LayOut(ruby, rubyDecoration_.property, joinDashes, rubyGlyphs_);
    // Counted from the text and not from the glyph list, which stays empty when packing fails.
    // Ruby characters take no time of their own.
    const auto count = static_cast<int64_t>(SplitTextCharacters(text).size());
    characterCount_ = static_cast<int32_t>(std::min<int64_t>(count, INT32_MAX));
    text_ = text;
    ruby_ = ruby;
    joinDashes_ = joinDashes;
    startTime_ = runningTime;
    timePerCharacter_ = timePerCharacter;
    // Four characters of 50 ms from 1000 end at 1200. This is the end of the last character's
    // turn, not of its fade: that character starts at 1150 and is full at 1350.
    endTime_ = SaturateToInt32(int64_t{runningTime} + int64_t{timePerCharacter} * count);
    runningTime = endTime_;
}

// Clearing the stored strings makes SetText see a change. They are copied first because SetText
// takes references and would otherwise be handed the emptied members. The start is a local because
// SetText writes the end time back through it. With both strings empty SetText returns early, as
// there is nothing to lay out.
void CTextLineSprite::Relayout()
{
    const std::string text = text_;
    const std::string ruby = ruby_;
    text_.clear();
    ruby_.clear();
    int32_t start = startTime_;
    SetText(text, ruby, joinDashes_, timePerCharacter_, start);
}

// Glyphs are fetched for a particular font property, so a new look needs a new layout; an equal
// one is ignored to spare that work.
void CTextLineSprite::SetDecoration(const CTextDecoration& decoration)
{
    if (!(decoration == main_)) {
        main_ = decoration;
        Relayout();
    }
}

void CTextLineSprite::SetRubyDecoration(const CTextDecoration& decoration)
{
    if (!(decoration == rubyDecoration_)) {
        rubyDecoration_ = decoration;
        Relayout();
    }
}

// New surfaces take on the run's suspended state, so those made between SuspendTexture and
// ResumeTexture match the existing ones.
std::unique_ptr<CSpriteSurface> CTextLineSprite::MakeSurface() const
{
    auto surface = std::make_unique<CSpriteSurface>();
    if (textureSuspended_) {
        surface->SetTextureSuspended(true);
    }
    return surface;
}

// Appends one surface per character in text order, so that an index into the list is also the
// character index used for reveal times and highlight ranges. If packing fails, nothing is
// appended.
void CTextLineSprite::LayOut(const std::string& text, const textsurface::CTextSurfaceProperty& property,
                             bool joinDashes, GlyphSurfaces& out) const
{
    std::vector<SGlyphRecord> records;
    std::vector<PackedSurface> distinct;
    for (std::string& character : SplitTextCharacters(text)) {
        PackedSurface surface = textsurface::GetTextSurface(character, property);
        // Characters that share one surface object are packed once, compared by pointer just as
        // the pack list finds them. A character without a surface is not packed but still gets a
        // record, which keeps the indices aligned.
        if (surface && std::none_of(distinct.begin(), distinct.end(),
                                    [&](const PackedSurface& s) { return s.Get() == surface.Get(); })) {
            distinct.push_back(surface);
        }
        records.push_back({surface, std::move(character)});
    }
    CSurfacePackList pack(kGlyphPageSize);
    const auto factory = surfacefactory::GetSurfaceFactory();
    const auto graph = graph::GetGraph();
    if (!pack.Pack(distinct, factory.Get(), graph.Get())) {
        return;
    }
    for (size_t i = 0; i < records.size(); ++i) {
        // Added before the glyph is looked up, so a character with no glyph still holds its place.
        out.push_back(MakeSurface());
        // Two or more bars in a row are drawn as pieces of one line instead of as glyphs: two give
        // left and right, three give left, middle and right. A single bar falls through to its
        // ordinary glyph.
        if (joinDashes && records[i].character == kHorizontalBar) {
            size_t n = 1;
            while (i + n < records.size() && records[i + n].character == kHorizontalBar) {
                ++n;
            }
            if (n >= 2) {
                int32_t dashWidth = 0;
                if (!textsurface::MeasureTextWidth(property, kHorizontalBar, dashWidth)) {
                    dashWidth = 0;
                }
                const int32_t dashHeight = GetTextCellHeight(property);
                out.back()->SetTextProperty(property);
                out.back()->CreateTextPieceLeft(dashWidth, dashHeight);
                for (size_t k = 1; k < n; ++k) {
                    out.push_back(MakeSurface());
                    out.back()->SetTextProperty(property);
                    if (k + 1 < n) {
                        out.back()->CreateTextPieceMiddle(dashWidth, dashHeight);
                    } else {
                        out.back()->CreateTextPieceRight(dashWidth, dashHeight);
                    }
                }
                // The loop adds the last step: three bars from index 2 move i to 4, and the next
                // pass begins at 5.
                i += n - 1;
                continue;
            }
        }
        PackedSurface page;
        common::CPoint at;
        ISurface* glyph = records[i].surface.Get();
        if (glyph != nullptr && pack.Find(glyph, page, at)) {
            out.back()->SetSurface(page);
            out.back()->SetSurfaceArea(
                common::CRect(at, common::CSize(glyph->GetWidth(), glyph->GetHeight())));
        }
    }
}

// With a turn at 1000, the factor is 0 up to 1000, 0.5 at 1100 and 1 from 1200 on. A time per
// character of zero or less means that the whole run is shown at once.
float CTextLineSprite::RevealFactor(int32_t time, float turn) const
{
    if (timePerCharacter_ <= 0) {
        return 1.0f;
    }
    const float v = (static_cast<float>(time) - turn) * kRevealRate;
    if (v <= 0) {
        return 0.0f;
    }
    return v < 1.0f ? v : 1.0f;
}

void CTextLineSprite::DrawGlyphs(float x, float y, int32_t runHeight, const SPartsDrawState& state,
                                 float anchorX, float anchorY, const common::CRect& clip, int32_t time)
{
    const int32_t height = Height();
    highlightRects_.clear();
    if (glyphs_.empty()) {
        // With no glyphs there is nothing left to reveal, so the run counts as finished.
        timePerCharacter_ = 0;
        return;
    }
    const float spacing = static_cast<float>(main_.characterSpacing);
    float advance = 0;
    bool complete = true;
    for (size_t i = 0; i < glyphs_.size(); ++i) {
        CSpriteSurface& glyph = *glyphs_[i];
        const float gx = x + advance;
        const int32_t gw = glyph.Width();
        const int32_t gh = glyph.Height();
        // Glyphs are aligned at the bottom: in a run 30 high at y 100, a glyph 24 high starts at
        // 106.
        const float gy = (y + static_cast<float>(height)) - static_cast<float>(gh);
        advance += static_cast<float>(gw) + spacing;
        float px = gx, py = gy;
        common::CRect area;
        const bool visible = ClipTextPiece(gw, gh, anchorX, anchorY, clip, gx, gy, px, py, area);
        glyph.SetShown(visible);
        // Character i begins its fade i turns after the run's start; the product is formed in 64
        // bits.
        const float turn = static_cast<float>(static_cast<int64_t>(i) * timePerCharacter_ + startTime_);
        const float factor = RevealFactor(time, turn);
        // Clipped glyphs count here as well, so the reveal finishes by time alone, whatever part
        // of the run is in view.
        if (factor < 1.0f) {
            complete = false;
        }
        DrawTextPiece(glyph, state, px, py, area, factor);

        const auto index = static_cast<int64_t>(i);
        // Both ends are inclusive, and where ranges overlap the one added first gives the colour.
        const auto range = std::find_if(ranges_.begin(), ranges_.end(), [&](const CTextHighlightModel& r) {
            return r.start <= index && index <= r.end;
        });
        if (range == ranges_.end()) {
            continue;
        }
        highlightRects_.push_back(MakeSurface());
        CSpriteSurface& band = *highlightRects_.back();
        // The band includes the spacing after its character, so bands of neighbouring characters
        // meet without a gap: width 20 with spacing 2 gives 22. It takes the height passed in and
        // starts at y, not at the glyph's own top.
        band.CreateSurface(SaturateToInt32(int64_t{gw} + main_.characterSpacing), runHeight, range->red,
                           range->green, range->blue, 255);
        float bx = gx, by = y;
        common::CRect bandArea;
        band.SetShown(
            ClipTextPiece(band.Width(), band.Height(), anchorX, anchorY, clip, gx, y, bx, by, bandArea));
        // The band uses its character's factor, so the two fade in together.
        DrawTextPiece(band, state, bx, by, bandArea, factor);
    }
    if (complete) {
        // From now on RevealFactor returns 1 whatever the time, for the ruby as well, since both
        // read this field.
        timePerCharacter_ = 0;
    }
}

void CTextLineSprite::DrawRuby(float x, float y, const SPartsDrawState& state, float anchorX, float anchorY,
                               const common::CRect& clip, int32_t time)
{
    if (rubyGlyphs_.empty()) {
        return;
    }
    // Spreads the ruby evenly over the run's time: two ruby characters above a run of 200 ms start
    // 100 ms apart.
    const float step =
        static_cast<float>(endTime_ - int64_t{startTime_}) / static_cast<float>(rubyGlyphs_.size());
    const int32_t rubyWidth = GetGlyphRunWidth(rubyDecoration_.characterSpacing, rubyGlyphs_);
    const int32_t baseWidth = GetGlyphRunWidth(main_.characterSpacing, glyphs_);
    // Centres the ruby over the run: 40 over 80 starts 20 in from x. Ruby wider than the run gives
    // a negative offset and overhangs both sides.
    float rx = static_cast<float>(int64_t{baseWidth} - rubyWidth) * 0.5f + x;
    const float base = y - static_cast<float>(rubyDecoration_.lineSpacing);
    for (size_t j = 0; j < rubyGlyphs_.size(); ++j) {
        CSpriteSurface& glyph = *rubyGlyphs_[j];
        const int32_t gw = glyph.Width();
        const int32_t gh = glyph.Height();
        const float gx = rx;
        // The ruby's bottom edge rests on the base line worked out above, so taller glyphs grow
        // upwards, away from the run.
        const float gy = base - static_cast<float>(gh);
        rx += static_cast<float>(rubyDecoration_.characterSpacing) + static_cast<float>(gw);
        float px = gx, py = gy;
        common::CRect area;
        glyph.SetShown(ClipTextPiece(gw, gh, anchorX, anchorY, clip, gx, gy, px, py, area));
        const float turn = static_cast<float>(j) * step + static_cast<float>(startTime_);
        DrawTextPiece(glyph, state, px, py, area, RevealFactor(time, turn));
    }
}

void CTextLineSprite::ClearHighlights()
{
    // The bands go together with their ranges, so old ones cannot be queued before the next
    // DrawGlyphs.
    highlightRects_.clear();
    ranges_.clear();
}

void CTextLineSprite::Submit()
{
    for (const GlyphSurfaces* list : {&highlightRects_, &glyphs_, &rubyGlyphs_}) {
        for (const auto& surface : *list) {
            surface->QueueSprites();
        }
    }
}

// Reaches only the surfaces that exist at the time of the call. The run stores no mipmap setting,
// so surfaces made later do not take it over from here.
void CTextLineSprite::SetMipmap(bool on)
{
    for (const GlyphSurfaces* list : {&glyphs_, &rubyGlyphs_, &highlightRects_}) {
        for (const auto& surface : *list) {
            surface->SetMipmap(on);
        }
    }
}

// Appends without clearing the list, so several runs can be gathered into one.
void CTextLineSprite::CollectSprites(EngineSpriteList& out) const
{
    for (const GlyphSurfaces* list : {&glyphs_, &rubyGlyphs_, &highlightRects_}) {
        for (const auto& surface : *list) {
            out.push_back(surface->GetEngineSprite());
        }
    }
}

// Ruby and highlight bands count as part of the run, so a point on a band can hit even where the
// glyph itself does not.
bool CTextLineSprite::HitTest(int32_t x, int32_t y, bool pixelTest) const
{
    for (const GlyphSurfaces* list : {&glyphs_, &rubyGlyphs_, &highlightRects_}) {
        for (const auto& surface : *list) {
            if (surface->HitTest(x, y, pixelTest)) {
                return true;
            }
        }
    }
    return false;
}

void CTextLineSprite::SuspendTexture()
{
    // The flag is kept for MakeSurface; the loop covers the surfaces already made.
    textureSuspended_ = true;
    for (const GlyphSurfaces* list : {&glyphs_, &rubyGlyphs_, &highlightRects_}) {
        for (const auto& surface : *list) {
            surface->SetTextureSuspended(true);
        }
    }
}

void CTextLineSprite::ResumeTexture()
{
    textureSuspended_ = false;
    for (const GlyphSurfaces* list : {&glyphs_, &rubyGlyphs_, &highlightRects_}) {
        for (const auto& surface : *list) {
            surface->SetTextureSuspended(false);
        }
    }
}

}  // namespace partsengine
