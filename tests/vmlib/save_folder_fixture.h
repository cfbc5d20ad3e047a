// A fresh save folder in the host's temporary folder, and every notice kept
// instead of shown.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "platform/host_fs.h"
#include "platform/message_box.h"
#include "vmlib/savedata/save_data.h"

namespace vmlibtest {

// Files kept in memory, for tests that write many files and need no disk.
class CMemorySaveData : public common::SuicideRefCounter<ISaveData> {
public:
    bool Write(const std::string& name, const std::vector<std::uint8_t>& data) override
    {
        files[name] = data;
        return true;
    }
    // A missing name returns false and leaves data untouched, as a read from disk does.
    bool Read(const std::string& name, std::vector<std::uint8_t>& data) override
    {
        const auto found = files.find(name);
        if (found == files.end()) {
            return false;
        }
        data = found->second;
        return true;
    }
    bool Exists(const std::string& name) override { return files.count(name) != 0; }
    bool Delete(const std::string& name) override
    {
        // Erasing an absent name does nothing, so deleting a missing file succeeds here too.
        files.erase(name);
        return true;
    }

    // Keyed by the name exactly as given, with no name check: "a\\b" and "a/b" are two entries.
    std::map<std::string, std::vector<std::uint8_t>> files;
};

// SetUp changes two process-wide settings, the save folder path and the message box responder, and
// TearDown resets both. A derived fixture that overrides either method has to call this one.
class SaveFolderTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The random number keeps test processes running side by side out of each other's folders.
        host = std::filesystem::temp_directory_path() /
               ("veyra-vmlib-" + std::to_string(std::random_device{}()));
        std::filesystem::create_directories(host);
        std::string folder;
        ASSERT_TRUE(platform::ToEnginePath(host.string(), folder));
        savedata::g_SaveFolderPath = folder + "\\";
        // The responder holds this, so it must be taken out before the fixture is destroyed.
        // noticeAnswer is read at each notice, so a test may change it midway.
        platform::SetMessageBoxResponder([this](const platform::MessageBoxRequest& request) {
            notices.push_back(request.text);
            return noticeAnswer;
        });
    }

    void TearDown() override
    {
        platform::SetMessageBoxResponder({});
        savedata::g_SaveFolderPath.clear();
        std::error_code ignored;
        // The error_code overload keeps a failed clean-up from throwing.
        std::filesystem::remove_all(host, ignored);
    }

    std::vector<std::uint8_t> HostBytes(const std::string& name) const
    {
        // A file that cannot be opened gives an empty result, the same as an empty file; use
        // HostNames to tell them apart.
        std::ifstream in(host / name, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    void WriteHost(const std::string& name, const std::vector<std::uint8_t>& bytes) const
    {
        std::ofstream out(host / name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }

    std::vector<std::string> HostNames() const
    {
        std::vector<std::string> names;
        // Lists the top level only, and in no fixed order, hence the sort.
        for (const auto& entry : std::filesystem::directory_iterator(host)) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    std::filesystem::path host;
    std::vector<std::string> notices;
    int noticeAnswer = platform::kMessageBoxOk;
};

}  // namespace vmlibtest
