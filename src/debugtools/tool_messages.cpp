/*
 * Turns the state of the script being debugged into byte blocks for the debug tools, and applies
 * the one edit a tool can send back. Each Build function writes counts, numbers and texts one
 * after another into a file image, and the reader has to take them in exactly that order, since no
 * field carries a label. The helpers above them write the parts that several blocks share: a
 * variable, the call frames, the picture of one page. The finished bytes move into the caller's
 * payload as the last step, so a build that fails halfway leaves the payload as it was.
 */
#include "debugtools/tool_messages.h"

#include <cctype>
#include <charconv>
#include <cstring>

#include "base/file_image.h"
#include "base/memory.h"
#include "data/debug_file_interface.h"
#include "debugtools/analysis_helpers.h"
#include "vm/vm_debug.h"

namespace dpanalysis {
namespace {

// As "%d" reads: blanks, a sign and digits; whatever follows is left.
bool ReadIntText(const std::string& text, std::int32_t& value)
{
    // from_chars takes neither leading blanks nor a plus sign, so both are stepped over here; a
    // minus sign it reads itself. " +42x" gives 42, while "x42" and a number too large for 32 bits
    // give false.
    std::size_t at = 0;
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) {
        ++at;
    }
    if (at < text.size() && text[at] == '+') {
        ++at;
    }
    const char* begin = text.data() + at;
    const auto [end, error] = std::from_chars(begin, text.data() + text.size(), value);
    return error == std::errc() && end != begin;
}

// The same reading as ReadIntText, for a float: from_chars in its default form also takes an
// exponent, so "1.5e2 m" gives 150. The decimal sign is a point whatever the locale, and a value
// out of a float's range gives false.
bool ReadFloatText(const std::string& text, float& value)
{
    std::size_t at = 0;
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) {
        ++at;
    }
    if (at < text.size() && text[at] == '+') {
        ++at;
    }
    const char* begin = text.data() + at;
    const auto [end, error] = std::from_chars(begin, text.data() + text.size(), value);
    return error == std::errc() && end != begin;
}

// Takes the slot's value as a page number and asks for that page's count. A slot that cannot be
// read and a negative count both come out as 0, so this number alone does not tell a tool that
// something is wrong.
int RefCountOfValue(const CModel& model, int page, int slot)
{
    std::int32_t value = 0;
    if (!model.ReadSlot(page, slot, value)) {
        return 0;
    }
    const int count = model.GetPage()->GetRefCount(value);
    return count < 0 ? 0 : count;
}

// Writes one variable as nine fields: type code, type name, slot name, raw value, value text,
// reference count, whether that count applies, page and slot. BuildFrameVariables writes its
// "this" record by hand in the same layout, so a change here has to be made there too. An
// unreadable slot returns false before anything is written.
bool WriteVariableEntry(const CModel& model, int page, int slot, fileimage::CFileImageMaker& out)
{
    std::int32_t value = 0;
    std::string text;
    if (!model.ReadSlot(page, slot, value)) {
        return false;
    }
    model.GetValueText(page, slot, text);
    const bool counted = model.ShowsRefCount(page, slot);
    out.WriteInt(model.GetSlotTypeCode(page, slot));
    out.WriteString(model.GetSlotTypeName(page, slot));
    out.WriteString(model.GetSlotName(page, slot));
    out.WriteInt(value);
    out.WriteString(text);
    // The flag that follows tells a count of 0 from a variable that has no count to show; both
    // send 0 in this field.
    out.WriteInt(counted ? RefCountOfValue(model, page, slot) : 0);
    out.WriteInt(counted ? 1 : 0);
    out.WriteInt(page);
    out.WriteInt(slot);
    return true;
}

