#include "parts/controls/multi_text_box_model.h"

#include "base/ex_reader.h"
#include "base/file_image.h"
#include "base/sjis_literal.h"
#include "base/string_util.h"
#include "parts/controls/control_text.h"
#include "parts/controls/dump_text.h"
#include "parts/controls/text_box_model.h"
#include "parts/controls/text_edit.h"

namespace partsengine {

CGUIMultiTextBoxModel::CGUIMultiTextBoxModel() : font(0, 16, 0, 0, 0, 0.0f, 0.0f, 0, 0, 0) {}

void CGUIMultiTextBoxModel::SetTextProperty(const textsurface::CTextSurfaceProperty& property)
{
    if (font == property) {
        return;
    }
    font = property;
    changed = true;
}

void CGUIMultiTextBoxModel::SetText(const std::string& value)
{
    if (value == text) {
        return;
    }
    text = SJISCutToCharacters(value, maxCharacters);
    changed = true;
}

void CGUIMultiTextBoxModel::SetCGName(const std::string& name)
{
    if (name == cgName) {
        return;
    }
    cgName = name;
    horizontalBarCGName = MakeStateName(name, "／横スクロール"_sj);
    verticalBarCGName = MakeStateName(name, "／縦スクロール"_sj);
    backgroundCGName = MakeStateName(name, "／背景"_sj);
    changed = true;
}

void CGUIMultiTextBoxModel::Save(fileimage::CFileImageMaker& maker) const
{
    maker.WriteInt(width);
    maker.WriteInt(height);
    SaveFontRecord(maker, font);
    maker.WriteBool(readOnly);
    maker.WriteString(text);
    maker.WriteInt(maxCharacters);
    SaveBoxColour(maker, backgroundColour);
    SaveBoxColour(maker, readOnlyBackgroundColour);
    SaveBoxColour(maker, frameColour);
    SaveBoxColour(maker, selectionColour);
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

bool CGUIMultiTextBoxModel::ReadFields(fileimage::CFileImageAnalyser& in)
{
    if (!in.ReadInt(width) || !in.ReadInt(height) || !LoadFontRecord(in, font) || !in.ReadBool(readOnly) ||
        !in.ReadString(text) || !in.ReadInt(maxCharacters) || !ReadBoxColour(in, backgroundColour) ||
        !ReadBoxColour(in, readOnlyBackgroundColour) || !ReadBoxColour(in, frameColour) ||
        !ReadBoxColour(in, selectionColour) || !in.ReadInt(verticalScrollPos) ||
        !in.ReadInt(horizontalScrollPos) || !in.ReadBool(verticalBarShown) ||
        !in.ReadBool(horizontalBarShown)) {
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
    const int32_t size[2] = {width, height};
    dump.AddLine("サイズ = "_sj + FormatIntList(size, 2));
    DumpFontRecord(dump, font);
    dump.AddLine(common::Format("読み取り専用 = %d"_sj, readOnly ? 1 : 0));
    dump.AddLine("テキスト = \""_sj + EscapeEXString(text) + "\"");
    dump.AddLine(common::Format("最大文字数 = %d"_sj, maxCharacters));
    dump.AddLine("背景色 = "_sj + FormatBoxColour(backgroundColour));
    dump.AddLine("読み取り専用背景色 = "_sj + FormatBoxColour(readOnlyBackgroundColour));
    dump.AddLine("枠色 = "_sj + FormatBoxColour(frameColour));
    dump.AddLine("選択色 = "_sj + FormatBoxColour(selectionColour));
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
    width = ReadEXArrayInt(tree, "サイズ"_sj, 0, 256);
    height = ReadEXArrayInt(tree, "サイズ"_sj, 1, 256);
    SFontDefaults defaults;
    defaults.size = 16;
    font = LoadFontRecordEX(tree, defaults);
    readOnly = tree.GetInt("読み取り専用"_sj, 0) == 1;
    text = tree.GetString("テキスト"_sj, "");
    maxCharacters = tree.GetInt("最大文字数"_sj, 2000);
    ReadBoxColourEX(tree, "背景色"_sj, 255, backgroundColour);
    ReadBoxColourEX(tree, "読み取り専用背景色"_sj, 150, readOnlyBackgroundColour);
    ReadBoxColourEX(tree, "枠色"_sj, 100, frameColour);
    ReadBoxColourEX(tree, "選択色"_sj, 200, selectionColour);
    verticalScrollPos = ReadEXArrayInt(tree, "スクロール位置"_sj, 0, 0);
    horizontalScrollPos = ReadEXArrayInt(tree, "スクロール位置"_sj, 1, 0);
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
