/*
 * Lets debugging tools look into a running virtual machine: it names its pages and slots, turns
 * slot values into text, recounts references and lists stack frames. Connect or Attach supplies
 * the interfaces the page queries go through; without them those queries give empty answers. A
 * page's kind decides which table names and types its slots, and the type then decides how the
 * 4-byte value in the page's memory is read. The reference check walks the same data from the
 * global page and the two stacks and compares its counts with the machine's. Frames are a
 * snapshot, filled by RebuildFrames and emptied by Attach.
 */
#include "debugtools/model.h"

#include <cstring>
#include <initializer_list>

#include "base/memory.h"
#include "base/sjis_literal.h"
#include "base/string_util.h"
#include "data/debug_file_interface.h"
#include "debugtools/analysis_helpers.h"
#include "vm/vm.h"
#include "vm/vm_debug.h"

namespace dpanalysis {
namespace {

constexpr auto& kGlobalPageText = "グローバルページ"_sj;
constexpr auto& kFunctionText = "関数"_sj;
constexpr auto& kStructText = "構造体"_sj;
constexpr auto& kCountGlobalFailed = "ページカウントに失敗しました"_sj;
constexpr auto& kCountFunctionsFailed = "関数スタックのカウントに失敗しました"_sj;
constexpr auto& kCountStructsFailed = "構造体ページスタックのカウントに失敗しました"_sj;

// A missing type becomes -1, which no case or group here lists, so it takes the same path as an
// unknown code.
int CodeOf(const IDebugFileObjType* type)
{
    return type != nullptr ? type->GetTypeCode() : -1;
}

// Looks at the first element only; null when there is none, which ends the recursions below.
const IDebugFileObjType* ElementOf(const IDebugFileObjType* type)
{
    return type != nullptr && type->GetElementCount() > 0 ? type->GetElement(0) : nullptr;
}

}  // namespace

// Builds the name from the inside out. The element's name is worked out before the switch, so code
// 79 over code 10 gives "array<int>" and code 86 over code 11 gives "float?".
std::string GetTypeDisplayName(const IDebugFileObjType* type)
{
    if (type == nullptr) {
        return "???";
    }
    const std::string element = GetTypeDisplayName(ElementOf(type));
    switch (type->GetTypeCode()) {
        case 0:
            return "void";
        case 10:
            return "int";
        case 11:
            return "float";
        case 12:
            return "string";
        // These types carry a name of their own, so the name comes from the type, not from a fixed
        // word.
        case 13:
        case 100:
            return type->GetName();
        case 18:
            return "ref int";
        case 19:
            return "ref float";
        case 20:
            return "ref string";
        case 21:
        case 89:
            return "ref " + type->GetName();
        case 47:
            return "bool";
        case 51:
            return "ref bool";
        case 63:
            return "delegate";
        case 67:
            return "ref delegate";
        case 79:
            return "array<" + element + ">";
        case 80:
            return "ref array<" + element + ">";
        case 82:
            return element + "&";
        case 86:
            return element + "?";
        case 87:
            return "ref " + element + "?";
        case 92:
            return "enum";
        case 93:
            return "ref enum";
        default:
            return "???";
    }
}

// Whether a slot of this type holds a page number. An option (86) answers for its element, so an
// optional int is no reference and an optional string is one.
bool IsReferencingType(const IDebugFileObjType* type)
{
    const int code = CodeOf(type);
    if (code == 86) {
        return IsReferencingType(ElementOf(type));
    }
    return InGroup(code, {12, 13, 18, 19, 20, 21, 51, 63, 67, 74, 75, 79, 80, 82, 87, 89, 93});
}

// How many 4-byte slots one value takes; 0 means the width is not known, and callers that step by
// it must check for that.
int GetTypeSlotWidth(const IDebugFileObjType* type)
{
    const int code = CodeOf(type);
    if (InGroup(code, {10, 11, 12, 13, 20, 21, 47, 63, 67, 79, 80, 92})) {
        return 1;
    }
    if (InGroup(code, {18, 19, 51, 87, 89, 93})) {
        return 2;
    }
    // A reference to an element (82) takes one or two slots depending on what it points at; an
    // element in neither group gives 0.
    if (code == 82) {
        const int element = CodeOf(ElementOf(type));
        if (InGroup(element, {10, 11, 47, 82, 86, 92, 100})) {
            return 2;
        }
        return InGroup(element, {12, 13, 63, 79}) ? 1 : 0;
    }
    // An option adds one flag slot to its element: an optional int takes 1 + 1 = 2, and an option
    // of that option still takes 2.
    if (code == 86) {
        const IDebugFileObjType* element = ElementOf(type);
        // A nested option shares its element's flag slot.
        return GetTypeSlotWidth(element) + (CodeOf(element) == 86 ? 0 : 1);
    }
    return 0;
}

// Turns the machine's '@' names into the usual form: "Foo@Bar" becomes "Foo::Bar", "Foo@0" becomes
// "Foo::Foo", "ns::Foo@1" becomes "ns::Foo::~Foo" and "Foo@2" becomes "Foo::!Foo".
std::string MakeFunctionDisplayName(const std::string& name)
{
    std::string out;
    std::size_t segment = 0;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const unsigned char byte = static_cast<unsigned char>(name[i]);
        // Two-byte characters are copied whole, because a Shift_JIS trail byte can have the value
        // of '@' and would be taken for a separator. A lead byte with nothing after it is dropped.
        if (common::IsSJISLeadByte(byte)) {
            if (i + 1 >= name.size()) {
                break;
            }
            out += name[i];
            out += name[i + 1];
            ++i;
            continue;
        }
        if (byte == ':') {
            out += ':';
            // Remembers where the text after the last colon starts, so that the repeated class
            // name comes without its namespace.
            segment = i + 1;
            continue;
        }
        // An '@' at the very end has no digit or name after it and is copied as it stands.
        if (byte == '@' && i + 1 < name.size()) {
            const char next = name[i + 1];
            const std::string owner = name.substr(segment, i - segment);
            // The three digit forms end the name; whatever follows the digit is not shown.
            if (next == '0') {
                return out + "::" + owner;
            }
            if (next == '1') {
                return out + "::~" + owner;
            }
            if (next == '2') {
                return out + "::!" + owner;
            }
            out += "::";
            continue;
        }
        out += name[i];
    }
    return out;
}