// Writes the number of frames, then one record for each. The same index k picks the frame from the
// model and its return position from the machine, so both have to list the calls in the same
// order.
bool WriteFrames(const CModel& model, fileimage::CFileImageMaker& out)
{
    IVMDebugPage* pages = model.GetPage();
    IDebugFile* debugFile = model.GetDebugFile();
    if (pages == nullptr || debugFile == nullptr) {
        return false;
    }
    const auto& frames = model.GetFrames();
    out.WriteInt(static_cast<std::int32_t>(frames.size()));
    for (std::size_t k = 0; k < frames.size(); ++k) {
        const CModel::SFrame& frame = frames[k];
        std::int32_t file = -1;
        std::int32_t line = -1;
        const int position = pages->GetReturnAt(static_cast<int>(k));
        if (position < 0 || !debugFile->FindPosition(file, line, static_cast<std::uint32_t>(position))) {
            // A frame without a known source position still gets its record, with -1 for file and
            // line. Both are set again here because the failed search may have changed one of
            // them.
            file = -1;
            line = -1;
        }
        out.WriteInt(frame.functionPage);
        out.WriteString(frame.functionName);
        out.WriteString(frame.displayName);
        out.WriteInt(frame.thisPage);
        out.WriteInt(file);
        out.WriteInt(line);
    }
    return true;
}

// Turns the page and slot a tool asked for into the number of a real page, changing both arguments
// in place. Page -2 stands for the current local page and -3 for a local page picked by depth; a
// slot other than -1 then means the page whose number that slot holds. On success the page lies in
// the range the page table covers, and the machine's page interface is known to be present, which
// WritePageImage relies on.
bool ResolvePage(const CModel& model, int& page, int& slot)
{
    IVMDebugPage* pages = model.GetPage();
    if (pages == nullptr) {
        return false;
    }
    if (page == -3) {
        const int depth = pages->GetLocalPageCount();
        if (slot < 0 || slot >= depth) {
            return false;
        }
        // The tool's slot and the local page index run in opposite directions: with a depth of 4,
        // slot 0 asks for index 2 and slot 2 for index 0. The slot is used up by this choice, so
        // it becomes -1 and is not followed as a reference below.
        page = pages->GetLocalPageAt(depth - slot - 2);
        slot = -1;
    } else if (page == -2) {
        page = pages->GetCurrentLocalPage();
    }
    if (slot != -1) {
        // One step is followed, not a chain: if slot 5 of the page holds 12, the result is page 12
        // itself. Whether 12 is a page number at all is settled by the range check at the end.
        std::int32_t held = 0;
        if (!model.ReadSlot(page, slot, held)) {
            return false;
        }
        page = held;
        slot = -1;
    }
    return page >= 0 && page < pages->GetSlotCount();
}

