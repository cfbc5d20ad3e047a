/*
 * Checks that a shader archive gives the right texts by id, and refuses damaged ones, whether it
 * is opened from a memory block or from a file. Helpers build entries, the archive writer turns
 * them into an image, in places with false header fields, and the fixture's Open sends that image
 * to the source chosen by the test parameter. The parameterised tests run once for each source and
 * spell out where the two differ. The remaining tests cover reopening, a missing file and packing
 * from disc. File opens depend on the base folder, which a CArchiveFolder must have set beforehand
 * and puts back when destroyed.
 */
#include "graphics/shader_archive.h"
#include "support/unique_name.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "base/file.h"
#include "slkpack/slk_writer.h"

namespace {

using graphengine::CShaderArchive;
using slkpack::SSlkEntry;
using slkpack::SSlkLayout;

std::vector<uint8_t> Bytes(const std::string& text)
{
    return {text.begin(), text.end()};
}

// Kind 1 is the packed form and kind 0 the plain one. A failure is reported with EXPECT because
// the ASSERT macros return without a value and cannot be used in a function that returns one.
SSlkEntry Entry(int32_t id, const std::string& text, uint32_t kind = 1)
{
    SSlkEntry entry;
    EXPECT_TRUE(slkpack::MakeEntry(id, text, kind, entry));
    return entry;
}

// Gives each id its own text, and lengths that vary with id % 7: id 5 gets five uniform lines, 513
// gets two and 0 gets none. For -3 the remainder is -3, so the loop does not run.
std::string ShaderText(int id)
{
    std::string text = "#version 330 core\n// shader " + std::to_string(id) + "\n";
    for (int i = 0; i < id % 7; ++i) {
        text += "uniform vec4 u" + std::to_string(i) + ";\n";
    }
    return text + "void main() {}\n";
}

// A base folder of its own, so the file tests see the archive as the game would.
class CArchiveFolder {
public:
    // The old base folder is saved in the initialiser list, before the body replaces it. Data has
    // to be created here because opening an output stream does not create folders.
    CArchiveFolder() : oldBase_(filesystem::GetBaseFolder())
    {
        host_ = std::filesystem::temp_directory_path() / testsupport::UniqueName("veyra_slk");
        std::filesystem::create_directories(host_ / "Data");
        std::string engine = host_.string();
        // Engine paths such as kPath separate folders with backslashes, so the host path is
        // converted to match before it becomes the base.
        for (char& c : engine) {
            if (c == '/') {
                c = '\\';
            }
        }
        filesystem::SetBaseFolder(engine);
    }
    // The base folder is restored before the directory goes, so it never names a deleted one. The
    // error code overload keeps a failed removal from throwing out of the destructor.
    ~CArchiveFolder()
    {
        filesystem::SetBaseFolder(oldBase_);
        std::error_code ignored;
        std::filesystem::remove_all(host_, ignored);
    }
    // A copy would restore the base folder and delete the same directory a second time.
    CArchiveFolder(const CArchiveFolder&) = delete;
    CArchiveFolder& operator=(const CArchiveFolder&) = delete;

