/*
 * Moves construction steps between memory, a binary save, a text dump and an EX tree. The binary
 * layout is written once, in CommandFields and its helpers: templates that run with CFieldWriter
 * to save and with CFieldReader to load, with the differences of older versions handled on the
 * reading side. The command number comes ahead of the fields and must be in the step before the
 * walk, because it decides which fields exist. The static makers build ready steps for common
 * commands, and the list stores a count followed by its steps.
 */
#include "parts/construction/construction_process.h"

#include <algorithm>

#include "base/ex_reader.h"
#include "base/file_image.h"
#include "base/sjis_literal.h"
#include "base/string_util.h"
#include "parts/construction/construction_commands.h"
#include "parts/sprites/sprite_support.h"

namespace partsengine {

namespace {

// One walk over a command's fields serves both directions, so the saved order is written once.
class CFieldWriter {
public:
    // Tells the shared templates which way they run. Whatever they assign back into a step belongs
    // behind this flag, since a save walks a step that must not change.
    static constexpr bool kReading = false;
    explicit CFieldWriter(fileimage::CFileImageMaker& maker) : maker_(maker) {}

    // The reference is not const so that the signature matches the reader's; the value is left as
    // it is.
    void Int(int32_t& value) { maker_.WriteInt(value); }
    void Bool(bool& value) { maker_.WriteBool(value); }
    void Byte(uint8_t& value) { maker_.WriteChar(static_cast<int8_t>(value)); }
    void Float(float& value) { maker_.WriteFloat(value); }
    void String(std::string& value) { maker_.WriteString(value); }
    void Points(std::vector<int32_t>& values)
    {
        // The count is of ints and not of points: two points are saved as 4 followed by four
        // values.
        maker_.WriteInt(static_cast<int32_t>(values.size()));
        for (int32_t value : values) {
            maker_.WriteInt(value);
        }
    }
    // No write result is collected in this class, so the answer is fixed; the method mirrors the
    // reader's.
    bool Ok() const { return true; }

private:
    fileimage::CFileImageMaker& maker_;
};

// After the first short read every later read does nothing, so a walk ends with one test.
class CFieldReader {
public:
    static constexpr bool kReading = true;
    explicit CFieldReader(fileimage::CFileImageAnalyser& analyser) : analyser_(analyser) {}

