/*
 * Finds flats by name in loose folders and an archive, caches them, loads them on a worker thread,
 * and checks each of these. The fixture gives each test its own temporary base folder and a fake
 * factory with an archive in memory; a test fills either one, calls Init, then asks the manager
 * for flats. The flats are tiny and differ in part width, so the width that comes back tells which
 * source served it. Tests with background jobs call WaitIdle before they rely on a job's result.
 */
#include "parts/animation/flat_manager.h"
#include "parts/animation/flat_pending_load.h"
#include "support/unique_name.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

#include "base/debug_output.h"
#include "base/file.h"
#include "base/sjis_literal.h"
#include "flat_test_support.h"
#include "vm/main_system_interfaces.h"

namespace {

using flattest::Bytes;
using partsengine::CFlatManager;

using flattest::FakeFactory;

// Points the process-wide base folder at a temporary directory for the length of a test. What
// SetUp changes globally, TearDown has to put back, or the next test would look for its files in a
// deleted folder.
class FlatManagerTest : public flattest::FlatReaderTest {
protected:
    void SetUp() override
    {
        FlatReaderTest::SetUp();
        m_host = std::filesystem::temp_directory_path() / testsupport::UniqueName("veyra_flat");
        // Loose files have two homes: 01_First is searched before the archive and 02_Last after
        // it.
        std::filesystem::create_directories(m_host / "DebugData/01_First/Flat");
        std::filesystem::create_directories(m_host / "DebugData/02_Last/Flat");
        std::string engine = m_host.string();
        // The base folder is handed over with backslashes, while the tests write their files
        // through m_host with the platform's own separators.
        std::replace(engine.begin(), engine.end(), '/', '\\');
        // Read before the next line replaces it, as TearDown needs the old value.
        m_oldBase = filesystem::GetBaseFolder();
        filesystem::SetBaseFolder(engine);
        factory = common::CInterfacePtr<FakeFactory>(new FakeFactory);
    }
    void TearDown() override
    {
        // As a member the manager would be destroyed only after TearDown, so it is ended by hand
        // before the base folder changes back and the files under it are removed.
        manager.Term();
        // A provider set by a test may refer to that test's locals, which are gone by now.
        common::SetInterfaceProvider({});
        filesystem::SetBaseFolder(m_oldBase);
        std::filesystem::remove_all(m_host);
        FlatReaderTest::TearDown();
    }

