// What one install run created and replaced, kept in "InstallInfo" of the
// install folder, so that a rollback or an uninstall removes exactly that and
// puts replaced files back.
#pragma once

#include <string>
#include <vector>

namespace platform {
class RootedFolder;
}

struct InstallContext;

class InstallJournal {
public:
    // Where an entry lies: below the install folder, the program menu, the
    // desktop, the menu's folder descriptions or its merged menu files.
    enum class Place : char {
        Install = 'I',
        Menu = 'M',
        Desktop = 'S',
        MenuDirectories = 'T',
        MergedMenu = 'U'
    };
    enum class Kind : char {
        Folder = 'D',    // a folder this run made
        File = 'F',      // a file this run made
        Replaced = 'R',  // a file this run replaced; the old one is kept at `backup`
        Key = 'K',       // a key of the settings store this run made (path below the root)
    };
    struct Entry {
        Kind kind = Kind::File;
        Place place = Place::Install;
        std::string path;    // relative to its place; a key path for Kind::Key
        std::string backup;  // below the install folder
    };

    // The folder of the install that holds the journal, the settings and the replaced files.
    static constexpr const char* kInfoFolder = "InstallInfo";
    static constexpr const char* kFileName = "InstallInfo\\InstallJournal.txt";
    static constexpr const char* kReplacedFolder = "InstallInfo\\Replaced";

    const std::vector<Entry>& Entries() const { return entries_; }
    void Add(const Entry& entry) { entries_.push_back(entry); }
    bool HasKey(const std::string& key) const;
    // Whether one of the first `before` entries made or replaced that file:
    // it is then the game's own, put there by an install.
    bool Installed(Place place, const std::string& path, std::size_t before) const;

    std::string ToText() const;
    // False on any line it does not understand or any path that would leave its place.
    bool FromText(const std::string& text);

    // Saved after every change once "InstallInfo" exists.
    bool Save(platform::RootedFolder& install) const;
    bool Load(const platform::RootedFolder& install);

    // A fresh name below kReplacedFolder for the next replaced file.
    std::string NextBackupName() const;

private:
    std::vector<Entry> entries_;
};

// Adds to the run's journal and saves it once "InstallInfo" exists.
void RecordInstall(InstallContext& context, const InstallJournal::Entry& entry);
