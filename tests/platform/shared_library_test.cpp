/*
 * Tests loading a shared object by its path and looking up its exports. The paths are built beside
 * the running test program, so the module must be placed in that directory. The mapping of engine
 * library names to shared object names is checked separately, on strings alone.
 */
#include "platform/shared_library.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

std::string ModulePath(const std::string& fileName)
{
    // The link leads to the test program itself, so the result is absolute and does not depend on
    // the working directory.
    return (std::filesystem::read_symlink("/proc/self/exe").parent_path() / fileName).string();
}

using AnswerFunction = int (*)();

TEST(SharedLibraryTest, LoadsByAbsolutePathAndFindsExports)
{
    platform::SharedLibrary library;
    ASSERT_TRUE(library.Load(ModulePath("veyra_test_module.so")));
    auto answer = reinterpret_cast<AnswerFunction>(library.Symbol("VeyraTestModuleAnswer"));
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer(), 42);
    EXPECT_EQ(library.Symbol("NoSuchExport"), nullptr);
}

TEST(SharedLibraryTest, EngineDllNameFindsTheSharedObjectBesideIt)
{
    platform::SharedLibrary library;
    EXPECT_TRUE(library.Load(ModulePath("veyra_test_module.DLL")));
}

TEST(SharedLibraryTest, BareAndRelativeNamesAreRefused)
{
    platform::SharedLibrary library;
    for (const std::string& name :
         {std::string("veyra_test_module.so"), std::string("./veyra_test_module.so"),
          std::string("libc.so.6"), std::string("")}) {
        EXPECT_FALSE(library.Load(name)) << name;
        EXPECT_FALSE(library.IsLoaded());
    }
}

TEST(SharedLibraryTest, AttachingNeverLoads)
{
    const std::string path = ModulePath("veyra_test_module.so");
    platform::SharedLibrary attached;
    // Attaching must fail while nothing holds the module, so a handle left open by an earlier test
    // would break this line.
    EXPECT_FALSE(attached.AttachLoaded(path));

    platform::SharedLibrary loaded;
    ASSERT_TRUE(loaded.Load(path));
    ASSERT_TRUE(attached.AttachLoaded(path));
    EXPECT_NE(attached.Symbol("VeyraTestModuleAnswer"), nullptr);
}

TEST(SharedLibraryTest, FileNameMapping)
{
    // Only an ending on the file name is replaced, whatever its case; a name that is nothing but
    // the ending stays, as does one inside a directory name.
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"/game/VeyraRunPatch.dll", "/game/VeyraRunPatch.so"},
        {"/game/X.Dll", "/game/X.so"},
        {"/game/x.so", "/game/x.so"},
        {"/game/.dll", "/game/.dll"},
        {"/game.dll/plugin", "/game.dll/plugin"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platform::SharedLibraryFileName(c.in), c.out) << c.in;
    }
}

}  // namespace
