#include "vm/program_image.h"

#include <algorithm>

#include "vm/message_scramble.h"

namespace ryn3vm {

namespace {

// Images alive, newest last; the newest answers the by-name lookups of type descriptors.
std::vector<const CProgramImage*>& LiveImages()
{
    static std::vector<const CProgramImage*> images;
    return images;
}

template <typename T>
const T* At(const std::vector<T>& table, int number)
{
    if (number < 0 || static_cast<std::size_t>(number) >= table.size()) {
        return nullptr;
    }
    return &table[number];
}

template <typename T, typename Name>
int FindFirst(const std::vector<T>& table, std::string_view name, Name nameOf)
{
    for (std::size_t i = 0; i < table.size(); ++i) {
        if (nameOf(table[i]) == name) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

}  // namespace

const CProgramImage* GetCurrentProgramImage()
{
    const auto& images = LiveImages();
    return images.empty() ? nullptr : images.back();
}

CProgramImage::CProgramImage()
{
    LiveImages().push_back(this);
}

CProgramImage::~CProgramImage()
{
    auto& images = LiveImages();
    images.erase(std::remove(images.begin(), images.end(), this), images.end());
}

namespace {

// `typeAt(i)` gives the type of argument slot i.
template <typename TypeAt>
std::string MakeSignature(const std::string& name, std::size_t slotCount, TypeAt typeAt)
{
    // Room for typical type names up front: one allocation per signature.
    std::string signature;
    signature.reserve(name.size() + 2 + 12 * slotCount);
    signature += name;
    signature += '(';
    bool first = true;
    for (std::size_t i = 0; i < slotCount; ++i) {
        const CObjType& type = typeAt(i);
        if (type.GetCode() == typecode::kVoid) {
            continue;
        }
        if (!first) {
            signature += ", ";
        }
        type.AppendTypeName(signature);
        first = false;
    }
    signature += ')';
    return signature;
}

}  // namespace

std::string BuildSignature(const std::string& name, const std::vector<CObjType>& slotTypes)
{
    return MakeSignature(name, slotTypes.size(),
                         [&](std::size_t i) -> const CObjType& { return slotTypes[i]; });
}

std::string BuildSignature(const FunctionDesc& function)
{
    const std::size_t slots = std::min<std::size_t>(function.argumentSlotCount, function.variables.size());
    return MakeSignature(function.name, slots,
                         [&](std::size_t i) -> const CObjType& { return function.variables[i].type; });
}

void CProgramImage::Clear()
{
    m_code = {};
    m_body.reset();
    m_messages.clear();
    m_stringOffsets.clear();
    m_stringBuffer.clear();
    m_functions.clear();
    m_delegates.clear();
    m_structs.clear();
    m_enumNames.clear();
    m_libraries.clear();
    m_globals.clear();
    m_switches.clear();
    m_groupNames.clear();
    m_replacedFunctions.clear();
    m_functionsByName = CNameIndex();
    m_functionsBySignature = CNameIndex();
    m_signatureIndexMade = std::make_unique<std::once_flag>();
    m_signaturesBuilt = false;
    m_structsByName.clear();
    m_functionsByAddress.clear();
    m_mainFunction = -1;
    m_gameVersion = 100;
    m_loadError.clear();
}

std::string CProgramImage::GetMessage(int number) const
{
    const std::vector<std::uint8_t>* stored = GetScrambledMessage(number);
    if (stored == nullptr) {
        return {};
    }
    std::string text(stored->size(), '\0');
    for (std::size_t i = 0; i < stored->size(); ++i) {
        text[i] = static_cast<char>(UnscrambleMessageByte((*stored)[i], i));
    }
    return text;
}

const std::vector<std::uint8_t>* CProgramImage::GetScrambledMessage(int number) const
{
    return At(m_messages, number);
}

const FunctionDesc* CProgramImage::GetFunction(int number) const
{
    return At(m_functions, number);
}

const FunctionDesc* CProgramImage::FindFunction(const std::string& name) const
{
    return GetFunction(m_functionsByName.Find(name));
}

int CProgramImage::FindFunctionBySignature(const std::string& signature) const
{
    std::call_once(*m_signatureIndexMade, [this] { MakeSignatureIndex(); });
    return m_functionsBySignature.Find(signature);
}

void CProgramImage::MakeSignatureIndex() const
{
    if (!m_signaturesBuilt) {
        return;
    }
    m_functionsBySignature.Reserve(m_functions.size());
    // Of two equal signatures the first keeps its entry.
    for (const FunctionDesc& function : m_functions) {
        m_functionsBySignature.Insert(function.signature, function.number);
    }
}

const FunctionDesc* CProgramImage::FindFunctionAt(std::uint32_t offset) const
{
    const auto after = std::upper_bound(
        m_functionsByAddress.begin(), m_functionsByAddress.end(), offset,
        [](std::uint32_t value, const std::pair<std::uint32_t, int>& entry) { return value < entry.first; });
    if (after == m_functionsByAddress.begin()) {
        return nullptr;
    }
    return GetFunction(std::prev(after)->second);
}

const FunctionDesc* CProgramImage::GetDelegate(int number) const
{
    return At(m_delegates, number);
}

int CProgramImage::FindDelegate(std::string_view name) const
{
    return FindFirst(m_delegates, name,
                     [](const FunctionDesc& desc) -> const std::string& { return desc.name; });
}

const StructDesc* CProgramImage::GetStruct(int number) const
{
    return At(m_structs, number);
}

const StructDesc* CProgramImage::FindStruct(const std::string& name) const
{
    return GetStruct(FindStructNumber(name));
}

int CProgramImage::FindStructNumber(const std::string& name) const
{
    const auto found = m_structsByName.find(name);
    return found != m_structsByName.end() ? found->second : -1;
}

const std::string* CProgramImage::GetEnumName(int number) const
{
    return At(m_enumNames, number);
}

int CProgramImage::FindEnum(std::string_view name) const
{
    return FindFirst(m_enumNames, name, [](const std::string& text) -> const std::string& { return text; });
}

const std::string* CProgramImage::GetGroupName(int number) const
{
    return At(m_groupNames, number);
}

int CProgramImage::FindGroup(std::string_view name) const
{
    return FindFirst(m_groupNames, name, [](const std::string& text) -> const std::string& { return text; });
}

const GlobalDesc* CProgramImage::GetGlobal(int number) const
{
    return At(m_globals, number);
}

int CProgramImage::FindGlobal(std::string_view secondName) const
{
    return FindFirst(m_globals, secondName,
                     [](const GlobalDesc& desc) -> const std::string& { return desc.secondName; });
}

const LibraryDesc* CProgramImage::GetLibrary(int number) const
{
    return At(m_libraries, number);
}

LibraryDesc* CProgramImage::GetLibrary(int number)
{
    return const_cast<LibraryDesc*>(At(m_libraries, number));
}

const LibraryFunctionDesc* CProgramImage::GetLibraryFunction(int library, int function) const
{
    const LibraryDesc* desc = GetLibrary(library);
    return desc != nullptr ? At(desc->functions, function) : nullptr;
}

const SwitchTable* CProgramImage::GetSwitch(int number) const
{
    return At(m_switches, number);
}

bool CProgramImage::FindStringCase(const SwitchTable& table, const std::string& text,
                                   std::int32_t& address) const
{
    if (table.caseType != kStringSwitch) {
        return false;
    }
    const auto found = table.stringCases.find(text);
    if (found != table.stringCases.end()) {
        address = found->second;
        return true;
    }
    if (table.defaultAddress == -1) {
        return false;
    }
    address = table.defaultAddress;
    return true;
}

}  // namespace ryn3vm
