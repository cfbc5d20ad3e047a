/*
 * Turns values into a growing byte vector and reads them back from borrowed memory, in a
 * byte-aligned pair of classes and a bit-packed pair. The format carries no type marks, so a
 * reader must ask for the same kinds and lengths in the order they were written. The byte reader's
 * state is a cursor and an end pointer, and a read moves the cursor only after its length check
 * has passed. The bit pair adds an offset inside the current byte, so whole bytes may straddle two
 * stored ones.
 */
#include "base/file_image.h"

#include <bit>
#include <cstring>

namespace fileimage {

namespace {

// The rotation of the scrambled strings of the picture containers: a left
// rotation restores each byte, by an amount that depends only on the length.
constexpr int RotatedStringShift(int32_t length)
{
    // The result runs from 1 to 7, so a byte is never rotated by a full turn: length 10 gives 10 %
    // 7 + 1 = 4. Writer and reader must both pass the whole string's length, or the shifts differ.
    return static_cast<int>(length % 7) + 1;
}

uint32_t LoadLittleEndian32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// The length of the text before the first 0 byte among n bytes.
size_t BoundedLength(const void* data, size_t n)
{
    // Without a 0 byte among them, all n bytes count as text, so a full field needs no terminator.
    const void* nul = std::memchr(data, 0, n);
    return nul == nullptr
               ? n
               : static_cast<size_t>(static_cast<const uint8_t*>(nul) - static_cast<const uint8_t*>(data));
}

}  // namespace

void CFileImageMaker::WriteChar(int8_t value)
{
    bytes.push_back(static_cast<uint8_t>(value));
}

void CFileImageMaker::WriteBool(bool flag)
{
    bytes.push_back(flag ? 1 : 0);
}

// Keeps the low 16 bits, low byte first: 70000 is 0x11170 and is stored as 70 11.
void CFileImageMaker::WriteShort(int32_t value)
{
    const auto u = static_cast<uint32_t>(value);
    bytes.push_back(static_cast<uint8_t>(u));
    bytes.push_back(static_cast<uint8_t>(u >> 8));
}

void CFileImageMaker::WriteInt(int32_t value)
{
    const auto u = static_cast<uint32_t>(value);
    bytes.push_back(static_cast<uint8_t>(u));
    bytes.push_back(static_cast<uint8_t>(u >> 8));
    bytes.push_back(static_cast<uint8_t>(u >> 16));
    bytes.push_back(static_cast<uint8_t>(u >> 24));
}

void CFileImageMaker::WriteFloat(float value)
{
    WriteInt(std::bit_cast<int32_t>(value));
}

void CFileImageMaker::WriteText(std::string_view text)
{
    bytes.insert(bytes.end(), text.begin(), text.end());
}

// A 0 byte inside the text is written too, and ReadString would then stop there and leave the rest
// unread.
void CFileImageMaker::WriteString(std::string_view text)
{
    WriteText(text);
    bytes.push_back(0);
}

void CFileImageMaker::WriteBytes(const void* data, int32_t n)
{
    if (data == nullptr || n < 1) {
        return;
    }
    const auto* p = static_cast<const uint8_t*>(data);
    bytes.insert(bytes.end(), p, p + n);
}

void CFileImageMaker::WriteRotatedString(std::string_view text)
{
    // With a shift of 4, 0x41 is stored as 0x14, and the reader's left rotation by 4 gives 0x41
    // again.
    const int shift = RotatedStringShift(static_cast<int32_t>(text.size()));
    for (char c : text) {
        bytes.push_back(std::rotr(static_cast<uint8_t>(c), shift));
    }
}

void CFileImageAnalyser::Set(const void* data, size_t size)
{
    cursor = static_cast<const uint8_t*>(data);
    // Null data leaves both pointers null whatever the size, so nothing remains to read.
    end = cursor == nullptr ? nullptr : cursor + size;
}

bool CFileImageAnalyser::Skip(int32_t n)
{
    // The sign test must come first, because a negative n would turn into a huge size_t in the
    // cast.
    if (n < 0 || static_cast<size_t>(n) > GetRemaining()) {
        return false;
    }
    cursor += n;
    return true;
}

bool CFileImageAnalyser::ReadChar(char& value)
{
    if (GetRemaining() < 1) {
        return false;
    }
    value = static_cast<char>(*cursor++);
    return true;
}

bool CFileImageAnalyser::ReadChar(uint8_t& value)
{
    if (GetRemaining() < 1) {
        return false;
    }
    value = *cursor++;
    return true;
}

bool CFileImageAnalyser::ReadBool(bool& flag)
{
    if (GetRemaining() < 1) {
        return false;
    }
    flag = *cursor++ == 1;
    return true;
}

bool CFileImageAnalyser::ReadInt(int32_t& value)
{
    if (GetRemaining() < 4) {
        return false;
    }
    value = static_cast<int32_t>(LoadLittleEndian32(cursor));
    cursor += 4;
    return true;
}

bool CFileImageAnalyser::ReadUInt(uint32_t& value)
{
    if (GetRemaining() < 4) {
        return false;
    }
    value = LoadLittleEndian32(cursor);
    cursor += 4;
    return true;
}

bool CFileImageAnalyser::ReadFloat(float& value)
{
    if (GetRemaining() < 4) {
        return false;
    }
    value = std::bit_cast<float>(LoadLittleEndian32(cursor));
    cursor += 4;
    return true;
}

bool CFileImageAnalyser::ReadFixedString(std::string& text, int32_t n)
{
    if (n < 0 || static_cast<size_t>(n) > GetRemaining()) {
        return false;
    }
    const auto* start = reinterpret_cast<const char*>(cursor);
    text.assign(start, BoundedLength(start, static_cast<size_t>(n)));
    // Moves past the whole field, not just the text, so the next read starts at the following
    // field.
    cursor += n;
    return true;
}

bool CFileImageAnalyser::ReadString(std::string& text)
{
    const size_t remaining = GetRemaining();
    // Leaves before the search when nothing remains, which also keeps a null cursor out of memchr.
    if (remaining == 0) {
        return false;
    }
    const void* nul = std::memchr(cursor, 0, remaining);
    if (nul == nullptr) {
        return false;
    }
    const auto length = static_cast<size_t>(static_cast<const uint8_t*>(nul) - cursor);
    text.assign(reinterpret_cast<const char*>(cursor), length);
    // The extra 1 steps over the terminator, which is not part of the text.
    cursor += length + 1;
    return true;
}

bool CFileImageAnalyser::ReadRotatedString(std::string& text, int32_t n)
{
    if (n < 0 || static_cast<size_t>(n) > GetRemaining()) {
        return false;
    }
    const int shift = RotatedStringShift(n);
    // The text is extended, not replaced as in the other string reads, so a caller that reuses a
    // string must clear it first.
    text.reserve(text.size() + static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) {
        text.push_back(static_cast<char>(std::rotl(cursor[i], shift)));
    }
    cursor += n;
    return true;
}

bool CFileImageAnalyser::ReadBytes(void* destination, int32_t n)
{
    if (n < 0 || static_cast<size_t>(n) > GetRemaining() || (destination == nullptr && n > 0)) {
        return false;
    }
    if (n > 0) {
        std::memcpy(destination, cursor, static_cast<size_t>(n));
        cursor += n;
    }
    return true;
}

bool CFileImageAnalyser::ReadIntArray(std::vector<int32_t>& values)
{
    // Dividing the bytes left, rather than multiplying the count by 4, keeps a huge count from
    // overflowing the test.
    if (values.size() > GetRemaining() / 4) {
        return false;
    }
    for (int32_t& value : values) {
        value = static_cast<int32_t>(LoadLittleEndian32(cursor));
        cursor += 4;
    }
    return true;
}

int32_t CFileImageAnalyser::ReadIntUnchecked()
{
    int32_t value = 0;
    ReadInt(value);
    return value;
}

// Writing 5 in 3 bits and then 43 in 6 gives 101 101011, stored as B5 80 with bitCount 1.
void CFileImageBitMaker::WriteBits(uint8_t value, int32_t n)
{
    if (n == 8) {
        WriteByte(value);
        return;
    }
    if (n < 1 || n > 8) {
        return;
    }
    // Moves the field to the top of the byte; the cast drops bits of value above the low n.
    const auto top = static_cast<uint8_t>(value << (8 - n));
    if (bitCount == 0) {
        bytes.push_back(top);
        bitCount = n;
        return;
    }
    bytes.back() |= static_cast<uint8_t>(top >> bitCount);
    const int32_t total = bitCount + n;
    if (total >= 8) {
        // At a total of exactly 8 the last byte is full and no new one is added; bitCount becomes
        // 0, so the next write starts a fresh byte.
        if (total > 8) {
            bytes.push_back(static_cast<uint8_t>(top << (8 - bitCount)));
        }
        bitCount = total - 8;
    } else {
        bitCount = total;
    }
}

void CFileImageBitMaker::WriteByte(uint8_t value)
{
    if (bitCount == 0) {
        bytes.push_back(value);
        return;
    }
    bytes.back() |= static_cast<uint8_t>(value >> bitCount);
    // The low bits of value open a new byte. Eight bits went in, so bitCount stays as it was.
    bytes.push_back(static_cast<uint8_t>(value << (8 - bitCount)));
}

void CFileImageBitMaker::WriteBitBool(bool flag)
{
    WriteBits(flag ? 1 : 0, 1);
}

void CFileImageBitMaker::WriteShort(int32_t value)
{
    const auto u = static_cast<uint32_t>(value);
    WriteByte(static_cast<uint8_t>(u));
    WriteByte(static_cast<uint8_t>(u >> 8));
}

void CFileImageBitMaker::WriteInt(int32_t value)
{
    const auto u = static_cast<uint32_t>(value);
    for (int shift = 0; shift < 32; shift += 8) {
        WriteByte(static_cast<uint8_t>(u >> shift));
    }
}

void CFileImageBitAnalyser::Set(const void* data, size_t size)
{
    cursor = static_cast<const uint8_t*>(data);
    end = cursor == nullptr ? nullptr : cursor + size;
    bitOffset = 0;
}

bool CFileImageBitAnalyser::SkipBits(int32_t n)
{
    if (n < 0) {
        return false;
    }
    // Counts from the start of the current byte. With offset 3 and n = 10 the total is 13 bits:
    // two bytes must exist, the cursor moves by 1 and the offset becomes 5.
    const int64_t bits = static_cast<int64_t>(bitOffset) + n;
    if (!HasBytes((bits + 7) / 8)) {
        return false;
    }
    cursor += bits / 8;
    bitOffset = static_cast<int32_t>(bits % 8);
    return true;
}

bool CFileImageBitAnalyser::ReadBits(uint8_t& value, int32_t n)
{
    if (n < 1 || n > 8) {
        return false;
    }
    const int32_t k = bitOffset;
    if (!HasBytes((k + n + 7) / 8)) {
        return false;
    }
    // The shift pushes out the k bits already read, and the cast discards them.
    const auto current = static_cast<uint8_t>(cursor[0] << k);
    if (k + n <= 8) {
        value = static_cast<uint8_t>(current >> (8 - n));
        bitOffset = k + n;
        if (bitOffset == 8) {
            ++cursor;
            bitOffset = 0;
        }
        return true;
    }
    // The field crosses into the next byte. Reading 6 bits at offset 3 from B5 80 gives A8 | 04 =
    // AC, and shifting right by 2 yields 43, with offset 1 left in the second byte.
    const auto joined = static_cast<uint8_t>(current | (cursor[1] >> (8 - k)));
    value = static_cast<uint8_t>(joined >> (8 - n));
    ++cursor;
    bitOffset = k + n - 8;
    return true;
}

bool CFileImageBitAnalyser::ReadByte(uint8_t& value)
{
    // Off a byte boundary the value spans two bytes, so both must exist. The offset is the same
    // afterwards, since eight bits were taken.
    if (!HasBytes(bitOffset == 0 ? 1 : 2)) {
        return false;
    }
    if (bitOffset == 0) {
        value = cursor[0];
    } else {
        value = static_cast<uint8_t>((cursor[0] << bitOffset) | (cursor[1] >> (8 - bitOffset)));
    }
    ++cursor;
    return true;
}

bool CFileImageBitAnalyser::ReadBitBool(bool& flag)
{
    uint8_t bit = 0;
    if (!ReadBits(bit, 1)) {
        return false;
    }
    flag = bit != 0;
    return true;
}

bool CFileImageBitAnalyser::ReadInt(int32_t& value)
{
    uint8_t bytes[4];
    if (!ReadBytes(bytes, 4)) {
        return false;
    }
    value = static_cast<int32_t>(LoadLittleEndian32(bytes));
    return true;
}

bool CFileImageBitAnalyser::ReadIntUnchecked(int32_t& value)
{
    return ReadInt(value);
}

bool CFileImageBitAnalyser::ReadTag(std::string& text)
{
    char bytes[4];
    if (!ReadBytes(bytes, 4)) {
        return false;
    }
    text.assign(bytes, BoundedLength(bytes, 4));
    return true;
}

bool CFileImageBitAnalyser::ReadBytes(void* destination, int32_t n)
{
    if (n < 1) {
        return true;
    }
    // One more byte is needed when the run starts inside a byte. Checking the whole run here means
    // no ReadByte below can be refused, so a failure never leaves a partial copy. The 64-bit sum
    // cannot overflow for the largest n.
    if (destination == nullptr || !HasBytes(static_cast<int64_t>(n) + (bitOffset == 0 ? 0 : 1))) {
        return false;
    }
    auto* out = static_cast<uint8_t*>(destination);
    for (int32_t i = 0; i < n; ++i) {
        ReadByte(out[i]);
    }
    return true;
}

}  // namespace fileimage
