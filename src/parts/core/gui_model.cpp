/*
 * Keeps the settings that a part stores and moves them between memory and three outside forms.
 * Save and Load use a binary stream whose field order is the format, with Load branching on the
 * version for fields that came later or changed width. Dump writes labelled text, and LoadEX reads
 * the same labels back from a definition tree, so a label changed in one must change in the other.
 * Links to other parts are numbers in memory and in the stream but names in the text, and the
 * caller supplies the translation. The type name table at the end of the binary and text code maps
 * part types by position.
 */
#include "parts/core/gui_model.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

#include "base/ex_reader.h"
#include "base/file_image.h"
#include "base/sjis_literal.h"
#include "parts/core/draw_transform.h"

namespace partsengine {

namespace {

// Shared by all models; SetComment consults it to decide whether a comment is kept.
bool g_developmentMode = false;

// Brings a colour component into range: 300 becomes 255 and -5 becomes 0.
int32_t Clamp255(int32_t v)
{
    return std::clamp(v, 0, 255);
}

// One-byte fields were int32 before version 39; only the low 8 bits count.
bool ReadSmall(int32_t version, fileimage::CFileImageAnalyser& in, uint8_t& value)
{
    if (version < 39) {
        int32_t wide = 0;
        if (!in.ReadInt(wide)) {
            return false;
        }
        value = static_cast<uint8_t>(wide & 0xFF);
        return true;
    }
    return in.ReadChar(value);
}

// For a field that is an int32 in every version, unlike those of ReadSmall. Save writes
// textureFiltering that way.
bool ReadLow8(fileimage::CFileImageAnalyser& in, uint8_t& value)
{
    int32_t wide = 0;
    if (!in.ReadInt(wide)) {
        return false;
    }
    value = static_cast<uint8_t>(wide & 0xFF);
    return true;
}

// Stops at the first failed read, with the values before it already stored.
bool ReadInts(fileimage::CFileImageAnalyser& in, int32_t* values, int n)
{
    for (int i = 0; i < n; ++i) {
        if (!in.ReadInt(values[i])) {
            return false;
        }
    }
    return true;
}

bool ReadFloats(fileimage::CFileImageAnalyser& in, float* values, int n)
{
    for (int i = 0; i < n; ++i) {
        if (!in.ReadFloat(values[i])) {
            return false;
        }
    }
    return true;
}

// The flags are read in the order listed, so each list has to follow the order in which Save
// writes them.
bool ReadBools(fileimage::CFileImageAnalyser& in, std::initializer_list<bool*> flags)
{
    for (bool* flag : flags) {
        if (!in.ReadBool(*flag)) {
            return false;
        }
    }
    return true;
}

// Text beyond 511 characters is cut off, which is enough for the numeric lines. Strings of free
// length go through QuotedLine, which has no such limit.
void Line(std::string& out, const std::string& indent, const char* format, ...)
{
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    out += indent;
    out += text;
    out += "\r\n";
}

// Writes the value as it stands; a caller whose text may hold quotes or line feeds has to escape
// it first.
void QuotedLine(std::string& out, const std::string& indent, const char* key, const std::string& value)
{
    out += indent;
    out += key;
    out += "\"";
    out += value;
    out += "\"\r\n";
}

// Backslash, line feed and double quote as the definition source writes them.
std::string EscapeForSource(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // The trail byte of a double-byte character may look like a backslash.
        if ((c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC)) {
            // Lead and trail byte are copied as a pair. The pair 0x83 0x5C thus stays two bytes,
            // where a byte-by-byte pass would double the 0x5C.
            out += text[i];
            // A lead byte that ends the text has no partner and is copied alone.
            if (i + 1 < text.size()) {
                out += text[++i];
            }
            continue;
        }
        if (c == '\\') {
            out += "\\\\";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '"') {
            out += "\\\"";
        } else {
            out += text[i];
        }
    }
    return out;
}

}  // namespace

// Affects later SetComment calls only; comments already stored are left as they are.
void SetPartsDevelopmentMode(bool on)
{
    g_developmentMode = on;
}

bool IsPartsDevelopmentMode()
{
    return g_developmentMode;
}

CGUIModel::CGUIModel()
{
    // The screen size is taken at construction, so it has to be set before a model is made.
    projection.Setup(GetPartsScreenWidth(), GetPartsScreenHeight(), 30.0f);
}

