// Writes the seed corpus of the shader archive fuzz target with the packer's
// writer: packed and stored entries, a duplicate id, an empty and a negative
// count, and entries whose offsets and sizes point outside the archive.
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "slkpack/slk_writer.h"

namespace {

slkpack::SSlkEntry Entry(int32_t id, uint32_t kind)
{
    std::string text = "#version 330 core\nvoid main() { /* " + std::to_string(id) + " */ }\n";
    slkpack::SSlkEntry entry;
    slkpack::MakeEntry(id, text, kind, entry);
    return entry;
}

void Write(const std::string& folder, const std::string& name, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(folder + "/" + name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fputs("usage: fuzz_shader_archive_seeds FOLDER\n", stderr);
        return 2;
    }
    const std::string folder = argv[1];
    std::vector<slkpack::SSlkEntry> set;
    for (int32_t id = 0; id < 33; ++id) {
        set.push_back(Entry(id, 1));
    }
    Write(folder, "transformed_set.slk", slkpack::WriteArchive(set));
    Write(folder, "mixed_kinds.slk",
          slkpack::WriteArchive({Entry(0, 0), Entry(1, 1), Entry(1, 0), Entry(512, 1)}));
    Write(folder, "empty_count.slk", slkpack::WriteArchive({}, {}));
    Write(folder, "negative_count.slk", slkpack::WriteArchive({Entry(2, 1)}, slkpack::SSlkLayout{{}, -1}));
    slkpack::SSlkEntry outside = Entry(3, 0);
    outside.offset = 0xFFFFFFF0u;
    outside.storedSize = 0x20;
    slkpack::SSlkEntry huge = Entry(4, 1);
    huge.unpackedSize = 0xFFFFFFFFu;
    Write(folder, "outside.slk", slkpack::WriteArchive({outside, huge, Entry(5, 2)}));
    return 0;
}