// The old pointers are cleared first, so after a failure the model is disconnected and not tied to
// the former machine. All three interfaces are required; one missing fails the call.
bool CModel::Connect(IVM* vm)
{
    m_debug = nullptr;
    m_page = nullptr;
    m_qcf = nullptr;
    if (vm == nullptr) {
        return false;
    }
    auto* debug = static_cast<IVMDebug*>(vm->GetInterface(&IID_IVMDebug));
    auto* page = static_cast<IVMDebugPage*>(vm->GetInterface(&IID_IVMDebugPage));
    auto* qcf = static_cast<IVMDebugQcfFile*>(vm->GetInterface(&IID_IVMDebugQcfFile));
    if (debug == nullptr || page == nullptr || qcf == nullptr) {
        return false;
    }
    Attach(debug, page, qcf);
    return true;
}

// Frames hold page numbers of the machine they were read from, so they are dropped here; call
// RebuildFrames to fill them again.
void CModel::Attach(IVMDebug* debug, IVMDebugPage* page, IVMDebugQcfFile* qcf)
{
    m_debug = debug;
    m_page = page;
    m_qcf = qcf;
    m_frames.clear();
}

std::string CModel::GetFileName(int file) const
{
    return m_debugFile != nullptr ? SafeText(m_debugFile->GetFileName(file)) : std::string();
}

// Compares names exactly and gives the first match; -1 when there is none or no debug file is set.
int CModel::FindFile(const std::string& name) const
{
    if (m_debugFile == nullptr) {
        return -1;
    }
    const int count = static_cast<int>(m_debugFile->GetFileCount());
    for (int file = 0; file < count; ++file) {
        if (SafeText(m_debugFile->GetFileName(file)) == name) {
            return file;
        }
    }
    return -1;
}

// Without a machine the answer is kNone. Methods that switch on the kind rely on this: any other
// kind proves that m_page is set.
int CModel::GetPageKind(int page) const
{
    return m_page != nullptr ? m_page->GetPageKind(page) : pagekind::kNone;
}

// For an array this is the struct its elements are based on, for other pages the page's own
// struct.
int CModel::GetStructIndex(int page) const
{
    if (m_page == nullptr) {
        return -1;
    }
    return GetPageKind(page) == pagekind::kArray ? m_page->GetArrayBaseStructIndex(page)
                                                 : m_page->GetPageStructIndex(page);
}

