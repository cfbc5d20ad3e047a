// The 3-D definition set over an archive in memory and a loose folder: the
// first definition of a folder wins, loose files before the archive's, texts
// only in development mode, and the set is the game's definition reader 1
// while it lives.
#include "engine3d/scene/lumbo_ex_definitions.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/sjis_literal.h"
#include "data/ex_binary_writer.h"
#include "data/ex_define_factory.h"
#include "data/main_ex_file.h"
#include "engine3d/core/engine_error.h"
#include "engine3d/core/notice_recorder.h"
#include "engine3d/core/resource_test_fixture.h"

using namespace sjis::literals;

namespace {

using lumboengine::CLumboEXDefinitions;

// The set holds a single "size" value, so the number a test reads back tells which file the
// definition came from.
std::vector<uint8_t> BinaryWithSize(int32_t size)
{
    exfile::CDefineDataFactory set;
    set.GetOrCreate("size", -1)->SetInt(size);
    std::vector<uint8_t> bytes;
    exfile::WriteBinary(set, bytes);
    return bytes;
}

std::vector<uint8_t> Text(const std::string& text)
{
    return std::vector<uint8_t>(text.begin(), text.end());
}

class LumboEXReaderDefinitions : public resourcetest::CResourceFixture {
protected:
    // The set enters itself among the readers of MainEXFile, so Create has to come before Make.
    // Each test keeps its set in a local variable, which is gone by the time the destructor calls
    // Release.
    LumboEXReaderDefinitions() { MainEXFile::Create(); }
    ~LumboEXReaderDefinitions() override { MainEXFile::Release(); }

    // The read callback holds a bare pointer to the manager, so manager_ keeps the manager in the
    // fixture for as long as the set may read files.
    std::unique_ptr<CLumboEXDefinitions> Make(bool development)
    {
        manager_ = MakeManager(development);
        lumboengine::CResourceManager* manager = manager_.get();
        lumboengine::CDeferredErrorScope reports;
        return std::make_unique<CLumboEXDefinitions>(
            archive_.Get(), development ? folder_.Engine() + "\\3D" : std::string(),
            [manager](const std::string& name, common::CInterfacePtr<IMemory>& block) {
                return manager->ReadResource(name, block);
            });
    }

