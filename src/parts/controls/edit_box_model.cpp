/*
 * Keeps the state that text boxes share and turns it into saved data, dump text and back. The
 * setters raise `changed` only when the new value differs from the stored one, whereas the two
 * loaders write the fields directly and leave that flag alone. Saving and reading go through the
 * same fields in the same fixed order, and the dump and the definition loader use the same keys.
 * The picture name and the character spacing are in none of these shared forms.
 */
#include "parts/controls/edit_box_model.h"

#include "base/ex_reader.h"
#include "base/file_image.h"
#include "base/sjis_literal.h"
#include "base/string_util.h"
#include "parts/controls/control_text.h"
#include "parts/controls/dump_text.h"
#include "parts/controls/text_edit.h"
#include "parts/sprites/sprite_support.h"

namespace partsengine {

namespace {

// The box colours: saved red first, stored unclamped.
void SaveBoxColour(fileimage::CFileImageMaker& maker, const int32_t (&rgb)[3])
{
    for (int32_t value : rgb) {
        maker.WriteInt(value);
    }
}

// Stops at the first value that cannot be read, so a failure at the second leaves the new first
// value beside the old other two.
bool ReadBoxColour(fileimage::CFileImageAnalyser& analyser, int32_t (&rgb)[3])
{
    for (int32_t& value : rgb) {
        if (!analyser.ReadInt(value)) {
            return false;
        }
    }
    return true;
}

// One default serves all three elements: 150 gives {150, 150, 150} when the key is missing.
void ReadBoxColourEX(const common::CEXTreeReader& tree, const char* key, int32_t defaultValue,
                     int32_t (&rgb)[3])
{
    for (int i = 0; i < 3; ++i) {
        rgb[i] = ReadEXArrayInt(tree, key, i, defaultValue);
    }
}

std::string FormatBoxColour(const int32_t (&rgb)[3])
{
    return FormatIntList(rgb, 3);
}

}  // namespace

CGUIEditBoxModel::CGUIEditBoxModel(int32_t width, int32_t height, int32_t fontSize)
    : width(width), height(height), font(0, fontSize, 0, 0, 0, 0.0f, 0.0f, 0, 0, 0)
{
}

void CGUIEditBoxModel::SetTextProperty(const textsurface::CTextSurfaceProperty& property)
{
    if (font == property) {
        return;
    }
    font = property;
    changed = true;
}

void CGUIEditBoxModel::SetText(const std::string& value)
{
    // The comparison uses the value before the cut. With a limit of 3, "abcd" is stored as "abc",
    // so setting "abcd" again still counts as a change.
    if (value == text) {
        return;
    }
    text = SJISCutToCharacters(value, maxCharacters);
    changed = true;
}

void CGUIEditBoxModel::SetCGName(const std::string& name)
{
    if (name == cgName) {
        return;
    }
    cgName = name;
    changed = true;
}

void CGUIEditBoxModel::SaveBoxFields(fileimage::CFileImageMaker& maker) const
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
}

bool CGUIEditBoxModel::ReadBoxFields(fileimage::CFileImageAnalyser& in)
{
    // The && chain reads from left to right and stops at the first failure. Its order must match
    // SaveBoxFields, as the values are written without names.
    return in.ReadInt(width) && in.ReadInt(height) && LoadFontRecord(in, font) && in.ReadBool(readOnly) &&
           in.ReadString(text) && in.ReadInt(maxCharacters) && ReadBoxColour(in, backgroundColour) &&
           ReadBoxColour(in, readOnlyBackgroundColour) && ReadBoxColour(in, frameColour) &&
           ReadBoxColour(in, selectionColour);
}

void CGUIEditBoxModel::DumpBoxFields(CDumpText& dump) const
{
    const int32_t size[2] = {width, height};
    dump.AddLine("サイズ = "_sj + FormatIntList(size, 2));
    DumpFontRecord(dump, font);
    dump.AddLine(common::Format("読み取り専用 = %d"_sj, readOnly ? 1 : 0));
    // Escaped so that a double quote inside the text does not end the quoted value.
    dump.AddLine("テキスト = \""_sj + EscapeEXString(text) + "\"");
    dump.AddLine(common::Format("最大文字数 = %d"_sj, maxCharacters));
    dump.AddLine("背景色 = "_sj + FormatBoxColour(backgroundColour));
    dump.AddLine("読み取り専用背景色 = "_sj + FormatBoxColour(readOnlyBackgroundColour));
    dump.AddLine("枠色 = "_sj + FormatBoxColour(frameColour));
    dump.AddLine("選択色 = "_sj + FormatBoxColour(selectionColour));
}

void CGUIEditBoxModel::LoadBoxFieldsEX(const common::CEXTreeReader& tree, int32_t defaultWidth,
                                       int32_t defaultHeight, int32_t (*fontSizeFor)(int32_t height))
{
    width = ReadEXArrayInt(tree, "サイズ"_sj, 0, defaultWidth);
    height = ReadEXArrayInt(tree, "サイズ"_sj, 1, defaultHeight);
    SFontDefaults defaults;
    // The height has to be read before this, because the default font size is worked out from it.
    defaults.size = fontSizeFor(height);
    font = LoadFontRecordEX(tree, defaults);
    // Only exactly 1 switches read-only on; any other number reads as off.
    readOnly = tree.GetInt("読み取り専用"_sj, 0) == 1;
    text = tree.GetString("テキスト"_sj, "");
    maxCharacters = tree.GetInt("最大文字数"_sj, 2000);
    // The colour defaults here equal the initial values of the members.
    ReadBoxColourEX(tree, "背景色"_sj, 255, backgroundColour);
    ReadBoxColourEX(tree, "読み取り専用背景色"_sj, 150, readOnlyBackgroundColour);
    ReadBoxColourEX(tree, "枠色"_sj, 100, frameColour);
    ReadBoxColourEX(tree, "選択色"_sj, 200, selectionColour);
}

}  // namespace partsengine