std::string CModel::GetStructPageName(int page) const
{
    const std::string name = m_qcf != nullptr ? SafeText(m_qcf->GetStructName(GetStructIndex(page))) : "";
    return name.empty() ? "struct" : name;
}

// m_page is used unchecked in the cases below, since GetPageKind gives kNone when it is null.
// Names that cannot be found fall back to a general word for the kind.
std::string CModel::GetPageDescription(int page) const
{
    switch (GetPageKind(page)) {
        case pagekind::kGlobal:
            return kGlobalPageText;
        case pagekind::kFunction: {
            const std::string name =
                m_qcf != nullptr ? SafeText(m_qcf->GetFunctionName(m_page->GetPageFunction(page))) : "";
            return name.empty() ? std::string(kFunctionText) : name + "()";
        }
        case pagekind::kString: {
            IMemory* memory = m_page->GetPageMemory(page);
            if (memory == nullptr || memory->GetSize() <= 0 || memory->GetData() == nullptr) {
                return "\"\"";
            }
            const char* bytes = reinterpret_cast<const char*>(memory->GetData());
            // strnlen stops at the page's size, so text without a terminating zero is not read
            // past its end.
            return "\"" + std::string(bytes, strnlen(bytes, static_cast<std::size_t>(memory->GetSize()))) +
                   "\"";
        }
        case pagekind::kArray:
            return "array<" + GetTypeDisplayName(m_page->GetArrayElementType(page)) + ">";
        case pagekind::kStruct: {
            const std::string name =
                m_qcf != nullptr ? SafeText(m_qcf->GetStructName(GetStructIndex(page))) : "";
            return name.empty() ? std::string(kStructText) : name;
        }
        case pagekind::kDelegate:
            return "delegate";
        case pagekind::kNone:
            return "(empty)";
        default:
            return "???";
    }
}

// Globals, functions and structs are counted from their declarations, arrays and delegates from
// the memory they hold. Strings have no slots.
int CModel::GetSlotCount(int page) const
{
    if (m_page == nullptr || m_qcf == nullptr) {
        return 0;
    }
    IMemory* memory = m_page->GetPageMemory(page);
    const int bytes = memory != nullptr ? memory->GetSize() : 0;
    switch (GetPageKind(page)) {
        case pagekind::kGlobal:
            return m_qcf->GetGlobalCount();
        case pagekind::kFunction:
            return std::max(0, m_qcf->GetFunctionVarCount(m_page->GetPageFunction(page)));
        case pagekind::kArray:
            return bytes / 4;
        case pagekind::kStruct:
            return m_qcf->GetMemberCount(GetStructIndex(page));
        case pagekind::kDelegate:
            // A delegate is counted in entries of three slots, not in slots: 36 bytes give 3.
            return bytes / 12;
        default:
            return 0;
    }
}

// Array slots share the element type whatever `slot` is, even where an element takes two slots.
// Strings and delegates have no slot types and give null.
const IDebugFileObjType* CModel::GetSlotType(int page, int slot) const
{
    if (m_page == nullptr || m_qcf == nullptr) {
        return nullptr;
    }
    switch (GetPageKind(page)) {
        case pagekind::kGlobal:
            return m_qcf->GetGlobalType(slot);
        case pagekind::kFunction:
            return m_qcf->GetFunctionVarType(m_page->GetPageFunction(page), slot);
        case pagekind::kArray:
            return m_page->GetArrayElementType(page);
        case pagekind::kStruct:
            return m_qcf->GetMemberType(GetStructIndex(page), slot);
        default:
            return nullptr;
    }
}

int CModel::GetSlotTypeCode(int page, int slot) const
{
    return CodeOf(GetSlotType(page, slot));
}

std::string CModel::GetSlotTypeName(int page, int slot) const
{
    return GetTypeDisplayName(GetSlotType(page, slot));
}

std::string CModel::GetSlotName(int page, int slot) const
{
    if (m_page == nullptr || m_qcf == nullptr) {
        return {};
    }
    switch (GetPageKind(page)) {
        case pagekind::kGlobal:
            return SafeText(m_qcf->GetGlobalName(slot));
        case pagekind::kFunction:
            return SafeText(m_qcf->GetFunctionVarName(m_page->GetPageFunction(page), slot));
        case pagekind::kStruct:
            return SafeText(m_qcf->GetMemberName(GetStructIndex(page), slot));
        case pagekind::kArray:
            // The number is the slot's, not the element's: with two-slot elements the second
            // element starts at [2].
            return common::Format("[%d]", slot);
        default:
            return {};
    }
}