// The limits apply to this setter only: Load and LoadEX write the add and multiply arrays
// directly.
void CGUIModel::SetAddColor(int32_t r, int32_t g, int32_t b)
{
    add[0] = Clamp255(r);
    add[1] = Clamp255(g);
    add[2] = Clamp255(b);
}

void CGUIModel::SetMultiplyColor(int32_t r, int32_t g, int32_t b)
{
    multiply[0] = Clamp255(r);
    multiply[1] = Clamp255(g);
    multiply[2] = Clamp255(b);
}

// Removing first keeps the number from being entered twice and makes a repeated append a move to
// the end: 4, 5, 6 with 4 appended becomes 5, 6, 4.
void CGUIModel::AppendChildNumber(int32_t number)
{
    RemoveChildNumber(number);
    children.push_back(number);
}

// Erases the first match and does nothing when the number is absent.
void CGUIModel::RemoveChildNumber(int32_t number)
{
    auto it = std::find(children.begin(), children.end(), number);
    if (it != children.end()) {
        children.erase(it);
    }
}

// The index counts places in the list after the number has been taken out. Moving 1 to index 2 in
// 1, 2, 3, 4 leaves 2, 3, 4 and then gives 2, 3, 1, 4. A negative index means the front, one past
// the end means the back, and a number that is not a child is ignored.
void CGUIModel::MoveChildNumber(int32_t number, int32_t index)
{
    auto it = std::find(children.begin(), children.end(), number);
    if (it == children.end()) {
        return;
    }
    if (index >= static_cast<int32_t>(children.size())) {
        children.erase(it);
        children.push_back(number);
        return;
    }
    children.erase(it);
    // The erase has shortened the list by one, so the limit is checked against the new size.
    const size_t at = std::min(static_cast<size_t>(std::max(index, 0)), children.size());
    children.insert(children.begin() + static_cast<std::ptrdiff_t>(at), number);
}

// Load and LoadEX also come through here, so a part read with development mode off has an empty
// comment and saves an empty one.
void CGUIModel::SetComment(const std::string& text)
{
    comment = g_developmentMode ? text : std::string();
}

// The order and width of these writes are the format, and Load has to mirror each change. No
// version is written here; the caller must keep it and pass it to Load.
bool CGUIModel::Save(fileimage::CFileImageMaker& out) const
{
    out.WriteInt(valueA);
    out.WriteInt(valueB);
    out.WriteBool(enabled);
    out.WriteBool(saveFlag);
    out.WriteBool(stateLock);
    out.WriteFloat(posX);
    out.WriteFloat(posY);
    out.WriteInt(z);
    out.WriteInt(originX);
    out.WriteInt(originY);
    out.WriteChar(static_cast<int8_t>(originMode));
    for (bool flag : {flipVertical, flipHorizontal, shown, shownInEditor, followsMessageWindowShown,
                      followsMessageWindowEffect}) {
        out.WriteBool(flag);
    }
    out.WriteInt(alpha);
    for (int32_t v : add) {
        out.WriteInt(v);
    }
    out.WriteBool(subtractMode);
    for (int32_t v : multiply) {
        out.WriteInt(v);
    }
    out.WriteChar(static_cast<int8_t>(drawFilter));
    out.WriteFloat(scaleX);
    out.WriteFloat(scaleY);
    for (float v : rotation) {
        out.WriteFloat(v);
    }
    for (int32_t v : displayArea) {
        out.WriteInt(v);
    }
    out.WriteBool(clipOn);
    for (int32_t v : clip) {
        out.WriteInt(v);
    }
    for (int32_t v : margin) {
        out.WriteInt(v);
    }
    // Load reads these six into an array and assigns them by position, so both orders must agree.
    for (int32_t v : {alphaClipper, followsOnCursor, followsScrollX, followsScrollY, followsScrollAlpha,
                      followsCheckBox}) {
        out.WriteInt(v);
    }
    // Written as an int32, although the addressing mode after it takes one byte; Load has a
    // separate reader for it.
    out.WriteInt(textureFiltering);
    out.WriteChar(static_cast<int8_t>(textureAddressing));
    out.WriteBool(mipmap);
    out.WriteInt(parentNumber);
    // The count goes ahead of the numbers so that Load can check it against the bytes left before
    // it reserves room.
    out.WriteInt(static_cast<int32_t>(children.size()));
    for (int32_t n : children) {
        out.WriteInt(n);
    }
    out.WriteBool(clickAllowed);
    out.WriteBool(onCursorTransparent);
    out.WriteBool(drag);
    out.WriteChar(static_cast<int8_t>(swipe));
    for (bool flag :
         {updateGazePoint, anchor[0], anchor[1], anchor[2], anchor[3], pixelHitTest, positionAsRate}) {
        out.WriteBool(flag);
    }
    out.WriteChar(static_cast<int8_t>(updateLock));
    out.WriteBool(wheelEnabled);
    // All the names are stored here, while Dump and LoadEX deal only with entries 2 and 3.
    for (const std::string& name : soundNames) {
        out.WriteString(name);
    }
    out.WriteString(comment);
    out.WriteBool(textureSuspend);
    out.WriteBool(speedUpEnabled);
    return true;
}

