/*
 * Holds a scroll bar's stored state and keeps position and rate in step with the scroll range.
 * Apart from the click step, the setters compare before they write and raise changed, which the
 * view reads and clears to decide on a rebuild. Save and Load share one fixed order of items, Dump
 * and LoadEX one set of keys, so a new property has to be added to both halves of a pair. Load and
 * LoadEX write the fields directly, past the clamping in SetScrollPos and SetScrollRate.
 */
#include "parts/controls/scrollbar_model.h"

#include <algorithm>
#include <charconv>

#include "base/ex_reader.h"
#include "base/file_image.h"
#include "base/sjis_literal.h"
#include "base/string_util.h"
#include "parts/controls/dump_text.h"
#include "parts/core/projection.h"

namespace partsengine {

std::string PartsNumberAsText(int32_t number)
{
    return std::to_string(number);
}

// from_chars takes no leading blank or plus sign, and the end check refuses trailing text: "12"
// gives 12, while "12a", an empty text and a number too big for int32_t give 0.
int32_t PartsNumberFromText(const std::string& text)
{
    int32_t number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    return error == std::errc() && end == text.data() + text.size() ? number : 0;
}

int32_t SaturatedInt(int64_t value)
{
    return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

void CGUIScrollbarModel::SetName(std::string& field, const std::string& value)
{
    if (field != value) {
        field = value;
        changed = true;
    }
}

void CGUIScrollbarModel::SetValue(int32_t& field, int32_t value)
{
    if (field != value) {
        field = value;
        changed = true;
    }
}

// A negative visible amount can push the difference past int: total 2147483647 with visible -1
// gives 2147483648, which is held at 2147483647.
int32_t CGUIScrollbarModel::GetRange() const
{
    const int64_t range = int64_t{total} - visible;
    return range < 1 ? 0 : SaturatedInt(range);
}

// The result may be negative: length 40 with two buttons of 24 gives -8.
int32_t CGUIScrollbarModel::GetTrackLength() const
{
    return SaturatedInt(int64_t{length} - nextSize - prevSize);
}

// With total 100 and visible 1 the range is 99, so position 33 gives a rate of about 0.333, and
// position 150 becomes 99 with rate 1.0.
void CGUIScrollbarModel::SetScrollPos(int32_t p)
{
    const int32_t range = GetRange();
    if (p >= range) {
        p = range;
    }
    if (p < 1) {
        p = 0;
    }
    float r = static_cast<float>(p) / static_cast<float>(range);
    // Not below 1 catches the 0 / 0 of an empty range too: nothing to scroll reads as the end.
    if (!(r < 1.0f)) {
        r = 1.0f;
    }
    if (!(r > 0.0f)) {
        r = 0.0f;
    }
    if (p == position && r == rate) {
        return;
    }
    position = p;
    rate = r;
    changed = true;
}

void CGUIScrollbarModel::SetScrollRate(float r)
{
    // The negated test also catches NaN, which the view's division by the free track length can
    // produce as 0 / 0; it becomes 1.0.
    if (!(r < 1.0f)) {
        r = 1.0f;
    }
    if (!(r > 0.0f)) {
        r = 0.0f;
    }
    const int32_t range = GetRange();
    int32_t p = SaturateToInt(static_cast<float>(range) * r);
    // Converting the range to float may round it up: 16777219 becomes 16777220, so rate 1.0 could
    // land one past the range without this limit.
    if (p >= range) {
        p = range;
    }
    if (p < 1) {
        p = 0;
    }
    // Different rates can reach the same whole position, so both values are compared; a drag
    // smaller than one position still counts as a change.
    if (p == position && r == rate) {
        return;
    }
    position = p;
    rate = r;
    changed = true;
}

void CGUIScrollbarModel::SetTotal(int32_t value)
{
    if (value == total) {
        return;
    }
    total = value;
    // Recomputes the rate for the new range: position 50 becomes 40 with rate 1.0 when total drops
    // to 41 and visible is 1. SetScrollPos may find nothing different, hence changed is raised
    // here as well.
    SetScrollPos(position);
    changed = true;
}

void CGUIScrollbarModel::SetVisible(int32_t value)
{
    if (value == visible) {
        return;
    }
    visible = value;
    SetScrollPos(position);
    changed = true;
}

std::string CGUIScrollbarModel::Composed(const std::string& base, const std::string& overwrite,
                                         const std::string& member)
{
    // Tested before the overwrite name, so an overwrite name has no effect until a base name is
    // set.
    if (base.empty()) {
        return std::string();
    }
    if (!overwrite.empty()) {
        return overwrite;
    }
    return base + "／"_sj + member;
}

std::string CGUIScrollbarModel::GetBarCGName() const
{
    return Composed(cgName, overwriteBarCGName, "バー"_sj);
}

std::string CGUIScrollbarModel::GetBackgroundCGName() const
{
    return Composed(cgName, overwriteBackgroundCGName, "背景"_sj);
}

std::string CGUIScrollbarModel::GetBarFlatName() const
{
    return Composed(flatName, overwriteBarFlatName, "バー"_sj);
}

std::string CGUIScrollbarModel::GetBackgroundFlatName() const
{
    return Composed(flatName, overwriteBackgroundFlatName, "背景"_sj);
}

// The order written here is the layout that Load reads back. The two button names are left out,
// since the view sets them from its orientation.
void CGUIScrollbarModel::Save(fileimage::CFileImageMaker& maker) const
{
    for (int32_t value : {length, width, prevSize, nextSize, total, visible, position}) {
        maker.WriteInt(value);
    }
    maker.WriteFloat(rate);
    maker.WriteInt(clickStep);
    maker.WriteString(cgName);
    for (const std::string* name :
         {&overwritePrevCGName, &overwriteNextCGName, &overwriteBarCGName, &overwriteBackgroundCGName}) {
        maker.WriteString(*name);
    }
    maker.WriteString(flatName);
    for (const std::string* name : {&overwritePrevFlatName, &overwriteNextFlatName, &overwriteBarFlatName,
                                    &overwriteBackgroundFlatName}) {
        maker.WriteString(*name);
    }
    maker.WriteInt(totalLink);
    maker.WriteInt(visibleLink);
}

bool CGUIScrollbarModel::Load(int32_t version, fileimage::CFileImageAnalyser& in)
{
    for (int32_t* value : {&length, &width, &prevSize, &nextSize, &total, &visible, &position}) {
        if (!in.ReadInt(*value)) {
            return false;
        }
    }
    if (!in.ReadFloat(rate) || !in.ReadInt(clickStep) || !in.ReadString(cgName)) {
        return false;
    }
    // Older saves hold neither group of four overwrite names, and reading them there would take
    // the following items for names. The fields then keep the values they had.
    const bool overwrites = version >= kScrollbarOverwriteNamesVersion;
    if (overwrites) {
        for (std::string* name :
             {&overwritePrevCGName, &overwriteNextCGName, &overwriteBarCGName, &overwriteBackgroundCGName}) {
            if (!in.ReadString(*name)) {
                return false;
            }
        }
    }
    if (!in.ReadString(flatName)) {
        return false;
    }
    if (overwrites) {
        for (std::string* name : {&overwritePrevFlatName, &overwriteNextFlatName, &overwriteBarFlatName,
                                  &overwriteBackgroundFlatName}) {
            if (!in.ReadString(*name)) {
                return false;
            }
        }
    }
    if (!in.ReadInt(totalLink) || !in.ReadInt(visibleLink)) {
        return false;
    }
    changed = true;
    return true;
}

namespace {

void DumpName(CDumpText& dump, const char* key, const std::string& value)
{
    dump.AddLine(std::string(key) + " = \"" + EscapeEXString(value) + "\"");
}

}  // namespace

bool CGUIScrollbarModel::Dump(CDumpText& dump, const PartsNumberToText& toText) const
{
    dump.AddLine(common::Format("長さ = %d"_sj, length));
    dump.AddLine(common::Format("幅 = %d"_sj, width));
    dump.AddLine(common::Format("前サイズ = %d"_sj, prevSize));
    dump.AddLine(common::Format("次サイズ = %d"_sj, nextSize));
    dump.AddLine(common::Format("全体スクロール量 = %d"_sj, total));
    dump.AddLine(common::Format("表示量 = %d"_sj, visible));
    dump.AddLine(common::Format("スクロール位置 = %d"_sj, position));
    dump.AddLine(common::Format("スクロールレート = %f"_sj, static_cast<double>(rate)));
    dump.AddLine(common::Format("ボタンクリック移動量 = %d"_sj, clickStep));
    DumpName(dump, "ＣＧ名"_sj, cgName);
    DumpName(dump, "上書き前ＣＧ名"_sj, overwritePrevCGName);
    DumpName(dump, "上書き次ＣＧ名"_sj, overwriteNextCGName);
    DumpName(dump, "上書きバーＣＧ名"_sj, overwriteBarCGName);
    DumpName(dump, "上書き背景ＣＧ名"_sj, overwriteBackgroundCGName);
    DumpName(dump, "フラット名"_sj, flatName);
    DumpName(dump, "上書き前フラット名"_sj, overwritePrevFlatName);
    DumpName(dump, "上書き次フラット名"_sj, overwriteNextFlatName);
    DumpName(dump, "上書きバーフラット名"_sj, overwriteBarFlatName);
    DumpName(dump, "上書き背景フラット名"_sj, overwriteBackgroundFlatName);
    // The links are written as quoted text, since toText may give something other than digits;
    // LoadEX reads them back through toNumber.
    DumpName(dump, "全体スクロール量サイズ連動"_sj, toText(totalLink));
    DumpName(dump, "表示量サイズ連動"_sj, toText(visibleLink));
    return true;
}

// The fallbacks passed here are 0 and empty text, not the member defaults such as length 256.
bool CGUIScrollbarModel::LoadEX(const common::CEXTreeReader& tree, const TextToPartsNumber& toNumber)
{
    length = tree.GetInt("長さ"_sj, 0);
    width = tree.GetInt("幅"_sj, 0);
    prevSize = tree.GetInt("前サイズ"_sj, 0);
    nextSize = tree.GetInt("次サイズ"_sj, 0);
    total = tree.GetInt("全体スクロール量"_sj, 0);
    visible = tree.GetInt("表示量"_sj, 0);
    position = tree.GetInt("スクロール位置"_sj, 0);
    rate = tree.GetFloat("スクロールレート"_sj, 0.0f);
    clickStep = tree.GetInt("ボタンクリック移動量"_sj, 0);
    cgName = tree.GetString("ＣＧ名"_sj, "");
    overwritePrevCGName = tree.GetString("上書き前ＣＧ名"_sj, "");
    overwriteNextCGName = tree.GetString("上書き次ＣＧ名"_sj, "");
    overwriteBarCGName = tree.GetString("上書きバーＣＧ名"_sj, "");
    overwriteBackgroundCGName = tree.GetString("上書き背景ＣＧ名"_sj, "");
    flatName = tree.GetString("フラット名"_sj, "");
    overwritePrevFlatName = tree.GetString("上書き前フラット名"_sj, "");
    overwriteNextFlatName = tree.GetString("上書き次フラット名"_sj, "");
    overwriteBarFlatName = tree.GetString("上書きバーフラット名"_sj, "");
    overwriteBackgroundFlatName = tree.GetString("上書き背景フラット名"_sj, "");
    // With the default toNumber, empty or non-numeric text becomes 0, which the view takes as no
    // link.
    totalLink = toNumber(tree.GetString("全体スクロール量サイズ連動"_sj, ""));
    visibleLink = toNumber(tree.GetString("表示量サイズ連動"_sj, ""));
    changed = true;
    return true;
}

}  // namespace partsengine
