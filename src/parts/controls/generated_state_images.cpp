/*
 * Builds the pictures of plain buttons, arrows and check boxes out of drawing steps instead of
 * loaded images. SetDrawing picks one of the Draw functions and raises the dirty flag; AddProcess
 * later fetches the construction sprite of a state and runs that function on it with the stored
 * colour. A Draw function first adds a bevel, a gradation with a two pixel frame, and then, for
 * arrows and check boxes, a mark made of parallel lines. The bevel shades are fixed offsets from
 * the base colour, and a pressed look swaps the light and dark edges and moves the mark one pixel
 * right and down.
 */
#include "parts/controls/generated_state_images.h"

#include <algorithm>
#include <cmath>

#include "graphics/software_surface.h"
#include "parts/construction/construction_sprite.h"
#include "parts/core/parts_sprite.h"

namespace partsengine {
namespace {

// Base colours come from scripts and saved data unchecked, so the offsets are added in 64 bits and held
// inside int rather than wrapping.
int32_t Offset(int32_t value, int32_t delta)
{
    const int64_t sum = static_cast<int64_t>(value) + delta;
    // The sum is held to the range of int, not to that of a colour channel: 240 shifted by 40 goes
    // on to the sprite's steps as 280.
    return static_cast<int32_t>(std::clamp<int64_t>(sum, INT32_MIN, INT32_MAX));
}

SPlainColor Shifted(const SPlainColor& base, int32_t delta)
{
    return {Offset(base.r, delta), Offset(base.g, delta), Offset(base.b, delta)};
}

constexpr SPlainColor kBlack{0, 0, 0};
constexpr SPlainColor kDisabledMark{180, 180, 180};

// Every mark is one line per row or column of its box; a side no surface can have would make
// billions of them.
bool MarkFits(int32_t w, int32_t h)
{
    // Only the upper bound is tested. A zero or negative side passes, and a loop that runs along
    // it makes no pass.
    return w <= surfacefactory::kMaxSurfaceSide && h <= surfacefactory::kMaxSurfaceSide;
}

int32_t Trunc(float value)
{
    // Drops the fraction toward zero, so 13.6 becomes 13.
    return static_cast<int32_t>(value);
}

void Line(CConstructionSprite& s, float x1, float y1, float x2, float y2, const SPlainColor& c)
{
    s.AddDrawLine(Trunc(x1), Trunc(y1), Trunc(x2), Trunc(y2), c.r, c.g, c.b);
}

void Frame(CConstructionSprite& s, int32_t w, int32_t h, const SPlainColor& light, const SPlainColor& dark)
{
    // The strips are two pixels thick and the side lines stop short of the corners, so a smaller
    // box gets its gradation but no frame.
    if (w < 8 || h < 8) {
        return;
    }
    s.AddDrawRect(0, 0, w, 2, light.r, light.g, light.b);
    s.AddDrawRect(0, h - 2, w, 2, dark.r, dark.g, dark.b);
    s.AddDrawLine(0, 2, 0, h - 2, light.r, light.g, light.b);
    s.AddDrawLine(1, 2, 1, h - 3, light.r, light.g, light.b);
    s.AddDrawLine(w - 2, 2, w - 2, h - 3, dark.r, dark.g, dark.b);
    // Starts at y = 1, inside the light top strip, and is added after it, so the dark edge takes
    // that corner pixel and the two shades meet in a step.
    s.AddDrawLine(w - 1, 1, w - 1, h - 3, dark.r, dark.g, dark.b);
}

void Bevel(CConstructionSprite& s, int32_t w, int32_t h, const SPlainColor& from, const SPlainColor& to,
           const SPlainColor& light, const SPlainColor& dark)
{
    // The gradation fills the whole box, so it has to come before the frame, and both before a
    // mark.
    s.AddGradation(w, h, from.r, from.g, from.b, to.r, to.g, to.b);
    Frame(s, w, h, light, dark);
}

// The arrow box: 0.3 of each side in, 0.4 of each side large.
struct SArrowBox {
    float x0;
    float y0;
    float aw;
    float ah;
};

// A 20 by 20 box gives x0 = 6, y0 = 6, aw = 8 and ah = 8. With `down` the origin becomes 7, 7 and
// the size stays, so the mark follows the sunk bevel.
SArrowBox ArrowBox(int32_t w, int32_t h, bool down)
{
    SArrowBox box{0.3f * static_cast<float>(w), 0.3f * static_cast<float>(h), 0.4f * static_cast<float>(w),
                  0.4f * static_cast<float>(h)};
    if (down) {
        box.x0 += 1.0f;
        box.y0 += 1.0f;
    }
    return box;
}

// Rows (or columns) of a vertical (horizontal) arrow; `tipLast` puts the tip at the far end.
void VerticalArrow(CConstructionSprite& s, int32_t w, int32_t h, const SPlainColor& c, bool down,
                   bool tipLast)
{
    if (!MarkFits(w, h)) {
        return;
    }
    const SArrowBox b = ArrowBox(w, h, down);
    const float l = b.aw * 0.5f;
    // For a 20 by 20 box, l is 4 and the rows are 0 to 7. Row 0 is the tip, a line from x = 10 to
    // x = 10; row 7 is the base, from 14 to 6. With no height the loop is not entered, so the
    // division by b.ah below is never reached.
    for (int32_t i = 0; static_cast<float>(i) < b.ah; ++i) {
        const float fi = static_cast<float>(i);
        // The half width of row i, growing from 0 at the tip to about l at the base; adding 0.5
        // before cutting rounds it to the nearest pixel.
        const float m = std::trunc(fi * (l / b.ah) + 0.5f);
        // With the tip first the rows lie at y = 6 to 13 in that box. With `tipLast` they are
        // counted back from the far end, from 14 up to 7.
        const float y = (tipLast ? b.ah - fi : fi) + b.y0;
        Line(s, m + l + b.x0, y, (l - m) + b.x0, y, c);
    }
}

void HorizontalArrow(CConstructionSprite& s, int32_t w, int32_t h, const SPlainColor& c, bool down,
                     bool tipLast)
{
    if (!MarkFits(w, h)) {
        return;
    }
    const SArrowBox b = ArrowBox(w, h, down);
    const float l = b.ah * 0.5f;
    // The vertical arrow with the axes exchanged: a line per column, spread around the middle
    // height. A 40 by 20 box has aw = 16 and l = 4, so column 0 is the tip at y = 10, and column
    // 15 runs from y = 14 to 6.
    for (int32_t i = 0; static_cast<float>(i) < b.aw; ++i) {
        const float fi = static_cast<float>(i);
        const float m = std::trunc(fi * (l / b.aw) + 0.5f);
        const float x = (tipLast ? b.aw - fi : fi) + b.x0;
        Line(s, x, l + b.y0 + m, x, (l - m) + b.y0, c);
    }
}

}  // namespace

void CGUIPlainCG::AddProcess(ILLParts& parts, int32_t width, int32_t height, int32_t state)
{
    // Lowered before the checks, so the flag is down after the call even when no step was added.
    dirty_ = false;
    if (drawing_ == nullptr || !IsStateSlot(state)) {
        return;
    }
    SpritePtr sprite = parts.GetStateSprite(kSpriteKindConstruction, state);
    // Without the construction worker installed the slot holds another kind, which takes no steps.
    if (!sprite || sprite->Kind() != kSpriteKindConstruction) {
        return;
    }
    // The cast relies on the kind test above. The drawing gets the base colour and works out its
    // own shades.
    drawing_(static_cast<CConstructionSprite&>(*sprite.Get()), width, height, color_);
}

void CGUIPlainCG::SetDrawing(Drawing drawing)
{
    // Setting the same drawing again leaves the flag alone, so it causes no redraw by itself. The
    // steps are added only when AddProcess runs.
    if (drawing != drawing_) {
        drawing_ = drawing;
        dirty_ = true;
    }
}

void CGUIPlainCG::AddBevelNormal(CConstructionSprite& s, int32_t w, int32_t h, const SPlainColor& base)
{
    // A base of 200 gives a face running from 210 to 190, a light edge of 240 and a dark edge of
    // 110, which looks raised.
    Bevel(s, w, h, Shifted(base, 10), Shifted(base, -10), Shifted(base, 40), Shifted(base, -90));
}

void CGUIPlainCG::AddBevelOn(CConstructionSprite& s, int32_t w, int32_t h, const SPlainColor& base)
{
    // The same edges as the normal bevel around a brighter face: 240 to 220 for a base of 200.
    Bevel(s, w, h, Shifted(base, 40), Shifted(base, 20), Shifted(base, 40), Shifted(base, -90));
}

void CGUIPlainCG::AddBevelDown(CConstructionSprite& s, int32_t w, int32_t h, const SPlainColor& base)
{
    // The edges change places: the top and left get 150 and the bottom and right 240 for a base of
    // 200, so the face looks pressed in.
    Bevel(s, w, h, base, Shifted(base, -20), Shifted(base, -50), Shifted(base, 40));
}

void CGUIPlainCG::AddBevelOnPressed(CConstructionSprite& s, int32_t w, int32_t h, const SPlainColor& base)
{
    // The sunken edges of the down bevel with a face lightened to 230 and 210 for a base of 200.
    Bevel(s, w, h, Shifted(base, 30), Shifted(base, 10), Shifted(base, -50), Shifted(base, 40));
}

void CGUIPlainCG::AddBevelDisabled(CConstructionSprite& s, int32_t w, int32_t h, const SPlainColor& base)
{
    Bevel(s, w, h, {240, 240, 240}, {230, 230, 230}, {230, 230, 230}, {240, 240, 240});
    // For a base of 200 the face runs from 240 to 230 and the frame uses the same two shades the
    // other way round, 230 above and 240 below, so the edges barely stand out.
    Bevel(s, w, h, Shifted(base, 40), Shifted(base, 30), Shifted(base, 30), Shifted(base, 40));
}

void CGUIPlainCG::AddUpArrow(CConstructionSprite& s, int32_t w, int32_t h, const SPlainColor& color,
                             bool down)
{
    // Row 0 is the tip, so leaving the rows in order points the arrow up.
    VerticalArrow(s, w, h, color, down, false);
}

void CGUIPlainCG::AddDownArrow(CConstructionSprite& s, int32_t w, int32_t h, const SPlainColor& color,
                               bool down)
{
    VerticalArrow(s, w, h, color, down, true);
}

void CGUIPlainCG::AddLeftArrow(CConstructionSprite& s, int32_t w, int32_t h, const SPlainColor& color,
                               bool down)
{
    HorizontalArrow(s, w, h, color, down, false);
}

void CGUIPlainCG::AddRightArrow(CConstructionSprite& s, int32_t w, int32_t h, const SPlainColor& color,
                                bool down)
{
    HorizontalArrow(s, w, h, color, down, true);
}

// Two strokes of short vertical lines in a box 0.2 of each side in and 0.6 large. For 20 by 20, x0
// and y0 are 4, cw and ch are 12 and each line is 2 long.
void CGUIPlainCG::AddCheckMark(CConstructionSprite& s, int32_t w, int32_t h, bool down)
{
    if (!MarkFits(w, h)) {
        return;
    }
    float x0 = 0.2f * static_cast<float>(w);
    float y0 = 0.2f * static_cast<float>(h);
    if (down) {
        x0 += 1.0f;
        y0 += 1.0f;
    }
    const float cw = 0.6f * static_cast<float>(w);
    const float ch = 0.6f * static_cast<float>(h);
    const float length = std::trunc(0.2f * ch);
    // The short stroke takes 0.3 of the width, here 3 columns, and falls from 0.5 to 0.8 of the
    // height: its lines start at y = 10, 11 and 12. In a very narrow box it has no columns, and
    // the division by `first` is not reached.
    const int32_t first = Trunc(0.3f * cw);
    for (int32_t j = 0; j < first; ++j) {
        const float x = std::trunc(static_cast<float>(j) + x0);
        const float y =
            static_cast<float>(j) * 0.3f * ch * (1.0f / static_cast<float>(first)) + 0.5f * ch + y0;
        Line(s, x, y, x, y + length, kBlack);
    }
    // The long stroke begins in the column after the short one, x = 7 in the example; a negative
    // count is taken as 0 so that it cannot shift the start left.
    const int32_t x1 = Trunc(static_cast<float>(first > 0 ? first : 0) + x0);
    const int32_t second = Trunc(0.7f * cw);
    // Rises from 0.8 of the height, where the short stroke was heading, to about 0.1. In the
    // example the 8 columns 7 to 14 start at y = 13 and end at y = 6.
    for (int32_t i = 0; i < second; ++i) {
        const float y =
            0.8f * ch + y0 - static_cast<float>(i) * 0.7f * ch * (1.0f / static_cast<float>(second));
        s.AddDrawLine(x1 + i, Trunc(y), x1 + i, Trunc(y + length), kBlack.r, kBlack.g, kBlack.b);
    }
}

// Defines the four state drawings of one arrow direction. They fix the mark's colour and offset,
// which leaves the parameter list that AddProcess calls with. Only the down state moves the arrow,
// and only the disabled one greys it.
#define VEYRA_ARROW_DRAWINGS(Name, Add)                                                                     \
    void CGUIPlainCG::Draw##Name##Normal(CConstructionSprite& s, int32_t w, int32_t h,                      \
                                         const SPlainColor& base)                                           \
    {                                                                                                       \
        AddBevelNormal(s, w, h, base);                                                                      \
        Add(s, w, h, kBlack, false);                                                                        \
    }                                                                                                       \
    void CGUIPlainCG::Draw##Name##On(CConstructionSprite& s, int32_t w, int32_t h, const SPlainColor& base) \
    {                                                                                                       \
        AddBevelOn(s, w, h, base);                                                                          \
        Add(s, w, h, kBlack, false);                                                                        \
    }                                                                                                       \
    void CGUIPlainCG::Draw##Name##Down(CConstructionSprite& s, int32_t w, int32_t h,                        \
                                       const SPlainColor& base)                                             \
    {                                                                                                       \
        AddBevelDown(s, w, h, base);                                                                        \
        Add(s, w, h, kBlack, true);                                                                         \
    }                                                                                                       \
    void CGUIPlainCG::Draw##Name##Disabled(CConstructionSprite& s, int32_t w, int32_t h,                    \
                                           const SPlainColor& base)                                         \
    {                                                                                                       \
        AddBevelDisabled(s, w, h, base);                                                                    \
        Add(s, w, h, kDisabledMark, false);                                                                 \
    }

