/*
 * Packs a store's body into a signed, compressed image and unpacks it again. The reader checks the
 * header, then the sizes, and only then allocates and inflates. Both functions build their result
 * in a local and move it out at the end, so the caller's vector changes only on success.
 */
#include "vmlib/savedata/zlib_store_file.h"

#include "base/file_image.h"
#include "base/zlib_compressor.h"

namespace savedata {

bool PackStoreFile(const std::string& signature, const std::vector<std::uint8_t>& body,
                   std::vector<std::uint8_t>& file)
{
    // The limit also keeps the casts to 32-bit sizes below in range, as 64 MiB is far under 2^31.
    if (body.size() > kMaxStoreBodySize) {
        return false;
    }
    auto compressor =
        grendo::CreateZlibCompressor(static_cast<std::int32_t>(grendo::ECompressorKind::Smallest));
    if (!compressor) {
        return false;
    }
    auto packed = compressor->Compress(body.data(), static_cast<std::int32_t>(body.size()));
    if (!packed || packed->GetSize() <= 0) {
        return false;
    }
    fileimage::CFileImageMaker maker;
    maker.WriteString(signature);
    // The reader takes this as the format version and refuses any value but 0.
    maker.WriteInt(0);
    maker.WriteInt(static_cast<std::int32_t>(body.size()));
    maker.WriteInt(packed->GetSize());
    maker.WriteBytes(packed->GetData(), packed->GetSize());
    file = std::move(maker.bytes);
    return true;
}

EStoreFile UnpackStoreFile(const std::string& signature, const std::vector<std::uint8_t>& file,
                           std::vector<std::uint8_t>& body)
{
    fileimage::CFileImageAnalyser reader(file);
    std::string found;
    std::int32_t version = -1;
    std::uint32_t unpacked = 0;
    std::uint32_t packed = 0;
    if (!reader.ReadString(found) || found != signature || !reader.ReadInt(version) || version != 0 ||
        !reader.ReadUInt(unpacked) || !reader.ReadUInt(packed)) {
        return EStoreFile::Refused;
    }
    // A body of no bytes is written with an unpacked size of 0, so it comes back as Empty and not
    // as Body.
    if (unpacked == 0 || packed == 0) {
        return EStoreFile::Empty;
    }
    // Bounding the packed size by the bytes left keeps the decompressor from reading past the end
    // of the file.
    if (packed > reader.GetRemaining() || unpacked > kMaxStoreBodySize ||
        !grendo::CanInflateTo(unpacked, packed)) {
        return EStoreFile::Refused;
    }
    auto decompressor = grendo::CreateZlibDecompressor();
    std::vector<std::uint8_t> out(unpacked);
    if (!decompressor || !decompressor->Decompress(out.data(), static_cast<std::int32_t>(unpacked),
                                                   reader.cursor, static_cast<std::int32_t>(packed))) {
        return EStoreFile::Refused;
    }
    body = std::move(out);
    return EStoreFile::Body;
}

}  // namespace savedata
