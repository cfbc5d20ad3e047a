#include "setup/installer/install_registration.h"

#include <algorithm>
#include <cstdio>

#include "base/sjis_literal.h"
#include "platform/codepage.h"
#include "platform/registry_store.h"
#include "platform/setup/host/rooted_folder.h"
#include "platform/setup/host/setup_host.h"
#include "setup/common/setup_path.h"
#include "setup/installer/installer_messages.h"

namespace {

// A replaced desktop entry is kept whole; larger files are not ours to keep.
constexpr std::uint64_t kMaxEntrySize = 1u << 20;

std::string PlaceFolder(InstallJournal::Place place)
{
    switch (place) {
        case InstallJournal::Place::Menu:
            return GetCommonProgramsFolder();
        case InstallJournal::Place::Desktop:
            return GetCommonDesktopFolder();
        case InstallJournal::Place::Install:
            break;
    }
    return {};
}

// The value escapes of a desktop entry's string values.
std::string EscapeValue(const std::string& utf8)
{
    std::string out;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        char c = utf8[i];
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\r':
                out += "\\r";
                break;
            case ' ':
                out += i == 0 ? "\\s" : " ";
                break;
            default:
                out += c;
        }
    }
    return out;
}

std::string HostText(const std::string& engine)
{
    std::string host;
    platform::SetupHostPath(engine, host);
    return host;
}

std::string Utf8(const std::string& sjis)
{
    std::string utf8;
    platform::SjisToUtf8(sjis, utf8);
    return utf8;
}

// The program as one quoted word of a command line, in Shift_JIS.
std::string QuotedCommand(const std::string& enginePath)
{
    std::string shown = EngineToShownPath(enginePath);
    std::string quoted = "\"";
    for (char c : shown) {
        if (c == '"' || c == '\\' || c == '`' || c == '$') {
            quoted += '\\';
        }
        quoted += c;
    }
    return quoted + "\"";
}

bool IsProgram(const std::string& enginePath)
{
    platform::SetupSourceFile file;
    return file.Open(enginePath) && file.Executable();
}

}  // namespace

std::string QuoteExecArgument(const std::string& utf8)
{
    std::string quoted = "\"";
    for (char c : utf8) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') {
            quoted += '\\';
        }
        quoted += c == '%' ? "%%" : std::string(1, c);
    }
    return quoted + "\"";
}

std::string BuildDesktopEntry(const std::string& name, const std::string& installFolder,
                              const std::string& target)
{
    std::string program = ResolveProgramPath(PathJoin(PathRemoveSeparator(installFolder), target));
    std::string exec = IsProgram(program) ? QuoteExecArgument(HostText(program))
                                          : "xdg-open " + QuoteExecArgument(HostText(program));
    std::string text = "[Desktop Entry]\n";
    text += "Type=Application\n";
    text += "Name=" + EscapeValue(Utf8(name)) + "\n";
    text += "Exec=" + EscapeValue(exec) + "\n";
    text += "Path=" + EscapeValue(HostText(installFolder)) + "\n";
    text += "Terminal=false\n";
    return text;
}

bool CreateShortcutFolder(InstallContext& context, InstallJournal::Place place, const std::string& relative)
{
    std::string base = PlaceFolder(place);
    if (relative.empty()) {
        return !base.empty() && CreateFolderTree(base);
    }
    platform::RootedFolder root;
    if (base.empty() || !CreateFolderTree(base) || !root.Open(base)) {
        return false;
    }
    std::string parent = PathFolderPart(relative);
    if (!parent.empty() && !CreateShortcutFolder(context, place, parent)) {
        return false;
    }
    platform::RootedEntry entry = root.Inspect(relative);
    if (entry.folder && !entry.link) {
        return true;
    }
    if (entry.exists) {
        return false;
    }
    RecordInstall(context, {InstallJournal::Kind::Folder, place, relative, {}});
    return root.MakeFolder(relative);
}

