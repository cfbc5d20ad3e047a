/*
 * Works out the rectangle a surface area leaves of a picture, builds numbered CG names, and reads
 * and writes the small shared pieces of save blocks, dumps and definition data. The two area
 * functions share ClampArea and differ only in when they fall back to the whole picture. A name
 * format reaches common::Format only after CountIntegerConversions has found exactly one integer
 * conversion in it. Nothing is kept between calls.
 */
#include "parts/sprites/sprite_support.h"

#include <algorithm>
#include <string_view>

#include "base/debug_output.h"
#include "base/sjis_literal.h"
#include "base/string_util.h"

namespace partsengine {

namespace {

constexpr auto& kAreaKey = "サーフェイスエリア"_sj;
constexpr auto& kAreaLine = "サーフェイスエリア = [%d, %d, %d, %d]"_sj;
constexpr auto& kNumberedCGMissing = "ＣＧファイルが存在しませんでした。【%s】\n\n"_sj;

// Counts the conversions of a format that take a value; false at one that is
// not an integer conversion or takes its width or precision from a value.
bool CountIntegerConversions(const std::string& format, int32_t& count)
{
    count = 0;
    for (size_t i = 0; i < format.size(); ++i) {
        // A two-byte character is stepped over whole, so its second byte is not read as a format
        // character of its own.
        if (common::IsSJISLeadByte(format[i]) && i + 1 < format.size()) {
            ++i;
            continue;
        }
        if (format[i] != '%') {
            continue;
        }
        ++i;
        if (i < format.size() && format[i] == '%') {
            continue;
        }
        // Flags, width and precision are passed in the order printf expects. "%03d" takes 0 as a
        // flag and 3 as the width, then meets d. A "*" or a length letter such as the l of "%ld"
        // belongs to none of these sets and fails the conversion test below.
        while (i < format.size() && std::string_view("-+ #0").find(format[i]) != std::string_view::npos) {
            ++i;
        }
        while (i < format.size() && format[i] >= '0' && format[i] <= '9') {
            ++i;
        }
        if (i < format.size() && format[i] == '.') {
            ++i;
            while (i < format.size() && format[i] >= '0' && format[i] <= '9') {
                ++i;
            }
        }
        // A format that ends inside a conversion, such as "cg%", fails here as well.
        if (i >= format.size() || std::string_view("diuxXo").find(format[i]) == std::string_view::npos) {
            return false;
        }
        ++count;
    }
    return true;
}

// The area held on the picture: a start below 0 counts as 0, and a rectangle
// running past the right or bottom edge ends there.
common::CRect ClampArea(int32_t width, int32_t height, const common::CRect& area)
{
    // Only the start moves when it is negative, the size stays: x -10 with width 50 becomes 0 to
    // 50, not 0 to 40. The sums are in 64 bits so that a huge start plus a huge size cannot
    // overflow.
    const int64_t x = std::max(area.pos.x, 0);
    const int64_t y = std::max(area.pos.y, 0);
    int64_t w = area.size.cx;
    int64_t h = area.size.cy;
    if (x + w > width) {
        w = width - x;
    }
    if (y + h > height) {
        h = height - y;
    }
    return common::CRect(static_cast<int32_t>(x), static_cast<int32_t>(y), static_cast<int32_t>(w),
                         static_cast<int32_t>(h));
}

}  // namespace

bool NumberedCGName(const std::string& format, int32_t number, std::string& name)
{
    name.clear();
    // This has to come before the count check, which would refuse an empty name for having no
    // conversion.
    if (format.empty()) {
        return true;
    }
    int32_t count = 0;
    if (!CountIntegerConversions(format, count) || count != 1) {
        common::DebugOutput(common::Format(kNumberedCGMissing, format));
        return false;
    }
    // One value is passed, so one conversion must take it: "cg%03d" with 7 gives "cg007".
    name = common::Format(format, number);
    return true;
}

common::CRect GetEffectiveCGSurfaceArea(int32_t width, int32_t height, const common::CRect& area)
{
    if (area.size.cx < 1 || area.size.cy < 1) {
        return common::CRect(0, 0, width, height);
    }
    return ClampArea(width, height, area);
}

common::CRect GetEffectiveSurfaceArea(int32_t width, int32_t height, const common::CRect& area)
{
    // A size of 0 x 50 shows the whole picture in the CG version above, but here it is clamped as
    // it stands and keeps its width of 0.
    if (area.size.cx < 1 && area.size.cy < 1) {
        return common::CRect(0, 0, width, height);
    }
    return ClampArea(width, height, area);
}

void AddDumpLine(std::string& out, const std::string& prefix, const std::string& line)
{
    out += prefix;
    out += line;
    out += "\r\n";
}

std::string EscapeDumpString(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // The second byte of a Shift_JIS character can equal the backslash code; copying the pair
        // together keeps it from being doubled.
        if (common::IsSJISLeadByte(c) && i + 1 < text.size()) {
            out += c;
            out += text[++i];
        } else if (c == '\\') {
            out += "\\\\";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '"') {
            out += "\\\"";
        } else {
            out += c;
        }
    }
    return out;
}

std::string DumpStringLine(const char* key, const std::string& text)
{
    return std::string(key) + " = \"" + EscapeDumpString(text) + "\"";
}

std::string DumpAreaLine(const common::CRect& area)
{
    return common::Format(kAreaLine, area.pos.x, area.pos.y, area.size.cx, area.size.cy);
}

void WriteArea(fileimage::CFileImageMaker& maker, const common::CRect& area)
{
    maker.WriteInt(area.pos.x);
    maker.WriteInt(area.pos.y);
    maker.WriteInt(area.size.cx);
    maker.WriteInt(area.size.cy);
}

bool ReadArea(fileimage::CFileImageAnalyser& analyser, common::CRect& area)
{
    // The values are gathered first, so a short read leaves the caller's area unchanged.
    int32_t v[4];
    for (int32_t& value : v) {
        if (!analyser.ReadInt(value)) {
            return false;
        }
    }
    area = common::CRect(v[0], v[1], v[2], v[3]);
    return true;
}

bool ReadSmallField(int32_t version, fileimage::CFileImageAnalyser& analyser, uint8_t& value)
{
    if (version >= kByteFieldsVersion) {
        return analyser.ReadChar(value);
    }
    int32_t wide = 0;
    if (!analyser.ReadInt(wide)) {
        return false;
    }
    // Only the low byte survives: a stored 300 is read as 44.
    value = static_cast<uint8_t>(wide & 0xFF);
    return true;
}

common::CRect ReadEXArea(const common::CEXTreeReader& reader)
{
    if (reader.GetArray(kAreaKey) == nullptr) {
        return common::CRect();
    }
    return common::CRect(ReadEXArrayInt(reader, kAreaKey, 0, 0), ReadEXArrayInt(reader, kAreaKey, 1, 0),
                         ReadEXArrayInt(reader, kAreaKey, 2, 0), ReadEXArrayInt(reader, kAreaKey, 3, 0));
}

int32_t ReadEXArrayInt(const common::CEXTreeReader& reader, const char* key, int32_t index, int32_t fallback)
{
    return common::CEXArrayReader(reader.GetArray(key)).GetInt(index, fallback);
}

float ReadEXArrayFloat(const common::CEXTreeReader& reader, const char* key, int32_t index, float fallback)
{
    IEXArrayReader* array = reader.GetArray(key);
    return array != nullptr ? array->GetFloat(index, fallback) : fallback;
}

}  // namespace partsengine