// On false `value` is left as it was.
bool CModel::ReadSlot(int page, int slot, std::int32_t& value) const
{
    IMemory* memory = m_page != nullptr ? m_page->GetPageMemory(page) : nullptr;
    // The end of the slot is worked out in 64 bits, so a huge slot number cannot wrap round and
    // pass. Slot 3 needs at least 16 bytes.
    if (memory == nullptr || memory->GetData() == nullptr || slot < 0 ||
        static_cast<std::int64_t>(slot) * 4 + 4 > memory->GetSize()) {
        return false;
    }
    // memcpy reads the value whatever the alignment of the page's data.
    std::memcpy(&value, memory->GetData() + static_cast<std::size_t>(slot) * 4, sizeof value);
    return true;
}

// Puts the raw 4 bytes into the machine's own memory, under the same bounds as ReadSlot. Neither
// the slot's type nor any reference count is looked at, so storing a page number here leaves the
// counts as they were.
bool CModel::WriteSlot(int page, int slot, std::int32_t value) const
{
    IMemory* memory = m_page != nullptr ? m_page->GetPageMemory(page) : nullptr;
    if (memory == nullptr || memory->GetData() == nullptr || slot < 0 ||
        static_cast<std::int64_t>(slot) * 4 + 4 > memory->GetSize()) {
        return false;
    }
    std::memcpy(memory->GetData() + static_cast<std::size_t>(slot) * 4, &value, sizeof value);
    return true;
}

// Needs a connected machine for strings, as the string case uses m_page unchecked; GetValueText
// makes sure of it by finding the type first.
std::string CModel::GetValueTextOf(const IDebugFileObjType* type, std::int32_t value) const
{
    switch (CodeOf(type)) {
        case 10:
        case 92:
            return common::Format("%d", value);
        case 11: {
            float number = 0.0f;
            // The slot holds the float's bits, so they are copied and not converted: 1065353216
            // shows as 1.00000.
            std::memcpy(&number, &value, sizeof number);
            return common::Format("%.5f", static_cast<double>(number));
        }
        // A string slot holds the number of the page with the text. A number that leads to no
        // string page gives empty text, not an error.
        case 12: {
            IMemory* memory = m_page->GetPageMemory(value);
            if (GetPageKind(value) != pagekind::kString || memory == nullptr ||
                memory->GetData() == nullptr) {
                return {};
            }
            const char* bytes = reinterpret_cast<const char*>(memory->GetData());
            return std::string(bytes, strnlen(bytes, static_cast<std::size_t>(memory->GetSize())));
        }
        case 47:
            return value != 0 ? "true" : "false";
        // The value is shown as its element's type would show it; the flag slot is not read here.
        case 86:
            return GetValueTextOf(ElementOf(type), value);
        default:
            // Other types show the raw number, padded to seven places so that columns line up.
            return common::Format("<%7d>", value);
    }
}

// False both for a slot without a type and for one outside the page's memory; `text` is then
// unchanged.
bool CModel::GetValueText(int page, int slot, std::string& text) const
{
    std::int32_t value = 0;
    const IDebugFileObjType* type = GetSlotType(page, slot);
    if (type == nullptr || !ReadSlot(page, slot, value)) {
        return false;
    }
    text = GetValueTextOf(type, value);
    return true;
}

// True for any type outside this list, unknown codes included; a slot without a type gives false.
bool CModel::ShowsRefCount(int page, int slot) const
{
    const IDebugFileObjType* type = GetSlotType(page, slot);
    return type != nullptr && !InGroup(type->GetTypeCode(), {10, 11, 12, 47, 86, 92});
}

bool CModel::GetDelegateEntryText(int page, int entry, std::string& text) const
{
    std::int32_t first = 0;
    std::int32_t function = 0;
    std::int32_t third = 0;
    // Entry 2 is slots 6, 7 and 8. The upper limit keeps entry * 3 + 2 within an int before
    // ReadSlot checks it against the memory.
    if (entry < 0 || entry > INT32_MAX / 3 - 1 || !ReadSlot(page, entry * 3, first) ||
        !ReadSlot(page, entry * 3 + 1, function) || !ReadSlot(page, entry * 3 + 2, third)) {
        return false;
    }
    std::string name = m_qcf != nullptr ? SafeText(m_qcf->GetFunctionName(function)) : "";
    if (name.empty()) {
        name = "???";
    }
    text = common::Format("%6d <%s> (%d)", first, name, third);
    return true;
}