bool CreateShortcut(InstallContext& context, const std::string& target, InstallJournal::Place place,
                    const std::string& linkFolder, const std::string& name)
{
    platform::RootedFolder root;
    if (context.root == nullptr || !root.Open(PlaceFolder(place))) {
        return false;
    }
    std::string file = name + ".desktop";
    std::string relative = linkFolder.empty() ? file : PathJoin(linkFolder, file);
    platform::RootedEntry entry = root.Inspect(relative);
    if (entry.folder && !entry.link) {
        return false;
    }
    if (entry.exists) {
        // Someone's own entry of that name: kept inside the install folder and put back later.
        std::vector<std::uint8_t> old;
        if (!root.ReadFile(relative, old, kMaxEntrySize)) {
            return false;
        }
        std::string backup;
        for (int n = 1; n < 1000000; ++n) {
            backup = PathJoin(InstallJournal::kReplacedFolder, std::to_string(n));
            if (!context.root->Inspect(backup).exists) {
                break;
            }
        }
        if (!context.root->Inspect(InstallJournal::kReplacedFolder).folder) {
            RecordInstall(context, {InstallJournal::Kind::Folder,
                                    InstallJournal::Place::Install,
                                    InstallJournal::kReplacedFolder,
                                    {}});
            if (!context.root->MakeFolder(InstallJournal::kReplacedFolder)) {
                return false;
            }
        }
        if (!context.root->WriteWholeFile(backup, std::string(old.begin(), old.end()))) {
            return false;
        }
        RecordInstall(context, {InstallJournal::Kind::Replaced, place, relative, backup});
        if (!root.RemoveFile(relative)) {
            return false;
        }
    } else {
        RecordInstall(context, {InstallJournal::Kind::File, place, relative, {}});
    }
    std::string text = BuildDesktopEntry(name, context.installFolder, target);
    platform::RootedFolder::Writer writer;
    // Desktops start only entries that are marked executable.
    return root.Create(relative, writer) && writer.Write(text.data(), text.size()) &&
           writer.SetExecutable(place == InstallJournal::Place::Desktop) && writer.Commit();
}

bool CreateMenuShortcuts(const std::string& gameMenuFolder, InstallContext& context)
{
    for (const ShortcutEntry& shortcut : context.settings.menuShortcuts) {
        if (!CreateShortcut(context, shortcut.target, InstallJournal::Place::Menu, gameMenuFolder,
                            shortcut.name)) {
            return false;
        }
    }
    return true;
}

bool CreateDesktopShortcuts(InstallContext& context)
{
    if (!CreateShortcutFolder(context, InstallJournal::Place::Desktop, {})) {
        return false;
    }
    for (const ShortcutEntry& shortcut : context.settings.desktopShortcuts) {
        if (!CreateShortcut(context, shortcut.target, InstallJournal::Place::Desktop, {}, shortcut.name)) {
            return false;
        }
    }
    return true;
}

namespace {

bool OpenKeyJournaled(InstallContext& context, platform::RegistryStore& store, const std::string& key)
{
    // Every key made on the way is listed, so that undoing leaves none behind.
    std::string parent = PathFolderPart(key);
    if (!parent.empty() && !OpenKeyJournaled(context, store, parent)) {
        return false;
    }
    if (!store.KeyExists(key)) {
        RecordInstall(context, {InstallJournal::Kind::Key, InstallJournal::Place::Install, key, {}});
        return store.CreateKey(key);
    }
    return true;
}

// "%d" as the version text needs it: blanks, a sign and at least one digit.
bool ScanDecimal(const std::string& text, std::uint32_t& value)
{
    std::size_t at = 0;
    while (at < text.size() && (text[at] == ' ' || (text[at] >= '\t' && text[at] <= '\r'))) {
        ++at;
    }
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
        negative = text[at] == '-';
        ++at;
    }
    std::int64_t number = 0;
    std::size_t digits = 0;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at, ++digits) {
        number = number * 10 + (text[at] - '0');
        if (number > 2147483648LL) {
            return false;
        }
    }
    if (digits == 0 || (!negative && number > 2147483647LL)) {
        return false;
    }
    value = static_cast<std::uint32_t>(static_cast<std::int32_t>(negative ? -number : number));
    return true;
}

}  // namespace