VEYRA_ARROW_DRAWINGS(UpArrow, AddUpArrow)
VEYRA_ARROW_DRAWINGS(DownArrow, AddDownArrow)
VEYRA_ARROW_DRAWINGS(LeftArrow, AddLeftArrow)
VEYRA_ARROW_DRAWINGS(RightArrow, AddRightArrow)

#undef VEYRA_ARROW_DRAWINGS

void CGUIPlainCG::DrawBevelNormal(CConstructionSprite& s, int32_t w, int32_t h, const SPlainColor& base)
{
    AddBevelNormal(s, w, h, base);
}

void CGUIPlainCG::DrawBevelOn(CConstructionSprite& s, int32_t w, int32_t h, const SPlainColor& base)
{
    AddBevelOn(s, w, h, base);
}

void CGUIPlainCG::DrawBevelDown(CConstructionSprite& s, int32_t w, int32_t h, const SPlainColor& base)
{
    AddBevelDown(s, w, h, base);
}

void CGUIPlainCG::DrawBevelOnPressed(CConstructionSprite& s, int32_t w, int32_t h, const SPlainColor& base)
{
    // The bevel alone has this fifth state; the arrows and the check box have four.
    AddBevelOnPressed(s, w, h, base);
}

void CGUIPlainCG::DrawBevelDisabled(CConstructionSprite& s, int32_t w, int32_t h, const SPlainColor& base)
{
    AddBevelDisabled(s, w, h, base);
}

void CGUIPlainCG::DrawCheckNormal(CConstructionSprite& s, int32_t w, int32_t h, const SPlainColor& base)
{
    AddBevelNormal(s, w, h, base);
    AddCheckMark(s, w, h, false);
}

void CGUIPlainCG::DrawCheckOn(CConstructionSprite& s, int32_t w, int32_t h, const SPlainColor& base)
{
    AddBevelOn(s, w, h, base);
    AddCheckMark(s, w, h, false);
}

void CGUIPlainCG::DrawCheckDown(CConstructionSprite& s, int32_t w, int32_t h, const SPlainColor& base)
{
    AddBevelDown(s, w, h, base);
    // The tick moves by the same pixel as a pressed arrow.
    AddCheckMark(s, w, h, true);
}

void CGUIPlainCG::DrawCheckDisabled(CConstructionSprite& s, int32_t w, int32_t h, const SPlainColor& base)
{
    AddBevelDisabled(s, w, h, base);
    // AddCheckMark takes no colour, so the tick stays black here, while a disabled arrow turns
    // grey.
    AddCheckMark(s, w, h, false);
}

}  // namespace partsengine