    engine3dtest::CNoticeRecorder notices_;
    std::unique_ptr<lumboengine::CResourceManager> manager_;
};

TEST_F(LumboEXReaderDefinitions, TheFirstCompiledDefinitionOfAFolderIsServedByFolderDotName)
{
    // The four sizes under this folder all differ. Reading 3 shows both that the compiled file was
    // taken instead of its text (100) and that a.txtex came before b.txt (200 and 9).
    AddZlb("fx\\fire\\a.txtex", Text("size = 100\n"));
    AddZlb("fx\\fire\\a.txtex.ex", BinaryWithSize(3));
    AddZlb("fx\\fire\\b.txt", Text("size = 200\n"));
    AddZlb("fx\\fire\\b.txt.ex", BinaryWithSize(9));
    AddZlb("Chara\\Girl\\girl.txt", Text("size = 300\n"));
    AddZlb("Chara\\Girl\\girl.txt.ex", BinaryWithSize(5));
    AddZlb("Chara\\Boy\\boy.pol", {1, 2, 3});
    const auto definitions = Make(false);
    exfile::CEXReaderList* list = definitions->GetReaderList();
    EXPECT_EQ(list->GetInt("fx\\fire.size", -1), 3);
    // The folder was added as Chara\Girl and is asked for as CHARA\girl, so the lookup has to
    // ignore case.
    EXPECT_EQ(list->GetInt("CHARA\\girl.size", -1), 5);
    // A folder with nothing but a model has no definition, so the caller's default of -1 comes
    // back and FindEntry gives null.
    EXPECT_EQ(list->GetInt("chara\\boy.size", -1), -1);
    EXPECT_NE(definitions->FindEntry("fx\\fire"), nullptr);
    EXPECT_EQ(definitions->FindEntry("chara\\boy"), nullptr);
    // Outside development mode there is no reader for texts.
    EXPECT_EQ(definitions->AddText("fx\\smoke", "size = 4\n"), nullptr);
    EXPECT_EQ(definitions->ReplaceEntryText("fx\\smoke", "size = 4\n"), nullptr);
    EXPECT_TRUE(notices_.Texts().empty());
}

TEST_F(LumboEXReaderDefinitions, TheSetIsDefinitionReaderOneWhileItLives)
{
    auto definitions = Make(false);
    EXPECT_EQ(MainEXFile::GetReader(MainEXFile::k3DReaderNumber).Get(),
              static_cast<IEXReader*>(definitions->GetReaderList()));
    definitions.reset();
    EXPECT_FALSE(MainEXFile::GetReader(MainEXFile::k3DReaderNumber));
    // A newer set keeps its number when an older one goes.
    auto older = Make(false);
    auto newer = Make(false);
    // The newer set took over the number when it was made. The older one may therefore give the
    // number up only if it still holds it, or this reset would leave the game without a reader.
    older.reset();
    EXPECT_EQ(MainEXFile::GetReader(MainEXFile::k3DReaderNumber).Get(),
              static_cast<IEXReader*>(newer->GetReaderList()));
}

TEST_F(LumboEXReaderDefinitions, AnUnreadableCompiledDefinitionIsReportedAndTheFolderStaysEmpty)
{
    AddZlb("fx\\bad\\bad.txtex", Text("size = 1\n"));
    // The block starts like a packed one but cannot be unpacked. The notice names the file without
    // the .zlb ending, as the set asked for it.
    archive_->Add("fx\\bad\\bad.txtex.ex.zlb", {'Z', 'L', 'B', 0, 9, 9});
    const auto definitions = Make(false);
    // The text beside the broken file says 1. Getting the default shows that the text does not
    // step in for a failed compiled definition.
    EXPECT_EQ(definitions->GetReaderList()->GetInt("fx\\bad.size", -1), -1);
    EXPECT_EQ(notices_.Texts(),
              std::vector<std::string>{"EXデータ【 fx\\bad\\bad.txtex.ex 】の取得に失敗しました\n"_sj});
}

TEST_F(LumboEXReaderDefinitions, InDevelopmentLooseFilesWinAndTextsFillNewFolders)
{
    AddZlb("fx\\fire\\fire.txtex", Text("size = 100\n"));
    AddZlb("fx\\fire\\fire.txtex.ex", BinaryWithSize(3));
    // The loose text says 7, against 100 and 3 in the archive, so the value read names the winner.
    WriteLoose("fx\\fire\\fire.txtex", Text("size = 7\n"));
    const auto definitions = Make(true);
    exfile::CEXReaderList* list = definitions->GetReaderList();
    EXPECT_EQ(list->GetInt("fx\\fire.size", -1), 7);
    IEXTreeReader* smoke = definitions->AddText("fx\\smoke", "size = 4\n");
    ASSERT_NE(smoke, nullptr);
    EXPECT_EQ(list->GetInt("fx\\smoke.size", -1), 4);
    EXPECT_NE(definitions->ReplaceEntryText("fx\\smoke", "size = 6\n"), nullptr);
    EXPECT_EQ(list->GetInt("fx\\smoke.size", -1), 6);
    // The bracket is never closed, so the text cannot be parsed and the caller gets null instead
    // of a reader.
    EXPECT_EQ(definitions->AddText("fx\\smoke", "size = [\n"), nullptr);
    // A folder the first reader has keeps its definition ahead of a text.
    definitions->AddText("fx\\fire", "size = 8\n");
    EXPECT_EQ(list->GetInt("fx\\fire.size", -1), 7);
}

}  // namespace