// Fields are overwritten as they are read, so a false return leaves the part partly changed. The
// version must be the one the stream was written with, since a wrong one shifts every later field.
bool CGUIModel::Load(int32_t version, fileimage::CFileImageAnalyser& in)
{
    if (!in.ReadInt(valueA)) {
        return false;
    }
    if (version >= 41) {
        if (!in.ReadInt(valueB)) {
            return false;
        }
    } else {
        // Set explicitly because the part being read into may already hold another value.
        valueB = -1;
    }
    if (!ReadBools(in, {&enabled, &saveFlag, &stateLock}) || !in.ReadFloat(posX) || !in.ReadFloat(posY) ||
        !in.ReadInt(z) || !in.ReadInt(originX) || !in.ReadInt(originY) ||
        !ReadSmall(version, in, originMode) ||
        !ReadBools(in, {&flipVertical, &flipHorizontal, &shown, &shownInEditor, &followsMessageWindowShown,
                        &followsMessageWindowEffect}) ||
        !in.ReadInt(alpha) || !ReadInts(in, add, 3)) {
        return false;
    }
    // The subtract flag is in the stream from version 43 on; older data means ordinary adding.
    if (version >= 43) {
        if (!in.ReadBool(subtractMode)) {
            return false;
        }
    } else {
        subtractMode = false;
    }
    if (!ReadInts(in, multiply, 3) || !ReadSmall(version, in, drawFilter) || !in.ReadFloat(scaleX) ||
        !in.ReadFloat(scaleY) || !ReadFloats(in, rotation, 3) || !ReadInts(in, displayArea, 4) ||
        !in.ReadBool(clipOn) || !ReadInts(in, clip, 4) || !ReadInts(in, margin, 4)) {
        return false;
    }
    // The links lie together in the stream but are separate members, hence the detour through an
    // array.
    int32_t links[6];
    if (!ReadInts(in, links, 6)) {
        return false;
    }
    alphaClipper = links[0];
    followsOnCursor = links[1];
    followsScrollX = links[2];
    followsScrollY = links[3];
    followsScrollAlpha = links[4];
    followsCheckBox = links[5];
    int32_t count = 0;
    if (!ReadLow8(in, textureFiltering) || !ReadSmall(version, in, textureAddressing) ||
        !in.ReadBool(mipmap) || !in.ReadInt(parentNumber) || !in.ReadInt(count)) {
        return false;
    }
    // Every number needs four bytes: a count beyond what is left is damage,
    // refused before anything is reserved.
    if (count < 0 || static_cast<size_t>(count) > in.GetRemaining() / 4) {
        return false;
    }
    // The saved list is the part's whole list: read into a part that has
    // children already, as a one-part load does, it takes their place.
    children.clear();
    children.reserve(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        // No check is needed for each number, because the count was already held against the bytes
        // left.
        children.push_back(in.ReadIntUnchecked());
    }
    // The swipe value is read as a single byte in every version, so it does not go through
    // ReadSmall like the other small fields.
    if (!ReadBools(in, {&clickAllowed, &onCursorTransparent, &drag}) || !in.ReadChar(swipe) ||
        !ReadBools(in, {&updateGazePoint, &anchor[0], &anchor[1], &anchor[2], &anchor[3], &pixelHitTest,
                        &positionAsRate}) ||
        !ReadSmall(version, in, updateLock) || !in.ReadBool(wheelEnabled)) {
        return false;
    }
    for (std::string& name : soundNames) {
        // Drops the name from an earlier load before the new one is read.
        name.clear();
        if (!in.ReadString(name)) {
            return false;
        }
    }
    // Version 34 alone has 16 more bytes at this place. They are stepped over so that the comment
    // string after them lines up.
    if (version == 34 && !in.Skip(16)) {
        return false;
    }
    // The text has to be read even when SetComment will drop it, or the flags after it would be
    // read from the wrong place.
    std::string text;
    if (!in.ReadString(text)) {
        return false;
    }
    SetComment(text);
    if (!in.ReadBool(textureSuspend)) {
        return false;
    }
    // Streams before version 36 end with textureSuspend, so nothing more is read from them.
    if (version >= 36 && !in.ReadBool(speedUpEnabled)) {
        return false;
    }
    return true;
}

