/*
 * Builds a small install medium inside an existing folder. WriteSampleMedium writes the settings,
 * a generated large file and a generated picture, then measures the data files and writes their
 * list last, because the list describes files that must already be on disk. Each write goes
 * through Put, which replaces an older file and reports a failure on stderr. The first failure
 * ends the run and leaves the files written so far in place.
 */
#include "setup/medium/medium_writer.h"

#include <cstdio>

#include "base/sjis_literal.h"
#include "platform/setup/host/rooted_folder.h"
#include "setup/common/install_file_list_writer.h"
#include "setup/common/setup_path.h"

namespace {

constexpr std::size_t kLargeSize = 3u << 20;
constexpr const char* kLargeFile = "Data\\Large.dat";

constexpr auto& kSettings =
    "// The sample game's install settings.\n"
    "#InstallerSetupFileVersion = 100\n"
    "#GameName = \"ハロー\"\n"_sj
    "#Registry = \"SOFTWARE\\VeyraRun\\HelloSample\"\n"
    "#MutexName = \"VeyraHelloSample\"\n"
    "#DefaultGameMakerName = \"VeyraRun\"\n"
    "#DefaultGameMakerProgramMenuName = \"VeyraRun\"\n"
    "#DefaultGameFolderName = \"Hello\"\n"
    "#GameExeFileName = \"VeyraRun.exe\"\n"
    "#UninstallerExeFileName = \"Uninstall.exe\"\n"
    "#Shortcut = \"VeyraRun.exe\", \"ハロー\"\n"_sj
    "#Shortcut = \"VeyraStart.ini\", \"ハローの設定\"\n"_sj
    "#DesktopShortcut = \"VeyraRun.exe\", \"ハロー\"\n"_sj;

bool Put(platform::RootedFolder& folder, const std::string& relative, const std::string& bytes)
{
    // The result is ignored because on a first run there is no older file to remove; only the
    // write decides success.
    folder.RemoveFile(relative);
    if (!folder.WriteWholeFile(relative, bytes)) {
        std::fprintf(stderr, "setup_medium: cannot write %s\n", relative.c_str());
        return false;
    }
    return true;
}

}  // namespace

std::vector<std::uint8_t> EncodeFoyerPicture(int width, int height)
{
    // Rounds a row up to a multiple of 4 bytes: a width of 5 gives 15 bytes, (15 + 3) / 4 * 4 =
    // 16, while 228 gives 684 and needs no padding.
    std::size_t rowSize = (static_cast<std::size_t>(width) * 3 + 3) / 4 * 4;
    // The pixels start at byte 54, after a 14-byte file header and a 40-byte info header. Filling
    // with zeros also sets the padding and the header fields not written below.
    std::vector<std::uint8_t> file(54 + rowSize * static_cast<std::size_t>(height), 0);
    // Stores the low byte first, as the BMP format requires, whatever the byte order of the
    // machine.
    auto put32 = [&](std::size_t at, std::uint32_t value) {
        for (int i = 0; i < 4; ++i) {
            file[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
        }
    };
    file[0] = 'B';
    file[1] = 'M';
    put32(2, static_cast<std::uint32_t>(file.size()));
    put32(10, 54);
    put32(14, 40);
    put32(18, static_cast<std::uint32_t>(width));
    put32(22, static_cast<std::uint32_t>(height));
    file[26] = 1;
    file[28] = 24;
    put32(34, static_cast<std::uint32_t>(file.size() - 54));
    // A diagonal blend from deep blue at the bottom to warm orange at the top.
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            std::uint8_t* pixel = file.data() + 54 + static_cast<std::size_t>(y) * rowSize + x * 3;
            // Runs from 0 at the first pixel to 255 at the opposite corner: for 228 by 247 the
            // divisor is 473 and the last pixel has x + y = 227 + 246 = 473. A 1 by 1 picture
            // would divide by zero, so the divisor is then 1.
            int t = (x + y) * 255 / (width + height - 2 > 0 ? width + height - 2 : 1);
            pixel[0] = static_cast<std::uint8_t>(160 - t * 120 / 255);
            pixel[1] = static_cast<std::uint8_t>(40 + t * 110 / 255);
            pixel[2] = static_cast<std::uint8_t>(30 + t * 210 / 255);
        }
    }
    return file;
}

bool WriteSampleMedium(const std::string& installSet, const std::vector<std::string>& dataFiles)
{
    platform::RootedFolder folder;
    if (!folder.Open(installSet)) {
        std::fprintf(stderr, "setup_medium: cannot open the medium's folder\n");
        return false;
    }
    std::string large(kLargeSize, '\0');
    for (std::size_t i = 0; i < large.size(); ++i) {
        // Keeps bits 13 to 20 of the product, so the bytes vary but come out the same on each run,
        // and the measured CRC stays the same too.
        large[i] = static_cast<char>((i * 2654435761u) >> 13);
    }
    if (!folder.Inspect("InstallData\\Data").folder && !folder.MakeFolder("InstallData\\Data")) {
        std::fprintf(stderr, "setup_medium: cannot make InstallData/Data\n");
        return false;
    }
    std::vector<std::uint8_t> picture = EncodeFoyerPicture(228, 247);
    if (!Put(folder, "Installer.ini", kSettings) ||
        !Put(folder, PathJoin("InstallData", kLargeFile), large) ||
        !Put(folder, "Foyer.bmp", std::string(picture.begin(), picture.end()))) {
        return false;
    }
    std::vector<std::string> paths = dataFiles;
    paths.push_back(kLargeFile);
    std::vector<InstallFileEntry> list;
    if (!MeasureInstallFiles(PathJoin(installSet, "InstallData"), paths, list)) {
        std::fprintf(stderr, "setup_medium: cannot read the files of InstallData\n");
        return false;
    }
    return Put(folder, "InstallFiles.ini", FormatInstallFileList(list));
}