// Writes one page in the layout of its kind, the kind's number first so that the reader knows what
// follows. The page has to come from ResolvePage, as neither it nor the page interface is checked
// here. On false the image may already hold part of the page, and the caller has to throw it away.
bool WritePageImage(const CModel& model, int page, fileimage::CFileImageMaker& out)
{
    IVMDebugPage* pages = model.GetPage();
    const int kind = pages->GetPageKind(page);
    switch (kind) {
        case pagekind::kString: {
            IMemory* memory = pages->GetPageMemory(page);
            std::string text;
            if (memory != nullptr && memory->GetData() != nullptr) {
                const char* bytes = reinterpret_cast<const char*>(memory->GetData());
                // The length is bounded by the size of the memory, so text that fills its block
                // without a closing zero is not read past the end.
                text.assign(bytes, strnlen(bytes, static_cast<std::size_t>(memory->GetSize())));
            }
            out.WriteInt(pagekind::kString);
            out.WriteString(text);
            return true;
        }
        case pagekind::kDelegate: {
            const int entries = model.GetSlotCount(page);
            out.WriteInt(pagekind::kDelegate);
            out.WriteInt(entries);
            for (int entry = 0; entry < entries; ++entry) {
                std::string text;
                std::int32_t first = 0;
                // A delegate entry takes three slots, so entry 2 starts at slot 6. The value of
                // that first slot is sent, and it also serves as the page number for the count.
                if (!model.GetDelegateEntryText(page, entry, text) ||
                    !model.ReadSlot(page, entry * 3, first)) {
                    return false;
                }
                out.WriteString(text);
                out.WriteInt(first);
                out.WriteInt(pages->GetRefCount(first));
            }
            return true;
        }
        case pagekind::kGlobal:
        case pagekind::kFunction:
        case pagekind::kArray:
        case pagekind::kStruct: {
            const int slots = model.GetSlotCount(page);
            out.WriteInt(kind);
            out.WriteInt(slots);
            // The layout varies with the kind: a global page has no description, and an array's
            // elements go without type name and slot name. A reader has to branch on the kind in
            // the same two places.
            if (kind != pagekind::kGlobal) {
                out.WriteString(model.GetPageDescription(page));
            }
            for (int slot = 0; slot < slots; ++slot) {
                std::int32_t value = 0;
                std::string text;
                if (!model.ReadSlot(page, slot, value)) {
                    return false;
                }
                model.GetValueText(page, slot, text);
                if (kind != pagekind::kArray) {
                    out.WriteString(model.GetSlotTypeName(page, slot));
                    out.WriteString(model.GetSlotName(page, slot));
                }
                const bool referencing = IsReferencingType(model.GetSlotType(page, slot));
                out.WriteInt(value);
                out.WriteString(text);
                out.WriteChar(referencing ? 1 : 0);
                // Only a referencing value is a page number, so the count is asked for only then;
                // a negative count is sent as 0, as RefCountOfValue does.
                out.WriteInt(referencing ? std::max(0, pages->GetRefCount(value)) : 0);
                out.WriteInt(page);
                out.WriteInt(slot);
            }
            return true;
        }
        default:
            return false;
    }
}

}  // namespace

// Writes the source files with their texts and variable sources, then the structs with their
// methods, then the functions, each list led by its count. Since the counts go out before the
// entries, an entry that turns out null cannot be skipped without putting the reader out of step,
// so the whole build fails.
bool BuildProgramData(IDebugFile& debugFile, Payload& out)
{
    fileimage::CFileImageMaker image;
    const std::uint32_t files = debugFile.GetFileCount();
    image.WriteInt(static_cast<std::int32_t>(files));
    for (std::uint32_t file = 0; file < files; ++file) {
        const auto index = static_cast<std::int32_t>(file);
        image.WriteString(SafeText(debugFile.GetFileName(index)));
        // A file without text is sent with an empty one, so a file's place in the list stays its
        // index, the number that breakpoints and frames refer to.
        std::string text;
        if (IMemory* memory = debugFile.GetFileText(index);
            memory != nullptr && memory->GetData() != nullptr) {
            const char* bytes = reinterpret_cast<const char*>(memory->GetData());
            text.assign(bytes, strnlen(bytes, static_cast<std::size_t>(memory->GetSize())));
        }
        image.WriteString(text);
        const std::uint32_t references = debugFile.GetVarSourceCount(index);
        image.WriteInt(static_cast<std::int32_t>(references));
        for (std::uint32_t r = 0; r < references; ++r) {
            IDebugFileVarSource* source = debugFile.GetVarSource(index, r);
            if (source == nullptr) {
                return false;
            }
            const IDebugFileObjType* type = source->GetType();
            image.WriteInt(source->GetKind());
            // A variable source without a type keeps both fields, as -1 and an empty name, so that
            // the record has the same layout either way.
            image.WriteInt(type != nullptr ? type->GetTypeCode() : -1);
            image.WriteString(type != nullptr ? GetTypeDisplayName(type) : "");
            image.WriteString(SafeText(source->GetName()));
            image.WriteInt(source->GetPosition1());
            image.WriteInt(source->GetPosition2());
            image.WriteInt(source->GetPosition3());
            image.WriteInt(source->GetPosition4());
            image.WriteInt(source->GetIndex());
            image.WriteInt(source->GetFunctionNumber());
            image.WriteInt(source->GetIntValue());
            image.WriteFloat(source->GetFloatValue());
            image.WriteString(SafeText(source->GetStringValue()));
        }
    }
    const std::uint32_t structs = debugFile.GetStructCount();
    image.WriteInt(static_cast<std::int32_t>(structs));
    for (std::uint32_t s = 0; s < structs; ++s) {
        IDebugFileStruct* desc = debugFile.GetStruct(s);
        if (desc == nullptr) {
            return false;
        }
        image.WriteString(SafeText(desc->GetName()));
        image.WriteString(SafeText(desc->GetText()));
        image.WriteInt(desc->GetValue());
        const std::int32_t methods = desc->GetMethodCount();
        image.WriteInt(methods);
        for (std::int32_t m = 0; m < methods; ++m) {
            IDebugFileFunction* method = desc->GetMethod(m);
            if (method == nullptr) {
                return false;
            }
            image.WriteString(SafeText(method->GetName()));
            image.WriteString(SafeText(method->GetText()));
            image.WriteInt(method->GetValue());
        }
    }
    const std::uint32_t functions = debugFile.GetFunctionCount();
    image.WriteInt(static_cast<std::int32_t>(functions));
    for (std::uint32_t f = 0; f < functions; ++f) {
        IDebugFileFunction* function = debugFile.GetFunction(f);
        if (function == nullptr) {
            return false;
        }
        image.WriteString(SafeText(function->GetName()));
        image.WriteString(SafeText(function->GetText()));
        image.WriteInt(function->GetValue());
    }
    out = std::move(image.bytes);
    return true;
}