bool RegisterInstallPath(InstallContext& context)
{
    if (context.settings.registryKey.empty()) {
        return true;
    }
    platform::RegistryStore store;
    std::string key = InstallKeyPath(context.settings);
    return OpenKeyJournaled(context, store, key) &&
           store.SetString(key, "InstallPath", context.installFolder);
}

bool RegisterVersion(InstallContext& context, const std::string& uninstallKey)
{
    platform::RegistryStore store;
    platform::RootedEntry entry =
        context.root != nullptr ? context.root->Inspect("Version.txt") : platform::RootedEntry{};
    if (entry.exists && !entry.folder) {
        std::vector<std::uint8_t> data;
        if (!context.root->ReadFile("Version.txt", data, kMaxSettingsFileSize) || data.empty()) {
            return false;
        }
        std::string text(data.begin(), data.end());
        text = text.substr(0, text.find('\0'));
        std::size_t point = text.find('.');
        std::uint32_t major = 0;
        std::uint32_t minor = 0;
        if (point == std::string::npos || !ScanDecimal(text.substr(0, point), major) ||
            !ScanDecimal(text.substr(point + 1, 1), minor)) {
            return false;
        }
        return store.SetInteger(uninstallKey, "VersionMajor", major) &&
               store.SetInteger(uninstallKey, "VersionMinor", minor) &&
               store.SetString(uninstallKey, "DisplayVersion", text);
    }
    return store.SetInteger(uninstallKey, "VersionMajor", 1) &&
           store.SetInteger(uninstallKey, "VersionMinor", 0) &&
           store.SetString(uninstallKey, "DisplayVersion", "1.00");
}

bool RegisterUninstallEntry(InstallContext& context)
{
    if (context.settings.registryKey.empty()) {
        return true;
    }
    platform::RegistryStore store;
    std::string key = UninstallKeyPath(context.settings);
    const std::string& folder = context.installFolder;
    std::string uninstaller = ResolveProgramPath(PathJoin(folder, context.settings.uninstallerProgram));
    return OpenKeyJournaled(context, store, key) &&
           store.SetString(key, "DisplayName", context.settings.gameName) &&
           store.SetString(key, "InstallLocation", PathAddSeparator(folder)) &&
           store.SetString(key, "Publisher", "コルベル"_sj) &&
           store.SetString(key, "UninstallString", QuotedCommand(uninstaller)) &&
           RegisterVersion(context, key) &&
           store.SetString(key, "DisplayIcon", PathJoin(folder, context.settings.gameProgram)) &&
           store.SetInteger(key, "NoModify", 1);
}

bool DeleteRegistryKeyIfEmpty(const std::string& key)
{
    platform::RegistryStore store;
    std::vector<std::string> subkeys;
    return store.EnumerateSubkeys(key, subkeys) && subkeys.empty() && store.DeleteKey(key);
}

