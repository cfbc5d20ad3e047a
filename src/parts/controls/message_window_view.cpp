/*
 * Draws a message window from three members, the picture, the text and the key-wait mark, and
 * keeps them in step with the model. Rebuild copies the model's content into the members when
 * changed is set; ApplyEffects and LayOut then set colour, opacity and place on each visible
 * update, since these depend on the draw state and the owner's origin. New text comes in through
 * SetText, which empties the text sprite until the next rebuild fills it again, while a loaded
 * model passes through OnModelLoaded and appears in full.
 */
#include "parts/controls/message_window_view.h"

#include <algorithm>
#include <cmath>

#include "base/ex_reader.h"
#include "base/sjis_literal.h"
#include "data/main_ex_file.h"
#include "parts/controls/button_view.h"
#include "parts/controls/control_text.h"
#include "parts/controls/dump_text.h"
#include "parts/controls/generated_state_images.h"
#include "parts/controls/slot_sprite.h"
#include "parts/core/gui_component.h"
#include "parts/core/gui_parts_view.h"
#include "parts/core/projection.h"
#include "parts/sprites/cg_sprite.h"
#include "parts/sprites/loop_cg_sprite.h"
#include "parts/sprites/text_sprite.h"
#include "vm/engine_callbacks.h"

namespace partsengine {

namespace {

constexpr int32_t kPanelWidth = 1024;
constexpr int32_t kPanelHeight = 256;

}  // namespace

void GetMessageWindowBrightness(int32_t (&rgb)[3])
{
    auto list = MainEXFile::GetReaderList();
    auto* tree = dynamic_cast<IEXTreeReader*>(list.Get());
    const common::CEXArrayReader array(
        tree != nullptr ? tree->GetArray("Ｅ＿メッセージウィンドウ.明るさ乗算色"_sj) : nullptr);
    for (int i = 0; i < 3; ++i) {
        rgb[i] = array.GetInt(i, 0);
    }
}

CGUIMessageWindowView::CGUIMessageWindowView(CGUIComponent& owner)
    : CGUIModelView(kControlMessageWindow, owner)
{
    window_ = CreateMember();
    text_ = CreateMember();
    mark_ = CreateMember();
    // Read once here and kept, so a later change of the definition does not reach an existing
    // window.
    GetMessageWindowBrightness(brightness_);
    if (auto* text = SlotSprite<CTextSprite>(*text_, kSpriteKindText)) {
        text->SetTagProcessing(true);
    }
    MuteEvents({kEventScroll, kEventChangedFlg, kEventSelected});
}

void CGUIMessageWindowView::SetText(const std::string& text, int32_t number, const std::string& scenario,
                                    int32_t scenarioNumber, int32_t position)
{
    // Repeats the model's own test because the sprite must be left alone too: a restart for an
    // unchanged message would type it again from the start. It has to run before SetMessage, which
    // overwrites the values compared.
    if (text == model_.text && number == model_.messageNumber) {
        return;
    }
    model_.SetMessage(text, number, scenario, scenarioNumber, position);
    if (auto* sprite = SlotSprite<CTextSprite>(*text_, kSpriteKindText)) {
        // The old message disappears at once; the new one reaches the sprite in BuildText, when
        // the next Update sees changed.
        sprite->Restart();
        sprite->SetText("");
    }
}

void CGUIMessageWindowView::OnModelLoaded()
{
    // Has to come before FinishText, since BuildText is what hands the loaded text to the sprite.
    // It also clears changed, so the next Update does not rebuild for this load.
    Rebuild();
    FinishText();
}

void CGUIMessageWindowView::FinishText()
{
    if (auto* sprite = SlotSprite<CTextSprite>(*text_, kSpriteKindText)) {
        sprite->FinishText();
    }
}

void CGUIMessageWindowView::OnEvent(IEventSender*, IEventArgs* args)
{
    if (args != nullptr) {
        subject_.Notify(*args, this);
    }
}

int32_t CGUIMessageWindowView::GetSize(int32_t& width, int32_t& height, int32_t) const
{
    // Tests for an empty name, where BuildWindow tests whether the picture exists. A flat name
    // that is set therefore decides the size even if the CG or the panel is what gets drawn.
    if (!model_.flatName.empty()) {
        GetControlFlatSize(model_.flatName, width, height);
    } else if (!model_.cgName.empty()) {
        GetControlCGSize(model_.cgName, width, height);
    } else {
        width = kPanelWidth;
        height = kPanelHeight;
    }
    return 0;
}

int32_t CGUIMessageWindowView::Update(int32_t elapsed, const SPartsDrawState& state, int32_t dx, int32_t dy)
{
    // Runs for a hidden window too, so its members are current when it appears. Effects and layout
    // wait for visibility, but come before the members' update so that they take part in the same
    // frame.
    if (model_.changed) {
        Rebuild();
    }
    if (state.visible) {
        ApplyEffects(state);
        LayOut();
    }
    memberSet_->Update(elapsed, elapsed, state, dx, dy);
    memberSet_->UpdateMouseOnCursor();
    SCreatedEventArgs created;
    subject_.Notify(created);
    return 0;
}

void CGUIMessageWindowView::Rebuild()
{
    model_.changed = false;
    BuildWindow();
    BuildText();
    BuildMark();
}

void CGUIMessageWindowView::BuildWindow()
{
    CGUIPartsView* view = PreparePlainMember(*window_);
    if (view == nullptr) {
        return;
    }
    // The first picture that exists wins: flat, then CG. A name that is set but not found falls
    // through, down to the generated grey panel.
    if (ControlFlatExists(model_.flatName)) {
        GetControlFlats()->Show(*view, model_.flatName, 1);
    } else if (ControlCGExists(model_.cgName)) {
        if (auto* cg = SlotSprite<CCGSprite>(*window_, kSpriteKindCG)) {
            cg->SetCG(model_.cgName, 0);
        }
    } else {
        BuildGeneratedImage(
            *view, 1, kPanelWidth, kPanelHeight,
            [](CConstructionSprite& sprite, int32_t w, int32_t h) {
                CGUIPlainCG::DrawBevelNormal(sprite, w, h, SPlainColor{200, 200, 200});
            },
            SControlText());
    }
}

void CGUIMessageWindowView::BuildText()
{
    PreparePlainMember(*text_);
    auto* sprite = SlotSprite<CTextSprite>(*text_, kSpriteKindText);
    if (sprite == nullptr) {
        return;
    }
    // The rate is the program's: a value that is not a number or out of
    // range must not reach an int as it is.
    const float rate = ryn3vm::CallGetMessageSpeedRate().GetFloat();
    // For example, a speed of 23 at a rate of 2 gives 46 per character.
    sprite->SetTimePerCharacter(SaturateToInt(static_cast<float>(model_.characterSpeed) * rate));
    const uint8_t position = model_.textPosition;
    // Makes the text member's origin match the point of the text area that LayOut places it on;
    // the two must use the same position value.
    text_->Model().originMode = position;
    if (position >= 1 && position <= 9) {
        // Positions count from 1 across rows of three, so the remainder is the column: position 5
        // gives 4 % 3 = 1 and passes 8, position 3 passes 9 and position 7 passes 7. Any other
        // position leaves the sprite's setting untouched.
        const int column = (position - 1) % 3;
        sprite->SetTextPosition(column == 1 ? 8 : column == 2 ? 9 : 7);
    }
    sprite->SetCharacterSpacing(model_.characterSpacing);
    sprite->SetLineSpacing(model_.lineSpacing);
    // A copy, so that the colour for read text never gets into the model, where Save and Dump
    // would store it.
    textsurface::CTextSurfaceProperty font = model_.font;
    if (model_.alreadyRead) {
        int32_t r = font.GetColour(0), g = font.GetColour(1), b = font.GetColour(2);
        ryn3vm::CallGetReadMessageTextColor(r, g, b);
        // The colour comes from the program, so each part is held to 0 to 255 before it reaches
        // the font.
        font.SetColour(std::clamp(r, 0, 255), std::clamp(g, 0, 255), std::clamp(b, 0, 255));
    }
    sprite->SetTextProperty(font);
    sprite->SetText(model_.text);
}

void CGUIMessageWindowView::BuildMark()
{
    CGUIPartsView* view = PreparePlainMember(*mark_);
    const SKeyWaitMark& mark = model_.mark;
    if (view != nullptr) {
        if (ControlFlatExists(mark.flatName)) {
            // The flat comes first. One non-zero loop value is enough to choose the loop, and that
            // branch does not check that its pictures exist; a still CG needs all three at 0. If
            // nothing fits, a ▼ glyph stands in.
            GetControlFlats()->Show(*view, mark.flatName, 1);
        } else if (mark.loopStart != 0 || mark.loopCount != 0 || mark.loopTime != 0) {
            if (auto* loop = SlotSprite<CLoopCGSprite>(*mark_, kSpriteKindLoopCG)) {
                loop->SetSequence(mark.cgName, mark.loopStart, mark.loopCount, mark.loopTime);
            }
        } else if (ControlCGExists(mark.cgName)) {
            if (auto* cg = SlotSprite<CCGSprite>(*mark_, kSpriteKindCG)) {
                cg->SetCG(mark.cgName, 0);
            }
        } else if (auto* glyph = SlotSprite<CTextSprite>(*mark_, kSpriteKindText)) {
            textsurface::CTextSurfaceProperty font;
            font.SetSize(24);
            font.SetEdgeWeight(1.0f);
            glyph->SetTextProperty(font);
            glyph->SetText("▼"_sj);
        }
    }
    // Only depth and visibility are set here; x and y wait for LayOut, because they move with the
    // owner's origin.
    mark_->Model().z = mark.position[2];
    mark_->Model().shown = model_.markShown;
}

void CGUIMessageWindowView::ApplyEffects(const SPartsDrawState& state)
{
    static const int32_t kActive[3] = {255, 255, 255};
    const int32_t* base = model_.active ? kActive : model_.inactiveMultiply;
    // Blends from the base colour at a factor of 1 to brightness_ at 0. With base 255, brightness
    // 155 and factor 0.5 the difference is -100, half of it is -50, and the result is 205. Text
    // and mark get no colour or alpha here.
    const float d = 1.0f - state.messageWindowColourFactor;
    int32_t colour[3];
    for (int i = 0; i < 3; ++i) {
        // The base may come unchecked from a loaded file, so the subtraction is done in 64 bits,
        // where two 32-bit values cannot overflow.
        const float difference = static_cast<float>(int64_t{brightness_[i]} - base[i]);
        colour[i] = SaturateToInt(difference * d + static_cast<float>(base[i]));
    }
    CGUIModel& window = window_->Model();
    window.SetMultiplyColor(colour[0], colour[1], colour[2]);
    window.alpha = std::clamp(SaturateToInt(state.messageWindowAlphaFactor * 255.0f), 0, 255);
}

void CGUIMessageWindowView::LayOut()
{
    int32_t dx = 0, dy = 0;
    // The offset for the owner's origin is added to all three members, so they move together when
    // the origin mode changes.
    GetOriginOffset(owner_.Model().originMode, GetWidth(1), GetHeight(1), dx, dy);
    window_->Model().posX = static_cast<float>(dx);
    window_->Model().posY = static_cast<float>(dy);
    const common::CRect& area = model_.textArea;
    const uint8_t position = model_.textPosition;
    if (position >= 1 && position <= 9) {
        double x = static_cast<double>(area.pos.x) + dx;
        double y = static_cast<double>(area.pos.y) + dy;
        const int column = (position - 1) % 3, row = (position - 1) / 3;
        // Puts the text on one of nine points of its area, 1 at the top left and 9 at the bottom
        // right. For position 5, an area at 10, 15 sized 101 x 40 and no offset, x is 10 + 50.5 =
        // 60.5 and y is 15 + 20 = 35; floor then makes x 60, so the text sits on whole pixels.
        x += column == 1 ? area.size.cx * 0.5 : column == 2 ? area.size.cx : 0;
        y += row == 1 ? area.size.cy * 0.5 : row == 2 ? area.size.cy : 0;
        text_->Model().posX = static_cast<float>(std::floor(x));
        text_->Model().posY = static_cast<float>(std::floor(y));
    }
    mark_->Model().posX = static_cast<float>(int64_t{model_.mark.position[0]} + dx);
    mark_->Model().posY = static_cast<float>(int64_t{model_.mark.position[1]} + dy);
}

}  // namespace partsengine