    // Fields after a failed read keep the values they had, so a step whose walk failed is partly
    // old and partly new.
    void Int(int32_t& value) { ok_ = ok_ && analyser_.ReadInt(value); }
    void Bool(bool& value) { ok_ = ok_ && analyser_.ReadBool(value); }
    void Byte(uint8_t& value) { ok_ = ok_ && analyser_.ReadChar(value); }
    void Float(float& value) { ok_ = ok_ && analyser_.ReadFloat(value); }
    void String(std::string& value) { ok_ = ok_ && analyser_.ReadString(value); }
    void Points(std::vector<int32_t>& values)
    {
        // The loop below appends, so points from earlier use of the step have to go first.
        values.clear();
        int32_t count = 0;
        Int(count);
        // The count is the data's word: grow with what is really there.
        for (int32_t i = 0; ok_ && i < count; ++i) {
            int32_t value = 0;
            Int(value);
            // A value whose read failed is not appended, and the loop condition then ends the
            // loop. With a count of 1000 and data for three ints, the list ends with three entries
            // and Ok() gives false. A count of zero or less gives an empty list.
            if (ok_) {
                values.push_back(value);
            }
        }
    }
    bool Ok() const { return ok_; }

private:
    fileimage::CFileImageAnalyser& analyser_;
    bool ok_ = true;
};

// Stores x, y, width and height. Entries 2 and 3 of destination hold the second end of a line and
// are no part of a rectangle's record.
template <class IO>
void Rect(IO& io, CConstructionProcess& step)
{
    io.Int(step.destination[0]);
    io.Int(step.destination[1]);
    io.Int(step.destination[4]);
    io.Int(step.destination[5]);
}

// Leaves out entry 3, the alpha, so a load keeps whatever the step already had there.
template <class IO>
void Rgb(IO& io, int32_t (&colour)[4])
{
    io.Int(colour[0]);
    io.Int(colour[1]);
    io.Int(colour[2]);
}

template <class IO>
void Rgba(IO& io, int32_t (&colour)[4])
{
    Rgb(io, colour);
    io.Int(colour[3]);
}

// The flag joined these records with version 42. A save writes it whatever the version, while a
// load of older data reads nothing and leaves whole as it was; reading it there would eat into the
// next field.
template <class IO>
void Whole(IO& io, CConstructionProcess& step, int32_t version)
{
    if (!IO::kReading || version >= 42) {
        io.Bool(step.whole);
    }
}

// The property is reached through getters and setters, so its values are copied into locals,
// walked, and set again on a load. The order of the io calls is the saved order, and both colours
// go without a fourth entry.
template <class IO>
void TextFields(IO& io, CConstructionProcess& step)
{
    textsurface::CTextSurfaceProperty& property = step.textProperty;
    int32_t fontType = property.GetFontType();
    int32_t size = property.GetSize();
    int32_t colour[3] = {property.GetColour(0), property.GetColour(1), property.GetColour(2)};
    float weight = property.GetWeight();
    int32_t edge[3] = {property.GetEdgeColour(0), property.GetEdgeColour(1), property.GetEdgeColour(2)};
    float edgeWeight = property.GetEdgeWeight();
    io.Int(step.destination[0]);
    io.Int(step.destination[1]);
    io.String(step.text);
    io.Int(fontType);
    io.Int(size);
    io.Int(colour[0]);
    io.Int(colour[1]);
    io.Int(colour[2]);
    io.Float(weight);
    io.Int(edge[0]);
    io.Int(edge[1]);
    io.Int(edge[2]);
    io.Float(edgeWeight);
    io.Int(step.characterSpacing);
    io.Int(step.lineSpacing);
    // Runs after a short read as well. Locals that the walk did not reach still hold the
    // property's earlier values, and the failure shows in Ok() alone.
    if (IO::kReading) {
        property.SetFontType(fontType);
        property.SetSize(size);
        property.SetColour(colour[0], colour[1], colour[2]);
        property.SetWeight(weight);
        property.SetEdgeColour(edge[0], edge[1], edge[2]);
        property.SetEdgeWeight(edgeWeight);
    }
}

template <class IO>
void CGPartFields(IO& io, CConstructionProcess& step, int32_t version)
{
    io.String(step.cgName);
    for (int32_t& value : step.source) {
        io.Int(value);
    }
    Rect(io, step);
    // Before version 39 the interpolation was stored as an int. Reading a byte there would put the
    // reads that follow out of step.
    if (IO::kReading && version < 39) {
        int32_t wide = 0;
        io.Int(wide);
        // The low byte is kept, so 257 would become 1.
        step.interpolation = static_cast<uint8_t>(wide & 0xFF);
    } else {
        io.Byte(step.interpolation);
    }
}

// Walks the geometry, then the angles, the colours and the style. Which parts exist follows from
// step.command, and the order of these blocks is the saved format: moving one makes existing data
// unreadable.
template <class IO>
void ShapeFields(IO& io, CConstructionProcess& step, int32_t version)
{
    const SShapeCommand shape = ShapeCommandOf(step.command);
    const EShapeFamily family = shape.family;
    if (family == EShapeFamily::kLine) {
        // Both ends of the line lie in the first four entries, so Rect, which skips 2 and 3, does
        // not fit here.
        for (int i = 0; i < 4; ++i) {
            io.Int(step.destination[i]);
        }
    } else if (HasPointList(family)) {
        io.Points(step.points);
    } else if (family == EShapeFamily::kRectOutline || family == EShapeFamily::kRectFill || shape.byRect) {
        Rect(io, step);
    } else {
        io.Int(step.destination[0]);
        io.Int(step.destination[1]);
        io.Int(step.radiusX);
        if (family == EShapeFamily::kCircle || family == EShapeFamily::kCircleFill) {
            // A circle stores one radius. A load copies it so that both radii agree, and a save
            // writes no second value.
            if (IO::kReading) {
                step.radiusY = step.radiusX;
            }
        } else {
            io.Int(step.radiusY);
        }
    }
    if (HasAngles(family)) {
        io.Int(step.arcStart);
        io.Int(step.arcSweep);
    }
    // kPixel stores no alpha and kAlpha stores no colour; the other three modes store both.
    switch (shape.mode) {
        case EDrawMode::kPixel:
            Rgb(io, step.color1);
            break;
        case EDrawMode::kAlpha:
            io.Int(step.color1[3]);
            break;
        default:
            Rgba(io, step.color1);
            break;
    }
    if (IO::kReading) {
        // Older data drew these two with fixed one-pixel lines and kept nothing more.
        if (step.command == 18 && version < 44) {
            int32_t unused = 0;
            // Read only to get past it, as the next step's data starts right after this int.
            io.Int(unused);
            step.lineWidth = 1;
            step.round1 = false;
            step.rotation = 0;
            return;
        }
        // Unlike command 18, the old record of command 10 ends with the colour, so there is no int
        // to step over.
        if (step.command == 10 && version < 45) {
            step.lineWidth = 1;
            step.round2 = false;
            step.rotation = 0;
            return;
        }
    }
    // Each style field is present only if the family has it. A rectangle outline stores lineWidth,
    // round2 and rotation, a circle outline lineWidth alone, and a filled ellipse rotation alone.
    if (HasLineWidth(family)) {
        io.Int(step.lineWidth);
    }
    if (HasRound1(family)) {
        io.Bool(step.round1);
    }
    if (HasRound2(family)) {
        io.Bool(step.round2);
    }
    if (HasRotation(family)) {
        io.Int(step.rotation);
    }
}

// Each case lists its fields in saved order, and cases share a body when their records match.
// Changing a record means a new version and a test on it in the reading branch, as Whole does, or
// older data is read out of step.
template <class IO>
void CommandFields(IO& io, CConstructionProcess& step, int32_t version)
{
    switch (step.command) {
        case 0:
        case 1:
            io.Int(step.destination[4]);
            io.Int(step.destination[5]);
            return;
        case 2:
            io.String(step.cgName);
            return;
        case 3:
            Rect(io, step);
            Rgb(io, step.color1);
            Whole(io, step, version);
            return;
        case 16:
        case 17:
            Rect(io, step);
            Rgb(io, step.color1);
            // These two commands store the flag in every version, so they must not go through
            // Whole, which would skip it for data before version 42.
            io.Bool(step.whole);
            return;
        case 4:
        case 6:
            Rect(io, step);
            Rgba(io, step.color1);
            Whole(io, step, version);
            return;
        case 5:
            Rect(io, step);
            // Only the alpha entry is stored, without the three colours.
            io.Int(step.color1[3]);
            Whole(io, step, version);
            return;
        case 7:
        case 8:
        case 23:
        case 24:
            TextFields(io, step);
            return;
        case 9:
            Rect(io, step);
            Rgb(io, step.color1);
            Rgb(io, step.color2);
            Whole(io, step, version);
            return;
        case 11:
        case 12:
        case 13:
        case 14:
        case 19:
        case 20:
        case 21:
        case 22:
            CGPartFields(io, step, version);
            return;
        case 15:
            Rect(io, step);
            io.Bool(step.whole);
            return;
        case 25:
        case 26:
            Rect(io, step);
            // The two alphas sit in entry 3 of either colour, where AlphaGradationV puts them.
            io.Int(step.color1[3]);
            io.Int(step.color2[3]);
            Whole(io, step, version);
            return;
        case 27:
        case 28:
            Rect(io, step);
            io.Int(step.blur);
            io.Bool(step.whole);
            return;
        case 29:
            io.String(step.cgName);
            io.Int(step.destination[0]);
            io.Int(step.destination[1]);
            return;
        default:
            // Commands 10 and 18 have no case above, so they arrive here together with the shapes
            // from 30 up. A number that IsConstructionCommand rejects has no fields stored.
            if (IsConstructionCommand(step.command)) {
                ShapeFields(io, step, version);
            }
            return;
    }
}

void Line(std::string& out, const std::string& prefix, const std::string& text)
{
    out += prefix;
    out += text;
    out += "\r\n";
}

// Overwrites all count entries, with 0 as the default for each, so nothing from earlier use of the
// array is left behind.
void ReadInts(const common::CEXTreeReader& reader, const char* name, int32_t* values, int count)
{
    const common::CEXArrayReader array(reader.GetArray(name));
    for (int i = 0; i < count; ++i) {
        values[i] = array.GetInt(i, 0);
    }
}

}  // namespace

// A new field has to be added here too, or two steps that differ only in it compare as equal.
// Fields the command does not use count as well, and the two float weights are compared exactly.
bool CConstructionProcess::operator==(const CConstructionProcess& other) const
{
    const auto sameInts = [](const int32_t* a, const int32_t* b, int n) { return std::equal(a, a + n, b); };
    const textsurface::CTextSurfaceProperty& p = textProperty;
    const textsurface::CTextSurfaceProperty& q = other.textProperty;
    const auto sameColour = [](const textsurface::CTextSurfaceProperty& a,
                               const textsurface::CTextSurfaceProperty& b, bool edge) {
        // Compares four entries of each text colour, while the binary walk and the dump carry
        // three.
        for (int i = 0; i < 4; ++i) {
            if ((edge ? a.GetEdgeColour(i) : a.GetColour(i)) !=
                (edge ? b.GetEdgeColour(i) : b.GetColour(i))) {
                return false;
            }
        }
        return true;
    };
    return command == other.command && interpolation == other.interpolation &&
           sameInts(source, other.source, 4) && sameInts(destination, other.destination, 6) &&
           sameInts(color1, other.color1, 4) && sameInts(color2, other.color2, 4) && blur == other.blur &&
           characterSpacing == other.characterSpacing && lineSpacing == other.lineSpacing &&
           p.GetFontType() == q.GetFontType() && p.GetSize() == q.GetSize() && sameColour(p, q, false) &&
           p.GetWeight() == q.GetWeight() && p.GetEdgeWeight() == q.GetEdgeWeight() &&
           sameColour(p, q, true) && text == other.text && cgName == other.cgName && whole == other.whole &&
           radiusX == other.radiusX && radiusY == other.radiusY && lineWidth == other.lineWidth &&
           round1 == other.round1 && round2 == other.round2 && rotation == other.rotation &&
           arcStart == other.arcStart && arcSweep == other.arcSweep && points == other.points;
}

// The size goes into destination[4] and [5], the two entries that commands 0 and 1 save.
CConstructionProcess CConstructionProcess::CreateSurface(int32_t width, int32_t height)
{
    CConstructionProcess step;
    step.command = 0;
    step.destination[4] = width;
    step.destination[5] = height;
    return step;
}

CConstructionProcess CConstructionProcess::CreatePixelOnlySurface(int32_t width, int32_t height)
{
    CConstructionProcess step = CreateSurface(width, height);
    step.command = 1;
    return step;
}

CConstructionProcess CConstructionProcess::CreateCGSurface(const std::string& name)
{
    CConstructionProcess step;
    step.command = 2;
    step.cgName = name;
    return step;
}

// BlendFill, FillWithAlpha, Gradation and DrawRect start from this step and replace the command,
// so a field set here reaches them too.
CConstructionProcess CConstructionProcess::Fill(int32_t width, int32_t height, int32_t r, int32_t g,
                                                int32_t b)
{
    CConstructionProcess step;
    step.command = 3;
    step.destination[4] = width;
    step.destination[5] = height;
    step.color1[0] = r;
    step.color1[1] = g;
    step.color1[2] = b;
    return step;
}

CConstructionProcess CConstructionProcess::BlendFill(int32_t width, int32_t height, int32_t r, int32_t g,
                                                     int32_t b)
{
    CConstructionProcess step = Fill(width, height, r, g, b);
    step.command = 4;
    // Command 4 saves an alpha with its colour, which command 3 does not, so it needs a value
    // here.
    step.color1[3] = 255;
    return step;
}

CConstructionProcess CConstructionProcess::FillWithAlpha(int32_t width, int32_t height, int32_t r, int32_t g,
                                                         int32_t b, int32_t a)
{
    CConstructionProcess step = Fill(width, height, r, g, b);
    step.command = 6;
    step.color1[3] = a;
    return step;
}

CConstructionProcess CConstructionProcess::Gradation(int32_t width, int32_t height, int32_t r1, int32_t g1,
                                                     int32_t b1, int32_t r2, int32_t g2, int32_t b2)
{
    CConstructionProcess step = Fill(width, height, r1, g1, b1);
    step.command = 9;
    step.color2[0] = r2;
    step.color2[1] = g2;
    step.color2[2] = b2;
    return step;
}

CConstructionProcess CConstructionProcess::DrawRect(int32_t x, int32_t y, int32_t width, int32_t height,
                                                    int32_t r, int32_t g, int32_t b)
{
    CConstructionProcess step = Fill(width, height, r, g, b);
    step.command = 10;
    step.destination[0] = x;
    step.destination[1] = y;
    // Command 10 is a rectangle outline and saves its line width, so the maker sets it to one
    // pixel.
    step.lineWidth = 1;
    return step;
}

// Source and destination sizes are given separately and may differ. Both positions stay at the
// defaults of a new step.
CConstructionProcess CConstructionProcess::CGPartCopy(const std::string& name, int32_t width, int32_t height,
                                                      int32_t sourceWidth, int32_t sourceHeight)
{
    CConstructionProcess step;
    step.command = 12;
    step.cgName = name;
    step.source[2] = sourceWidth;
    step.source[3] = sourceHeight;
    step.destination[4] = width;
    step.destination[5] = height;
    step.interpolation = 1;
    return step;
}

CConstructionProcess CConstructionProcess::DrawLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t r,
                                                    int32_t g, int32_t b)
{
    CConstructionProcess step;
    // Command 30 is the kPixelAlpha line and not the kPixel line of 18, so its record includes the
    // alpha set below.
    step.command = 30;
    step.destination[0] = x1;
    step.destination[1] = y1;
    step.destination[2] = x2;
    step.destination[3] = y2;
    step.color1[0] = r;
    step.color1[1] = g;
    step.color1[2] = b;
    step.color1[3] = 255;
    step.lineWidth = 1;
    return step;
}