std::vector<std::string> UndoInstall(const InstallJournal& journal, const std::string& installFolder,
                                     const InstallSettings& settings, std::size_t firstEntry)
{
    platform::RootedFolder install;
    platform::RootedFolder menu;
    platform::RootedFolder desktop;
    install.Open(installFolder);
    menu.Open(GetCommonProgramsFolder());
    desktop.Open(GetCommonDesktopFolder());
    auto rootOf = [&](InstallJournal::Place place) -> platform::RootedFolder& {
        return place == InstallJournal::Place::Menu      ? menu
               : place == InstallJournal::Place::Desktop ? desktop
                                                         : install;
    };
    auto shown = [&](InstallJournal::Place place, const std::string& path) {
        std::string base = place == InstallJournal::Place::Install ? installFolder : PlaceFolder(place);
        return EngineToShownPath(PathJoin(base, path));
    };
    std::vector<std::string> left;
    auto note = [&left](const std::string& what) {
        if (std::find(left.begin(), left.end(), what) == left.end()) {
            left.push_back(what);
        }
    };
    platform::RegistryStore store;
    const std::string installKey = InstallKeyPath(settings);
    const std::string uninstallKey = UninstallKeyPath(settings);
    const auto& entries = journal.Entries();
    firstEntry = std::min(firstEntry, entries.size());
    for (std::size_t at = entries.size(); at-- > firstEntry;) {
        const InstallJournal::Entry& entry = entries[at];
        platform::RootedFolder& root = rootOf(entry.place);
        switch (entry.kind) {
            case InstallJournal::Kind::File:
                root.RemoveFile(entry.path);
                if (root.Inspect(entry.path).exists) {
                    note(shown(entry.place, entry.path));
                }
                break;
            case InstallJournal::Kind::Replaced:
                if (entry.place == InstallJournal::Place::Install) {
                    if (install.Inspect(entry.backup).exists) {
                        install.RemoveFile(entry.path);
                        if (!install.Move(entry.backup, entry.path)) {
                            note(shown(entry.place, entry.path));
                        }
                    }
                } else {
                    std::vector<std::uint8_t> old;
                    if (install.ReadFile(entry.backup, old, kMaxEntrySize)) {
                        root.RemoveFile(entry.path);
                        if (root.WriteWholeFile(entry.path, std::string(old.begin(), old.end()))) {
                            install.RemoveFile(entry.backup);
                        } else {
                            note(shown(entry.place, entry.path));
                        }
                    }
                }
                break;
            case InstallJournal::Kind::Folder:
                root.RemoveFolder(entry.path);
                break;
            case InstallJournal::Kind::Key: {
                std::vector<platform::RegistryValue> values;
                store.EnumerateValues(entry.path, values);
                std::string ignored;
                if (PathLowerAscii(entry.path) == PathLowerAscii(installKey)) {
                    store.DeleteValue(entry.path, "InstallPath");
                    store.DeleteKey(entry.path);
                    if (store.GetString(entry.path, "InstallPath", ignored)) {
                        note(entry.path);
                    }
                } else if (PathLowerAscii(entry.path) == PathLowerAscii(uninstallKey)) {
                    for (const platform::RegistryValue& value : values) {
                        store.DeleteValue(entry.path, value.name);
                    }
                    store.DeleteKey(entry.path);
                    if (store.KeyExists(entry.path)) {
                        note(entry.path);
                    }
                } else if (values.empty()) {
                    // A key made on the way; it stays when someone has put something in it since.
                    DeleteRegistryKeyIfEmpty(entry.path);
                }
                break;
            }
        }
    }
    if (firstEntry > 0) {
        // A failed run over an earlier install: that install and its journal stay as they were.
        InstallJournal earlier;
        for (std::size_t at = 0; at < firstEntry; ++at) {
            earlier.Add(entries[at]);
        }
        if (!earlier.Save(install)) {
            note(shown(InstallJournal::Place::Install, InstallJournal::kFileName));
        }
        return left;
    }
    // The journal goes last; then the folders it kept from being emptied.
    install.RemoveFile(std::string(InstallJournal::kFileName) + ".new");
    install.RemoveFile(InstallJournal::kFileName);
    if (install.Inspect(InstallJournal::kFileName).exists) {
        note(shown(InstallJournal::Place::Install, InstallJournal::kFileName));
    }
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
        if (it->kind == InstallJournal::Kind::Folder && it->place == InstallJournal::Place::Install) {
            install.RemoveFolder(it->path);
        }
    }
    platform::RemoveSetupFolder(installFolder);
    std::string parent = PathFolderPart(installFolder);
    if (!parent.empty() && PathFileNamePart(PathRemoveSeparator(parent)) == settings.makerName &&
        IsExistingFolder(parent)) {
        platform::RemoveSetupFolder(parent);
    }
    return left;
}

bool RollbackInstall(InstallContext& context)
{
    return UndoInstall(context.journal, context.installFolder, context.settings, context.earlierEntries)
        .empty();
}
