/*
 * Keeps the settings and the number of a spin box and converts the number to and from text. The
 * setters compare before they store and share one change mark, which the view lowers when it
 * rebuilds its parts. Save and Load walk the same fields in the same order, and the labels of Dump
 * are the keys of LoadEX, so a new field needs a place in all four. SetValue and both loaders pass
 * the number through Clamp to hold it within the bounds.
 */
#include "parts/controls/spin_box_model.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "base/ex_reader.h"
#include "base/file_image.h"
#include "base/sjis_literal.h"
#include "base/string_util.h"
#include "parts/controls/assign_if_changed.h"
#include "parts/controls/control_text.h"
#include "parts/controls/dump_text.h"

namespace partsengine {

namespace {

// Stands for a bound that was not given. It is finite, so Clamp still turns an infinite value into
// the largest float.
constexpr float kLargest = std::numeric_limits<float>::max();

// Equal also when both are not numbers, so that a stored NaN is no change
// every time it is set again.
void AssignFloat(float& field, float value, bool& changed)
{
    // A NaN on one side alone counts as a change, while 0.0 and -0.0 compare equal and leave the
    // field as it was.
    if (!(field == value) && !(std::isnan(field) && std::isnan(value))) {
        field = value;
        // Raised on a difference but not lowered on a match, so several assignments can share one
        // flag.
        changed = true;
    }
}

// An empty base stays empty; a bare suffix would look like the name of a CG the box was not given.
std::string Suffixed(const std::string& base, const char* suffix)
{
    return base.empty() ? std::string() : base + suffix;
}

}  // namespace

bool ParseSpinBoxNumber(const std::string& text, float& number)
{
    float read = 0;
    // sscanf returns 1 once a number is read and ignores what follows it, so "12abc" gives 12.
    // Empty text and "abc" fail and leave the caller's number untouched.
    if (std::sscanf(text.c_str(), "%f", &read) != 1) {
        return false;
    }
    number = read;
    return true;
}

CGUISpinBoxModel::CGUISpinBoxModel() : maximum(kLargest), minimum(-kLargest) {}

// With bounds 0 and 100, -5 gives 0 and 150 gives 100; with bounds 10 and 5 the result is 10 for
// any value. The test is !(v >= minimum) and not v < minimum because a NaN fails both comparisons
// and would otherwise come out as the result.
float CGUISpinBoxModel::Clamp(float v) const
{
    // Bounds that cross each other leave only the minimum.
    if (!(v >= minimum) || minimum > maximum) {
        return minimum;
    }
    return std::min(v, maximum);
}

bool CGUISpinBoxModel::SetValue(float v)
{
    // A local flag is needed for the result, as changed_ may already be up from an earlier setter.
    // The comparison uses the clamped number: with 100 held and a maximum of 100, setting 150
    // returns false.
    bool changed = false;
    AssignFloat(value, Clamp(v), changed);
    changed_ = changed_ || changed;
    return changed;
}

// The parameter hides the field called value; what is stored here is the font.
void CGUISpinBoxModel::SetTextProperty(const textsurface::CTextSurfaceProperty& value)
{
    AssignIfChanged(font, value, changed_);
}

void CGUISpinBoxModel::SetCGName(const std::string& name)
{
    AssignIfChanged(cgName, name, changed_);
}

void CGUISpinBoxModel::SetSize(int32_t w, int32_t h)
{
    AssignIfChanged(width, w, changed_);
    AssignIfChanged(height, h, changed_);
}

void CGUISpinBoxModel::SetReadOnly(bool value)
{
    AssignIfChanged(readOnly, value, changed_);
}

void CGUISpinBoxModel::SetDefaultValue(float v)
{
    AssignFloat(defaultValue, v, changed_);
}

// The held value is not clamped again here or in SetMinimum; it meets the new bound at the next
// SetValue.
void CGUISpinBoxModel::SetMaximum(float v)
{
    AssignFloat(maximum, v, changed_);
}

void CGUISpinBoxModel::SetMinimum(float v)
{
    AssignFloat(minimum, v, changed_);
}

void CGUISpinBoxModel::SetStep(float v)
{
    AssignFloat(step, v, changed_);
}

// Keeps the count as given, even outside the range that can be shown; FormatValue limits it when
// it prints.
void CGUISpinBoxModel::SetDecimals(int32_t count)
{
    AssignIfChanged(decimals, count, changed_);
}

void CGUISpinBoxModel::SetBackgroundColour(int32_t r, int32_t g, int32_t b)
{
    AssignColourIfChanged(backgroundColour, r, g, b, changed_);
}

void CGUISpinBoxModel::SetReadOnlyBackgroundColour(int32_t r, int32_t g, int32_t b)
{
    AssignColourIfChanged(readOnlyBackgroundColour, r, g, b, changed_);
}

void CGUISpinBoxModel::SetFrameColour(int32_t r, int32_t g, int32_t b)
{
    AssignColourIfChanged(frameColour, r, g, b, changed_);
}

void CGUISpinBoxModel::SetSelectionColour(int32_t r, int32_t g, int32_t b)
{
    AssignColourIfChanged(selectionColour, r, g, b, changed_);
}

void CGUISpinBoxModel::SetCharacterSpacing(int32_t spacing)
{
    AssignIfChanged(characterSpacing, spacing, changed_);
}

std::string CGUISpinBoxModel::GetBackgroundCGName() const
{
    return Suffixed(cgName, "／背景"_sj);
}

std::string CGUISpinBoxModel::GetUpButtonCGName() const
{
    return Suffixed(cgName, "／上ボタン"_sj);
}

std::string CGUISpinBoxModel::GetDownButtonCGName() const
{
    return Suffixed(cgName, "／下ボタン"_sj);
}

// With three decimals 1.25 prints as "1.250", and a count of -1 prints like 0. The stored value
// keeps its full precision.
std::string CGUISpinBoxModel::FormatValue() const
{
    // The count comes from saves, definitions and programs: an unbounded
    // precision would print without end.
    const int32_t precision = std::clamp(decimals, 0, kSpinBoxMostDecimals);
    return common::Format("%.*f", precision, value);
}

// The order of the writes is the format: Load must read the same types in the same sequence, and
// moving a field breaks existing saves.
bool CGUISpinBoxModel::Save(fileimage::CFileImageMaker& maker) const
{
    maker.WriteInt(width);
    maker.WriteInt(height);
    SaveFontRecord(maker, font);
    maker.WriteBool(readOnly);
    for (float v : {value, defaultValue, maximum, minimum, step}) {
        maker.WriteFloat(v);
    }
    maker.WriteInt(decimals);
    for (const int32_t* colour : {backgroundColour, readOnlyBackgroundColour, frameColour, selectionColour}) {
        for (int i = 0; i < 3; ++i) {
            maker.WriteInt(colour[i]);
        }
    }
    maker.WriteString(cgName);
    maker.WriteInt(characterSpacing);
    return true;
}

// The version is not used, so every record is read with the one layout.
bool CGUISpinBoxModel::Load(int32_t, fileimage::CFileImageAnalyser& in)
{
    if (!in.ReadInt(width) || !in.ReadInt(height) || !LoadFontRecord(in, font) || !in.ReadBool(readOnly)) {
        return false;
    }
    for (float* v : {&value, &defaultValue, &maximum, &minimum, &step}) {
        if (!in.ReadFloat(*v)) {
            return false;
        }
    }
    if (!in.ReadInt(decimals)) {
        return false;
    }
    for (int32_t* colour : {backgroundColour, readOnlyBackgroundColour, frameColour, selectionColour}) {
        for (int i = 0; i < 3; ++i) {
            if (!in.ReadInt(colour[i])) {
                return false;
            }
        }
    }
    if (!in.ReadString(cgName) || !in.ReadInt(characterSpacing)) {
        return false;
    }
    // Clamped last because the value stands before its bounds in the record; any earlier, it would
    // be held to the bounds from before the load.
    value = Clamp(value);
    // The reads go past the setters, so the change is marked by hand. A failed load returns
    // earlier and leaves the mark as it was.
    changed_ = true;
    return true;
}

// The size is printed as a list because LoadEX reads width and height as items 0 and 1 of one key.
// Floats print with six decimals here, whatever count the box shows.
void CGUISpinBoxModel::Dump(CDumpText& dump) const
{
    dump.AddLine(common::Format("サイズ = [%d, %d]"_sj, width, height));
    DumpFontRecord(dump, font);
    dump.AddLine(common::Format("読み取り専用 = %d"_sj, readOnly ? 1 : 0));
    dump.AddLine(common::Format("値 = %f"_sj, value));
    dump.AddLine(common::Format("デフォルト値 = %f"_sj, defaultValue));
    dump.AddLine(common::Format("最大値 = %f"_sj, maximum));
    dump.AddLine(common::Format("最小値 = %f"_sj, minimum));
    dump.AddLine(common::Format("増分値 = %f"_sj, step));
    dump.AddLine(common::Format("小数点以下の表示桁数 = %d"_sj, decimals));
    dump.AddLine("背景色 = "_sj + FormatIntList(backgroundColour, 3));
    dump.AddLine("読み取り専用背景色 = "_sj + FormatIntList(readOnlyBackgroundColour, 3));
    dump.AddLine("枠色 = "_sj + FormatIntList(frameColour, 3));
    dump.AddLine("選択色 = "_sj + FormatIntList(selectionColour, 3));
    dump.AddLine(common::Format("ＣＧ名 = \"%s\""_sj, EscapeEXString(cgName)));
    dump.AddLine(common::Format("文字間隔 = %d"_sj, characterSpacing));
}

bool CGUISpinBoxModel::LoadEX(const common::CEXTreeReader& tree)
{
    width = ReadEXArrayInt(tree, "サイズ"_sj, 0, 200);
    height = ReadEXArrayInt(tree, "サイズ"_sj, 1, 30);
    SFontDefaults defaults;
    defaults.size = 16;
    font = LoadFontRecordEX(tree, defaults);
    // Just 1 means read-only; 2 or -1 reads as false.
    readOnly = tree.GetInt("読み取り専用"_sj, 0) == 1;
    value = tree.GetFloat("値"_sj, 0.0f);
    defaultValue = tree.GetFloat("デフォルト値"_sj, 0.0f);
    maximum = tree.GetFloat("最大値"_sj, kLargest);
    minimum = tree.GetFloat("最小値"_sj, -kLargest);
    step = tree.GetFloat("増分値"_sj, 1.0f);
    decimals = tree.GetInt("小数点以下の表示桁数"_sj, 0);
    struct SColourKey {
        const char* key;
        int32_t* colour;
        int32_t fallback;
    };
    // The pointers lead into this model, so the loop fills the members directly. The fallback
    // serves each component: a definition without a frame colour gives 100, 100, 100.
    const SColourKey colours[] = {{"背景色"_sj, backgroundColour, 255},
                                  {"読み取り専用背景色"_sj, readOnlyBackgroundColour, 150},
                                  {"枠色"_sj, frameColour, 100},
                                  {"選択色"_sj, selectionColour, 200}};
    for (const SColourKey& c : colours) {
        for (int i = 0; i < 3; ++i) {
            c.colour[i] = ReadEXArrayInt(tree, c.key, i, c.fallback);
        }
    }
    SetCGName(tree.GetString("ＣＧ名"_sj, ""));
    characterSpacing = tree.GetInt("文字間隔"_sj, 0);
    // Waits until both bounds are read: a value of 50 with a maximum of 20 and no minimum ends at
    // 20.
    value = Clamp(value);
    changed_ = true;
    return true;
}

}  // namespace partsengine