// The alphas go into entry 3 of the two colours, the only colour entries that commands 25 and 26
// save. x stays at its default here.
CConstructionProcess CConstructionProcess::AlphaGradationV(int32_t y, int32_t width, int32_t height,
                                                           int32_t alpha1, int32_t alpha2)
{
    CConstructionProcess step;
    step.command = 25;
    step.destination[1] = y;
    step.destination[4] = width;
    step.destination[5] = height;
    step.color1[3] = alpha1;
    step.color2[3] = alpha2;
    return step;
}

// Starts from the vertical form with y = 0, then changes the command and sets x in its place.
CConstructionProcess CConstructionProcess::AlphaGradationH(int32_t x, int32_t width, int32_t height,
                                                           int32_t alpha1, int32_t alpha2)
{
    CConstructionProcess step = AlphaGradationV(0, width, height, alpha1, alpha2);
    step.command = 26;
    step.destination[0] = x;
    return step;
}

// Sets the same fields that TextFields saves, so a step made here loses none of them in a save,
// apart from what the property holds beyond the values walked there.
CConstructionProcess CConstructionProcess::Text(int32_t x, int32_t y, const std::string& text,
                                                const textsurface::CTextSurfaceProperty& property,
                                                int32_t characterSpacing, int32_t lineSpacing)
{
    CConstructionProcess step;
    step.command = 7;
    step.destination[0] = x;
    step.destination[1] = y;
    step.text = text;
    step.textProperty = property;
    step.characterSpacing = characterSpacing;
    step.lineSpacing = lineSpacing;
    return step;
}

