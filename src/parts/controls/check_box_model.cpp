/*
 * Stores a check box's properties and composes the picture name of a given state on request.
 * Unlike the button's, these names are not kept: GetCGName and GetFlatName hand a base and its two
 * overwrite names to StateName at each call, so the loaders can write the name fields directly.
 * The setters raise changed_ on a real difference, while both loaders raise it regardless. Save,
 * Load, Dump and LoadEX each list the fields themselves, so a new property has to be added to all
 * four, with a version test in Load if older data is still to be read.
 */
#include "parts/controls/check_box_model.h"

#include "base/ex_reader.h"
#include "base/file_image.h"
#include "base/sjis_literal.h"
#include "base/string_util.h"
#include "parts/controls/assign_if_changed.h"
#include "parts/controls/control_text.h"
#include "parts/controls/dump_text.h"

namespace partsengine {

namespace {

// Picks a stem, then appends the suffix. For base "box", checked and with no overwrites, the stem
// is "box" plus kStateSuffixChecked; with checkOverwrite "tick" it is just "tick", without the
// checked suffix. The plain overwrite plays no part while checked.
std::string StateName(const std::string& base, const std::string& overwrite,
                      const std::string& checkOverwrite, bool checked, const char* suffix)
{
    // The base gates the overwrites as well: an overwrite set on its own still gives an empty
    // name, which the view takes as a cue to try the next kind of picture.
    if (base.empty()) {
        return std::string();
    }
    if (checked) {
        return (checkOverwrite.empty() ? base + kStateSuffixChecked : checkOverwrite) + suffix;
    }
    return (overwrite.empty() ? base : overwrite) + suffix;
}

}  // namespace

CGUICheckBoxModel::CGUICheckBoxModel() = default;

void CGUICheckBoxModel::SetCGName(const std::string& name)
{
    // Nothing is derived here, because the suffix is added only when a state's name is asked for.
    AssignIfChanged(cgName, name, changed_);
}

void CGUICheckBoxModel::SetOverwriteCGName(const std::string& name)
{
    AssignIfChanged(overwriteCGName, name, changed_);
}

void CGUICheckBoxModel::SetOverwriteCheckCGName(const std::string& name)
{
    AssignIfChanged(overwriteCheckCGName, name, changed_);
}

void CGUICheckBoxModel::SetFlatName(const std::string& name)
{
    AssignIfChanged(flatName, name, changed_);
}

void CGUICheckBoxModel::SetOverwriteFlatName(const std::string& name)
{
    AssignIfChanged(overwriteFlatName, name, changed_);
}

void CGUICheckBoxModel::SetOverwriteCheckFlatName(const std::string& name)
{
    AssignIfChanged(overwriteCheckFlatName, name, changed_);
}

void CGUICheckBoxModel::SetText(const std::string& value)
{
    AssignIfChanged(text, value, changed_);
}

void CGUICheckBoxModel::SetTextProperty(const textsurface::CTextSurfaceProperty& value)
{
    AssignIfChanged(font, value, changed_);
}

void CGUICheckBoxModel::SetSize(int32_t w, int32_t h)
{
    // The view also calls this during a rebuild, with the size of the box's picture. The
    // comparison lets that settle: once the size matches, the flag stays down and no further
    // rebuild follows.
    AssignIfChanged(width, w, changed_);
    AssignIfChanged(height, h, changed_);
}

void CGUICheckBoxModel::SetEnabled(bool value)
{
    AssignIfChanged(enabled, value, changed_);
}

void CGUICheckBoxModel::SetColour(int32_t r, int32_t g, int32_t b)
{
    AssignIfChanged(colour[0], r, changed_);
    AssignIfChanged(colour[1], g, changed_);
    AssignIfChanged(colour[2], b, changed_);
}

void CGUICheckBoxModel::SetTextPosition(uint8_t position)
{
    AssignIfChanged(textPosition, position, changed_);
}

void CGUICheckBoxModel::SetButtonMode(bool on)
{
    AssignIfChanged(buttonMode, on, changed_);
}

void CGUICheckBoxModel::SetCharacterSpacing(int32_t spacing)
{
    AssignIfChanged(characterSpacing, spacing, changed_);
}

void CGUICheckBoxModel::SetLineSpacing(int32_t spacing)
{
    AssignIfChanged(lineSpacing, spacing, changed_);
}

void CGUICheckBoxModel::StoreCheck(bool value)
{
    // Stores without telling anyone; the view's SetCheck does the notifying. The flag goes up
    // because the checked and unchecked boxes have different pictures.
    AssignIfChanged(checked, value, changed_);
}

std::string CGUICheckBoxModel::GetCGName(bool isChecked, const char* suffix) const
{
    return StateName(cgName, overwriteCGName, overwriteCheckCGName, isChecked, suffix);
}

std::string CGUICheckBoxModel::GetFlatName(bool isChecked, const char* suffix) const
{
    return StateName(flatName, overwriteFlatName, overwriteCheckFlatName, isChecked, suffix);
}

bool CGUICheckBoxModel::Save(fileimage::CFileImageMaker& maker) const
{
    maker.WriteInt(width);
    maker.WriteInt(height);
    maker.WriteBool(enabled);
    maker.WriteBool(checked);
    for (int32_t c : colour) {
        maker.WriteInt(c);
    }
    SaveFontRecord(maker, font);
    // This order is the file order. The overwrite names are written unconditionally, so the data
    // has to be loaded with a version of 37 or higher; with a lower one, Load would take
    // overwriteCGName for flatName. The list holds addresses, which avoids copying the strings.
    for (const std::string* name : {&cgName, &overwriteCGName, &overwriteCheckCGName, &flatName,
                                    &overwriteFlatName, &overwriteCheckFlatName, &text}) {
        maker.WriteString(*name);
    }
    maker.WriteChar(static_cast<int8_t>(textPosition));
    maker.WriteBool(buttonMode);
    maker.WriteInt(characterSpacing);
    maker.WriteInt(lineSpacing);
    return true;
}

bool CGUICheckBoxModel::Load(int32_t version, fileimage::CFileImageAnalyser& in)
{
    // Raised first, so that fields replaced before a failed read still reach the screen at the
    // next rebuild.
    changed_ = true;
    if (!in.ReadInt(width) || !in.ReadInt(height) || !in.ReadBool(enabled) || !in.ReadBool(checked) ||
        !in.ReadInt(colour[0]) || !in.ReadInt(colour[1]) || !in.ReadInt(colour[2]) ||
        !LoadFontRecord(in, font) || !in.ReadString(cgName)) {
        return false;
    }
    // Each pair of overwrite names follows its own base name, so the test is needed twice. At
    // version 36 flatName comes straight after cgName; at 37 two strings lie between them.
    const bool overwrites = version >= 37;
    if (overwrites && (!in.ReadString(overwriteCGName) || !in.ReadString(overwriteCheckCGName))) {
        return false;
    }
    if (!in.ReadString(flatName)) {
        return false;
    }
    if (overwrites && (!in.ReadString(overwriteFlatName) || !in.ReadString(overwriteCheckFlatName))) {
        return false;
    }
    // The chain stops at the first failed read, and its left-to-right order is the one Save writes
    // in.
    return in.ReadString(text) && ReadSmallField(version, in, textPosition) && in.ReadBool(buttonMode) &&
           in.ReadInt(characterSpacing) && in.ReadInt(lineSpacing);
}

void CGUICheckBoxModel::Dump(CDumpText& dump) const
{
    // Keeps the quoting and escaping of the seven string properties in one place.
    auto quoted = [&](const char* key, const std::string& value) {
        dump.AddLine(common::Format("%s = \"%s\"", key, EscapeEXString(value)));
    };
    dump.AddLine(common::Format("サイズ = [%d, %d]"_sj, width, height));
    // This key differs from the one the button uses for its enabled state, so the two dumps are
    // not interchangeable.
    dump.AddLine(common::Format("有効状態 = %d"_sj, enabled ? 1 : 0));
    dump.AddLine(common::Format("チェック状態 = %d"_sj, checked ? 1 : 0));
    dump.AddLine("ボタンの色 = "_sj + FormatIntList(colour, 3));
    DumpFontRecord(dump, font);
    quoted("ＣＧ名"_sj, cgName);
    quoted("上書きＣＧ名"_sj, overwriteCGName);
    quoted("上書きチェックＣＧ名"_sj, overwriteCheckCGName);
    quoted("フラット名"_sj, flatName);
    quoted("上書きフラット名"_sj, overwriteFlatName);
    quoted("上書きチェックフラット名"_sj, overwriteCheckFlatName);
    quoted("テキスト"_sj, text);
    dump.AddLine(common::Format("テキスト位置 = %d"_sj, textPosition));
    dump.AddLine(common::Format("ボタンモード = %d"_sj, buttonMode ? 1 : 0));
    dump.AddLine(common::Format("文字間隔 = %d"_sj, characterSpacing));
    dump.AddLine(common::Format("行間隔 = %d"_sj, lineSpacing));
}

bool CGUICheckBoxModel::LoadEX(const common::CEXTreeReader& tree)
{
    // Missing keys here fall back to a new model's values, such as 16 x 16 and colour 200, whereas
    // the button's loader falls back to 0.
    width = ReadEXArrayInt(tree, "サイズ"_sj, 0, 16);
    height = ReadEXArrayInt(tree, "サイズ"_sj, 1, 16);
    // A missing key means enabled, but a value that is present and not 1 means disabled.
    enabled = tree.GetInt("有効状態"_sj, 1) == 1;
    checked = tree.GetInt("チェック状態"_sj, 0) == 1;
    for (int i = 0; i < 3; ++i) {
        colour[i] = ReadEXArrayInt(tree, "ボタンの色"_sj, i, 200);
    }
    SFontDefaults defaults;
    // Used for font values the tree does not give.
    defaults.size = 16;
    defaults.colour = 255;
    font = LoadFontRecordEX(tree, defaults);
    cgName = tree.GetString("ＣＧ名"_sj, "");
    overwriteCGName = tree.GetString("上書きＣＧ名"_sj, "");
    overwriteCheckCGName = tree.GetString("上書きチェックＣＧ名"_sj, "");
    flatName = tree.GetString("フラット名"_sj, "");
    overwriteFlatName = tree.GetString("上書きフラット名"_sj, "");
    overwriteCheckFlatName = tree.GetString("上書きチェックフラット名"_sj, "");
    text = tree.GetString("テキスト"_sj, "");
    // The cast keeps the low eight bits, so 260 would become 4.
    textPosition = static_cast<uint8_t>(tree.GetInt("テキスト位置"_sj, 4));
    buttonMode = tree.GetInt("ボタンモード"_sj, 0) == 1;
    characterSpacing = tree.GetInt("文字間隔"_sj, 0);
    lineSpacing = tree.GetInt("行間隔"_sj, 0);
    // The fields were written past the setters, so the flag has to be raised by hand.
    changed_ = true;
    return true;
}

}  // namespace partsengine
