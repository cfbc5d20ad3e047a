/*
 * Paints a panel as one construction picture: a flat fill with alpha, followed by an alpha ramp
 * for each edge that has a band. The picture is rebuilt only while the model's changed flag is
 * set; loading and the setters raise it, and RebuildIfChanged clears it. The picture belongs to a
 * single member part, which ConfigureMembers lines up with the owner's origin and gives the
 * owner's mouse settings.
 */
#include "parts/controls/panel_view.h"

#include <algorithm>

#include "base/ex_reader.h"
#include "base/file_image.h"
#include "base/sjis_literal.h"
#include "base/string_util.h"
#include "parts/construction/construction_sprite.h"
#include "parts/controls/control_text.h"
#include "parts/controls/dump_text.h"
#include "parts/core/gui_component.h"
#include "parts/core/gui_parts_view.h"

namespace partsengine {

namespace {

// Band widths come from data as they are; a negative one must not overflow.
int32_t Difference(int32_t side, int32_t band)
{
    // The difference is made in 64 bits: side 100 and band -2147483648 would overflow an int, and
    // end up here as INT32_MAX.
    return static_cast<int32_t>(std::clamp<int64_t>(int64_t{side} - band, INT32_MIN, INT32_MAX));
}

}  // namespace

bool CGUIPanelModel::Save(fileimage::CFileImageMaker& maker) const
{
    // Ten ints without a count or version; Load reads them in this same order, so the two must
    // change together.
    maker.WriteInt(width);
    maker.WriteInt(height);
    for (int32_t v : colour) {
        maker.WriteInt(v);
    }
    for (int32_t v : gradation) {
        maker.WriteInt(v);
    }
    return true;
}

bool CGUIPanelModel::Load(int32_t, fileimage::CFileImageAnalyser& in)
{
    // Raised before reading, so a block that ends early still leads to a rebuild with the values
    // read up to then.
    changed_ = true;
    int32_t* fields[10] = {&width,     &height,       &colour[0],    &colour[1],    &colour[2],
                           &colour[3], &gradation[0], &gradation[1], &gradation[2], &gradation[3]};
    for (int32_t* field : fields) {
        if (!in.ReadInt(*field)) {
            return false;
        }
    }
    return true;
}

void CGUIPanelModel::Dump(CDumpText& dump) const
{
    dump.AddLine(common::Format("サイズ = [%d, %d]"_sj, width, height));
    dump.AddLine("色 = "_sj + FormatIntList(colour, 4));
    dump.AddLine("アルファグラデーション = "_sj + FormatIntList(gradation, 4));
}

bool CGUIPanelModel::LoadEX(const common::CEXTreeReader& tree)
{
    width = ReadEXArrayInt(tree, "サイズ"_sj, 0, 0);
    height = ReadEXArrayInt(tree, "サイズ"_sj, 1, 0);
    for (int i = 0; i < 4; ++i) {
        colour[i] = ReadEXArrayInt(tree, "色"_sj, i, 0);
        gradation[i] = ReadEXArrayInt(tree, "アルファグラデーション"_sj, i, 0);
    }
    changed_ = true;
    return true;
}

CGUIPanelView::CGUIPanelView(CGUIComponent& owner) : CGUIModelView(kControlPanel, owner)
{
    MuteEvents(kInnerValueEvents);
    member_ = CreateMember();
}

void CGUIPanelView::SetSize(int32_t width, int32_t height)
{
    if (width != model_.width || height != model_.height) {
        model_.width = width;
        model_.height = height;
        model_.SetChanged(true);
    }
}

void CGUIPanelView::SetColor(int32_t r, int32_t g, int32_t b, int32_t a)
{
    const int32_t colour[4] = {r, g, b, a};
    if (!std::equal(colour, colour + 4, model_.colour)) {
        std::copy(colour, colour + 4, model_.colour);
        model_.SetChanged(true);
    }
}

CGUIPartsView* CGUIPanelView::GetPartsView()
{
    return member_->GetPartsView();
}

int32_t CGUIPanelView::GetSize(int32_t& width, int32_t& height, int32_t) const
{
    width = model_.width;
    height = model_.height;
    return 0;
}

void CGUIPanelView::RebuildIfChanged()
{
    if (!model_.IsChanged()) {
        return;
    }
    // Cleared before the checks below, so a panel without an area isn't tried again until
    // something changes.
    model_.SetChanged(false);
    CGUIPartsView* view = PreparePlainMember(*member_);
    const int32_t w = model_.width, h = model_.height;
    if (view == nullptr || w < 1 || h < 1) {
        return;
    }
    SpritePtr sprite = view->GetStateSprite(kSpriteKindConstruction, 1);
    // The cast below is valid only for this kind of sprite.
    if (!sprite || sprite->Kind() != kSpriteKindConstruction) {
        return;
    }
    auto* s = static_cast<CConstructionSprite*>(sprite.Get());
    const int32_t a = model_.colour[3];
    s->ClearSteps();
    s->AddCreateSurface(w, h);
    s->AddFillWithAlpha(w, h, model_.colour[0], model_.colour[1], model_.colour[2], a);
    // A band is cut to the panel's side: 80 on a height of 50 becomes 50. Alpha rises from 0 at
    // the edge to the fill's own alpha, where the ramp meets the flat part without a step.
    if (const int32_t t = std::min(model_.gradation[0], h); t != 0) {
        s->AddAlphaGradationV(0, w, t, 0, a);
    }
    if (const int32_t b = std::min(model_.gradation[1], h); b != 0) {
        // Starts where the band begins and falls to 0 at the edge: a height of 200 with a band of
        // 30 starts at 170.
        s->AddAlphaGradationV(Difference(h, b), w, b, a, 0);
    }
    if (const int32_t l = std::min(model_.gradation[2], w); l != 0) {
        s->AddAlphaGradationH(0, l, h, 0, a);
    }
    if (const int32_t r = std::min(model_.gradation[3], w); r != 0) {
        s->AddAlphaGradationH(Difference(w, r), r, h, a, 0);
    }
    s->Build();
}

void CGUIPanelView::ConfigureMembers()
{
    int32_t x = 0, y = 0;
    // The offset moves the member, not the owner, so the owner's position stays the point that its
    // origin mode refers to.
    GetOriginOffset(owner_.Model().originMode, GetWidth(1), GetHeight(1), x, y);
    CGUIModel& member = member_->Model();
    const CGUIModel& owner = owner_.Model();
    member.posX = static_cast<float>(x);
    member.posY = static_cast<float>(y);
    CopySounds(*member_, true);
    // The picture the mouse meets is the member's, so it has to follow the owner's hit and click
    // settings.
    member.pixelHitTest = owner.pixelHitTest;
    member.onCursorTransparent = owner.onCursorTransparent;
    member.swipe = owner.swipe;
    member.clickAllowed = owner.clickAllowed;
}

}  // namespace partsengine
