// Feeds the bytes as an activity definition (binary or text) into a scene,
// with hidden parts left out and then built. A definition that does not load
// must leave the scene's parts as they were; one that loads must write text
// that loads again into a fresh scene, unless a name or text of it cuts a
// double-byte character: the activity writes those as they are, and the reader
// takes the byte after the lead byte (a closing quote, a line feed) into it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/sjis_literal.h"
#include "data/ex_binary_writer.h"
#include "data/ex_define_factory.h"
#include "data/ex_text_analyser.h"
#include "data/ex_text_writer.h"
#include "data/main_ex_file.h"
#include "parts/animation/activity_data.h"
#include "parts/controls/gui_control_view.h"
#include "parts/core/draw_transform.h"
#include "parts/core/gui_scene.h"
#include "parts/core/parts_services.h"
#include "parts/core/projection.h"
#include "parts/sprites/ll_parts.h"
#include "platform/message_box.h"
#include "seed_writer.h"

namespace {

class CQuietServices : public partsengine::CPartsServices {
public:
    void ShowProgramError(const std::string&) override {}
    void ShowNotice(const std::string&) override {}
};

bool Setup()
{
    platform::SetMessageBoxResponder(
        [](const platform::MessageBoxRequest&) { return platform::kMessageBoxOk; });
    partsengine::SetPartsScreenSize(1280, 720);
    partsengine::CreateDefaultProjection(1280, 720);
    partsengine::InstallLLPartsFactory();
    partsengine::InstallControlViews();
    return MainEXFile::Create();
}

std::vector<int32_t> UsedNumbers(partsengine::CGUIScene& scene)
{
    std::vector<int32_t> used;
    scene.Stack().Registry().CollectUsedNumbers(used);
    return used;
}

std::string Part(const std::string& indent, const std::string& name, const std::string& lines)
{
    return indent + "\"" + name + "\"\r\n" + indent + "*\t表示 = 1\r\n"_sj + indent +
           "*\tエディタ上表示 = 1\r\n"_sj + indent + "*\t座標 = [10.5, 20, 3]\r\n"_sj + indent +
           "*\t種類別情報\r\n"_sj + indent + "*\t*\tパーツタイプ = \"低レベルパーツ\"\r\n"_sj + lines;
}

std::string CheckBox(const std::string& name)
{
    return "*\t\"" + name + "\"\r\n*\t*\tエディタ上表示 = 1\r\n*\t*\t種類別情報\r\n"_sj +
           "*\t*\t*\tパーツタイプ = \"チェックボックス\"\r\n*\t*\t*\tチェック状態 = 1\r\n"_sj;
}

std::vector<std::string> SeedTexts()
{
    const std::string children = "*\t*\t子パーツリスト = [\"b\", \"c\", ]\r\n*\t*\t子パーツ\r\n"_sj;
    const std::string hidden = "*\t*\t*\t*\tエディタ上表示 = 0\r\n"_sj;
    const std::string head =
        "パーツバージョン = 45\r\nバージョン = 6\r\n終了キー = [3, 5, ]\r\nアクティビティ\r\n"_sj;
    const std::string tail = "拡張 = \"k = \\\"v\\\"\\n\"\r\n背景画像 = \"bg\\\\x\"\r\n"_sj;
    return {
        head + Part("*\t", "a", "*\t*\t閉じている = 1\r\n"_sj + children) + Part("*\t*\t*\t", "b", "") +
            Part("*\t*\t*\t", "c", "*\t*\t*\t*\tロックしている = 1\r\n"_sj) + Part("*\t", "d", "") + tail,
        head + Part("*\t", "a", children) + Part("*\t*\t*\t", "b", "") + "*\t*\t*\t\"c\"\r\n" + hidden + tail,
        "パーツバージョン = 45\r\nバージョン = 3\r\nアクティビティ\r\n*\t\"old\"\r\n*\t*\t種類別情報\r\n*\t*\t*\tパーツタイプ = 10\r\n"_sj,
        // A radio button box naming check boxes defined after it, and a name
        // that is no part.
        head +
            "*\t\"r\"\r\n*\t*\tエディタ上表示 = 1\r\n*\t*\t種類別情報\r\n*\t*\t*\tパーツタイプ = \"ラジオボタンボックス\"\r\n"_sj +
            "*\t*\t*\tチェックボックスリスト = [\"y\", \"x\", \"z\", ]\r\n"_sj + CheckBox("x") +
            CheckBox("y"),
    };
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool ready = Setup();
    if (!ready) {
        return 0;
    }
    const std::vector<std::uint8_t> bytes(data, data + size);
    CQuietServices services;
    for (bool includeAll : {false, true}) {
        partsengine::CGUIScene scene(&services);
        scene.Stack().GetTopController();
        const std::vector<int32_t> before = UsedNumbers(scene);
        partsengine::CActivityData activity;
        if (!activity.LoadFromEX(bytes, scene, includeAll)) {
            if (UsedNumbers(scene) != before) {
                std::abort();
            }
            continue;
        }
        std::string text;
        if (!activity.WriteText(text, scene) || exfile::CutsADoubleByteCharacter(text)) {
            continue;
        }
        // Every part written is built again: a part the definition left without
        // "エディタ上表示" was built, and is written with the value its model read.
        partsengine::CGUIScene fresh(&services);
        partsengine::CActivityData again;
        if (!again.LoadFromEX(std::vector<std::uint8_t>(text.begin(), text.end()), fresh, true) ||
            again.PartNames().size() != activity.PartNames().size()) {
            std::abort();
        }
    }
    return 0;
}

extern "C" bool VeyraFuzzWriteSeeds(const char* folder)
{
    int index = 0;
    for (const std::string& text : SeedTexts()) {
        std::string log;
        exfile::CDefineDataFactory set;
        exfile::CEXTextAnalyser analyser(log);
        std::vector<std::uint8_t> binary;
        if (!analyser.AnalyseBytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size(), set,
                                   nullptr) ||
            !exfile::WriteBinary(set, binary) ||
            !fuzzharness::WriteSeed(folder, "text" + std::to_string(index) + ".txt", text) ||
            !fuzzharness::WriteSeed(folder, "binary" + std::to_string(index) + ".pact", binary)) {
            return false;
        }
        ++index;
    }
    return true;
}
