// Field readers shared by the parts of the flat file reader.
#pragma once

#include <cstdint>
#include <string>

#include "base/file_image.h"

namespace partsengine::flatread {

// Skips the padding of an n-byte field. Padding is never read, so a file that
// ends inside it loses nothing.
void SkipPadding(fileimage::CFileImageAnalyser& reader, int32_t n);
// Length, bytes and padding; the text stops at the first zero byte.
bool ReadTextString(fileimage::CFileImageAnalyser& reader, std::string& text);
// Length, bytes and padding; all bytes, unscrambled when asked.
bool ReadByteString(fileimage::CFileImageAnalyser& reader, std::string& text, bool scrambled);
// An int32 that means true only when it is 1.
bool ReadFlag(fileimage::CFileImageAnalyser& reader, bool& flag);
// An int32 of which the low byte is kept.
bool ReadByteValue(fileimage::CFileImageAnalyser& reader, uint8_t& value);
// A count read from the file, refused when its entries, each at least
// entryBytes long, could not fit in what is left; a sign bit or 0 reads as 0.
bool ReadCount(fileimage::CFileImageAnalyser& reader, int32_t entryBytes, int32_t& count);

}  // namespace partsengine::flatread