// Adds up in 64 bits and stops at INT32_MAX instead of wrapping. Slots without memory add nothing.
std::int32_t CModel::GetTotalDataSize() const
{
    if (m_page == nullptr) {
        return 0;
    }
    std::int64_t total = 0;
    const int count = m_page->GetSlotCount();
    for (int page = 0; page < count; ++page) {
        if (IMemory* memory = m_page->GetPageMemory(page)) {
            total += memory->GetSize();
        }
    }
    return static_cast<std::int32_t>(std::min<std::int64_t>(total, INT32_MAX));
}

// Counts what one slot refers to. Plain values pass, -1 means no page, and an option is handled as
// its element. An unknown type code returns false, which fails the whole count, since a reference
// might be missed.
bool CModel::CountSlot(const IDebugFileObjType* type, std::int32_t value, std::vector<int>& counters) const
{
    const int code = CodeOf(type);
    if (InGroup(code, {0, 10, 11, 47, 92})) {
        return true;
    }
    if (InGroup(code, {12, 13, 18, 19, 20, 21, 51, 63, 67, 79, 80, 82, 87, 89, 93})) {
        return value == -1 || CountPage(value, counters);
    }
    if (code == 86) {
        return CountSlot(ElementOf(type), value, counters);
    }
    return false;
}

// Adds one reference to `page` and, on the first visit, follows all it refers to. False means that
// the data could not be followed, not that a count is wrong.
bool CModel::CountPage(int page, std::vector<int>& counters) const
{
    if (page < 0 || static_cast<std::size_t>(page) >= counters.size()) {
        return false;
    }
    // A page reached again gets its count but is not walked again. This is what ends cycles: if A
    // and B refer to each other and a root holds A, A ends at 2 and B at 1.
    if (++counters[static_cast<std::size_t>(page)] > 1) {
        return true;
    }
    IMemory* memory = m_page->GetPageMemory(page);
    const int bytes = memory != nullptr && memory->GetData() != nullptr ? memory->GetSize() : 0;
    switch (GetPageKind(page)) {
        case pagekind::kString:
            return true;
        case pagekind::kArray: {
            const IDebugFileObjType* element = m_page->GetArrayElementType(page);
            // Arrays of plain values refer to nothing, so their contents are skipped.
            if (bytes == 0 || !IsReferencingType(element)) {
                return true;
            }
            const int width = GetTypeSlotWidth(element);
            // A width of 0 would also keep the loop below from moving on.
            if (width == 0) {
                return false;
            }
            // Steps by whole elements and takes the page number from the first slot of each; with
            // width 2 that is slots 0, 2, 4.
            for (int slot = 0; slot < bytes / 4; slot += width) {
                std::int32_t value = 0;
                if (ReadSlot(page, slot, value) && value != -1 && !CountPage(value, counters)) {
                    return false;
                }
            }
            return true;
        }
        case pagekind::kDelegate:
            // The third slot of a delegate entry is the one that holds a page: slots 2 and 5 in a
            // delegate of 24 bytes.
            for (int slot = 2; slot < bytes / 4; slot += 3) {
                std::int32_t value = 0;
                if (ReadSlot(page, slot, value) && value != -1 && !CountPage(value, counters)) {
                    return false;
                }
            }
            return true;
        case pagekind::kGlobal:
        case pagekind::kFunction:
        case pagekind::kStruct: {
            const int slots = GetSlotCount(page);
            // The declared slots must fill the memory exactly; otherwise types and values would
            // not line up and numbers could be taken for pages.
            if (slots != bytes / 4) {
                return false;
            }
            for (int slot = 0; slot < slots; ++slot) {
                std::int32_t value = 0;
                if (!ReadSlot(page, slot, value) || !CountSlot(GetSlotType(page, slot), value, counters)) {
                    return false;
                }
            }
            return true;
        }
        // A reference that leads to an empty page or an unknown kind fails the count.
        default:
            return false;
    }
}

