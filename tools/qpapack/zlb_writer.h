// ZLB entries of the 3-D archive: a 16-byte head ("ZLB\0", version 0, unpacked
// size, packed size) and the zlib stream of the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qpapack {

// The whole entry; an empty file gives a head with packed size 0. Empty on a
// file too large for the head's 32-bit sizes.
std::vector<std::uint8_t> MakeZlbEntry(const std::uint8_t* data, std::size_t size);

// The name the 3-D engine asks the archive for: a picture (".qnt") keeps its
// bytes and gets ".qnt" appended, any other file is packed and gets ".zlb", so
// that the archive's name key (which drops the last extension) is the file's
// own path either way.
bool IsStoredAsIs(const std::string& name);
std::string MakeZlbEntryName(const std::string& name);
// The same for a file whose bytes are known: a QNT picture under another name
// ("spark.png", as billboards and particles ask for their pictures) is a
// picture too, kept as it is under its own path.
bool IsStoredAsIs(const std::string& name, const std::uint8_t* data, std::size_t size);
std::string MakeZlbEntryName(const std::string& name, const std::uint8_t* data, std::size_t size);

}  // namespace qpapack