// Writes the fields whatever the command, including those it does not use. The labels are the
// names that LoadEX looks up, so a label has to be changed in both places.
void CConstructionProcess::Dump(const std::string& prefix, std::string& out) const
{
    const auto d = [](bool flag) { return flag ? 1 : 0; };
    const textsurface::CTextSurfaceProperty& p = textProperty;
    Line(out, prefix, common::Format("コマンド = %d"_sj, command));
    Line(out, prefix, common::Format("補間タイプ = %d"_sj, static_cast<int32_t>(interpolation)));
    Line(out, prefix,
         common::Format("元矩形 = [%d, %d, %d, %d]"_sj, source[0], source[1], source[2], source[3]));
    Line(out, prefix,
         common::Format("先矩形 = [%d, %d, %d, %d, %d, %d]"_sj, destination[0], destination[1],
                        destination[2], destination[3], destination[4], destination[5]));
    Line(out, prefix,
         common::Format("色１ = [%d, %d, %d, %d]"_sj, color1[0], color1[1], color1[2], color1[3]));
    Line(out, prefix,
         common::Format("色２ = [%d, %d, %d, %d]"_sj, color2[0], color2[1], color2[2], color2[3]));
    Line(out, prefix, common::Format("文字間隔 = %d"_sj, characterSpacing));
    Line(out, prefix, common::Format("行間隔 = %d"_sj, lineSpacing));
    Line(out, prefix, common::Format("フォントタイプ = %d"_sj, p.GetFontType()));
    Line(out, prefix, common::Format("フォントサイズ = %d"_sj, p.GetSize()));
    Line(out, prefix,
         common::Format("フォント色 = [%d, %d, %d]"_sj, p.GetColour(0), p.GetColour(1), p.GetColour(2)));
    Line(out, prefix, common::Format("フォント太さ = %f"_sj, p.GetWeight()));
    Line(out, prefix, common::Format("フォント縁取り = %f"_sj, p.GetEdgeWeight()));
    Line(out, prefix,
         common::Format("フォント縁取り色 = [%d, %d, %d]"_sj, p.GetEdgeColour(0), p.GetEdgeColour(1),
                        p.GetEdgeColour(2)));
    // Both strings are put between quotes, so they are escaped first.
    Line(out, prefix, common::Format("テキスト = \"%s\""_sj, EscapeEXString(text)));
    Line(out, prefix, common::Format("ＣＧ名 = \"%s\""_sj, EscapeEXString(cgName)));
    Line(out, prefix, common::Format("全体 = %d"_sj, d(whole)));
    Line(out, prefix, common::Format("ブラー = %d"_sj, blur));
    Line(out, prefix, common::Format("半径 = [%d, %d]"_sj, radiusX, radiusY));
    Line(out, prefix, common::Format("線の幅 = %d"_sj, lineWidth));
    Line(out, prefix, common::Format("丸め = [%d, %d]"_sj, d(round1), d(round2)));
    Line(out, prefix, common::Format("回転角度 = %d"_sj, rotation));
    Line(out, prefix, common::Format("円弧角度 = [%d, %d]"_sj, arcStart, arcSweep));
    // Two points come out as one flat list such as [10, 20, 30, 40]. Without points the line is
    // left out.
    if (!points.empty()) {
        std::string list;
        for (size_t i = 0; i < points.size(); ++i) {
            if (i > 0) {
                list += ", ";
            }
            list += common::Format("%d", points[i]);
        }
        Line(out, prefix, common::Format("座標一覧 = [%s]"_sj, list));
    }
}

