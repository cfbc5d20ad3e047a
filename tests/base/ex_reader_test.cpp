/*
 * Checks the holders over tree and array readers, and the free functions that take a held reader,
 * first with no reader behind them and then with a fake one. The fake keeps its values in two maps
 * and is reader, tree and array at once, so a lookup that finds something hands back the same
 * object through another interface. The tests fill the maps directly and then read only through
 * the code under test. Without a reader, each call must still give a harmless answer: the caller's
 * default, an empty string, zero or null.
 */
#include "base/ex_reader.h"
#include "base/sjis_literal.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "base/string_util.h"

namespace {

// A one-level tree of named values, readable through both reader interfaces.
class CFakeReader : public common::SuicideRefCounter<IEXReader>, public IEXTreeReader, public IEXArrayReader {
public:
    // Decides which names exist: the type, entry lookups, GetArray and the value entry count all
    // look here, not in strings.
    std::map<std::string, int32_t> ints;
    // Read by name on the tree side and by position on the array side, where the position follows
    // the sorted order of the keys.
    std::map<std::string, std::string> strings;

    bool Reload() override { return true; }
    bool AppendEmptyEntryNames(IVMArray*, const char*) override { return false; }
    bool AppendValueEntryNames(IVMArray*, const char*) override { return false; }

    int32_t GetType(const char* path) override { return ints.count(path) != 0 ? 1 : 0; }
    bool Exists(const char* path) override { return GetType(path) != 0; }
    int32_t GetInt(const char* path, int32_t defaultValue) override
    {
        const auto it = ints.find(path);
        return it == ints.end() ? defaultValue : it->second;
    }
    float GetFloat(const char* path, float defaultValue) override
    {
        const auto it = ints.find(path);
        return it == ints.end() ? defaultValue : static_cast<float>(it->second);
    }
    void GetString(IString* out, const char* path, const char* defaultValue) override
    {
        const auto it = strings.find(path);
        out->SetText(it == strings.end() ? defaultValue : it->second.c_str());
    }
    int32_t GetEmptyEntryCount() override { return 0; }
    int32_t GetValueEntryCount() override { return static_cast<int32_t>(ints.size()); }
    bool GetEmptyEntryName(IString*, int32_t) override { return false; }
    bool GetValueEntryName(IString* out, int32_t index) override
    {
        // The check has to come first, because std::next past the end of a map is undefined. The
        // index counts names in sorted order, not in the order they were added.
        if (index < 0 || index >= GetValueEntryCount()) {
            return false;
        }
        out->SetText(std::next(ints.begin(), index)->first.c_str());
        return true;
    }
    IEXTreeReader* FindEntry(const char* path) override { return Exists(path) ? this : nullptr; }
    IEXTreeReader* FindChildEntry(const char* name) override { return FindEntry(name); }
    IEXTableReader* GetTable(const char*) override { return nullptr; }
    // The name is looked up among the ints, but the array handed back shows the strings. A test
    // therefore needs an int under the name to reach them.
    IEXArrayReader* GetArray(const char* path) override { return Exists(path) ? this : nullptr; }

    // As an array: the string values by index.
    int32_t GetType(int32_t) override { return 3; }
    bool Exists(int32_t index) override { return index >= 0 && index < GetSize(); }
    int32_t GetSize() override { return static_cast<int32_t>(strings.size()); }
    int32_t GetInt(int32_t, int32_t defaultValue) override { return defaultValue; }
    float GetFloat(int32_t, float defaultValue) override { return defaultValue; }
    void GetString(IString* out, int32_t index, const char* defaultValue) override
    {
        out->SetText(Exists(index) ? std::next(strings.begin(), index)->second.c_str() : defaultValue);
    }
};

TEST(EXReaderHolders, AnswerTheDefaultWithoutAReader)
{
    const common::CEXTreeReader tree;
    EXPECT_EQ(tree.GetInt("x", 42), 42);
    EXPECT_EQ(tree.GetFloat("x", 1.5f), 1.5f);
    EXPECT_EQ(tree.GetString("x", "fallback"), "fallback");
    // A null default comes back as an empty string; building a std::string from null would be
    // undefined.
    EXPECT_EQ(tree.GetString("x", nullptr), "");
    EXPECT_EQ(tree.GetEmptyEntryName(0), "");
    EXPECT_EQ(tree.GetValueEntryName(0), "");
    EXPECT_EQ(tree.FindEntry("x"), nullptr);
    EXPECT_EQ(tree.FindChildEntry("x"), nullptr);
    EXPECT_EQ(tree.GetArray("x"), nullptr);

    const common::CEXArrayReader array;
    EXPECT_EQ(array.GetSize(), 0);
    EXPECT_EQ(array.GetInt(0, -7), -7);
    EXPECT_EQ(array.GetString(0, "none"), "none");
}

TEST(EXReaderHolders, ForwardToTheReader)
{
    common::CInterfacePtr<IEXReader> holder(new CFakeReader());
    // Borrowed from the holder, just to fill the maps; it is valid only as long as the object the
    // holder keeps.
    auto* fake = static_cast<CFakeReader*>(holder.Get());
    fake->ints["Width"] = 640;
    // This name goes into strings alone, so it can be read as text but is no value entry. That
    // leaves index 0 as the only valid one below.
    fake->strings["Title"] = "ゲーム"_sj;

    const common::CEXTreeReader tree(fake);
    EXPECT_EQ(tree.GetInt("Width", 0), 640);
    EXPECT_EQ(tree.GetFloat("Width", 0), 640.0f);
    EXPECT_EQ(tree.GetString("Title", ""), "ゲーム"_sj);
    EXPECT_EQ(tree.GetString("Missing", "def"), "def");
    EXPECT_EQ(tree.GetValueEntryName(0), "Width");
    EXPECT_EQ(tree.GetValueEntryName(1), "");  // the reader has no such entry

    // "Width" is an int name, so the lookup succeeds, and the array then holds one element, the
    // "Title" text.
    const common::CEXArrayReader array(tree.GetArray("Width"));
    EXPECT_EQ(array.GetSize(), 1);
    EXPECT_EQ(array.GetString(0, ""), "ゲーム"_sj);
    EXPECT_EQ(array.GetString(3, "def"), "def");
}

TEST(EXReaderFreeOperations, ReadThroughTheTreeSideOfAHeldReader)
{
    const common::CInterfacePtr<IEXReader> empty;
    EXPECT_EQ(common::EXGetInt(empty, "Width"), 0);
    EXPECT_EQ(common::EXGetString(empty, "Title", "default"), "");  // not the default
    EXPECT_EQ(common::EXFindEntry(empty, "Width"), nullptr);
    EXPECT_EQ(common::EXGetArray(empty, "Width"), nullptr);

    common::CInterfacePtr<IEXReader> holder(new CFakeReader());
    auto* fake = static_cast<CFakeReader*>(holder.Get());
    fake->ints["Width"] = 640;
    EXPECT_EQ(common::EXGetInt(holder, "Width"), 640);
    EXPECT_EQ(common::EXGetInt(holder, "Height"), 0);
    // With a reader present the default does come back, unlike the call on the empty pointer
    // above.
    EXPECT_EQ(common::EXGetString(holder, "Title", "default"), "default");
    // One object answers both calls. Its tree and array bases may lie at different addresses, so
    // each result is compared with the matching base pointer.
    EXPECT_EQ(common::EXFindEntry(holder, "Width"), static_cast<IEXTreeReader*>(fake));
    EXPECT_EQ(common::EXGetArray(holder, "Width"), static_cast<IEXArrayReader*>(fake));
}

}  // namespace
