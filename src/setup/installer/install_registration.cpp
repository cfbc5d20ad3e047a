/*
 * Makes an install known to the desktop and the settings store, and takes it all back again.
 * Shortcuts, menu files, folders and keys are entered in the journal before they are created, so
 * an interrupted run leaves nothing unlisted. UndoInstall reads that journal backwards, for a
 * rollback as well as for an uninstall. Writing shortcuts needs `context.root` to be open and the
 * target folders to exist, so CreateShortcutFolder comes before CreateShortcut. Most functions
 * stop at the first failure and return false, leaving what was already made to the rollback.
 */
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
#include "setup/installer/menu_icon.h"

namespace {

// A replaced desktop entry is kept whole; larger files are not ours to keep.
constexpr std::uint64_t kMaxEntrySize = 1u << 20;

// Gives an empty string for Place::Install, whose folder differs per install; callers use the
// install folder itself there.
std::string PlaceFolder(InstallJournal::Place place)
{
    switch (place) {
        case InstallJournal::Place::Menu:
            return GetCommonProgramsFolder();
        case InstallJournal::Place::Desktop:
            return GetCommonDesktopFolder();
        case InstallJournal::Place::MenuDirectories:
            return GetMenuDirectoriesFolder();
        case InstallJournal::Place::MergedMenu:
            return GetMergedMenuFolder();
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
                // Readers of desktop entries drop blanks after '=', so a leading one must be
                // escaped; later ones stay: " A B" becomes "\sA B".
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
    // The shell's special characters inside double quotes get a backslash, so "A$B" becomes "A\$B"
    // within the quotes. A '%' stays single, as this is no Exec value.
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

// A file that cannot be opened counts as no program, and BuildDesktopEntry then treats it as a
// document.
bool IsProgram(const std::string& enginePath)
{
    platform::SetupSourceFile file;
    return file.Open(enginePath) && file.Executable();
}

}  // namespace

// Quotes for the Exec line only. The result must still pass through EscapeValue, which doubles its
// backslashes: '$' becomes "\$" here and "\\$" in the file.
std::string QuoteExecArgument(const std::string& utf8)
{
    std::string quoted = "\"";
    for (char c : utf8) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') {
            quoted += '\\';
        }
        // A single '%' would start a field code in Exec, so "50%" is written as "50%%".
        quoted += c == '%' ? "%%" : std::string(1, c);
    }
    return quoted + "\"";
}

// Builds the text without writing anything. An empty result means that no working entry can be
// made for the target, and CreateShortcut takes it as a failure.
std::string BuildDesktopEntry(const std::string& name, const std::string& installFolder,
                              const std::string& target, const std::string& icon)
{
    // Ends in one separator whether or not the caller gave one; the cut by `folder.size()` below
    // depends on that.
    const std::string folder = PathAddSeparator(PathRemoveSeparator(installFolder));
    std::string program = ResolveProgramPath(folder + target);
    const std::string path = QuoteExecArgument(HostText(program));
    std::string text = "[Desktop Entry]\nType=Application\n";
    text += "Name=" + EscapeValue(Utf8(name)) + "\n";
    // A program is started directly, anything else goes to the document opener.
    if (IsProgram(program)) {
        if (program.find('%') == std::string::npos) {
            text += "Exec=" + EscapeValue(path) + "\n";
        } else {
            // GLib looks for the first word's program before it turns "%%" back
            // into '%': `env` starts it, by its path below the working folder.
            if (!IsLaunchableShortcutTarget(installFolder, target)) {
                // Refused here, before any file is written.
                return {};
            }
            // With the folder "C:\Games\Foo\" and the program "C:\Games\Foo\50%.exe", this leaves
            // "50%.exe", and the command becomes env "./50%%.exe".
            const std::string below = HostText(program.substr(folder.size()));
            text += "Exec=" + EscapeValue("env " + QuoteExecArgument("./" + below)) + "\n";
        }
    } else {
        // A document: GLib's opener hands it to the desktop's handler for its
        // type. The path is absolute and quoted, and "--" ends the options.
        text += std::string("TryExec=") + kDocumentOpener + "\n";
        text += "Exec=" + EscapeValue(std::string(kDocumentOpener) + " open -- " + path) + "\n";
    }
    // The working folder, escaped as a value but not quoted. The "./" form above is looked up from
    // here.
    text += "Path=" + EscapeValue(HostText(installFolder)) + "\n";
    text += "Terminal=false\n";
    if (!icon.empty()) {
        text += "Icon=" + EscapeValue(icon) + "\n";
    }
    text += "Categories=Game;\n";
    return text;
}

