// The save blocks of the button, check box, panel, user component, form group,
// message window, form, spin box and combo box models: byte 0 picks the model, byte 1 the save version
// 34 + (byte mod 12), the rest is the block. A block that loads is saved,
// loaded again at the current version and must dump the same; the same bytes
// are also read as definition text for the model's definition loader.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "base/ex_reader.h"
#include "base/file_image.h"
#include "base/sjis_literal.h"
#include "data/ex_reader_factory.h"
#include "parts/controls/button_model.h"
#include "parts/controls/check_box_model.h"
#include "parts/controls/combo_box_model.h"
#include "parts/controls/dump_text.h"
#include "parts/controls/form_group_model.h"
#include "parts/controls/form_model.h"
#include "parts/controls/message_window_model.h"
#include "parts/controls/panel_view.h"
#include "parts/controls/spin_box_model.h"
#include "parts/controls/user_component_view.h"
#include "parts/core/gui_model.h"
#include "seed_writer.h"

namespace {

// The combo box's block has no version of its own.
struct CComboBoxBlock : partsengine::CGUIComboBoxModel {
    // Takes the version and drops it, so that RoundTrip can call Load the same way on every model.
    // This declaration hides the base class's Load, hence the qualified call.
    bool Load(int32_t, fileimage::CFileImageAnalyser& in) { return CGUIComboBoxModel::Load(in); }
};

// The dump text serves as the measure of equality between two models, so a difference in a field
// that Dump leaves out goes unnoticed.
template <class Model>
std::string DumpOf(const Model& model)
{
    std::string out;
    partsengine::CDumpText dump("", out);
    model.Dump(dump);
    return out;
}

// A block that is refused is a normal outcome. Once a block is accepted, though, its saved form
// has to load and dump the same, or the run is stopped.
template <class Model>
void RoundTrip(int32_t version, const std::uint8_t* data, std::size_t size)
{
    Model model;
    fileimage::CFileImageAnalyser in(data, size);
    const bool loaded = model.Load(version, in);
    // Taken before the result is checked, so Dump also runs on a model whose load stopped halfway.
    const std::string first = DumpOf(model);
    if (!loaded) {
        return;
    }
    fileimage::CFileImageMaker maker;
    // Save takes no version, so an input read as version 34, say, is still written in the current
    // layout. That is why the second load is given kPartsSaveVersion and not the input's version.
    model.Save(maker);
    Model again;
    fileimage::CFileImageAnalyser back(maker.bytes);
    if (!again.Load(partsengine::kPartsSaveVersion, back) || DumpOf(again) != first) {
        std::fprintf(stderr, "gui controls: a saved block does not read back the same\n");
        // The trap kills the process, which the fuzzer records as a crash along with the input.
        __builtin_trap();
    }
}

// Only crashes count here; there is no result to compare, since arbitrary text need not be a valid
// definition.
template <class Model>
void FromText(const std::uint8_t* data, std::size_t size)
{
    // The line in front gives the text an entry named "P" for the lookup below. The input is
    // appended by length, so zero bytes in it are kept.
    std::string text = "P\r\n";
    text.append(reinterpret_cast<const char*>(data), size);
    auto reader =
        exfile::CreateReaderFromText(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    // The cast gives null for a null reader as well as for one of another kind, so one test covers
    // both.
    auto* root = dynamic_cast<IEXTreeReader*>(reader.Get());
    if (root == nullptr) {
        return;
    }
    Model model;
    model.LoadEX(common::CEXTreeReader(root->FindEntry("P")));
    // The text is thrown away; the call is there to run Dump over what LoadEX has set.
    DumpOf(model);
}

// The two passes share only the bytes. Each makes its own model, so a failed block load does not
// affect the text pass.
template <class Model>
void Run(const std::uint8_t* data, std::size_t size, int32_t version)
{
    RoundTrip<Model>(version, data, size);
    FromText<Model>(data, size);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Two bytes are needed for the model and the version; a block of length 0 is still passed on.
    if (size < 2) {
        return 0;
    }
    // Gives 34 to 45: a byte of 11 means 45, and 12 wraps round to 34.
    const int32_t version = 34 + data[1] % 12;
    const std::uint8_t* block = data + 2;
    const std::size_t length = size - 2;
    // The remainder makes every byte value pick a model: 17 gives 8, which falls to the default,
    // the combo box.
    switch (data[0] % 9) {
        case 0:
            Run<partsengine::CGUIButtonModel>(block, length, version);
            break;
        case 1:
            Run<partsengine::CGUICheckBoxModel>(block, length, version);
            break;
        case 2:
            Run<partsengine::CGUIPanelModel>(block, length, version);
            break;
        case 3:
            Run<partsengine::CGUIUserComponentModel>(block, length, version);
            break;
        case 4:
            Run<partsengine::CGUIFormGroupModel>(block, length, version);
            break;
        case 5:
            Run<partsengine::CGUIMessageWindowModel>(block, length, version);
            break;
        case 6:
            Run<partsengine::CGUIFormModel>(block, length, version);
            break;
        case 7:
            Run<partsengine::CGUISpinBoxModel>(block, length, version);
            break;
        default:
            Run<CComboBoxBlock>(block, length, version);
            break;
    }
    return 0;
}

extern "C" bool VeyraFuzzWriteSeeds(const char* folder)
{
    // Puts the two leading bytes before the block as the fuzz entry expects them. The kind must
    // equal the model's case number there, and 11 selects version 45, the highest that can be
    // chosen.
    auto seed = [&](const std::string& name, std::uint8_t kind, const fileimage::CFileImageMaker& maker) {
        std::vector<std::uint8_t> bytes{kind, 11};
        bytes.insert(bytes.end(), maker.bytes.begin(), maker.bytes.end());
        return fuzzharness::WriteSeed(folder, name, bytes);
    };
    partsengine::CGUIButtonModel button;
    button.SetCGName("button");
    button.SetText(std::string("OK ") + "決定"_sj);
    fileimage::CFileImageMaker one;
    button.Save(one);
    partsengine::CGUICheckBoxModel box;
    box.SetOverwriteCheckCGName("checked");
    box.SetText("box");
    box.StoreCheck(true);
    fileimage::CFileImageMaker two;
    box.Save(two);
    partsengine::CGUIPanelModel panel;
    panel.gradation[0] = 12;
    fileimage::CFileImageMaker three;
    panel.Save(three);
    partsengine::CGUIUserComponentModel user;
    user.name = "user";
    user.SetData("key", "value");
    fileimage::CFileImageMaker four;
    user.Save(four);
    partsengine::CGUIFormGroupModel group;
    group.DockRightOf(10, 11);
    group.DockBelow(10, 12);
    fileimage::CFileImageMaker five;
    group.Save(five);
    partsengine::CGUIMessageWindowModel window;
    window.text = std::string("line\n") + "二行目"_sj;
    window.SetKeyWaitMarkCG("mark%d", 0, 4, 100);
    fileimage::CFileImageMaker six;
    window.Save(six);
    partsengine::CGUIFormModel form;
    form.SetTitle("form \"title\"");
    form.SetIcon("icon");
    form.SetMinSize(80, 40);
    form.SetFolded(true);
    fileimage::CFileImageMaker seven;
    form.Save(seven);
    partsengine::CGUISpinBoxModel spin;
    spin.SetCGName("spin");
    // The limits go in before the value, so 2.5 already lies within -5 to 5 when it is set.
    spin.SetMinimum(-5);
    spin.SetMaximum(5);
    spin.SetValue(2.5f);
    spin.SetDecimals(2);
    fileimage::CFileImageMaker eight;
    spin.Save(eight);
    partsengine::CGUIComboBoxModel combo;
    combo.SetText("two");
    // The last item ends in byte 0x5C, the ASCII backslash, which is a useful case for code that
    // escapes text byte by byte.
    for (const char* item : {"one", "two", "\x95\x5C"}) {
        // Inserting at the current count appends, so the items keep their order and index 1,
        // selected below, is "two", the same as the text.
        combo.InsertItem(combo.GetItemCount(), item);
    }
    combo.SetSelectedIndex(1);
    combo.listScrollPos = 1;
    fileimage::CFileImageMaker nine;
    combo.Save(nine);
    // The chain stops at the first seed that cannot be written. The combo box has number 8, which
    // the switch handles as its default.
    return seed("combo_box", 8, nine) && seed("button", 0, one) && seed("check_box", 1, two) &&
           seed("panel", 2, three) && seed("user_component", 3, four) && seed("form_group", 4, five) &&
           seed("message_window", 5, six) && seed("form", 6, seven) && seed("spin_box", 7, eight);
}
