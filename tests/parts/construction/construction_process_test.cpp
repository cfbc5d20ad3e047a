/*
 * Checks one recorded drawing step and the list that holds such steps: how they compare, how they
 * dump as text and read back from EX data, and how they go through the binary saved form. A shared
 * table of field changes drives the broad tests, so equality, the text round trip and the saved
 * form are all tried against the same set of fields. Binary tests write through a maker and read
 * the same bytes through an analyser, often with extra data behind them to show where reading
 * stopped. The remaining tests pin exact bytes, older layouts, truncated input and oversized
 * counts by hand.
 */
#include "parts/construction/construction_process.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "base/ex_reader.h"
#include "base/file_image.h"
#include "base/sjis_literal.h"
#include "data/ex_reader_factory.h"

namespace partsengine {
namespace {

using Bytes = std::vector<uint8_t>;

// One entry of the field table. Both functions take whole records, yet change alters a single
// field or array slot and same looks at nothing but that one, so a test can tell which field was
// lost. The command is not in the table; tests set it themselves.
struct SField {
    const char* name;
    std::function<void(CConstructionProcess&)> change;
    std::function<bool(const CConstructionProcess&, const CConstructionProcess&)> same;
};

// Every field of the record, each with a change to a value no builder or default gives.
std::vector<SField> AllFields()
{
    using P = CConstructionProcess;
    // A field added to the record needs an entry here, since the equality, dump and saved form
    // tests only try what this table lists. Each value must differ from the default, or the change
    // would be invisible to them.
    std::vector<SField> fields = {
        {"interpolation", [](P& p) { p.interpolation = 77; },
         [](const P& a, const P& b) { return a.interpolation == b.interpolation; }},
        {"blur", [](P& p) { p.blur = 1234; }, [](const P& a, const P& b) { return a.blur == b.blur; }},
        {"characterSpacing", [](P& p) { p.characterSpacing = 2345; },
         [](const P& a, const P& b) { return a.characterSpacing == b.characterSpacing; }},
        {"lineSpacing", [](P& p) { p.lineSpacing = 3456; },
         [](const P& a, const P& b) { return a.lineSpacing == b.lineSpacing; }},
        {"fontType", [](P& p) { p.textProperty.SetFontType(257); },
         [](const P& a, const P& b) { return a.textProperty.GetFontType() == b.textProperty.GetFontType(); }},
        {"fontSize", [](P& p) { p.textProperty.SetSize(31); },
         [](const P& a, const P& b) { return a.textProperty.GetSize() == b.textProperty.GetSize(); }},
        {"weight", [](P& p) { p.textProperty.SetWeight(1.5f); },
         [](const P& a, const P& b) { return a.textProperty.GetWeight() == b.textProperty.GetWeight(); }},
        {"edgeWeight", [](P& p) { p.textProperty.SetEdgeWeight(2.5f); },
         [](const P& a, const P& b) {
             return a.textProperty.GetEdgeWeight() == b.textProperty.GetEdgeWeight();
         }},
        {"text", [](P& p) { p.text = "a\"b"; }, [](const P& a, const P& b) { return a.text == b.text; }},
        {"cgName", [](P& p) { p.cgName = "cg01"; },
         [](const P& a, const P& b) { return a.cgName == b.cgName; }},
        {"whole", [](P& p) { p.whole = true; }, [](const P& a, const P& b) { return a.whole == b.whole; }},
        {"radiusX", [](P& p) { p.radiusX = 4567; },
         [](const P& a, const P& b) { return a.radiusX == b.radiusX; }},
        {"radiusY", [](P& p) { p.radiusY = 5678; },
         [](const P& a, const P& b) { return a.radiusY == b.radiusY; }},
        {"lineWidth", [](P& p) { p.lineWidth = 6789; },
         [](const P& a, const P& b) { return a.lineWidth == b.lineWidth; }},
        {"round1", [](P& p) { p.round1 = true; },
         [](const P& a, const P& b) { return a.round1 == b.round1; }},
        {"round2", [](P& p) { p.round2 = true; },
         [](const P& a, const P& b) { return a.round2 == b.round2; }},
        {"rotation", [](P& p) { p.rotation = -45; },
         [](const P& a, const P& b) { return a.rotation == b.rotation; }},
        {"arcStart", [](P& p) { p.arcStart = 7890; },
         [](const P& a, const P& b) { return a.arcStart == b.arcStart; }},
        {"arcSweep", [](P& p) { p.arcSweep = -8901; },
         [](const P& a, const P& b) { return a.arcSweep == b.arcSweep; }},
        {"points",
         [](P& p) {
             p.points = {1, 2, 3, 4, 5};
         },
         [](const P& a, const P& b) { return a.points == b.points; }},
    };
    static const char* const names[] = {"source", "destination", "color1", "color2"};
    for (int array = 0; array < 4; ++array) {
        // The destination has six slots, the other three arrays four. Slots 0 to 3 hold the two
        // points of a line, while rectangles use 0 and 1 for the position and 4 and 5 for the
        // size.
        const int size = array == 1 ? 6 : 4;
        for (int i = 0; i < size; ++i) {
            // Returns a reference so that one lambda serves both for writing in change and for
            // reading in same. It captures array and i by value because the entries are called
            // long after the loops have ended.
            const auto slot = [array, i](P& p) -> int32_t& {
                switch (array) {
                    case 0:
                        return p.source[i];
                    case 1:
                        return p.destination[i];
                    case 2:
                        return p.color1[i];
                    default:
                        return p.color2[i];
                }
            };
            fields.push_back({names[array],
                              [slot, array, i](P& p) { slot(p) = 100 * (array + 1) + 11 * (i + 1); },
                              [slot](const P& a, const P& b) {
                                  // The cast only lets the const records pass through slot, which
                                  // takes a mutable one; nothing is written here.
                                  return slot(const_cast<P&>(a)) == slot(const_cast<P&>(b));
                              }});
        }
    }
    for (int channel = 0; channel < 3; ++channel) {
        fields.push_back({"fontColour",
                          [channel](P& p) {
                              // SetColour takes three channels at once, so the other two are read
                              // first and handed back unchanged. Otherwise one entry would alter
                              // several fields and same could not single out its channel. The
                              // values stay within 0 to 255 because font colours are clamped when
                              // loaded.
                              int32_t c[3] = {p.textProperty.GetColour(0), p.textProperty.GetColour(1),
                                              p.textProperty.GetColour(2)};
                              c[channel] = 17 + channel;
                              p.textProperty.SetColour(c[0], c[1], c[2]);
                          },
                          [channel](const P& a, const P& b) {
                              return a.textProperty.GetColour(channel) == b.textProperty.GetColour(channel);
                          }});
        fields.push_back(
            {"edgeColour",
             [channel](P& p) {
                 int32_t c[3] = {p.textProperty.GetEdgeColour(0), p.textProperty.GetEdgeColour(1),
                                 p.textProperty.GetEdgeColour(2)};
                 c[channel] = 27 + channel;
                 p.textProperty.SetEdgeColour(c[0], c[1], c[2]);
             },
             [channel](const P& a, const P& b) {
                 return a.textProperty.GetEdgeColour(channel) == b.textProperty.GetEdgeColour(channel);
             }});
    }
    return fields;
}

// The bytes of a lone step, starting with its command and without the count that a list puts in
// front. Comparing two results shows whether a changed field is written at all.
Bytes Saved(const CConstructionProcess& step)
{
    fileimage::CFileImageMaker maker;
    step.Save(maker);
    return maker.bytes;
}

// One step saved, then read back through a list as the sprite's block holds it.
CConstructionProcess RoundTrip(const CConstructionProcess& step)
{
    CConstructionProcessList list;
    list.Add(step);
    fileimage::CFileImageMaker maker;
    list.Save(maker);
    // A marker right behind the list. If loading takes fewer or more bytes than saving wrote, the
    // next int read is not this value, which catches a length mismatch even when the fields
    // themselves look right.
    maker.WriteInt(0x5A5A5A5A);
    fileimage::CFileImageAnalyser analyser(maker.bytes);
    CConstructionProcessList back;
    EXPECT_TRUE(back.Load(kConstructionSaveVersion, analyser));
    int32_t sentinel = 0;
    EXPECT_TRUE(analyser.ReadInt(sentinel));
    EXPECT_EQ(sentinel, 0x5A5A5A5A) << "command " << step.command << " read a different length than written";
    EXPECT_EQ(back.Size(), 1u);
    // The expectations above do not stop the function, so a list of the wrong size must not be
    // indexed; a default record is returned and the caller's own checks go on.
    return back.Size() == 1 ? back[0] : CConstructionProcess();
}

// True for the even commands from 48 to 56 and from 98 to 106. These save a single radius: 48
// writes radiusX after the centre, while its odd neighbour 49 writes a position and a size
// instead.
bool IsCircleByCentre(int32_t command)
{
    return (command >= 48 && command <= 56 && command % 2 == 0) ||
           (command >= 98 && command <= 106 && command % 2 == 0);
}

TEST(ConstructionProcess, DefaultsAndCopiesAreEqual)
{
    const CConstructionProcess a;
    EXPECT_EQ(a.command, -1);
    EXPECT_EQ(a.interpolation, 1);
    EXPECT_EQ(a, CConstructionProcess());
    CConstructionProcess b = CConstructionProcess::Text(1, 2, "x", textsurface::CTextSurfaceProperty(), 3, 4);
    b.points = {1, 2};
    const CConstructionProcess copy = b;
    EXPECT_EQ(copy, b);
}

TEST(ConstructionProcess, EveryFieldTakesPartInEqualityEvenWhenTheCommandIgnoresIt)
{
    const CConstructionProcess fill = CConstructionProcess::Fill(10, 10, 1, 2, 3);
    for (const SField& field : AllFields()) {
        // Starts from a fresh copy each time, so the field just changed is the only difference and
        // a comparison that skips it fails under that field's name.
        CConstructionProcess other = fill;
        field.change(other);
        EXPECT_FALSE(other == fill) << field.name;
    }
    CConstructionProcess other = fill;
    other.command = 4;
    EXPECT_FALSE(other == fill);
}

TEST(ConstructionProcessList, ComparesLengthThenEveryRecordInOrder)
{
    CConstructionProcessList a;
    CConstructionProcessList b;
    EXPECT_EQ(a, b);
    a.Add(CConstructionProcess::CreateSurface(4, 4));
    EXPECT_FALSE(a == b);
    b.Add(CConstructionProcess::CreateSurface(4, 4));
    EXPECT_EQ(a, b);
    // The lists now share their first step and differ in length alone. Once b gets its second step
    // the lengths agree again and only the last colour channel differs, 1 against 2, so the
    // comparison has to reach the final record.
    a.Add(CConstructionProcess::Fill(4, 4, 1, 1, 1));
    EXPECT_FALSE(a == b) << "a prefix is a different key";
    b.Add(CConstructionProcess::Fill(4, 4, 1, 1, 2));
    EXPECT_FALSE(a == b);
}

// Splits on CR LF and adds no empty line after a final terminator. Text without one still gives
// its last piece: for "a\r\nb" the second search finds nothing, substr cuts the oversized length
// at the end of the text, and start moves to the size to end the loop.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find("\r\n", start);
        lines.push_back(text.substr(start, end - start));
        start = end == std::string::npos ? text.size() : end + 2;
    }
    return lines;
}