// Writes only settings that LoadEX can read back. The part's own number fields, its parent, its
// children and the enabled, save and lock flags are left out.
bool CGUIModel::Dump(const std::string& indent, std::string& out,
                     const std::function<std::string(int32_t)>& nameOf) const
{
    const auto d = [](bool flag) { return flag ? 1 : 0; };
    Line(out, indent, "座標 = [%f, %f, %d]"_sj, static_cast<double>(posX), static_cast<double>(posY), z);
    Line(out, indent, "原点座標 = [%d, %d]"_sj, originX, originY);
    Line(out, indent, "原点座標モード = %d"_sj, originMode);
    Line(out, indent, "上下反転 = %d"_sj, d(flipVertical));
    Line(out, indent, "左右反転 = %d"_sj, d(flipHorizontal));
    Line(out, indent, "表示 = %d"_sj, d(shown));
    Line(out, indent, "エディタ上表示 = %d"_sj, d(shownInEditor));
    Line(out, indent, "メッセージウィンドウ表示連動 = %d"_sj, d(followsMessageWindowShown));
    Line(out, indent, "メッセージウィンドウ視覚効果連動 = %d"_sj, d(followsMessageWindowEffect));
    Line(out, indent, "アルファ = %d"_sj, alpha);
    Line(out, indent, "加算色 = [%d, %d, %d]"_sj, add[0], add[1], add[2]);
    Line(out, indent, "減算色モード = %d"_sj, d(subtractMode));
    Line(out, indent, "乗算色 = [%d, %d, %d]"_sj, multiply[0], multiply[1], multiply[2]);
    Line(out, indent, "描画フィルタ = %d"_sj, drawFilter);
    Line(out, indent, "拡大縮小 = [%f, %f]"_sj, static_cast<double>(scaleX), static_cast<double>(scaleY));
    Line(out, indent, "回転 = [%f, %f, %f]"_sj, static_cast<double>(rotation[0]),
         static_cast<double>(rotation[1]), static_cast<double>(rotation[2]));
    Line(out, indent, "表示領域 = [%d, %d, %d, %d]"_sj, displayArea[0], displayArea[1], displayArea[2],
         displayArea[3]);
    // The on/off flag comes first and the four numbers after it, which is why LoadEX reads the
    // clip values from index 1.
    Line(out, indent, "クリップ領域 = [%d, %d, %d, %d, %d]"_sj, d(clipOn), clip[0], clip[1], clip[2],
         clip[3]);
    Line(out, indent, "マージン = [%d, %d, %d, %d]"_sj, margin[0], margin[1], margin[2], margin[3]);
    const std::pair<const char*, int32_t> links[] = {{"アルファクリッパー = "_sj, alphaClipper},
                                                     {"オンカーソル表示連動 = "_sj, followsOnCursor},
                                                     {"スクロールＸ座標連動 = "_sj, followsScrollX},
                                                     {"スクロールＹ座標連動 = "_sj, followsScrollY},
                                                     {"スクロールアルファ連動 = "_sj, followsScrollAlpha},
                                                     {"チェックボックス表示連動 = "_sj, followsCheckBox}};
    // Links are written as the names nameOf gives for the numbers; without a nameOf the quotes
    // stay empty. LoadEX goes the other way with numberOf.
    for (const auto& [key, number] : links) {
        QuotedLine(out, indent, key, nameOf ? nameOf(number) : std::string());
    }
    Line(out, indent, "テクスチャフィルタリング = %d"_sj, textureFiltering);
    Line(out, indent, "テクスチャアドレッシング = %d"_sj, textureAddressing);
    Line(out, indent, "ミップマップ = %d"_sj, d(mipmap));
    Line(out, indent, "クリック許可 = %d"_sj, d(clickAllowed));
    Line(out, indent, "オンカーソル透過 = %d"_sj, d(onCursorTransparent));
    Line(out, indent, "ドラッグ = %d"_sj, d(drag));
    Line(out, indent, "スワイプ = %d"_sj, swipe);
    Line(out, indent, "注視点更新 = %d"_sj, d(updateGazePoint));
    Line(out, indent, "アンカー = [%d, %d, %d, %d]"_sj, d(anchor[0]), d(anchor[1]), d(anchor[2]),
         d(anchor[3]));
    Line(out, indent, "マウスカーソルピクセル判定 = %d"_sj, d(pixelHitTest));
    Line(out, indent, "座標をレートとして認識する = %d"_sj, d(positionAsRate));
    Line(out, indent, "更新のロック = %d"_sj, updateLock);
    Line(out, indent, "ホイール有効 = %d"_sj, d(wheelEnabled));
    QuotedLine(out, indent, "オンカーソル効果音 = "_sj, soundNames[2]);
    QuotedLine(out, indent, "クリック効果音 = "_sj, soundNames[3]);
    // Only the comment is escaped; the link and sound names are written unchanged.
    QuotedLine(out, indent, "コメント = "_sj, EscapeForSource(comment));
    Line(out, indent, "テクスチャサスペンド = %d"_sj, d(textureSuspend));
    Line(out, indent, "スピードアップ有効 = %d"_sj, d(speedUpEnabled));
    return true;
}

