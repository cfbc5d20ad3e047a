/*
 * Checks how qpapack wraps file contents into ZLB entries and how PackFolderZlb names and orders
 * the entries of a whole folder. Unpack takes the header apart by hand and inflates the stream
 * with zlib itself, so the writer is not checked against its own code. The folder test lists the
 * packed names with ListArchive, then reads entries through CQPAFile: the model goes through
 * Unpack, the pictures are compared byte for byte.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "data/qpa_file.h"
#include "data/qpa_test_folder.h"
#include "qpapack/pack_commands.h"
#include "qpapack/zlb_writer.h"

namespace {

using qpatest::Bytes;

// memcpy keeps the read valid at an unaligned offset. The value is taken in the host's byte order,
// and the caller must see to it that four bytes follow the offset.
uint32_t U32At(const std::vector<uint8_t>& bytes, size_t at)
{
    uint32_t value = 0;
    std::memcpy(&value, bytes.data() + at, 4);
    return value;
}

// The header is 16 bytes: the magic, a zero, the unpacked size at 8 and the packed size at 12,
// with the zlib stream behind it. A packed size of 0 means there is no stream, and an empty file
// then gives an empty vector.
std::vector<uint8_t> Unpack(const std::vector<uint8_t>& entry)
{
    EXPECT_GE(entry.size(), 16u);
    EXPECT_EQ(std::memcmp(entry.data(), "ZLB\0", 4), 0);
    EXPECT_EQ(U32At(entry, 4), 0u);
    std::vector<uint8_t> out(U32At(entry, 8));
    const uint32_t packed = U32At(entry, 12);
    if (packed == 0) {
        return out;
    }
    EXPECT_EQ(entry.size(), 16u + packed);
    // uncompress takes the room in the buffer through size and puts the number of bytes written
    // there, so the check after it catches a stream shorter than the header says.
    uLongf size = static_cast<uLongf>(out.size());
    EXPECT_EQ(uncompress(out.data(), &size, entry.data() + 16, packed), Z_OK);
    EXPECT_EQ(size, out.size());
    return out;
}

TEST(QPAPackZlb, EntriesUnpackWithZlibAndEmptyFilesHaveNoStream)
{
    for (uint32_t size : {0u, 1u, 5000u, 300000u}) {
        SCOPED_TRACE(size);
        const std::vector<uint8_t> data = Bytes(size, size);
        const std::vector<uint8_t> entry = qpapack::MakeZlbEntry(data.data(), data.size());
        EXPECT_EQ(Unpack(entry), data);
    }
}

TEST(QPAPackZlb, FolderIsPackedUnderEngineNamesWithMotionMarkers)
{
    qpatest::CGameFolder folder;
    const std::vector<uint8_t> picture = {'Q', 'N', 'T', 0, 1, 2, 3};
    folder.WriteFile("in/Chara/Girl/Girl.pol", Bytes(4000, 1));
    folder.WriteFile("in/Chara/Girl/walk.mot", Bytes(10, 2));
    folder.WriteFile("in/tex/wood.qnt", picture);
    // A particle's picture is asked for as "spark.png": QNT bytes under that name stay a picture.
    folder.WriteFile("in/fx/spark.png", picture);
    std::string error;
    ASSERT_TRUE(qpapack::PackFolderZlb(folder.Engine() + "\\in", folder.Engine() + "\\3D.qpa", 3, error))
        << error;

    std::vector<qpafactory::SArchiveEntry> entries;
    ASSERT_TRUE(qpapack::ListArchive(folder.Engine() + "\\3D.qpa", entries, error)) << error;
    std::vector<std::string> names;
    for (const auto& entry : entries) {
        names.push_back(entry.name);
    }
    // Models and motions get ".zlb" and pictures ".qnt", even where the name already ends in it.
    // The HasMotion marker follows after the files, in the folder that holds a ".mot".
    const std::vector<std::string> expected = {"Chara\\Girl\\Girl.pol.zlb", "Chara\\Girl\\walk.mot.zlb",
                                               "fx\\spark.png.qnt", "tex\\wood.qnt.qnt",
                                               "Chara\\Girl\\HasMotion"};
    EXPECT_EQ(names, expected);

    common::CInterfacePtr<qpafactory::CQPAFile> archive(new qpafactory::CQPAFile());
    ASSERT_TRUE(archive->Load("3D.qpa"));
    auto model = archive->Read("Chara\\Girl\\Girl.pol.zlb");
    ASSERT_TRUE(model);
    EXPECT_EQ(Unpack(std::vector<uint8_t>(model->GetData(), model->GetData() + model->GetSize())),
              Bytes(4000, 1));
    auto wood = archive->Read("tex\\wood.qnt.qnt");
    ASSERT_TRUE(wood);
    // Pictures are stored as they are, with no ZLB header around them.
    EXPECT_EQ(std::vector<uint8_t>(wood->GetData(), wood->GetData() + wood->GetSize()), picture);
    auto spark = archive->Read("fx\\spark.png.qnt");
    ASSERT_TRUE(spark);
    EXPECT_EQ(std::vector<uint8_t>(spark->GetData(), spark->GetData() + spark->GetSize()), picture);
    EXPECT_TRUE(archive->Exists("Chara\\Girl\\HasMotion"));
    // A folder without a motion file gets no marker.
    EXPECT_FALSE(archive->Exists("tex\\HasMotion"));
}

TEST(QPAPackZlb, AMissingFolderIsRefused)
{
    qpatest::CGameFolder folder;
    std::string error;
    EXPECT_FALSE(qpapack::PackFolderZlb(folder.Engine() + "\\none", folder.Engine() + "\\3D.qpa", 3, error));
    EXPECT_FALSE(error.empty());
}

}  // namespace