TEST(ConstructionProcess, DumpWritesEveryKeyAndThePointListOnlyWhenThereIsOne)
{
    // The arguments land in the first four destination slots and the first three slots of color1,
    // whose fourth becomes 255. Text and weight are set as well, to show that quotes are escaped
    // and that floats are written with six decimals.
    CConstructionProcess step = CConstructionProcess::DrawLine(1, 2, 3, 4, 5, 6, 7);
    step.text = "say \"hi\"";
    step.textProperty.SetWeight(1.5f);
    std::string out;
    step.Dump("> ", out);
    const std::vector<std::string> lines = Lines(out);
    // Stops the test on a wrong count. The list of points is empty here, so its key is absent;
    // giving the step points below adds a twenty-fourth line at the end.
    ASSERT_EQ(lines.size(), 23u);
    const std::vector<std::string> expected = {
        "> コマンド = 30"_sj,
        "> 補間タイプ = 1"_sj,
        "> 元矩形 = [0, 0, 0, 0]"_sj,
        "> 先矩形 = [1, 2, 3, 4, 0, 0]"_sj,
        "> 色１ = [5, 6, 7, 255]"_sj,
        "> 色２ = [0, 0, 0, 0]"_sj,
        "> 文字間隔 = 0"_sj,
        "> 行間隔 = 0"_sj,
        "> フォントタイプ = 0"_sj,
        "> フォントサイズ = 16"_sj,
        "> フォント色 = [255, 255, 255]"_sj,
        "> フォント太さ = 1.500000"_sj,
        "> フォント縁取り = 0.000000"_sj,
        "> フォント縁取り色 = [0, 0, 0]"_sj,
        "> テキスト = \"say \\\"hi\\\"\""_sj,
        "> ＣＧ名 = \"\""_sj,
        "> 全体 = 0"_sj,
        "> ブラー = 0"_sj,
        "> 半径 = [0, 0]"_sj,
        "> 線の幅 = 1"_sj,
        "> 丸め = [0, 0]"_sj,
        "> 回転角度 = 0"_sj,
        "> 円弧角度 = [0, 0]"_sj,
    };
    EXPECT_EQ(lines, expected);

    step.points = {10, 20, 30, 40};
    // Dump appends to the string it is given, so the earlier lines have to be removed before
    // counting again.
    out.clear();
    step.Dump("", out);
    ASSERT_EQ(Lines(out).size(), 24u);
    EXPECT_EQ(Lines(out).back(), "座標一覧 = [10, 20, 30, 40]"_sj);
}

