/*
 * Keeps the elements of an array side by side in one block of 32-bit slots, where a slot holds
 * either a plain value or the number of another page that the page table resolves. The element
 * count is not stored but worked out from the block size, the slots per element and the allocated
 * flag, so these three must stay in step. Creating, releasing and copying an element is handed to
 * the variable helpers with the element type. The typed accessors first check range and element
 * class, then read or write the slots.
 */
#include "vm/array_page.h"

#include <cstring>
#include <limits>
#include <string_view>
#include <utility>

#include "base/sjis_literal.h"
#include "base/user_notice.h"
#include "vm/page_table.h"
#include "vm/program_image.h"
#include "vm/string_page.h"
#include "vm/struct_page.h"
#include "vm/type_codes.h"
#include "vm/variable.h"

namespace ryn3vm {

namespace {

constexpr auto& kRangeError = "データ範囲外のアクセス【 CArrayPage 】"_sj;

// Strips nested optionals down to the type they wrap. An optional that has no element type ends
// the walk and is returned as it is.
const CObjType& LookThroughOptionals(const CObjType& type)
{
    const CObjType* inner = &type;
    while (inner->GetCode() == typecode::kOptional && inner->GetElementType() != nullptr) {
        inner = inner->GetElementType();
    }
    return *inner;
}

}  // namespace

// The slot count is cached beside the type because all element addressing multiplies by it; a type
// set without it would make the element addresses wrong.
void CArrayPage::SetElementType(const CObjType& type)
{
    m_elementType = type;
    m_slotsPerElement = type.GetSlotCount();
}

int CArrayPage::GetCount()
{
    if (!m_allocated || m_slotsPerElement <= 0) {
        return 0;
    }
    // A slot is 4 bytes, so 24 bytes at 2 slots per element are 3 elements. Resizing the block
    // therefore changes the count at once.
    return m_data.GetSize() / (4 * m_slotsPerElement);
}

bool CArrayPage::ResizeElements(int count)
{
    // Worked out in 64 bits so that a size too large for the block is refused before it is
    // narrowed to 32 bits.
    const std::int64_t bytes = static_cast<std::int64_t>(count) * m_slotsPerElement * 4;
    if (bytes < 0 || bytes > std::numeric_limits<std::int32_t>::max()) {
        return false;
    }
    return m_data.Resize(static_cast<std::int32_t>(bytes));
}

// Answers null for a bad index without a message, unlike InRange. The pointer is good only until
// the block is resized, so fetch it again after anything that may do that.
std::int32_t* CArrayPage::GetElementPointer(int i)
{
    if (i < 0 || i >= GetCount()) {
        return nullptr;
    }
    return GetSlots() + static_cast<std::ptrdiff_t>(i) * m_slotsPerElement;
}

bool CArrayPage::InitElement(int i, bool runConstructor)
{
    return InitVariable(GetElementPointer(i), m_elementType, *m_table, runConstructor);
}

bool CArrayPage::ReleaseElement(int i)
{
    return ReleaseVariable(GetElementPointer(i), m_elementType, *m_table);
}

bool CArrayPage::CopyElement(int i, CArrayPage& source, int j)
{
    return CopyVariable(GetElementPointer(i), source.GetElementPointer(j), m_elementType, *m_table);
}

// Refuses a page that is already allocated, so callers must free it first. A count of 0 or less
// succeeds but leaves the page unallocated: an empty array and an unallocated one are the same
// state.
bool CArrayPage::Allocate(int count, bool runConstructor)
{
    if (m_allocated) {
        return false;
    }
    m_data.Resize(0);
    if (count <= 0) {
        return true;
    }
    if (m_slotsPerElement <= 0 || !ResizeElements(count)) {
        return false;
    }
    // Set before the loop because InitElement finds its slots through GetCount, which answers 0
    // while this flag is false.
    m_allocated = true;
    for (int i = 0; i < count; ++i) {
        if (!InitElement(i, runConstructor)) {
            // The elements made so far would otherwise keep their pages for ever.
            for (int made = i - 1; made >= 0; --made) {
                ReleaseElement(made);
            }
            m_data.Resize(0);
            m_allocated = false;
            return false;
        }
    }
    return true;
}

bool CArrayPage::AllocateRaw(int count)
{
    if (m_allocated) {
        return false;
    }
    m_data.Resize(0);
    if (count <= 0) {
        return true;
    }
    if (m_slotsPerElement <= 0 || !ResizeElements(count)) {
        return false;
    }
    m_allocated = true;
    return true;
}

// Releases from the last element to the first and returns true whatever those releases answer. The
// flag stays set during the loop, since ReleaseElement needs a valid count. The element type is
// kept, so the page can be allocated again.
bool CArrayPage::Finalize()
{
    if (m_allocated) {
        for (int i = GetCount() - 1; i >= 0; --i) {
            ReleaseElement(i);
        }
    }
    m_data.Resize(0);
    m_allocated = false;
    return true;
}

bool CArrayPage::CopyFrom(CArrayPage& source)
{
    if (!m_elementType.Equals(source.m_elementType)) {
        return false;
    }
    // The steps below empty this page before they read the source.
    if (&source == this) {
        return true;
    }
    Finalize();
    const int count = source.GetCount();
    // Constructors are not run, because the copy below supplies the values.
    if (!Allocate(count, false)) {
        return false;
    }
    // Scalar slots hold the values themselves, with no page to duplicate, so the whole block is
    // copied in one go. Other elements are copied one by one through CopyVariable.
    if (IsScalarType(m_elementType.GetCode())) {
        if (count > 0) {
            std::memcpy(m_data.GetData(), source.m_data.GetData(), static_cast<size_t>(m_data.GetSize()));
        }
        return true;
    }
    for (int i = 0; i < count; ++i) {
        if (!CopyElement(i, source, i)) {
            return false;
        }
    }
    return true;
}

// Element k becomes a copy of source element indices[k]: indices 2, 0, 2 give three elements, the
// first and last both copied from source element 2.
bool CArrayPage::CopyFromIndexed(CArrayPage& source, const std::vector<int>& indices)
{
    // Emptying this page first would lose the elements to copy.
    if (&source == this || !m_elementType.Equals(source.m_elementType)) {
        return false;
    }
    Finalize();
    if (!Allocate(static_cast<int>(indices.size()), false)) {
        return false;
    }
    for (std::size_t k = 0; k < indices.size(); ++k) {
        if (!CopyElement(static_cast<int>(k), source, indices[k])) {
            return false;
        }
    }
    return true;
}

// The page number is not exchanged, so whoever holds this page's number finds the other array's
// elements behind it afterwards. The slot counts are worked out again from the swapped types.
void CArrayPage::SwapContents(CArrayPage& other)
{
    std::swap(m_data, other.m_data);
    std::swap(m_elementType, other.m_elementType);
    std::swap(m_allocated, other.m_allocated);
    m_slotsPerElement = m_elementType.GetSlotCount();
    other.m_slotsPerElement = other.m_elementType.GetSlotCount();
}

int CArrayPage::GetDepth() const
{
    const int depth = m_elementType.GetArrayDepth();
    // This array adds one level to its element type: element depth 0 gives 1, and depth 1 gives 2.
    // A negative depth from the type gives 0.
    return depth < 0 ? 0 : depth + 1;
}

// Walks through nested array types to the innermost element type and answers its index. Only array
// types are stepped through; an optional stops the walk.
int CArrayPage::GetBaseStructIndex() const
{
    const CObjType* type = &m_elementType;
    while (type->GetCode() == typecode::kArray && type->GetElementType() != nullptr) {
        type = type->GetElementType();
    }
    return type->GetIndex();
}

// Reads the fields in the order Save writes them. The slot count is not in the stream, so
// SetElementType derives it from the loaded type. The block's contents are judged later, in
// CheckLoaded.
bool CArrayPage::Load(memory::CFastMemory& stream)
{
    CObjType type;
    std::int32_t allocated = 0;
    if (!LoadRefCount(stream) || !type.LoadByName(stream) || !stream.ReadInt(allocated)) {
        return false;
    }
    SetElementType(type);
    m_allocated = allocated == 1;
    return LoadBlock(stream);
}

bool CArrayPage::Save(memory::CFastMemory& stream)
{
    return SaveHeader(stream) && m_elementType.SaveByName(stream) && stream.WriteInt(m_allocated ? 1 : 0) &&
           SaveBlock(stream);
}

void CArrayPage::Reset()
{
    CPage::Reset();
    SetElementType(CObjType());
    m_allocated = false;
    m_number = -1;
}

bool CArrayPage::CheckLoaded(CPageTable& table)
{
    if (!m_allocated) {
        return true;
    }
    // The block must hold whole elements, since GetCount would silently round a remainder away:
    // with 2 slots per element, 20 bytes would pass for 2 elements.
    if (m_slotsPerElement <= 0 || m_data.GetSize() % (4 * m_slotsPerElement) != 0) {
        return false;
    }
    // A resume's large number arrays would otherwise be walked element by element for nothing.
    if (m_elementType.GetSlotCount() <= m_slotsPerElement && IsAnyLoadedValueValid(m_elementType)) {
        return true;
    }
    for (int i = 0; i < GetCount(); ++i) {
        if (!CheckLoadedVariable(GetElementPointer(i), m_slotsPerElement, m_elementType, table)) {
            return false;
        }
    }
    return true;
}

// Groups type codes by how an accessor may use the slots. A plain string and a reference to one
// both count as String because slot 0 is read as a page number either way. A generic reference is
// judged by the type it refers to, and optionals by what they wrap.
bool CArrayPage::ElementIs(ElementClass wanted) const
{
    const CObjType& type = LookThroughOptionals(m_elementType);
    const int code = type.GetCode();
    const int refCode = code == typecode::kGenericRef ? type.GetRefTypeCode() : -1;
    switch (wanted) {
        case ElementClass::Int:
            return code == typecode::kInt || code == typecode::kBool || code == typecode::kEnum;
        case ElementClass::Float:
            return code == typecode::kFloat;
        case ElementClass::String:
            return code == typecode::kString || code == typecode::kRefString ||
                   refCode == typecode::kRefString;
        case ElementClass::Struct:
            return code == typecode::kStruct || code == typecode::kRefStruct ||
                   code == typecode::kRefStructValue || code == typecode::kGenericRefStruct ||
                   refCode == typecode::kRefStruct || refCode == typecode::kRefStructValue;
        case ElementClass::Array:
            return code == typecode::kArray || code == typecode::kRefArray || refCode == typecode::kRefArray;
        case ElementClass::Page:
            return IsPageType(code);
        case ElementClass::IndexedRef:
            return type.HoldsSlotIndex();
    }
    return false;
}

bool CArrayPage::InRange(int index)
{
    if (index < 0 || index >= GetCount()) {
        return usernotice::Error(kRangeError);
    }
    return true;
}

std::int32_t* CArrayPage::CheckedElement(int index, ElementClass wanted)
{
    if (!InRange(index) || !ElementIs(wanted)) {
        return nullptr;
    }
    return GetElementPointer(index);
}

// A generic reference answers with the type it refers to. Optionals are not looked through here,
// unlike in ElementIs, so an optional int answers optional.
int CArrayPage::GetElementType()
{
    const int code = m_elementType.GetCode();
    return code == typecode::kGenericRef ? m_elementType.GetRefTypeCode() : code;
}

std::string CArrayPage::GetElementStructName()
{
    const CProgramImage* program = m_table->GetProgram();
    const StructDesc* desc = program != nullptr ? program->GetStruct(m_elementType.GetIndex()) : nullptr;
    // Falls back to a plain word when there is no program or no description for the index, so
    // callers get a printable name.
    return desc != nullptr ? desc->name : "struct";
}

std::int32_t* CArrayPage::GetIntPointer(int index)
{
    return CheckedElement(index, ElementClass::Int);
}

float* CArrayPage::GetFloatPointer(int index)
{
    // A float occupies its 32-bit slot as raw bits, so the slot is reread as a float and not
    // converted.
    return reinterpret_cast<float*>(CheckedElement(index, ElementClass::Float));
}

IString* CArrayPage::GetString(int index)
{
    std::int32_t* element = CheckedElement(index, ElementClass::String);
    return element != nullptr ? m_table->GetStringPage(element[0]) : nullptr;
}

IVMStruct* CArrayPage::GetStruct(int index)
{
    std::int32_t* element = CheckedElement(index, ElementClass::Struct);
    return element != nullptr ? m_table->GetStructPage(element[0]) : nullptr;
}

IVMArray* CArrayPage::GetArray(int index)
{
    std::int32_t* element = CheckedElement(index, ElementClass::Array);
    return element != nullptr ? m_table->GetArrayPage(element[0]) : nullptr;
}

int CArrayPage::GetPage(int index)
{
    std::int32_t* element = CheckedElement(index, ElementClass::Page);
    return element != nullptr ? element[0] : -1;
}

int CArrayPage::GetIndex(int index)
{
    std::int32_t* element = CheckedElement(index, ElementClass::IndexedRef);
    // The index sits in the second slot, after the page number. An answer of 0 can also mean a bad
    // index, another element class or a one-slot element.
    return element != nullptr && m_slotsPerElement >= 2 ? element[1] : 0;
}

int CArrayPage::GetNullLevel(int index)
{
    if (!InRange(index) || m_elementType.GetCode() != typecode::kOptional) {
        return 0;
    }
    // An optional keeps its null level in its last slot, after the value: with 3 slots the value
    // takes 0 and 1 and the level is in 2.
    return GetElementPointer(index)[m_slotsPerElement - 1];
}

bool CArrayPage::SetInt(int index, std::int32_t value)
{
    std::int32_t* element = CheckedElement(index, ElementClass::Int);
    if (element == nullptr) {
        return false;
    }
    element[0] = value;
    return true;
}

bool CArrayPage::SetFloat(int index, float value)
{
    float* element = GetFloatPointer(index);
    if (element == nullptr) {
        return false;
    }
    *element = value;
    return true;
}

bool CArrayPage::SetString(int index, const char* text)
{
    IString* page = GetString(index);
    if (page == nullptr) {
        return false;
    }
    page->SetText(text);
    return true;
}

bool CArrayPage::SetPage(int index, int page)
{
    std::int32_t* element = CheckedElement(index, ElementClass::Page);
    if (element == nullptr) {
        return false;
    }
    const std::int32_t old = element[0];
    // The new page gains its reference before the old one is released. In the other order, storing
    // the same page again could drop its last reference. A negative number means no page and takes
    // no reference.
    if (page >= 0 && !m_table->AddRef(page)) {
        return false;
    }
    if (old >= 0 && !m_table->Release(old)) {
        return false;
    }
    // The release may have run a destructor that changed this array.
    element = GetElementPointer(index);
    if (element == nullptr) {
        return false;
    }
    element[0] = page;
    return true;
}

bool CArrayPage::SetIndex(int index, int value)
{
    std::int32_t* element = CheckedElement(index, ElementClass::IndexedRef);
    if (element == nullptr || m_slotsPerElement < 2) {
        return false;
    }
    element[1] = value;
    return true;
}

// Level 0 means a value is present and a level above 0 means none. Going from 1 to 0 builds a
// value with its constructor, from 0 to 1 releases it, and from 1 to 2 only changes the stored
// number.
bool CArrayPage::SetNullLevel(int index, int level)
{
    if (!InRange(index) || m_elementType.GetCode() != typecode::kOptional) {
        return false;
    }
    const CObjType& inner = *m_elementType.GetElementType();
    const int n = m_slotsPerElement;
    const std::int32_t old = GetElementPointer(index)[n - 1];
    if (level == 0 && old > 0) {
        if (!InitVariable(GetElementPointer(index), inner, *m_table, true)) {
            return false;
        }
    } else if (level > 0 && old == 0) {
        if (!ReleaseVariable(GetElementPointer(index), inner, *m_table)) {
            return false;
        }
        // Marks the value slots as empty so that the released page numbers are not left behind;
        // the last slot is left for the level.
        for (int i = 0; i < n - 1; ++i) {
            GetElementPointer(index)[i] = -1;
        }
    }
    // Fetched again because a constructor or destructor run above may have changed the array.
    std::int32_t* element = GetElementPointer(index);
    if (element == nullptr) {
        return false;
    }
    element[n - 1] = level;
    return true;
}

bool CArrayPage::Alloc(int count)
{
    // Needed because Allocate refuses an allocated page.
    Free();
    return Allocate(count, true);
}

// Elements below both the old and the new count are kept as they are. A count below 1 leaves the
// page unallocated.
bool CArrayPage::Realloc(int count)
{
    if (!m_allocated) {
        return Alloc(count);
    }
    if (count < 1) {
        return Finalize();
    }
    const int current = GetCount();
    if (count == current) {
        return true;
    }
    // Going from 5 to 3 releases elements 4 and 3 before the block is cut, since the cut would
    // lose the page numbers in their slots.
    if (count < current) {
        for (int i = current - 1; i >= count; --i) {
            if (!ReleaseElement(i)) {
                return false;
            }
        }
        return ResizeElements(count);
    }
    // Growing takes the opposite order: the slots must exist before InitElement can find them.
    if (!ResizeElements(count)) {
        return false;
    }
    for (int i = current; i < count; ++i) {
        if (!InitElement(i, true)) {
            return false;
        }
    }
    return true;
}

bool CArrayPage::AssignStrings(const std::string* texts, int count)
{
    // The fast path fits only plain strings in one slot; other element types, and counts of 0 or
    // less, go to the base class.
    if (count <= 0 || m_elementType.GetCode() != typecode::kString || m_slotsPerElement != 1) {
        return IVMArray::AssignStrings(texts, count);
    }
    // Each page is made from its text at once: no empty page first, and no search
    // for it again to set its text.
    Free();
    if (!AllocateRaw(count)) {
        return false;
    }
    std::int32_t* slots = GetSlots();
    for (int i = 0; i < count; ++i) {
        // Going through c_str() ends the text at its first zero character, so anything after it is
        // dropped.
        const int page = m_table->CreateStringPage(std::string_view(texts[i].c_str()));
        if (page < 0) {
            // Only the slots below i have been filled. Those from i on were left uninitialised by
            // AllocateRaw, so releasing them would act on stray numbers.
            for (int made = i - 1; made >= 0; --made) {
                ReleaseElement(made);
            }
            m_data.Resize(0);
            m_allocated = false;
            return false;
        }
        slots[i] = page;
    }
    return true;
}

bool CArrayPage::Free()
{
    if (m_allocated) {
        Finalize();
    }
    return true;
}

// On an unallocated page the index is not looked at: the array simply becomes one element long.
bool CArrayPage::Insert(int index)
{
    if (!m_allocated) {
        if (!Allocate(1, false)) {
            return usernotice::Error("array.Insertでの配列確保に失敗しました"_sj);
        }
        return true;
    }
    const int count = GetCount();
    // Any other index would move slots outside the block.
    if (index < 0 || index > count) {
        return false;
    }
    if (!ResizeElements(count + 1)) {
        return usernotice::Error("array.Insertでのメモリサイズ変更に失敗しました"_sj);
    }
    const int s = m_slotsPerElement;
    // Taken after the resize, which may move the block.
    std::int32_t* slots = GetSlots();
    // The ranges overlap, hence memmove. With 4 elements of 2 slots and index 1, three elements
    // (24 bytes) move up by one; an index equal to the count moves nothing and appends.
    std::memmove(slots + static_cast<std::ptrdiff_t>(index + 1) * s,
                 slots + static_cast<std::ptrdiff_t>(index) * s, static_cast<size_t>(count - index) * s * 4);
    // The gap still holds the bits of the element that moved up. They are initialised over without
    // a release, because the moved copy now owns those pages.
    return InitVariable(GetElementPointer(index), m_elementType, *m_table, false);
}

bool CArrayPage::Erase(int index)
{
    const int count = GetCount();
    if (index < 0 || index >= count) {
        return false;
    }
    // Removing the only element frees the array, leaving the same unallocated state as a Realloc
    // to 0.
    if (count == 1) {
        return Free();
    }
    if (!ReleaseElement(index)) {
        return usernotice::Error("array.Eraseでのオブジェクト削除に失敗しました"_sj);
    }
    // The release may have run a destructor that resized this array.
    if (GetCount() != count) {
        return false;
    }
    const int s = m_slotsPerElement;
    std::int32_t* slots = GetSlots();
    // Closes the gap over the released slots. With 4 elements and index 1, elements 2 and 3 move
    // to 1 and 2. The block is cut only afterwards, or the last element would be lost.
    std::memmove(slots + static_cast<std::ptrdiff_t>(index) * s,
                 slots + static_cast<std::ptrdiff_t>(index + 1) * s,
                 static_cast<size_t>(count - 1 - index) * s * 4);
    if (!ResizeElements(count - 1)) {
        return usernotice::Error("array.Eraseでのメモリサイズ変更に失敗しました"_sj);
    }
    return true;
}

void CArrayPage::Swap(int first, int second)
{
    if (!InRange(first) || !InRange(second)) {
        return;
    }
    std::int32_t* a = GetElementPointer(first);
    std::int32_t* b = GetElementPointer(second);
    // Exchanging raw slots needs no reference counting, as each page number only changes place.
    // Equal indices change nothing.
    for (int i = 0; i < m_slotsPerElement; ++i) {
        std::swap(a[i], b[i]);
    }
}

}  // namespace ryn3vm