// Fields are found by name, so unlike in the binary walk the order of entries does not matter.
// There is no result to test: the defaults passed are 1 for the line width and 0 or an empty
// string for the other fields.
void CConstructionProcess::LoadEX(int32_t version, const common::CEXTreeReader& reader)
{
    ReadInts(reader, "元矩形"_sj, source, 4);
    ReadInts(reader, "先矩形"_sj, destination, 6);
    ReadInts(reader, "色１"_sj, color1, 4);
    ReadInts(reader, "色２"_sj, color2, 4);
    // Shared by the radii, the arc angles and the rounding flags. ReadInts overwrites both values
    // each time, so none carries over.
    int32_t pair[2] = {0, 0};
    ReadInts(reader, "半径"_sj, pair, 2);
    radiusX = pair[0];
    radiusY = pair[1];
    ReadInts(reader, "円弧角度"_sj, pair, 2);
    arcStart = pair[0];
    arcSweep = pair[1];
    int32_t colour[3] = {0, 0, 0};
    ReadInts(reader, "フォント色"_sj, colour, 3);
    textProperty.SetColour(colour[0], colour[1], colour[2]);
    ReadInts(reader, "フォント縁取り色"_sj, colour, 3);
    textProperty.SetEdgeColour(colour[0], colour[1], colour[2]);
    ReadInts(reader, "丸め"_sj, pair, 2);
    // Only 1 counts as set, in line with the 1 or 0 that Dump writes; a 2 would read as false.
    round1 = pair[0] == 1;
    round2 = pair[1] == 1;

    command = reader.GetInt("コマンド"_sj, 0);
    interpolation = static_cast<uint8_t>(reader.GetInt("補間タイプ"_sj, 0) & 0xFF);
    characterSpacing = reader.GetInt("文字間隔"_sj, 0);
    lineSpacing = reader.GetInt("行間隔"_sj, 0);
    textProperty.SetFontType(reader.GetInt("フォントタイプ"_sj, 0));
    textProperty.SetSize(reader.GetInt("フォントサイズ"_sj, 0));
    blur = reader.GetInt("ブラー"_sj, 0);
    lineWidth = reader.GetInt("線の幅"_sj, 1);
    rotation = reader.GetInt("回転角度"_sj, 0);
    whole = reader.GetInt("全体"_sj, 0) == 1;
    textProperty.SetWeight(reader.GetFloat("フォント太さ"_sj, 0.0f));
    textProperty.SetEdgeWeight(reader.GetFloat("フォント縁取り"_sj, 0.0f));
    text = reader.GetString("テキスト"_sj, "");
    cgName = reader.GetString("ＣＧ名"_sj, "");
    // Lines with a width and end rounding took command 18's number from version 44 on.
    if (command == 18 && version < 44) {
        // This applies to the EX tree alone. A binary load keeps command 18 and lets ShapeFields
        // set the fixed one-pixel style. The command must have been read by now for the test to
        // work.
        command = 30;
    }
    points.clear();
    const common::CEXArrayReader list(reader.GetArray("座標一覧"_sj));
    const int32_t count = list.GetSize();
    for (int32_t i = 0; i < count; ++i) {
        points.push_back(list.GetInt(i, 0));
    }
}

