/*
 * Exercises a store of typed, named values and the library functions that expose it, with real
 * files in a test save folder. A typical test writes bytes to the folder, lets a store load or
 * save, and then inspects either the unpacked body or a second store that loads the result.
 * Helpers convert between a raw body, a property map and the signed, compressed file, so that
 * damage can be placed in the wrapper or in the body. The library test works on one store shared
 * by its calls, which has to be created before they succeed and is destroyed at the end.
 */
#include "vmlib/commonsystemdata/common_system_data.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "library_fixture.h"
#include "save_folder_fixture.h"
#include "vmlib/commonsystemdata/common_system_data_library.h"
#include "vmlib/savedata/refused_file.h"
#include "vmlib/savedata/zlib_store_file.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using commonsystemdata::CCommonSystemData;
using commonsystemdata::kFileName;

class CommonSystemDataTest : public vmlibtest::SaveFolderTest {
protected:
    CCommonSystemData store{savedata::CreateSaveData()};

    // Wraps a body correctly whatever the body holds, so a malformed body gets past the signature
    // and the decompression and is judged by the store's own parser.
    Bytes FileOf(const Bytes& body)
    {
        Bytes file;
        EXPECT_TRUE(savedata::PackStoreFile(commonsystemdata::kSignature, body, file));
        return file;
    }
    // Fails the test unless the file unpacks to a body, so a missing or refused file cannot pass
    // for an empty one.
    Bytes BodyOnDisk()
    {
        Bytes body;
        EXPECT_EQ(savedata::UnpackStoreFile(commonsystemdata::kSignature, HostBytes(kFileName), body),
                  savedata::EStoreFile::Body);
        return body;
    }
    Bytes FileWith(const std::string& name, std::int32_t value)
    {
        commonsystemdata::PropertyMap map;
        map[name].type = commonsystemdata::kInt;
        map[name].intValue = value;
        return FileOf(CCommonSystemData::MakeBody(map));
    }
};

TEST_F(CommonSystemDataTest, ANameKeepsTheTypeItWasFirstSetWith)
{
    EXPECT_TRUE(store.SetInt("a", 5));
    // The first successful set fixes the type. The refused float does not disturb the 5 already
    // stored, and a getter of the wrong type leaves its output alone, which is why real is still
    // 2.0 below.
    EXPECT_FALSE(store.SetFloat("a", 1.0f));
    std::int32_t number = 0;
    float real = 2.0f;
    EXPECT_TRUE(store.GetInt("a", number));
    EXPECT_EQ(number, 5);
    EXPECT_FALSE(store.GetFloat("a", real));
    EXPECT_EQ(real, 2.0f);
    EXPECT_FALSE(store.GetInt("missing", number));
}

TEST_F(CommonSystemDataTest, ABoolIsFourBytesAndAnEmptyStoreOneCount)
{
    ASSERT_TRUE(store.Load());
    // A load is enough to make Save write, although no value was set. The body is then just the
    // 32-bit entry count, zero.
    ASSERT_TRUE(store.Save());
    EXPECT_EQ(BodyOnDisk(), (Bytes{0, 0, 0, 0}));
    EXPECT_TRUE(store.SetBool("b", true));
    ASSERT_TRUE(store.Save());
    // The entry count 1, the name with its terminating zero, the type word 4, and the value as a
    // 32-bit word, all little-endian.
    EXPECT_EQ(BodyOnDisk(), (Bytes{1, 0, 0, 0, 'b', 0, 4, 0, 0, 0, 1, 0, 0, 0}));
    CCommonSystemData again(savedata::CreateSaveData());
    EXPECT_TRUE(again.SetString("s", "kept"));
    // A load that finds a body replaces what the store held: "b" arrives from the file, and the
    // "s" set a moment ago is gone.
    ASSERT_TRUE(again.Load());
    bool flag = false;
    std::string text;
    EXPECT_TRUE(again.GetBool("b", flag));
    EXPECT_TRUE(flag);
    EXPECT_FALSE(again.GetString("s", text));
}

