// A temporary HOME with its own settings store and an install medium written
// by the test, for the setup programs' tests.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "platform/setup/host/setup_host.h"
#include "setup/common/install_file_list_writer.h"

namespace setuptest {

namespace fs = std::filesystem;

// Owns a temporary tree and, while it lives, the process's HOME, registry root and working
// directory. These are process-wide, so tests use one Sandbox at a time and create it before
// touching the registry or starting a program.
class Sandbox {
public:
    Sandbox()
    {
        // The process id keeps test programs running side by side apart, and the counter does so
        // for sandboxes within one program: the second one of process 4711 gets
        // "veyra-setup-4711-2".
        root_ = fs::temp_directory_path() /
                ("veyra-setup-" + std::to_string(getpid()) + "-" + std::to_string(++Count()));
        // A process id can come round again, so a tree left by an earlier run is cleared first.
        fs::remove_all(root_);
        fs::create_directories(Home());
        fs::create_directories(InstallSet() / "InstallData");
        setenv("HOME", Home().c_str(), 1);
        setenv("VEYRA_REGISTRY_ROOT", (root_ / "registry").c_str(), 1);
        // With these set, the desktop's folders could lie outside the temporary HOME and would not
        // match Data(), Menu() and Desktop().
        unsetenv("XDG_DATA_HOME");
        unsetenv("XDG_CONFIG_HOME");
        unsetenv("XDG_DESKTOP_DIR");
        previous_ = fs::current_path();
    }
    // Tests move into folders of the tree, so the old working directory is restored before the
    // tree is deleted. The error_code overload is used because an exception leaving a destructor
    // would end the program.
    ~Sandbox()
    {
        fs::current_path(previous_);
        std::error_code error;
        fs::remove_all(root_, error);
    }

    fs::path Root() const { return root_; }
    fs::path Home() const { return root_ / "home"; }
    fs::path Data() const { return Home() / ".local" / "share"; }
    fs::path Menu() const { return Data() / "applications"; }
    fs::path Desktop() const { return Home() / "Desktop"; }
    fs::path InstallSet() const { return root_ / "medium" / "InstallSet"; }
    fs::path Registry() const { return root_ / "registry" / "registry.dat"; }

    static std::string Engine(const fs::path& path)
    {
        std::string engine;
        platform::SetupEnginePath(path.string(), engine);
        return engine;
    }

    static void Write(const fs::path& path, const std::string& bytes)
    {
        // The stream is a temporary that closes at the end of the statement, so the bytes can be
        // read back as soon as Write returns.
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
    }
    // A missing file reads as an empty string, without an error.
    static std::string Read(const fs::path& path)
    {
        std::ifstream file(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }

    // "Installer.ini" as given, the files below "InstallData" and their list with sizes and CRCs.
    void WriteMedium(const std::string& settings, const std::map<std::string, std::string>& files)
    {
        Write(InstallSet() / "Installer.ini", settings);
        std::vector<std::string> paths;
        // The map hands out its paths sorted, so the list has that order whatever order the test
        // wrote them in. "Data\a.dat" is written to "Data/a.dat" on disk but keeps its backslash
        // in the list.
        for (const auto& [path, bytes] : files) {
            std::string host = path;
            for (char& c : host) {
                c = c == '\\' ? '/' : c;
            }
            Write(InstallSet() / "InstallData" / host, bytes);
            paths.push_back(path);
        }
        std::vector<InstallFileEntry> list;
        // The files have to be on disk by now, since they are measured there and not from the map.
        MeasureInstallFiles(Engine(InstallSet() / "InstallData"), paths, list);
        Write(InstallSet() / "InstallFiles.ini", FormatInstallFileList(list));
    }

    // Every file and folder below the HOME, relative to it.
    std::vector<std::string> HomeContents() const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::recursive_directory_iterator(Home())) {
            names.push_back(fs::relative(entry.path(), Home()).string());
        }
        // Directory iteration has no defined order; sorting lets tests compare against a fixed
        // list.
        std::sort(names.begin(), names.end());
        return names;
    }

private:
    // A static inside an inline member function is one object for the whole program, so every
    // source file that includes this header draws from the same counter.
    static int& Count()
    {
        static int count = 0;
        return count;
    }
    fs::path root_;
    fs::path previous_;
};

inline const char kSettings[] =
    "#InstallerSetupFileVersion = 100\n"
    "#GameName = \"Demo\"\n"
    "#Registry = \"SOFTWARE\\Corvel\\Demo\"\n"
    "#DefaultGameMakerName = \"Corvel\"\n"
    "#DefaultGameMakerProgramMenuName = \"Corvel\"\n"
    "#DefaultGameFolderName = \"Demo\"\n"
    "#GameExeFileName = \"Game.exe\"\n"
    "#UninstallerExeFileName = \"Uninstall.exe\"\n"
    "#Shortcut = \"Game.exe\", \"Play Demo\"\n"
    "#Shortcut = \"Manual.txt\", \"Manual\"\n"
    "#DesktopShortcut = \"Game.exe\", \"Demo\"\n";

}  // namespace setuptest