// The position in this list is the type number, from 0 for the button to 28 for the movie part. An
// entry put in the middle would renumber the types after it, and the list must have at least
// kPartsTypeCount entries for GetPartsTypeName.
std::vector<std::string> MakePartsTypeNames()
{
    return {"ボタン"_sj,
            "チェックボックス"_sj,
            "縦スクロールバー"_sj,
            "横スクロールバー"_sj,
            "テキストボックス"_sj,
            "リストボックス"_sj,
            "コンボボックス"_sj,
            "マルチラインテキストボックス"_sj,
            "レイアウトボックス"_sj,
            "ラジオボタンボックス"_sj,
            "メッセージウィンドウ"_sj,
            "スピンボックス"_sj,
            "パネル"_sj,
            "フォーム"_sj,
            "フォームグループ"_sj,
            "ユーザコンポーネント"_sj,
            "低レベルパーツ"_sj,
            "ＣＧパーツ"_sj,
            "ループＣＧパーツ"_sj,
            "テキストパーツ"_sj,
            "横ゲージパーツ"_sj,
            "縦ゲージパーツ"_sj,
            "数字パーツ"_sj,
            "矩形パーツ"_sj,
            "構築パーツ"_sj,
            "ＣＧ判定パーツ"_sj,
            "フラットパーツ"_sj,
            "３Ｄレイヤパーツ"_sj,
            "ムービーパーツ"_sj};
}

std::string GetPartsTypeName(int32_t type)
{
    if (type < 0 || type >= kPartsTypeCount) {
        return std::string();
    }
    return MakePartsTypeNames()[static_cast<size_t>(type)];
}

// An unknown name gives the length of the list, 29 at present, and not a negative number; callers
// have to test for that.
int32_t GetPartsTypeByName(const std::string& name)
{
    const std::vector<std::string> names = MakePartsTypeNames();
    auto it = std::find(names.begin(), names.end(), name);
    return static_cast<int32_t>(it - names.begin());
}

// The older numbering has no places for the six types now at 10 to 15. Values up to 9 stay, and 10
// becomes 16, the low-level part in the name list.
int32_t ConvertOldPartsType(int32_t stored)
{
    // Saturating: a huge stored value must not wrap into a valid type.
    return stored >= 10 ? (stored > INT32_MAX - 6 ? INT32_MAX : stored + 6) : stored;
}

namespace {

// A missing array and a missing element both read as 0, so the callers need no test of their own.
int32_t ExInt(IEXArrayReader* array, int32_t index)
{
    return array != nullptr ? array->GetInt(index, 0) : 0;
}

float ExFloat(IEXArrayReader* array, int32_t index)
{
    return array != nullptr ? array->GetFloat(index, 0.0f) : 0.0f;
}

}  // namespace

