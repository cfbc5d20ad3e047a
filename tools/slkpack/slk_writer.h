// Writes "SLK" shader archives: a header, an index of 20-byte entries and the
// entries' data back to back in index order. The tests of the archive reader
// make their fixtures here, damaged ones included, so every field the reader
// checks can be set by hand.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace slkpack {

struct SSlkEntry {
    int32_t id = 0;
    // 0 stored as is, 1 a zlib stream; other values are written unchanged.
    uint32_t kind = 1;
    // The bytes as they go into the archive (already packed for kind 1).
    std::vector<uint8_t> stored;
    uint32_t unpackedSize = 0;
    // Written in place of the computed fields when set.
    std::optional<uint32_t> offset;
    std::optional<uint32_t> storedSize;
};

struct SSlkLayout {
    std::optional<int32_t> indexSize;
    std::optional<int32_t> count;
    uint32_t version = 2;
};

// An entry of the text, packed with zlib (kind 1) or stored (kind 0). False
// when the text is empty or compression fails.
bool MakeEntry(int32_t id, const std::vector<uint8_t>& text, uint32_t kind, SSlkEntry& entry);
bool MakeEntry(int32_t id, const std::string& text, uint32_t kind, SSlkEntry& entry);

// The whole archive.
std::vector<uint8_t> WriteArchive(const std::vector<SSlkEntry>& entries, const SSlkLayout& layout = {});

// Packs the files, each under its id, into the archive at the host path.
bool PackFiles(const std::vector<std::pair<int32_t, std::string>>& files, const std::string& archive,
               uint32_t kind, std::string& error);

}  // namespace slkpack
