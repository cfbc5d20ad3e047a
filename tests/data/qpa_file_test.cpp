/*
 * Packs archives with CArchiveWriter, writes them into a temporary game folder and checks what the
 * archive set and its factory read back. Entry contents come from Bytes with a size and a second
 * number, so the expected data can be rebuilt for comparison instead of being kept. Tests on the
 * parameterised fixture run for archive versions 2 and 3. Later tests cover searches, logged
 * failures, reading during merges, and the factory, which is global and has to be created before
 * use and released afterwards.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "base/debug_output.h"
#include "base/output_log.h"
#include "base/sjis_literal.h"
#include "base/string_util.h"
#include "data/qpa_factory.h"
#include "data/qpa_file.h"
#include "data/qpa_test_folder.h"
#include "qpapack/archive_writer.h"
#include "vm/main_system_interfaces.h"

namespace {

using qpatest::Bytes;

// Collects what the archive set writes to the debug output.
class CCapturedLog : public common::SuicideRefCounter<IOutputLog> {
public:
    void AddTextToDefault(const char* text) override { texts.push_back(text); }
    std::vector<std::string> texts;
};

// Makes the collecting log the one that the interface provider hands out, for the lifetime of this
// object. The provider holds only a raw pointer, so the destructor body removes it before m_log
// gives up its reference.
class CLogCapture {
public:
    CLogCapture() : m_log(new CCapturedLog())
    {
        CCapturedLog* log = m_log.Get();
        common::SetInterfaceProvider(
            [log](const common::InterfaceId& id) -> void* { return id == IID_IOutputLog ? log : nullptr; });
    }
    ~CLogCapture()
    {
        OutputLogRelease();
        common::SetInterfaceProvider({});
    }
    const std::vector<std::string>& Texts() const { return m_log->texts; }

private:
    common::CInterfacePtr<CCapturedLog> m_log;
};

// Copies the block, so the result can be compared after the memory is gone. memory must not be
// null; a block of size 0 gives an empty vector even if its data pointer is null.
std::vector<std::uint8_t> ToVector(const common::CInterfacePtr<IMemory>& memory)
{
    const std::uint8_t* data = memory->GetData();
    return std::vector<std::uint8_t>(data, data + memory->GetSize());
}

// The text starts as untouched, so an empty result proves that the set wrote an empty name for a
// bad index and did not just leave the output alone.
std::string NameAt(IQPAFile& set, int index, bool found = false)
{
    common::CStringWrapper out("untouched");
    if (found) {
        set.GetFoundName(&out, index);
    } else {
        set.GetName(&out, index);
    }
    return out.GetString();
}

class QPAFileTest : public ::testing::Test {
protected:
    // Writes the archive under the game folder.
    void Write(const std::string& name, const qpapack::CArchiveWriter& writer)
    {
        std::vector<std::uint8_t> image;
        // A failed ASSERT leaves only this helper; the calling test goes on and then fails at its
        // own Load.
        ASSERT_TRUE(writer.Build(image));
        folder.WriteFile(name, image);
    }

    common::CInterfacePtr<qpafactory::CQPAFile> NewSet()
    {
        return common::CInterfacePtr(new qpafactory::CQPAFile());
    }

    qpatest::CGameFolder folder;
};

class QPAFileVersionTest : public QPAFileTest, public ::testing::WithParamInterface<std::uint32_t> {};

INSTANTIATE_TEST_SUITE_P(Versions, QPAFileVersionTest, ::testing::Values(2u, 3u));

TEST_P(QPAFileVersionTest, EveryEntryReadsBackAsPacked)
{
    qpapack::CArchiveWriter writer(GetParam());
    const std::vector<std::pair<std::string, std::vector<std::uint8_t>>> entries = {
        {"cg\\title.png", Bytes(1000, 1)},
        {"BGM01.ogg", Bytes(70000, 2)},
        {"empty.dat", {}},
        {"\x95\x5C\\\x83\x41.png", Bytes(3, 3)},  // 表\ア.png: trail bytes 0x5C and 0x41
        {"x/y/z.txt", Bytes(17, 4)},
    };
    for (const auto& [name, data] : entries) {
        writer.Add(name, data);
    }
    Write("data.qpa", writer);

    auto set = NewSet();
    ASSERT_TRUE(set->Load("data.qpa"));
    ASSERT_EQ(set->GetCount(), static_cast<int>(entries.size()));
    for (const auto& [name, data] : entries) {
        SCOPED_TRACE(name);
        auto memory = set->Read(name.c_str());
        // empty.dat must give a block of size 0 here, because a null pointer is the answer for a
        // name that is not in the set.
        ASSERT_TRUE(memory);
        EXPECT_EQ(ToVector(memory), data);
    }
    // Names are listed in packing order and in normalised form: without extension, in lower case
    // and with backslashes, so x/y/z.txt becomes x\y\z.
    EXPECT_EQ(NameAt(*set.Get(), 0), "cg\\title");
    EXPECT_EQ(NameAt(*set.Get(), 1), "bgm01");
    // The second bytes of these two characters equal a backslash and a capital A. They must be
    // neither taken for a separator nor lowered to 0x61, so the name has to be walked by whole
    // characters.
    EXPECT_EQ(NameAt(*set.Get(), 3), "\x95\x5C\\\x83\x41");
    EXPECT_EQ(NameAt(*set.Get(), 4), "x\\y\\z");
    EXPECT_EQ(NameAt(*set.Get(), -1), "");
    EXPECT_EQ(NameAt(*set.Get(), 5), "");
    set->GetName(nullptr, 0);
    EXPECT_FALSE(set->Read("missing"));
    EXPECT_FALSE(set->Exists("missing"));
}

TEST_P(QPAFileVersionTest, NamesAreFoundWhateverTheirExtensionCaseAndSlash)
{
    qpapack::CArchiveWriter writer(GetParam());
    writer.Add("cg\\title.png", Bytes(10, 9));
    Write("cg.qpa", writer);
    auto set = NewSet();
    ASSERT_TRUE(set->Load("cg.qpa"));
    for (const char* name : {"CG/Title.PNG", "cg\\title.bmp", "cg/title", "cg\\title.png"}) {
        EXPECT_TRUE(set->Exists(name)) << name;
        EXPECT_TRUE(set->Read(name)) << name;
    }
    // The folder is part of the key, so the bare file name does not match cg\title.
    EXPECT_FALSE(set->Exists("title"));
    EXPECT_FALSE(set->Exists(nullptr));
}

TEST_P(QPAFileVersionTest, MaxSizeLimitsTheBytesRead)
{
    qpapack::CArchiveWriter writer(GetParam());
    const auto data = Bytes(1000, 5);
    // Put in front so that the tested entry does not start at the first data byte.
    writer.Add("a", Bytes(7, 1));
    writer.Add("entry", data);
    Write("m.qpa", writer);
    auto set = NewSet();
    ASSERT_TRUE(set->Load("m.qpa"));
    struct Case {
        std::uint32_t maxSize;
        std::size_t expected;
    };
    // 0 means no limit, and a limit beyond the entry is cut to its 1000 bytes. The largest 32-bit
    // value checks that adding the limit to an offset does not wrap round.
    for (const Case& c : {Case{0, 1000}, Case{16, 16}, Case{999, 999}, Case{1000, 1000}, Case{5000, 1000},
                          Case{0xFFFFFFFFu, 1000}}) {
        SCOPED_TRACE(c.maxSize);
        auto memory = set->Read("entry", c.maxSize);
        ASSERT_TRUE(memory);
        EXPECT_EQ(ToVector(memory), std::vector<std::uint8_t>(data.begin(), data.begin() + c.expected));
    }
}

TEST_P(QPAFileVersionTest, AnEntryRunningPastTheEndReadsEmptyButTheArchiveOpens)
{
    qpapack::CArchiveWriter writer(GetParam());
    writer.Add("first", Bytes(100, 1));
    writer.Add("last", Bytes(100, 2));
    std::vector<std::uint8_t> image;
    ASSERT_TRUE(writer.Build(image));
    // Takes one byte from the end, so last has 99 of its 100 bytes. Reading it whole fails, a
    // limit of 99 still fits, and first is not affected.
    image.resize(image.size() - 1);
    folder.WriteFile("cut.qpa", image);

    auto set = NewSet();
    ASSERT_TRUE(set->Load("cut.qpa"));
    EXPECT_TRUE(set->Exists("last"));
    EXPECT_FALSE(set->Read("last"));
    // The bytes that are there can still be had.
    auto head = set->Read("last", 99);
    ASSERT_TRUE(head);
    EXPECT_EQ(head->GetSize(), 99);
    EXPECT_EQ(ToVector(set->Read("first")), Bytes(100, 1));
}

// Entries of a megabyte and more read the same bytes at offsets that fall anywhere within a page, stay
// independent of each other and of the file, and keep their bytes through every IMemory change; from a
// huge page on an entry has whole huge pages of its own, which growing past moves into fresh ones.
TEST_P(QPAFileVersionTest, LargeEntriesReadAsIndependentBlocksAtAnyOffset)
{
    // One size just above 1 MiB and one just above 2 MiB, 1052673 and 2101249 bytes. The extra
    // 4097 is one 4 KiB page and a byte, so the entries do not end on a page boundary either.
    for (const std::uint32_t kLarge : {(1u << 20) + 4097, (2u << 20) + 4097}) {
        SCOPED_TRACE(kLarge);
        qpapack::CArchiveWriter writer(GetParam());
        writer.Add("lead", Bytes(13, 1));  // puts the large entries off any page boundary
        writer.Add("sound", Bytes(kLarge, 2));
        writer.Add("movie", Bytes(kLarge + 70000, 3));
        writer.Add("tail", Bytes(5, 4));
        Write("big.qpa", writer);

        auto set = NewSet();
        ASSERT_TRUE(set->Load("big.qpa"));
        EXPECT_EQ(ToVector(set->Read("sound")), Bytes(kLarge, 2));
        EXPECT_EQ(ToVector(set->Read("movie")), Bytes(kLarge + 70000, 3));
        EXPECT_EQ(ToVector(set->Read("tail")), Bytes(5, 4));
        auto head = set->Read("movie", 1u << 20);
        ASSERT_TRUE(head);
        const auto movie = Bytes(kLarge + 70000, 3);
        EXPECT_EQ(ToVector(head), std::vector<std::uint8_t>(movie.begin(), movie.begin() + (1u << 20)));

        // A block written in place (a decoder working on its own bytes) changes neither another read of the
        // same entry nor the archive.
        auto first = set->Read("sound");
        auto second = set->Read("sound");
        ASSERT_TRUE(first && second);
        ASSERT_NE(first->GetData(), second->GetData());
        // Changes one byte in every 4096, so each 4 KiB stretch of the block is written to. The
        // complement always differs from the old byte.
        for (std::int32_t i = 0; i < first->GetSize(); i += 4096) {
            first->GetData()[i] = static_cast<std::uint8_t>(~first->GetData()[i]);
        }
        EXPECT_EQ(ToVector(second), Bytes(kLarge, 2));
        // A fresh read sees the archive's own bytes.
        EXPECT_EQ(ToVector(set->Read("sound")), Bytes(kLarge, 2));
        // Dropping one block must leave the other alone: first still holds its changed bytes.
        second = {};
        EXPECT_NE(ToVector(first), Bytes(kLarge, 2));

        // Growing keeps the bytes and zero-fills; shrinking keeps the head; ClearAndResize and Clear empty.
        auto grown = set->Read("sound");
        ASSERT_TRUE(grown->Resize(static_cast<std::int32_t>(kLarge + 100)));
        std::vector<std::uint8_t> expected = Bytes(kLarge, 2);
        expected.resize(kLarge + 100, 0);
        EXPECT_EQ(ToVector(grown), expected);
        ASSERT_TRUE(grown->Resize(10));
        EXPECT_EQ(ToVector(grown), std::vector<std::uint8_t>(expected.begin(), expected.begin() + 10));
        // A negative size is refused and leaves the block as it was, at 10 bytes.
        EXPECT_FALSE(grown->Resize(-1));
        EXPECT_EQ(grown->GetSize(), 10);

        auto cleared = set->Read("movie");
        ASSERT_TRUE(cleared->ClearAndResize(64));
        EXPECT_EQ(ToVector(cleared), std::vector<std::uint8_t>(64, 0));
        EXPECT_FALSE(cleared->ClearAndResize(-5));
        auto emptied = set->Read("movie");
        emptied->Clear();
        EXPECT_EQ(emptied->GetSize(), 0);
        EXPECT_EQ(emptied->GetData(), nullptr);

        // A block outlives its archive set and the archive's replacement by a new file, as the packer writes
        // it.
        auto kept = set->Read("movie");
        set = {};
        // The new content is written beside the archive and then renamed over it, so big.qpa
        // changes in one step while kept is still held.
        folder.WriteFile("new.qpa", Bytes(100, 9));
        std::filesystem::rename(folder.Host() / "new.qpa", folder.Host() / "big.qpa");
        EXPECT_EQ(ToVector(kept), movie);
    }
}

TEST_P(QPAFileVersionTest, LoadingTwiceChangesNothingAndTheExtensionIsReplaced)
{
    qpapack::CArchiveWriter writer(GetParam());
    writer.Add("one", Bytes(4, 1));
    Write("data.qpa", writer);
    auto set = NewSet();
    // There is no data.dat; the extension is replaced, so this opens data.qpa.
    ASSERT_TRUE(set->Load("data.dat"));
    ASSERT_TRUE(set->Load("data.dat"));
    EXPECT_EQ(set->GetCount(), 1);
    // The file is read again only for a path not merged before; it is still the same entries.
    ASSERT_TRUE(set->Load("data.qpa"));
    EXPECT_EQ(set->GetCount(), 1);
    EXPECT_FALSE(set->Load("missing.dat"));
}

TEST_P(QPAFileVersionTest, TheFirstArchiveMergedWinsANameBothHold)
{
    qpapack::CArchiveWriter sound(GetParam()), voice(GetParam());
    sound.Add("bgm01.ogg", Bytes(50, 1));
    sound.Add("se01.ogg", Bytes(20, 2));
    voice.Add("BGM01.wav", Bytes(60, 3));
    voice.Add("v001.ogg", Bytes(30, 4));
    voice.Add("v001.wav", Bytes(31, 5));  // the same key again within one table
    Write("Sound.qpa", sound);
    Write("Voice.qpa", voice);
    auto set = NewSet();
    ASSERT_TRUE(set->Load("Sound.qpa"));
    ASSERT_TRUE(set->Load("Voice.qpa"));
    // Five entries are packed but only three keys differ: bgm01, se01 and v001. The load order
    // decides, so bgm01 keeps the 50 bytes from Sound.qpa.
    EXPECT_EQ(set->GetCount(), 3);
    EXPECT_EQ(ToVector(set->Read("bgm01")), Bytes(50, 1));
    EXPECT_EQ(ToVector(set->Read("v001")), Bytes(30, 4));
    // Skipped duplicates take no index: v001 follows bgm01 and se01 directly.
    EXPECT_EQ(NameAt(*set.Get(), 2), "v001");
}

TEST_P(QPAFileVersionTest, FlagDoesNotChangeWhatIsRead)
{
    for (bool flag : {false, true}) {
        qpapack::CArchiveWriter writer(GetParam());
        writer.SetFlag(flag);
        writer.Add("x", Bytes(33, 8));
        const std::string name = flag ? "on.qpa" : "off.qpa";
        Write(name, writer);
        auto set = NewSet();
        ASSERT_TRUE(set->Load(name));
        EXPECT_EQ(ToVector(set->Read("x")), Bytes(33, 8));
    }
}

TEST_F(QPAFileTest, SearchesMatchNormalisedNames)
{
    qpapack::CArchiveWriter writer(3);
    for (const char* name : {"bg\\bg_01.png", "bg\\bg_02.png", "cg\\ev_bg_01.png", "chara\\face.tar.gz"}) {
        writer.Add(name, Bytes(1, 0));
    }
    Write("s.qpa", writer);
    auto set = NewSet();
    ASSERT_TRUE(set->Load("s.qpa"));

    enum Kind { Containing, Starting, Ending };
    struct Case {
        Kind kind;
        const char* pattern;
        std::vector<std::string> found;
    };
    // Only the last extension goes when a name is listed, so face.tar.gz appears as face.tar.
    const std::vector<std::string> all = {"bg\\bg_01", "bg\\bg_02", "cg\\ev_bg_01", "chara\\face.tar"};
    // Patterns are normalised like names: bg_01.png becomes bg_01 and is also found inside
    // cg\ev_bg_01, BG/BG becomes bg\bg, and .png becomes empty and so matches all. A pattern
    // longer than the name it begins with must give no match.
    const Case cases[] = {
        {Containing, "bg_01.png", {"bg\\bg_01", "cg\\ev_bg_01"}},
        {Containing, "BG/BG", {"bg\\bg_01", "bg\\bg_02"}},
        {Starting, "bg", {"bg\\bg_01", "bg\\bg_02"}},
        {Starting, "c", {"cg\\ev_bg_01", "chara\\face.tar"}},
        {Ending, "_01", {"bg\\bg_01", "cg\\ev_bg_01"}},
        // A listed name with two extensions loses the second before comparing.
        {Ending, "face", {"chara\\face.tar"}},
        {Containing, "", all},
        {Ending, ".png", all},
        {Starting, "bg\\bg_01\\longer", {}},
        {Containing, "zzz", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern);
        const int n = c.kind == Containing ? set->FindContaining(c.pattern)
                      : c.kind == Starting ? set->FindStartingWith(c.pattern)
                                           : set->FindEndingWith(c.pattern);
        // Stops the test on a wrong count, because the loop below uses n to index c.found.
        ASSERT_EQ(n, static_cast<int>(c.found.size()));
        EXPECT_EQ(set->GetFoundCount(), n);
        for (int i = 0; i < n; ++i) {
            EXPECT_EQ(NameAt(*set.Get(), i, true), c.found[i]);
        }
        EXPECT_EQ(NameAt(*set.Get(), -1, true), "");
        EXPECT_EQ(NameAt(*set.Get(), n, true), "");
    }
}

TEST_F(QPAFileTest, FailuresAreReportedAndARetryAddsNothingTwice)
{
    // Declared before the set, so it is in place for the first load and outlives the set.
    CLogCapture log;
    qpapack::CArchiveWriter writer(2);
    writer.Add("a", Bytes(4, 1));
    writer.Add("b", Bytes(4, 2));
    std::vector<std::uint8_t> image;
    ASSERT_TRUE(writer.Build(image));
    // Claim one entry more than the table holds: the two real ones are kept.
    image[40] = 3;
    folder.WriteFile("bad.qpa", image);
    folder.WriteFile("junk.qpa", std::vector<std::uint8_t>(64, 'x'));

    auto set = NewSet();
    EXPECT_FALSE(set->Load("bad.dat"));
    // A failed archive is not remembered as merged, so this load tries the file again and reports
    // again. The two entries kept the first time are already there, and the count stays 2.
    EXPECT_FALSE(set->Load("bad.qpa"));
    EXPECT_EQ(set->GetCount(), 2);
    EXPECT_EQ(ToVector(set->Read("b")), Bytes(4, 2));
    EXPECT_FALSE(set->Load("junk"));
    EXPECT_FALSE(set->Load("none"));

    // One message for each failed load, in call order and in Shift-JIS. They name the file with
    // .qpa even when the load asked for bad.dat or plain junk, since the extension is replaced
    // before opening.
    const std::vector<std::string> expected = {
        "QPAファイルのファイルインフォ解析に失敗しました。【bad.qpa】\n"_sj,
        "QPAファイルのファイルインフォ解析に失敗しました。【bad.qpa】\n"_sj,
        "QPAファイルのバージョン確認に失敗しました【junk.qpa】\n"_sj,
        "QPAファイルのオープンに失敗しました。【none.qpa】\n"_sj,
    };
    EXPECT_EQ(log.Texts(), expected);
}

TEST_F(QPAFileTest, ReadersKeepWorkingWhileArchivesAreMerged)
{
    qpapack::CArchiveWriter base(3);
    for (int i = 0; i < 50; ++i) {
        base.Add("base\\" + std::to_string(i), Bytes(64, i));
    }
    Write("base.qpa", base);
    for (int a = 0; a < 8; ++a) {
        // Alternates the format, so one set ends up holding entries of both versions.
        qpapack::CArchiveWriter more(a % 2 == 0 ? 2 : 3);
        for (int i = 0; i < 400; ++i) {
            more.Add("more" + std::to_string(a) + "\\" + std::to_string(i), Bytes(8, i));
        }
        more.Add("base\\0", Bytes(64, 999));  // never replaces the first
        Write("more" + std::to_string(a) + ".qpa", more);
    }
    auto set = NewSet();
    ASSERT_TRUE(set->Load("base.qpa"));

    std::atomic<bool> done{false};
    std::atomic<int> failures{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 2; ++t) {
        // Each reader walks the 50 base entries, starting at its own number, and checks the bytes.
        // The loop tests done only at its end, so a thread that starts after the last merge still
        // makes one pass.
        readers.emplace_back([&, t] {
            int i = t;
            do {
                const int n = i++ % 50;
                auto memory = set->Read(("BASE/" + std::to_string(n) + ".png").c_str());
                if (!memory || ToVector(memory) != Bytes(64, n) || !set->Exists("base\\0")) {
                    ++failures;
                }
                // The value changes as archives arrive and is not checked; the call is there to
                // run alongside the merges.
                set->GetCount();
            } while (!done.load());
        });
    }
    for (int a = 0; a < 8; ++a) {
        EXPECT_TRUE(set->Load("more" + std::to_string(a) + ".qpa"));
        set->FindStartingWith("more");
    }
    // Set once all merges are through. The joins come before failures is read and before the set
    // can be destroyed.
    done = true;
    for (auto& reader : readers) {
        reader.join();
    }
    EXPECT_EQ(failures.load(), 0);
    // Makes 3250 names. The base\0 in each of the eight further archives is already present and
    // adds nothing.
    EXPECT_EQ(set->GetCount(), 50 + 8 * 400);
}

TEST_F(QPAFileTest, FactoryKeepsOneSetPerNumber)
{
    ASSERT_TRUE(qpafactory::CreateFactory());
    IQPAFactory* factory = qpafactory::GetFactory();
    ASSERT_NE(factory, nullptr);

    qpapack::CArchiveWriter sound(2), voice(3);
    sound.Add("bgm01", Bytes(5, 1));
    voice.Add("bgm01", Bytes(5, 2));
    voice.Add("v01", Bytes(5, 3));
    Write("Sound.qpa", sound);
    Write("Voice.qpa", voice);

    EXPECT_TRUE(factory->Exists("Sound.dat"));
    EXPECT_FALSE(factory->Exists("Movie.dat"));
    // An empty file is enough for Exists: it looks for the file and does not check that it is an
    // archive.
    folder.WriteFile("Movie.qpa", {});
    EXPECT_TRUE(factory->Exists("Movie.dat"));

    // Both archives go into the one set numbered 5. bgm01 stays the one from Sound.qpa and v01 is
    // added, hence two names.
    EXPECT_TRUE(factory->Load(5, "Sound.qpa"));
    EXPECT_TRUE(factory->Load(5, "Voice.qpa"));
    IQPAFile* set = factory->Get(5);
    EXPECT_EQ(set->GetCount(), 2);
    EXPECT_EQ(ToVector(set->Read("bgm01")), Bytes(5, 1));
    EXPECT_EQ(factory->Get(5), set);

    IQPAFile* fresh = factory->Get(6);
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->GetCount(), 0);
    // A failed load does not block its number: Get still answers with an empty set.
    EXPECT_FALSE(factory->Load(9, "missing.qpa"));
    EXPECT_EQ(factory->Get(9)->GetCount(), 0);

    // A set kept by a component outlives the factory.
    auto kept = common::CInterfacePtr<IQPAFile>::Share(set);
    qpafactory::ReleaseFactory();
    EXPECT_EQ(qpafactory::GetFactory(), nullptr);
    EXPECT_TRUE(kept->Exists("v01"));
}

TEST_F(QPAFileTest, OpenArchiveMergesTheArchiveNamedAfterTheProgram)
{
    // With no factory there is nowhere to keep a set, so the result is null.
    EXPECT_FALSE(qpafactory::OpenArchive(2, "code.qcf", "CG.qpa"));
    ASSERT_TRUE(qpafactory::CreateFactory());
    qpapack::CArchiveWriter cg(3);
    cg.Add("title.png", Bytes(8, 1));
    Write("codeCG.qpa", cg);

    // The file name is the program name without its extension plus the given ending: code.qcf and
    // CG.qpa give codeCG.qpa. The result is the factory's own set 2.
    auto set = qpafactory::OpenArchive(2, "code.qcf", "CG.qpa");
    ASSERT_TRUE(set);
    EXPECT_TRUE(set->Exists("title"));
    EXPECT_EQ(set.Get(), qpafactory::GetFactory()->Get(2));

    // An absent archive is no error and gives an empty set. One that exists but cannot be read,
    // like the three bytes written below, gives null.
    auto missing = qpafactory::OpenArchive(7, "code.qcf", "SF.qpa");
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->GetCount(), 0);

    folder.WriteFile("codeBad.qpa", {1, 2, 3});
    EXPECT_FALSE(qpafactory::OpenArchive(3, "code.qcf", "Bad.qpa"));
    qpafactory::ReleaseFactory();
}

// The start-up settings as the test needs them: the code name game.qcf is what leads to
// game3D.qpa.
class CFakeSettings : public IRyn0Ini2 {
public:
    int GetIniFileVersion() override { return 0; }
    const char* GetGameName() override { return ""; }
    const char* GetRegName() override { return ""; }
    const char* GetCodeName() override { return "game.qcf"; }
    const char* GetDLLFolder() override { return ""; }
    const char* GetLoadDLL(int) override { return nullptr; }
    const char* GetSaveFolder() override { return ""; }
    bool UseJoypad() override { return false; }
    int GetViewWidth() override { return 1280; }
    int GetViewHeight() override { return 720; }
    int GetSubViewWidth() override { return 0; }
    int GetSubViewHeight() override { return 0; }
};

TEST_F(QPAFileTest, OpenArchiveTakesTheProgramNameFromTheStartUpSettings)
{
    ASSERT_TRUE(qpafactory::CreateFactory());
    qpapack::CArchiveWriter writer(2);
    writer.Add("mdl\\chara.pol", Bytes(8, 1));
    Write("game3D.qpa", writer);

    // With no provider the settings cannot be found, so the call fails although the factory and
    // the archive both exist.
    common::SetInterfaceProvider({});
    EXPECT_FALSE(qpafactory::OpenArchive(8, "3D.qpa"));

    CFakeSettings settings;
    common::SetInterfaceProvider([&settings](const common::InterfaceId& id) -> void* {
        // The pointer travels as void* and is taken up again as IRyn0Ini2, so it has to be
        // converted to that type first.
        return id == IID_IRyn0Ini2 ? static_cast<IRyn0Ini2*>(&settings) : nullptr;
    });
    auto set = qpafactory::OpenArchive(8, "3D.qpa");
    // The provider refers to the local settings object, so it is removed before an ASSERT can
    // leave the test.
    common::SetInterfaceProvider({});
    ASSERT_TRUE(set);
    EXPECT_TRUE(set->Exists("mdl/chara"));
    qpafactory::ReleaseFactory();
}

}  // namespace
