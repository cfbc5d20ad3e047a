/*
 * Holds a button's properties and moves them between memory, the binary file image (Save and Load)
 * and the keyed text form (Dump and LoadEX). The setters raise changed_ only on a real difference,
 * and the view lowers it when it rebuilds its images. The CG and flat names each carry four
 * derived state names, so both loaders pass them through SetCGName and SetFlatName while the other
 * fields are written directly. Save writes no keys, so Load has to read in exactly the same order.
 */
#include "parts/controls/button_model.h"

#include "base/ex_reader.h"
#include "base/file_image.h"
#include "base/sjis_literal.h"
#include "base/string_util.h"
#include "parts/controls/assign_if_changed.h"
#include "parts/controls/control_text.h"
#include "parts/controls/dump_text.h"

namespace partsengine {

void DeriveStateNames(const std::string& base, std::string (&names)[4])
{
    // The position in this array is the look number the view indexes with, so the disabled suffix
    // has to stay at 3.
    const char* const suffixes[4] = {kStateSuffixNormal, kStateSuffixOnCursor, kStateSuffixDown,
                                     kStateSuffixDisabled};
    for (int i = 0; i < 4; ++i) {
        names[i] = MakeStateName(base, suffixes[i]);
    }
}

CGUIButtonModel::CGUIButtonModel() = default;

void CGUIButtonModel::SetCGName(const std::string& name)
{
    // The state names are rebuilt only here, together with the base; writing cgName directly would
    // leave them naming the old picture.
    if (name != cgName) {
        cgName = name;
        DeriveStateNames(cgName, cgStateNames);
        changed_ = true;
    }
}

void CGUIButtonModel::SetFlatName(const std::string& name)
{
    if (name != flatName) {
        flatName = name;
        DeriveStateNames(flatName, flatStateNames);
        changed_ = true;
    }
}

void CGUIButtonModel::SetText(const std::string& value)
{
    AssignIfChanged(text, value, changed_);
}

void CGUIButtonModel::SetTextProperty(const textsurface::CTextSurfaceProperty& value)
{
    AssignIfChanged(font, value, changed_);
}

void CGUIButtonModel::SetSize(int32_t w, int32_t h)
{
    AssignIfChanged(width, w, changed_);
    AssignIfChanged(height, h, changed_);
}

void CGUIButtonModel::SetEnabled(bool value)
{
    AssignIfChanged(enabled, value, changed_);
}

void CGUIButtonModel::SetColour(int32_t r, int32_t g, int32_t b)
{
    AssignIfChanged(colour[0], r, changed_);
    AssignIfChanged(colour[1], g, changed_);
    AssignIfChanged(colour[2], b, changed_);
}

void CGUIButtonModel::SetTextPosition(uint8_t position)
{
    AssignIfChanged(textPosition, position, changed_);
}

void CGUIButtonModel::SetCharacterSpacing(int32_t spacing)
{
    AssignIfChanged(characterSpacing, spacing, changed_);
}

void CGUIButtonModel::SetLineSpacing(int32_t spacing)
{
    AssignIfChanged(lineSpacing, spacing, changed_);
}

bool CGUIButtonModel::Save(fileimage::CFileImageMaker& maker) const
{
    maker.WriteInt(width);
    maker.WriteInt(height);
    maker.WriteBool(enabled);
    for (int32_t c : colour) {
        maker.WriteInt(c);
    }
    SaveFontRecord(maker, font);
    maker.WriteString(cgName);
    maker.WriteString(flatName);
    maker.WriteString(text);
    maker.WriteChar(static_cast<int8_t>(textPosition));
    maker.WriteInt(characterSpacing);
    maker.WriteInt(lineSpacing);
    return true;
}

bool CGUIButtonModel::Load(int32_t version, fileimage::CFileImageAnalyser& in)
{
    // Raised before the first read, so a load that stops half-way still makes the view rebuild
    // from the fields already replaced.
    changed_ = true;
    std::string name;
    if (!in.ReadInt(width) || !in.ReadInt(height) || !in.ReadBool(enabled) || !in.ReadInt(colour[0]) ||
        !in.ReadInt(colour[1]) || !in.ReadInt(colour[2]) || !LoadFontRecord(in, font)) {
        return false;
    }
    // The name goes into a local first: read straight into cgName, it would compare equal in
    // SetCGName and the state names would stay stale.
    if (!in.ReadString(name)) {
        return false;
    }
    SetCGName(name);
    if (!in.ReadString(name)) {
        return false;
    }
    SetFlatName(name);
    return in.ReadString(text) && ReadSmallField(version, in, textPosition) && in.ReadInt(characterSpacing) &&
           in.ReadInt(lineSpacing);
}

// LoadEX looks up these same keys, so a key renamed here has to be renamed there too.
void CGUIButtonModel::Dump(CDumpText& dump) const
{
    dump.AddLine(common::Format("サイズ = [%d, %d]"_sj, width, height));
    dump.AddLine(common::Format("有効 = %d"_sj, enabled ? 1 : 0));
    dump.AddLine("ボタンの色 = "_sj + FormatIntList(colour, 3));
    DumpFontRecord(dump, font);
    dump.AddLine(common::Format("ＣＧ名 = \"%s\""_sj, EscapeEXString(cgName)));
    dump.AddLine(common::Format("フラット名 = \"%s\""_sj, EscapeEXString(flatName)));
    dump.AddLine(common::Format("テキスト = \"%s\""_sj, EscapeEXString(text)));
    dump.AddLine(common::Format("テキスト位置 = %d"_sj, textPosition));
    dump.AddLine(common::Format("文字間隔 = %d"_sj, characterSpacing));
    dump.AddLine(common::Format("行間隔 = %d"_sj, lineSpacing));
}

bool CGUIButtonModel::LoadEX(const common::CEXTreeReader& tree)
{
    width = ReadEXArrayInt(tree, "サイズ"_sj, 0, 0);
    height = ReadEXArrayInt(tree, "サイズ"_sj, 1, 0);
    // Only exactly 1 enables the button; a value such as 2 disables it.
    enabled = tree.GetInt("有効"_sj, 0) == 1;
    for (int i = 0; i < 3; ++i) {
        colour[i] = ReadEXArrayInt(tree, "ボタンの色"_sj, i, 0);
    }
    font = LoadFontRecordEX(tree, SFontDefaults{});
    SetCGName(tree.GetString("ＣＧ名"_sj, ""));
    SetFlatName(tree.GetString("フラット名"_sj, ""));
    text = tree.GetString("テキスト"_sj, "");
    // The cast keeps the low eight bits, so 256 would become 0.
    textPosition = static_cast<uint8_t>(tree.GetInt("テキスト位置"_sj, 0));
    characterSpacing = tree.GetInt("文字間隔"_sj, 0);
    lineSpacing = tree.GetInt("行間隔"_sj, 0);
    // Apart from the two names, the fields above bypass the setters, so the flag is raised by
    // hand, even when no value differs.
    changed_ = true;
    return true;
}

}  // namespace partsengine