// The one count at the front holds for both passes, so the two loops have to go through the same
// points.
void BuildBreakPoints(const CBreakPointList& list, Payload& out)
{
    fileimage::CFileImageMaker image;
    image.WriteInt(static_cast<std::int32_t>(list.GetPoints().size()));
    for (const CBreakPoint& point : list.GetPoints()) {
        image.WriteInt(point.GetFile());
        image.WriteInt(point.GetLine());
        image.WriteChar(point.IsEnabled() ? 1 : 0);
    }
    // Then each breakpoint's condition as the engine holds it, in the same
    // order; a tool that reads only the records above stops before it.
    for (const CBreakPoint& point : list.GetPoints()) {
        image.WriteInt(point.GetKind());
        image.WriteString(point.GetCondition());
        image.WriteInt(point.GetConditionState());
    }
    out = std::move(image.bytes);
}

bool BuildFrames(const CModel& model, Payload& out)
{
    fileimage::CFileImageMaker image;
    if (!WriteFrames(model, image)) {
        return false;
    }
    out = std::move(image.bytes);
    return true;
}

// Lists the variables of a function, array or struct page; other kinds give false. Page -1 means
// the current local page here, whereas ResolvePage uses -2 for it.
bool BuildFrameVariables(const CModel& model, int page, Payload& out)
{
    IVMDebugPage* pages = model.GetPage();
    if (pages == nullptr) {
        return false;
    }
    if (page == -1) {
        page = pages->GetCurrentLocalPage();
    }
    const int kind = pages->GetPageKind(page);
    if (kind != pagekind::kFunction && kind != pagekind::kArray && kind != pagekind::kStruct) {
        return false;
    }
    fileimage::CFileImageMaker image;
    const int slots = model.GetSlotCount(page);
    // Only a function page can have an object, and -1 means it has none. With an object, a record
    // for "this" comes first and is included in the count: three slots make a count of 4.
    const int thisPage = kind == pagekind::kFunction ? pages->GetPageObject(page) : -1;
    if (thisPage != -1) {
        image.WriteInt(slots + 1);
        image.WriteInt(13);
        image.WriteString(model.GetStructPageName(thisPage));
        image.WriteString("this");
        image.WriteInt(thisPage);
        image.WriteString("");
        image.WriteInt(pages->GetRefCount(thisPage));
        image.WriteInt(1);
        image.WriteInt(thisPage);
        image.WriteInt(0);
    } else {
        image.WriteInt(slots);
    }
    for (int slot = 0; slot < slots; ++slot) {
        if (!WriteVariableEntry(model, page, slot, image)) {
            return false;
        }
    }
    out = std::move(image.bytes);
    return true;
}

