/*
 * Decodes the strings, flags, bytes and counts of a flat file from a reader that moves forward as
 * it goes. A field that is cut short or has an impossible length comes back as false. The cursor
 * may then already stand past the length, so a caller gives up the parse and does not try the
 * field again.
 */
#include "parts/animation/flat_read.h"

#include <algorithm>

#include "parts/animation/flat_format.h"

namespace partsengine::flatread {

void SkipPadding(fileimage::CFileImageAnalyser& reader, int32_t n)
{
    const int32_t padding = FlatPadding(n);
    // The skip is capped by what is left: with 3 bytes of padding due and 1 left, the reader moves
    // by 1.
    reader.Skip(static_cast<int32_t>(std::min<size_t>(padding, reader.GetRemaining())));
}

bool ReadTextString(fileimage::CFileImageAnalyser& reader, std::string& text)
{
    int32_t n = 0;
    if (!reader.ReadInt(n) || n < 0 || static_cast<size_t>(n) > reader.GetRemaining()) {
        return false;
    }
    text.clear();
    if (!reader.ReadFixedString(text, n)) {
        return false;
    }
    SkipPadding(reader, n);
    return true;
}

bool ReadByteString(fileimage::CFileImageAnalyser& reader, std::string& text, bool scrambled)
{
    int32_t n = 0;
    if (!reader.ReadInt(n) || n < 0 || static_cast<size_t>(n) > reader.GetRemaining()) {
        return false;
    }
    // Copies straight from the cursor, which the length check above allows. The skip must follow,
    // since the copy does not move the reader.
    text.assign(reinterpret_cast<const char*>(reader.cursor), static_cast<size_t>(n));
    reader.Skip(n);
    if (scrambled) {
        for (char& c : text) {
            c = static_cast<char>(static_cast<uint8_t>(c) ^ kFlatNameKey);
        }
    }
    SkipPadding(reader, n);
    return true;
}

bool ReadFlag(fileimage::CFileImageAnalyser& reader, bool& flag)
{
    int32_t value = 0;
    if (!reader.ReadInt(value)) {
        return false;
    }
    flag = value == 1;
    return true;
}

bool ReadByteValue(fileimage::CFileImageAnalyser& reader, uint8_t& value)
{
    int32_t raw = 0;
    if (!reader.ReadInt(raw)) {
        return false;
    }
    value = static_cast<uint8_t>(raw & 0xFF);
    return true;
}

bool ReadCount(fileimage::CFileImageAnalyser& reader, int32_t entryBytes, int32_t& count)
{
    int32_t raw = 0;
    if (!reader.ReadInt(raw)) {
        return false;
    }
    // A raw -5 becomes 0 and passes. The product is taken in 64 bits so that a huge count cannot
    // wrap round and seem to fit.
    count = raw > 0 ? raw : 0;
    return static_cast<uint64_t>(count) * static_cast<uint64_t>(entryBytes) <= reader.GetRemaining();
}

}  // namespace partsengine::flatread
