/*
 * Keeps a combo box's properties and moves them between three forms: a binary record, a readable
 * dump and a keyed definition tree. The dump writes the same keys that the tree reader looks up,
 * so a key renamed on one side has to be renamed on the other. The binary record has no field
 * keys, and the order of its fields is what ties writing to reading. Setters and successful loads
 * raise the changed flag, on which the view rebuilds itself.
 */
#include "parts/controls/combo_box_model.h"

#include <algorithm>

#include "base/ex_reader.h"
#include "base/file_image.h"
#include "base/sjis_literal.h"
#include "base/string_util.h"
#include "parts/controls/control_text.h"
#include "parts/controls/dump_text.h"
#include "parts/sprites/sprite_support.h"

namespace partsengine {

namespace {

const textsurface::CTextSurfaceProperty kBlackFont(0, 16, 0, 0, 0, 0.0f, 0.0f, 0, 0, 0);

// Writes the list's font under keys with the list box prefix, because DumpFontRecord puts the
// box's own font into the same dump without it.
void DumpListFont(CDumpText& dump, const textsurface::CTextSurfaceProperty& font)
{
    const int32_t colour[3] = {font.GetColour(0), font.GetColour(1), font.GetColour(2)};
    const int32_t edgeColour[3] = {font.GetEdgeColour(0), font.GetEdgeColour(1), font.GetEdgeColour(2)};
    dump.AddLine(common::Format("リストボックスフォントタイプ = %d"_sj, font.GetFontType()));
    dump.AddLine(common::Format("リストボックスフォントサイズ = %d"_sj, font.GetSize()));
    dump.AddLine("リストボックスフォント色 = "_sj + FormatIntList(colour, 3));
    dump.AddLine(common::Format("リストボックスフォント太さ = %f"_sj, font.GetWeight()));
    dump.AddLine(common::Format("リストボックスフォント縁取り = %f"_sj, font.GetEdgeWeight()));
    dump.AddLine("リストボックスフォント縁取り色 = "_sj + FormatIntList(edgeColour, 3));
}

// Counterpart of DumpListFont. An absent key gives zero, the size included. Colour channels are
// limited to 0..255, so 300 becomes 255 and -5 becomes 0.
textsurface::CTextSurfaceProperty LoadListFontEX(const common::CEXTreeReader& tree)
{
    textsurface::CTextSurfaceProperty font;
    font.SetFontType(tree.GetInt("リストボックスフォントタイプ"_sj, 0));
    font.SetSize(tree.GetInt("リストボックスフォントサイズ"_sj, 0));
    int32_t rgb[3];
    for (int i = 0; i < 3; ++i) {
        rgb[i] = std::clamp(ReadEXArrayInt(tree, "リストボックスフォント色"_sj, i, 0), 0, 255);
    }
    font.SetColour(rgb[0], rgb[1], rgb[2]);
    font.SetWeight(tree.GetFloat("リストボックスフォント太さ"_sj, 0.0f));
    font.SetEdgeWeight(tree.GetFloat("リストボックスフォント縁取り"_sj, 0.0f));
    // The array is used a second time here, so the text colour has to be on the font before this
    // loop overwrites it.
    for (int i = 0; i < 3; ++i) {
        rgb[i] = std::clamp(ReadEXArrayInt(tree, "リストボックスフォント縁取り色"_sj, i, 0), 0, 255);
    }
    font.SetEdgeColour(rgb[0], rgb[1], rgb[2]);
    return font;
}

}  // namespace

CGUIComboBoxModel::CGUIComboBoxModel() : font(kBlackFont), listFont(kBlackFont) {}

// An equal name leaves the flag alone, so setting the same picture again and again causes no
// rebuild. The flag is lowered by the view when it rebuilds, not here.
void CGUIComboBoxModel::SetCGName(const std::string& name)
{
    if (name == cgName) {
        return;
    }
    cgName = name;
    changed = true;
}

void CGUIComboBoxModel::SetText(const std::string& value)
{
    if (value == text) {
        return;
    }
    text = value;
    changed = true;
}

void CGUIComboBoxModel::SetTextProperty(const textsurface::CTextSurfaceProperty& property)
{
    if (font == property) {
        return;
    }
    font = property;
    changed = true;
}

void CGUIComboBoxModel::SetListTextProperty(const textsurface::CTextSurfaceProperty& property)
{
    if (listFont == property) {
        return;
    }
    listFont = property;
    changed = true;
}

// Writes the fields in the order Load reads them. Adding, dropping or swapping one needs the same
// change in Load, and records already written then no longer line up.
void CGUIComboBoxModel::Save(fileimage::CFileImageMaker& maker) const
{
    maker.WriteInt(width);
    maker.WriteInt(height);
    maker.WriteInt(marginX);
    maker.WriteInt(marginY);
    maker.WriteString(cgName);
    maker.WriteString(text);
    SaveFontRecord(maker, font);
    maker.WriteInt(characterSpacing);
    // Row height comes before list height here, while Dump has them the other way round; Load
    // depends on this order.
    maker.WriteInt(listRowHeight);
    maker.WriteInt(listSize);
    maker.WriteInt(listMarginX);
    maker.WriteInt(listMarginY);
    maker.WriteInt(listScrollPos);
    SaveFontRecord(maker, listFont);
    SaveItems(maker);
    maker.WriteInt(selectedIndex);
    maker.WriteInt(listCharacterSpacing);
}

bool CGUIComboBoxModel::Load(fileimage::CFileImageAnalyser& in)
{
    // The chain stops at the first failure, and its left-to-right order is the reading order. A
    // failure returns before the changed flag is raised, so a caller has to treat the model as
    // half filled.
    if (!in.ReadInt(width) || !in.ReadInt(height) || !in.ReadInt(marginX) || !in.ReadInt(marginY) ||
        !in.ReadString(cgName) || !in.ReadString(text) || !LoadFontRecord(in, font) ||
        !in.ReadInt(characterSpacing) || !in.ReadInt(listRowHeight) || !in.ReadInt(listSize) ||
        !in.ReadInt(listMarginX) || !in.ReadInt(listMarginY) || !in.ReadInt(listScrollPos) ||
        !LoadFontRecord(in, listFont) || !LoadItems(in) || !in.ReadInt(selectedIndex) ||
        !in.ReadInt(listCharacterSpacing)) {
        return false;
    }
    // The fields were filled directly, past the setters, so the flag is raised by hand.
    changed = true;
    return true;
}

bool CGUIComboBoxModel::Dump(CDumpText& dump) const
{
    const int32_t size[2] = {width, height};
    const int32_t margin[2] = {marginX, marginY};
    const int32_t listMargin[2] = {listMarginX, listMarginY};
    dump.AddLine("サイズ = "_sj + FormatIntList(size, 2));
    dump.AddLine("マージン = "_sj + FormatIntList(margin, 2));
    // Both strings are escaped before the quotes go round them, so that a quote inside the text
    // does not end the value early.
    dump.AddLine("ＣＧ名 = \""_sj + EscapeEXString(cgName) + "\"");
    dump.AddLine("テキスト = \""_sj + EscapeEXString(text) + "\"");
    DumpFontRecord(dump, font);
    dump.AddLine(common::Format("文字間隔 = %d"_sj, characterSpacing));
    dump.AddLine(common::Format("リストボックスサイズ = %d"_sj, listSize));
    dump.AddLine(common::Format("リストボックス行の高さ = %d"_sj, listRowHeight));
    dump.AddLine("リストボックスマージン = "_sj + FormatIntList(listMargin, 2));
    dump.AddLine(common::Format("リストボックススクロール位置 = %d"_sj, listScrollPos));
    DumpListFont(dump, listFont);
    dump.AddLine(common::Format("リストボックス選択インデックス = %d"_sj, selectedIndex));
    dump.AddLine(common::Format("リストボックス文字間隔 = %d"_sj, listCharacterSpacing));
    DumpItems(dump, "リストボックスリスト内容"_sj);
    return true;
}

// An absent key overwrites the constructor's value instead of keeping it: without a size entry the
// width becomes 0, not 200. The box's font takes its fallbacks from SFontDefaults.
bool CGUIComboBoxModel::LoadEX(const common::CEXTreeReader& tree)
{
    width = ReadEXArrayInt(tree, "サイズ"_sj, 0, 0);
    height = ReadEXArrayInt(tree, "サイズ"_sj, 1, 0);
    marginX = ReadEXArrayInt(tree, "マージン"_sj, 0, 0);
    marginY = ReadEXArrayInt(tree, "マージン"_sj, 1, 0);
    cgName = tree.GetString("ＣＧ名"_sj, "");
    text = tree.GetString("テキスト"_sj, "");
    font = LoadFontRecordEX(tree, SFontDefaults());
    characterSpacing = tree.GetInt("文字間隔"_sj, 0);
    listSize = tree.GetInt("リストボックスサイズ"_sj, 0);
    listRowHeight = tree.GetInt("リストボックス行の高さ"_sj, 0);
    listMarginX = ReadEXArrayInt(tree, "リストボックスマージン"_sj, 0, 0);
    listMarginY = ReadEXArrayInt(tree, "リストボックスマージン"_sj, 1, 0);
    listScrollPos = tree.GetInt("リストボックススクロール位置"_sj, 0);
    listFont = LoadListFontEX(tree);
    // The items are read after this, so the index cannot be compared with their count at this
    // point.
    selectedIndex = tree.GetInt("リストボックス選択インデックス"_sj, 0);
    listCharacterSpacing = tree.GetInt("リストボックス文字間隔"_sj, 0);
    LoadItemsEX(tree, "リストボックスリスト内容"_sj);
    changed = true;
    return true;
}

}  // namespace partsengine