// True only when the recount finished and matched everywhere. When false, a failed count leaves
// `mismatches` empty and puts its reason in `text`, while mismatches are added to the end of
// `text` line by line; with no machine `text` is unchanged.
bool CModel::CheckReferences(std::string& text, std::vector<std::pair<int, int>>& mismatches) const
{
    mismatches.clear();
    if (m_page == nullptr || m_qcf == nullptr) {
        return false;
    }
    const int pageCount = m_page->GetSlotCount();
    std::vector<int> counters(static_cast<std::size_t>(std::max(0, pageCount)), 0);
    // The roots come first: the global page, then the function and struct stacks. A root counts as
    // one reference to its page, and pages that no root leads to stay at 0.
    if (!CountPage(m_page->GetGlobalPageNumber(), counters)) {
        text = kCountGlobalFailed;
        return false;
    }
    const int functions = m_page->GetLocalPageCount();
    for (int k = 0; k < functions; ++k) {
        const int page = m_page->GetLocalPageAt(k);
        // -1 marks a stack place without a page.
        if (page != -1 && !CountPage(page, counters)) {
            text = kCountFunctionsFailed;
            return false;
        }
    }
    const int structs = m_page->GetStructPageCount();
    for (int k = 0; k < structs; ++k) {
        const int page = m_page->GetStructPageAt(k);
        if (page != -1 && !CountPage(page, counters)) {
            text = kCountStructsFailed;
            return false;
        }
    }
    for (int page = 0; page < pageCount; ++page) {
        // Empty pages have no count worth comparing.
        if (GetPageKind(page) == pagekind::kNone) {
            continue;
        }
        const int machine = m_page->GetRefCount(page);
        const int counted = counters[static_cast<std::size_t>(page)];
        if (machine != counted) {
            // The machine's count comes first, then the recount. A page that nothing reachable
            // refers to shows as "Ref 1 != 0" if the machine still counts one. The pair below
            // holds the recount first and the page second.
            text += common::Format("Page %d : Ref %d != %d\r\n", page, machine, counted);
            mismatches.emplace_back(counted, page);
        }
    }
    return mismatches.empty();
}

// Scans the pages directly instead of walking from the roots, so holders that nothing reaches are
// found too.
bool CModel::FindReferences(int target, std::vector<SReference>& references) const
{
    references.clear();
    if (m_page == nullptr || m_qcf == nullptr) {
        return false;
    }
    const int pageCount = m_page->GetSlotCount();
    for (int page = 0; page < pageCount; ++page) {
        const int kind = GetPageKind(page);
        // Strings and delegates are passed over, so a page held by a delegate entry is not listed
        // through it.
        if (!InGroup(kind, {pagekind::kGlobal, pagekind::kFunction, pagekind::kArray, pagekind::kStruct})) {
            continue;
        }
        const int slots = GetSlotCount(page);
        for (int slot = 0; slot < slots; ++slot) {
            if (!IsReferencingType(GetSlotType(page, slot))) {
                continue;
            }
            std::int32_t value = 0;
            // Stops the search with false; the references found so far stay in the list.
            if (!ReadSlot(page, slot, value)) {
                return false;
            }
            if (value == target) {
                references.push_back({kind, page, slot, GetPageDescription(page), GetSlotName(page, slot)});
            }
        }
    }
    const int structs = m_page->GetStructPageCount();
    for (int k = 0; k < structs; ++k) {
        // A hit on the struct stack has no holding slot, so it is listed under the target page
        // itself, with slot 0 and no slot name.
        if (m_page->GetStructPageAt(k) == target) {
            references.push_back({pagekind::kStruct, target, 0, GetStructPageName(target), ""});
        }
    }
    return true;
}

// Lists frames from the top of the function stack down. The topmost entry is left out: with a
// depth of 4 the frames come from places 2, 1 and 0, and a depth of 0 or 1 gives none.
void CModel::RebuildFrames()
{
    m_frames.clear();
    if (m_page == nullptr || m_qcf == nullptr) {
        return;
    }
    const int depth = m_page->GetLocalPageCount();
    for (int k = 0; k + 2 <= depth; ++k) {
        SFrame frame;
        frame.functionPage = m_page->GetLocalPageAt(depth - 2 - k);
        frame.thisPage = m_page->GetPageObject(frame.functionPage);
        frame.functionName = SafeText(m_qcf->GetFunctionName(m_page->GetPageFunction(frame.functionPage)));
        // Without a function name the display name stays empty too, but the frame is still added
        // so that the list keeps its depth.
        if (!frame.functionName.empty()) {
            frame.displayName = MakeFunctionDisplayName(frame.functionName);
        }
        m_frames.push_back(std::move(frame));
    }
}

}  // namespace dpanalysis
