// The sample install medium made by the build: installed headless into a
// temporary HOME by its own Installer, then removed by the uninstaller it left.
#include <gtest/gtest.h>

#include "platform/process_spawn.h"
#include "platform/registry_store.h"
#include "setup/setup_sandbox.h"

namespace {

using setuptest::Sandbox;
namespace fs = std::filesystem;

// Whether an ELF file has a section of that name (false for anything unreadable).
bool HasSection(const fs::path& path, const std::string& wanted)
{
    // An unreadable file comes back as an empty string, so the size check below turns it into
    // false and nothing throws.
    const std::string file = Sandbox::Read(path);
    // Puts together a little-endian number of up to 8 bytes, the lowest byte first: the bytes 34
    // 12 read as 0x1234. Bytes past the end of the file count as zero, so an offset that points
    // outside gives a small or zero value and no read out of range.
    auto read = [&file](std::size_t at, std::size_t size) -> std::uint64_t {
        std::uint64_t value = 0;
        for (std::size_t i = 0; i < size && at + i < file.size(); ++i) {
            value |= static_cast<std::uint64_t>(static_cast<std::uint8_t>(file[at + i])) << (8 * i);
        }
        return value;
    };
    // A 64-bit ELF header takes 64 bytes, and class byte 2 marks the 64-bit layout that the
    // offsets below belong to; a 32-bit file gives false. The magic is written as two literals
    // because the E of "ELF" would otherwise be taken into the hex escape.
    if (file.size() < 64 ||
        file.compare(0, 4,
                     "\x7F"
                     "ELF") != 0 ||
        file[4] != 2) {
        return false;
    }
    // The header's fields for the section table: its file offset, the size of one entry, the
    // number of entries and the index of the section holding the names.
    const std::uint64_t table = read(0x28, 8);
    const std::uint64_t entrySize = read(0x3A, 2);
    const std::uint64_t count = read(0x3C, 2);
    const std::uint64_t namesIndex = read(0x3E, 2);
    // A file without sections has count 0, so any names index fails here too.
    if (entrySize < 64 || namesIndex >= count || table + count * entrySize > file.size()) {
        return false;
    }
    // Offset 0x18 of a section's entry holds where its contents start in the file; for this entry
    // that is the start of the name strings.
    const std::uint64_t names = read(table + namesIndex * entrySize + 0x18, 8);
    for (std::uint64_t i = 0; i < count; ++i) {
        // An entry begins with a 4-byte offset into the name strings.
        const std::uint64_t name = names + read(table + i * entrySize, 4);
        // Comparing one character more than the name takes in its closing NUL, so a longer name
        // that merely starts with the wanted one does not match. The bound comes first because
        // compare throws when its start lies beyond the string.
        if (name < file.size() &&
            file.compare(name, wanted.size() + 1, wanted.c_str(), wanted.size() + 1) == 0) {
            return true;
        }
    }
    return false;
}

TEST(SampleMediumTest, InstallsAndUninstallsLeavingNothing)
{
    // The sandbox has to exist before any program is started, as its constructor points HOME and
    // the registry root into the temporary tree.
    Sandbox sandbox;
    const fs::path medium = VEYRA_SETUP_MEDIUM_DIR;
    const fs::path data = medium / "InstallSet" / "InstallData";
    fs::current_path(medium / "InstallSet");
    std::string output;
    int exitCode = -1;
    ASSERT_TRUE(platform::RunProgramCaptured({(medium / "InstallSet" / "Installer").string(), "--headless",
                                              "--respond", (medium / "install.txt").string()},
                                             output, exitCode));
    ASSERT_EQ(exitCode, 0);

    const fs::path folder = sandbox.Data() / "VeyraRun" / "Hello";
    for (const char* file : {"VeyraStart.ini", "code.qcf", "Data/Large.dat"}) {
        EXPECT_EQ(Sandbox::Read(folder / file), Sandbox::Read(data / file)) << file;
    }
    // 3u << 20 is 3145728 bytes. file_size throws for a missing path, so these lines also prove
    // that the files were installed.
    EXPECT_EQ(fs::file_size(folder / "Data" / "Large.dat"), 3u << 20);
    EXPECT_EQ(fs::file_size(folder / "VeyraRun"), fs::file_size(data / "VeyraRun"));
    EXPECT_TRUE(fs::exists(folder / "Uninstall"));
    // The medium and the install carry the programs without their debug information.
    EXPECT_TRUE(HasSection(VEYRA_SETUP_BIN_DIR "/VeyraRun", ".debug_info"));
    for (const fs::path& program : {folder / "VeyraRun", folder / "Uninstall",
                                    medium / "InstallSet" / "Foyer", medium / "InstallSet" / "Sweeper"}) {
        // HasSection also answers false for a file it can't parse, so finding ".text" first is
        // what gives the missing ".debug_info" its meaning.
        EXPECT_TRUE(HasSection(program, ".text")) << program;
        EXPECT_FALSE(HasSection(program, ".debug_info")) << program;
    }
    // The game's name is Shift_JIS on the medium and UTF-8 on disk.
    EXPECT_TRUE(fs::exists(sandbox.Menu() / "VeyraRun" / "\xE3\x83\x8F\xE3\x83\xAD\xE3\x83\xBC" /
                           "\xE3\x83\x8F\xE3\x83\xAD\xE3\x83\xBC.desktop"));
    EXPECT_TRUE(platform::RegistryStore().KeyExists("HKEY_LOCAL_MACHINE\\SOFTWARE\\VeyraRun\\HelloSample"));

    // The uninstaller is started from outside both the medium and the folder it has to remove.
    fs::current_path(sandbox.Root());
    ASSERT_TRUE(platform::RunProgramCaptured(
        {(folder / "Uninstall").string(), "--headless", "--respond", (medium / "uninstall.txt").string()},
        output, exitCode));
    EXPECT_EQ(exitCode, 0);
    // Empty folders may stay behind in the HOME but no file may; the two VeyraRun folders are
    // checked by name below because this loop would let them pass.
    for (const auto& entry : fs::recursive_directory_iterator(sandbox.Home())) {
        EXPECT_TRUE(entry.is_directory()) << entry.path();
    }
    EXPECT_FALSE(fs::exists(sandbox.Data() / "VeyraRun"));
    EXPECT_FALSE(fs::exists(sandbox.Menu() / "VeyraRun"));
    EXPECT_FALSE(platform::RegistryStore().KeyExists("HKEY_LOCAL_MACHINE"));
}

// Foyer finds the medium it lies on whether it is started from the medium's
// root, from its own "InstallSet" folder or from elsewhere.
TEST(SampleMediumTest, FoyerFindsItsMediumFromWhereItLies)
{
    Sandbox sandbox;
    const fs::path medium = VEYRA_SETUP_MEDIUM_DIR;
    Sandbox::Write(sandbox.Root() / "quit.txt", "press 1005\n");
    for (const fs::path& start : {medium, medium / "InstallSet", sandbox.Root()}) {
        fs::current_path(start);
        std::string output;
        int exitCode = -1;
        // The shell takes Foyer's path as $0 and the remaining arguments as "$@". It joins stderr
        // to the captured output, and exec puts Foyer in the shell's place, so the exit code is
        // Foyer's own.
        ASSERT_TRUE(platform::RunProgramCaptured(
            {"/bin/sh", "-c", "exec \"$0\" \"$@\" 2>&1", (medium / "InstallSet" / "Foyer").string(),
             "--headless", "--respond", (sandbox.Root() / "quit.txt").string()},
            output, exitCode));
        EXPECT_EQ(exitCode, 0) << start << "\n" << output;
        // A mention of the settings file in the output is taken as a sign that Foyer looked for
        // its medium in the wrong place.
        EXPECT_EQ(output.find("Installer.ini"), std::string::npos) << start << "\n" << output;
    }
}

}  // namespace
