/*
 * Exercises platform::RegistryStore, a persistent tree of keys that hold named strings and
 * integers, through its calls and through the raw text of its file. The fixture gives each test a
 * folder path of its own, and the test builds a store on it, so a second store on the same path
 * shows what reached the disk. The failure tests compare the file's bytes after a refused call
 * with those before it. The last test uses no fixture and only checks how the environment picks
 * the default folder.
 */
#include "platform/registry_store.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/unique_name.h"

namespace {

namespace fs = std::filesystem;

// SetUp only composes the path, so a store's first write meets a folder that the fixture has not
// made. remove_all takes a missing path without an error, so a test that wrote nothing also tears
// down.
class RegistryStoreTest : public ::testing::Test {
protected:
    void SetUp() override { folder_ = fs::temp_directory_path() / testsupport::UniqueName("veyra-registry"); }
    void TearDown() override { fs::remove_all(folder_); }

    // Reads in binary so that comparisons see the exact bytes. A file that cannot be opened gives
    // an empty string.
    std::string ReadFile(const fs::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    fs::path folder_;
};

// Setting a value here also creates the missing keys above it, Software and Maker, which the
// deletion test relies on.
constexpr char kGameKey[] = "HKEY_CURRENT_USER\\Software\\Maker\\Game";

TEST_F(RegistryStoreTest, ValuesSurviveANewStoreObject)
{
    {
        // The text holds a space, a newline and a literal %20: each has to survive a file of lines
        // with % escapes, and the %20 must not come back as a space.
        platform::RegistryStore store(folder_.string());
        ASSERT_TRUE(store.SetString(kGameKey, "InstallPath", "/opt/game dir/%20\n"));
        ASSERT_TRUE(store.SetInteger(kGameKey, "Version", 0xFFFFFFFFu));
        ASSERT_TRUE(store.SetString(kGameKey, "", ""));
    }
    platform::RegistryStore store(folder_.string());
    std::string text;
    std::uint32_t number = 0;
    // Key and value names match whatever their case, and one trailing backslash on the key is
    // ignored.
    ASSERT_TRUE(store.GetString("hkey_current_user\\SOFTWARE\\maker\\game\\", "installpath", text));
    EXPECT_EQ(text, "/opt/game dir/%20\n");
    ASSERT_TRUE(store.GetInteger(kGameKey, "Version", number));
    EXPECT_EQ(number, 0xFFFFFFFFu);
    ASSERT_TRUE(store.GetString(kGameKey, "", text));
    EXPECT_EQ(text, "");

    EXPECT_FALSE(store.GetInteger(kGameKey, "InstallPath", number)) << "a string is not an integer";
    EXPECT_FALSE(store.GetString(kGameKey, "Version", text));
    EXPECT_FALSE(store.GetString(kGameKey, "Missing", text));
    EXPECT_FALSE(store.GetString("HKEY_CURRENT_USER\\Software\\Other", "InstallPath", text));
}

TEST_F(RegistryStoreTest, SettingAValueAgainReplacesItsTypeAndText)
{
    platform::RegistryStore store(folder_.string());
    ASSERT_TRUE(store.SetString(kGameKey, "Mode", "full"));
    // MODE finds the entry made as Mode: the entry keeps its first spelling and takes the new type
    // and number, so one value is listed, not two.
    ASSERT_TRUE(store.SetInteger(kGameKey, "MODE", 2));
    std::vector<platform::RegistryValue> values;
    ASSERT_TRUE(store.EnumerateValues(kGameKey, values));
    ASSERT_EQ(values.size(), 1u);
    EXPECT_EQ(values[0].name, "Mode");
    EXPECT_EQ(values[0].type, platform::RegistryValue::Type::Integer);
    EXPECT_EQ(values[0].number, 2u);
}

TEST_F(RegistryStoreTest, TwoByteCharactersWithABackslashTrailByteStayOneKey)
{
    // "ソフト": the first character's trail byte is 0x5C, the path separator.
    const std::string key = "HKEY_CURRENT_USER\\\x83\x5C\x83t\x83g";
    platform::RegistryStore store(folder_.string());
    // Splitting at every 0x5C byte would make a key "\x83" with a child below it; read by
    // character, the six bytes are one direct child of the root.
    ASSERT_TRUE(store.SetInteger(key, "A", 1));
    std::vector<std::string> names;
    ASSERT_TRUE(store.EnumerateSubkeys("HKEY_CURRENT_USER", names));
    EXPECT_EQ(names, std::vector<std::string>{"\x83\x5C\x83t\x83g"});
}

TEST_F(RegistryStoreTest, EnumerationListsDirectChildrenInCreationOrder)
{
    platform::RegistryStore store(folder_.string());
    // This one call also makes Software and B. Deep is B's child, so it is not listed under
    // Software, and B stays ahead of A because it was made first.
    ASSERT_TRUE(store.CreateKey("HKCU\\Software\\B\\Deep"));
    ASSERT_TRUE(store.CreateKey("HKCU\\Software\\A"));
    ASSERT_TRUE(store.SetString("HKCU\\Software", "x", "1"));
    ASSERT_TRUE(store.SetInteger("HKCU\\Software", "y", 2));

    std::vector<std::string> names;
    ASSERT_TRUE(store.EnumerateSubkeys("HKCU\\Software", names));
    EXPECT_EQ(names, (std::vector<std::string>{"B", "A"}));
    std::vector<platform::RegistryValue> values;
    ASSERT_TRUE(store.EnumerateValues("HKCU\\Software", values));
    ASSERT_EQ(values.size(), 2u);
    EXPECT_EQ(values[0].name, "x");
    EXPECT_EQ(values[1].name, "y");

    // names still holds B and A from the call above, so the failing call has to clear it.
    EXPECT_FALSE(store.EnumerateSubkeys("HKCU\\Nothing", names));
    EXPECT_TRUE(names.empty());
}

TEST_F(RegistryStoreTest, KeysAreDeletedOnlyWithoutSubkeys)
{
    platform::RegistryStore store(folder_.string());
    ASSERT_TRUE(store.SetString(kGameKey, "InstallPath", "/opt/game"));
    EXPECT_FALSE(store.DeleteKey("HKEY_CURRENT_USER\\Software\\Maker"));
    EXPECT_TRUE(store.KeyExists("HKEY_CURRENT_USER\\Software\\Maker"));

    // A value in the key does not block its deletion, only a subkey does. Once Game is gone Maker
    // can go too, and Software stays: deleting a key never removes its parent.
    EXPECT_TRUE(store.DeleteKey(kGameKey));
    EXPECT_FALSE(store.KeyExists(kGameKey));
    EXPECT_FALSE(store.DeleteKey(kGameKey));
    EXPECT_TRUE(store.DeleteKey("HKEY_CURRENT_USER\\Software\\Maker"));
    EXPECT_TRUE(store.KeyExists("HKEY_CURRENT_USER\\Software"));
}

TEST_F(RegistryStoreTest, DeleteValue)
{
    platform::RegistryStore store(folder_.string());
    ASSERT_TRUE(store.SetString(kGameKey, "a", "1"));
    EXPECT_TRUE(store.DeleteValue(kGameKey, "A"));
    EXPECT_FALSE(store.DeleteValue(kGameKey, "a"));
    EXPECT_TRUE(store.KeyExists(kGameKey));
}

TEST_F(RegistryStoreTest, InvalidKeyPathsAreRefused)
{
    platform::RegistryStore store(folder_.string());
    for (const char* key : {"", "\\", "HKCU\\\\Software", "\\\\"}) {
        EXPECT_FALSE(store.CreateKey(key)) << key;
        EXPECT_FALSE(store.SetString(key, "a", "b")) << key;
    }
}

TEST_F(RegistryStoreTest, AnInterruptedWriteLeavesTheOldStore)
{
    platform::RegistryStore store(folder_.string());
    ASSERT_TRUE(store.SetString(kGameKey, "InstallPath", "/old"));
    std::string before = ReadFile(store.FilePath());

    // The hook belongs to this store object alone. Returning false stops the write before it
    // replaces the file; the store opened below has no hook, so its write goes through.
    store.SetBeforeCommitHook([] { return false; });
    EXPECT_FALSE(store.SetString(kGameKey, "InstallPath", "/new"));
    EXPECT_EQ(ReadFile(store.FilePath()), before);

    platform::RegistryStore fresh(folder_.string());
    std::string text;
    ASSERT_TRUE(fresh.GetString(kGameKey, "InstallPath", text));
    EXPECT_EQ(text, "/old");
    // The abandoned temporary file does not stand in the way of the next write.
    ASSERT_TRUE(fresh.SetString(kGameKey, "InstallPath", "/newer"));
    ASSERT_TRUE(fresh.GetString(kGameKey, "InstallPath", text));
    EXPECT_EQ(text, "/newer");
}

TEST_F(RegistryStoreTest, ADamagedStoreIsNeitherReadNorOverwritten)
{
    // Each entry breaks the format in its own way: 4294967296 is one above the largest 32-bit
    // number, "%4" is an escape cut short, and "K hkcu" and "S A 2" repeat an earlier name in
    // another case.
    const char* damaged[] = {
        "",
        "NotARegistry\n",
        "VeyraRegistry 1",
        "VeyraRegistry 1\nS a b\n",
        "VeyraRegistry 1\nK HKCU\nI n 4294967296\n",
        "VeyraRegistry 1\nK HKCU\nI n -1\n",
        "VeyraRegistry 1\nK HKCU\nS n %4\n",
        "VeyraRegistry 1\nK HKCU\nS n %zz\n",
        "VeyraRegistry 1\nK HKCU\nK hkcu\n",
        "VeyraRegistry 1\nK HKCU\\\\x\n",
        "VeyraRegistry 1\nK HKCU\nS a 1\nS A 2\n",
        "VeyraRegistry 1\nK HKCU\nX a 1\n",
    };
    for (const char* content : damaged) {
        fs::create_directories(folder_);
        platform::RegistryStore store(folder_.string());
        {
            // The store was built before this content was written, so it has to read the file when
            // it is called. The inner scope closes the stream first, which puts all the bytes in
            // the file.
            std::ofstream out(store.FilePath(), std::ios::binary | std::ios::trunc);
            out << content;
        }
        std::string text;
        EXPECT_FALSE(store.GetString("HKCU", "a", text)) << content;
        // GetString is also false for a value that is merely absent; the refused write and the
        // unchanged bytes show that the damage itself was noticed.
        EXPECT_FALSE(store.SetString("HKCU", "a", "b")) << content;
        EXPECT_EQ(ReadFile(store.FilePath()), content);
    }
}

TEST(RegistryStoreFolderTest, EnvironmentChoosesTheFolder)
{
    const char* saved = std::getenv("VEYRA_REGISTRY_ROOT");
    // Copied because setenv may invalidate the text getenv returned; the pointer is used later
    // only to tell an unset variable from a set one.
    std::string restore = saved != nullptr ? saved : "";
    setenv("VEYRA_REGISTRY_ROOT", "/somewhere/registry", 1);
    EXPECT_EQ(platform::RegistryStore::DefaultFolder(), "/somewhere/registry");
    setenv("VEYRA_REGISTRY_ROOT", "relative", 1);
    EXPECT_NE(platform::RegistryStore::DefaultFolder(), "relative");
    if (saved != nullptr) {
        setenv("VEYRA_REGISTRY_ROOT", restore.c_str(), 1);
    } else {
        unsetenv("VEYRA_REGISTRY_ROOT");
    }
}

}  // namespace
