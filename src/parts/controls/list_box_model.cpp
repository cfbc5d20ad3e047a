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

void CGUIListBoxModel::InsertItem(int32_t index, const std::string& text)
{
    const int32_t at = std::clamp(index, 0, GetItemCount());
    rows.insert(rows.begin() + at, text);
    changed = true;
}

void CGUIListBoxModel::SetItem(int32_t index, const std::string& text)
{
    if (index < 0 || index >= GetItemCount()) {
        return;
    }
    rows[static_cast<size_t>(index)] = text;
    changed = true;
}

void CGUIListBoxModel::EraseItem(int32_t index)
{
    if (index < 0 || index >= GetItemCount()) {
        return;
    }
    rows.erase(rows.begin() + index);
    SetSelectedIndex(index - 1);
    changed = true;
}

void CGUIListBoxModel::SetSelectedIndex(int32_t index)
{
    int32_t value = std::min(index, GetItemCount() - 1);
    if (value < 0) {
        value = -1;
    }
    if (value == selectedIndex) {
        return;
    }
    selectedIndex = value;
    changed = true;
}

const std::string& CGUIListBoxModel::GetItem(int32_t index) const
{
    if (index < 0 || index >= GetItemCount()) {
        return emptyText;
    }
    return rows[static_cast<size_t>(index)];
}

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
    maker.WriteInt(GetItemCount());
    for (const std::string& row : rows) {
        maker.WriteString(row);
    }
    maker.WriteInt(selectedIndex);
    maker.WriteInt(characterSpacing);
}

bool CGUIListBoxModel::Load(fileimage::CFileImageAnalyser& in)
{
    int32_t count = 0;
    if (!in.ReadInt(width) || !in.ReadInt(rowHeight) || !in.ReadInt(height) || !in.ReadInt(marginX) ||
        !in.ReadInt(marginY) || !in.ReadString(cgName) || !in.ReadInt(scrollPos) ||
        !LoadFontRecord(in, font) || !in.ReadInt(count)) {
        return false;
    }
    // The count is only a claim of the data: a negative one is no list at all, and rows are taken as
    // they are read, so a short block fails before anything large is made.
    if (count < 0) {
        return false;
    }
    rows.clear();
    for (int32_t i = 0; i < count; ++i) {
        std::string row;
        if (!in.ReadString(row)) {
            return false;
        }
        rows.push_back(std::move(row));
    }
    if (!in.ReadInt(selectedIndex) || !in.ReadInt(characterSpacing)) {
        return false;
    }
    changed = true;
    return true;
}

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
    if (!rows.empty()) {
        std::string line = "リスト内容 = ["_sj;
        for (const std::string& row : rows) {
            line += "\"" + EscapeEXString(row) + "\", ";
        }
        dump.AddLine(line + "]");
    }
    return true;
}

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
    const common::CEXArrayReader list(tree.GetArray("リスト内容"_sj));
    const int32_t count = list.GetSize();
    rows.clear();
    for (int32_t i = 0; i < count; ++i) {
        rows.push_back(list.GetString(i, ""));
    }
    changed = true;
    return true;
}

}  // namespace partsengine
