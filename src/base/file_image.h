// The little-endian binary stream under every binary file format and save file,
// with its bit-granular form (most significant bit first).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace fileimage {

// Appends values to a growing image; nothing here can fail short of memory.
// A float goes as the bit pattern (WriteFloat), a bool as one byte 1 or 0, a
// string as its bytes and a 0 byte.
class CFileImageMaker {
public:
    virtual ~CFileImageMaker() = default;

    void WriteChar(int8_t value);
    void WriteBool(bool flag);
    void WriteShort(int32_t value);
    void WriteInt(int32_t value);
    void WriteFloat(float value);
    // Without a terminator.
    void WriteText(std::string_view text);
    // With a 0 byte after the text.
    void WriteString(std::string_view text);
    // Nothing when data is null or n is below 1.
    void WriteBytes(const void* data, int32_t n);
    // The scrambled form that CFileImageAnalyser::ReadRotatedString turns back;
    // the reader is given text.size() as its length.
    void WriteRotatedString(std::string_view text);

    std::vector<uint8_t> bytes;
};

// Reads values back from memory it does not own. Every read checks the bytes
// left first; a refused read answers false and moves neither the cursor nor its
// output.
class CFileImageAnalyser {
public:
    CFileImageAnalyser() = default;
    CFileImageAnalyser(const void* data, size_t size) { Set(data, size); }
    explicit CFileImageAnalyser(const std::vector<uint8_t>& data) { Set(data.data(), data.size()); }
    virtual ~CFileImageAnalyser() = default;

    void Set(const void* data, size_t size);
    // The fields are open to callers; a cursor moved past the end leaves nothing to read.
    size_t GetRemaining() const { return cursor < end ? static_cast<size_t>(end - cursor) : 0; }

    bool Skip(int32_t n);
    bool ReadChar(char& value);
    bool ReadChar(uint8_t& value);
    // Only the byte 1 reads as true.
    bool ReadBool(bool& flag);
    bool ReadInt(int32_t& value);
    bool ReadUInt(uint32_t& value);
    bool ReadFloat(float& value);
    // n bytes; the text is those before the first 0 byte among them.
    bool ReadFixedString(std::string& text, int32_t n);
    // Up to and past the next 0 byte; false when none comes before the end.
    bool ReadString(std::string& text);
    // n scrambled bytes, appended to text.
    bool ReadRotatedString(std::string& text, int32_t n);
    bool ReadBytes(void* destination, int32_t n);
    // As many values as the vector already holds, or nothing at all.
    bool ReadIntArray(std::vector<int32_t>& values);
    // For callers that checked the length first. Still bounded: 0, and no move,
    // when fewer than 4 bytes remain.
    int32_t ReadIntUnchecked();

    const uint8_t* cursor = nullptr;
    const uint8_t* end = nullptr;
};

// Appends bit fields, most significant bit first; the last byte is padded with 0 bits.
class CFileImageBitMaker {
public:
    virtual ~CFileImageBitMaker() = default;

    // The low n bits of value, 1 <= n <= 8; nothing for other n.
    void WriteBits(uint8_t value, int32_t n);
    void WriteByte(uint8_t value);
    void WriteBitBool(bool flag);
    // Little-endian bytes, each through WriteByte.
    void WriteShort(int32_t value);
    void WriteInt(int32_t value);

    std::vector<uint8_t> bytes;
    // Bits used in the last byte; 0 when it is complete.
    int32_t bitCount = 0;
};

// Reads bit fields, most significant bit first. A read is allowed only when
// every byte it touches, a partly used last one included, lies before the end;
// a refused read answers false and moves nothing.
class CFileImageBitAnalyser {
public:
    CFileImageBitAnalyser() = default;
    CFileImageBitAnalyser(const void* data, size_t size) { Set(data, size); }
    explicit CFileImageBitAnalyser(const std::vector<uint8_t>& data) { Set(data.data(), data.size()); }
    virtual ~CFileImageBitAnalyser() = default;

    void Set(const void* data, size_t size);

    bool SkipBits(int32_t n);
    // n bits into the low bits of value, 1 <= n <= 8.
    bool ReadBits(uint8_t& value, int32_t n);
    bool ReadByte(uint8_t& value);
    bool ReadBitBool(bool& flag);
    // Four bytes, least significant first.
    bool ReadInt(int32_t& value);
    bool ReadIntUnchecked(int32_t& value);
    // Four bytes; the text is those before the first 0 byte.
    bool ReadTag(std::string& text);
    // n bytes; n below 1 copies nothing and answers true.
    bool ReadBytes(void* destination, int32_t n);

    // Bits left to read before the end; lets a reader refuse a count that cannot
    // fit before reserving anything for it.
    uint64_t GetRemainingBits() const
    {
        if (cursor == nullptr || end <= cursor) {
            return 0;
        }
        return static_cast<uint64_t>(end - cursor) * 8 - static_cast<uint64_t>(bitOffset);
    }

    const uint8_t* cursor = nullptr;
    const uint8_t* end = nullptr;
    // Bits of the byte at the cursor already read, 0 to 7.
    int32_t bitOffset = 0;

private:
    bool HasBytes(int64_t n) const { return n <= end - cursor; }
};

}  // namespace fileimage
