// The save blocks of the scroll bar, layout box, radio button box and list box models: byte 0 picks the
// model, byte 1 the save version 34 + (byte mod 12), the rest is the block. A block that loads is saved,
// loaded again at the current version and must dump the same; the same bytes are also read as definition text
// for the model's definition loader.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "base/ex_reader.h"
#include "base/file_image.h"
#include "data/ex_reader_factory.h"
#include "parts/controls/dump_text.h"
#include "parts/controls/layout_box.h"
#include "parts/controls/list_box_model.h"
#include "parts/controls/radio_button_box.h"
#include "parts/controls/scrollbar_model.h"
#include "parts/core/gui_model.h"
#include "seed_writer.h"

namespace {

// Reads each input twice for the model it picks: once as a binary save block and once as
// definition text. The models load through differing signatures, so the LoadModel and LoadText
// overloads level them out and a single Run template serves them all. Dump text is what two models
// are compared by. A refused block is fine, but an accepted one whose saved form fails to load or
// dumps differently traps. The seeds use the same two leading bytes that the fuzz entry takes off.
template <class Model>
std::string DumpOf(const Model& model)
{
    std::string out;
    partsengine::CDumpText dump("", out);
    model.Dump(dump);
    return out;
}

// Overload resolution in Run picks the right form from the model's type; a further model needs its
// own overload here and in LoadText.
bool LoadModel(partsengine::CGUIScrollbarModel& model, int32_t version, fileimage::CFileImageAnalyser& in)
{
    return model.Load(version, in);
}

bool LoadModel(partsengine::CGUILayoutBoxModel& model, int32_t version, fileimage::CFileImageAnalyser& in)
{
    return model.Load(version, in);
}

// The version is dropped because this model's Load takes none. Two inputs that differ only in the
// version byte's remainder therefore do the same work.
bool LoadModel(partsengine::CGUIRadioButtonBoxModel& model, int32_t, fileimage::CFileImageAnalyser& in)
{
    return model.Load(in);
}

// Here too the version byte has no effect on the load.
bool LoadModel(partsengine::CGUIListBoxModel& model, int32_t, fileimage::CFileImageAnalyser& in)
{
    return model.Load(in);
}

void LoadText(partsengine::CGUIScrollbarModel& model, const common::CEXTreeReader& tree)
{
    model.LoadEX(tree);
}

// This LoadEX wants a second argument, which is held at 5 for every input.
void LoadText(partsengine::CGUILayoutBoxModel& model, const common::CEXTreeReader& tree)
{
    model.LoadEX(tree, 5);
}

void LoadText(partsengine::CGUIRadioButtonBoxModel& model, const common::CEXTreeReader& tree)
{
    model.LoadEX(tree);
}

void LoadText(partsengine::CGUIListBoxModel& model, const common::CEXTreeReader& tree)
{
    model.LoadEX(tree);
}

// Needs a default-constructible model with Save and Dump, plus the two overloads above.
template <class Model>
void Run(const std::uint8_t* data, std::size_t size, int32_t version)
{
    Model model;
    fileimage::CFileImageAnalyser in(data, size);
    const bool loaded = LoadModel(model, version, in);
    // Dumped before the result is looked at, so a partly loaded model goes through Dump too.
    const std::string first = DumpOf(model);
    // A failed load skips only the comparison; the text pass below still runs.
    if (loaded) {
        fileimage::CFileImageMaker maker;
        model.Save(maker);
        Model again;
        fileimage::CFileImageAnalyser back(maker.bytes);
        // Save wrote the current layout whatever version the input was read as, so the reload uses
        // the current version. The load comes first in the condition, so the dumps are compared
        // only if it succeeded.
        if (!LoadModel(again, partsengine::kPartsSaveVersion, back) || DumpOf(again) != first) {
            std::fprintf(stderr, "gui controls second: a saved block does not read back the same\n");
            __builtin_trap();
        }
    }
    // Supplies the name that FindEntry looks up, with the raw input following on the next line.
    std::string text = "P\r\n";
    text.append(reinterpret_cast<const char*>(data), size);
    auto reader =
        exfile::CreateReaderFromText(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    // A null reader and a reader that is no tree both end up here as null and are skipped.
    if (auto* root = dynamic_cast<IEXTreeReader*>(reader.Get())) {
        Model fromText;
        LoadText(fromText, common::CEXTreeReader(root->FindEntry("P")));
        DumpOf(fromText);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2) {
        return 0;
    }
    // The range is 34 to 45; a byte of 25, for instance, leaves remainder 1 and gives 35.
    const int32_t version = 34 + data[1] % 12;
    // Remainder 3 takes the default branch, the list box.
    switch (data[0] % 4) {
        case 0:
            Run<partsengine::CGUIScrollbarModel>(data + 2, size - 2, version);
            break;
        case 1:
            Run<partsengine::CGUILayoutBoxModel>(data + 2, size - 2, version);
            break;
        case 2:
            Run<partsengine::CGUIRadioButtonBoxModel>(data + 2, size - 2, version);
            break;
        default:
            Run<partsengine::CGUIListBoxModel>(data + 2, size - 2, version);
            break;
    }
    return 0;
}

extern "C" bool VeyraFuzzWriteSeeds(const char* folder)
{
    // The kind has to match the case numbers in the fuzz entry, or the block would be read by
    // another model. The 11 stands for version 45.
    auto seed = [&](const std::string& name, std::uint8_t kind, const fileimage::CFileImageMaker& maker) {
        std::vector<std::uint8_t> bytes{kind, 11};
        bytes.insert(bytes.end(), maker.bytes.begin(), maker.bytes.end());
        return fuzzharness::WriteSeed(folder, name, bytes);
    };
    partsengine::CGUIScrollbarModel bar;
    bar.cgName = "bar";
    bar.overwriteBarFlatName = "thumb";
    bar.SetScrollPos(40);
    bar.totalLink = 12;
    fileimage::CFileImageMaker one;
    bar.Save(one);
    partsengine::CGUILayoutBoxModel layout;
    layout.layoutType = 2;
    layout.wrapAllowed = true;
    layout.wrapSize = 0.5f;
    layout.wrapSizeIsRate = true;
    layout.padding[1] = 7;
    fileimage::CFileImageMaker two;
    layout.Save(two);
    partsengine::CGUIRadioButtonBoxModel radio;
    for (int32_t n : {11, 12, 13}) {
        radio.AddNumber(n);
    }
    fileimage::CFileImageMaker three;
    radio.Save(three);
    partsengine::CGUIListBoxModel list;
    // The awkward items are deliberate test data: one ends in the backslash byte 0x5C, one holds a
    // quote and a line break. All must survive saving and loading.
    list.items = {"first", "\x95\x5C", "quote \" and\nbreak"};
    // Index 1 is within the three items set above.
    list.selectedIndex = 1;
    list.scrollPos = 2;
    list.cgName = "list";
    fileimage::CFileImageMaker four;
    list.Save(four);
    return seed("scrollbar", 0, one) && seed("layout_box", 1, two) && seed("radio_button_box", 2, three) &&
           seed("list_box", 3, four);
}