    // A flat told apart from others by its width as a part.
    static Bytes Flat(int32_t partsWidth)
    {
        // A header alone makes a flat that loads. The height is fixed at 7, which the size test
        // relies on.
        flatpack::CFlatWriter writer;
        flatpack::SHeader header;
        header.partsWidth = partsWidth;
        header.partsHeight = 7;
        writer.Header32(header);
        return writer.bytes;
    }
    // The parent folder must exist already, since the stream creates only the file. SetUp makes
    // both Flat folders.
    void WriteFile(const std::string& relative, const Bytes& bytes)
    {
        std::ofstream out(m_host / relative, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    // Gives -1 for a flat that can't be had, so a table can list failure as just another expected
    // width.
    int32_t WidthOf(const std::string& name)
    {
        auto data = manager.GetFlatData(name);
        return data ? data->partsWidth : -1;
    }

    common::CInterfacePtr<FakeFactory> factory;
    // Declared after the factory and therefore destroyed before it.
    CFlatManager manager;
    std::filesystem::path m_host;

private:
    std::string m_oldBase;
};

TEST_F(FlatManagerTest, NameWithOrWithoutExtensionIsOneFlat)
{
    factory->archive->Add("logo", Flat(10));
    ASSERT_TRUE(manager.Init(factory.Get(), false, "code.qcf"));
    auto a = manager.GetFlatData("logo");
    auto b = manager.GetFlatData("logo.flat");
    ASSERT_TRUE(a);
    // Compares the pointers, not the contents: both spellings must lead to the same cached object.
    EXPECT_EQ(a, b);
    EXPECT_EQ(a->partsWidth, 10);
    EXPECT_TRUE(manager.Exists("logo"));
    EXPECT_FALSE(manager.Exists("other"));
    EXPECT_FALSE(manager.GetFlatData("other"));
}

TEST_F(FlatManagerTest, SourcesInOrder)
{
    // One row says which of the three sources hold the flat and which width should win. The
    // archive copy has width 2 and the last folder's copy 3; firstBytes is what the first folder's
    // file holds, readable or not.
    struct Case {
        const char* name;
        bool development;
        bool first, archive, last;
        Bytes firstBytes;
        int32_t expected;
    };
    const std::vector<Case> cases = {
        {"archive alone", false, false, true, false, Flat(2), 2},
        {"loose files ignored outside development", false, true, false, true, Flat(1), -1},
        {"first hides the archive", true, true, true, true, Flat(1), 1},
        {"archive before last", true, false, true, true, Flat(1), 2},
        {"last when nothing else", true, false, false, true, Flat(1), 3},
        {"bad first file does not hide the archive", true, true, true, true, Bytes{1, 2, 3}, 2},
        {"bad first file falls through to last", true, true, false, true, Bytes{'F', 'L'}, 3},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Files and archive entries of earlier rows stay in place, so every row uses a new name:
        // flat0, flat1 and so on.
        const std::string name = "flat" + std::to_string(n++);
        if (c.first) {
            WriteFile("DebugData/01_First/Flat/" + name + ".flat", c.firstBytes);
        }
        if (c.archive) {
            factory->archive->Add(name, Flat(2));
        }
        if (c.last) {
            WriteFile("DebugData/02_Last/Flat/" + name + ".flat", Flat(3));
        }
        ASSERT_TRUE(manager.Init(factory.Get(), c.development, "code.qcf"));
        EXPECT_EQ(WidthOf(name + ".flat"), c.expected);
        // For the row with loose files outside development, expected is -1 and development is
        // false, so both halves are false: Exists must deny a name whose files do lie on disk.
        EXPECT_EQ(manager.Exists(name), c.expected != -1 || (c.development && (c.first || c.last)));
    }
}

TEST_F(FlatManagerTest, AFolderNamedLikeTheFileIsAbsent)
{
    ASSERT_TRUE(manager.Init(factory.Get(), true, "code.qcf"));
    // Written after Init, so the lookup has to go to the disk when asked and not rely on a list
    // made at Init.
    WriteFile("DebugData/02_Last/Flat/real.flat", Flat(4));
    // A directory with the right name in the folder searched first must be passed over, so that
    // the real file of width 4 in the last folder is found.
    std::filesystem::create_directories(m_host / "DebugData/01_First/Flat/real.flat");
    std::filesystem::create_directories(m_host / "DebugData/01_First/Flat/folder.flat");
    EXPECT_EQ(WidthOf("real"), 4);
    EXPECT_FALSE(manager.Exists("folder"));
    EXPECT_FALSE(manager.GetFlatData("folder"));
}

TEST_F(FlatManagerTest, CompanionSounds)
{
    factory->archive->Add("a", Flat(1));
    // The archive keeps a flat's companion sound as a separate entry, named after the flat with a
    // fixed Shift-JIS suffix. The literal has to be in that encoding to match.
    factory->archive->Add(std::string("a") + "／効果音"_sj, {'R', 'I', 'F', 'F'});
    factory->archive->Add("empty", Flat(1));
    factory->archive->Add(std::string("empty") + "／効果音"_sj, {});
    factory->archive->Add("silent", Flat(1));
    factory->archive->Add("loose", Flat(1));
    // This flat comes from the archive while its sounds are loose files. The two sounds differ in
    // length, 3 bytes against 1, so the size checked below shows that the first folder's file was
    // chosen.
    WriteFile("DebugData/01_First/Flat/loose.ogg", {'O', 'g', 'g'});
    WriteFile("DebugData/02_Last/Flat/loose.wav", {'W'});
    WriteFile("DebugData/01_First/Flat/emptyloose.flat", Flat(1));
    WriteFile("DebugData/01_First/Flat/emptyloose.wav", {});
    ASSERT_TRUE(manager.Init(factory.Get(), true, "code.qcf"));

    auto a = manager.GetFlatData("a");
    ASSERT_TRUE(a);
    ASSERT_TRUE(a->GetSound(""));
    EXPECT_EQ(a->GetSound("")->GetSize(), 4);
    // A companion of no bytes fails the whole flat; none at all is fine.
    EXPECT_FALSE(manager.GetFlatData("empty"));
    EXPECT_FALSE(manager.GetFlatData("emptyloose"));
    auto silent = manager.GetFlatData("silent");
    ASSERT_TRUE(silent);
    EXPECT_FALSE(silent->GetSound(""));
    auto loose = manager.GetFlatData("loose");
    ASSERT_TRUE(loose);
    ASSERT_TRUE(loose->GetSound(""));
    EXPECT_EQ(loose->GetSound("")->GetSize(), 3);
}

TEST_F(FlatManagerTest, CacheLivesWhileSomeoneShowsTheFlat)
{
    factory->archive->Add("a", Flat(1));
    factory->archive->Add("b", Flat(2));
    ASSERT_TRUE(manager.Init(factory.Get(), false, "code.qcf"));
    // Watches the flat without keeping it alive, so expiry shows when the manager lets go of it.
    std::weak_ptr<partsengine::CFlatData> weak;
    {
        auto shown = manager.GetFlatData("a");
        weak = shown;
        EXPECT_EQ(manager.GetFlatData("a"), shown);
    }
    // Released by its last user, it stays until the next lookup of any flat.
    EXPECT_FALSE(weak.expired());
    manager.GetFlatData("b");
    EXPECT_TRUE(weak.expired());

    // The earlier object is gone, so this loads the flat anew. After the reset the cache is its
    // only holder, and the second Init must drop it.
    auto kept = manager.GetFlatData("a");
    weak = kept;
    kept.reset();
    ASSERT_TRUE(manager.Init(factory.Get(), false, "code.qcf"));
    EXPECT_TRUE(weak.expired());

    // Odd starting values make it visible that a missing flat leaves both outputs untouched.
    int32_t width = -5, height = -6;
    manager.GetFlatPartsSize("missing", width, height);
    EXPECT_EQ(width, -5);
    EXPECT_EQ(height, -6);
    manager.GetFlatPartsSize("b", width, height);
    EXPECT_EQ(width, 2);
    EXPECT_EQ(height, 7);
}

TEST_F(FlatManagerTest, InitRegistersTheProgramsArchive)
{
    // The archive's name is built from the program's: "game.qcf" gives "gameFlat.qpa". The file
    // has to be present in the base folder to be registered.
    WriteFile("gameFlat.qpa", {1});
    ASSERT_TRUE(manager.Init(factory.Get(), false, "game.qcf"));
    ASSERT_EQ(factory->loads.size(), 1u);
    EXPECT_EQ(factory->loads[0].first, 3);
    EXPECT_EQ(factory->loads[0].second, "gameFlat.qpa");
    // There is no "otherFlat.qpa" on disk. Init still succeeds but registers nothing, so the count
    // stays at one.
    ASSERT_TRUE(manager.Init(factory.Get(), false, "other.qcf"));
    EXPECT_EQ(factory->loads.size(), 1u);
    EXPECT_FALSE(manager.Init(nullptr, false, "game.qcf"));
}

// Without the archive service Init fails, but development mode is read first,
// so loose files still serve.
TEST_F(FlatManagerTest, WithoutTheArchiveServiceLooseFilesStillServe)
{
    // The provider below hands out a plain pointer to this local, which must live as long as
    // anyone may ask for it.
    struct DebugMode : IDebugMode {
        bool IsDebugMode() override { return true; }
    } debugMode;
    common::SetInterfaceProvider([&](const common::InterfaceId& id) -> void* {
        // Cast to the interface before it becomes a void pointer, because only that address may be
        // turned back into an IDebugMode pointer.
        return id == IID_IDebugMode ? static_cast<IDebugMode*>(&debugMode) : nullptr;
    });
    // With the factory released, Init without arguments finds no archive service.
    qpafactory::ReleaseFactory();
    WriteFile("DebugData/01_First/Flat/loose.flat", Flat(8));
    EXPECT_FALSE(manager.Init());
    EXPECT_TRUE(manager.IsDevelopment());
    EXPECT_EQ(WidthOf("loose"), 8);
    EXPECT_TRUE(manager.Exists("loose"));
}

// A job target that counts its runs. The counter is atomic because Load runs on the worker while
// the test owns the number, and it is held by reference, so it must outlive the target.
class CountedTarget : public common::SuicideRefCounter<IInterface> {
public:
    explicit CountedTarget(std::atomic<int>& runs) : m_runs(runs) {}
    bool Load()
    {
        ++m_runs;
        return true;
    }

private:
    std::atomic<int>& m_runs;
};

TEST_F(FlatManagerTest, BackgroundJobsAndLoadsFromTwoThreads)
{
    factory->archive->Add("shared", Flat(5));
    ASSERT_TRUE(manager.Init(factory.Get(), false, "code.qcf"));
    std::atomic<int> runs{0};
    common::CInterfacePtr<CountedTarget> target(new CountedTarget(runs));
    for (int i = 0; i < 3; ++i) {
        // Jobs for the same target and routine are not merged: three requests give three runs.
        ASSERT_TRUE(manager.AddLoadJob(target.Get(), &CountedTarget::Load));
    }
    manager.WaitIdle();
    EXPECT_EQ(runs.load(), 3);
    EXPECT_FALSE(manager.IsWorkPending());

    // One round may not make the two threads overlap, so the race is repeated. Each thread uses a
    // different spelling, and both must end up with the same object.
    for (int round = 0; round < 20; ++round) {
        std::shared_ptr<partsengine::CFlatData> fromWorker;
        std::shared_ptr<partsengine::CFlatData> fromMain;
        std::thread other([&] { fromWorker = manager.GetFlatData("shared"); });
        fromMain = manager.GetFlatData("shared.flat");
        // Joining comes before fromWorker is read; otherwise the comparison would race with the
        // other thread's write.
        other.join();
        ASSERT_TRUE(fromMain);
        EXPECT_EQ(fromMain, fromWorker);
    }
}

// A sprite's stand-in: a counted target whose background routine loads its request.
class LoadingTarget : public common::SuicideRefCounter<IInterface> {
public:
    explicit LoadingTarget(CFlatManager& manager) : m_manager(manager) {}
    bool Load() { return pending.Load(m_manager); }

    // Shared by two threads: the test requests and takes over while the worker runs Load on the
    // same object.
    partsengine::CFlatPendingLoad pending;

private:
    CFlatManager& m_manager;
};

TEST_F(FlatManagerTest, BackgroundLoadsHandOverNameAndDataTogether)
{
    factory->archive->Add("A", Flat(1));
    factory->archive->Add("B", Flat(2));
    ASSERT_TRUE(manager.Init(factory.Get(), false, "code.qcf"));
    common::CInterfacePtr<LoadingTarget> target(new LoadingTarget(manager));
    std::string name;
    std::shared_ptr<partsengine::CFlatData> data;

    target->pending.Request("A");
    ASSERT_TRUE(manager.AddLoadJob(target.Get(), &LoadingTarget::Load));
    manager.WaitIdle();
    // B is asked for before A is taken over: A keeps its own name.
    target->pending.Request("B");
    ASSERT_TRUE(target->pending.TakeOver(name, data));
    EXPECT_EQ(name, "A");
    EXPECT_EQ(data->partsWidth, 1);
    EXPECT_TRUE(target->pending.IsLoading());
    // A has been handed out and B is not loaded yet, so there is nothing to take although a
    // request is still open.
    EXPECT_FALSE(target->pending.TakeOver(name, data));
    ASSERT_TRUE(manager.AddLoadJob(target.Get(), &LoadingTarget::Load));
    manager.WaitIdle();
    ASSERT_TRUE(target->pending.TakeOver(name, data));
    EXPECT_EQ(name, "B");
    EXPECT_EQ(data->partsWidth, 2);
    EXPECT_FALSE(target->pending.IsLoading());

    // A failed load ends its request, so nobody waits for it.
    target->pending.Request("missing");
    ASSERT_TRUE(manager.AddLoadJob(target.Get(), &LoadingTarget::Load));
    manager.WaitIdle();
    EXPECT_FALSE(target->pending.IsLoading());
    EXPECT_FALSE(target->pending.TakeOver(name, data));

    // Requests and take-overs racing the worker: every flat taken over carries its own name.
    for (int i = 0; i < 200; ++i) {
        // Neighbouring requests always differ, so a name paired with the other request's data
        // would show as a wrong width.
        target->pending.Request(i % 2 ? "A" : "B");
        ASSERT_TRUE(manager.AddLoadJob(target.Get(), &LoadingTarget::Load));
        // False means nothing was ready. The name and data are checked only after a successful
        // take-over.
        if (target->pending.TakeOver(name, data)) {
            EXPECT_EQ(data->partsWidth, name == "A" ? 1 : 2);
        }
    }
    manager.WaitIdle();
    // The last jobs may have finished after the loop's final attempt, so one more result can be
    // waiting.
    if (target->pending.TakeOver(name, data)) {
        EXPECT_EQ(data->partsWidth, name == "A" ? 1 : 2);
    }
}

}  // namespace