// Parses EX text and keeps the reader as a member, so the entries that Tree looks up in it are
// used while the reader is still held. Keep the object alive for as long as a tree taken from it
// is in use.
class CEXText {
public:
    explicit CEXText(const std::string& text)
        : reader_(exfile::CreateReaderFromText(reinterpret_cast<const uint8_t*>(text.data()), text.size()))
    {
    }
    common::CEXTreeReader Tree(const char* path) const
    {
        auto* root = dynamic_cast<IEXTreeReader*>(reader_.Get());
        // A reader that does not offer the tree interface gives a wrapper around null, as no
        // lookup can be made on it.
        return common::CEXTreeReader(root != nullptr ? root->FindEntry(path) : nullptr);
    }

private:
    common::CInterfacePtr<IEXReader> reader_;
};

TEST(ConstructionProcess, ItsDumpReadsBackFromEXData)
{
    CConstructionProcess step;
    // All changes pile up on one record, so a single dump has to carry every field of the table.
    // The color1 and color2 values lie above 255, for example 311, and must come back as they are;
    // of the colours, only the font's are clamped.
    for (const SField& field : AllFields()) {
        field.change(step);
    }
    step.command = 71;
    // The heading names the parent entry, and the prefix given to Dump turns each following line
    // into a child of it. That makes the dump reachable under the path S.
    std::string text = "S\r\n";
    step.Dump("*\t", text);
    const CEXText ex(text);
    CConstructionProcess back;
    back.LoadEX(45, ex.Tree("S"));
    EXPECT_EQ(back, step);
}

