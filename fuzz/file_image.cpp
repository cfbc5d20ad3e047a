// Drives the byte and bit readers with a script taken from the input itself:
// each step's operation and length come from the data, the rest is read.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/file_image.h"
#include "base/id_manager.h"
#include "base/zlib_compressor.h"

// The first byte gives the script length, the script bytes follow it, and the rest is the body.
// The byte reader and the bit reader are separate objects over that one body, so a step for one
// does not move the other. Results of the reads are ignored, which lets the script go on after a
// failed read.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2) {
        return 0;
    }
    // The remainder keeps the script at 0 to 31 steps. A first byte of 0x25 is 37, so the script
    // has 5 steps and the body starts at data[6].
    const std::size_t scriptSize = data[0] % 32;
    // This must come before bodySize is computed, as the unsigned subtraction there would wrap.
    // Equality passes and gives an empty body.
    if (size < 1 + scriptSize) {
        return 0;
    }
    const std::uint8_t* script = data + 1;
    const std::uint8_t* body = script + scriptSize;
    const std::size_t bodySize = size - 1 - scriptSize;

    fileimage::CFileImageAnalyser bytes(body, bodySize);
    fileimage::CFileImageBitAnalyser bits(body, bodySize);
    std::string text;
    std::vector<int32_t> array;
    // The lengths used with this buffer come from four bits, so they are at most 15.
    std::uint8_t buffer[64];
    for (std::size_t i = 0; i < scriptSize; ++i) {
        // The high four bits are the length and the low four the operation: 0x52 reads a fixed
        // string with n = 5.
        const int32_t n = script[i] >> 4;
        int32_t value = 0;
        std::uint8_t byte = 0;
        bool flag = false;
        switch (script[i] & 15) {
            case 0:
                bytes.ReadInt(value);
                break;
            case 1:
                bytes.ReadString(text);
                break;
            case 2:
                bytes.ReadFixedString(text, n);
                break;
            case 3:
                bytes.ReadRotatedString(text, n);
                break;
            case 4:
                bytes.ReadBytes(buffer, n);
                break;
            case 5:
                array.resize(static_cast<std::size_t>(n));
                bytes.ReadIntArray(array);
                break;
            case 6:
                // The subtraction gives -2 to 13, so steps of zero and backwards are asked for
                // too.
                bytes.Skip(n - 2);
                break;
            case 7:
                bytes.ReadIntUnchecked();
                break;
            case 8:
                bits.ReadBits(byte, n);
                break;
            case 9:
                bits.ReadByte(byte);
                break;
            case 10:
                bits.ReadBitBool(flag);
                break;
            case 11:
                bits.ReadInt(value);
                break;
            case 12:
                bits.ReadTag(text);
                break;
            case 13:
                bits.ReadBytes(buffer, n);
                break;
            default:
                // Operations 14 and 15 both land here, with counts from -1 to 44, which need not
                // be whole bytes.
                bits.SkipBits(n * 3 - 1);
                break;
        }
    }

    // A fresh reader, because the script has already moved the first one; Load starts at the
    // beginning of the body.
    fileimage::CFileImageAnalyser saved(body, bodySize);
    common::CIDManager ids(0, 64);
    if (ids.Load(40, saved)) {
        ids.Allocate();
    }

    // The added 16 bytes keep the output from being empty when the body is. A 10-byte body gets 56
    // bytes, so a stream that expands further meets the end of the output.
    std::vector<std::uint8_t> out(bodySize * 4 + 16);
    grendo::CreateZlibDecompressor()->Decompress(out.data(), static_cast<int32_t>(out.size()), body,
                                                 static_cast<int32_t>(bodySize));
    return 0;
}
