/*
 * Holds what the message window shows and moves it in and out of two stored forms: a binary record
 * through Save and Load, and keyed text through Dump and LoadEX. The setters and both loads raise
 * changed; the view's Update takes that as the order to rebuild its members, and the rebuild
 * clears it. Writer and reader must stay in step, on field order in the record and on key names in
 * the text. Neither load rejects a number for its range, so limits are applied where the view uses
 * the values.
 */
#include "parts/controls/message_window_model.h"

#include "base/ex_reader.h"
#include "base/file_image.h"
#include "base/sjis_literal.h"
#include "base/string_util.h"
#include "parts/controls/assign_if_changed.h"
#include "parts/controls/control_text.h"
#include "parts/controls/dump_text.h"
#include "vmlib/msgskip/msg_skip.h"

namespace partsengine {

CGUIMessageWindowModel::CGUIMessageWindowModel() = default;

void CGUIMessageWindowModel::SetCGName(const std::string& name)
{
    AssignIfChanged(cgName, name, changed);
}

void CGUIMessageWindowModel::SetFlatName(const std::string& name)
{
    AssignIfChanged(flatName, name, changed);
}

// Leaves mark.flatName alone, and the view prefers an existing flat, so a flat set earlier still
// wins over the CG given here. With start, count and time all 0 the view treats the name as a
// still picture.
void CGUIMessageWindowModel::SetKeyWaitMarkCG(const std::string& name, int32_t start, int32_t count,
                                              int32_t time)
{
    AssignIfChanged(mark.cgName, name, changed);
    AssignIfChanged(mark.loopStart, start, changed);
    AssignIfChanged(mark.loopCount, count, changed);
    AssignIfChanged(mark.loopTime, time, changed);
}

void CGUIMessageWindowModel::SetKeyWaitMarkFlatName(const std::string& name)
{
    AssignIfChanged(mark.flatName, name, changed);
}

void CGUIMessageWindowModel::SetTextProperty(const textsurface::CTextSurfaceProperty& value)
{
    AssignIfChanged(font, value, changed);
}

void CGUIMessageWindowModel::SetMessage(const std::string& message, int32_t number,
                                        const std::string& scenario, int32_t scenarioNumber, int32_t position)
{
    // Text and number alone decide whether the message is new. A call that differs just in
    // scenario, scenarioNumber or position ends here, without a fresh look at the read state.
    if (message == text && number == messageNumber) {
        return;
    }
    text = message;
    messageNumber = number;
    const msgskip::CMsgSkip* store = msgskip::GetMsgSkip();
    if (number > 0) {
        alreadyRead = store != nullptr && store->IsRead(number);
    }
    // Comes after the number's lookup so that the scenario's answer wins when both are given. With
    // a number of 0 or less and an empty scenario neither lookup runs and alreadyRead keeps its
    // value; without a store, a lookup that runs gives false.
    if (!scenario.empty()) {
        alreadyRead = store != nullptr && store->HasReadPosition(scenario, scenarioNumber, position);
    }
    changed = true;
}

// The record has no field names, so the order of these writes is the format: a field added, moved
// or dropped here needs the same step in Load. The result is true in every case.
bool CGUIMessageWindowModel::Save(fileimage::CFileImageMaker& maker) const
{
    maker.WriteBool(active);
    for (int32_t c : inactiveMultiply) {
        maker.WriteInt(c);
    }
    for (const std::string* name : {&cgName, &flatName, &mark.cgName, &mark.flatName}) {
        maker.WriteString(*name);
    }
    for (int32_t v : {mark.loopStart, mark.loopCount, mark.loopTime, mark.position[0], mark.position[1],
                      mark.position[2]}) {
        maker.WriteInt(v);
    }
    maker.WriteString(text);
    for (int32_t v : {textArea.pos.x, textArea.pos.y, textArea.size.cx, textArea.size.cy}) {
        maker.WriteInt(v);
    }
    maker.WriteChar(static_cast<int8_t>(textPosition));
    SaveFontRecord(maker, font);
    for (int32_t v : {characterSpeed, characterSpacing, lineSpacing}) {
        maker.WriteInt(v);
    }
    maker.WriteBool(alreadyRead);
    maker.WriteInt(messageNumber);
    return true;
}

bool CGUIMessageWindowModel::Load(int32_t version, fileimage::CFileImageAnalyser& in)
{
    // Raised before the first read because a record that breaks off has already replaced some
    // fields, and the view has to rebuild from those as well.
    changed = true;
    // The record carries no shown flag, so without this reset a mark shown before the load would
    // still be flagged as shown after it.
    markShown = false;
    std::string name;
    if (!in.ReadBool(active) || !in.ReadInt(inactiveMultiply[0]) || !in.ReadInt(inactiveMultiply[1]) ||
        !in.ReadInt(inactiveMultiply[2]) || !in.ReadString(name)) {
        return false;
    }
    SetCGName(name);
    if (!in.ReadString(name)) {
        return false;
    }
    SetFlatName(name);
    // The || chain reads in record order and stops at the first failure, which leaves the later
    // fields at their old values. Of all the fields, just textPosition is read with the version.
    if (!in.ReadString(mark.cgName) || !in.ReadString(mark.flatName) || !in.ReadInt(mark.loopStart) ||
        !in.ReadInt(mark.loopCount) || !in.ReadInt(mark.loopTime) || !in.ReadInt(mark.position[0]) ||
        !in.ReadInt(mark.position[1]) || !in.ReadInt(mark.position[2]) || !in.ReadString(text) ||
        !in.ReadInt(textArea.pos.x) || !in.ReadInt(textArea.pos.y) || !in.ReadInt(textArea.size.cx) ||
        !in.ReadInt(textArea.size.cy) || !ReadSmallField(version, in, textPosition) ||
        !LoadFontRecord(in, font)) {
        return false;
    }
    return in.ReadInt(characterSpeed) && in.ReadInt(characterSpacing) && in.ReadInt(lineSpacing) &&
           in.ReadBool(alreadyRead) && in.ReadInt(messageNumber);
}

// Writes the keys that LoadEX looks up, so a key renamed here must be renamed there too, or the
// value falls back to its default on reading.
void CGUIMessageWindowModel::Dump(CDumpText& dump) const
{
    auto quoted = [](const char* key, const std::string& value) {
        return common::Format("%s = \"%s\"", key, EscapeEXString(value));
    };
    dump.AddLine(common::Format("アクティブ = %d"_sj, active ? 1 : 0));
    dump.AddLine("非アクティブ時の乗算カラー = "_sj + FormatIntList(inactiveMultiply, 3));
    dump.AddLine(quoted("ＣＧ名"_sj, cgName));
    dump.AddLine(quoted("フラット名"_sj, flatName));
    dump.AddLine("キー待ちマーク"_sj);
    // The mark has its own ＣＧ名 and フラット名, the same keys as the window's. Nesting keeps the two
    // pairs apart, and LoadEX reads the inner one from the キー待ちマーク entry.
    CDumpText inner = dump.Nested();
    inner.AddLine(quoted("ＣＧ名"_sj, mark.cgName));
    inner.AddLine(quoted("フラット名"_sj, mark.flatName));
    inner.AddLine(common::Format("ループＣＧ開始番号 = %d"_sj, mark.loopStart));
    inner.AddLine(common::Format("ループＣＧ枚数 = %d"_sj, mark.loopCount));
    inner.AddLine(common::Format("ループＣＧ切り替え時間 = %d"_sj, mark.loopTime));
    inner.AddLine("座標 = "_sj + FormatIntList(mark.position, 3));
    dump.AddLine(quoted("テキスト"_sj, text));
    const int32_t area[4] = {textArea.pos.x, textArea.pos.y, textArea.size.cx, textArea.size.cy};
    dump.AddLine("テキストエリア = "_sj + FormatIntList(area, 4));
    dump.AddLine(common::Format("テキスト位置 = %d"_sj, textPosition));
    DumpFontRecord(dump, font);
    dump.AddLine(common::Format("字速度 = %d"_sj, characterSpeed));
    dump.AddLine(common::Format("文字間隔 = %d"_sj, characterSpacing));
    dump.AddLine(common::Format("行間隔 = %d"_sj, lineSpacing));
    dump.AddLine(common::Format("既読判定 = %d"_sj, alreadyRead ? 1 : 0));
    dump.AddLine(common::Format("メッセージ番号 = %d"_sj, messageNumber));
}

// A missing key gives the fallback written here, not the member's initial value: characterSpeed
// becomes 0 rather than 23, textPosition 0 rather than 1, and the text area four zeros. Nothing
// from before the load survives in the fields read here.
bool CGUIMessageWindowModel::LoadEX(const common::CEXTreeReader& tree)
{
    for (int i = 0; i < 3; ++i) {
        inactiveMultiply[i] = ReadEXArrayInt(tree, "非アクティブ時の乗算カラー"_sj, i, 0);
    }
    active = tree.GetInt("アクティブ"_sj, 0) == 1;
    SetCGName(tree.GetString("ＣＧ名"_sj, ""));
    SetFlatName(tree.GetString("フラット名"_sj, ""));
    if (IEXTreeReader* markTree = tree.FindEntry("キー待ちマーク"_sj)) {
        const common::CEXTreeReader m(markTree);
        mark.cgName = m.GetString("ＣＧ名"_sj, "");
        mark.flatName = m.GetString("フラット名"_sj, "");
        mark.loopStart = m.GetInt("ループＣＧ開始番号"_sj, 0);
        mark.loopCount = m.GetInt("ループＣＧ枚数"_sj, 0);
        mark.loopTime = m.GetInt("ループＣＧ切り替え時間"_sj, 0);
        for (int i = 0; i < 3; ++i) {
            mark.position[i] = ReadEXArrayInt(m, "座標"_sj, i, 0);
        }
    } else {
        // Without the entry the whole mark goes back to its defaults, so the pictures of an
        // earlier definition do not linger.
        mark = SKeyWaitMark();
    }
    textArea = common::CRect(
        ReadEXArrayInt(tree, "テキストエリア"_sj, 0, 0), ReadEXArrayInt(tree, "テキストエリア"_sj, 1, 0),
        ReadEXArrayInt(tree, "テキストエリア"_sj, 2, 0), ReadEXArrayInt(tree, "テキストエリア"_sj, 3, 0));
    text = tree.GetString("テキスト"_sj, "");
    // Keeps the low byte: 257 becomes 1 and -1 becomes 255. Values outside 1 to 9 are stored as
    // they are, and the view skips its alignment for them.
    textPosition = static_cast<uint8_t>(tree.GetInt("テキスト位置"_sj, 0) & 0xFF);
    font = LoadFontRecordEX(tree, SFontDefaults{});
    characterSpeed = tree.GetInt("字速度"_sj, 0);
    characterSpacing = tree.GetInt("文字間隔"_sj, 0);
    lineSpacing = tree.GetInt("行間隔"_sj, 0);
    alreadyRead = tree.GetInt("既読判定"_sj, 0) == 1;
    messageNumber = tree.GetInt("メッセージ番号"_sj, -1);
    changed = true;
    return true;
}

}  // namespace partsengine
