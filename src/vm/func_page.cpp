/*
 * Manages the local variables of one function call: it makes and releases them, writes and
 * restores the page, and fills the argument slots. Declarations() ties these together, because
 * m_function decides how the slots in m_data are read. Loading therefore finds the function again
 * before the block is read, and CheckLoaded later tests the result against the page table. A page
 * without a function has an empty declaration list.
 */
#include "vm/func_page.h"

#include "vm/obj_type.h"
#include "vm/page_table.h"
#include "vm/program_image.h"

namespace ryn3vm {

CDeclarations CFuncPage::Declarations() const
{
    return m_function != nullptr ? CDeclarations(&m_function->variables) : CDeclarations();
}

bool CFuncPage::Init(const FunctionDesc* function)
{
    if (function == nullptr) {
        return false;
    }
    // Set before the next line, because Declarations() reads m_function and would otherwise give
    // an empty list.
    m_function = function;
    return InitVariables(m_data, Declarations(), *m_table);
}

const CObjType* CFuncPage::GetVarType(int index)
{
    return Declarations().GetType(index);
}

bool CFuncPage::Finalize()
{
    if (m_function == nullptr) {
        return false;
    }
    return ReleaseVariables(m_data, Declarations(), *m_table);
}

bool CFuncPage::Save(memory::CFastMemory& stream)
{
    // The function is saved by its signature, and an empty string stands for no function. Writing
    // size() + 1 bytes includes the terminating zero, so a signature of 4 bytes takes 5.
    const std::string signature = m_function != nullptr ? m_function->signature : std::string();
    return SaveHeader(stream) &&
           stream.WriteBytes(signature.c_str(), static_cast<std::int32_t>(signature.size() + 1)) &&
           stream.WriteInt(m_objectPage) && stream.WriteInt(m_parentPage) && SaveBlock(stream);
}

bool CFuncPage::Load(memory::CFastMemory& stream)
{
    std::string signature;
    if (!LoadRefCount(stream) || !stream.ReadString(signature)) {
        return false;
    }
    m_function = nullptr;
    if (!signature.empty()) {
        // The pointer is looked up again in the current program; a signature it can't resolve
        // fails the load.
        const CProgramImage* program = m_table->GetProgram();
        const int number = program != nullptr ? program->FindFunctionBySignature(signature) : -1;
        m_function = program != nullptr ? program->GetFunction(number) : nullptr;
        if (m_function == nullptr) {
            return false;
        }
    }
    return stream.ReadInt(m_objectPage) && stream.ReadInt(m_parentPage) && LoadBlock(stream);
}

bool CFuncPage::CheckLoaded(CPageTable& table)
{
    // Slots are 32-bit words, so a block of 10 bytes, for example, can't be a list of slots.
    if (m_data.GetSize() % 4 != 0) {
        return false;
    }
    if (m_objectPage != -1 && table.GetStructPage(m_objectPage) == nullptr) {
        return false;
    }
    if (m_parentPage != -1 && table.GetFuncPage(m_parentPage) == nullptr) {
        return false;
    }
    return CheckLoadedVariables(m_data, Declarations(), table);
}

namespace {

// The type a stored argument word is counted by: an optional that holds a value
// counts as its innermost element.
const CObjType* CountedType(const CObjType* type, const std::int32_t* words, int count, int k)
{
    static const CObjType voidType(typecode::kVoid);
    if (type->GetCode() != typecode::kOptional) {
        return type;
    }
    // Words run from the last slot down, so an optional's flag, in its final slot, has a lower
    // index than k. With count 3 and a two-slot optional at slot 0, k is 2 and flagAt is 1, the
    // word of slot 1. A nonzero flag means no value, and the word is then stored uncounted.
    const int flagAt = k - type->GetSlotCount() + 1;
    if (k == 0 || flagAt < 0 || flagAt >= count || words[flagAt] != 0) {
        return &voidType;
    }
    while (type != nullptr && IsOptionalType(type->GetCode())) {
        type = type->GetElementType();
    }
    return type != nullptr ? type : &voidType;
}

}  // namespace

bool SetFunctionArguments(CFuncPage& page, const std::int32_t* words, int count)
{
    const FunctionDesc* function = page.GetFunction();
    if (function == nullptr) {
        return false;
    }
    CPageTable* table = page.GetTable();
    for (int k = 0; k < count; ++k) {
        // With three words, words[0] goes to slot 2 and words[2] to slot 0.
        const int slot = count - 1 - k;
        const CObjType* declared = page.GetVarType(slot);
        if (declared == nullptr) {
            continue;
        }
        const int code = CountedType(declared, words, count, k)->GetCode();
        if (IsPageType(code)) {
            // A value page is shared with the native value that passed it, which
            // releases its own reference later: the slot takes one of its own.
            if (words[k] != -1) {
                table->AddRef(words[k]);
            }
        } else if (code != typecode::kVoid && !IsScalarType(code)) {
            return false;
        }
        if (slot < page.GetSlotCount()) {
            page.GetSlots()[slot] = words[k];
        }
    }
    return true;
}

}  // namespace ryn3vm
