/*
 * Builds the file list that ParseInstallFileList reads back. MeasureInstallFiles streams each
 * listed file through UpdateCrc32 and appends its size and checksum, and FormatInstallFileList
 * turns those entries into text. The two share only the entry list, whose order is kept.
 */
#include "setup/common/install_file_list_writer.h"

#include <array>
#include <cstdio>

#include "platform/setup/host/rooted_folder.h"
#include "setup/common/setup_path.h"

namespace {

std::array<std::uint32_t, 256> MakeCrcTable()
{
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t c = i;
        for (int k = 0; k < 8; ++k) {
            c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        }
        table[i] = c;
    }
    return table;
}

}  // namespace

std::uint32_t UpdateCrc32(std::uint32_t crc, const std::uint8_t* data, std::size_t size)
{
    // The table is built once, on the first call, and shared by later calls.
    static const std::array<std::uint32_t, 256> table = MakeCrcTable();
    for (std::size_t i = 0; i < size; ++i) {
        crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    }
    return crc;
}

bool MeasureInstallFiles(const std::string& sourceFolder, const std::vector<std::string>& paths,
                         std::vector<InstallFileEntry>& list)
{
    // One 1 MiB buffer serves each file in turn, so memory use does not grow with file size.
    std::vector<std::uint8_t> buffer(1u << 20);
    for (const std::string& path : paths) {
        platform::SetupSourceFile file;
        if (!IsSafeRelativePath(path) || !file.Open(PathJoin(sourceFolder, path))) {
            return false;
        }
        std::uint32_t crc = 0xFFFFFFFFu;
        std::uint64_t total = 0;
        for (;;) {
            std::size_t got = 0;
            if (!file.Read(buffer.data(), buffer.size(), got)) {
                return false;
            }
            // A successful read of zero bytes marks the end of the file.
            if (got == 0) {
                break;
            }
            crc = UpdateCrc32(crc, buffer.data(), got);
            total += got;
        }
        // The inversion completes the CRC. An empty file gives ~0xFFFFFFFF = 0, the value that
        // InstallFileEntry treats as not checked.
        list.push_back({path, total, ~crc});
    }
    return true;
}

std::string FormatInstallFileList(const std::vector<InstallFileEntry>& list)
{
    std::string text = "#InstallerSetupFileVersion = 100\n#InstallFileList {\n";
    for (const InstallFileEntry& entry : list) {
        char line[64];
        // The path stays outside the fixed buffer, so its length does not matter. The rest needs
        // at most 3 + 20 + 4 + 8 + 1 = 36 characters and the final null.
        std::snprintf(line, sizeof(line), "\", %llu, 0x%08x\n", static_cast<unsigned long long>(entry.size),
                      entry.crc);
        text += "    \"" + entry.path + line;
    }
    return text + "}\n";
}
