/*
 * Describes the types of a compiled script program as trees, where each node holds a type code, an
 * index into the program's tables and the element types nested in it. Queries walk this tree to
 * answer slot counts, reference codes, nesting depths and printable names. Names of structs,
 * delegates and enums come from the current program image, so that image must be set before they
 * are asked for. A tree is filled either by Read, which takes table indexes as stored, or by
 * LoadByName, which looks names up in the current program and reads what SaveByName wrote.
 */
#include "vm/obj_type.h"

#include "base/file_image.h"
#include "base/memory.h"
#include "vm/program_image.h"

namespace ryn3vm {

namespace {

// Types nest only a few levels in real programs; the cap keeps hostile records from exhausting the stack.
constexpr int kMaxTypeDepth = 64;
// code + index + element count
constexpr std::size_t kMinTypeRecordSize = 12;

// kGenericRefStruct counts here, so GetName gives it a struct name, but SaveByName and
// LoadByNameNested both exclude it and store no name for it.
bool NamesStruct(int code)
{
    return code == typecode::kStruct || code == typecode::kRefStruct || code == typecode::kRefStructValue ||
           code == typecode::kGenericRefStruct;
}

bool NamesDelegate(int code)
{
    return code == typecode::kDelegate || code == typecode::kRefDelegate;
}

bool NamesEnum(int code)
{
    return code == typecode::kEnum || code == typecode::kRefEnum;
}

// A missing element prints as a placeholder inside its surroundings, so an array without an
// element type reads "array<unknown_type>" instead of dereferencing null.
void AppendElementName(const CObjType* element, std::string& text)
{
    if (element != nullptr) {
        element->AppendTypeName(text);
    } else {
        text += "unknown_type";
    }
}

}  // namespace

// Maps the code of a target to the code of a reference to it. A generic reference maps to itself,
// so referring to one adds no level; codes without a reference form answer -1.
int GetRefTypeCodeOf(int code)
{
    switch (code) {
        case typecode::kInt:
            return typecode::kRefInt;
        case typecode::kFloat:
            return typecode::kRefFloat;
        case typecode::kString:
            return typecode::kRefString;
        case typecode::kStruct:
            return typecode::kRefStruct;
        case typecode::kBool:
            return typecode::kRefBool;
        case typecode::kDelegate:
            return typecode::kRefDelegate;
        case typecode::kArray:
            return typecode::kRefArray;
        case typecode::kGenericRef:
            return typecode::kGenericRef;
        case typecode::kOptional:
            return typecode::kRefOptional;
        case typecode::kEnum:
            return typecode::kRefEnum;
        // Differs from kStruct above, which becomes kRefStruct: the two struct forms keep separate
        // reference codes.
        case typecode::kGenericRefStruct:
            return typecode::kRefStructValue;
        default:
            return -1;
    }
}

const std::vector<CObjType> CObjType::kNoElements;

// The result carries the target's index and a copy of the target as its single element.
// GetRefTypeCode and GetRefSlotCount work from that element, so a reference made from an int
// answers kRefInt.
CObjType CObjType::MakeRef(const CObjType& target)
{
    return CObjType(typecode::kGenericRef, target.m_index, {target});
}

const CObjType* CObjType::GetElementType() const
{
    // front() needs a non-empty list. The loaders keep to this by leaving m_elements unset when
    // the count is zero, so null here means no element.
    return m_elements ? &m_elements.get()->front() : nullptr;
}

const IDebugFileObjType* CObjType::GetElement(int n) const
{
    if (n < 0 || n >= GetElementCount()) {
        return nullptr;
    }
    return &(*m_elements.get())[static_cast<std::size_t>(n)];
}

std::string CObjType::GetName() const
{
    if (NamesStruct(m_code)) {
        return GetStructName();
    }
    if (NamesDelegate(m_code)) {
        return GetDelegateName();
    }
    if (NamesEnum(m_code)) {
        return GetEnumName();
    }
    return {};
}

bool CObjType::Equals(const CObjType& other) const
{
    // Comparing the element lists carries the comparison down the tree, so array<int> and
    // array<float> differ although code and index may match.
    return m_code == other.m_code && m_index == other.m_index && GetElements() == other.GetElements();
}

int CObjType::GetSlotCount() const
{
    if (IsScalarType(m_code) || IsPageValueType(m_code) || IsPageReferenceType(m_code)) {
        return 1;
    }
    if (IsIndexedReferenceType(m_code)) {
        return 2;
    }
    switch (m_code) {
        case typecode::kGenericRef:
            return GetRefSlotCount();
        case typecode::kOptional: {
            // Nested optionals share the one null-flag slot of the outermost.
            const CObjType* inner = this;
            while (inner != nullptr && inner->m_code == typecode::kOptional) {
                inner = inner->GetElementType();
            }
            // An optional without an inner type still counts its flag slot.
            return (inner != nullptr ? inner->GetSlotCount() : 0) + 1;
        }
        default:
            return 0;
    }
}

// Answers -1 for anything but a generic reference, and also for one whose target is missing.
int CObjType::GetRefTypeCode() const
{
    if (m_code != typecode::kGenericRef) {
        return -1;
    }
    const CObjType* target = GetElementType();
    return target != nullptr ? GetRefTypeCodeOf(target->m_code) : -1;
}

int CObjType::GetRefSlotCount() const
{
    if (m_code != typecode::kGenericRef) {
        return -1;
    }
    const CObjType* target = GetElementType();
    return target != nullptr ? ReferenceWordCount(target->m_code) : -1;
}

bool CObjType::HoldsSlotIndex() const
{
    // A generic reference has one code for all targets, so its word count, taken from the target,
    // decides whether it is the two-slot kind.
    return IsIndexedReferenceType(m_code) || (m_code == typecode::kGenericRef && GetRefSlotCount() == 2);
}

// Strips all array levels, so array<array<int>> answers kInt. A generic reference met at the end
// is resolved to its specific code: array<int&> answers kRefInt.
int CObjType::GetBaseTypeCode() const
{
    const CObjType* type = this;
    while (type->m_code == typecode::kArray || type->m_code == typecode::kRefArray) {
        type = type->GetElementType();
        if (type == nullptr) {
            return -1;
        }
    }
    return type->m_code == typecode::kGenericRef ? type->GetRefTypeCode() : type->m_code;
}

// The same walk as GetBaseTypeCode, but through optionals instead of arrays; it stops at the first
// type that is not optional.
int CObjType::GetInnerTypeCode() const
{
    const CObjType* type = this;
    while (IsOptionalType(type->m_code)) {
        type = type->GetElementType();
        if (type == nullptr) {
            return -1;
        }
    }
    return type->m_code == typecode::kGenericRef ? type->GetRefTypeCode() : type->m_code;
}

// Counts the levels below the outermost array, because a non-array answers -1: array<int> gives 1
// + -1 = 0 and array<array<int>> gives 1.
int CObjType::GetArrayDepth() const
{
    if (m_code != typecode::kArray && m_code != typecode::kRefArray) {
        return -1;
    }
    const CObjType* element = GetElementType();
    return 1 + (element != nullptr ? element->GetArrayDepth() : -1);
}

int CObjType::GetOptionalDepth() const
{
    if (!IsOptionalType(m_code)) {
        return -1;
    }
    const CObjType* element = GetElementType();
    return 1 + (element != nullptr ? element->GetOptionalDepth() : -1);
}

std::string CObjType::GetTypeName() const
{
    std::string text;
    AppendTypeName(text);
    return text;
}

// Appends to the caller's string so that nested types build one text in order: an array of
// optional ints adds "array<", then "int", "?" and finally ">".
void CObjType::AppendTypeName(std::string& text) const
{
    switch (m_code) {
        case typecode::kInt:
            text += "int";
            return;
        case typecode::kFloat:
            text += "float";
            return;
        case typecode::kString:
            text += "string";
            return;
        case typecode::kRefInt:
            text += "ref int";
            return;
        case typecode::kRefFloat:
            text += "ref float";
            return;
        case typecode::kRefString:
            text += "ref string";
            return;
        case typecode::kBool:
            text += "bool";
            return;
        case typecode::kRefBool:
            text += "ref bool";
            return;
        case typecode::kStruct:
            text += GetStructName();
            return;
        case typecode::kDelegate:
            text += GetDelegateName();
            return;
        case typecode::kEnum:
            text += GetEnumName();
            return;
        case typecode::kRefStruct:
        case typecode::kRefStructValue:
            text += "ref ";
            text += GetStructName();
            return;
        case typecode::kRefDelegate:
            text += "ref ";
            text += GetDelegateName();
            return;
        case typecode::kRefEnum:
            text += "ref ";
            text += GetEnumName();
            return;
        case typecode::kArray:
            text += "array<";
            AppendElementName(GetElementType(), text);
            text += '>';
            return;
        case typecode::kRefArray:
            text += "ref array<";
            AppendElementName(GetElementType(), text);
            text += '>';
            return;
        case typecode::kGenericRef:
            AppendElementName(GetElementType(), text);
            text += '&';
            return;
        case typecode::kOptional:
            AppendElementName(GetElementType(), text);
            text += '?';
            return;
        case typecode::kRefOptional:
            text += "ref ";
            AppendElementName(GetElementType(), text);
            text += '?';
            return;
        default:
            text += "unknown_type";
            return;
    }
}

// Empty without a current program; the plain word "struct" when there is a program but it has no
// entry for the index. The delegate and enum lookups below follow the same pattern.
std::string CObjType::GetStructName() const
{
    const CProgramImage* program = GetCurrentProgramImage();
    if (program == nullptr) {
        return {};
    }
    const StructDesc* desc = program->GetStruct(m_index);
    return desc != nullptr ? desc->name : "struct";
}

std::string CObjType::GetDelegateName() const
{
    const CProgramImage* program = GetCurrentProgramImage();
    if (program == nullptr) {
        return {};
    }
    const FunctionDesc* desc = program->GetDelegate(m_index);
    return desc != nullptr ? desc->name : "delegate";
}

std::string CObjType::GetEnumName() const
{
    const CProgramImage* program = GetCurrentProgramImage();
    if (program == nullptr) {
        return {};
    }
    const std::string* name = program->GetEnumName(m_index);
    return name != nullptr ? *name : "enum";
}

// On failure the code and index may already be overwritten, so the object should not be used
// afterwards.
bool CObjType::Read(fileimage::CFileImageAnalyser& reader)
{
    return ReadNested(reader, 0);
}

bool CObjType::ReadNested(fileimage::CFileImageAnalyser& reader, int depth)
{
    std::uint32_t count = 0;
    // The depth is checked before any byte is read. The outermost type is depth 0, so 64 levels
    // are accepted and a 65th fails.
    if (depth >= kMaxTypeDepth || !reader.ReadInt(m_code) || !reader.ReadInt(m_index) ||
        !reader.ReadUInt(count)) {
        return false;
    }
    // Bounds the count by the bytes left before memory is taken for it: with 100 bytes remaining,
    // at most 8 records of 12 bytes can follow.
    if (count > reader.GetRemaining() / kMinTypeRecordSize) {
        return false;
    }
    // Drops elements from an earlier use of this object, so a type without elements ends up with
    // none.
    m_elements = CSharedElements();
    if (count == 0) {
        return true;
    }
    std::vector<CObjType> elements(count);
    for (CObjType& element : elements) {
        if (!element.ReadNested(reader, depth + 1)) {
            return false;
        }
    }
    // Attached after every element has been read, so a failure partway leaves no half-filled list.
    m_elements = CSharedElements(std::move(elements));
    return true;
}

// Writes the code, a zero-terminated name for named types, the element count and then the
// elements. The index is not written, since the name stands for it. LoadByNameNested must read the
// same order under the same conditions, or the stream falls out of step.
bool CObjType::SaveByName(memory::CFastMemory& stream) const
{
    if (GetCurrentProgramImage() == nullptr || !stream.WriteInt(m_code)) {
        return false;
    }
    if (NamesStruct(m_code) && m_code != typecode::kGenericRefStruct) {
        const std::string name = GetStructName();
        if (!stream.WriteBytes(name.c_str(), static_cast<std::int32_t>(name.size() + 1))) {
            return false;
        }
    } else if (NamesDelegate(m_code) || NamesEnum(m_code)) {
        const std::string name = GetName();
        if (!stream.WriteBytes(name.c_str(), static_cast<std::int32_t>(name.size() + 1))) {
            return false;
        }
    }
    if (!stream.WriteInt(GetElementCount())) {
        return false;
    }
    for (const CObjType& element : GetElements()) {
        if (!element.SaveByName(stream)) {
            return false;
        }
    }
    return true;
}

bool CObjType::LoadByName(memory::CFastMemory& stream)
{
    return LoadByNameNested(stream, 0);
}

bool CObjType::LoadByNameNested(memory::CFastMemory& stream, int depth)
{
    const CProgramImage* program = GetCurrentProgramImage();
    if (program == nullptr || depth >= kMaxTypeDepth || !stream.ReadInt(m_code)) {
        return false;
    }
    // Must match the condition in SaveByName, which writes no name for kGenericRefStruct.
    const bool namesStruct = NamesStruct(m_code) && m_code != typecode::kGenericRefStruct;
    if (namesStruct || NamesDelegate(m_code) || NamesEnum(m_code)) {
        std::string name;
        if (!stream.ReadString(name)) {
            return false;
        }
        if (namesStruct) {
            // The name is turned into the current program's own number, which may differ from the
            // number in the program that saved it.
            m_index = program->FindStructNumber(name);
        } else if (NamesDelegate(m_code)) {
            m_index = program->FindDelegate(name);
        } else {
            m_index = program->FindEnum(name);
        }
    }
    std::int32_t count = 0;
    // The count is signed here, and a negative one would become huge in the cast to size_t below.
    if (!stream.ReadInt(count) || count < 0) {
        return false;
    }
    // Each record holds at least its code and its element count.
    const std::int64_t remaining = static_cast<std::int64_t>(stream.GetSize()) - stream.GetPosition();
    // The minimum is 8 bytes, not the 12 of Read, because this form stores no index: 20 bytes left
    // allow at most 2 elements.
    if (count > remaining / 8) {
        return false;
    }
    m_elements = CSharedElements();
    if (count == 0) {
        return true;
    }
    std::vector<CObjType> elements(static_cast<std::size_t>(count));
    for (CObjType& element : elements) {
        if (!element.LoadByNameNested(stream, depth + 1)) {
            return false;
        }
    }
    m_elements = CSharedElements(std::move(elements));
    return true;
}

}  // namespace ryn3vm
