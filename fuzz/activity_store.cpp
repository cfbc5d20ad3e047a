// Feeds the bytes as a scene's activity store block: every record is read and
// rebuilt against its definition in an in-memory "Pact.qpa" holding two
// definitions. Whatever was read is saved, and the saved block must read again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/file_image.h"
#include "base/sjis_literal.h"
#include "data/main_ex_file.h"
#include "data/qpa_factory.h"
#include "parts/animation/activity_file_source.h"
#include "parts/animation/activity_store.h"
#include "parts/core/draw_transform.h"
#include "parts/core/gui_scene.h"
#include "parts/core/parts_services.h"
#include "parts/core/projection.h"
#include "parts/sprites/ll_parts.h"
#include "platform/message_box.h"
#include "qpapack/memory_archive.h"
#include "seed_writer.h"

namespace {

class CQuietServices : public partsengine::CPartsServices {
public:
    void ShowProgramError(const std::string&) override {}
    void ShowNotice(const std::string&) override {}
};

// Archive 4 is the memory archive; no archive file is ever read.
class CMemoryFactory : public common::SuicideRefCounter<IQPAFactory> {
public:
    CMemoryFactory() : archive(new qpapack::CMemoryArchive), empty(new qpapack::CMemoryArchive) {}
    bool Exists(const char*) override { return false; }
    bool Load(std::int32_t, const char*) override { return false; }
    // Any other number gets an archive without entries instead of null, so a lookup there finds
    // nothing but still has an object to ask.
    IQPAFile* Get(std::int32_t number) override
    {
        return number == qpafactory::kArchivePact ? archive.Get() : empty.Get();
    }

    common::CInterfacePtr<qpapack::CMemoryArchive> archive;
    common::CInterfacePtr<qpapack::CMemoryArchive> empty;
};

// The indent is not applied to lines, which must bring their own full depth: for a part at one "*"
// the child list stands at two and the children are parts at three.
std::string Part(const std::string& indent, const std::string& name, const std::string& lines)
{
    return indent + "\"" + name + "\"\r\n" + indent + "*\t表示 = 1\r\n"_sj + indent +
           "*\tエディタ上表示 = 1\r\n"_sj + indent + "*\t種類別情報\r\n"_sj + indent +
           "*\t*\tパーツタイプ = \"低レベルパーツ\"\r\n"_sj + lines;
}

std::vector<std::uint8_t> Bytes(const std::string& text)
{
    return std::vector<std::uint8_t>(text.begin(), text.end());
}

// "b" is a child of "a", while "c" stands beside "a". The seed writer below removes "c" by name,
// so the two must be changed together.
const std::string& FirstDefinition()
{
    static const std::string text =
        "パーツバージョン = 45\r\nバージョン = 6\r\n終了キー = [2]\r\nアクティビティ\r\n"_sj +
        Part("*\t", "a", "*\t*\t子パーツリスト = [\"b\", ]\r\n*\t*\t子パーツ\r\n"_sj) +
        Part("*\t*\t*\t", "b", "") + Part("*\t", "c", "") + "拡張 = \"k = 1\"\r\n背景画像 = \"one\"\r\n"_sj;
    return text;
}

const std::string& SecondDefinition()
{
    static const std::string text = "パーツバージョン = 45\r\nバージョン = 6\r\nアクティビティ\r\n"_sj +
                                    Part("*\t", "a", "") + Part("*\t", "n", "") + "背景画像 = \"two\"\r\n"_sj;
    return text;
}

struct SFixture {
    // The members are built before this body runs, so the factory's archive is already there to be
    // filled.
    SFixture()
    {
        platform::SetMessageBoxResponder(
            [](const platform::MessageBoxRequest&) { return platform::kMessageBoxOk; });
        partsengine::SetPartsScreenSize(1280, 720);
        partsengine::CreateDefaultProjection(1280, 720);
        partsengine::InstallLLPartsFactory();
        MainEXFile::Create();
        factory->archive->Add("first.pact", Bytes(FirstDefinition()));
        factory->archive->Add("second.pact", Bytes(SecondDefinition()));
        source.Init(factory.Get(), false, "code.qcf");
    }

    // Declared first and so destroyed last, after the source that was handed its bare pointer.
    common::CInterfacePtr<CMemoryFactory> factory{new CMemoryFactory};
    partsengine::CActivityFileSource source;
    CQuietServices services;
};

SFixture& Fixture()
{
    // Built on the first call and kept until the process ends: inputs share the definitions, while
    // scene and stores are made anew for each.
    static SFixture fixture;
    return fixture;
}

std::vector<std::uint8_t> SaveBlock(const partsengine::CActivityStore& store)
{
    fileimage::CFileImageMaker maker;
    store.Save(maker);
    return maker.bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    SFixture& fixture = Fixture();
    partsengine::CGUIScene scene(&fixture.services);
    partsengine::CActivityStore store(&fixture.source);
    fileimage::CFileImageAnalyser in(data, size);
    // The result is not tested, because a block that is refused part way must still pass the
    // checks below.
    store.LoadAndBuild(in, scene);
    // What was read, even before a failure, saves as a block that reads again.
    const std::vector<std::uint8_t> block = SaveBlock(store);
    partsengine::CActivityStore again(&fixture.source);
    fileimage::CFileImageAnalyser back(block);
    // The second load builds into the scene the first one has already used. A record lost or
    // doubled by the save shows up as a different count.
    if (!again.LoadAndBuild(back, scene) || again.GetCount() != store.GetCount()) {
        std::abort();
    }
    return 0;
}

extern "C" bool VeyraFuzzWriteSeeds(const char* folder)
{
    SFixture& fixture = Fixture();
    partsengine::CGUIScene scene(&fixture.services);
    partsengine::CActivityStore store(&fixture.source);
    // The first seed has to be saved while the store is still empty. After the chain the store
    // holds four records: two from the archive, one empty, one from text.
    if (!fuzzharness::WriteSeed(folder, "empty.bin", SaveBlock(store)) ||
        !store.LoadByName("one", "first.pact", scene, false) ||
        !store.LoadByName("two", "second.pact", scene, true) || !store.CreateEmpty("empty") ||
        !store.LoadFromText("text", SecondDefinition(), scene, false)) {
        return false;
    }
    // With "c" moved from the part names to the removed names, the saved record has an entry in
    // both lists.
    store.Find("one")->activity.PartNames().erase("c");
    store.Find("one")->activity.RemovedNames().insert("c");
    if (!fuzzharness::WriteSeed(folder, "four.bin", SaveBlock(store))) {
        return false;
    }
    // A record of version 2: no removed names, the legacy block.
    fileimage::CFileImageMaker old;
    // Written field by field, so the order of the writes is the layout. "second.pact" and "a"
    // match an archive entry and a part in it, which gives the record a definition to be rebuilt
    // against.
    old.WriteInt(1);
    old.WriteString("old");
    old.WriteString("second.pact");
    old.WriteInt(2);
    old.WriteInt(1);
    old.WriteString("a");
    old.WriteInt(1000010007);
    old.WriteInt(1);
    old.WriteString("s");
    old.WriteInt(1);
    old.WriteString("x");
    old.WriteInt(3);
    old.WriteInt(1);
    old.WriteInt(9);
    return fuzzharness::WriteSeed(folder, "version2.bin", old.bytes);
}
