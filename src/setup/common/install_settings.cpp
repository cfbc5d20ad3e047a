/*
 * Parses the two text files of an install medium into structures, token by token through
 * IniTokenReader. Both parsers loop on ReadKey, which takes the "#" and the key, and then read the
 * value in the form that key requires. Strings that become names or paths are checked as they are
 * read, and the first bad token or value ends the parse with false. The Read functions load the
 * file and hand its bytes to the matching Parse function.
 */
#include "setup/common/install_settings.h"

#include "platform/setup/host/setup_host.h"
#include "setup/common/ini_token_reader.h"
#include "setup/common/setup_path.h"

namespace {

bool IsOptionalName(const std::string& name)
{
    return name.empty() || IsSafeName(name);
}

bool IsOptionalPath(const std::string& path)
{
    return path.empty() || IsSafeRelativePath(path);
}

// The key of the store below the machine's root; one trailing separator is allowed.
bool IsRegistryKey(const std::string& key)
{
    // IsSafeRelativePath refuses an empty last component, so one trailing separator is taken off
    // first: "A\B\" passes, while "A\B\\" still fails.
    return key.empty() || IsSafeRelativePath(PathRemoveSeparator(key));
}

// Reads the "#" that starts every entry and the key after it; false at the end.
bool ReadKey(IniTokenReader& reader, std::string& key, bool& failed)
{
    std::string text;
    IniTokenType type;
    failed = false;
    if (!reader.NextToken(text, type)) {
        // The loops stop on false in either case. This flag lets them tell a clean end from a
        // broken token after the loop.
        failed = type != TokenEnd;
        return false;
    }
    if (text != "#" || !reader.ReadIdentifier(key)) {
        failed = true;
        return false;
    }
    return true;
}

}  // namespace

bool ReadWholeFile(const std::string& path, std::vector<std::uint8_t>& data)
{
    return platform::ReadSetupFile(path, data, kMaxSettingsFileSize);
}

bool ParseInstallSettings(InstallSettings& settings, std::vector<std::uint8_t> data)
{
    // ReadWholeFile succeeds on an empty file, so emptiness has to be refused here.
    if (data.empty()) {
        return false;
    }
    IniTokenReader reader(std::move(data));
    std::string key;
    bool failed = false;
    while (ReadKey(reader, key, failed)) {
        if (!reader.Accept("=")) {
            return false;
        }
        std::int32_t number = 0;
        std::string value;
        // The number must be there and be an integer, but its value is neither compared nor kept.
        if (key == "InstallerSetupFileVersion") {
            if (!reader.ReadInteger(number)) {
                return false;
            }
            continue;
        }
        // These keys may repeat, and each line appends one entry. Unlike the single values below,
        // neither the target nor the name may be empty.
        if (key == "Shortcut" || key == "DesktopShortcut") {
            ShortcutEntry entry;
            if (!reader.ReadString(entry.target) || !reader.Accept(",") || !reader.ReadString(entry.name) ||
                !IsSafeRelativePath(entry.target) || !IsSafeName(entry.name)) {
                return false;
            }
            (key == "Shortcut" ? settings.menuShortcuts : settings.desktopShortcuts).push_back(entry);
            continue;
        }
        // The branches below only choose where the string goes and which check it must pass. The
        // read and the check then happen in one place for all of them.
        std::string* field = nullptr;
        bool (*check)(const std::string&) = IsOptionalName;
        if (key == "GameName") {
            field = &settings.gameName;
        } else if (key == "Registry") {
            field = &settings.registryKey;
            check = IsRegistryKey;
        } else if (key == "MutexName") {
            // The value goes to a scratch string, so the line is accepted with any text and then
            // dropped.
            field = &value;
            check = [](const std::string&) { return true; };
        } else if (key == "DefaultGameMakerName") {
            field = &settings.makerName;
        } else if (key == "DefaultGameMakerProgramMenuName") {
            field = &settings.makerMenuName;
        } else if (key == "DefaultGameFolderName") {
            field = &settings.gameFolderName;
        } else if (key == "GameExeFileName") {
            field = &settings.gameProgram;
            check = IsOptionalPath;
        } else if (key == "UninstallerExeFileName") {
            field = &settings.uninstallerProgram;
            check = IsOptionalPath;
        } else {
            // An unknown key fails the whole file, so a new key needs a branch here before a
            // medium can use it.
            return false;
        }
        // The value is stored before it is checked, and earlier lines are already in place. After
        // a false result the settings may be partly filled and must not be used.
        if (!reader.ReadString(*field) || !check(*field)) {
            return false;
        }
    }
    return !failed;
}

bool ReadInstallSettings(InstallSettings& settings, const std::string& path)
{
    std::vector<std::uint8_t> data;
    // The left side of && runs first, so the data is filled before it is moved into the parser.
    return ReadWholeFile(path, data) && ParseInstallSettings(settings, std::move(data));
}

bool ParseInstallFileList(std::vector<InstallFileEntry>& list, std::vector<std::uint8_t> data)
{
    if (data.empty()) {
        return false;
    }
    IniTokenReader reader(std::move(data));
    std::string key;
    bool failed = false;
    while (ReadKey(reader, key, failed)) {
        if (key == "InstallerSetupFileVersion") {
            std::int32_t number = 0;
            if (!reader.Accept("=") || !reader.ReadInteger(number)) {
                return false;
            }
            continue;
        }
        // The list opens with a brace and takes no "=", unlike the version line.
        if (key != "InstallFileList" || !reader.Accept("{")) {
            return false;
        }
        // An empty list is valid. Without this test the loop below would demand at least one
        // entry.
        if (reader.Accept("}")) {
            continue;
        }
        // Nothing separates entries but the next path, as in: "a.dat", 5, 0x0000001f. The closing
        // brace is tried after each complete entry, so a list that ends without it fails on the
        // next ReadString.
        do {
            InstallFileEntry entry;
            if (!reader.ReadString(entry.path) || !IsSafeRelativePath(entry.path) || !reader.Accept(",") ||
                !reader.ReadSize(entry.size) || !reader.Accept(",") || !reader.ReadHexadecimal(entry.crc)) {
                return false;
            }
            list.push_back(entry);
        } while (!reader.Accept("}"));
    }
    return !failed;
}

bool ReadInstallFileList(std::vector<InstallFileEntry>& list, const std::string& path)
{
    std::vector<std::uint8_t> data;
    return ReadWholeFile(path, data) && ParseInstallFileList(list, std::move(data));
}
