/*
 * Places a box's child parts and works out the size they take up. Update folds a drag into the
 * wrap size, then, for a visible box, runs ArrangeFree (type 0) or ArrangeLine (types 1 and 2).
 * Both call GetSize, and so Measure, before moving a child, because the starting offsets depend on
 * the box's size. Measure and ArrangeLine walk the children through ForEachChild and break lines
 * by the same rule, so a change to wrapping has to go into both.
 */
#include "parts/controls/layout_box.h"

#include <algorithm>
#include <cmath>

#include "base/ex_reader.h"
#include "base/file_image.h"
#include "base/sjis_literal.h"
#include "base/string_util.h"
#include "parts/controls/dump_text.h"
#include "parts/core/draw_state.h"
#include "parts/core/draw_transform.h"
#include "parts/core/gui_component.h"
#include "parts/core/parts_registry.h"
#include "parts/core/projection.h"

namespace partsengine {
namespace {

// Anchors 1-9 as on a keypad, top row first.
bool InColumn(uint8_t a, int column)
{
    // A value outside 1 to 9 lies in no column, so it gives no offset and no aligned side. Anchor
    // 6 gives (6 - 1) % 3 = 2, the right column.
    return a >= 1 && a <= 9 && (a - 1) % 3 == column;
}

bool InRow(uint8_t a, int row)
{
    return a >= 1 && a <= 9 && (a - 1) / 3 == row;
}

// Offsets of a size a script may have set to anything: 64 bits.
int64_t HalfOrWhole(bool half, bool whole, int64_t size)
{
    return half ? -(size / 2) : whole ? -size : 0;
}

int64_t OffsetX(uint8_t mode, int64_t width)
{
    return HalfOrWhole(InColumn(mode, 1), InColumn(mode, 2), width);
}

int64_t OffsetY(uint8_t mode, int64_t height)
{
    return HalfOrWhole(InRow(mode, 1), InRow(mode, 2), height);
}

int32_t CeilDoubleToInt(double value)
{
    return SaturateToInt(std::ceil(value));
}

}  // namespace

// ArrangeLine stacks from one end of the main axis, so the middle anchors of that axis fall back
// to 1. Wrapped lines also need a side to start from, which rules out the middle of the cross
// axis: a column (type 1) keeps 2 while wrapping is off but gets 1 once it is on.
uint8_t CGUILayoutBoxModel::GetAlignment() const
{
    const uint8_t a = alignment;
    if (layoutType == 1 && (a == 4 || a == 5 || a == 6 || (wrapAllowed && (a == 2 || a == 8)))) {
        return 1;
    }
    if (layoutType == 2 && (a == 2 || a == 5 || a == 8 || (wrapAllowed && (a == 4 || a == 6)))) {
        return 1;
    }
    return a;
}

// The order of these writes is the record's format, and Load has to read the same sequence.
// wrapSize goes out as stored, followed by the flag that tells whether it is a rate or pixels.
void CGUILayoutBoxModel::Save(fileimage::CFileImageMaker& maker) const
{
    maker.WriteChar(static_cast<int8_t>(layoutType));
    maker.WriteBool(wrapAllowed);
    maker.WriteFloat(wrapSize);
    maker.WriteBool(wrapSizeIsRate);
    maker.WriteChar(static_cast<int8_t>(alignment));
    for (int32_t value : padding) {
        maker.WriteInt(value);
    }
}

namespace {

bool ReadByteField(int32_t version, fileimage::CFileImageAnalyser& in, uint8_t& value)
{
    if (version >= kLayoutBoxByteFieldsVersion) {
        return in.ReadChar(value);
    }
    int32_t wide = 0;
    if (!in.ReadInt(wide)) {
        return false;
    }
    // Older records hold a full int; the low byte is kept, so 258 becomes 2.
    value = static_cast<uint8_t>(wide & 0xFF);
    return true;
}

}  // namespace

// The chain stops at the first failed read, which leaves the earlier fields overwritten and
// `changed` as it was.
bool CGUILayoutBoxModel::Load(int32_t version, fileimage::CFileImageAnalyser& in)
{
    if (!ReadByteField(version, in, layoutType) || !in.ReadBool(wrapAllowed) || !in.ReadFloat(wrapSize) ||
        !in.ReadBool(wrapSizeIsRate) || !ReadByteField(version, in, alignment)) {
        return false;
    }
    for (int32_t& value : padding) {
        if (!in.ReadInt(value)) {
            return false;
        }
    }
    changed = true;
    return true;
}

bool CGUILayoutBoxModel::Dump(CDumpText& dump) const
{
    dump.AddLine(common::Format("レイアウトタイプ = %d"_sj, layoutType));
    dump.AddLine(common::Format("折り返し許可 = %d"_sj, wrapAllowed ? 1 : 0));
    dump.AddLine(common::Format("折り返しサイズ = %f"_sj, static_cast<double>(wrapSize)));
    dump.AddLine(common::Format("折り返しサイズをレートとして認識する = %d"_sj, wrapSizeIsRate ? 1 : 0));
    dump.AddLine(common::Format("配置 = %d"_sj, alignment));
    dump.AddLine(
        common::Format("パディング = [%d, %d, %d, %d]"_sj, padding[0], padding[1], padding[2], padding[3]));
    return true;
}

// The fallbacks passed here differ from the member initialisers, for example layout type 0 rather
// than 1. A flag is on for exactly 1, so a 2 reads as off.
bool CGUILayoutBoxModel::LoadEX(const common::CEXTreeReader& tree, int32_t version)
{
    layoutType = static_cast<uint8_t>(tree.GetInt("レイアウトタイプ"_sj, 0) & 0xFF);
    wrapAllowed = tree.GetInt("折り返し許可"_sj, 0) == 1;
    wrapSize = tree.GetFloat("折り返しサイズ"_sj, 0.0f);
    wrapSizeIsRate = version > 4 && tree.GetInt("折り返しサイズをレートとして認識する"_sj, 0) == 1;
    alignment = static_cast<uint8_t>(tree.GetInt("配置"_sj, 0) & 0xFF);
    const common::CEXArrayReader array(tree.GetArray("パディング"_sj));
    for (int32_t i = 0; i < 4; ++i) {
        padding[i] = array.GetInt(i, 0);
    }
    changed = true;
    return true;
}

struct CGUILayoutBoxView::SChild {
    CGUIComponent* part;
    bool counts;
    int64_t w;
    int64_t h;
};

CGUILayoutBoxView::CGUILayoutBoxView(CGUIComponent& owner) : CGUIModelView(kControlLayoutBox, owner, false)
{
    for (int32_t code = 0; code < kEventCodeCount; ++code) {
        if (code != kEventDragged && code != kEventCreated && code != kEventFixed && code != kEventClosing) {
            subject_.SetMute(code, true);
        }
    }
}

// The four tests use the effective alignment, so they agree with the anchor ArrangeLine uses. A
// middle anchor fails both tests of its axis.
bool CGUILayoutBoxView::IsAlignedLeft() const
{
    return InColumn(model_.GetAlignment(), 0);
}

bool CGUILayoutBoxView::IsAlignedRight() const
{
    return InColumn(model_.GetAlignment(), 2);
}

bool CGUILayoutBoxView::IsAlignedTop() const
{
    return InRow(model_.GetAlignment(), 0);
}

bool CGUILayoutBoxView::IsAlignedBottom() const
{
    return InRow(model_.GetAlignment(), 2);
}

float CGUILayoutBoxView::MainAxisScreenSize() const
{
    return static_cast<float>(model_.layoutType == 1 ? GetPartsScreenHeight() : GetPartsScreenWidth());
}

// A rate is a share of the screen along the main axis: 0.5 in a column on a screen 1080 high gives
// 540 pixels.
float CGUILayoutBoxView::GetWrapSizePixels() const
{
    return model_.wrapSizeIsRate ? model_.wrapSize * MainAxisScreenSize() : model_.wrapSize;
}

// The inverse of GetWrapSizePixels: the stored form, rate or pixels, is kept and the argument
// converted to it.
void CGUILayoutBoxView::SetWrapSizePixels(float pixels, bool wrapAllowed)
{
    float value = pixels;
    if (model_.wrapSizeIsRate) {
        const float screen = MainAxisScreenSize();
        // Without a screen there is nothing to take a rate of: the rate stays.
        value = screen > 0.0f ? pixels / screen : model_.wrapSize;
    }
    if (value == model_.wrapSize && wrapAllowed == model_.wrapAllowed) {
        return;
    }
    model_.wrapSize = value;
    model_.wrapAllowed = wrapAllowed;
    model_.changed = true;
}

// Drops the fraction, so 200.9 limits like 200. Measure and ArrangeLine both compare against this
// value.
double CGUILayoutBoxView::WrapLimit() const
{
    return std::trunc(static_cast<double>(GetWrapSizePixels()));
}

namespace {

// Visits children that do not count as well, so that the arranging methods can still place them. w
// and h are the outer size with margins, and stay 0 for a child without a view. A number the
// registry does not find is skipped.
template <class F>
void ForEachChild(CGUIComponent& owner, bool messageWindowShown, F&& visit)
{
    CPartsRegistry* registry = owner.GetRegistry();
    if (registry == nullptr) {
        return;
    }
    // A copy: placing a child never changes the list, but a visit must not see it move.
    const std::vector<int32_t> numbers = owner.Model().children;
    for (int32_t number : numbers) {
        std::shared_ptr<CGUIComponent> child = registry->FindComponent(number);
        if (!child) {
            continue;
        }
        const CGUIModel& m = child->Model();
        const bool counts =
            m.shown && m.shownInEditor && (!m.followsMessageWindowShown || messageWindowShown);
        int64_t w = 0, h = 0;
        if (CGUIView* view = child->GetView()) {
            w = int64_t{view->GetWidth(1)} + m.margin[2] + m.margin[3];
            h = int64_t{view->GetHeight(1)} + m.margin[0] + m.margin[1];
        }
        visit(*child, counts, w, h);
    }
}

}  // namespace

void CGUILayoutBoxView::Measure(bool messageWindowShown, double& width, double& height) const
{
    width = height = 0.0;
    const double top = model_.padding[0], bottom = model_.padding[1];
    const double left = model_.padding[2], right = model_.padding[3];
    const double limit = WrapLimit();
    const bool wrap = model_.wrapAllowed;
    switch (model_.layoutType) {
        // Free layout: the size is the farthest right and bottom edge seen from the box's origin,
        // without padding or margins. A child at x 10, 100 wide, with origin mode 2 reaches 10 -
        // 50 + 100 = 60.
        case 0: {
            bool any = false;
            double maxRight = -2147483648.0, maxBottom = -2147483648.0;
            ForEachChild(owner_, messageWindowShown,
                         [&](CGUIComponent& child, bool counts, int64_t, int64_t) {
                             any = true;
                             if (!counts) {
                                 return;
                             }
                             CGUIView* view = child.GetView();
                             const int64_t cw = view != nullptr ? view->GetWidth(1) : 0;
                             const int64_t ch = view != nullptr ? view->GetHeight(1) : 0;
                             const uint8_t mode = child.Model().originMode;
                             maxRight = std::max(maxRight, static_cast<double>(child.Model().posX) +
                                                               static_cast<double>(OffsetX(mode, cw) + cw));
                             maxBottom = std::max(maxBottom, static_cast<double>(child.Model().posY) +
                                                                 static_cast<double>(OffsetY(mode, ch) + ch));
                         });
            if (any) {
                width = maxRight;
                height = maxBottom;
            }
            return;
        }
        case 1:
        case 2: {
            const bool vertical = model_.layoutType == 1;
            double run = 0, cross = 0, finished = 0, longest = 0;
            ForEachChild(owner_, messageWindowShown, [&](CGUIComponent&, bool counts, int64_t w, int64_t h) {
                if (!counts) {
                    return;
                }
                const double along = static_cast<double>(vertical ? h : w);
                const double across = static_cast<double>(vertical ? w : h);
                // A child that exactly reaches the limit still fits. With a limit of 200, heights
                // 80, 80 and 60 in a column break before the third (60 + 160 = 220), so the length
                // is 160; widths 50, 70 and 40 give 70 + 40 = 110 across. A first child over the
                // limit closes an empty line, which adds 0.
                if (wrap && along + run > limit) {
                    longest = std::max(longest, run);
                    finished += cross;
                    cross = 0;
                    run = 0;
                }
                cross = std::max(cross, across);
                run += along;
            });
            const double acrossTotal = finished + cross;
            const double alongTotal = std::max(run, longest);
            width = left + right + (vertical ? acrossTotal : alongTotal);
            height = top + bottom + (vertical ? alongTotal : acrossTotal);
            return;
        }
        default:
            return;
    }
}

// Measures afresh on each call and keeps the rounded-up result in mutable members, which a const
// method may write. The third argument has no effect.
int32_t CGUILayoutBoxView::GetSize(int32_t& width, int32_t& height, int32_t) const
{
    double w = 0, h = 0;
    Measure(owner_.GetDrawState().messageWindowShown, w, h);
    measuredWidth_ = CeilDoubleToInt(w);
    measuredHeight_ = CeilDoubleToInt(h);
    measureRequest_ = false;
    width = measuredWidth_;
    height = measuredHeight_;
    return 0;
}

// Leaves each child's own position alone and sets a shared offset that moves the group to suit the
// box's origin mode. Children that do not count are shifted too.
void CGUILayoutBoxView::ArrangeFree()
{
    int32_t w = 0, h = 0;
    GetSize(w, h, 1);
    const uint8_t mode = owner_.Model().originMode;
    const float ox = static_cast<float>(OffsetX(mode, w));
    const float oy = static_cast<float>(OffsetY(mode, h));
    ForEachChild(owner_, true,
                 [&](CGUIComponent& child, bool, int64_t, int64_t) { child.SetLayoutOffset(ox, oy); });
}

// Walks a pen from the aligned corner and pins each child to it. Right alignment runs the pen
// leftwards and bottom alignment upwards, so the first child sits next to the aligned edge.
void CGUILayoutBoxView::ArrangeLine(bool vertical, bool messageWindowShown)
{
    int32_t W = 0, H = 0;
    GetSize(W, H, 1);
    const uint8_t mode = owner_.Model().originMode;
    const uint8_t a = model_.GetAlignment();
    const bool left = IsAlignedLeft(), right = IsAlignedRight(), top = IsAlignedTop(),
               bottom = IsAlignedBottom();
    const double px = left ? model_.padding[2] : right ? -static_cast<double>(model_.padding[3]) : 0.0;
    const double py = top ? model_.padding[0] : bottom ? -static_cast<double>(model_.padding[1]) : 0.0;
    // The first term gives the box's left edge relative to its origin, the second leads from there
    // to the anchor. A box 300 wide with origin mode 5, alignment 3 and right padding 10 starts at
    // -150 + 300 - 10 = 140, inside its right edge at 150.
    const double startX = static_cast<double>(OffsetX(mode, W)) - static_cast<double>(OffsetX(a, W)) + px;
    const double startY = static_cast<double>(OffsetY(mode, H)) - static_cast<double>(OffsetY(a, H)) + py;
    const double dx = right ? -1.0 : 1.0;
    const double dy = bottom ? -1.0 : 1.0;
    const double limit = WrapLimit();
    const bool wrap = model_.wrapAllowed;
    double penX = startX, penY = startY, cross = 0;
    ForEachChild(owner_, messageWindowShown, [&](CGUIComponent& child, bool counts, int64_t w, int64_t h) {
        CGUIModel& m = child.Model();
        // The child takes the anchor as its origin mode, so under right alignment the pen marks
        // the child's right edge, not its left.
        m.originMode = a;
        const double fw = static_cast<double>(w), fh = static_cast<double>(h);
        if (vertical) {
            // Testing the distance from the start makes the check hold in both directions. If it
            // differed from the one in Measure, the box's size would not match what is placed.
            if (counts && wrap && std::fabs(fh * dy + penY - startY) > limit) {
                penX += cross * dx;
                penY = startY;
                cross = 0;
            }
        } else if (counts && wrap && std::fabs(fw * dx + penX - startX) > limit) {
            penY += cross * dy;
            penX = startX;
            cross = 0;
        }
        const double mx = left ? m.margin[2] : right ? -static_cast<double>(m.margin[3]) : 0.0;
        const double my = top ? m.margin[0] : bottom ? -static_cast<double>(m.margin[1]) : 0.0;
        m.posX = static_cast<float>(mx + penX);
        m.posY = static_cast<float>(my + penY);
        // A child that does not count is placed at the pen but takes no room, so the next one
        // starts from the same pen.
        if (counts) {
            if (vertical) {
                penY += fh * dy;
                cross = std::max(cross, fw);
            } else {
                penX += fw * dx;
                cross = std::max(cross, fh);
            }
        }
    });
}

int32_t CGUILayoutBoxView::Update(int32_t, const SPartsDrawState& state, int32_t dx, int32_t dy)
{
    // A drag along the main axis changes the wrap size; one across it has no effect here.
    if ((model_.layoutType == 2 && dx != 0) || (model_.layoutType == 1 && dy != 0)) {
        SetWrapSizePixels(GetWrapSizePixels() + static_cast<float>(model_.layoutType == 2 ? dx : dy),
                          model_.wrapAllowed);
    }
    model_.changed = false;
    // Hidden boxes leave their children where they are.
    if (state.visible) {
        switch (model_.layoutType) {
            case 0:
                ArrangeFree();
                break;
            case 1:
            case 2:
                ArrangeLine(model_.layoutType == 1, state.messageWindowShown);
                break;
            default:
                break;
        }
    }
    SCreatedEventArgs created;
    subject_.Notify(created);
    return 0;
}

}  // namespace partsengine
