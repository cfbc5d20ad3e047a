// Sweeper over a settings store in a temporary HOME.
#include "setup/sweeper/sweeper.h"
#include "base/sjis_literal.h"

#include <gtest/gtest.h>

#include "platform/registry_store.h"
#include "platform/setup/dialog/dialog_layer.h"
#include "setup/setup_sandbox.h"

namespace {

using setuptest::Sandbox;

// What one run gave: the return value, and the text of its first message box, empty if none was
// shown.
struct Outcome {
    bool ok = false;
    std::string message;
};

// Runs Sweeper once against the current folder and registry, with a scripted runner in place of
// real dialogs, and expects exactly one box per run.
Outcome Sweep()
{
    ScriptedDialogRunner runner;
    runner.SetQuiet(true);
    SetDialogRunner(&runner);
    Outcome outcome;
    outcome.ok = SweeperRun();
    // The runner is a local, so its pointer is withdrawn before it goes out of scope.
    SetDialogRunner(nullptr);
    EXPECT_EQ(runner.Messages().size(), 1u);
    // The count check above does not stop the function, so an empty list must not be indexed.
    if (!runner.Messages().empty()) {
        outcome.message = runner.Messages()[0].request.text;
        EXPECT_EQ(runner.Messages()[0].request.caption, "Sweeper");
    }
    return outcome;
}

TEST(SweeperTest, DeletesTheKeyOnceAndFailsTheSecondTime)
{
    Sandbox sandbox;
    Sandbox::Write(sandbox.InstallSet() / "Installer.ini", setuptest::kSettings);
    std::filesystem::current_path(sandbox.InstallSet());
    const std::string key = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Corvel\\Demo";
    // This is the #Registry value of kSettings below HKEY_LOCAL_MACHINE; setting a value brings
    // the key into being.
    ASSERT_TRUE(platform::RegistryStore().SetString(key, "InstallPath", "\\somewhere"));

    Outcome first = Sweep();
    EXPECT_TRUE(first.ok);
    EXPECT_EQ(first.message, "レジストリ情報を削除しました"_sj);
    EXPECT_FALSE(platform::RegistryStore().KeyExists(key));
    EXPECT_TRUE(platform::RegistryStore().KeyExists("HKEY_LOCAL_MACHINE\\SOFTWARE\\Corvel"));

    // The settings are unchanged but the key is gone by now, which counts as a failed deletion.
    Outcome second = Sweep();
    EXPECT_FALSE(second.ok);
    EXPECT_EQ(second.message, "レジストリ情報の削除に失敗しました"_sj);
}

TEST(SweeperTest, KeyWithSubkeysStays)
{
    Sandbox sandbox;
    Sandbox::Write(sandbox.InstallSet() / "Installer.ini", setuptest::kSettings);
    std::filesystem::current_path(sandbox.InstallSet());
    // Creating "Sub" also makes "Demo" above it, so the key to be deleted has a child.
    ASSERT_TRUE(platform::RegistryStore().CreateKey("HKEY_LOCAL_MACHINE\\SOFTWARE\\Corvel\\Demo\\Sub"));
    Outcome outcome = Sweep();
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.message, "レジストリ情報の削除に失敗しました"_sj);
}

TEST(SweeperTest, EmptyKeyAndMissingSettings)
{
    Sandbox sandbox;
    // Settings that name no registry key leave nothing to delete: the run still succeeds, with a
    // message of its own.
    Sandbox::Write(sandbox.InstallSet() / "Installer.ini", "#GameName = \"Demo\"\n");
    std::filesystem::current_path(sandbox.InstallSet());
    Outcome empty = Sweep();
    EXPECT_TRUE(empty.ok);
    EXPECT_EQ(empty.message, "レジストリ名が見つかりませんでした"_sj);

    // Without settings in the current folder it looks beside the program, which has none either.
    std::filesystem::current_path(sandbox.Root());
    Outcome missing = Sweep();
    EXPECT_FALSE(missing.ok);
    // rfind from position 0 tests only for the prefix; whatever follows the opening bracket is not
    // compared.
    EXPECT_EQ(missing.message.rfind("インストーラ設定ファイルの読み込みに失敗しました\n\n【 "_sj, 0), 0u);
}

}  // namespace