TEST_F(CommonSystemDataTest, AnEmptyBodyLeavesTheValuesInPlace)
{
    // Sixteen header bytes with no compressed data behind them. Load reports success but does not
    // clear the map, unlike a load that finds a body.
    WriteHost(kFileName, {'C', 'S', 'D', 0, 0, 0, 0, 0, 0, 0, 0, 0, 5, 0, 0, 0});
    EXPECT_TRUE(store.SetInt("a", 1));
    EXPECT_TRUE(store.Load());
    std::int32_t number = 0;
    EXPECT_TRUE(store.GetInt("a", number));
}

TEST_F(CommonSystemDataTest, AStoreNeitherLoadedNorChangedWritesNothing)
{
    const Bytes file = FileWith("x", 3);
    WriteHost(kFileName, file);
    EXPECT_TRUE(store.Save());
    EXPECT_EQ(HostBytes(kFileName), file);
    // A single name in the folder shows that Save left neither a temporary file nor a kept copy
    // behind.
    EXPECT_EQ(HostNames().size(), 1u);
}

TEST_F(CommonSystemDataTest, ValuesSetWithoutALoadAreMergedOverTheFile)
{
    commonsystemdata::PropertyMap map;
    map["x"].type = commonsystemdata::kInt;
    map["x"].intValue = 3;
    map["y"].type = commonsystemdata::kString;
    map["y"].stringValue = "old";
    WriteHost(kFileName, FileOf(CCommonSystemData::MakeBody(map)));
    // The store has not read the file at this point, so Save itself has to bring in "x". For "y",
    // held by both sides, the value in memory wins over the one on disk.
    EXPECT_TRUE(store.SetString("y", "new"));
    ASSERT_TRUE(store.Save());
    CCommonSystemData again(savedata::CreateSaveData());
    ASSERT_TRUE(again.Load());
    std::int32_t number = 0;
    std::string text;
    EXPECT_TRUE(again.GetInt("x", number));
    EXPECT_EQ(number, 3);
    EXPECT_TRUE(again.GetString("y", text));
    EXPECT_EQ(text, "new");
}

TEST_F(CommonSystemDataTest, ALeftoverTemporaryFileIsNeverRead)
{
    WriteHost(kFileName, FileWith("a", 1));
    // Holds a valid file with another value, so reading it by mistake would give 2 instead of 1.
    WriteHost(std::string(".") + kFileName + ".4242-0.tmp", FileWith("a", 2));
    ASSERT_TRUE(store.Load());
    std::int32_t number = 0;
    EXPECT_TRUE(store.GetInt("a", number));
    EXPECT_EQ(number, 1);
}