// Makes a folder below a place together with its missing parents. An empty `relative` stands for
// the place's own folder, which is created when absent but not journaled, so undoing leaves it
// alone.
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
    // Parents come first: for "Maker\Game" the call for "Maker" ends before "Game" is looked at.
    // The journal then lists the outer folder first, and undoing removes the inner one first.
    std::string parent = PathFolderPart(relative);
    if (!parent.empty() && !CreateShortcutFolder(context, place, parent)) {
        return false;
    }
    platform::RootedEntry entry = root.Inspect(relative);
    // A folder that was already there is used but not recorded, so undoing does not take away what
    // this run did not make. A link to a folder is not accepted and ends in the failure below.
    if (entry.folder && !entry.link) {
        return true;
    }
    if (entry.exists) {
        return false;
    }
    // Recorded before it is made: if the run stops in between, the journal names a folder that is
    // not there, which is better than a folder that no journal names.
    RecordInstall(context, {InstallJournal::Kind::Folder, place, relative, {}});
    return root.MakeFolder(relative);
}

namespace {

// Writes a file below a place, journaled; someone's own file of that name is
// kept inside the install folder and put back when the install is undone.
bool WritePlaceFile(InstallContext& context, InstallJournal::Place place, const std::string& relative,
                    const std::string& text, bool executable)
{
    platform::RootedFolder root;
    if (context.root == nullptr || !root.Open(PlaceFolder(place))) {
        return false;
    }
    platform::RootedEntry entry = root.Inspect(relative);
    // A real folder of that name cannot be set aside as a file, so the call fails without touching
    // it.
    if (entry.folder && !entry.link) {
        return false;
    }
    if (entry.exists) {
        std::vector<std::uint8_t> old;
        // A file above the limit of 1 MiB makes the call fail while it is still in its place.
        if (!root.ReadFile(relative, old, kMaxEntrySize)) {
            return false;
        }
        std::string backup;
        // Takes the first free number by looking at the disk, not at the journal, so an existing
        // backup is not overwritten: with "1" and "2" present the name ends in "3".
        for (int n = 1; n < 1000000; ++n) {
            backup = PathJoin(InstallJournal::kReplacedFolder, std::to_string(n));
            if (!context.root->Inspect(backup).exists) {
                break;
            }
        }
        // The folder's entry precedes those of the backups in it, so undoing empties it before
        // trying to remove it.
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
        // The order matters here. The backup is complete before it is listed, and it is listed
        // before the old file is removed, so a stop at any point leaves the old content either in
        // its place or in a listed backup.
        RecordInstall(context, {InstallJournal::Kind::Replaced, place, relative, backup});
        if (!root.RemoveFile(relative)) {
            return false;
        }
    } else {
        // Listed before it is written; undoing a file that never came to exist reports nothing.
        RecordInstall(context, {InstallJournal::Kind::File, place, relative, {}});
    }
    platform::RootedFolder::Writer writer;
    return root.Create(relative, writer) && writer.Write(text.data(), text.size()) &&
           writer.SetExecutable(executable) && writer.Commit();
}

// The menu's name of an entry or folder description: its path below the
// menu with '-' between the folders (host text).
std::string MenuId(const std::string& relative)
{
    // "Maker\Game\Play" becomes "Maker/Game/Play" as host text and then "Maker-Game-Play", the
    // form in which a menu file refers to an entry in subfolders.
    std::string id = HostText(relative);
    std::replace(id.begin(), id.end(), '/', '-');
    return id;
}

// Our folder descriptions and menu files start with this, apart from anyone else's.
const std::string kMenuIdPrefix = "veyrarun-";

// The way back from HostText: MenuId yields host text, while the file functions here take engine
// paths.
std::string EngineText(const std::string& host)
{
    std::string engine;
    platform::SetupEnginePath(host, engine);
    return engine;
}

// Apostrophes stay as they are, which is enough for element text; the results are not used in
// attributes.
std::string EscapeXml(const std::string& text)
{
    std::string out;
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

}  // namespace

// Writes one ".desktop" file below the place. It makes no folders, so `linkFolder` must come from
// an earlier CreateShortcutFolder.
bool CreateShortcut(InstallContext& context, const std::string& target, InstallJournal::Place place,
                    const std::string& linkFolder, const std::string& name)
{
    std::string file = name + ".desktop";
    std::string relative = linkFolder.empty() ? file : PathJoin(linkFolder, file);
    std::string icon;
    // Runs again for every shortcut, but an icon file written by the first call is found and
    // reused by the later ones.
    if (!MenuIcon(context, icon)) {
        return false;
    }
    const std::string entry = BuildDesktopEntry(name, context.installFolder, target, icon);
    // Desktops start only entries that are marked executable.
    return !entry.empty() &&
           WritePlaceFile(context, place, relative, entry, place == InstallJournal::Place::Desktop);
}

// Picks the icon's host path, trying the game's own picture first, then an engine icon already in
// the install, and last a newly written one. Needs `context.root`; on false no usable icon was
// found or made.
bool MenuIcon(InstallContext& context, std::string& icon)
{
    icon.clear();
    if (context.root == nullptr) {
        return false;
    }
    // The game's own picture beside its program ("Game.png" for "Game.exe" or "Game").
    std::string program = context.settings.gameProgram;
    // The length check keeps a name that is nothing but ".exe" from becoming empty. "Game.EXE" is
    // cut to "Game" as well, since case is ignored.
    if (program.size() > 4 && PathLowerAscii(program.substr(program.size() - 4)) == ".exe") {
        program.resize(program.size() - 4);
    }
    // The engine's icon is the second candidate, so one that is already there is taken without
    // being written or journaled again. Without a program name the first candidate is empty and is
    // passed over.
    for (const std::string& candidate :
         {program.empty() ? std::string() : program + ".png", std::string(kEngineIconFile)}) {
        platform::RootedEntry entry =
            candidate.empty() ? platform::RootedEntry{} : context.root->Inspect(candidate);
        // The picture must be a real file; a link is passed over and the next candidate is tried.
        if (entry.file && !entry.link) {
            icon = HostText(PathJoin(PathRemoveSeparator(context.installFolder), candidate));
            return true;
        }
    }
    // Else the engine's, written once into the install's information folder.
    const std::string png = MakeMenuIconPng();
    if (png.empty()) {
        return false;
    }
    // Reached when neither candidate was usable; the entry again precedes the file.
    RecordInstall(context, {InstallJournal::Kind::File, InstallJournal::Place::Install, kEngineIconFile, {}});
    if (!context.root->WriteWholeFile(kEngineIconFile, png)) {
        return false;
    }
    icon = HostText(PathJoin(PathRemoveSeparator(context.installFolder), kEngineIconFile));
    return true;
}

// Describes the menu's structure but does not create the shortcuts. For each folder it writes a
// ".directory" file with the shown name and icon, then one ".menu" file that nests the folders and
// lists the game's entries by name. The folders below the program menu and the entries themselves
// come from CreateShortcutFolder and CreateMenuShortcuts.
bool CreateMenuFolder(const std::string& gameMenuFolder, InstallContext& context)
{
    // The folders named the way the desktop's menu reads them: a description
    // of each folder and a menu file that puts the game's entries into them.
    const std::string& maker = context.settings.makerMenuName;
    // From outer to inner, the order in which the menu elements are nested below. Without a maker
    // name the game's folder is the single level.
    std::vector<std::string> folders;
    if (!maker.empty()) {
        folders.push_back(maker);
    }
    folders.push_back(gameMenuFolder);
    std::string icon;
    // The empty paths create the two places themselves, which WritePlaceFile has to open.
    if (!MenuIcon(context, icon) ||
        !CreateShortcutFolder(context, InstallJournal::Place::MenuDirectories, {}) ||
        !CreateShortcutFolder(context, InstallJournal::Place::MergedMenu, {})) {
        return false;
    }
    // The shown name is the last part of the path, while the file name carries the whole path:
    // "Maker\Game" is shown as "Game" and described in a file ending in "Maker-Game.directory".
    // Games with equal folder names under different makers thus stay apart.
    for (const std::string& folder : folders) {
        std::string text = "[Desktop Entry]\nType=Directory\n";
        text += "Name=" + EscapeValue(Utf8(PathFileNamePart(folder))) + "\n";
        text += "Icon=" + EscapeValue(icon) + "\n";
        if (!WritePlaceFile(context, InstallJournal::Place::MenuDirectories,
                            EngineText(kMenuIdPrefix + MenuId(folder) + ".directory"), text, false)) {
            return false;
        }
    }
    std::string menu =
        "<!DOCTYPE Menu PUBLIC \"-//freedesktop//DTD Menu 1.0//EN\"\n"
        " \"http://www.freedesktop.org/standards/menu-spec/menu-1.0.dtd\">\n"
        "<Menu>\n  <Name>Applications</Name>\n";
    std::string indent = "  ";
    // Opens one element per folder and leaves them open, going two blanks deeper each time; with
    // two folders the indent grows from 2 to 6.
    for (const std::string& folder : folders) {
        menu += indent + "<Menu>\n";
        indent += "  ";
        menu += indent + "<Name>" + EscapeXml(Utf8(PathFileNamePart(folder))) + "</Name>\n";
        // Must spell the name of the description file written above in the same way, or the folder
        // loses its name and icon.
        menu +=
            indent + "<Directory>" + EscapeXml(kMenuIdPrefix + MenuId(folder)) + ".directory</Directory>\n";
    }
    menu += indent + "<Include>\n";
    for (const ShortcutEntry& shortcut : context.settings.menuShortcuts) {
        // Has to match where CreateShortcut puts the entry: "Play" in "Maker\Game" is the file
        // "Maker\Game\Play.desktop" and is listed as "Maker-Game-Play.desktop".
        menu += indent + "  <Filename>" + EscapeXml(MenuId(PathJoin(gameMenuFolder, shortcut.name))) +
                ".desktop</Filename>\n";
    }
    menu += indent + "</Include>\n";
    // Closes the folders from the inside out: with two of them the indent goes from 6 to 4 and
    // then to 2. The test comes before the decrement because the index is unsigned and could not
    // go below 0.
    for (std::size_t i = folders.size(); i-- > 0;) {
        indent.resize(indent.size() - 2);
        menu += indent + "</Menu>\n";
    }
    menu += "</Menu>\n";
    // Written after the descriptions it refers to. The file is named after the game's whole menu
    // path, so two games of one maker have separate menu files.
    return WritePlaceFile(context, InstallJournal::Place::MergedMenu,
                          EngineText(kMenuIdPrefix + MenuId(gameMenuFolder) + ".menu"), menu, false);
}

// Needs `gameMenuFolder` to exist below the program menu. The first failure ends the loop; entries
// made until then are in the journal for the rollback.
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
    // Shortcuts lie directly on the desktop, so its own folder is all that is needed.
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
    // Works from the top down: for "A\B\C" the keys are checked and listed as "A", "A\B", "A\B\C".
    // Undoing goes the other way and meets each key after those below it.
    if (!parent.empty() && !OpenKeyJournaled(context, store, parent)) {
        return false;
    }
    // A key that was already there is not listed, so undoing does not treat it as made by this
    // run.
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
    // The range from tab to carriage return also holds line feed, vertical tab and form feed, the
    // blanks that "%d" skips.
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
    // Stops at the first character that is no digit and ignores the rest, so "12abc" gives 12.
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at, ++digits) {
        number = number * 10 + (text[at] - '0');
        // Checked at each digit, so that a long number cannot overflow the 64-bit sum. The limit
        // is one above the largest positive value because -2147483648 is still allowed.
        if (number > 2147483648LL) {
            return false;
        }
    }
    // Rejects an empty text, a lone sign and +2147483648, which passes the check in the loop.
    if (digits == 0 || (!negative && number > 2147483647LL)) {
        return false;
    }
    // Negative numbers are stored as their 32-bit pattern: -1 becomes 4294967295.
    value = static_cast<std::uint32_t>(static_cast<std::int32_t>(negative ? -number : number));
    return true;
}

}  // namespace

