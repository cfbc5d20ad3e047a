/*
 * Builds typed values around pages of the current page table and turns them into stack words. The
 * Make functions start from an empty value of type -1 and set the type once the page work has
 * succeeded, so a failure returns a value that owns nothing. Newly created or copied pages are
 * adopted with the reference they come with, while references to existing pages go through
 * MakePageRef, which adds one. On destruction Release writes a bound native variable back before
 * it returns the page reference. PushToStack gives the stack a reference of its own, so the value
 * can be destroyed right after the push.
 */
#include "vm/script_value.h"

#include <cstring>
#include <utility>

#include "base/memory.h"
#include "vm/array_page.h"
#include "vm/obj_type.h"
#include "vm/page_table.h"
#include "vm/string_page.h"
#include "vm/type_codes.h"

namespace ryn3vm {

// CopyOut has to come first because it reads the bound value from the page whose reference is
// given back next. Destroy calls this for values with a native binding, a held value or a page,
// then sets the type to -1 so nothing is released twice.
void ScriptValue::Release()
{
    CopyOut();
    CPageTable* table = GetCurrentPageTable();
    // Page -1 marks a value that never took a reference, which MakePageRef allows for a reference
    // to no page.
    if (IsPageType(type) && table != nullptr && page != -1) {
        table->Release(page);
    }
    // Destroying the held value runs its own Release, so nested optionals are unwound from the
    // outside in.
    chained.reset();
}

ScriptValue ScriptValue::MakeString(const std::string& text)
{
    return MakeString(std::string_view(text));
}

ScriptValue ScriptValue::MakeString(std::string_view text)
{
    // A missing table or a negative page number leaves the type at -1, and Destroy then has
    // nothing to release. Page 0 is a valid page, hence the >= 0 test below.
    ScriptValue result;
    CPageTable* table = GetCurrentPageTable();
    if (table == nullptr) {
        return result;
    }
    result.page = table->CreateStringPage(text);
    if (result.page >= 0) {
        result.type = typecode::kString;
    }
    return result;
}

ScriptValue ScriptValue::MakeString(const char* text)
{
    // A std::string must not be built from a null pointer, so null is replaced before the
    // conversion.
    return MakeString(std::string(text != nullptr ? text : ""));
}

// The caller receives the new page's reference and must either put the page into a value or
// release it. Any failure gives -1 with no page left behind.
int ScriptValue::CreateArrayPage(int elementType, int length)
{
    CPageTable* table = GetCurrentPageTable();
    if (table == nullptr) {
        return -1;
    }
    const int n = table->CreateArrayPage(CObjType(elementType, -1));
    if (n < 0) {
        return -1;
    }
    // The page already exists when its elements cannot be allocated, so it is released here; the
    // caller only sees -1 and could not do it.
    if (!table->GetArrayPage(n)->Allocate(length, false)) {
        table->Release(n);
        return -1;
    }
    return n;
}

// Fills the string pages that belong to the array's elements instead of creating pages and storing
// them. One failing element abandons the whole array, so a caller never gets a partly filled one.
ScriptValue ScriptValue::MakeStringArray(const std::vector<std::string>& texts)
{
    ScriptValue result;
    const int n = CreateArrayPage(typecode::kString, static_cast<int>(texts.size()));
    if (n < 0) {
        return result;
    }
    CPageTable* table = GetCurrentPageTable();
    CArrayPage* array = table->GetArrayPage(n);
    for (std::size_t i = 0; i < texts.size(); ++i) {
        // A string element's slot holds the number of its string page, not the text.
        CStringPage* element = table->GetStringPage(array->GetElementPointer(static_cast<int>(i))[0]);
        // The size comes from the std::string, so a NUL inside the text does not shorten it as
        // strlen would.
        if (element == nullptr || !element->TrySetText(texts[i].data(), static_cast<int>(texts[i].size()))) {
            table->Release(n);
            return result;
        }
    }
    result.type = typecode::kArray;
    result.page = n;
    return result;
}

ScriptValue ScriptValue::MakeIntArray(const std::vector<std::int32_t>& values)
{
    ScriptValue result;
    const int n = CreateArrayPage(typecode::kInt, static_cast<int>(values.size()));
    if (n < 0) {
        return result;
    }
    // An int element is one 4-byte slot, so the values can be copied as one block: 3 ints are 12
    // bytes. An empty vector may have a null data pointer, which memcpy must not be given.
    if (!values.empty()) {
        std::memcpy(GetCurrentPageTable()->GetArrayPage(n)->GetSlots(), values.data(), values.size() * 4);
    }
    result.type = typecode::kArray;
    result.page = n;
    return result;
}

namespace {

// Does not check that the page is of the given type; the three callers below do so first by
// looking the page up as that kind. The copy's reference passes to the result, so no AddRef is
// needed.
ScriptValue MakeCopy(int type, int page)
{
    ScriptValue result;
    CPageTable* table = GetCurrentPageTable();
    if (table == nullptr) {
        return result;
    }
    const int copy = table->CopyPage(page);
    if (copy < 0) {
        return result;
    }
    result.type = type;
    result.page = copy;
    return result;
}

}  // namespace

ScriptValue ScriptValue::MakeStructCopy(int page)
{
    return GetCurrentPageTable() != nullptr && GetCurrentPageTable()->GetStructPage(page) != nullptr
               ? MakeCopy(typecode::kStruct, page)
               : ScriptValue();
}

ScriptValue ScriptValue::MakeArrayCopy(int page)
{
    return GetCurrentPageTable() != nullptr && GetCurrentPageTable()->GetArrayPage(page) != nullptr
               ? MakeCopy(typecode::kArray, page)
               : ScriptValue();
}

ScriptValue ScriptValue::MakeDelegateCopy(int page)
{
    return GetCurrentPageTable() != nullptr && GetCurrentPageTable()->GetDelegatePage(page) != nullptr
               ? MakeCopy(typecode::kDelegate, page)
               : ScriptValue();
}

// Makes an array whose elements refer to the elements of another array. Elements stored in the
// array's own slots are addressed by page and slot index, elements with pages of their own by that
// page alone. Element types in neither group, such as nested arrays, give an empty value.
ScriptValue ScriptValue::MakeArrayOfRefs(int arrayPage)
{
    ScriptValue result;
    CPageTable* table = GetCurrentPageTable();
    CArrayPage* source = table != nullptr ? table->GetArrayPage(arrayPage) : nullptr;
    if (source == nullptr) {
        return result;
    }
    const CObjType elementType = source->GetElementTypeRef();
    const int code = elementType.GetCode();
    const bool slotHeld = IsScalarType(code) || code == typecode::kGenericRef || code == typecode::kOptional;
    const bool pageHeld =
        code == typecode::kString || code == typecode::kStruct || code == typecode::kDelegate;
    if (!slotHeld && !pageHeld) {
        return result;
    }
    const int count = source->GetCount();
    const int n = table->CreateArrayPage(CObjType::MakeRef(elementType));
    if (n < 0) {
        return result;
    }
    CArrayPage* refs = table->GetArrayPage(n);
    bool stored = refs->Allocate(count, false);
    const int slots = elementType.GetSlotCount();
    for (int i = 0; stored && i < count; ++i) {
        if (slotHeld) {
            // The index counts slots, not elements: with 2 slots per element, element 3 is at
            // index 6.
            stored = refs->SetPage(i, arrayPage) && refs->SetIndex(i, i * slots);
        } else {
            stored = refs->SetPage(i, source->GetElementPointer(i)[0]);
        }
    }
    // The loop stops at the first failed store, and releasing the new page discards the references
    // made so far.
    if (!stored) {
        table->Release(n);
        return result;
    }
    result.type = typecode::kArray;
    result.page = n;
    return result;
}

ScriptValue ScriptValue::MakeArraySelection(int arrayPage, const std::vector<int>& indices)
{
    ScriptValue result;
    CPageTable* table = GetCurrentPageTable();
    CArrayPage* source = table != nullptr ? table->GetArrayPage(arrayPage) : nullptr;
    // Arrays of arrays are refused here, before any page is created.
    if (source == nullptr || source->GetElementTypeRef().GetCode() == typecode::kArray) {
        return result;
    }
    const int n = table->CreateArrayPage(source->GetElementTypeRef());
    if (n < 0) {
        return result;
    }
    if (!table->GetArrayPage(n)->CopyFromIndexed(*table->GetArrayPage(arrayPage), indices)) {
        table->Release(n);
        return result;
    }
    result.type = typecode::kArray;
    result.page = n;
    return result;
}

// Shared end of the reference makers. The reference is added before the result is filled in, so if
// AddRef fails the value stays empty and Destroy will not release a page it never held. Page -1
// skips AddRef and still gives a typed reference.
ScriptValue ScriptValue::MakePageRef(int type, int page, int index)
{
    ScriptValue result;
    CPageTable* table = GetCurrentPageTable();
    if (table == nullptr || (page != -1 && !table->AddRef(page))) {
        return result;
    }
    result.type = type;
    result.page = page;
    result.index = index;
    return result;
}

// Picks the reference type from the type of the element referred to, so int gives kRefInt. A type
// without a case keeps kGenericRef.
ScriptValue ScriptValue::MakeRef(int page, int index, int elementType)
{
    int type = typecode::kGenericRef;
    switch (elementType) {
        case typecode::kInt:
            type = typecode::kRefInt;
            break;
        case typecode::kFloat:
            type = typecode::kRefFloat;
            break;
        case typecode::kString:
            type = typecode::kRefString;
            break;
        case typecode::kStruct:
            type = typecode::kRefStruct;
            break;
        case typecode::kBool:
            type = typecode::kRefBool;
            break;
        case typecode::kArray:
            type = typecode::kRefArray;
            break;
        case typecode::kOptional:
            type = typecode::kRefOptional;
            break;
        case typecode::kGenericRefStruct:
            type = typecode::kRefStructValue;
            break;
        default:
            break;
    }
    return MakePageRef(type, page, index);
}

ScriptValue ScriptValue::MakeRefInt(int page, int index)
{
    return MakePageRef(typecode::kRefInt, page, index);
}

ScriptValue ScriptValue::MakeRefFloat(int page, int index)
{
    return MakePageRef(typecode::kRefFloat, page, index);
}

ScriptValue ScriptValue::MakeRefBool(int page, int index)
{
    return MakePageRef(typecode::kRefBool, page, index);
}

ScriptValue ScriptValue::MakeRefOptional(int page, int index)
{
    return MakePageRef(typecode::kRefOptional, page, index);
}

ScriptValue ScriptValue::MakeRefNamed(int page, int index)
{
    return MakePageRef(typecode::kRefStructValue, page, index);
}

// This and the next three makers refer to a whole page rather than a slot in it, so the index is
// fixed at 0.
ScriptValue ScriptValue::MakeRefString(int page)
{
    return MakePageRef(typecode::kRefString, page, 0);
}

ScriptValue ScriptValue::MakeRefStruct(int page)
{
    return MakePageRef(typecode::kRefStruct, page, 0);
}

ScriptValue ScriptValue::MakeRefArray(int page)
{
    return MakePageRef(typecode::kRefArray, page, 0);
}

ScriptValue ScriptValue::MakeRefDelegate(int page)
{
    return MakePageRef(typecode::kRefDelegate, page, 0);
}

// Gives a native int a place in the page table so that program code can change it through a
// reference. The native variable must outlive the value, since CopyOut writes through the stored
// pointer on destruction. The new array's reference is adopted directly, without MakePageRef,
// which would add a second one.
ScriptValue ScriptValue::MakeRefIntBound(std::int32_t* native)
{
    ScriptValue result;
    if (native == nullptr) {
        return result;
    }
    const int n = CreateArrayPage(typecode::kInt, 1);
    if (n < 0) {
        return result;
    }
    GetCurrentPageTable()->GetArrayPage(n)->GetElementPointer(0)[0] = *native;
    result.type = typecode::kRefInt;
    result.page = n;
    result.index = 0;
    result.nativeOut = native;
    return result;
}

std::unique_ptr<ScriptValue> ScriptValue::MakeChained(ScriptValue&& value)
{
    return std::make_unique<ScriptValue>(std::move(value));
}

// The type of the reference, and for arrays also the element type, decides what nativeOut is cast
// to. Nothing checks the variable itself, so whoever sets nativeOut must match the types listed at
// its declaration.
void ScriptValue::CopyOut()
{
    CPageTable* table = GetCurrentPageTable();
    // A moved-from value keeps its nativeOut and page but has type -1, so the type test stops it
    // from writing to a variable that the new owner now serves.
    if (nativeOut == nullptr || !IsReferenceType(type) || table == nullptr) {
        return;
    }
    switch (type) {
        case typecode::kRefString: {
            CStringPage* text = table->GetStringPage(page);
            if (text != nullptr) {
                *static_cast<std::string*>(nativeOut) = text->GetText();
            }
            return;
        }
        case typecode::kRefInt:
        case typecode::kRefFloat:
        case typecode::kRefEnum:
        case typecode::kRefBool: {
            CArrayPage* array = table->GetArrayPage(page);
            const std::int32_t* element = array != nullptr ? array->GetElementPointer(index) : nullptr;
            if (element == nullptr) {
                return;
            }
            // A bool occupies a full slot but a smaller native variable, so it needs its own
            // write. The others copy the 32 bits unchanged; a float of 1.0 arrives as 0x3F800000,
            // not as 1.
            if (type == typecode::kRefBool) {
                *static_cast<bool*>(nativeOut) = *element != 0;
            } else {
                *static_cast<std::int32_t*>(nativeOut) = *element;
            }
            return;
        }
        case typecode::kRefArray: {
            CArrayPage* array = table->GetArrayPage(page);
            if (array == nullptr) {
                return;
            }
            const int count = array->GetCount();
            switch (array->GetElementTypeRef().GetCode()) {
                case typecode::kInt:
                case typecode::kFloat: {
                    auto& out = *static_cast<std::vector<std::int32_t>*>(nativeOut);
                    // The native vector takes the array's current length, so elements the program
                    // added or removed show up there too.
                    out.resize(static_cast<std::size_t>(count));
                    for (int i = 0; i < count; ++i) {
                        out[i] = array->GetElementPointer(i)[0];
                    }
                    return;
                }
                case typecode::kString: {
                    auto& out = *static_cast<std::vector<std::string>*>(nativeOut);
                    out.resize(static_cast<std::size_t>(count));
                    for (int i = 0; i < count; ++i) {
                        CStringPage* text = table->GetStringPage(array->GetElementPointer(i)[0]);
                        // Without a string page the entry keeps what the vector held before, or
                        // stays empty if resize added it.
                        if (text != nullptr) {
                            out[i] = text->GetText();
                        }
                    }
                    return;
                }
                case typecode::kBool: {
                    auto& out = *static_cast<std::vector<bool>*>(nativeOut);
                    out.resize(static_cast<std::size_t>(count));
                    for (int i = 0; i < count; ++i) {
                        out[i] = array->GetElementPointer(i)[0] != 0;
                    }
                    return;
                }
                default:
                    return;
            }
        }
        default:
            return;
    }
}

// Shared references are not counted here; PushToStack adds the stack's reference after the words
// are pushed. A type outside the groups tested below returns false.
bool ScriptValue::FlattenToWords(std::vector<std::int32_t>& words) const
{
    if (type == typecode::kOptional) {
        if (chained) {
            if (!chained->FlattenToWords(words)) {
                return false;
            }
            // The closing 0 marks a held value and is written once, by the innermost optional: an
            // optional int 7 gives 7, 0, and an optional around that one gives the same two words.
            if (chained->type != typecode::kOptional) {
                words.push_back(0);
            }
            return true;
        }
        // With nothing held, index is the number of filler words and value is the closing word, so
        // index 2 gives -1, -1, value. A negative index counts as 0.
        words.insert(words.end(), static_cast<std::size_t>(index > 0 ? index : 0), -1);
        words.push_back(static_cast<std::int32_t>(value));
        return true;
    }
    if (IsScalarType(type)) {
        words.push_back(static_cast<std::int32_t>(value));
        return true;
    }
    if (IsSlotReferenceType(type)) {
        words.push_back(page);
        words.push_back(index);
        return true;
    }
    if (IsPageType(type)) {
        words.push_back(page);
        return true;
    }
    return false;
}

// Void succeeds without pushing a word. For the other types the page reference is added after the
// pushes, so a failed push adds none.
bool ScriptValue::PushToStack(memory::CFastIntVector& stack) const
{
    if (type == typecode::kVoid) {
        return true;
    }
    if (type != typecode::kOptional) {
        // A library call's result: its one or two words go straight onto the stack,
        // so a call allocates nothing for it.
        bool pushed = false;
        if (IsScalarType(type)) {
            return stack.PushBack(static_cast<std::int32_t>(value));
        }
        // Page first, then index, the same order as in FlattenToWords; the two must stay in step.
        if (IsSlotReferenceType(type)) {
            pushed = stack.PushBack(page) && stack.PushBack(index);
        } else if (IsPageType(type)) {
            pushed = stack.PushBack(page);
        }
        if (!pushed) {
            return false;
        }
        CPageTable* table = GetCurrentPageTable();
        if (table != nullptr && page != -1) {
            table->AddRef(page);
        }
        return true;
    }
    std::vector<std::int32_t> words;
    if (!FlattenToWords(words)) {
        return false;
    }
    for (const std::int32_t word : words) {
        if (!stack.PushBack(word)) {
            return false;
        }
    }
    // An optional pushes its held value's page: the stack needs its own reference to
    // that one too, since the held value gives its reference back when destroyed.
    const ScriptValue* held = this;
    // Nested optionals are followed to the innermost value, as that is the one whose page number
    // was pushed.
    while (held->type == typecode::kOptional && held->chained) {
        held = held->chained.get();
    }
    CPageTable* table = GetCurrentPageTable();
    if (IsPageType(held->type) && table != nullptr && held->page != -1) {
        table->AddRef(held->page);
    }
    return true;
}

}  // namespace ryn3vm
