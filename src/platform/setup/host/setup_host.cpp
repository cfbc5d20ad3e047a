/*
 * Gives setup programs file, folder, process and media services in terms of engine paths. An
 * engine path is turned into a host path by SetupHostPath before a system call sees it, and
 * folders worked out from the environment come back through ToEngine. A path that cannot be
 * converted ends as false, an empty string or a skipped entry, so callers need no separate
 * conversion check. Relative paths depend on the process's current folder, which
 * SetSetupCurrentFolder changes for later calls too.
 */
#include "platform/setup/host/setup_host.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <thread>

#include "platform/codepage.h"
#include "platform/fd_read.h"
#include "platform/host_fs.h"

extern char** environ;

namespace platform {

namespace {

// An unset variable and an empty one look the same to callers, which lets them test with empty()
// alone.
std::string Environment(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

std::string HostHome()
{
    std::string home = Environment("HOME");
    // The password database is asked only when HOME is unset or empty, so HOME can redirect the
    // per-user folders.
    if (home.empty()) {
        if (const passwd* entry = getpwuid(getuid())) {
            home = entry->pw_dir != nullptr ? entry->pw_dir : "";
        }
    }
    // The size test keeps a lone "/" as the root, while "/home/a//" becomes "/home/a".
    while (home.size() > 1 && home.back() == '/') {
        home.pop_back();
    }
    return home;
}

std::string ToEngine(const std::string& host)
{
    std::string engine;
    return SetupEnginePath(host, engine) ? engine : std::string();
}

std::string HostDataHome()
{
    std::string data = Environment("XDG_DATA_HOME");
    // The XDG rules accept only absolute paths here, so a relative value is treated as if it were
    // unset.
    if (data.empty() || data[0] != '/') {
        data = HostHome() + "/.local/share";
    }
    while (data.size() > 1 && data.back() == '/') {
        data.pop_back();
    }
    return data;
}

// Follows links, so for a link the device number in st is that of its target.
bool StatHost(const std::string& enginePath, struct stat& st)
{
    std::string host;
    return SetupHostPath(enginePath, host) && stat(host.c_str(), &st) == 0;
}

}  // namespace

bool SetupHostPath(const std::string& enginePath, std::string& hostPath)
{
    hostPath.clear();
    std::string utf8;
    // A '/' inside an engine name would read as a separator after the conversion, and a 0 byte
    // would end the path early once it is passed as a C string.
    if (enginePath.find('\0') != std::string::npos || enginePath.find('/') != std::string::npos ||
        !SjisToUtf8(enginePath, utf8)) {
        return false;
    }
    for (char& c : utf8) {
        if (c == '\\') {
            c = '/';
        }
    }
    hostPath = std::move(utf8);
    return true;
}

bool SetupEnginePath(const std::string& hostPath, std::string& enginePath)
{
    return ToEnginePath(hostPath, enginePath);
}

SetupPathInfo InspectSetupPath(const std::string& enginePath)
{
    SetupPathInfo info;
    std::string host;
    struct stat st;
    // lstat looks at the link itself, so a link whose target is gone still counts as existing.
    if (!SetupHostPath(enginePath, host) || lstat(host.c_str(), &st) != 0) {
        return info;
    }
    info.exists = true;
    info.link = S_ISLNK(st.st_mode);
    // This second look replaces st with the target's data. If it fails, exists and link stay true
    // while folder and file stay false, which is how a dangling link shows.
    if (info.link && stat(host.c_str(), &st) != 0) {
        return info;
    }
    info.folder = S_ISDIR(st.st_mode);
    info.file = S_ISREG(st.st_mode);
    return info;
}

bool MakeSetupFolder(const std::string& enginePath)
{
    std::string host;
    // mkdir creates one level only, so the parent must exist, and a folder that is already there
    // gives false.
    return SetupHostPath(enginePath, host) && mkdir(host.c_str(), 0755) == 0;
}

bool RemoveSetupFolder(const std::string& enginePath)
{
    std::string host;
    struct stat st;
    // With lstat a link to a folder is not taken for a folder, and rmdir itself refuses one that
    // still has entries.
    return SetupHostPath(enginePath, host) && lstat(host.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
           rmdir(host.c_str()) == 0;
}

bool RemoveSetupFile(const std::string& enginePath)
{
    std::string host;
    struct stat st;
    return SetupHostPath(enginePath, host) && lstat(host.c_str(), &st) == 0 && !S_ISDIR(st.st_mode) &&
           unlink(host.c_str()) == 0;
}

bool ReadSetupFile(const std::string& enginePath, std::vector<std::uint8_t>& data, std::uint64_t limit)
{
    data.clear();
    std::string host;
    if (!SetupHostPath(enginePath, host)) {
        return false;
    }
    // O_CLOEXEC keeps the descriptor out of any program started while the file is being read.
    int fd = open(host.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    const bool ok = ReadRegularFile(fd, limit, data);
    close(fd);
    return ok;
}

std::string GetSetupCurrentFolder()
{
    std::string folder;
    return GetHostCurrentFolder(folder) ? folder : std::string();
}

bool SetSetupCurrentFolder(const std::string& engineFolder)
{
    std::string host;
    // The current folder belongs to the whole process, so this affects relative paths in every
    // thread.
    return SetupHostPath(engineFolder, host) && chdir(host.c_str()) == 0;
}

std::string GetSetupProgramPath()
{
    std::string path;
    return GetHostProgramPath(path) ? path : std::string();
}

std::string GetSetupHomeFolder()
{
    return ToEngine(HostHome());
}

std::string GetSetupDataFolder()
{
    return ToEngine(HostDataHome());
}

std::string GetSetupMenuFolder()
{
    return ToEngine(HostDataHome() + "/applications");
}

std::string GetSetupMenuDirectoriesFolder()
{
    return ToEngine(HostDataHome() + "/desktop-directories");
}

std::string GetSetupMergedMenuFolder()
{
    std::string config = Environment("XDG_CONFIG_HOME");
    if (config.empty() || config[0] != '/') {
        config = HostHome() + "/.config";
    }
    while (config.size() > 1 && config.back() == '/') {
        config.pop_back();
    }
    return ToEngine(config + "/menus/applications-merged");
}

std::string GetSetupDesktopFolder()
{
    return ToEngine(HostUserFolder("DESKTOP", "Desktop"));
}

std::vector<std::string> GetSetupSystemFolders()
{
    return {"\\usr", "\\etc", "\\bin", "\\lib", "\\boot", "\\dev", "\\proc", "\\sys"};
}

bool IsOnHomeFileSystem(const std::string& enginePath)
{
    struct stat home;
    if (stat(HostHome().c_str(), &home) != 0) {
        return false;
    }
    std::string path = enginePath;
    struct stat st;
    // Climbs towards the root until a path exists. For "\home\a\new\game" with only "\home\a"
    // present, two names are cut before the devices are compared.
    while (!path.empty()) {
        if (StatHost(path, st)) {
            return st.st_dev == home.st_dev;
        }
        std::size_t cut = path.find_last_of('\\');
        // A separator at position 0 means the parent is the root: "\new" becomes "\", and if that
        // fails too, "\" becomes empty and ends the loop.
        if (cut == std::string::npos || cut == 0) {
            path = path.size() > 1 ? "\\" : "";
        } else {
            path.resize(cut);
        }
    }
    return false;
}

std::vector<std::string> GetSetupMediumRoots()
{
    std::string user = Environment("USER");
    if (user.empty()) {
        if (const passwd* entry = getpwuid(getuid())) {
            user = entry->pw_name != nullptr ? entry->pw_name : "";
        }
    }
    std::vector<std::string> roots;
    std::vector<std::string> parents;
    // The name becomes one path component, so a name holding '/' is not used, and only /mnt is
    // searched.
    if (!user.empty() && user.find('/') == std::string::npos) {
        parents.push_back("/media/" + user);
        parents.push_back("/run/media/" + user);
    }
    parents.push_back("/mnt");
    for (const std::string& parent : parents) {
        DIR* dir = opendir(parent.c_str());
        if (dir == nullptr) {
            continue;
        }
        std::vector<std::string> names;
        while (dirent* entry = readdir(dir)) {
            std::string name = entry->d_name;
            if (name != "." && name != "..") {
                names.push_back(name);
            }
        }
        closedir(dir);
        // readdir promises no order. Sorting makes the result repeatable within each parent, while
        // the parents keep their own order.
        std::sort(names.begin(), names.end());
        for (const std::string& name : names) {
            std::string engine = ToEngine(parent + "/" + name);
            if (!engine.empty()) {
                roots.push_back(engine);
            }
        }
    }
    return roots;
}

bool LaunchSetupProgram(const std::string& engineProgram, const std::vector<std::string>& arguments,
                        const std::string& engineWorkingFolder, int* pid)
{
    std::string program;
    std::string folder;
    if (!SetupHostPath(engineProgram, program) || program.empty() ||
        (!engineWorkingFolder.empty() && !SetupHostPath(engineWorkingFolder, folder))) {
        return false;
    }
    // The child changes to its working folder before the program is looked up, so a relative path
    // must be fixed to this process's folder first. From "/media/cd", "setup" becomes
    // "/media/cd/setup".
    if (program[0] != '/') {
        char cwd[4096];
        if (getcwd(cwd, sizeof(cwd)) == nullptr) {
            return false;
        }
        program = std::string(cwd) + "/" + program;
    }
    if (access(program.c_str(), X_OK) != 0) {
        return false;
    }
    std::vector<std::string> args{program};
    for (const std::string& argument : arguments) {
        std::string utf8;
        if (!SjisToUtf8(argument, utf8)) {
            return false;
        }
        args.push_back(utf8);
    }
    // These pointers refer to the strings in args, so args must not change from here until the
    // spawn returns. The first entry is the program path, and the list must end with a null
    // pointer.
    std::vector<char*> argv;
    for (std::string& arg : args) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!folder.empty()) {
        posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    }
    pid_t child = 0;
    // posix_spawn returns the error number itself, with 0 for success, and leaves errno out of it.
    int result = posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (result != 0) {
        return false;
    }
    // Exactly one side must wait for the child, or it stays behind as a zombie after it ends. The
    // thread copies the process number because it outlives this call.
    if (pid != nullptr) {
        *pid = child;
    } else {
        // Nobody waits for it: a detached reaper collects it.
        std::thread([child] {
            int status = 0;
            waitpid(child, &status, 0);
        }).detach();
    }
    return true;
}

bool SetupHasDisplay()
{
    return !Environment("DISPLAY").empty() || !Environment("WAYLAND_DISPLAY").empty();
}

}  // namespace platform
