// What the sprite kinds share besides the drawing surface: the rectangle of a
// picture that a surface area leaves, and the small pieces of their save
// blocks, text dumps and definition data.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>

#include "base/ex_reader.h"
#include "base/file_image.h"
#include "base/geometry.h"

namespace partsengine {

// The value held at the 32-bit range.
inline int32_t SaturateToInt32(int64_t value)
{
    return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

// A colour channel held at 0-255.
inline int32_t ClampToByte(int32_t value)
{
    return std::clamp(value, 0, 255);
}

// The save data turned its small fields from int32 to one byte at this version.
inline constexpr int32_t kByteFieldsVersion = 39;

// A width or height below 1 shows the whole picture; otherwise the area is held
// on the picture's right and bottom edges.
common::CRect GetEffectiveCGSurfaceArea(int32_t width, int32_t height, const common::CRect& area);
// The whole picture only when both the width and the height are below 1.
common::CRect GetEffectiveSurfaceArea(int32_t width, int32_t height, const common::CRect& area);

// The CG of number n in a series named by a format. The name is formatted only
// when it holds exactly one integer conversion (with flags, width and
// precision, but no "*") besides any "%%"; any other name, a "%s" among them,
// names no CG: false, with the missing-CG line on the debug output. An empty
// name is the empty name (no picture).
bool NumberedCGName(const std::string& format, int32_t number, std::string& name);

// The prefix, the line and "\r\n".
void AddDumpLine(std::string& out, const std::string& prefix, const std::string& line);
// Backslash, line feed and double quote as definition text writes them; the
// second byte of a Shift_JIS character is left alone.
std::string EscapeDumpString(const std::string& text);
// "key = \"text\"" with the text escaped.
std::string DumpStringLine(const char* key, const std::string& text);
// "サーフェイスエリア = [x, y, width, height]".
std::string DumpAreaLine(const common::CRect& area);

void WriteArea(fileimage::CFileImageMaker& maker, const common::CRect& area);
bool ReadArea(fileimage::CFileImageAnalyser& analyser, common::CRect& area);
// One byte from version 39 on, before it an int32 of which the low byte counts.
bool ReadSmallField(int32_t version, fileimage::CFileImageAnalyser& analyser, uint8_t& value);

// "サーフェイスエリア" of definition data; (0, 0, 0, 0) when it is absent.
common::CRect ReadEXArea(const common::CEXTreeReader& reader);
// Element i of an int or float array entry, or the default.
int32_t ReadEXArrayInt(const common::CEXTreeReader& reader, const char* key, int32_t index, int32_t fallback);
float ReadEXArrayFloat(const common::CEXTreeReader& reader, const char* key, int32_t index, float fallback);

}  // namespace partsengine