TEST(ConstructionProcess, EXDataOfOldVersionsAndOddValues)
{
    // Entry A carries values at the edge of what is accepted: font channels 300 and -5 are clamped
    // to 255 and 0, a rounding flag of 2 reads as false because only 1 counts as true, and an odd
    // number of points is kept whole.
    const CEXText ex(std::string("A\r\n* コマンド = 18\r\n* フォント色 = [300, -5, 128]\r\n"_sj) +
                     "* 丸め = [2, 1]\r\n* 座標一覧 = [1, 2, 3]\r\nB\r\n* テキスト = \"x\"\r\n"_sj);
    // Command 18 in EX data is read as 30 up to version 43 and keeps its number from 44 on. The
    // cases sit on both sides of that change and add version 45.
    struct SCase {
        int32_t version;
        int32_t command;
    } cases[] = {{43, 30}, {44, 18}, {45, 18}};
    for (const SCase& c : cases) {
        CConstructionProcess step;
        step.LoadEX(c.version, ex.Tree("A"));
        EXPECT_EQ(step.command, c.command) << c.version;
        EXPECT_EQ(step.textProperty.GetColour(0), 255);
        EXPECT_EQ(step.textProperty.GetColour(1), 0);
        EXPECT_EQ(step.textProperty.GetColour(2), 128);
        EXPECT_EQ(step.textProperty.GetColour(3), 255);
        EXPECT_FALSE(step.round1);
        EXPECT_TRUE(step.round2);
        EXPECT_EQ(step.points, (std::vector<int32_t>{1, 2, 3}));
    }
    // Missing keys read as 0 rather than as the record's defaults; the line width's default is 1.
    CConstructionProcess sparse;
    sparse.LoadEX(45, ex.Tree("B"));
    EXPECT_EQ(sparse.command, 0);
    EXPECT_EQ(sparse.interpolation, 0);
    EXPECT_EQ(sparse.lineWidth, 1);
    EXPECT_EQ(sparse.textProperty.GetSize(), 0);
    EXPECT_EQ(sparse.text, "x");
}

