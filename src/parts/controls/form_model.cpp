/*
 * Holds a form's size, bounds, look and close state, and moves them to and from a binary file
 * image and a keyed text form. The setters defined here mark a change just when a value differs,
 * which tells the view to rebuild. Sizes set through them stay within the bounds, while Load and
 * LoadEX store what they read as it is; the view's next update brings the size into range.
 */
#include "parts/controls/form_model.h"

#include <algorithm>

#include "base/ex_reader.h"
#include "base/file_image.h"
#include "base/sjis_literal.h"
#include "base/string_util.h"
#include "parts/controls/assign_if_changed.h"
#include "parts/controls/control_text.h"
#include "parts/controls/dump_text.h"

namespace partsengine {

// The lower bound is applied last, so it wins: 90 between 100 and 80 becomes 80 and then 100.
// std::clamp has undefined behaviour with such bounds.
int32_t ClampFormSide(int32_t value, int32_t lower, int32_t upper)
{
    return std::max(lower, std::min(value, upper));
}

void CGUIFormModel::SetSize(int32_t w, int32_t h)
{
    AssignIfChanged(width, ClampFormSide(w, minWidth, maxWidth), changed_);
    AssignIfChanged(height, ClampFormSide(h, minHeight, maxHeight), changed_);
}

// The new minimum is held under the current maximum: with a maximum of 300, a minimum of 500
// becomes 300. The last call pulls the size into the new bounds. It passes the displayed height,
// so while folded, height is worked out from 24 and storedHeight keeps the real one.
void CGUIFormModel::SetMinSize(int32_t w, int32_t h)
{
    AssignIfChanged(minWidth, ClampFormSide(w, kSmallestWidth, maxWidth), changed_);
    AssignIfChanged(minHeight, ClampFormSide(h, kSmallestHeight, maxHeight), changed_);
    SetSize(width, GetDisplayedHeight());
}

void CGUIFormModel::SetMaxSize(int32_t w, int32_t h)
{
    AssignIfChanged(maxWidth, ClampFormSide(w, minWidth, kLargestSide), changed_);
    AssignIfChanged(maxHeight, ClampFormSide(h, minHeight, kLargestSide), changed_);
    SetSize(width, GetDisplayedHeight());
}

void CGUIFormModel::SetIcon(const std::string& name)
{
    AssignIfChanged(icon, name, changed_);
}

void CGUIFormModel::SetTitle(const std::string& text)
{
    AssignIfChanged(title, text, changed_);
}

void CGUIFormModel::SetTitleBarIncrease(int32_t amount)
{
    AssignIfChanged(titleBarIncrease, amount, changed_);
}

void CGUIFormModel::SetCaptionColor(int32_t r, int32_t g, int32_t b)
{
    AssignIfChanged(captionColor[0], r, changed_);
    AssignIfChanged(captionColor[1], g, changed_);
    AssignIfChanged(captionColor[2], b, changed_);
}

void CGUIFormModel::SetClientColor(int32_t r, int32_t g, int32_t b)
{
    AssignIfChanged(clientColor[0], r, changed_);
    AssignIfChanged(clientColor[1], g, changed_);
    AssignIfChanged(clientColor[2], b, changed_);
}

void CGUIFormModel::SetCloseButtonEnabled(bool enabled)
{
    AssignIfChanged(closeButtonEnabled, enabled, changed_);
}

// storedHeight is needed because height doesn't survive folding: the view's update writes the
// folded size into it. A form 300 high stores 300, shows 24 and comes back at 300. Setting the
// same state again returns early, as a second fold would store the folded height over the 300.
void CGUIFormModel::SetFolded(bool value)
{
    if (value == folded) {
        return;
    }
    if (value) {
        storedHeight = height;
    } else {
        height = storedHeight;
    }
    folded = value;
    changed_ = true;
}

// Fields go out in a fixed order without names, so Load has to read the same fields with the same
// types in the same order.
bool CGUIFormModel::Save(fileimage::CFileImageMaker& maker) const
{
    maker.WriteInt(closeStep);
    maker.WriteInt(width);
    maker.WriteInt(height);
    maker.WriteInt(minWidth);
    maker.WriteInt(minHeight);
    maker.WriteInt(maxWidth);
    maker.WriteInt(maxHeight);
    maker.WriteBool(resizeAllowed);
    maker.WriteInt(titleBarIncrease);
    maker.WriteString(icon);
    maker.WriteString(title);
    for (int32_t c : captionColor) {
        maker.WriteInt(c);
    }
    for (int32_t c : clientColor) {
        maker.WriteInt(c);
    }
    maker.WriteBool(folded);
    maker.WriteInt(storedHeight);
    maker.WriteBool(closeButtonEnabled);
    return true;
}

// The version is not used. The bounds are not checked against each other here, which ClampFormSide
// allows for.
bool CGUIFormModel::Load(int32_t, fileimage::CFileImageAnalyser& in)
{
    if (!in.ReadInt(closeStep) || !in.ReadInt(width) || !in.ReadInt(height) || !in.ReadInt(minWidth) ||
        !in.ReadInt(minHeight) || !in.ReadInt(maxWidth) || !in.ReadInt(maxHeight) ||
        !in.ReadBool(resizeAllowed) || !in.ReadInt(titleBarIncrease) || !in.ReadString(icon) ||
        !in.ReadString(title)) {
        return false;
    }
    for (int32_t& c : captionColor) {
        if (!in.ReadInt(c)) {
            return false;
        }
    }
    for (int32_t& c : clientColor) {
        if (!in.ReadInt(c)) {
            return false;
        }
    }
    if (!in.ReadBool(folded) || !in.ReadInt(storedHeight) || !in.ReadBool(closeButtonEnabled)) {
        return false;
    }
    changed_ = true;
    return true;
}

// Uses the keys that LoadEX looks up, and writes flags as 1 or 0 because LoadEX compares them with
// 1. A key renamed here has to be renamed there as well.
void CGUIFormModel::Dump(CDumpText& dump) const
{
    dump.AddLine(common::Format("閉じるステップ = %d"_sj, closeStep));
    dump.AddLine(common::Format("サイズ = [%d, %d]"_sj, width, height));
    dump.AddLine(common::Format("最小サイズ = [%d, %d]"_sj, minWidth, minHeight));
    dump.AddLine(common::Format("最大サイズ = [%d, %d]"_sj, maxWidth, maxHeight));
    dump.AddLine(common::Format("リサイズ許可 = %d"_sj, resizeAllowed ? 1 : 0));
    dump.AddLine(common::Format("タイトルバー増加量 = %d"_sj, titleBarIncrease));
    // Escaped, so that a quote or a line feed in a name reads back as the name.
    dump.AddLine(common::Format("アイコン = \"%s\""_sj, EscapeEXString(icon)));
    dump.AddLine(common::Format("タイトル = \"%s\""_sj, EscapeEXString(title)));
    dump.AddLine("キャプション色 = "_sj + FormatIntList(captionColor, 3));
    dump.AddLine("クライアント色 = "_sj + FormatIntList(clientColor, 3));
    dump.AddLine(common::Format("折りたたみ = %d"_sj, folded ? 1 : 0));
    dump.AddLine(common::Format("折りたたみ時高さ = %d"_sj, storedHeight));
    dump.AddLine(common::Format("閉じるボタン有効 = %d"_sj, closeButtonEnabled ? 1 : 0));
}

// Values are found by key, so their order doesn't matter. A missing colour entry keeps the present
// value of that channel, while the other fields take a fixed default; the close button is the one
// flag that defaults to on.
bool CGUIFormModel::LoadEX(const common::CEXTreeReader& tree)
{
    width = ReadEXArrayInt(tree, "サイズ"_sj, 0, 0);
    height = ReadEXArrayInt(tree, "サイズ"_sj, 1, 0);
    minWidth = ReadEXArrayInt(tree, "最小サイズ"_sj, 0, kSmallestWidth);
    minHeight = ReadEXArrayInt(tree, "最小サイズ"_sj, 1, kSmallestHeight);
    maxWidth = ReadEXArrayInt(tree, "最大サイズ"_sj, 0, kLargestSide);
    maxHeight = ReadEXArrayInt(tree, "最大サイズ"_sj, 1, kLargestSide);
    for (int i = 0; i < 3; ++i) {
        captionColor[i] = ReadEXArrayInt(tree, "キャプション色"_sj, i, captionColor[i]);
        clientColor[i] = ReadEXArrayInt(tree, "クライアント色"_sj, i, clientColor[i]);
    }
    closeStep = tree.GetInt("閉じるステップ"_sj, 0);
    resizeAllowed = tree.GetInt("リサイズ許可"_sj, 0) == 1;
    titleBarIncrease = tree.GetInt("タイトルバー増加量"_sj, 0);
    icon = tree.GetString("アイコン"_sj, "");
    title = tree.GetString("タイトル"_sj, "");
    folded = tree.GetInt("折りたたみ"_sj, 0) == 1;
    storedHeight = tree.GetInt("折りたたみ時高さ"_sj, 0);
    closeButtonEnabled = tree.GetInt("閉じるボタン有効"_sj, 1) == 1;
    changed_ = true;
    return true;
}

}  // namespace partsengine
