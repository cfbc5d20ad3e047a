/*
 * Builds a shader archive in memory and, for files on disk, writes it out in one go. Texts first
 * become entries that already hold their final bytes, so the index can be computed from the stored
 * sizes before any data is appended. Values set by hand in an entry or the layout replace only the
 * written field, not the computation behind it.
 */
#include "slkpack/slk_writer.h"

#include <cstdio>
#include <fstream>
#include <iterator>

#include "base/zlib_compressor.h"
#include "hostfile/host_file.h"

namespace slkpack {

namespace {

void PutWord(std::vector<uint8_t>& bytes, uint32_t value)
{
    for (int i = 0; i < 4; ++i) {
        bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
    }
}

}  // namespace

bool MakeEntry(int32_t id, const std::vector<uint8_t>& text, uint32_t kind, SSlkEntry& entry)
{
    // The upper bound is the largest length the compressor's signed 32-bit parameter can take.
    if (text.empty() || text.size() > 0x7FFFFFFF) {
        return false;
    }
    // Clears a reused entry, including an offset or stored size set by hand earlier.
    entry = SSlkEntry{};
    entry.id = id;
    entry.kind = kind;
    entry.unpackedSize = static_cast<uint32_t>(text.size());
    // Any kind but 1 keeps the text unpacked, so both sizes come out equal.
    if (kind != 1) {
        entry.stored = text;
        return true;
    }
    auto compressor = grendo::CreateZlibCompressor(static_cast<int32_t>(grendo::ECompressorKind::Smallest));
    auto packed = compressor ? compressor->Compress(text.data(), static_cast<int32_t>(text.size()))
                             : common::CInterfacePtr<IMemory>();
    if (!packed || packed->GetSize() <= 0) {
        return false;
    }
    entry.stored.assign(packed->GetData(), packed->GetData() + packed->GetSize());
    return true;
}

bool MakeEntry(int32_t id, const std::string& text, uint32_t kind, SSlkEntry& entry)
{
    return MakeEntry(id, std::vector<uint8_t>(text.begin(), text.end()), kind, entry);
}

std::vector<uint8_t> WriteArchive(const std::vector<SSlkEntry>& entries, const SSlkLayout& layout)
{
    const auto count = static_cast<uint32_t>(entries.size());
    // The index size covers the count word as well as the 20-byte entries.
    const uint32_t indexSize = 4 + 20 * count;
    std::vector<uint8_t> image = {'S', 'L', 'K', 0};
    PutWord(image, layout.version);
    PutWord(image, static_cast<uint32_t>(layout.indexSize.value_or(static_cast<int32_t>(indexSize))));
    PutWord(image, static_cast<uint32_t>(layout.count.value_or(static_cast<int32_t>(count))));
    // Tag, version and index size take the first 12 bytes. Two entries give an index of 44, so
    // data starts at 56; if the first holds 100 bytes, the second starts at 156.
    uint32_t offset = 12 + indexSize;
    for (const SSlkEntry& entry : entries) {
        const auto size = static_cast<uint32_t>(entry.stored.size());
        PutWord(image, entry.kind);
        PutWord(image, entry.offset.value_or(offset));
        PutWord(image, entry.storedSize.value_or(size));
        PutWord(image, entry.unpackedSize);
        PutWord(image, static_cast<uint32_t>(entry.id));
        // Advances by the real size even when another was written, so later offsets still match
        // the data.
        offset += size;
    }
    for (const SSlkEntry& entry : entries) {
        image.insert(image.end(), entry.stored.begin(), entry.stored.end());
    }
    return image;
}

bool PackFiles(const std::vector<std::pair<int32_t, std::string>>& files, const std::string& archive,
               uint32_t kind, std::string& error)
{
    std::vector<SSlkEntry> entries;
    for (const auto& [id, path] : files) {
        std::ifstream in(path, std::ios::binary);
        if (!in) {
            error = "cannot read " + path;
            return false;
        }
        // Read as binary, so line ends reach the archive unchanged.
        const std::vector<uint8_t> text((std::istreambuf_iterator<char>(in)),
                                        std::istreambuf_iterator<char>());
        SSlkEntry entry;
        if (!MakeEntry(id, text, kind, entry)) {
            error = "cannot pack " + path + " (empty or too large)";
            return false;
        }
        entries.push_back(std::move(entry));
    }
    // Reached only when every file was read and packed, so a bad input leaves the target
    // untouched.
    const std::vector<uint8_t> image = WriteArchive(entries);
    // Written beside the target, synced and renamed, so a failed pack leaves no half archive.
    if (!hostfile::WriteHostFile(archive, image.data(), image.size())) {
        error = "cannot write " + archive;
        return false;
    }
    return true;
}

}  // namespace slkpack