// The key is opened and journaled before the value is set. A value from an earlier install under
// the same key is overwritten.
bool RegisterInstallPath(InstallContext& context)
{
    platform::RegistryStore store;
    std::string key = InstallKeyPath(context.settings);
    return OpenKeyJournaled(context, store, key) &&
           store.SetString(key, "InstallPath", context.installFolder);
}

// Fills in the version values of a key that RegisterUninstallEntry has already opened. A missing
// "Version.txt" gives version 1.00, but one that is there and cannot be read or understood makes
// the registration fail.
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
        // Cuts the text at its first zero byte; without one, `find` gives npos and the whole text
        // stays.
        text = text.substr(0, text.find('\0'));
        std::size_t point = text.find('.');
        std::uint32_t major = 0;
        std::uint32_t minor = 0;
        // The minor number is the single character after the point: "1.25" gives major 1 and minor
        // 2, while DisplayVersion keeps "1.25". A text without a point, or with nothing after it,
        // is refused.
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
    platform::RegistryStore store;
    std::string key = UninstallKeyPath(context.settings);
    const std::string& folder = context.installFolder;
    std::string uninstaller = ResolveProgramPath(PathJoin(folder, context.settings.uninstallerProgram));
    // The chain stops at the first value that cannot be set. OpenKeyJournaled must come first, as
    // it makes the key that the values go into and lists it for undoing.
    return OpenKeyJournaled(context, store, key) &&
           store.SetString(key, "DisplayName", context.settings.gameName) &&
           store.SetString(key, "InstallLocation", PathAddSeparator(folder)) &&
           store.SetString(key, "Publisher", "コルベル"_sj) &&
           store.SetString(key, "UninstallString", QuotedCommand(uninstaller)) &&
           RegisterVersion(context, key) &&
           store.SetString(key, "DisplayIcon", PathJoin(folder, context.settings.gameProgram)) &&
           store.SetInteger(key, "NoModify", 1);
}

