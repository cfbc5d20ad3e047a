/*
 * Moves a one-line text box's properties between memory and three outside forms: the binary image,
 * the text dump and the definition tree. Save and ReadFields go through the same fields in the
 * same order, so a change to one needs the same change to the other. Both loaders end by cutting
 * the text to the character limit and raising `changed`, which makes the view rebuild its
 * pictures.
 */
#include "parts/controls/text_box_model.h"

#include <algorithm>

#include "base/ex_reader.h"
#include "base/file_image.h"
#include "base/sjis_literal.h"
#include "base/string_util.h"
#include "parts/controls/dump_text.h"
#include "parts/controls/text_edit.h"

namespace partsengine {

CGUITextBoxModel::CGUITextBoxModel() : CGUIEditBoxModel(200, 30, 24) {}

void CGUITextBoxModel::Save(fileimage::CFileImageMaker& maker) const
{
    SaveBoxFields(maker);
    maker.WriteString(cgName);
    maker.WriteInt(characterSpacing);
    maker.WriteBool(inputState);
}

bool CGUITextBoxModel::ReadFields(fileimage::CFileImageAnalyser& in)
{
    if (!ReadBoxFields(in) || !in.ReadString(cgName) || !in.ReadInt(characterSpacing) ||
        !in.ReadBool(inputState)) {
        return false;
    }
    text = SJISCutToCharacters(text, maxCharacters);
    changed = true;
    return true;
}

bool CGUITextBoxModel::Dump(CDumpText& dump) const
{
    DumpBoxFields(dump);
    dump.AddLine("ＣＧ名 = \""_sj + EscapeEXString(cgName) + "\"");
    dump.AddLine(common::Format("文字間隔 = %d"_sj, characterSpacing));
    dump.AddLine(common::Format("入力状態 = %d"_sj, inputState ? 1 : 0));
    return true;
}

bool CGUITextBoxModel::LoadEX(const common::CEXTreeReader& tree)
{
    // The font fits the box: six pixels less than its height.
    LoadBoxFieldsEX(tree, 200, 30, [](int32_t height) {
        return static_cast<int32_t>(std::clamp<int64_t>(int64_t{height} - 6, INT32_MIN, INT32_MAX));
    });
    SetCGName(tree.GetString("ＣＧ名"_sj, ""));
    characterSpacing = tree.GetInt("文字間隔"_sj, 0);
    // Only the value 1 opens the input method on focus; an absent entry counts as 1, any other
    // number as off.
    inputState = tree.GetInt("入力状態"_sj, 1) == 1;
    text = SJISCutToCharacters(text, maxCharacters);
    changed = true;
    return true;
}

}  // namespace partsengine
