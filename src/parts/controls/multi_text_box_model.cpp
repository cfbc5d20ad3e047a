/*
 * Stores a multi-line text box as a binary record and as keyed text, adding scroll, spacing,
 * margin and picture fields to those the edit box model handles. Each of the four transfer methods
 * does the shared box fields first and then its own. The three derived picture names are in
 * neither form, so both loads go through SetCGName to make them again from the base name.
 */
#include "parts/controls/multi_text_box_model.h"

#include "base/ex_reader.h"
#include "base/file_image.h"
#include "base/sjis_literal.h"
#include "base/string_util.h"
#include "parts/controls/control_text.h"
#include "parts/controls/dump_text.h"
#include "parts/sprites/sprite_support.h"

namespace partsengine {

// LoadEX passes the same 256, 256 and 16 to LoadBoxFieldsEX; change them together, or a new box
// and one read from an empty definition will differ.
CGUIMultiTextBoxModel::CGUIMultiTextBoxModel() : CGUIEditBoxModel(256, 256, 16) {}

void CGUIMultiTextBoxModel::SetCGName(const std::string& name)
{
    if (name == cgName) {
        return;
    }
    CGUIEditBoxModel::SetCGName(name);
    horizontalBarCGName = MakeStateName(name, "／横スクロール"_sj);
    verticalBarCGName = MakeStateName(name, "／縦スクロール"_sj);
    backgroundCGName = MakeStateName(name, "／背景"_sj);
}

void CGUIMultiTextBoxModel::Save(fileimage::CFileImageMaker& maker) const
{
    SaveBoxFields(maker);
    maker.WriteInt(verticalScrollPos);
    maker.WriteInt(horizontalScrollPos);
    maker.WriteBool(verticalBarShown);
    maker.WriteBool(horizontalBarShown);
    maker.WriteString(cgName);
    maker.WriteInt(characterSpacing);
    maker.WriteInt(lineSpacing);
    for (int32_t value : padding) {
        maker.WriteInt(value);
    }
}

// Follows the order of Save exactly. A failed read returns at once, with the fields before it
// already replaced and without reaching the line that sets changed.
bool CGUIMultiTextBoxModel::ReadFields(fileimage::CFileImageAnalyser& in)
{
    if (!ReadBoxFields(in) || !in.ReadInt(verticalScrollPos) || !in.ReadInt(horizontalScrollPos) ||
        !in.ReadBool(verticalBarShown) || !in.ReadBool(horizontalBarShown)) {
        return false;
    }
    std::string name;
    if (!in.ReadString(name)) {
        return false;
    }
    SetCGName(name);
    if (!in.ReadInt(characterSpacing) || !in.ReadInt(lineSpacing)) {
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

bool CGUIMultiTextBoxModel::Dump(CDumpText& dump) const
{
    DumpBoxFields(dump);
    // Vertical comes first in both pairs, and LoadEX relies on that by reading index 0 as vertical
    // and index 1 as horizontal.
    const int32_t scroll[2] = {verticalScrollPos, horizontalScrollPos};
    dump.AddLine("スクロール位置 = "_sj + FormatIntList(scroll, 2));
    const int32_t shown[2] = {verticalBarShown ? 1 : 0, horizontalBarShown ? 1 : 0};
    dump.AddLine("スクロールバー表示 = "_sj + FormatIntList(shown, 2));
    dump.AddLine("ＣＧ名 = \""_sj + EscapeEXString(cgName) + "\"");
    dump.AddLine(common::Format("文字間隔 = %d"_sj, characterSpacing));
    dump.AddLine(common::Format("行間隔 = %d"_sj, lineSpacing));
    dump.AddLine("パディング = "_sj + FormatIntList(padding, 4));
    return true;
}

bool CGUIMultiTextBoxModel::LoadEX(const common::CEXTreeReader& tree)
{
    LoadBoxFieldsEX(tree, 256, 256, [](int32_t) { return int32_t{16}; });
    verticalScrollPos = ReadEXArrayInt(tree, "スクロール位置"_sj, 0, 0);
    horizontalScrollPos = ReadEXArrayInt(tree, "スクロール位置"_sj, 1, 0);
    // A missing value counts as 1 and shows the bar; of the values present only 1 does, so 0 and 2
    // both hide it.
    verticalBarShown = ReadEXArrayInt(tree, "スクロールバー表示"_sj, 0, 1) == 1;
    horizontalBarShown = ReadEXArrayInt(tree, "スクロールバー表示"_sj, 1, 1) == 1;
    SetCGName(tree.GetString("ＣＧ名"_sj, ""));
    characterSpacing = tree.GetInt("文字間隔"_sj, 0);
    lineSpacing = tree.GetInt("行間隔"_sj, 0);
    for (int i = 0; i < 4; ++i) {
        padding[i] = ReadEXArrayInt(tree, "パディング"_sj, i, 3);
    }
    changed = true;
    return true;
}

}  // namespace partsengine
