// A fresh host folder for the definition file tests, removed afterwards; files
// are handed back by their engine paths.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "support/unique_name.h"

namespace extest {

class CScratch {
public:
    CScratch()
    {
        host_ = std::filesystem::temp_directory_path() / testsupport::UniqueName("veyra_ex");
        std::filesystem::create_directories(host_);
    }
    ~CScratch() { std::filesystem::remove_all(host_); }
    CScratch(const CScratch&) = delete;
    CScratch& operator=(const CScratch&) = delete;

    std::string Write(const std::string& name, const std::vector<std::uint8_t>& bytes) const
    {
        std::filesystem::create_directories((host_ / name).parent_path());
        std::ofstream(host_ / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return Engine(name);
    }
    std::string Write(const std::string& name, const std::string& text) const
    {
        return Write(name, std::vector<std::uint8_t>(text.begin(), text.end()));
    }
    // Where a file of the folder is on the host, as the messages name it.
    std::string Host(const std::string& name) const { return (host_ / name).string(); }
    std::string Engine(const std::string& name) const
    {
        std::string path = (host_ / name).string();
        for (char& c : path) {
            c = c == '/' ? '\\' : c;
        }
        return path;
    }

private:
    std::filesystem::path host_;
};

}  // namespace extest
