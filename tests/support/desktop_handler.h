// A desktop's default handler of the test's own: a desktop entry in a data
// folder of the test's, named the default for web addresses and pages in a
// settings folder of the test's, whose program writes the arguments it is
// given into a file. The desktop's opener (GIO) reads these folders once per
// process, so a test sets this up before anything opens a target.
#pragma once

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace testsupport {

class DesktopHandler {
public:
    // `field` is the handler's field code: "%u" gives it addresses, "%f" local paths.
    explicit DesktopHandler(const std::filesystem::path& folder, const std::string& field = "%u")
        : folder_(folder)
    {
        namespace fs = std::filesystem;
        fs::create_directories(folder / "data" / "applications");
        fs::create_directories(folder / "config");
        const fs::path program = folder / "handler";
        {
            std::ofstream script(program);
            script << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > '" << Record().string() << ".part' && mv '"
                   << Record().string() << ".part' '" << Record().string() << "'\n";
        }
        fs::permissions(program, fs::perms::owner_all);
        {
            std::ofstream entry(folder / "data" / "applications" / "veyra-test-handler.desktop");
            entry << "[Desktop Entry]\nType=Application\nName=Handler\nExec=" << program.string() << " "
                  << field << "\nMimeType=x-scheme-handler/http;x-scheme-handler/https;text/html;\n";
        }
        Handle({});
        Set("XDG_DATA_HOME", folder / "data");
        Set("XDG_CONFIG_HOME", folder / "config");
        // The machine's own handlers stay out of it; its file types count.
        fs::create_directories(folder / "system");
        std::error_code ignored;
        fs::create_directory_symlink("/usr/share/mime", folder / "system" / "mime", ignored);
        Set("XDG_DATA_DIRS", folder / "system");
        Set("XDG_CONFIG_DIRS", folder / "none");
    }

    // The environment as it was (the opener keeps what it read).
    ~DesktopHandler()
    {
        for (const auto& [name, value] : saved_) {
            value.empty() ? unsetenv(name.c_str()) : setenv(name.c_str(), value.c_str() + 1, 1);
        }
    }
    DesktopHandler(const DesktopHandler&) = delete;
    DesktopHandler& operator=(const DesktopHandler&) = delete;

    std::filesystem::path Record() const { return folder_ / "args"; }
    std::filesystem::path DataHome() const { return folder_ / "data"; }
    std::filesystem::path ConfigHome() const { return folder_ / "config"; }

    // Makes the handler the default for these file types too (besides web addresses and pages).
    void Handle(const std::vector<std::string>& types) const
    {
        std::ofstream list(folder_ / "config" / "mimeapps.list");
        list << "[Default Applications]\n";
        for (const char* type : {"x-scheme-handler/http", "x-scheme-handler/https", "text/html"}) {
            list << type << "=veyra-test-handler.desktop\n";
        }
        for (const std::string& type : types) {
            list << type << "=veyra-test-handler.desktop\n";
        }
    }

    // What the handler was given last ("COUNT\nARG\n..."), once it has run;
    // empty when it did not run within the hang guard.
    std::string Received() const
    {
        for (int i = 0; i < 3000 && !std::filesystem::exists(Record()); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        std::ifstream in(Record());
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    void Forget() const { std::filesystem::remove(Record()); }

private:
    void Set(const std::string& name, const std::filesystem::path& value)
    {
        const char* old = std::getenv(name.c_str());
        // "=" before a value that was set, so that an empty value is told from none.
        saved_.emplace_back(name, old != nullptr ? "=" + std::string(old) : std::string());
        setenv(name.c_str(), value.c_str(), 1);
    }

    std::filesystem::path folder_;
    std::vector<std::pair<std::string, std::string>> saved_;
};

}  // namespace testsupport
