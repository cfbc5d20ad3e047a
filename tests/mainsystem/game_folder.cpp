/*
 * Gives each test its own temporary folder tree and points the process at it through the XDG
 * variables, the engine's base folder and the message box responder. SetUp must run before Write
 * or EnginePath, which build on the paths it stores. TearDown clears the responder, restores the
 * old base folder and deletes the tree.
 */
#include "game_folder.h"

#include <cstdlib>
#include <fstream>
#include <random>

#include "base/debug_output.h"
#include "base/file.h"
#include "base/user_notice.h"
#include "platform/host_fs.h"
#include "platform/message_box.h"

namespace mainsystemtest {

void GameFolderTest::SetUp()
{
    host_ = std::filesystem::temp_directory_path() / ("veyra-main-" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(host_ / "game");
    std::filesystem::create_directories(host_ / "documents");
    std::filesystem::create_directories(host_ / "data");
    std::filesystem::create_directories(host_ / "runtime");
    setenv("XDG_DOCUMENTS_DIR", (host_ / "documents").c_str(), 1);
    setenv("XDG_DATA_HOME", (host_ / "data").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (host_ / "runtime").c_str(), 1);
    // From here on host_ is the game folder itself, so TearDown has to delete its parent to remove
    // everything.
    host_ /= "game";
    ASSERT_TRUE(platform::ToEnginePath(host_.string(), engine_));
    oldBase_ = filesystem::GetBaseFolder();
    filesystem::SetBaseFolder(engine_);
    usernotice::SetConsoleMode(false);
    common::SetConsoleMode(false);
    // Answers at once, so no test waits for a user. It captures this and must therefore be cleared
    // before the fixture is destroyed.
    platform::SetMessageBoxResponder([this](const platform::MessageBoxRequest& request) {
        notices_.push_back(request.text);
        return platform::kMessageBoxOk;
    });
}

void GameFolderTest::TearDown()
{
    platform::SetMessageBoxResponder({});
    usernotice::SetConsoleMode(false);
    common::SetConsoleMode(false);
    filesystem::SetBaseFolder(oldBase_);
    std::error_code ignored;
    std::filesystem::remove_all(host_.parent_path(), ignored);
}

void GameFolderTest::Write(const std::string& relative, const std::string& bytes)
{
    std::string hostRelative = relative;
    // Engine-style names work as well: sub\more.inc becomes sub/more.inc on the host.
    for (char& c : hostRelative) {
        if (c == '\\') {
            c = '/';
        }
    }
    const std::filesystem::path path = host_ / hostRelative;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string GameFolderTest::EnginePath(const std::string& relative) const
{
    std::string path = engine_ + "\\" + relative;
    for (char& c : path) {
        if (c == '/') {
            c = '\\';
        }
    }
    return path;
}

}  // namespace mainsystemtest