// Looks at subkeys alone. Values do not keep the key from being deleted, so the caller has to
// check for them first, as UndoInstall does. If the subkeys cannot be listed, the key stays.
bool DeleteRegistryKeyIfEmpty(const std::string& key)
{
    platform::RegistryStore store;
    std::vector<std::string> subkeys;
    return store.EnumerateSubkeys(key, subkeys) && subkeys.empty() && store.DeleteKey(key);
}

// Undoes the entries from `firstEntry` on and returns what could not be undone, as paths to show
// or key names; an empty list means success. With `firstEntry` 0 the journal and the install
// folder go as well, otherwise the earlier install stays in place. A failure on one entry is noted
// and the rest is still worked through.
std::vector<std::string> UndoInstall(const InstallJournal& journal, const std::string& installFolder,
                                     const InstallSettings& settings, std::size_t firstEntry)
{
    platform::RootedFolder install;
    platform::RootedFolder menu;
    platform::RootedFolder desktop;
    platform::RootedFolder directories;
    platform::RootedFolder merged;
    install.Open(installFolder);
    menu.Open(GetCommonProgramsFolder());
    desktop.Open(GetCommonDesktopFolder());
    directories.Open(GetMenuDirectoriesFolder());
    merged.Open(GetMergedMenuFolder());
    auto rootOf = [&](InstallJournal::Place place) -> platform::RootedFolder& {
        switch (place) {
            case InstallJournal::Place::Menu:
                return menu;
            case InstallJournal::Place::Desktop:
                return desktop;
            case InstallJournal::Place::MenuDirectories:
                return directories;
            case InstallJournal::Place::MergedMenu:
                return merged;
            case InstallJournal::Place::Install:
                break;
        }
        return install;
    };
    auto shown = [&](InstallJournal::Place place, const std::string& path) {
        // PlaceFolder has no folder for Place::Install, so that case is handled here.
        std::string base = place == InstallJournal::Place::Install ? installFolder : PlaceFolder(place);
        return EngineToShownPath(PathJoin(base, path));
    };
    std::vector<std::string> left;
    // A path is noted once, even when several entries name it.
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
    // From last to first, so files go before the folders that hold them, and a file replaced twice
    // ends with its oldest content. With 5 entries and `firstEntry` 2 it visits 4, 3 and 2.
    for (std::size_t at = entries.size(); at-- > firstEntry;) {
        const InstallJournal::Entry& entry = entries[at];
        platform::RootedFolder& root = rootOf(entry.place);
        switch (entry.kind) {
            case InstallJournal::Kind::File:
                root.RemoveFile(entry.path);
                // Judged by what is on disk afterwards, not by the result of the removal, so a
                // file that was already gone is not reported.
                if (root.Inspect(entry.path).exists) {
                    note(shown(entry.place, entry.path));
                }
                break;
            case InstallJournal::Kind::Replaced:
                if (entry.place == InstallJournal::Place::Install) {
                    // Without a backup there is nothing to put back, so the present file is left
                    // where it is.
                    if (install.Inspect(entry.backup).exists) {
                        install.RemoveFile(entry.path);
                        if (!install.Move(entry.backup, entry.path)) {
                            note(shown(entry.place, entry.path));
                        }
                    }
                } else {
                    // The backup lies in the install folder and the target below another root, so
                    // the content is copied instead of moved. The size limit is the one
                    // WritePlaceFile keeps when it makes the backup.
                    std::vector<std::uint8_t> old;
                    if (install.ReadFile(entry.backup, old, kMaxEntrySize)) {
                        root.RemoveFile(entry.path);
                        if (root.WriteWholeFile(entry.path, std::string(old.begin(), old.end()))) {
                            // The backup goes only after the old content is back in its place; if
                            // writing fails, it is kept and the path is noted.
                            install.RemoveFile(entry.backup);
                        } else {
                            note(shown(entry.place, entry.path));
                        }
                    }
                }
                break;
            case InstallJournal::Kind::Folder:
                // A folder that stays is not reported. Those of the install folder get a second
                // try below, once the journal is out of the way.
                root.RemoveFolder(entry.path);
                break;
            case InstallJournal::Kind::Key: {
                std::vector<platform::RegistryValue> values;
                store.EnumerateValues(entry.path, values);
                std::string ignored;
                if (PathLowerAscii(entry.path) == PathLowerAscii(installKey)) {
                    // Takes out this install's value before the key. What counts as left over is a
                    // value that can still be read; a key that remains without it is not reported.
                    store.DeleteValue(entry.path, "InstallPath");
                    store.DeleteKey(entry.path);
                    if (store.GetString(entry.path, "InstallPath", ignored)) {
                        note(entry.path);
                    }
                } else if (PathLowerAscii(entry.path) == PathLowerAscii(uninstallKey)) {
                    // The uninstall key belongs to the install as a whole, so all its values go,
                    // whatever their names, and a key that remains is reported.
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
        // Rebuilds the journal from the entries before `firstEntry` and saves it over the current
        // one, so this run's entries are gone from it. The return below keeps the steps for a full
        // removal from reaching the earlier install.
        for (std::size_t at = 0; at < firstEntry; ++at) {
            earlier.Add(entries[at]);
        }
        if (!earlier.Save(install)) {
            note(shown(InstallJournal::Place::Install, InstallJournal::kFileName));
        }
        return left;
    }
    // The value of this install under a key that was there before (the root,
    // for an empty key) goes by itself; another install's value stays.
    std::string registered;
    // The comparison tells this install from another: if the value has since been set to a
    // different folder, it is left alone.
    if (store.GetString(installKey, "InstallPath", registered) && registered == installFolder) {
        store.DeleteValue(installKey, "InstallPath");
    }
    // The journal goes last; then the folders it kept from being emptied.
    install.RemoveFile(std::string(InstallJournal::kFileName) + ".new");
    install.RemoveFile(InstallJournal::kFileName);
    if (install.Inspect(InstallJournal::kFileName).exists) {
        note(shown(InstallJournal::Place::Install, InstallJournal::kFileName));
    }
    // The second pass over the install's folders. The information folder could not go in the first
    // one because the journal was still in it; going backwards again takes inner folders before
    // outer ones.
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
        if (it->kind == InstallJournal::Kind::Folder && it->place == InstallJournal::Place::Install) {
            install.RemoveFolder(it->path);
        }
    }
    platform::RemoveSetupFolder(installFolder);
    std::string parent = PathFolderPart(installFolder);
    // The parent is considered only when it bears the maker's name: with the maker "Maker",
    // "C:\Maker\Game" also tries "C:\Maker", while "D:\Games\Game" leaves "D:\Games" alone.
    if (!parent.empty() && PathFileNamePart(PathRemoveSeparator(parent)) == settings.makerName &&
        IsExistingFolder(parent)) {
        platform::RemoveSetupFolder(parent);
    }
    return left;
}

bool RollbackInstall(InstallContext& context)
{
    // Entries of earlier installs are kept through `earlierEntries`. The result is true when
    // nothing was left behind; the list of leftovers itself is dropped.
    return UndoInstall(context.journal, context.installFolder, context.settings, context.earlierEntries)
        .empty();
}