// Each command's saved fields come back; the fields it does not save come back as defaults, except
// that a circle placed by centre takes its one radius for both.
TEST(ConstructionProcessSavedForm, EveryCommandKeepsExactlyTheFieldsItSaves)
{
    const std::vector<SField> fields = AllFields();
    for (int32_t command = 0; command < kConstructionCommandCount; ++command) {
        // Apart from the command the record holds defaults. Its bytes are the yardstick for each
        // field, and its values are what an unsaved field must come back as.
        CConstructionProcess base;
        base.command = command;
        const Bytes baseBytes = Saved(base);
        int saved = 0;
        for (const SField& field : fields) {
            CConstructionProcess changed = base;
            field.change(changed);
            const CConstructionProcess back = RoundTrip(changed);
            // The bytes themselves tell whether this command saves the field, so the test needs no
            // table of layouts. If they changed, the loaded value must be the new one; if not, the
            // change must be gone after loading.
            if (Saved(changed) != baseBytes) {
                ++saved;
                EXPECT_TRUE(field.same(back, changed)) << "command " << command << " field " << field.name;
            } else if (IsCircleByCentre(command) && std::string(field.name) == "radiusY") {
                EXPECT_EQ(back.radiusY, back.radiusX) << command;
            } else {
                EXPECT_TRUE(field.same(back, base)) << "command " << command << " field " << field.name;
            }
        }
        // Guards against a command inside the range that has no layout: with nothing saved, all
        // the checks above would pass through the unsaved branch.
        EXPECT_GT(saved, 0) << "command " << command << " saves nothing";
    }
}

TEST(ConstructionProcessSavedForm, CommandsOutsideTheTableSaveThemselvesAndLoadAsDefaults)
{
    for (int32_t command : {-1, 128, 200, -7}) {
        // The fill's fields are set on purpose, so the size of four bytes shows that only the
        // command int is written. Loading then resets even the command: 200 comes back as -1,
        // though the step still counts as one in the list.
        CConstructionProcess step = CConstructionProcess::Fill(1, 2, 3, 4, 5);
        step.command = command;
        EXPECT_EQ(Saved(step).size(), 4u);
        EXPECT_EQ(RoundTrip(step), CConstructionProcess()) << command;
    }
}

using Writer = std::function<void(fileimage::CFileImageMaker&)>;

// Makes a writer for a run of ints. The vector is captured by copy, so the writer can be stored in
// a case table and called after the argument is gone.
Writer Ints(std::vector<int32_t> ints)
{
    return [ints](fileimage::CFileImageMaker& maker) {
        for (int32_t value : ints) {
            maker.WriteInt(value);
        }
    };
}

// One hand-written step in an old layout. The write function supplies only what follows the
// command, as the test loop adds the step count, the command and a closing step around it.
struct SOldData {
    const char* what;
    int32_t version;
    int32_t command;
    Writer write;
    std::function<void(const CConstructionProcess&)> check;
};