TEST_F(CommonSystemDataTest, ADamagedFileChangesNothingAndIsKeptBeforeTheSave)
{
    const Bytes good = FileWith("a", 1);
    Bytes badZlib = good;
    // Hits the second byte after the 16-byte header, which belongs to the zlib stream's own
    // header.
    badZlib[17] ^= 0xFF;
    Bytes huge = good;
    // Raises the little-endian word at offset 8 to at least 0x7F0000, over eight million, for a
    // body of a few bytes.
    huge[10] = 0x7F;
    // The first five are broken in the wrapper. The other five unpack well but have a bad body:
    // type word 9, an entry that ends after its type word, a value cut to one byte, a count of 2
    // with one entry, and a count cut to two bytes.
    const std::vector<Bytes> damaged = {
        {'C', 'S', 'X', 0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0},
        {'C', 'S', 'D', 0, 2, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0},
        {'C', 'S', 'D', 0, 0, 0},
        badZlib,
        huge,
        FileOf({1, 0, 0, 0, 'a', 0, 9, 0, 0, 0, 1, 0, 0, 0}),
        FileOf({1, 0, 0, 0, 'a', 0, 0, 0, 0, 0}),
        FileOf({1, 0, 0, 0, 'a', 0, 1, 0, 0, 0, 1}),
        FileOf({2, 0, 0, 0, 'a', 0, 1, 0, 0, 0, 1, 0, 0, 0}),
        FileOf({1, 0}),
    };
    for (std::size_t i = 0; i < damaged.size(); ++i) {
        SCOPED_TRACE(i);
        WriteHost(kFileName, damaged[i]);
        CCommonSystemData fresh(savedata::CreateSaveData());
        EXPECT_TRUE(fresh.SetInt("a", 7));
        // The refused load must leave the 7 set beforehand readable, not a half-read map.
        EXPECT_FALSE(fresh.Load());
        std::int32_t number = 0;
        EXPECT_TRUE(fresh.GetInt("a", number));
        EXPECT_EQ(number, 7);
        EXPECT_TRUE(fresh.SetInt("a", 8));
        ASSERT_TRUE(fresh.Save());
        // Save moves on to a new file but first keeps the refused one byte for byte. The rounds
        // share one folder, so each kept copy takes the place of the one before.
        EXPECT_EQ(HostBytes(savedata::RefusedFileName(kFileName)), damaged[i]);
        CCommonSystemData again(savedata::CreateSaveData());
        ASSERT_TRUE(again.Load());
        EXPECT_TRUE(again.GetInt("a", number));
        EXPECT_EQ(number, 8);
    }
    EXPECT_TRUE(notices.empty());
}

class CommonSystemDataLibraryTest : public vmlibtest::LibraryTest {
protected:
    using Dispatch = decltype(&commonsystemdata::CommonSystemDataDispatch);
    static constexpr Dispatch kCall = &commonsystemdata::CommonSystemDataDispatch;
};

TEST_F(CommonSystemDataLibraryTest, ValuesGoInAndOutThroughTheProgramsVariables)
{
    // Without a created store the call reports false instead of failing harder.
    EXPECT_FALSE(BoolOf(Call(kCall, 1, String("n"), Int(4))));
    commonsystemdata::CreateCommonSystemData();
    EXPECT_TRUE(BoolOf(Call(kCall, 1, String("n"), Int(4))));
    EXPECT_TRUE(BoolOf(Call(kCall, 2, String("f"), Float(0.5f))));
    EXPECT_TRUE(BoolOf(Call(kCall, 4, String("b"), Bool(true))));
    EXPECT_TRUE(BoolOf(Call(kCall, 5, String("n"), RefInt(0))));
    EXPECT_EQ(Slot(0), 4);
    // "f" holds a float, so reading it as an int fails and slot 0 keeps the 9 it was given for
    // this call.
    EXPECT_FALSE(BoolOf(Call(kCall, 5, String("f"), RefInt(9))));
    EXPECT_EQ(Slot(0), 9);
    EXPECT_TRUE(BoolOf(Call(kCall, 6, String("f"), RefFloat(0.0f))));
    float real = 0.0f;
    // A slot is a 32-bit word, so the float is recovered from its bits rather than converted.
    std::memcpy(&real, &Slot(1), sizeof real);
    EXPECT_EQ(real, 0.5f);
    EXPECT_TRUE(BoolOf(Call(kCall, 3, String("s"), String("text"))));
    const int page = NewString("");
    EXPECT_TRUE(BoolOf(Call(kCall, 7, String("s"), RefString(page))));
    EXPECT_EQ(TextOfPage(page), "text");
    EXPECT_TRUE(BoolOf(Call(kCall, 8, String("b"), RefSlot(ryn3vm::typecode::kRefBool, 2))));
    EXPECT_EQ(Slot(2), 1);
    // The library has no function 9; an unknown number comes back as type -1.
    EXPECT_EQ(Call(kCall, 9).type, -1);
    // Undoes the creation above, so a later test again starts without a store.
    commonsystemdata::DestroyCommonSystemData();
}

}  // namespace