// An array or struct page is listed whole and the slot is ignored. For a global page only the
// asked slot is sent, with 0 where the count would stand, so that 0 must not be read as "no
// records follow".
bool BuildPageVariables(const CModel& model, int page, int slot, Payload& out)
{
    IVMDebugPage* pages = model.GetPage();
    if (pages == nullptr) {
        return false;
    }
    fileimage::CFileImageMaker image;
    const int kind = pages->GetPageKind(page);
    if (kind == pagekind::kGlobal) {
        image.WriteInt(0);
        if (!WriteVariableEntry(model, page, slot, image)) {
            return false;
        }
    } else if (kind == pagekind::kArray || kind == pagekind::kStruct) {
        const int slots = model.GetSlotCount(page);
        image.WriteInt(slots);
        for (int s = 0; s < slots; ++s) {
            if (!WriteVariableEntry(model, page, s, image)) {
                return false;
            }
        }
    } else {
        return false;
    }
    out = std::move(image.bytes);
    return true;
}

// Writes one record for every page number from 0 up, whatever the page's kind, so a record's place
// in the table is its page number. A page without memory is listed with size 0.
bool BuildPageTable(const CModel& model, Payload& out)
{
    IVMDebugPage* pages = model.GetPage();
    if (pages == nullptr) {
        return false;
    }
    fileimage::CFileImageMaker image;
    const int count = pages->GetSlotCount();
    image.WriteInt(count);
    for (int page = 0; page < count; ++page) {
        IMemory* memory = pages->GetPageMemory(page);
        image.WriteInt(pages->GetPageKind(page));
        image.WriteString(model.GetPageDescription(page));
        image.WriteInt(pages->GetRefCount(page));
        image.WriteInt(memory != nullptr ? memory->GetSize() : 0);
    }
    image.WriteInt(model.GetTotalDataSize());
    out = std::move(image.bytes);
    return true;
}

// The page and slot may be given in the special forms ResolvePage knows; `resolved` tells the
// caller which page was really shown, and it is set only on success.
bool BuildPageImage(const CModel& model, int page, int slot, int& resolved, Payload& out)
{
    if (!ResolvePage(model, page, slot)) {
        return false;
    }
    fileimage::CFileImageMaker image;
    if (!WritePageImage(model, page, image)) {
        return false;
    }
    image.WriteInt(model.GetTotalDataSize());
    resolved = page;
    out = std::move(image.bytes);
    return true;
}

// Success means that the check ran, not that the counts agree; that answer is in `agree`, which is
// set even when the function returns false.
bool BuildReferenceCheck(const CModel& model, bool& agree, Payload& out)
{
    std::string text;
    std::vector<std::pair<int, int>> mismatches;
    agree = model.CheckReferences(text, mismatches);
    if (!agree && mismatches.empty()) {
        // The count itself failed: there is nothing to report.
        return false;
    }
    fileimage::CFileImageMaker image;
    image.WriteInt(static_cast<std::int32_t>(mismatches.size()));
    // The pair holds the counted number first and the page second, but the record sends the page,
    // then the count the machine keeps, then the counted one.
    for (const auto& [counted, page] : mismatches) {
        image.WriteInt(page);
        image.WriteInt(model.GetPage()->GetRefCount(page));
        image.WriteInt(counted);
        image.WriteString(model.GetPageDescription(page));
    }
    out = std::move(image.bytes);
    return true;
}

bool BuildReferences(const CModel& model, int page, Payload& out)
{
    std::vector<CModel::SReference> references;
    if (!model.FindReferences(page, references)) {
        return false;
    }
    fileimage::CFileImageMaker image;
    image.WriteInt(static_cast<std::int32_t>(references.size()));
    for (const CModel::SReference& reference : references) {
        image.WriteInt(reference.kind);
        image.WriteInt(reference.page);
        image.WriteInt(reference.slot);
        image.WriteString(reference.description);
        image.WriteString(reference.name);
    }
    out = std::move(image.bytes);
    return true;
}

