// The plain parts functions: each works on one state slot of a low-level part,
// the last argument. The part becomes a low-level part when it is a control,
// the slot's sprite becomes the function's kind (a sprite of another kind goes
// with its values, for a reading function too), then one property of it is set
// or read. A slot outside 0-3 names no sprite: the function answers its
// default and neither makes nor changes anything.
#include <string>
#include <vector>

#include "images/text_surface_property.h"
#include "parts/core/gui_parts_view.h"
#include "parts/core/projection.h"
#include "parts/library/partsengine_handlers.h"
#include "parts/sprites/cg_detection_sprite.h"
#include "parts/sprites/cg_sprite.h"
#include "parts/sprites/gauge_sprite.h"
#include "parts/sprites/loop_cg_sprite.h"
#include "parts/sprites/numeral_sprite.h"
#include "parts/sprites/rectangle_detection_sprite.h"
#include "parts/sprites/text_sprite.h"

namespace partsengine::library {

namespace {

// Every sprite function below gets its sprite here. The result is empty when the call has no
// arguments, the slot is out of range, or there is no part or no low-level view, so callers must
// test it before use. Sprite and kind have to belong together: the kind picks what the slot holds,
// and the template type is how the caller then uses it.
template <class Sprite>
CSlotSprite<Sprite> SpriteOf(const ryn3vm::CCallFrame& call, int32_t kind)
{
    // Without this test the index of the last argument, Count() - 1, would name no argument at
    // all.
    if (call.Count() == 0) {
        return {};
    }
    // Taking the slot from the end lets functions with different numbers of arguments share this
    // code: it is argument 3 in a call of four and argument 2 in a call of three. A new argument
    // must therefore go before the slot, never after it.
    const int32_t slot = call.Int(call.Count() - 1);
    // Checked before the part is looked up, so a bad slot makes no part and
    // turns no control into a plain part.
    if (!IsStateSlot(slot)) {
        return {};
    }
    const auto part = PartOf(call);
    // GetPartsView is used rather than GetView because only the low-level view has state slots.
    CGUIPartsView* view = part ? part->GetPartsView() : nullptr;
    return view != nullptr ? view->GetSlotSprite<Sprite>(kind, slot) : CSlotSprite<Sprite>();
}

// This and the helpers after it each tie one sprite class to its kind number, so that no function
// below has to pair them by hand.
CSlotSprite<CCGSprite> CGOf(const ryn3vm::CCallFrame& call)
{
    return SpriteOf<CCGSprite>(call, kSpriteKindCG);
}

CSlotSprite<CLoopCGSprite> LoopCGOf(const ryn3vm::CCallFrame& call)
{
    return SpriteOf<CLoopCGSprite>(call, kSpriteKindLoopCG);
}

CSlotSprite<CTextSprite> TextOf(const ryn3vm::CCallFrame& call)
{
    return SpriteOf<CTextSprite>(call, kSpriteKindText);
}

CSlotSprite<CNumeralSprite> NumeralOf(const ryn3vm::CCallFrame& call)
{
    return SpriteOf<CNumeralSprite>(call, kSpriteKindNumeral);
}

CSlotSprite<CRectangleDetectionSprite> RectHitOf(const ryn3vm::CCallFrame& call)
{
    return SpriteOf<CRectangleDetectionSprite>(call, kSpriteKindRectangleDetection);
}

CSlotSprite<CCGDetectionSprite> CGHitOf(const ryn3vm::CCallFrame& call)
{
    return SpriteOf<CCGDetectionSprite>(call, kSpriteKindCGDetection);
}

// The caller has already resolved the sprite, so one body serves every class that has
// SetSurfaceArea. An empty sprite is skipped, and the script gets no sign of it because the answer
// is void either way.
template <class Sprite>
ScriptValue SetArea(const ryn3vm::CCallFrame& call, const CSlotSprite<Sprite>& sprite)
{
    if (sprite) {
        sprite->SetSurfaceArea(call.Int(1), call.Int(2), call.Int(3), call.Int(4));
    }
    return Void();
}

template <class Sprite>
ScriptValue GetArea(const ryn3vm::CCallFrame& call, const CSlotSprite<Sprite>& sprite)
{
    if (sprite) {
        // The script's reference arguments are written only when there is a sprite; otherwise they
        // keep their old values.
        SetAreaReferences(call, sprite->GetSurfaceArea());
    }
    return Void();
}

// The text's font changed by one setter: the whole property set back, so the
// text is laid out again only when it differs.
template <typename Change>
ScriptValue ChangeTextFont(const ryn3vm::CCallFrame& call, Change change)
{
    const auto text = TextOf(call);
    if (!text) {
        return Default(call);
    }
    // This is a copy, so the change made to it below touches nothing on the sprite until
    // SetTextProperty hands the whole property back. Fields that the change leaves alone keep
    // their present values.
    textsurface::CTextSurfaceProperty font = text->GetDecoration().property;
    change(font);
    text->SetTextProperty(font);
    return ResultOf(true);
}

// Both gauge kinds share their class.
CSlotSprite<CGaugeSprite> GaugeOf(const ryn3vm::CCallFrame& call, int32_t kind)
{
    // Since the class is the same for both kinds, the compiler can't catch a mix-up: the kind
    // number alone decides whether the slot holds a horizontal or a vertical gauge.
    return SpriteOf<CGaugeSprite>(call, kind);
}

ScriptValue GaugeSetCGName(const ryn3vm::CCallFrame& call, int32_t kind)
{
    const auto gauge = GaugeOf(call, kind);
    // Two outcomes are kept apart: with a sprite the answer tells whether SetCG took the name, and
    // without one it is the call's default.
    return gauge ? ResultOf(gauge->SetCG(call.String(1))) : Default(call);
}

ScriptValue GaugeGetCGName(const ryn3vm::CCallFrame& call, int32_t kind)
{
    return Get(call, GaugeOf(call, kind), [](CGaugeSprite& g) { return g.GetCGName(); });
}

// The denominator comes first, the numerator second.
ScriptValue GaugeSetFraction(const ryn3vm::CCallFrame& call, int32_t kind)
{
    const auto gauge = GaugeOf(call, kind);
    if (!gauge) {
        return Default(call);
    }
    // SetFraction wants the numerator first, so the arguments are swapped. A script that passes
    // 100 and then 30 reaches the gauge as SetFraction(30, 100), which is 30 of 100.
    gauge->SetFraction(call.Float(2), call.Float(1));
    return ResultOf(true);
}

ScriptValue GaugeGetNumerator(const ryn3vm::CCallFrame& call, int32_t kind)
{
    return Get(call, GaugeOf(call, kind), [](CGaugeSprite& g) { return g.GetNumerator(); });
}

ScriptValue GaugeGetDenominator(const ryn3vm::CCallFrame& call, int32_t kind)
{
    return Get(call, GaugeOf(call, kind), [](CGaugeSprite& g) { return g.GetDenominator(); });
}

ScriptValue GaugeSetReverse(const ryn3vm::CCallFrame& call, int32_t kind)
{
    if (const auto gauge = GaugeOf(call, kind)) {
        gauge->SetReverse(call.Bool(1));
    }
    return Void();
}

ScriptValue GaugeGetReverse(const ryn3vm::CCallFrame& call, int32_t kind)
{
    return Get(call, GaugeOf(call, kind), [](CGaugeSprite& g) { return g.GetReverse(); });
}

}  // namespace

namespace fn {

// CG sprite.

ScriptValue CGSetCGName(const ryn3vm::CCallFrame& call)
{
    const auto cg = CGOf(call);
    // The mask keeps the low eight bits of argument 2, so 257 arrives as 1 and -1 as 255.
    return cg ? ResultOf(cg->SetCG(call.String(1), static_cast<uint8_t>(call.Int(2) & 0xFF))) : Default(call);
}

ScriptValue CGSetCGNamePlain(const ryn3vm::CCallFrame& call)
{
    const auto cg = CGOf(call);
    // The short form has no mode argument and passes 0. Its slot is argument 2 instead of 3, which
    // SpriteOf handles by reading the last argument.
    return cg ? ResultOf(cg->SetCG(call.String(1), 0)) : Default(call);
}

ScriptValue CGGetCGName(const ryn3vm::CCallFrame& call)
{
    return Get(call, CGOf(call), [](CCGSprite& cg) { return cg.GetCGName(); });
}

ScriptValue CGGetDeform(const ryn3vm::CCallFrame& call)
{
    // The mode is widened to int32_t so that the script gets an integer, matching the integer it
    // passed to CGSetCGName.
    return Get(call, CGOf(call), [](CCGSprite& cg) { return static_cast<int32_t>(cg.GetTransformMode()); });
}

// A negative value leaves the area, and the answer is still true.
ScriptValue CGSetSurfaceArea(const ryn3vm::CCallFrame& call)
{
    // The shared SetArea isn't used because it answers void, while this function has to report a
    // result.
    const auto cg = CGOf(call);
    if (!cg) {
        return Default(call);
    }
    cg->SetSurfaceArea(call.Int(1), call.Int(2), call.Int(3), call.Int(4));
    return ResultOf(true);
}

ScriptValue CGDoSurfaceArea(const ryn3vm::CCallFrame& call)
{
    // In spite of its name this is the reading side: it changes no area but writes the sprite's
    // present one to the call's references.
    return GetArea(call, CGOf(call));
}

// Loop CG sprite.

ScriptValue LoopCGSetCGName(const ryn3vm::CCallFrame& call)
{
    const auto loop = LoopCGOf(call);
    // Arguments 2 to 4 are passed on in order after the name, which makes the slot argument 5. The
    // result is that of SetSequence, so a sequence that is refused can be told from one that is
    // taken.
    return loop ? ResultOf(loop->SetSequence(call.String(1), call.Int(2), call.Int(3), call.Int(4)))
                : Default(call);
}

ScriptValue LoopCGSetSurfaceArea(const ryn3vm::CCallFrame& call)
{
    return SetArea(call, LoopCGOf(call));
}

ScriptValue LoopCGDoSurfaceArea(const ryn3vm::CCallFrame& call)
{
    return GetArea(call, LoopCGOf(call));
}

ScriptValue LoopCGGetCGName(const ryn3vm::CCallFrame& call)
{
    return Get(call, LoopCGOf(call), [](CLoopCGSprite& loop) { return loop.GetCGName(); });
}

ScriptValue LoopCGGetStartNumber(const ryn3vm::CCallFrame& call)
{
    return Get(call, LoopCGOf(call), [](CLoopCGSprite& loop) { return loop.GetStart(); });
}

ScriptValue LoopCGGetCount(const ryn3vm::CCallFrame& call)
{
    return Get(call, LoopCGOf(call), [](CLoopCGSprite& loop) { return loop.GetCount(); });
}

ScriptValue LoopCGGetShowMs(const ryn3vm::CCallFrame& call)
{
    return Get(call, LoopCGOf(call), [](CLoopCGSprite& loop) { return loop.GetFrameTime(); });
}

// Text sprite.

ScriptValue TextSetText(const ryn3vm::CCallFrame& call)
{
    const auto text = TextOf(call);
    if (!text) {
        return Default(call);
    }
    // The text is replaced as a whole; TextAddText is the one that keeps what is there. The answer
    // is true whenever the sprite exists, whatever the string holds.
    text->SetText(call.String(1));
    return ResultOf(true);
}

ScriptValue TextGetText(const ryn3vm::CCallFrame& call)
{
    return Get(call, TextOf(call), [](CTextSprite& text) { return text.GetText(); });
}

ScriptValue TextAddText(const ryn3vm::CCallFrame& call)
{
    const auto text = TextOf(call);
    if (!text) {
        return Default(call);
    }
    // The new string is joined to the present text and the result is set in one piece, through a
    // different method than TextSetText uses. Adding to an empty text gives just the new string.
    text->SetTextAndLayout(text->GetText() + call.String(1));
    return ResultOf(true);
}

ScriptValue TextRemoveFirstLine(const ryn3vm::CCallFrame& call)
{
    const auto text = TextOf(call);
    if (!text) {
        return Default(call);
    }
    text->RemoveFirstLine();
    return ResultOf(true);
}

// A negative value leaves the area.
ScriptValue TextSetSurfaceArea(const ryn3vm::CCallFrame& call)
{
    if (const auto text = TextOf(call)) {
        text->SetSurfaceArea(call.Int(1), call.Int(2), call.Int(3), call.Int(4));
    }
    return Void();
}

ScriptValue TextGetSurfaceArea(const ryn3vm::CCallFrame& call)
{
    return GetArea(call, TextOf(call));
}

ScriptValue TextSetHighlight(const ryn3vm::CCallFrame& call)
{
    if (const auto text = TextOf(call)) {
        // The list holds this single highlight, so it replaces any set before. TextAddHighlight
        // takes the same five values but leaves the earlier ones in place.
        text->SetHighlights(
            {CTextHighlightModel(call.Int(1), call.Int(2), call.Int(3), call.Int(4), call.Int(5))});
    }
    return Void();
}

ScriptValue TextAddHighlight(const ryn3vm::CCallFrame& call)
{
    if (const auto text = TextOf(call)) {
        text->AddHighlight(call.Int(1), call.Int(2), call.Int(3), call.Int(4), call.Int(5));
    }
    return Void();
}

ScriptValue TextClearHighlights(const ryn3vm::CCallFrame& call)
{
    if (const auto text = TextOf(call)) {
        text->ClearHighlights();
    }
    return Void();
}

ScriptValue TextSetShowNewline(const ryn3vm::CCallFrame& call)
{
    const auto text = TextOf(call);
    // The setter is called only for a real change, so a script may repeat this call each frame
    // without disturbing the text.
    if (text && text->GetShowLineBreaks() != call.Bool(1)) {
        text->SetShowLineBreaks(call.Bool(1));
    }
    return Void();
}

ScriptValue TextGetShowNewline(const ryn3vm::CCallFrame& call)
{
    return Get(call, TextOf(call), [](CTextSprite& text) { return text.GetShowLineBreaks(); });
}

ScriptValue TextSetCharTime(const ryn3vm::CCallFrame& call)
{
    const auto text = TextOf(call);
    // As with the newline switch, an unchanged time doesn't reach the sprite.
    if (text && text->GetTimePerCharacter() != call.Int(1)) {
        text->SetTimePerCharacter(call.Int(1));
    }
    return Void();
}

ScriptValue TextGetCharTime(const ryn3vm::CCallFrame& call)
{
    return Get(call, TextOf(call), [](CTextSprite& text) { return text.GetTimePerCharacter(); });
}

ScriptValue TextSetTextPosition(const ryn3vm::CCallFrame& call)
{
    const auto text = TextOf(call);
    // The value is cut to eight bits before the comparison, since the sprite keeps it in that
    // form. Comparing the raw argument would see 256 as different from a stored 0 on every call,
    // though both mean the same position.
    const auto position = static_cast<uint8_t>(call.Int(1) & 0xFF);
    if (text && text->GetTextPosition() != position) {
        text->SetTextPosition(position);
    }
    return Void();
}

ScriptValue TextGetTextPosition(const ryn3vm::CCallFrame& call)
{
    return Get(call, TextOf(call),
               [](CTextSprite& text) { return static_cast<int32_t>(text.GetTextPosition()); });
}

ScriptValue TextSetTagEnabled(const ryn3vm::CCallFrame& call)
{
    const auto text = TextOf(call);
    // Skipped when the switch already has this value, so repeated calls don't reach the sprite.
    if (text && text->GetTagProcessing() != call.Bool(1)) {
        text->SetTagProcessing(call.Bool(1));
    }
    return Void();
}

ScriptValue TextGetTagEnabled(const ryn3vm::CCallFrame& call)
{
    return Get(call, TextOf(call), [](CTextSprite& text) { return text.GetTagProcessing(); });
}

ScriptValue TextEndReveal(const ryn3vm::CCallFrame& call)
{
    if (const auto text = TextOf(call)) {
        text->FinishText();
    }
    return Void();
}

ScriptValue TextIsRevealed(const ryn3vm::CCallFrame& call)
{
    // Together with TextEndReveal this lets a script ask whether the text is complete and, if it
    // isn't, finish it at once.
    return Get(call, TextOf(call), [](CTextSprite& text) { return text.IsTextComplete(); });
}

ScriptValue TextSetFont(const ryn3vm::CCallFrame& call)
{
    // Unlike the single setters below, this overwrites the whole copy with a font built from the
    // arguments starting at 1, so nothing of the former font is kept.
    return ChangeTextFont(call,
                          [&](textsurface::CTextSurfaceProperty& font) { font = FontArguments(call, 1); });
}

ScriptValue TextGetFont(const ryn3vm::CCallFrame& call)
{
    // The references are checked before the sprite is fetched, because fetching can change what
    // the slot holds. A call that has nowhere to write the font therefore ends without touching
    // the part.
    if (!HasFontRecordReferences(call)) {
        return Void();
    }
    if (const auto text = TextOf(call)) {
        WriteFontRecord(call, text->GetDecoration().property);
    }
    return Void();
}

ScriptValue TextSetFontType(const ryn3vm::CCallFrame& call)
{
    // Only the type changes; size, colours and weights come from the sprite's present font through
    // ChangeTextFont. The setters that follow work the same way, so they can be called in any
    // order.
    return ChangeTextFont(call,
                          [&](textsurface::CTextSurfaceProperty& font) { font.SetFontType(call.Int(1)); });
}

ScriptValue TextSetFontSize(const ryn3vm::CCallFrame& call)
{
    return ChangeTextFont(call, [&](textsurface::CTextSurfaceProperty& font) { font.SetSize(call.Int(1)); });
}

ScriptValue TextSetFontColor(const ryn3vm::CCallFrame& call)
{
    return ChangeTextFont(call, [&](textsurface::CTextSurfaceProperty& font) {
        // Each channel goes through Clamp255 before it is stored, so a script's value is never
        // passed on raw.
        font.SetColour(Clamp255(call.Int(1)), Clamp255(call.Int(2)), Clamp255(call.Int(3)));
    });
}

ScriptValue TextSetFontWeight(const ryn3vm::CCallFrame& call)
{
    return ChangeTextFont(call,
                          [&](textsurface::CTextSurfaceProperty& font) { font.SetWeight(call.Float(1)); });
}

ScriptValue TextSetFontEdgeColor(const ryn3vm::CCallFrame& call)
{
    return ChangeTextFont(call, [&](textsurface::CTextSurfaceProperty& font) {
        // The edge has its own colour, separate from the one TextSetFontColor sets, and takes its
        // channels in the same order from arguments 1 to 3.
        font.SetEdgeColour(Clamp255(call.Int(1)), Clamp255(call.Int(2)), Clamp255(call.Int(3)));
    });
}

ScriptValue TextSetFontEdge(const ryn3vm::CCallFrame& call)
{
    return ChangeTextFont(
        call, [&](textsurface::CTextSurfaceProperty& font) { font.SetEdgeWeight(call.Float(1)); });
}

ScriptValue TextSetCharSpace(const ryn3vm::CCallFrame& call)
{
    const auto text = TextOf(call);
    if (!text) {
        return Default(call);
    }
    // The answer is true even when the spacing is already right and nothing is set: it says that
    // the sprite was there, not that something changed. TextSetLineSpace follows the same rule.
    if (text->GetDecoration().characterSpacing != call.Int(1)) {
        text->SetCharacterSpacing(call.Int(1));
    }
    return ResultOf(true);
}

ScriptValue TextSetLineSpace(const ryn3vm::CCallFrame& call)
{
    const auto text = TextOf(call);
    if (!text) {
        return Default(call);
    }
    if (text->GetDecoration().lineSpacing != call.Int(1)) {
        text->SetLineSpacing(call.Int(1));
    }
    return ResultOf(true);
}

ScriptValue TextGetCharSpace(const ryn3vm::CCallFrame& call)
{
    return Get(call, TextOf(call), [](CTextSprite& text) { return text.GetDecoration().characterSpacing; });
}

ScriptValue TextGetLineSpace(const ryn3vm::CCallFrame& call)
{
    return Get(call, TextOf(call), [](CTextSprite& text) { return text.GetDecoration().lineSpacing; });
}

ScriptValue TextSetRubyFont(const ryn3vm::CCallFrame& call)
{
    if (const auto text = TextOf(call)) {
        // The ruby font is replaced as a whole from the arguments, and the main font is not
        // involved. The answer is void, so a script can't see here whether a sprite was found.
        text->SetRubyTextProperty(FontArguments(call, 1));
    }
    return Void();
}

ScriptValue TextGetRubyFont(const ryn3vm::CCallFrame& call)
{
    // The same order as in TextGetFont: without references to fill, the slot must not be touched.
    if (!HasFontRecordReferences(call)) {
        return Void();
    }
    if (const auto text = TextOf(call)) {
        WriteFontRecord(call, text->GetRubyDecoration().property);
    }
    return Void();
}

ScriptValue TextSetRubyCharSpace(const ryn3vm::CCallFrame& call)
{
    if (const auto text = TextOf(call)) {
        // No comparison with the present spacing is made here, so every call reaches the sprite.
        text->SetRubyCharacterSpacing(call.Int(1));
    }
    return Void();
}

ScriptValue TextGetRubyCharSpace(const ryn3vm::CCallFrame& call)
{
    return Get(call, TextOf(call),
               [](CTextSprite& text) { return text.GetRubyDecoration().characterSpacing; });
}

// Gauge sprites, horizontal then vertical.

ScriptValue HGaugeSetCGName(const ryn3vm::CCallFrame& call)
{
    // The horizontal functions differ from the vertical ones only in the kind they pass. Using one
    // of each on the same slot makes the slot change kind, and the earlier gauge's name and
    // fraction are lost with it.
    return GaugeSetCGName(call, kSpriteKindHGauge);
}

ScriptValue HGaugeGetCGName(const ryn3vm::CCallFrame& call)
{
    return GaugeGetCGName(call, kSpriteKindHGauge);
}

ScriptValue HGaugeSetDenominator(const ryn3vm::CCallFrame& call)
{
    // This sets both halves of the fraction, not the denominator alone: argument 1 is the
    // denominator and argument 2 the numerator.
    return GaugeSetFraction(call, kSpriteKindHGauge);
}

ScriptValue HGaugeGetNumerator(const ryn3vm::CCallFrame& call)
{
    return GaugeGetNumerator(call, kSpriteKindHGauge);
}

ScriptValue HGaugeGetDenominator(const ryn3vm::CCallFrame& call)
{
    return GaugeGetDenominator(call, kSpriteKindHGauge);
}

ScriptValue HGaugeSetReverse(const ryn3vm::CCallFrame& call)
{
    return GaugeSetReverse(call, kSpriteKindHGauge);
}

ScriptValue HGaugeGetReverse(const ryn3vm::CCallFrame& call)
{
    return GaugeGetReverse(call, kSpriteKindHGauge);
}

ScriptValue HGaugeSetSurfaceArea(const ryn3vm::CCallFrame& call)
{
    // The shared SetArea answers void, so an area call on a bad slot passes silently.
    return SetArea(call, GaugeOf(call, kSpriteKindHGauge));
}

ScriptValue HGaugeGetSurfaceArea(const ryn3vm::CCallFrame& call)
{
    return GetArea(call, GaugeOf(call, kSpriteKindHGauge));
}

ScriptValue VGaugeSetCGName(const ryn3vm::CCallFrame& call)
{
    return GaugeSetCGName(call, kSpriteKindVGauge);
}

ScriptValue VGaugeGetCGName(const ryn3vm::CCallFrame& call)
{
    return GaugeGetCGName(call, kSpriteKindVGauge);
}

ScriptValue VGaugeSetDenominator(const ryn3vm::CCallFrame& call)
{
    // Takes its arguments in the same order as the horizontal function, the denominator before the
    // numerator.
    return GaugeSetFraction(call, kSpriteKindVGauge);
}

ScriptValue VGaugeGetNumerator(const ryn3vm::CCallFrame& call)
{
    return GaugeGetNumerator(call, kSpriteKindVGauge);
}

ScriptValue VGaugeGetDenominator(const ryn3vm::CCallFrame& call)
{
    return GaugeGetDenominator(call, kSpriteKindVGauge);
}

ScriptValue VGaugeSetReverse(const ryn3vm::CCallFrame& call)
{
    return GaugeSetReverse(call, kSpriteKindVGauge);
}

ScriptValue VGaugeGetReverse(const ryn3vm::CCallFrame& call)
{
    return GaugeGetReverse(call, kSpriteKindVGauge);
}

ScriptValue VGaugeSetSurfaceArea(const ryn3vm::CCallFrame& call)
{
    return SetArea(call, GaugeOf(call, kSpriteKindVGauge));
}

ScriptValue VGaugeGetSurfaceArea(const ryn3vm::CCallFrame& call)
{
    return GetArea(call, GaugeOf(call, kSpriteKindVGauge));
}

// Numeral sprite.

ScriptValue NumeralSetCGName(const ryn3vm::CCallFrame& call)
{
    const auto numeral = NumeralOf(call);
    if (!numeral) {
        return Default(call);
    }
    // The result of SetCG isn't passed on, so true means only that the numeral sprite was there.
    // CGSetCGName and the gauge functions report the outcome instead.
    numeral->SetCG(call.String(1));
    return ResultOf(true);
}

ScriptValue NumeralGetCGName(const ryn3vm::CCallFrame& call)
{
    return Get(call, NumeralOf(call), [](CNumeralSprite& numeral) { return numeral.GetCGName(); });
}

ScriptValue NumeralSetCGNameWidths(const ryn3vm::CCallFrame& call)
{
    const auto numeral = NumeralOf(call);
    if (!numeral) {
        return Default(call);
    }
    std::vector<int32_t> widths;
    // The widths follow the name, so glyph i comes from argument 2 + i and the slot stands after
    // the last of them. All kNumeralGlyphCount widths are expected in the call.
    for (std::size_t i = 0; i < static_cast<std::size_t>(kNumeralGlyphCount); ++i) {
        widths.push_back(call.Int(2 + i));
    }
    numeral->SetCGStrip(call.String(1), widths);
    return ResultOf(true);
}

ScriptValue NumeralGetWidths(const ryn3vm::CCallFrame& call)
{
    if (const auto numeral = NumeralOf(call)) {
        const std::vector<int32_t>& widths = numeral->GetWidths();
        for (std::size_t i = 0; i < static_cast<std::size_t>(kNumeralGlyphCount); ++i) {
            // The sprite's list may be shorter than the glyph count, for example when no widths
            // were set; the rest of the references then receive 0 instead of a read past the end.
            // There is no name in this call, so glyph i goes to argument 1 + i, one lower than in
            // the setter.
            call.SetInt(1 + i, i < widths.size() ? widths[i] : 0);
        }
    }
    return Void();
}

ScriptValue NumeralSetFont(const ryn3vm::CCallFrame& call)
{
    if (const auto numeral = NumeralOf(call)) {
        // The font is built from the arguments and replaces the former one completely; the numeral
        // has no setters for single font properties.
        numeral->SetTextProperty(FontArguments(call, 1));
    }
    return Void();
}

ScriptValue NumeralGetFont(const ryn3vm::CCallFrame& call)
{
    // As for the text fonts, the check comes first so that a call without references leaves the
    // slot's sprite alone.
    if (!HasFontRecordReferences(call)) {
        return Void();
    }
    if (const auto numeral = NumeralOf(call)) {
        WriteFontRecord(call, numeral->GetTextProperty());
    }
    return Void();
}

ScriptValue NumeralSetFullWidth(const ryn3vm::CCallFrame& call)
{
    if (const auto numeral = NumeralOf(call)) {
        numeral->SetFullWidth(call.Bool(1));
    }
    return Void();
}

ScriptValue NumeralGetFullWidth(const ryn3vm::CCallFrame& call)
{
    return Get(call, NumeralOf(call), [](CNumeralSprite& numeral) { return numeral.GetFullWidth(); });
}

ScriptValue NumeralSetNumber(const ryn3vm::CCallFrame& call)
{
    const auto numeral = NumeralOf(call);
    if (!numeral) {
        return Default(call);
    }
    // Only the value is stored here. Commas, digit count and zero padding are separate properties
    // with their own functions, so they stay in force when the number changes.
    numeral->SetValue(call.Int(1));
    return ResultOf(true);
}

ScriptValue NumeralGetNumber(const ryn3vm::CCallFrame& call)
{
    return Get(call, NumeralOf(call), [](CNumeralSprite& numeral) { return numeral.GetValue(); });
}

ScriptValue NumeralSetComma(const ryn3vm::CCallFrame& call)
{
    const auto numeral = NumeralOf(call);
    if (!numeral) {
        return Default(call);
    }
    numeral->SetCommaDisplay(call.Bool(1));
    return ResultOf(true);
}

ScriptValue NumeralGetComma(const ryn3vm::CCallFrame& call)
{
    return Get(call, NumeralOf(call), [](CNumeralSprite& numeral) { return numeral.GetCommaDisplay(); });
}

ScriptValue NumeralSetCharSpace(const ryn3vm::CCallFrame& call)
{
    const auto numeral = NumeralOf(call);
    if (!numeral) {
        return Default(call);
    }
    numeral->SetCharSpace(call.Int(1));
    return ResultOf(true);
}

ScriptValue NumeralGetCharSpace(const ryn3vm::CCallFrame& call)
{
    return Get(call, NumeralOf(call), [](CNumeralSprite& numeral) { return numeral.GetCharSpace(); });
}

ScriptValue NumeralSetDigits(const ryn3vm::CCallFrame& call)
{
    const auto numeral = NumeralOf(call);
    if (!numeral) {
        return Default(call);
    }
    numeral->SetDigitCount(call.Int(1));
    return ResultOf(true);
}

ScriptValue NumeralGetDigits(const ryn3vm::CCallFrame& call)
{
    return Get(call, NumeralOf(call), [](CNumeralSprite& numeral) { return numeral.GetDigitCount(); });
}

ScriptValue NumeralSetSurfaceArea(const ryn3vm::CCallFrame& call)
{
    return SetArea(call, NumeralOf(call));
}

ScriptValue NumeralGetSurfaceArea(const ryn3vm::CCallFrame& call)
{
    return GetArea(call, NumeralOf(call));
}

ScriptValue NumeralSetDisplayType(const ryn3vm::CCallFrame& call)
{
    if (const auto numeral = NumeralOf(call)) {
        // The number is passed on unchecked by this function; what the sprite accepts is decided
        // in SetDisplayType. The getter converts the stored type back to an integer for the
        // script.
        numeral->SetDisplayType(call.Int(1));
    }
    return Void();
}

ScriptValue NumeralGetDisplayType(const ryn3vm::CCallFrame& call)
{
    return Get(call, NumeralOf(call),
               [](CNumeralSprite& numeral) { return static_cast<int32_t>(numeral.GetDisplayType()); });
}

ScriptValue NumeralSetZeroPad(const ryn3vm::CCallFrame& call)
{
    if (const auto numeral = NumeralOf(call)) {
        numeral->SetZeroPadding(call.Bool(1));
    }
    return Void();
}

ScriptValue NumeralGetZeroPad(const ryn3vm::CCallFrame& call)
{
    return Get(call, NumeralOf(call), [](CNumeralSprite& numeral) { return numeral.GetZeroPadding(); });
}

// Rectangle hit-area sprite.

ScriptValue RectHitSetSize(const ryn3vm::CCallFrame& call)
{
    const auto hit = RectHitOf(call);
    if (!hit) {
        return Default(call);
    }
    // Takes a width and height in whole units, while RectHitSetCorners gives the area four free
    // corners. Both work on the same sprite of the slot.
    hit->SetRectangle(call.Int(1), call.Int(2));
    return ResultOf(true);
}

ScriptValue RectHitSetCorners(const ryn3vm::CCallFrame& call)
{
    if (const auto hit = RectHitOf(call)) {
        SPoint2 corners[4];
        for (std::size_t i = 0; i < 4; ++i) {
            // Corner i takes arguments 1 + 2i and 2 + 2i, so corner 0 is 1 and 2, corner 3 is 7
            // and 8, and the slot is argument 9. The integers become floats, which are exact up to
            // 16777216 in size and rounded beyond that.
            corners[i] = {static_cast<float>(call.Int(1 + 2 * i)), static_cast<float>(call.Int(2 + 2 * i))};
        }
        hit->SetQuadrilateral(corners);
    }
    return Void();
}

// Corners from save or definition data may be anything a float holds: they
// saturate, and NaN reads 0.
ScriptValue RectHitGetCorners(const ryn3vm::CCallFrame& call)
{
    if (const auto hit = RectHitOf(call)) {
        const SPoint2* corners = hit->GetCorners();
        for (std::size_t i = 0; i < 4; ++i) {
            // The layout mirrors the setter, two references to a corner. A plain cast would be
            // undefined behaviour for a float outside the range of int32_t, which is why the
            // conversion goes through SaturateToInt.
            call.SetInt(1 + 2 * i, SaturateToInt(corners[i].x));
            call.SetInt(2 + 2 * i, SaturateToInt(corners[i].y));
        }
    }
    return Void();
}

ScriptValue RectHitSetSurfaceArea(const ryn3vm::CCallFrame& call)
{
    return SetArea(call, RectHitOf(call));
}

ScriptValue RectHitGetSurfaceArea(const ryn3vm::CCallFrame& call)
{
    return GetArea(call, RectHitOf(call));
}

// CG hit-area sprite.

ScriptValue CGHitSetCGName(const ryn3vm::CCallFrame& call)
{
    const auto hit = CGHitOf(call);
    // The hit area's image is set on a sprite of its own kind, not on the CG sprite, so using both
    // on one slot makes each replace the other. The answer carries the result of SetCG.
    return hit ? ResultOf(hit->SetCG(call.String(1))) : Default(call);
}

ScriptValue CGHitGetCGName(const ryn3vm::CCallFrame& call)
{
    return Get(call, CGHitOf(call), [](CCGDetectionSprite& hit) { return hit.GetCGName(); });
}

ScriptValue CGHitSetSurfaceArea(const ryn3vm::CCallFrame& call)
{
    return SetArea(call, CGHitOf(call));
}

ScriptValue CGHitGetSurfaceArea(const ryn3vm::CCallFrame& call)
{
    // As with the other area readers, the references stay as they were when the slot gives no
    // sprite.
    return GetArea(call, CGHitOf(call));
}

}  // namespace fn

}  // namespace partsengine::library