// Every setting it looks up is assigned, with a default where the key is missing, so no earlier
// value of those fields survives. Members without a key, such as the parent and the children, are
// not touched.
bool CGUIModel::LoadEX(const common::CEXTreeReader& tree,
                       const std::function<int32_t(const std::string&)>& numberOf)
{
    IEXArrayReader* position = tree.GetArray("座標"_sj);
    posX = ExFloat(position, 0);
    posY = ExFloat(position, 1);
    z = ExInt(position, 2);
    IEXArrayReader* origin = tree.GetArray("原点座標"_sj);
    originX = ExInt(origin, 0);
    originY = ExInt(origin, 1);
    IEXArrayReader* addColour = tree.GetArray("加算色"_sj);
    IEXArrayReader* multiplyColour = tree.GetArray("乗算色"_sj);
    for (int32_t i = 0; i < 3; ++i) {
        add[i] = ExInt(addColour, i);
        multiply[i] = ExInt(multiplyColour, i);
    }
    // Without this key both scales become 0, not 1, so a definition has to state them.
    IEXArrayReader* scale = tree.GetArray("拡大縮小"_sj);
    scaleX = ExFloat(scale, 0);
    scaleY = ExFloat(scale, 1);
    IEXArrayReader* rotate = tree.GetArray("回転"_sj);
    IEXArrayReader* area = tree.GetArray("表示領域"_sj);
    IEXArrayReader* clipArea = tree.GetArray("クリップ領域"_sj);
    IEXArrayReader* margins = tree.GetArray("マージン"_sj);
    IEXArrayReader* anchors = tree.GetArray("アンカー"_sj);
    for (int32_t i = 0; i < 3; ++i) {
        rotation[i] = ExFloat(rotate, i);
    }
    // Any nonzero number turns clipping on, while an anchor counts as set only when its value is
    // exactly 1.
    clipOn = ExInt(clipArea, 0) != 0;
    for (int32_t i = 0; i < 4; ++i) {
        displayArea[i] = ExInt(area, i);
        clip[i] = ExInt(clipArea, i + 1);
        margin[i] = ExInt(margins, i);
        anchor[i] = ExInt(anchors, i) == 1;
    }

    // Keeps the low 8 bits, as the binary reader does for old streams: 257 becomes 1 and -1
    // becomes 255.
    const auto byte = [&](const char* key) { return static_cast<uint8_t>(tree.GetInt(key, 0) & 0xFF); };
    originMode = byte("原点座標モード"_sj);
    drawFilter = byte("描画フィルタ"_sj);
    textureFiltering = byte("テクスチャフィルタリング"_sj);
    textureAddressing = byte("テクスチャアドレッシング"_sj);
    swipe = byte("スワイプ"_sj);
    updateLock = byte("更新のロック"_sj);
    alpha = tree.GetInt("アルファ"_sj, 0);

    // Only the value 1 means true; 2 or -1 gives false. The second argument is what a missing key
    // counts as.
    const auto flag = [&](const char* key, int32_t missing = 0) { return tree.GetInt(key, missing) == 1; };
    flipVertical = flag("上下反転"_sj);
    flipHorizontal = flag("左右反転"_sj);
    shown = flag("表示"_sj);
    shownInEditor = flag("エディタ上表示"_sj);
    followsMessageWindowShown = flag("メッセージウィンドウ表示連動"_sj);
    followsMessageWindowEffect = flag("メッセージウィンドウ視覚効果連動"_sj);
    subtractMode = flag("減算色モード"_sj);
    mipmap = flag("ミップマップ"_sj);
    clickAllowed = flag("クリック許可"_sj);
    onCursorTransparent = flag("オンカーソル透過"_sj);
    drag = flag("ドラッグ"_sj);
    updateGazePoint = flag("注視点更新"_sj);
    pixelHitTest = flag("マウスカーソルピクセル判定"_sj);
    positionAsRate = flag("座標をレートとして認識する"_sj);
    wheelEnabled = flag("ホイール有効"_sj);
    textureSuspend = flag("テクスチャサスペンド"_sj);
    // The one flag that is on when its key is missing, so a definition without it still gets the
    // speed-up.
    speedUpEnabled = flag("スピードアップ有効"_sj, 1);

    // The name is turned into a number at once, so numberOf must already know the part it refers
    // to. A missing key is passed on as an empty name, and without a numberOf the link is 0.
    const auto link = [&](const char* key) {
        const std::string name = tree.GetString(key, "");
        return numberOf ? numberOf(name) : 0;
    };
    alphaClipper = link("アルファクリッパー"_sj);
    followsOnCursor = link("オンカーソル表示連動"_sj);
    followsScrollX = link("スクロールＸ座標連動"_sj);
    followsScrollY = link("スクロールＹ座標連動"_sj);
    followsScrollAlpha = link("スクロールアルファ連動"_sj);
    followsCheckBox = link("チェックボックス表示連動"_sj);
    // Only these two sounds have keys; the other entries keep what they held.
    soundNames[2] = tree.GetString("オンカーソル効果音"_sj, "");
    soundNames[3] = tree.GetString("クリック効果音"_sj, "");
    SetComment(tree.GetString("コメント"_sj, ""));
    return true;
}

}  // namespace partsengine