TEST(ConstructionProcessSavedForm, OlderVersionsReadTheirOwnLayouts)
{
    const std::vector<SOldData> cases = {
        {"fill before 42 has no whole byte", 41, 3, Ints({1, 2, 3, 4, 5, 6, 7}),
         [](const CConstructionProcess& s) {
             EXPECT_FALSE(s.whole);
             EXPECT_EQ(s.color1[2], 7);
         }},
        {"fill from 42 has it", 42, 3,
         [](fileimage::CFileImageMaker& m) {
             Ints({1, 2, 3, 4, 5, 6, 7})(m);
             m.WriteBool(true);
         },
         [](const CConstructionProcess& s) { EXPECT_TRUE(s.whole); }},
        {"greyscale always has it", 34, 15,
         [](fileimage::CFileImageMaker& m) {
             Ints({1, 2, 3, 4})(m);
             m.WriteBool(true);
         },
         [](const CConstructionProcess& s) { EXPECT_TRUE(s.whole); }},
        {"alpha gradation before 42", 41, 25, Ints({1, 2, 3, 4, 200, 10}),
         [](const CConstructionProcess& s) {
             EXPECT_EQ(s.color1[3], 200);
             EXPECT_EQ(s.color2[3], 10);
         }},
        {"CG part before 39 holds an int interpolation", 38, 13,
         [](fileimage::CFileImageMaker& m) {
             m.WriteString("c");
             // The interpolation is stored as a full int here but only its low byte counts, so
             // 0x102 gives 2. The eight ints before it fill the source and then the position and
             // size slots of the destination, which puts 8 into destination[5].
             Ints({1, 2, 3, 4, 5, 6, 7, 8, 0x102})(m);
         },
         [](const CConstructionProcess& s) {
             EXPECT_EQ(s.interpolation, 2);
             EXPECT_EQ(s.cgName, "c");
             EXPECT_EQ(s.source[3], 4);
             EXPECT_EQ(s.destination[5], 8);
         }},
        {"rectangle outline before 45 ends after its colour", 44, 10, Ints({1, 2, 3, 4, 5, 6, 7}),
         [](const CConstructionProcess& s) {
             EXPECT_EQ(s.lineWidth, 1);
             EXPECT_EQ(s.destination[5], 4);
             EXPECT_EQ(s.color1[2], 7);
         }},
        {"line before 44 has one unused int", 43, 18, Ints({1, 2, 3, 4, 5, 6, 7, 99}),
         [](const CConstructionProcess& s) {
             EXPECT_EQ(s.lineWidth, 1);
             EXPECT_FALSE(s.round1);
             EXPECT_EQ(s.rotation, 0);
             EXPECT_EQ(s.destination[3], 4);
         }},
        {"text colours are clamped with alpha 255", 45, 7,
         [](fileimage::CFileImageMaker& m) {
             Ints({1, 2})(m);
             m.WriteString("a");
             // The third to fifth values are the font colour, giving 255, 0 and 5 after clamping.
             // The fourth channel is not in the data and becomes 255.
             Ints({3, 16, 300, -1, 5})(m);
             m.WriteFloat(0.0f);
             Ints({0, 0, 0})(m);
             m.WriteFloat(0.0f);
             Ints({0, 0})(m);
         },
         [](const CConstructionProcess& s) {
             EXPECT_EQ(s.textProperty.GetColour(0), 255);
             EXPECT_EQ(s.textProperty.GetColour(1), 0);
             EXPECT_EQ(s.textProperty.GetColour(2), 5);
             EXPECT_EQ(s.textProperty.GetColour(3), 255);
             EXPECT_EQ(s.text, "a");
         }},
    };
    for (const SOldData& c : cases) {
        SCOPED_TRACE(c.what);
        fileimage::CFileImageMaker maker;
        // Two steps are announced: the one under test and a closing step of command -1, which has
        // no data of its own. The second reads as -1 with nothing left over only if the first
        // consumed exactly its layout.
        maker.WriteInt(2);
        maker.WriteInt(c.command);
        c.write(maker);
        maker.WriteInt(-1);
        fileimage::CFileImageAnalyser analyser(maker.bytes);
        CConstructionProcessList list;
        ASSERT_TRUE(list.Load(c.version, analyser));
        ASSERT_EQ(list.Size(), 2u);
        EXPECT_EQ(list[0].command, c.command);
        c.check(list[0]);
        EXPECT_EQ(list[1].command, -1) << "the next step starts right after the layout";
        EXPECT_EQ(analyser.GetRemaining(), 0u);
    }
}