// The command is written ahead of the walk because a load has to know it before it can choose the
// fields.
void CConstructionProcess::Save(fileimage::CFileImageMaker& maker) const
{
    maker.WriteInt(command);
    CFieldWriter writer(maker);
    // The writer only reads the fields; the walk is shared with the reader, which fills them.
    CommandFields(writer, const_cast<CConstructionProcess&>(*this), kConstructionSaveVersion);
}

// Expects the command to be in the step already, as CConstructionProcessList::Load arranges. On
// false the data ran short and the step is only partly filled.
bool CConstructionProcess::LoadFields(int32_t version, fileimage::CFileImageAnalyser& analyser)
{
    CFieldReader reader(analyser);
    CommandFields(reader, *this, version);
    return reader.Ok();
}

// Writes no version number, so the version that Load is given has to be kept elsewhere.
void CConstructionProcessList::Save(fileimage::CFileImageMaker& maker) const
{
    maker.WriteInt(static_cast<int32_t>(steps_.size()));
    for (const CConstructionProcess& step : steps_) {
        step.Save(maker);
    }
}

// Replaces the whole list. On false the steps read before the failure are still in it, so test the
// result before using the list.
bool CConstructionProcessList::Load(int32_t version, fileimage::CFileImageAnalyser& analyser)
{
    steps_.clear();
    int32_t count = 0;
    if (!analyser.ReadInt(count)) {
        return false;
    }
    // The list grows with the steps really read, so a count larger than the data ends in a failed
    // read. A negative count gives an empty list and true.
    for (int32_t i = 0; i < count; ++i) {
        CConstructionProcess step;
        if (!analyser.ReadInt(step.command)) {
            return false;
        }
        if (!IsConstructionCommand(step.command)) {
            // A rejected number has no fields to skip, so the next int is taken as the next
            // command. The default step holds its place: if the second of three is rejected, the
            // third still has index 2.
            steps_.emplace_back();
            continue;
        }
        if (!step.LoadFields(version, analyser)) {
            return false;
        }
        steps_.push_back(std::move(step));
    }
    return true;
}

// Dump passes both of its quoted strings through here, so a change to the escaping affects the two
// alike.
std::string EscapeEXString(const std::string& text)
{
    return EscapeDumpString(text);
}

}  // namespace partsengine
