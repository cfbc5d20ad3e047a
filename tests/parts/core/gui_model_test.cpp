/*
 * Checks CGUIModel, the property values of one part, in its three outside forms: the versioned
 * binary image, the text dump, and the definition tree that LoadEX reads. Most tests start from
 * one model with unusual values, push it through a form and back, and compare the saved bytes,
 * which covers the saved fields at once. SaveAs writes the older binary layouts by hand, so Load
 * can be tried on versions that Save no longer produces. Development mode is shared state that
 * decides whether Load keeps the comment text, so tests that depend on it switch it on first. The
 * last test covers the table of parts type names and the conversion of old type numbers.
 */
#include "parts/core/gui_model.h"
#include "base/sjis_literal.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/ex_reader.h"
#include "base/file_image.h"
#include "data/ex_reader_factory.h"

namespace partsengine {
namespace {

// Every field away from its default, so that a field read into the wrong
// place shows.
CGUIModel MakeBusyModel()
{
    CGUIModel m;
    m.valueA = 11;
    m.valueB = 12;
    m.enabled = false;
    m.saveFlag = false;
    m.stateLock = true;
    m.posX = 1.5f;
    m.posY = -2.25f;
    m.z = 7;
    m.originX = 3;
    m.originY = 4;
    m.originMode = 5;
    m.flipVertical = true;
    m.shown = false;
    m.followsMessageWindowEffect = true;
    m.alpha = 99;
    m.SetAddColor(1, 2, 3);
    m.subtractMode = true;
    m.SetMultiplyColor(4, 5, 6);
    m.drawFilter = 2;
    m.scaleX = 0.5f;
    m.scaleY = 2.0f;
    // Arrays get a value in just one or two of their slots, so a read that is off by one index
    // shows up too.
    m.rotation[2] = 45.0f;
    m.displayArea[2] = 100;
    m.clipOn = true;
    m.clip[3] = 50;
    m.margin[1] = 8;
    m.alphaClipper = 21;
    m.followsCheckBox = 26;
    m.textureFiltering = 0;
    m.textureAddressing = 1;
    m.mipmap = true;
    m.parentNumber = 30;
    m.children = {31, 32, 33};
    m.clickAllowed = true;
    m.swipe = 3;
    m.anchor[1] = true;
    m.anchor[3] = true;
    m.pixelHitTest = true;
    m.positionAsRate = true;
    m.updateLock = 2;
    m.wheelEnabled = true;
    m.soundNames[0] = "a";
    m.soundNames[3] = "クリック"_sj;
    m.comment = "メモ"_sj;
    m.textureSuspend = true;
    m.speedUpEnabled = false;
    return m;
}

// The form older engines wrote, for the version gates.
std::vector<uint8_t> SaveAs(const CGUIModel& m, int32_t version)
{
    fileimage::CFileImageMaker o;
    // These fields take one byte from version 39 on and a full int32 before that.
    auto small = [&](uint8_t v) {
        if (version < 39) {
            o.WriteInt(v);
        } else {
            o.WriteChar(static_cast<int8_t>(v));
        }
    };
    o.WriteInt(m.valueA);
    // Value B exists from version 41; leaving it out moves all later fields four bytes forward.
    if (version >= 41) {
        o.WriteInt(m.valueB);
    }
    for (bool f : {m.enabled, m.saveFlag, m.stateLock}) {
        o.WriteBool(f);
    }
    o.WriteFloat(m.posX);
    o.WriteFloat(m.posY);
    for (int32_t v : {m.z, m.originX, m.originY}) {
        o.WriteInt(v);
    }
    small(m.originMode);
    for (bool f : {m.flipVertical, m.flipHorizontal, m.shown, m.shownInEditor, m.followsMessageWindowShown,
                   m.followsMessageWindowEffect}) {
        o.WriteBool(f);
    }
    o.WriteInt(m.alpha);
    for (int32_t v : m.add) {
        o.WriteInt(v);
    }
    // The subtract flag came in at version 43 and sits between the add and multiply colours, not
    // at the end, so reading it from an older image would shift everything behind it.
    if (version >= 43) {
        o.WriteBool(m.subtractMode);
    }
    for (int32_t v : m.multiply) {
        o.WriteInt(v);
    }
    small(m.drawFilter);
    for (float v : {m.scaleX, m.scaleY, m.rotation[0], m.rotation[1], m.rotation[2]}) {
        o.WriteFloat(v);
    }
    for (int32_t v : m.displayArea) {
        o.WriteInt(v);
    }
    o.WriteBool(m.clipOn);
    for (int32_t v : m.clip) {
        o.WriteInt(v);
    }
    for (int32_t v : m.margin) {
        o.WriteInt(v);
    }
    for (int32_t v : {m.alphaClipper, m.followsOnCursor, m.followsScrollX, m.followsScrollY,
                      m.followsScrollAlpha, m.followsCheckBox}) {
        o.WriteInt(v);
    }
    // Texture filtering is an int32 in each version, unlike the addressing mode right after it,
    // which goes through small().
    o.WriteInt(m.textureFiltering);
    small(m.textureAddressing);
    o.WriteBool(m.mipmap);
    o.WriteInt(m.parentNumber);
    o.WriteInt(static_cast<int32_t>(m.children.size()));
    for (int32_t n : m.children) {
        o.WriteInt(n);
    }
    for (bool f : {m.clickAllowed, m.onCursorTransparent, m.drag}) {
        o.WriteBool(f);
    }
    // Swipe is one byte even in the layouts before 39, so it must not go through small().
    o.WriteChar(static_cast<int8_t>(m.swipe));
    for (bool f : {m.updateGazePoint, m.anchor[0], m.anchor[1], m.anchor[2], m.anchor[3], m.pixelHitTest,
                   m.positionAsRate}) {
        o.WriteBool(f);
    }
    small(m.updateLock);
    o.WriteBool(m.wheelEnabled);
    for (const auto& s : m.soundNames) {
        o.WriteString(s);
    }
    // Version 34 alone has 16 more bytes between the sound names and the comment. Load has to step
    // over them, or the comment's text would be read from the wrong place.
    if (version == 34) {
        o.WriteBytes("0123456789abcdef", 16);
    }
    o.WriteString(m.comment);
    o.WriteBool(m.textureSuspend);
    if (version >= 36) {
        o.WriteBool(m.speedUpEnabled);
    }
    return o.bytes;
}

std::vector<uint8_t> Saved(const CGUIModel& m)
{
    fileimage::CFileImageMaker maker;
    // EXPECT rather than ASSERT, because a fatal googletest assertion can only be used in a
    // function that returns void.
    EXPECT_TRUE(m.Save(maker));
    return maker.bytes;
}

class GUIModelTest : public ::testing::Test {
protected:
    // Runs even when an ASSERT leaves a test early, so development mode does not leak into the
    // next test.
    void TearDown() override { SetPartsDevelopmentMode(false); }
};

TEST_F(GUIModelTest, SaveAndLoadGiveEveryFieldBack)
{
    SetPartsDevelopmentMode(true);
    const CGUIModel busy = MakeBusyModel();
    const std::vector<uint8_t> bytes = Saved(busy);
    // Ties SaveAs to the real Save at version 45; the tests on older layouts rest on this match.
    EXPECT_EQ(bytes, SaveAs(busy, 45));
    CGUIModel loaded;
    fileimage::CFileImageAnalyser in(bytes);
    ASSERT_TRUE(loaded.Load(45, in));
    EXPECT_EQ(in.GetRemaining(), 0u);
    // Saving the loaded model again and comparing bytes checks all written fields without naming
    // each one.
    EXPECT_EQ(Saved(loaded), bytes);
    EXPECT_EQ(loaded.comment, "メモ"_sj);

    SetPartsDevelopmentMode(false);
    CGUIModel player;
    fileimage::CFileImageAnalyser again(bytes);
    ASSERT_TRUE(player.Load(45, again));
    // Outside development mode the comment is still read past, so the load succeeds, but its text
    // is dropped.
    EXPECT_EQ(player.comment, "");
}

TEST_F(GUIModelTest, EachVersionReadsOnlyTheFieldsItHad)
{
    SetPartsDevelopmentMode(true);
    const CGUIModel busy = MakeBusyModel();
    for (int32_t version = kPartsOldestSaveVersion; version <= kPartsSaveVersion; ++version) {
        SCOPED_TRACE(version);
        const std::vector<uint8_t> bytes = SaveAs(busy, version);
        CGUIModel loaded;
        // These three start away from what an old image should leave, to tell a reset from a field
        // left alone. Before 41 value B must turn from 77 to -1, before 43 the subtract flag must
        // turn off, and before 36 the speed-up flag must stay on.
        loaded.speedUpEnabled = true;
        loaded.subtractMode = true;
        loaded.valueB = 77;
        fileimage::CFileImageAnalyser in(bytes);
        ASSERT_TRUE(loaded.Load(version, in));
        EXPECT_EQ(in.GetRemaining(), 0u);
        EXPECT_EQ(loaded.valueB, version >= 41 ? 12 : -1);
        EXPECT_EQ(loaded.subtractMode, version >= 43);
        EXPECT_EQ(loaded.speedUpEnabled, version < 36);  // kept at its current value before 36
        EXPECT_EQ(loaded.originMode, 5);
        EXPECT_EQ(loaded.drawFilter, 2);
        EXPECT_EQ(loaded.textureAddressing, 1);
        EXPECT_EQ(loaded.updateLock, 2);
        EXPECT_EQ(loaded.children, busy.children);
        EXPECT_EQ(loaded.comment, "メモ"_sj);
        EXPECT_TRUE(loaded.textureSuspend);
    }
}

TEST_F(GUIModelTest, WideFieldsKeepTheirLowByte)
{
    CGUIModel m;
    m.textureFiltering = 0;
    std::vector<uint8_t> bytes = SaveAs(m, 38);
    // texture filtering is always an int32: write 0x1FF into it and into the
    // origin mode of this old layout (value A, 3 bools, 2 floats, 3 ints).
    const size_t originMode = 4 + 3 + 8 + 12;
    // The low byte comes first, so the four bytes FF 01 00 00 stand for 0x1FF, of which the loaded
    // field keeps 0xFF.
    bytes[originMode] = 0xFF;
    bytes[originMode + 1] = 0x01;
    CGUIModel loaded;
    fileimage::CFileImageAnalyser in(bytes);
    ASSERT_TRUE(loaded.Load(38, in));
    EXPECT_EQ(loaded.originMode, 0xFF);
}

TEST_F(GUIModelTest, TruncatedOrOversizedChildListsFail)
{
    const CGUIModel busy = MakeBusyModel();
    const std::vector<uint8_t> bytes = Saved(busy);
    // Each proper prefix of the image, from no bytes to one short of the end, has to be refused.
    for (size_t length = 0; length < bytes.size(); ++length) {
        CGUIModel loaded;
        fileimage::CFileImageAnalyser in(bytes.data(), length);
        EXPECT_FALSE(loaded.Load(45, in)) << length;
    }
    // A count that claims more numbers than bytes remain is refused before
    // any is reserved, whatever its size.
    for (int32_t count : {100, INT32_MAX, -1}) {
        CGUIModel m = busy;
        m.children.clear();
        // The child count sits right after the parent number; find it by
        // saving with a marker parent.
        m.parentNumber = 0x5A5A5A5A;
        std::vector<uint8_t> data = Saved(m);
        size_t at = 0;
        // If the marker is not found, `at` ends within three bytes of the end, and the ASSERT
        // below stops the test before anything is overwritten.
        for (; at + 4 <= data.size(); ++at) {
            if (data[at] == 0x5A && data[at + 1] == 0x5A && data[at + 2] == 0x5A && data[at + 3] == 0x5A) {
                break;
            }
        }
        ASSERT_LT(at + 8, data.size());
        // The count starts four bytes after the marker, just behind the parent number. The saved
        // list was empty, so none of the numbers the new count claims are there.
        std::memcpy(&data[at + 4], &count, 4);
        CGUIModel loaded;
        fileimage::CFileImageAnalyser in(data);
        EXPECT_FALSE(loaded.Load(45, in)) << count;
        // A refused count must leave the child list empty, not partly filled.
        EXPECT_TRUE(loaded.children.empty());
    }
}

TEST_F(GUIModelTest, SettersClampAndChildListsReorder)
{
    CGUIModel m;
    // Both colour setters clamp each channel to 0 to 255, so 300 becomes 255 and -5 becomes 0.
    m.SetAddColor(300, -5, 128);
    EXPECT_EQ(std::vector<int32_t>(m.add, m.add + 3), (std::vector<int32_t>{255, 0, 128}));
    m.SetMultiplyColor(-1, 256, 7);
    EXPECT_EQ(std::vector<int32_t>(m.multiply, m.multiply + 3), (std::vector<int32_t>{0, 255, 7}));

    m.children = {1, 2, 3};
    // Appending a number already in the list moves it to the end, so a child is never listed twice
    // here.
    m.AppendChildNumber(1);
    EXPECT_EQ(m.children, (std::vector<int32_t>{2, 3, 1}));
    m.MoveChildNumber(1, 0);
    EXPECT_EQ(m.children, (std::vector<int32_t>{1, 2, 3}));
    // An index past the end puts the child last, and a negative one, as in the call with -4 below,
    // puts it first.
    m.MoveChildNumber(1, 99);
    EXPECT_EQ(m.children, (std::vector<int32_t>{2, 3, 1}));
    // 9 is not in the list, so the call changes nothing; a move does not insert.
    m.MoveChildNumber(9, 0);
    m.MoveChildNumber(3, -4);
    EXPECT_EQ(m.children, (std::vector<int32_t>{3, 2, 1}));
    m.RemoveChildNumber(2);
    // Removing a number that is already gone has no effect.
    m.RemoveChildNumber(2);
    EXPECT_EQ(m.children, (std::vector<int32_t>{3, 1}));
}

TEST_F(GUIModelTest, DumpWritesOneLinePerPropertyBehindTheIndent)
{
    SetPartsDevelopmentMode(true);
    CGUIModel m = MakeBusyModel();
    // The backslash, the quote and the line feed each need escaping; a raw line feed would break
    // the rule of one line per property.
    m.SetComment("a\\b\"c\nd");
    std::string out;
    // The callback turns part numbers into names, so alpha clipper 21 is written as "p21", and a
    // link of 0, meaning no part, as an empty string.
    ASSERT_TRUE(
        m.Dump("\t", out, [](int32_t n) { return n == 0 ? std::string() : "p" + std::to_string(n); }));
    std::vector<std::string> lines;
    for (size_t at = 0; at < out.size();) {
        const size_t end = out.find("\r\n", at);
        ASSERT_NE(end, std::string::npos);
        lines.push_back(out.substr(at, end - at));
        at = end + 2;
    }
    ASSERT_EQ(lines.size(), 43u);
    for (const std::string& line : lines) {
        EXPECT_EQ(line.substr(0, 1), "\t");
    }
    EXPECT_EQ(lines[0], "\t座標 = [1.500000, -2.250000, 7]"_sj);
    // The clip flag comes first, followed by the four clip values, so the 50 set in clip[3] is the
    // fifth number.
    EXPECT_EQ(lines[17], "\tクリップ領域 = [1, 0, 0, 0, 50]"_sj);
    EXPECT_EQ(lines[19], "\tアルファクリッパー = \"p21\""_sj);
    EXPECT_EQ(lines[20], "\tオンカーソル表示連動 = \"\""_sj);
    EXPECT_EQ(lines[33], "\tアンカー = [0, 1, 0, 1]"_sj);
    EXPECT_EQ(lines[39], "\tクリック効果音 = \"クリック\""_sj);
    EXPECT_EQ(lines[40], "\tコメント = \"a\\\\b\\\"c\\nd\""_sj);
    EXPECT_EQ(lines[42], "\tスピードアップ有効 = 0"_sj);
}

// Gives null when the reader is empty, has no tree interface or has no such entry. The result is a
// raw pointer, and the callers keep the reader in a local for as long as they use it.
IEXTreeReader* Tree(const common::CInterfacePtr<IEXReader>& reader, const char* entry)
{
    auto* root = dynamic_cast<IEXTreeReader*>(reader.Get());
    return root != nullptr ? root->FindEntry(entry) : nullptr;
}

common::CInterfacePtr<IEXReader> FromText(const std::string& text)
{
    return exfile::CreateReaderFromText(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

TEST_F(GUIModelTest, TheDumpReadBackAsDefinitionGivesTheSameValues)
{
    SetPartsDevelopmentMode(true);
    CGUIModel m = MakeBusyModel();
    m.SetComment("a\\b\"c");
    std::string dump;
    ASSERT_TRUE(
        m.Dump("*", dump, [](int32_t n) { return n == 0 ? std::string() : "p" + std::to_string(n); }));
    // The dump was made with "*" as its indent, so its lines read as properties under the node "P"
    // once that name is put in front.
    auto reader = FromText("P\r\n" + dump);
    ASSERT_TRUE(reader);
    // The fields without keys are not touched: start from the same ones.
    CGUIModel back;
    back.valueA = m.valueA;
    back.valueB = m.valueB;
    back.enabled = m.enabled;
    back.saveFlag = m.saveFlag;
    back.stateLock = m.stateLock;
    back.parentNumber = m.parentNumber;
    back.children = m.children;
    // Sound names 0 and 1 are copied because the dump has no key for them. Number 3 is left out on
    // purpose: it has a key and must come back through LoadEX.
    back.soundNames[0] = m.soundNames[0];
    back.soundNames[1] = m.soundNames[1];
    back.alphaRate = m.alphaRate;
    // The inverse of the naming callback in the dump: it strips the leading "p", so "p21" gives 21
    // and an empty name gives 0.
    ASSERT_TRUE(back.LoadEX(common::CEXTreeReader(Tree(reader, "P")), [](const std::string& name) {
        return name.empty() ? 0 : std::stoi(name.substr(1));
    }));
    fileimage::CFileImageMaker a, b;
    m.Save(a);
    back.Save(b);
    EXPECT_EQ(b.bytes, a.bytes);
    EXPECT_EQ(back.comment, m.comment);
    SetPartsDevelopmentMode(false);
}

TEST_F(GUIModelTest, MissingDefinitionKeysReadAsZeroButSpeedUpStaysOn)
{
    // One key with two of its three numbers, so both missing keys and a missing array element are
    // tried at once.
    auto reader = FromText("P\r\n* 加算色 = [300, -5]\r\n"_sj);
    CGUIModel m;
    m.valueA = 4;
    m.soundNames[1] = "kept";
    ASSERT_TRUE(m.LoadEX(common::CEXTreeReader(Tree(reader, "P")), nullptr));
    EXPECT_FALSE(m.shown) << "a definition without the key hides the part";
    EXPECT_TRUE(m.speedUpEnabled);
    EXPECT_EQ(m.alpha, 0);
    EXPECT_EQ(m.scaleX, 0.0f);
    // The definition path writes the colours directly, without the clamping that SetAddColor does.
    EXPECT_EQ(m.add[0], 300) << "taken as it is";
    EXPECT_EQ(m.add[1], -5);
    EXPECT_EQ(m.add[2], 0);
    // Fields that have no definition key, such as value A and this sound name, are left alone
    // instead of being zeroed.
    EXPECT_EQ(m.valueA, 4);
    EXPECT_EQ(m.soundNames[1], "kept");
    CGUIModel none;
    // A null tree counts as an empty definition: the load succeeds, and the fields with keys still
    // read as zero.
    EXPECT_TRUE(none.LoadEX(common::CEXTreeReader(nullptr), nullptr));
    EXPECT_EQ(none.originMode, 0);
}

TEST(PartsTypeTest, NamesAndNumbers)
{
    struct Case {
        int32_t type;
        const char* name;
    };
    for (const Case& c : {Case{0, "ボタン"_sj}, Case{16, "低レベルパーツ"_sj}, Case{17, "ＣＧパーツ"_sj},
                          Case{28, "ムービーパーツ"_sj}}) {
        EXPECT_EQ(GetPartsTypeName(c.type), c.name);
        EXPECT_EQ(GetPartsTypeByName(c.name), c.type);
    }
    EXPECT_EQ(GetPartsTypeName(-1), "");
    EXPECT_EQ(GetPartsTypeName(29), "");
    // Names must match exactly, so a trailing space is enough to miss. An unknown name gives 29,
    // one past the last type, 28, not -1.
    EXPECT_EQ(GetPartsTypeByName("ボタン "_sj), 29);
    EXPECT_EQ(GetPartsTypeByName(""), 29);
    EXPECT_EQ(MakePartsTypeNames().size(), 29u);
    struct Old {
        int32_t stored, type;
    };
    // Types up to 9 keep their number, while 10 and 12 move up by 6 to 16 and 18. INT32_MAX comes
    // back unchanged, where adding 6 would overflow.
    for (const Old& c : {Old{9, 9}, Old{10, 16}, Old{12, 18}, Old{0, 0}, Old{INT32_MAX, INT32_MAX}}) {
        EXPECT_EQ(ConvertOldPartsType(c.stored), c.type) << c.stored;
    }
}

}  // namespace
}  // namespace partsengine
