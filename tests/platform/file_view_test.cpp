/*
 * Checks views of a byte range of a file: which ranges can be mapped, what a refused one leaves
 * behind, and that writes stay private to a view. The fixture writes a known pattern to a file in
 * its own temporary folder and keeps the same bytes in memory. Tests compare views, and the file
 * itself, with that copy.
 */
#include "platform/file_view.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/host_fs.h"
#include "support/unique_name.h"

namespace {

namespace fs = std::filesystem;

// The product alone repeats every 256 bytes, so a view off by a whole page would look right. The
// shifted index changes the pattern every 512 bytes: byte 0 is 7, while byte 4096 is 7 ^ 8 = 15.
std::vector<unsigned char> Pattern(std::size_t size)
{
    std::vector<unsigned char> bytes(size);
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<unsigned char>((i * 131 + 7) ^ (i >> 9));
    }
    return bytes;
}

class FileViewTest : public testing::Test {
protected:
    void SetUp() override
    {
        host_ = fs::temp_directory_path() / testsupport::UniqueName("veyra_file_view");
        fs::create_directories(host_);
        // Both strings name the same folder: host_ serves the standard library, engine_ the paths
        // given to Map.
        ASSERT_TRUE(platform::ToEnginePath(host_.string(), engine_));
        // That is 197842 bytes, so the file ends in the middle of a page.
        bytes_ = Pattern(3 * 65536 + 1234);
        // The temporary stream closes at the end of this statement, so all bytes are written
        // before a test maps the file.
        std::ofstream(host_ / "data.bin", std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes_.data()), static_cast<std::streamsize>(bytes_.size()));
    }
    void TearDown() override
    {
        // The overload with an error code does not throw when the folder cannot be removed.
        std::error_code ignored;
        fs::remove_all(host_, ignored);
    }
    std::string Engine(const std::string& name) const { return engine_ + "\\" + name; }
    std::vector<unsigned char> FileBytes() const
    {
        std::ifstream in(host_ / "data.bin", std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    std::vector<unsigned char> Slice(std::size_t offset, std::size_t size) const
    {
        return {bytes_.begin() + static_cast<std::ptrdiff_t>(offset),
                bytes_.begin() + static_cast<std::ptrdiff_t>(offset + size)};
    }

    fs::path host_;
    std::string engine_;
    std::vector<unsigned char> bytes_;
};

TEST_F(FileViewTest, ViewsTheBytesAtAnyOffsetUpToTheEnd)
{
    struct Case {
        std::uint64_t offset;
        std::size_t size;
    };
    const std::size_t size = bytes_.size();
    // Mappings start on page borders, but these offsets need not. With 4096-byte pages, 4095 with
    // 2 bytes straddles a border, and 12345 lies 57 bytes into the page at 12288.
    for (const Case& c : {Case{0, size}, Case{1, 1}, Case{4095, 2}, Case{4096, 65536},
                          Case{12345, size - 12345}, Case{size - 1, 1}}) {
        SCOPED_TRACE(c.offset);
        platform::CFileView view;
        ASSERT_TRUE(view.Map(Engine("data.bin"), c.offset, c.size));
        ASSERT_EQ(view.Size(), c.size);
        EXPECT_EQ(std::vector<unsigned char>(view.Data(), view.Data() + view.Size()),
                  Slice(c.offset, c.size));
    }
}

TEST_F(FileViewTest, RefusesWhatIsNotThereAndStaysEmpty)
{
    fs::create_directories(host_ / "folder");
    const std::size_t size = bytes_.size();
    struct Case {
        const char* name;
        std::uint64_t offset;
        std::size_t bytes;
    };
    platform::CFileView view;
    // The view starts out holding a valid range, so the first refusal also has to drop what was
    // mapped before.
    ASSERT_TRUE(view.Map(Engine("data.bin"), 0, 16));
    // Two cases wrap round when offset and length are simply added in 64 bits: 2^64 - 3 plus 8
    // gives 5, and 8 plus SIZE_MAX - 4 gives 3. Both sums look as if they were inside the file. A
    // length of zero is refused as well.
    for (const Case& c : {Case{"data.bin", 0, size + 1}, Case{"data.bin", size, 1}, Case{"data.bin", 1, size},
                          Case{"data.bin", ~std::uint64_t{0} - 2, 8}, Case{"data.bin", 8, SIZE_MAX - 4},
                          Case{"data.bin", 0, 0}, Case{"missing.bin", 0, 1}, Case{"folder", 0, 1}}) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.offset) + " " + std::to_string(c.bytes));
        EXPECT_FALSE(view.Map(Engine(c.name), c.offset, c.bytes));
        EXPECT_EQ(view.Data(), nullptr);
        EXPECT_EQ(view.Size(), 0u);
    }
}

// Writes land in the process's own copy of a page: never in the file, never in another view.
TEST_F(FileViewTest, WritesStayInTheViewAndMovesKeepIt)
{
    platform::CFileView first;
    platform::CFileView second;
    ASSERT_TRUE(first.Map(Engine("data.bin"), 100, 70000));
    ASSERT_TRUE(second.Map(Engine("data.bin"), 100, 70000));
    for (std::size_t i = 0; i < first.Size(); i += 1000) {
        first.Data()[i] = static_cast<unsigned char>(~first.Data()[i]);
    }
    EXPECT_EQ(std::vector<unsigned char>(second.Data(), second.Data() + second.Size()), Slice(100, 70000));
    EXPECT_EQ(FileBytes(), bytes_);

    unsigned char* data = first.Data();
    // The pointer stays the same, so the move hands over the mapping itself and the changed bytes
    // with it; the source is left empty.
    platform::CFileView moved(std::move(first));
    EXPECT_EQ(first.Data(), nullptr);
    EXPECT_EQ(moved.Data(), data);
    // The target already holds a mapping of its own, which the assignment replaces. Its first byte
    // now is the inverted one from file offset 100.
    second = std::move(moved);
    EXPECT_EQ(second.Data(), data);
    EXPECT_EQ(second.Data()[0], static_cast<unsigned char>(~bytes_[100]));
    second.Reset();
    EXPECT_EQ(second.Data(), nullptr);
    EXPECT_EQ(second.Size(), 0u);
}

}  // namespace
