/*
 * Moves a list box's settings between the object and three forms: a binary record, a text dump and
 * a definition tree. The setters compare first, so they raise `changed` for a real difference
 * alone, while a completed load raises it in any case. Numbers are stored as read, with no range
 * check here.
 */
#include "parts/controls/list_box_model.h"

#include <algorithm>

#include "base/ex_reader.h"
#include "base/file_image.h"
#include "base/sjis_literal.h"
#include "base/string_util.h"
#include "parts/controls/control_text.h"
#include "parts/controls/dump_text.h"
#include "parts/sprites/sprite_support.h"

namespace partsengine {

void CGUIListBoxModel::SetCGName(const std::string& name)
{
    if (name == cgName) {
        return;
    }
    cgName = name;
    changed = true;
}

void CGUIListBoxModel::SetTextProperty(const textsurface::CTextSurfaceProperty& property)
{
    if (font == property) {
        return;
    }
    font = property;
    changed = true;
}

// The fields carry no tags, so this order is the format: Load reads the same sequence, with the
// rows between the font and the selected index.
void CGUIListBoxModel::Save(fileimage::CFileImageMaker& maker) const
{
    maker.WriteInt(width);
    maker.WriteInt(rowHeight);
    maker.WriteInt(height);
    maker.WriteInt(marginX);
    maker.WriteInt(marginY);
    maker.WriteString(cgName);
    maker.WriteInt(scrollPos);
    SaveFontRecord(maker, font);
    SaveItems(maker);
    maker.WriteInt(selectedIndex);
    maker.WriteInt(characterSpacing);
}

bool CGUIListBoxModel::Load(fileimage::CFileImageAnalyser& in)
{
    if (!in.ReadInt(width) || !in.ReadInt(rowHeight) || !in.ReadInt(height) || !in.ReadInt(marginX) ||
        !in.ReadInt(marginY) || !in.ReadString(cgName) || !in.ReadInt(scrollPos) ||
        !LoadFontRecord(in, font) || !LoadItems(in) || !in.ReadInt(selectedIndex) ||
        !in.ReadInt(characterSpacing)) {
        return false;
    }
    changed = true;
    return true;
}

// The labels match the keys LoadEX reads, with width and height sharing one list, as do the two
// margins. The name is escaped because it stands between quotes.
bool CGUIListBoxModel::Dump(CDumpText& dump) const
{
    const int32_t size[2] = {width, height};
    const int32_t margin[2] = {marginX, marginY};
    dump.AddLine("サイズ = "_sj + FormatIntList(size, 2));
    dump.AddLine(common::Format("行の高さ = %d"_sj, rowHeight));
    dump.AddLine("マージン = "_sj + FormatIntList(margin, 2));
    dump.AddLine("ＣＧ名 = \""_sj + EscapeEXString(cgName) + "\"");
    dump.AddLine(common::Format("スクロール位置 = %d"_sj, scrollPos));
    DumpFontRecord(dump, font);
    dump.AddLine(common::Format("選択インデックス = %d"_sj, selectedIndex));
    dump.AddLine(common::Format("文字間隔 = %d"_sj, characterSpacing));
    DumpItems(dump, "リスト内容"_sj);
    return true;
}

// The fallbacks passed are 0 and an empty name, not the member initialisers such as width 200. The
// selected index is taken before the rows and is not compared with their count here.
bool CGUIListBoxModel::LoadEX(const common::CEXTreeReader& tree)
{
    width = ReadEXArrayInt(tree, "サイズ"_sj, 0, 0);
    height = ReadEXArrayInt(tree, "サイズ"_sj, 1, 0);
    rowHeight = tree.GetInt("行の高さ"_sj, 0);
    marginX = ReadEXArrayInt(tree, "マージン"_sj, 0, 0);
    marginY = ReadEXArrayInt(tree, "マージン"_sj, 1, 0);
    cgName = tree.GetString("ＣＧ名"_sj, "");
    scrollPos = tree.GetInt("スクロール位置"_sj, 0);
    font = LoadFontRecordEX(tree, SFontDefaults());
    selectedIndex = tree.GetInt("選択インデックス"_sj, 0);
    characterSpacing = tree.GetInt("文字間隔"_sj, 0);
    LoadItemsEX(tree, "リスト内容"_sj);
    changed = true;
    return true;
}

}  // namespace partsengine