    // Replaces any earlier archive. The stream closes on return, so the bytes are in the file
    // before a test opens it, and binary mode keeps newline bytes from being translated.
    void Write(const std::vector<uint8_t>& bytes) const
    {
        std::ofstream out(host_ / "Data" / "Shader.slk", std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    std::string HostPath(const std::string& name) const { return (host_ / name).string(); }

    // Relative to the base folder, and the same file that Write produces.
    static constexpr const char* kPath = "Data\\Shader.slk";

private:
    std::string oldBase_;
    std::filesystem::path host_;
};

// Both sources must give the same answers for the same bytes.
enum class ESource { Memory, File };

class ShaderArchiveTest : public ::testing::TestWithParam<ESource> {
protected:
    // Returns the archive's own answer for either source. The archive member is reused, so a
    // second call in one test also checks that the new image replaces the old state.
    bool Open(const std::vector<uint8_t>& image)
    {
        if (GetParam() == ESource::Memory) {
            return archive.OpenMemory(image);
        }
        folder.Write(image);
        return archive.OpenFile(CArchiveFolder::kPath);
    }
    CShaderArchive::EState OpenState() const
    {
        return GetParam() == ESource::Memory ? CShaderArchive::EState::Memory : CShaderArchive::EState::File;
    }

    // Declared before the archive and therefore destroyed after it, so the folder is still there
    // while the archive is torn down.
    CArchiveFolder folder;
    CShaderArchive archive;
};

TEST_P(ShaderArchiveTest, PackedTextsReadBackByIdInAnyOrder)
{
    std::vector<SSlkEntry> entries;
    // The ids are unsorted and include 0 and a negative one, so a lookup cannot rely on order or
    // on ids being positions. Id 32 is stored with kind 0, which puts both kinds in one archive.
    for (int id : {5, 0, 513, -3, 32}) {
        entries.push_back(Entry(id, ShaderText(id), id == 32 ? 0 : 1));
    }
    ASSERT_TRUE(Open(slkpack::WriteArchive(entries)));
    EXPECT_EQ(archive.GetState(), OpenState());
    EXPECT_EQ(archive.GetEntryCount(), 5u);
    for (int id : {5, 0, 513, -3, 32}) {
        std::vector<uint8_t> text;
        ASSERT_TRUE(archive.Read(id, text)) << id;
        EXPECT_EQ(text, Bytes(ShaderText(id))) << id;
    }
    std::vector<uint8_t> text;
    EXPECT_FALSE(archive.Read(1, text));
    archive.Reset();
    EXPECT_EQ(archive.GetState(), CShaderArchive::EState::None);
    EXPECT_FALSE(archive.Read(5, text));
}

// Each damaged archive either fails to open or opens with the unreadable
// entries refused; none may crash, overrun or allocate what the bytes cannot back.
TEST_P(ShaderArchiveTest, DamagedArchivesFailCleanly)
{
    // The open result and the state are separate expectations, because an index size of 0 or less
    // opens successfully and still leaves the state at None.
    struct Case {
        const char* name;
        std::vector<uint8_t> image;
        bool opens;
        CShaderArchive::EState state;
        std::vector<int32_t> readable;
        std::vector<int32_t> unreadable;
    };
    const auto none = CShaderArchive::EState::None;
    const auto open = OpenState();
    const SSlkEntry a = Entry(1, "alpha");
    const SSlkEntry b = Entry(2, "bravo", 0);
    // Takes the entry by value, so the change hits a copy and a and b stay intact for the other
    // cases.
    auto with = [](SSlkEntry entry, auto change) {
        change(entry);
        return entry;
    };
    // 0x0CCCCCCD is 214748365 entries, and at 20 bytes each they need 4294967300 bytes. The four
    // bytes appended below are just enough to satisfy the wrapped size, so only arithmetic wider
    // than 32 bits refuses this image.
    std::vector<uint8_t> wrappingCount = slkpack::WriteArchive({}, SSlkLayout{8, 0x0CCCCCCD});
    wrappingCount.insert(wrappingCount.end(), {0, 0, 0, 0});
    std::vector<uint8_t> badSignature = slkpack::WriteArchive({a});
    // Only the fourth byte is wrong, so comparing just the first three would let the archive
    // through.
    badSignature[3] = 'X';
    // Entry a is packed and b is plain, which shows rules that apply to one kind only. An unpacked
    // size of 0 makes a unreadable but leaves b readable, while a stored size of 0 refuses both.
    std::vector<Case> cases = {
        {"index size 0", slkpack::WriteArchive({a}, SSlkLayout{0, {}}), true, none, {}, {1}},
        {"negative index size", slkpack::WriteArchive({a}, SSlkLayout{-24, {}}), true, none, {}, {1}},
        {"negative count", slkpack::WriteArchive({a}, SSlkLayout{{}, -1}), true, open, {}, {1}},
        {"count 0x80000000", slkpack::WriteArchive({a}, SSlkLayout{{}, INT32_MIN}), true, open, {}, {1}},
        {"count too large", slkpack::WriteArchive({a, b}, SSlkLayout{{}, 1000}), false, none, {}, {1, 2}},
        // 20 x 0x0CCCCCCD is 4 in 32 bits: the four bytes that follow would pass.
        {"count wrapping in 32 bits", wrappingCount, false, none, {}, {}},
        {"bad signature", badSignature, false, none, {}, {1}},
        {"version 3", slkpack::WriteArchive({a}, SSlkLayout{{}, {}, 3}), false, none, {}, {1}},
        {"duplicate ids, later wins",
         slkpack::WriteArchive({Entry(7, "first"), Entry(7, "second")}),
         true,
         open,
         {7},
         {}},
        {"stored size 0",
         slkpack::WriteArchive({with(a, [](SSlkEntry& e) { e.storedSize = 0; }),
                                with(b, [](SSlkEntry& e) { e.storedSize = 0; })}),
         true,
         open,
         {},
         {1, 2}},
        {"unpacked size 0 packed",
         slkpack::WriteArchive({with(a, [](SSlkEntry& e) { e.unpackedSize = 0; }),
                                with(b, [](SSlkEntry& e) { e.unpackedSize = 0; })}),
         true,
         open,
         {2},
         {1}},
        {"unknown kind",
         slkpack::WriteArchive({with(a, [](SSlkEntry& e) { e.kind = 2; }), b}),
         true,
         open,
         {2},
         {1}},
        // 0xFFFFFFF0 + 0x20 is 0x10 in 32 bits, well inside the archive.
        {"offset wrapping",
         slkpack::WriteArchive({with(b,
                                     [](SSlkEntry& e) {
                                         e.offset = 0xFFFFFFF0u;
                                         e.storedSize = 0x20;
                                     })}),
         true,
         open,
         {},
         {2}},
        {"stored size past the end",
         slkpack::WriteArchive({with(b, [](SSlkEntry& e) { e.storedSize = 0x7FFFFFFF; })}),
         true,
         open,
         {},
         {2}},
        {"unpacked size beyond the cap",
         slkpack::WriteArchive({with(a, [](SSlkEntry& e) { e.unpackedSize = 0xFFFFFFFFu; })}),
         true,
         open,
         {},
         {1}},
        {"unpacked size smaller than the text",
         slkpack::WriteArchive({with(a, [](SSlkEntry& e) { e.unpackedSize = 2; })}),
         true,
         open,
         {},
         {1}},
        {"damaged stream",
         slkpack::WriteArchive({with(a, [](SSlkEntry& e) { e.stored[2] ^= 0xFF; })}),
         true,
         open,
         {},
         {1}},
    };
    // One archive object serves all cases. A failed open that follows a successful one must
    // therefore end in None and not keep the previous case's entries.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Open(c.image), c.opens);
        EXPECT_EQ(archive.GetState(), c.state);
        std::vector<uint8_t> text;
        for (int32_t id : c.readable) {
            EXPECT_TRUE(archive.Read(id, text)) << id;
        }
        for (int32_t id : c.unreadable) {
            EXPECT_FALSE(archive.Read(id, text)) << id;
        }
        // This case has no unreadable ids, so text still holds the read of id 7 from the loop
        // above. The comparison goes through std::string because the name is a plain character
        // pointer.
        if (std::string(c.name) == "duplicate ids, later wins") {
            EXPECT_EQ(text, Bytes("second"));
        }
    }
}

// The file state's index size is bounded by the file before its buffer is made.
TEST_P(ShaderArchiveTest, IndexSizeBeyondTheArchiveFails)
{
    const std::vector<uint8_t> image = slkpack::WriteArchive({Entry(1, "alpha")}, SSlkLayout{0x7FFFFFFF, {}});
    // The memory source accepts the same oversized value and opens, so the expected answer depends
    // on the source.
    EXPECT_EQ(Open(image), GetParam() == ESource::Memory);
}

TEST_P(ShaderArchiveTest, EveryTruncatedPrefixFailsCleanly)
{
    std::vector<SSlkEntry> entries;
    for (int id = 0; id < 4; ++id) {
        entries.push_back(Entry(id, ShaderText(id), id % 2));
    }
    const std::vector<uint8_t> image = slkpack::WriteArchive(entries);
    // The header takes 16 bytes and each index record 20, so with four entries the stored data
    // starts at 96.
    const size_t indexEnd = 16 + 20 * entries.size();
    for (size_t length = 0; length < image.size(); ++length) {
        SCOPED_TRACE(length);
        // A vector of exactly this length, so a read past the prefix leaves the allocation and can
        // be caught by a memory checker.
        const std::vector<uint8_t> prefix(image.begin(), image.begin() + static_cast<std::ptrdiff_t>(length));
        const bool opened = Open(prefix);
        // An empty block is an empty archive in memory; an empty file has no header.
        if (length == 0) {
            EXPECT_EQ(opened, GetParam() == ESource::Memory);
            continue;
        }
        ASSERT_EQ(opened, length >= indexEnd);
        // Stored data follows the index in entry order, and an entry is readable once its last
        // byte is inside the prefix. With stored sizes of 40 and 30, say, the ends are 136 and
        // 166, so a prefix of 150 reads the first entry only.
        size_t end = indexEnd;
        for (const SSlkEntry& entry : entries) {
            end += entry.stored.size();
            std::vector<uint8_t> text;
            const bool read = archive.Read(entry.id, text);
            EXPECT_EQ(read, opened && end <= length) << entry.id;
            if (read) {
                EXPECT_EQ(text, Bytes(ShaderText(entry.id)));
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Sources, ShaderArchiveTest, ::testing::Values(ESource::Memory, ESource::File),
                         [](const auto& info) { return info.param == ESource::Memory ? "Memory" : "File"; });

TEST(ShaderArchiveFileTest, FileIsReopenedForEveryRead)
{
    CArchiveFolder folder;
    folder.Write(slkpack::WriteArchive({Entry(3, "old text")}));
    CShaderArchive archive;
    ASSERT_TRUE(archive.OpenFile(CArchiveFolder::kPath));
    // The file changes between the open and the read, so getting the new text proves that the
    // bytes come from the file at the time of the read. Once the file is removed, the read must
    // fail even though the archive was opened.
    folder.Write(slkpack::WriteArchive({Entry(3, "new text")}));
    std::vector<uint8_t> text;
    ASSERT_TRUE(archive.Read(3, text));
    EXPECT_EQ(text, Bytes("new text"));
    std::filesystem::remove(folder.HostPath("Data/Shader.slk"));
    EXPECT_FALSE(archive.Read(3, text));
}

TEST(ShaderArchiveFileTest, MissingFileFailsAndLeavesNothingReadable)
{
    CArchiveFolder folder;
    CShaderArchive archive;
    // Starting from an open memory archive shows that a failed OpenFile drops the earlier
    // contents, and does not merely leave an empty archive empty.
    ASSERT_TRUE(archive.OpenMemory(slkpack::WriteArchive({Entry(3, "kept")})));
    EXPECT_FALSE(archive.OpenFile("Data\\Missing.slk"));
    EXPECT_EQ(archive.GetState(), CShaderArchive::EState::None);
    std::vector<uint8_t> text;
    EXPECT_FALSE(archive.Read(3, text));
}

TEST(SlkPackTest, PackedFilesReadBackUnderTheirIds)
{
    CArchiveFolder folder;
    const std::string vertex = folder.HostPath("sprite.vert");
    const std::string pixel = folder.HostPath("sprite.frag");
    // Each temporary stream closes at the end of its statement, so both files are complete before
    // PackFiles reads them.
    std::ofstream(vertex) << ShaderText(512);
    std::ofstream(pixel) << ShaderText(9);
    std::string error;
    ASSERT_TRUE(slkpack::PackFiles({{512, vertex}, {9, pixel}}, folder.HostPath("Data/Shader.slk"), 1, error))
        << error;
    CShaderArchive archive;
    ASSERT_TRUE(archive.OpenFile(CArchiveFolder::kPath));
    std::vector<uint8_t> text;
    ASSERT_TRUE(archive.Read(512, text));
    EXPECT_EQ(text, Bytes(ShaderText(512)));
    ASSERT_TRUE(archive.Read(9, text));
    EXPECT_EQ(text, Bytes(ShaderText(9)));
    // An input that cannot be read fails the whole pack, and no output file may be left behind.
    EXPECT_FALSE(slkpack::PackFiles({{1, folder.HostPath("absent")}}, folder.HostPath("x.slk"), 1, error));
    EXPECT_FALSE(std::filesystem::exists(folder.HostPath("x.slk")));
}

}  // namespace
