// The text boxes' blocks of the parts save data: byte 0 picks the one-line or
// the multi-line box, the next bytes are key events, the rest the block. A
// block that loads saves as the same block, dumps, and is then edited by the
// events over its text (caret walks, deletion, insertion within the maximum).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/file_image.h"
#include "base/sjis_literal.h"
#include "parts/controls/dump_text.h"
#include "parts/controls/multi_text_box_model.h"
#include "parts/controls/text_box_model.h"
#include "parts/controls/text_edit.h"
#include "seed_writer.h"

namespace {

// Loads a block into a text box model, saves it and requires the saved bytes to load again, then
// lets a caret editor work on the model's text. Run does this for either model type and passes the
// text, read-only flag and character maximum to Edit, where CHost answers the editor's callbacks.
// A broken check traps, so the fuzzer keeps the input. Inputs shorter than nine bytes are passed
// over, since selector and events must be complete.
constexpr size_t kEventBytes = 8;
constexpr int32_t kKeys[] = {partsengine::kKeyBack,  partsengine::kKeyReturn, partsengine::kKeyShift,
                             partsengine::kKeyEnd,   partsengine::kKeyHome,   partsengine::kKeyLeft,
                             partsengine::kKeyUp,    partsengine::kKeyRight,  partsengine::kKeyDown,
                             partsengine::kKeyDelete};

class CHost : public partsengine::ITextEditHost {
public:
    CHost(bool readOnly, int32_t max) : readOnly_(readOnly), max_(max) {}
    bool IsReadOnly() const override { return readOnly_; }
    int32_t GetMaxCharacters() const override { return max_; }
    void OnTextEdited(const std::string& whole) override { text = whole; }
    void PlaceCaretAtCursor(partsengine::CTextEdit& edit) override
    {
        // Widths are faked at 8 per byte, so a two-byte character measures 16 and no font is
        // needed.
        partsengine::PlaceCaretAtPoint(edit, 20, 20, 0, 0, 4, 16, 0, [](const std::string& c) {
            return static_cast<int32_t>(c.size() * 8);
        });
    }
    std::string text;

private:
    bool readOnly_;
    int32_t max_;
};

void Edit(const std::string& text, bool readOnly, int32_t max, bool multiLine, const uint8_t* events)
{
    CHost host(readOnly, max);
    partsengine::CTextEdit edit;
    edit.TakeText(text);
    for (size_t i = 0; i < kEventBytes; ++i) {
        // Bits 0 and 1 are the event kind, the bits above them modulo ten the key, and bit 7 also
        // asks for an insertion. For example 0x95 gives kind 1, key 37 % 10 = 7, which is
        // kKeyRight, and an insertion.
        const auto event = static_cast<partsengine::EKeyEvent>(events[i] & 3);
        const int32_t key = kKeys[(events[i] >> 2) % std::size(kKeys)];
        if (multiLine) {
            edit.OnMultiLineKey(event, key, false, host);
        } else {
            edit.OnSingleLineKey(event, key, false, host);
        }
        if ((events[i] & 0x80) != 0) {
            // 0x82 is a Shift-JIS lead byte with nothing after it, so the inserted text ends in
            // half a character.
            edit.Insert("a\x82", host);
        }
        // The caret cuts the text in two, and the halves must add up to the whole after every
        // event, even where a character is broken.
        if (edit.Whole().size() != edit.Before().size() + edit.After().size()) {
            __builtin_trap();
        }
    }
    partsengine::MeasureCharacters(edit.Whole(), 1, true,
                                   [](const std::string& c) { return static_cast<int32_t>(c.size()); });
}

template <class Model>
void Run(const uint8_t* data, size_t size, bool multiLine, const uint8_t* events)
{
    Model model;
    fileimage::CFileImageAnalyser in(data, size);
    if (!model.ReadFields(in)) {
        return;
    }
    fileimage::CFileImageMaker maker;
    model.Save(maker);
    Model again;
    fileimage::CFileImageAnalyser back(maker.bytes.data(), maker.bytes.size());
    // Refusing raw input just ends the run, but a block that Save produced has to be accepted.
    if (!again.ReadFields(back)) {
        __builtin_trap();
    }
    std::string out;
    partsengine::CDumpText dump("", out);
    model.Dump(dump);
    Edit(model.text, model.readOnly, model.maxCharacters, multiLine, events);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 + kEventBytes) {
        return 0;
    }
    const uint8_t* events = data + 1;
    const uint8_t* block = data + 1 + kEventBytes;
    const size_t blockSize = size - 1 - kEventBytes;
    if ((data[0] & 1) == 0) {
        Run<partsengine::CGUITextBoxModel>(block, blockSize, false, events);
    } else {
        Run<partsengine::CGUIMultiTextBoxModel>(block, blockSize, true, events);
    }
    return 0;
}

extern "C" bool VeyraFuzzWriteSeeds(const char* folder)
{
    auto seed = [&](const std::string& name, uint8_t kind, const fileimage::CFileImageMaker& maker) {
        // The selector and eight event bytes, in the layout the target cuts off before the block.
        // Only 0x95 and 0x83 have bit 7 set, so each seed asks for two insertions.
        std::vector<uint8_t> bytes{kind, 0x15, 0x95, 0x0E, 0x1A, 0x2E, 0x83, 0x06, 0x27};
        bytes.insert(bytes.end(), maker.bytes.begin(), maker.bytes.end());
        return fuzzharness::WriteSeed(folder, name, bytes);
    };
    partsengine::CGUITextBoxModel box;
    box.SetText(std::string("name ") + "名前"_sj);
    box.maxCharacters = 8;
    box.SetCGName("frame");
    fileimage::CFileImageMaker one;
    box.Save(one);
    partsengine::CGUIMultiTextBoxModel memo;
    // The last line is a lone Shift-JIS lead byte, so the saved text itself holds half a
    // character.
    memo.text = std::string("line\n") + "二行目"_sj + "\n\x82";
    memo.SetCGName("memo");
    memo.padding[2] = 9;
    fileimage::CFileImageMaker many;
    memo.Save(many);
    return seed("text_box", 0, one) && seed("multi_text_box", 1, many);
}
