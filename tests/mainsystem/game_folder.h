// A fresh game folder on disk as the base folder, with the user's folders and
// the lock folder moved beside it and every notice captured instead of shown.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace mainsystemtest {

class GameFolderTest : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Writes bytes to a file below the game folder, making its folders.
    void Write(const std::string& relative, const std::string& bytes);
    // The engine path of a file below the game folder.
    std::string EnginePath(const std::string& relative) const;
    std::filesystem::path HostPath(const std::string& relative) const { return host_ / relative; }

    std::filesystem::path host_;
    std::string engine_;
    std::vector<std::string> notices_;

private:
    std::string oldBase_;
};

}  // namespace mainsystemtest