// The order of the saved blocks, for one member of each kind of layout.
TEST(ConstructionProcessSavedForm, ShapeBlocksComeInTheirFixedOrder)
{
    // Every number is different, from 1 in destination[0] to 18 in the second point, so each int
    // in the expected bytes names the field it came from and any two swapped blocks are noticed.
    CConstructionProcess base;
    base.destination[0] = 1;
    base.destination[1] = 2;
    base.destination[2] = 3;
    base.destination[3] = 4;
    base.destination[4] = 5;
    base.destination[5] = 6;
    base.radiusX = 7;
    base.radiusY = 8;
    base.arcStart = 9;
    base.arcSweep = 10;
    base.color1[0] = 11;
    base.color1[1] = 12;
    base.color1[2] = 13;
    base.color1[3] = 14;
    base.lineWidth = 15;
    base.round1 = true;
    base.round2 = true;
    base.rotation = 16;
    base.points = {17, 18};
    struct SCase {
        int32_t command;
        Writer expected;
    } cases[] = {
        {74,
         [](fileimage::CFileImageMaker& m) {
             Ints({74, 1, 2, 7, 8, 9, 10, 11, 12, 13, 14, 15})(m);
             m.WriteBool(true);
             Ints({16})(m);
         }},
        {49, Ints({49, 1, 2, 5, 6, 11, 12, 13, 15})},
        {48, Ints({48, 1, 2, 7, 11, 12, 13, 15})},
        {36,
         [](fileimage::CFileImageMaker& m) {
             // The points are preceded by their count, here 2. From color1 only the fourth slot,
             // 14, is written, where command 74 above writes all four.
             Ints({36, 2, 17, 18, 14, 15})(m);
             m.WriteBool(true);
             m.WriteBool(true);
             Ints({16})(m);
         }},
        {91,
         [](fileimage::CFileImageMaker& m) {
             Ints({91, 1, 2, 5, 6, 11, 12, 13, 14})(m);
             m.WriteBool(true);
             Ints({16})(m);
         }},
        {123, Ints({123, 1, 2, 5, 6, 9, 10, 14, 16})},
        {110, Ints({110, 1, 2, 7, 8, 11, 12, 13, 14, 16})},
        {32,
         [](fileimage::CFileImageMaker& m) {
             Ints({32, 1, 2, 3, 4, 11, 12, 13, 14, 15})(m);
             m.WriteBool(true);
             Ints({16})(m);
         }},
    };
    for (const SCase& c : cases) {
        CConstructionProcess step = base;
        step.command = c.command;
        fileimage::CFileImageMaker expected;
        c.expected(expected);
        EXPECT_EQ(Saved(step), expected.bytes) << c.command;
    }
}

TEST(ConstructionProcessSavedForm, EveryTruncatedPrefixFailsKeepingTheWholeStepsBeforeIt)
{
    CConstructionProcessList list;
    list.Add(CConstructionProcess::CreateSurface(8, 8));
    CConstructionProcess polygon;
    polygon.command = 95;
    polygon.points = {0, 0, 7, 0, 7, 7};
    polygon.color1[3] = 128;
    list.Add(polygon);
    fileimage::CFileImageMaker maker;
    list.Save(maker);
    // The step count, the command and the two sizes of the first step: 16 bytes. Shorter prefixes
    // hold no whole step; from 16 bytes on the first is kept, even when just the last byte of the
    // polygon is missing.
    const size_t firstEnd = 4 + 4 + 8;
    for (size_t length = 0; length < maker.bytes.size(); ++length) {
        fileimage::CFileImageAnalyser analyser(maker.bytes.data(), length);
        CConstructionProcessList back;
        EXPECT_FALSE(back.Load(45, analyser)) << length;
        EXPECT_EQ(back.Size(), length >= firstEnd ? 1u : 0u) << length;
    }
    fileimage::CFileImageAnalyser analyser(maker.bytes);
    CConstructionProcessList back;
    ASSERT_TRUE(back.Load(45, analyser));
    EXPECT_EQ(back, list);
}

TEST(ConstructionProcessSavedForm, HugeCountsFailAtTheShortReadWithoutReserving)
{
    // Each case promises 2147483647 items with only a few ints behind the count. Loading has to
    // find the end of the data and return false; reserving space for that many points up front
    // would ask for about 8 GB.
    struct SCase {
        const char* what;
        std::vector<int32_t> ints;
    } cases[] = {
        {"step count", {0x7FFFFFFF, 0, 3, 3}},
        {"point count", {1, 34, 0x7FFFFFFF, 1, 2}},
    };
    for (const SCase& c : cases) {
        fileimage::CFileImageMaker maker;
        for (int32_t value : c.ints) {
            maker.WriteInt(value);
        }
        fileimage::CFileImageAnalyser analyser(maker.bytes);
        CConstructionProcessList list;
        EXPECT_FALSE(list.Load(45, analyser)) << c.what;
    }
    // Zero and negative counts read nothing more.
    for (int32_t count : {0, -5}) {
        fileimage::CFileImageMaker maker;
        maker.WriteInt(count);
        fileimage::CFileImageAnalyser analyser(maker.bytes);
        CConstructionProcessList list;
        EXPECT_TRUE(list.Load(45, analyser));
        EXPECT_TRUE(list.Empty());
    }
}

}  // namespace
}  // namespace partsengine
