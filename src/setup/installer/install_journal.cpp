/*
 * Holds the list of what install runs made or replaced, in the order it happened, and turns it
 * into text and back. The text is a header line followed by one tab-separated line per entry.
 * RecordInstall is the way in for a running install: it adds the entry in memory and rewrites the
 * saved journal once the information folder is there. Loading runs the text through FromText,
 * which checks kinds, places and paths before an entry is accepted. The order of entries must be
 * kept, since undoing walks them from last to first.
 */
#include "setup/installer/install_journal.h"

#include <algorithm>
#include <sstream>

#include "platform/setup/host/rooted_folder.h"
#include "setup/common/setup_path.h"
#include "setup/installer/install_context.h"

namespace {

// Compared as a whole with the first line, so a text with any other header is refused.
constexpr const char* kHeader = "InstallJournal 1";
// A journal is a line per file; anything larger is not one of ours.
constexpr std::uint64_t kMaxJournalSize = 64u << 20;

}  // namespace

// Compares without regard to ASCII case, unlike Installed, which needs the exact path.
bool InstallJournal::HasKey(const std::string& key) const
{
    for (const Entry& entry : entries_) {
        if (entry.kind == Kind::Key && PathLowerAscii(entry.path) == PathLowerAscii(key)) {
            return true;
        }
    }
    return false;
}

bool InstallJournal::Installed(Place place, const std::string& path, std::size_t before) const
{
    // A count beyond the list is cut to its size, so any `before` may be passed.
    before = std::min(before, entries_.size());
    for (std::size_t at = 0; at < before; ++at) {
        const Entry& entry = entries_[at];
        if ((entry.kind == Kind::File || entry.kind == Kind::Replaced) && entry.place == place &&
            entry.path == path) {
            return true;
        }
    }
    return false;
}

std::string InstallJournal::ToText() const
{
    std::string text = std::string(kHeader) + "\n";
    for (const Entry& entry : entries_) {
        // Kind and place are written as their enum letters: a new file gives "F", "I", "Game.exe"
        // between tabs, and a replaced one adds a fourth field such as "InstallInfo\Replaced\1".
        text += static_cast<char>(entry.kind);
        text += '\t';
        text += static_cast<char>(entry.place);
        text += '\t';
        text += entry.path;
        if (entry.kind == Kind::Replaced) {
            text += '\t';
            text += entry.backup;
        }
        text += '\n';
    }
    return text;
}

bool InstallJournal::FromText(const std::string& text)
{
    // The old entries go even when the new text is refused, and entries read before a bad line
    // stay; the list counts for something only after true.
    entries_.clear();
    std::istringstream lines(text);
    std::string line;
    if (!std::getline(lines, line) || line != kHeader) {
        return false;
    }
    while (std::getline(lines, line)) {
        // Five characters are the least: kind, tab, place, tab and one character of path.
        if (line.size() < 5 || line[1] != '\t' || line[3] != '\t') {
            return false;
        }
        Entry entry;
        entry.kind = static_cast<Kind>(line[0]);
        entry.place = static_cast<Place>(line[2]);
        std::string rest = line.substr(4);
        if (entry.kind == Kind::Replaced) {
            std::size_t tab = rest.find('\t');
            if (tab == std::string::npos) {
                return false;
            }
            entry.backup = rest.substr(tab + 1);
            rest.resize(tab);
            // Undoing moves or deletes the backup, so it must lie below the folder for replaced
            // files.
            if (!IsSafeRelativePath(entry.backup) || !PathIsWithin(entry.backup, kReplacedFolder)) {
                return false;
            }
        }
        entry.path = rest;
        // The casts above accept any character, so unknown letters are sorted out here.
        bool known = entry.kind == Kind::Folder || entry.kind == Kind::File || entry.kind == Kind::Replaced ||
                     entry.kind == Kind::Key;
        bool place = entry.place == Place::Install || entry.place == Place::Menu ||
                     entry.place == Place::Desktop || entry.place == Place::MenuDirectories ||
                     entry.place == Place::MergedMenu;
        if (!known || !place || !IsSafeRelativePath(entry.path)) {
            return false;
        }
        entries_.push_back(entry);
    }
    return true;
}

bool InstallJournal::Save(platform::RootedFolder& install) const
{
    // Written beside itself and renamed over the old one, so a crash leaves one whole journal.
    std::string temp = std::string(kFileName) + ".new";
    // An interrupted save may have left this file behind.
    install.RemoveFile(temp);
    return install.WriteWholeFile(temp, ToText()) && install.Replace(temp, kFileName);
}

bool InstallJournal::Load(const platform::RootedFolder& install)
{
    std::vector<std::uint8_t> data;
    if (!install.ReadFile(kFileName, data, kMaxJournalSize)) {
        return false;
    }
    return FromText(std::string(data.begin(), data.end()));
}

std::string InstallJournal::NextBackupName() const
{
    // Counts the replaced entries, those of earlier installs included: with two in the list the
    // next name ends in "3".
    std::size_t count = 0;
    for (const Entry& entry : entries_) {
        count += entry.kind == Kind::Replaced ? 1 : 0;
    }
    return PathJoin(kReplacedFolder, std::to_string(count + 1));
}

void RecordInstall(InstallContext& context, const InstallJournal::Entry& entry)
{
    // Entries added before the folder exists wait in memory; the first save writes them too, as it
    // writes the whole list.
    context.journal.Add(entry);
    if (context.root != nullptr && context.root->Inspect(InstallJournal::kInfoFolder).folder) {
        context.journal.Save(*context.root);
    }
}
