/*
 * Builds one archive entry in memory, and separately decides which suffix a file's entry name
 * gets. The head is written first with its packed size left at zero, and that field is filled once
 * the compressor has run. Both naming functions go through the matching test, so the suffix
 * follows from the test's answer.
 */
#include "qpapack/zlb_writer.h"

#include <cstring>

#include "base/path_text.h"
#include "base/zlib_compressor.h"

namespace qpapack {

namespace {

void PutU32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t value)
{
    // Lowest byte first: 0x1234 at offset 8 gives 34 12 00 00. The caller must have sized the
    // vector already.
    for (int i = 0; i < 4; ++i) {
        out[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

}  // namespace

std::vector<std::uint8_t> MakeZlbEntry(const std::uint8_t* data, std::size_t size)
{
    // The compressor takes a signed 32-bit length, so a larger size would turn negative in the
    // cast below.
    if (size > 0x7FFFFFFFu) {
        return {};
    }
    // Zero fill also supplies the version in bytes 4 to 7 and the packed size of an empty file.
    std::vector<std::uint8_t> entry(16, 0);
    std::memcpy(entry.data(), "ZLB\0", 4);
    PutU32(entry, 8, static_cast<std::uint32_t>(size));
    if (size == 0) {
        return entry;
    }
    common::CInterfacePtr<ICompressor> compressor = grendo::CreateZlibCompressor(0);
    common::CInterfacePtr<IMemory> packed = compressor
                                                ? compressor->Compress(data, static_cast<std::int32_t>(size))
                                                : common::CInterfacePtr<IMemory>();
    if (!packed || packed->GetSize() <= 0) {
        return {};
    }
    PutU32(entry, 12, static_cast<std::uint32_t>(packed->GetSize()));
    entry.insert(entry.end(), packed->GetData(), packed->GetData() + packed->GetSize());
    return entry;
}

bool IsStoredAsIs(const std::string& name)
{
    return common::GetExtension(name) == "qnt";
}

std::string MakeZlbEntryName(const std::string& name)
{
    return name + (IsStoredAsIs(name) ? ".qnt" : ".zlb");
}

bool IsStoredAsIs(const std::string& name, const std::uint8_t* data, std::size_t size)
{
    static constexpr std::uint8_t kQntMagic[4] = {'Q', 'N', 'T', 0};
    // The length test comes before the compare, so a 3-byte file is never read past its end.
    return IsStoredAsIs(name) || (data != nullptr && size >= sizeof kQntMagic &&
                                  std::memcmp(data, kQntMagic, sizeof kQntMagic) == 0);
}

std::string MakeZlbEntryName(const std::string& name, const std::uint8_t* data, std::size_t size)
{
    return name + (IsStoredAsIs(name, data, size) ? ".qnt" : ".zlb");
}

}  // namespace qpapack