// Puts three views into one block: page 0, the call frames and the asked page, each followed by
// the total data size. If one of them cannot be written, the whole block fails.
bool BuildLocate(const CModel& model, int page, int slot, Payload& out)
{
    (void)slot;
    fileimage::CFileImageMaker image;
    int first = 0;
    int firstSlot = -1;
    if (!ResolvePage(model, first, firstSlot) || !WritePageImage(model, first, image)) {
        return false;
    }
    image.WriteInt(model.GetTotalDataSize());
    if (!WriteFrames(model, image)) {
        return false;
    }
    image.WriteInt(model.GetTotalDataSize());
    int shown = page;
    // With slot -1 the page itself is shown, not one it refers to. Page -2 still works as the
    // current local page, while -3 is refused, because ResolvePage needs a slot of 0 or more for
    // it.
    int shownSlot = -1;
    if (!ResolvePage(model, shown, shownSlot) || !WritePageImage(model, shown, image)) {
        return false;
    }
    image.WriteInt(model.GetTotalDataSize());
    out = std::move(image.bytes);
    return true;
}

// The block holds a 0, the page, the slot and the new value as text. The page has to be a real
// number, as the special forms of ResolvePage are not translated here. The slot's own type decides
// how the text is read, and text that does not fit it changes nothing.
bool ApplySetValue(const CModel& model, const Payload& block)
{
    fileimage::CFileImageAnalyser in(block);
    std::int32_t marker = 0;
    std::int32_t page = 0;
    std::int32_t slot = 0;
    std::string text;
    if (!in.ReadInt(marker) || marker != 0 || !in.ReadInt(page) || !in.ReadInt(slot) ||
        !in.ReadString(text)) {
        return false;
    }
    // This read has to come before the slot's type is asked for, as it turns away a page or slot
    // that does not exist. The value is also needed below, where a string slot holds the number of
    // its page.
    std::int32_t current = 0;
    if (!model.ReadSlot(page, slot, current)) {
        return false;
    }
    switch (model.GetSlotTypeCode(page, slot)) {
        case 10:
        case 92: {
            std::int32_t value = 0;
            return ReadIntText(text, value) && model.WriteSlot(page, slot, value);
        }
        case 11: {
            float value = 0.0f;
            std::int32_t bits = 0;
            if (!ReadFloatText(text, value)) {
                return false;
            }
            // Slots hold 32-bit integers, so the float's bit pattern is stored, not its rounded
            // value: 1.0 goes in as 1065353216.
            std::memcpy(&bits, &value, sizeof bits);
            return model.WriteSlot(page, slot, bits);
        }
        case 12: {
            IVMDebugPage* pages = model.GetPage();
            if (pages->GetPageKind(current) != pagekind::kString) {
                return false;
            }
            IMemory* memory = pages->GetPageMemory(current);
            // Room for the text and its closing zero, rounded up to a multiple of 4: 3 characters
            // take 4 bytes, 4 take 8. It is worked out in 64 bits so that the limit is tested
            // before the size is narrowed.
            const std::int64_t size = (static_cast<std::int64_t>(text.size()) + 4) / 4 * 4;
            if (memory == nullptr || size > INT32_MAX ||
                !memory->ClearAndResize(static_cast<std::int32_t>(size))) {
                return false;
            }
            // The text is replaced inside the page and the slot keeps its page number, so every
            // other slot that refers to this page shows the new text too, and no reference count
            // changes.
            std::memcpy(memory->GetData(), text.c_str(), text.size() + 1);
            return true;
        }
        case 47: {
            std::int32_t value = 0;
            if (text == "true") {
                value = 1;
            } else if (text == "false") {
                value = 0;
            } else if (!ReadIntText(text, value)) {
                return false;
            }
            // A number is accepted besides the two words, which have to be in lower case, and is
            // brought down to 0 or 1: "7" is stored as 1.
            return model.WriteSlot(page, slot, value != 0 ? 1 : 0);
        }
        default:
            return false;
    }
}

}  // namespace dpanalysis
