// Reader of the compiled program file: the packed container, then the tagged chunks of its body.
#include <algorithm>
#include <cstring>
#include <limits>
#include <span>
#include <unordered_map>
#include <vector>

#include "base/file.h"
#include "base/file_image.h"
#include "base/sjis_literal.h"
#include "base/string_util.h"
#include "base/user_notice.h"
#include "base/zlib_compressor.h"
#include "platform/host_fs.h"
#include "platform/large_pages.h"
#include "vm/program_image.h"

namespace ryn3vm {

namespace {

constexpr auto& kReadFailed = "QCFファイル【 %s 】\nの読み込みに失敗しました"_sj;
constexpr auto& kHeaderFailed =
    "QCFファイル【 %s 】\nの解析に失敗しました\n旧バージョンのファイルの可能性があります"_sj;
constexpr auto& kExpandFailed = "QCFファイル【 %s 】\nの展開に失敗しました"_sj;
constexpr auto& kTagFailed = "QCFファイル【 %s 】でチャンク解析に失敗しました"_sj;
constexpr auto& kUnknownChunk = "QCFファイル【 %s 】の中に解析不能なチャンク【 %s 】が現れました"_sj;
constexpr auto& kBadVersion = "このQCFファイルのバージョン【 %d 】は対応していません"_sj;
constexpr char kTooManyArguments[] = "hll [%s] Function [%s] Over NumofParameter [%d]\n";
constexpr auto& kSwitchFailed = "switchテーブル生成に失敗しました"_sj;
// One function's signature, and all of a program's together.
constexpr std::size_t kMaxSignatureBytes = 64 * 1024;
constexpr std::size_t kMaxSignatureTotalBytes = 64 * 1024 * 1024;
constexpr auto& kBadFunctionAddress =
    "QCFファイル【 %s 】\nの関数【 %s 】の開始アドレス【 %u 】がコード領域の外にあります"_sj;
constexpr auto& kBadSwitchAddress =
    "QCFファイル【 %s 】\nのswitchテーブル【 %d 】の飛び先アドレス【 %d 】がコード領域の外にあります"_sj;
constexpr auto& kBadConstructor =
    "QCFファイル【 %s 】\nの構造体【 %s 】のコンストラクタ関数番号【 %d 】が不正です"_sj;
constexpr auto& kBadDestructor =
    "QCFファイル【 %s 】\nの構造体【 %s 】のデストラクタ関数番号【 %d 】が不正です"_sj;

constexpr std::size_t kHeaderSize = 16;

// The absolute cap bounds what a well-packed hostile file can claim.
constexpr std::uint64_t kMaxUnpackedSize = 512u << 20;

bool IsPlausibleUnpackedSize(std::uint32_t unpackedSize, std::uint32_t packedSize)
{
    return unpackedSize <= kMaxUnpackedSize && grendo::CanInflateTo(unpackedSize, packedSize);
}

// Least bytes each record can take in the body; a count is refused when that many
// records could not fit in what is left, before any table is sized from it.
constexpr std::size_t kMinTypeRecord = 12;
constexpr std::size_t kMinVariableRecord = 2 + kMinTypeRecord + 4;
constexpr std::size_t kMinFunctionRecord = 4 + 1 + kMinTypeRecord + 16;
constexpr std::size_t kMinDelegateRecord = 1 + kMinTypeRecord + 8;
constexpr std::size_t kMinStructRecord = 1 + 4 + 4 + 4 + 4;
constexpr std::size_t kMinGlobalRecord = 2 + kMinTypeRecord + 4;
constexpr std::size_t kMinLibraryRecord = 1 + 4;
constexpr std::size_t kMinLibraryFunctionRecord = 1 + kMinTypeRecord + 4;
constexpr std::size_t kMinArgumentRecord = 1 + kMinTypeRecord;
constexpr std::size_t kMinSwitchRecord = 12;
constexpr std::size_t kMinCaseRecord = 8;
constexpr std::size_t kMinPairRecord = 8;
constexpr std::size_t kMinMessageRecord = 4;
constexpr std::size_t kMinStringRecord = 1;

// Library functions take at most this many argument words.
constexpr std::int32_t kMaxLibraryArguments = 26;
constexpr std::uint32_t kSupportedVersion = 14;

// Whether the type's printed name takes a name from the struct, delegate or enum
// tables, which may come after the functions (as CObjType::AppendTypeName prints it).
bool NamesOtherTables(const CObjType& type)
{
    switch (type.GetCode()) {
        case typecode::kStruct:
        case typecode::kRefStruct:
        case typecode::kRefStructValue:
        case typecode::kDelegate:
        case typecode::kRefDelegate:
        case typecode::kEnum:
        case typecode::kRefEnum:
            return true;
        case typecode::kArray:
        case typecode::kRefArray:
        case typecode::kGenericRef:
        case typecode::kOptional:
        case typecode::kRefOptional: {
            const CObjType* element = type.GetElementType();
            return element != nullptr && NamesOtherTables(*element);
        }
        default:
            return false;
    }
}

bool NamesOtherTables(std::span<const VariableDesc> slots)
{
    return std::any_of(slots.begin(), slots.end(),
                       [](const VariableDesc& slot) { return NamesOtherTables(slot.type); });
}

bool FitsCount(const fileimage::CFileImageAnalyser& reader, std::uint64_t count, std::size_t minRecord)
{
    return count <= reader.GetRemaining() / minRecord;
}

// Views the text in place: the body stays with the image, and its texts end in their NUL.
bool ReadBodyText(fileimage::CFileImageAnalyser& reader, DescText& text)
{
    const std::size_t remaining = reader.GetRemaining();
    const void* nul = remaining != 0 ? std::memchr(reader.cursor, 0, remaining) : nullptr;
    if (nul == nullptr) {
        return false;
    }
    const auto* begin = reinterpret_cast<const char*>(reader.cursor);
    const auto length = static_cast<std::size_t>(static_cast<const char*>(nul) - begin);
    text = DescText::View(begin, length);
    reader.cursor += length + 1;
    return true;
}

// One variable record. Every field is written, so that a record read over another holds nothing of it.
bool ReadVariableRecord(fileimage::CFileImageAnalyser& reader, CElementTypeLists& elementTypes,
                        VariableDesc& variable)
{
    std::uint32_t hasDefault = 0;
    if (!ReadBodyText(reader, variable.name) || !ReadBodyText(reader, variable.secondName) ||
        !variable.type.Read(reader) || !reader.ReadUInt(hasDefault)) {
        return false;
    }
    elementTypes.Share(variable.type);
    variable.hasDefault = hasDefault != 0;
    variable.defaultInt = 0;
    variable.defaultFloat = 0.0f;
    variable.defaultString.clear();
    if (!variable.hasDefault) {
        return true;
    }
    switch (variable.type.GetCode()) {
        case typecode::kInt:
        case typecode::kBool:
        case typecode::kEnum:
            return reader.ReadInt(variable.defaultInt);
        case typecode::kFloat:
            return reader.ReadFloat(variable.defaultFloat);
        case typecode::kString:
            return ReadBodyText(reader, variable.defaultString);
        default:
            return true;
    }
}

std::size_t HashType(const CObjType& type)
{
    std::size_t hash = static_cast<std::uint32_t>(type.GetCode()) * 0x9E3779B97F4A7C15u;
    hash ^= static_cast<std::uint32_t>(type.GetIndex()) + (hash << 6) + (hash >> 2);
    for (const CObjType& element : type.GetElements()) {
        hash ^= HashType(element) + 0x9E3779B97F4A7C15u + (hash << 6) + (hash >> 2);
    }
    return hash;
}

// Enters each function's name with its number and the name's hash, taken while the name was still in the
// cache, as the functions are read. The index of a large program is too big for the caches, so a
// function's slot is prefetched when it is read and the function entered kAhead functions later. The
// names already present are kept aside.
class CNameEntries {
public:
    explicit CNameEntries(CNameIndex& index) : m_index(index) {}

    void Add(const FunctionTable& functions, std::size_t number, std::uint32_t hash)
    {
        std::uint32_t& slot = m_hashes[number % kAhead];
        if (number >= kAhead) {
            Insert(functions[number - kAhead], slot);
        }
        slot = hash;
        m_index.Prefetch(hash);
    }
    // Enters the functions still waiting and answers the names that were present.
    const std::vector<std::string_view>& Finish(const FunctionTable& functions)
    {
        const std::size_t count = functions.size();
        for (std::size_t number = count > kAhead ? count - kAhead : 0; number < count; ++number) {
            Insert(functions[number], m_hashes[number % kAhead]);
        }
        return m_present;
    }

private:
    static constexpr std::size_t kAhead = 16;

    void Insert(const FunctionDesc& function, std::uint32_t hash)
    {
        if (!m_index.Insert(function.name.view(), hash, function.number)) {
            m_present.push_back(function.name.view());
        }
    }

    CNameIndex& m_index;
    std::uint32_t m_hashes[kAhead] = {};
    std::vector<std::string_view> m_present;
};

}  // namespace

// Reads one body into an image; every chunk reader stops at the first field past the data.
class CProgramFileReader {
public:
    CProgramFileReader(CProgramImage& image, const std::string& fileName)
        : m_image(image), m_shownName(platform::ShownHostPath(fileName))
    {
    }

    bool Load(const std::uint8_t* data, std::size_t size, const LibraryBinder& binder);

private:
    bool Fail(const std::string& message);
    bool Unpack(const std::uint8_t* data, std::size_t size);
    bool ReadChunks();
    bool ReadChunk(const std::string& tag);

    bool ReadCode();
    bool ReadMessages();
    bool ReadFunctions();
    bool ReadStructs();
    bool ReadMain();
    bool ReadGlobals();
    bool ReadLibraries();
    bool ReadSwitches();
    bool ReadStrings();
    bool ReadGameVersion();
    bool ReadVersion();
    bool ReadDelegates();
    bool ReadGroups();
    bool ReadEnums();

    bool ReadVariable(VariableDesc& variable);
    bool ReadVariables(std::vector<VariableDesc>& variables, std::uint64_t count);
    bool ReadVariables(VariableList& variables, std::uint64_t count);
    bool ReadText(DescText& text);
    bool ReadFunctionVariables(FunctionDesc& function);
    bool ReadFunction(FunctionDesc& function);
    bool ReadNameList(std::vector<std::string>& names, bool emptyOnlyWhenRead);

    bool BuildStringSwitches();
    bool CheckAddresses();
    void BuildAddressIndex();
    bool AddSignature(FunctionDesc& function, std::span<const VariableDesc> variables);
    bool BuildSignatures();

    CProgramImage& m_image;
    // The file's name as the messages show it to a person.
    const std::string m_shownName;
    fileimage::CFileImageAnalyser m_reader;
    // The functions whose signatures wait for the tables their types name, and where a signature is
    // made before it is stored.
    std::vector<std::int32_t> m_signaturesLeft;
    std::string m_signature;
    std::size_t m_signatureBytes = 0;
    // Where a function's variables are read to be checked, its argument slots one each, the rest in the
    // last: the signature is made from the slots, and the lists themselves when first read.
    std::vector<VariableDesc> m_slots;
};

bool CProgramFileReader::Fail(const std::string& message)
{
    m_image.m_loadError = message;
    return usernotice::Error(message);
}

bool CProgramFileReader::Load(const std::uint8_t* data, std::size_t size, const LibraryBinder& binder)
{
    if (data == nullptr || size < kHeaderSize) {
        return Fail(common::Format(kReadFailed, m_shownName));
    }
    if (std::memcmp(data, "QC2", 3) != 0 || data[4] != 0 || data[5] != 0 || data[6] != 0 || data[7] != 0) {
        return Fail(common::Format(kHeaderFailed, m_shownName));
    }
    if (!Unpack(data, size) || !ReadChunks()) {
        return false;
    }
    BuildAddressIndex();
    if (!BuildStringSwitches() || !CheckAddresses()) {
        return false;
    }
    if (binder && !binder(m_image)) {
        return false;
    }
    return BuildSignatures();
}

bool CProgramFileReader::Unpack(const std::uint8_t* data, std::size_t size)
{
    fileimage::CFileImageAnalyser header(data + 8, 8);
    std::uint32_t unpackedSize = 0;
    std::uint32_t packedSize = 0;
    header.ReadUInt(unpackedSize);
    header.ReadUInt(packedSize);
    const std::size_t available = size - kHeaderSize;
    if (packedSize > available ||
        packedSize > static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max()) ||
        !IsPlausibleUnpackedSize(unpackedSize, packedSize)) {
        return Fail(common::Format(kExpandFailed, m_shownName));
    }
    // Left uninitialised: the stream must fill every byte of the body, an early
    // end of the stream is refused like a damaged one. The body is tens of
    // megabytes of fresh memory in a large program, faulted in by huge pages.
    if (!m_image.m_body.Allocate(std::max<std::uint32_t>(unpackedSize, 1))) {
        return Fail(common::Format(kExpandFailed, m_shownName));
    }
    std::uint8_t* body = m_image.m_body.Data();
    if (!grendo::InflateExact(body, unpackedSize, data + kHeaderSize, packedSize)) {
        return Fail(common::Format(kExpandFailed, m_shownName));
    }
    m_reader.Set(body, unpackedSize);
    m_image.m_variableRecords.SetBody(body, unpackedSize);
    return true;
}

bool CProgramFileReader::ReadChunks()
{
    while (m_reader.GetRemaining() > 0) {
        std::string tag;
        if (m_reader.GetRemaining() < 4) {
            return Fail(common::Format(kTagFailed, m_shownName));
        }
        tag.assign(reinterpret_cast<const char*>(m_reader.cursor), 4);
        m_reader.Skip(4);
        if (!ReadChunk(tag)) {
            return false;
        }
    }
    return true;
}

bool CProgramFileReader::ReadChunk(const std::string& tag)
{
    if (tag == "CODE") {
        return ReadCode();
    }
    if (tag == "MSG1") {
        return ReadMessages();
    }
    if (tag == "FUNC") {
        return ReadFunctions();
    }
    if (tag == "STRT") {
        return ReadStructs();
    }
    if (tag == "MAIN") {
        return ReadMain();
    }
    if (tag == "GLOB") {
        return ReadGlobals();
    }
    if (tag == "HLL0") {
        return ReadLibraries();
    }
    if (tag == "SWI0") {
        return ReadSwitches();
    }
    if (tag == "STR0") {
        return ReadStrings();
    }
    if (tag == "GVER") {
        return ReadGameVersion();
    }
    if (tag == "VERS") {
        return ReadVersion();
    }
    if (tag == "DELG") {
        return ReadDelegates();
    }
    if (tag == "OBJG") {
        return ReadGroups();
    }
    if (tag == "ENUM") {
        return ReadEnums();
    }
    // The tag is shown as far as its first zero byte, as any other text.
    return Fail(common::Format(kUnknownChunk, m_shownName, tag.c_str()));
}

bool CProgramFileReader::ReadCode()
{
    std::uint32_t size = 0;
    if (!m_reader.ReadUInt(size) || size > m_reader.GetRemaining()) {
        return false;
    }
    if (size == 0) {
        return true;
    }
    m_image.m_code = std::span<const std::uint8_t>(m_reader.cursor, size);
    return m_reader.Skip(static_cast<std::int32_t>(size));
}

bool CProgramFileReader::ReadMessages()
{
    std::uint32_t count = 0;
    std::uint32_t reserved = 0;
    if (!m_reader.ReadUInt(count) || !m_reader.ReadUInt(reserved) || reserved != 0) {
        return false;
    }
    if (count == 0) {
        return true;
    }
    if (!FitsCount(m_reader, count, kMinMessageRecord)) {
        return false;
    }
    auto& messages = m_image.m_messages;
    messages.clear();
    messages.resize(count);
    for (auto& message : messages) {
        std::uint32_t length = 0;
        if (!m_reader.ReadUInt(length) || length > m_reader.GetRemaining()) {
            return false;
        }
        message.assign(m_reader.cursor, m_reader.cursor + length);
        m_reader.Skip(static_cast<std::int32_t>(length));
    }
    return true;
}

bool CProgramFileReader::ReadVariable(VariableDesc& variable)
{
    return ReadVariableRecord(m_reader, m_image.m_variableRecords.ElementTypes(), variable);
}

bool CProgramFileReader::ReadVariables(std::vector<VariableDesc>& variables, std::uint64_t count)
{
    if (!FitsCount(m_reader, count, kMinVariableRecord)) {
        return false;
    }
    variables.clear();
    variables.reserve(static_cast<std::size_t>(count));
    for (std::uint64_t i = 0; i < count; ++i) {
        if (!ReadVariable(variables.emplace_back())) {
            return false;
        }
    }
    return true;
}

bool CProgramFileReader::ReadVariables(VariableList& variables, std::uint64_t count)
{
    if (!FitsCount(m_reader, count, kMinVariableRecord)) {
        return false;
    }
    VariableDesc* first = m_image.m_variables.Add(static_cast<std::size_t>(count));
    variables = VariableList::View(first, static_cast<std::size_t>(count));
    for (std::uint64_t i = 0; i < count; ++i) {
        if (!ReadVariable(first[i])) {
            return false;
        }
    }
    return true;
}

bool CProgramFileReader::ReadText(DescText& text)
{
    return ReadBodyText(m_reader, text);
}

// Checks a function's variable records, reading its argument slots where its signature is made from
// them, and keeps where the records lie: the list itself is made when first read.
bool CProgramFileReader::ReadFunctionVariables(FunctionDesc& function)
{
    const std::uint64_t count = function.variableCount;
    if (!FitsCount(m_reader, count, kMinVariableRecord)) {
        return false;
    }
    const auto offset = static_cast<std::uint32_t>(m_reader.cursor - m_image.m_body.Data());
    const std::size_t slots = function.argumentSlotCount;
    if (m_slots.size() <= slots) {
        m_slots.resize(slots + 1);
    }
    for (std::uint64_t i = 0; i < count; ++i) {
        if (!ReadVariable(m_slots[std::min<std::size_t>(static_cast<std::size_t>(i), slots)])) {
            return false;
        }
    }
    function.variables =
        VariableList::Deferred(&m_image.m_variableRecords, offset, static_cast<std::size_t>(count));
    return true;
}

bool CProgramFileReader::ReadFunction(FunctionDesc& function)
{
    std::uint32_t nested = 0;
    if (!m_reader.ReadUInt(function.address) || !ReadText(function.name) ||
        !function.returnType.Read(m_reader) || !m_reader.ReadUInt(function.argumentSlotCount) ||
        !m_reader.ReadUInt(function.variableCount) || !m_reader.ReadUInt(nested) ||
        !m_reader.ReadUInt(function.checkValue)) {
        return false;
    }
    m_image.m_variableRecords.ElementTypes().Share(function.returnType);
    function.nested = nested != 0;
    // Arguments are the first variables: a function claiming more argument slots
    // than variables would make every call read past its page.
    if (function.argumentSlotCount > function.variableCount) {
        return false;
    }
    return ReadFunctionVariables(function);
}

bool CProgramFileReader::ReadFunctions()
{
    std::int32_t count = 0;
    if (!m_reader.ReadInt(count)) {
        return false;
    }
    if (count <= 0) {
        return true;
    }
    if (!FitsCount(m_reader, static_cast<std::uint32_t>(count), kMinFunctionRecord)) {
        return false;
    }
    auto& functions = m_image.m_functions;
    if (!functions.empty()) {
        m_image.m_replacedFunctions.push_back(std::move(functions));
    }
    // Filled as read, so that the large table is written once; tens of megabytes of fresh memory in a
    // large program, whole huge pages faulted in ahead in one request.
    functions = FunctionTable();
    functions.reserve(static_cast<std::size_t>(count));
    // Addresses rising with the numbers, as compilers lay functions out, need no list of their own: the
    // functions are searched in place. The list is made at the first function out of that order, or when
    // a table follows one that needed none.
    auto& byAddress = m_image.m_functionsByAddress;
    const auto listAddresses = [&byAddress](const FunctionTable& table, std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) {
            byAddress.emplace_back(table[i].address, static_cast<int>(i));
        }
    };
    if (m_image.m_functionsInAddressOrder) {
        const FunctionTable& replaced = m_image.m_replacedFunctions.back();
        byAddress.reserve(replaced.size() + static_cast<std::size_t>(count));
        listAddresses(replaced, replaced.size());
        m_image.m_functionsInAddressOrder = false;
    }
    bool inAddressOrder = byAddress.empty();
    if (!inAddressOrder) {
        byAddress.reserve(byAddress.size() + static_cast<std::size_t>(count));
    }
    m_signaturesLeft.clear();
    // Only names borne by exactly one function can be found by plain name.
    auto& byName = m_image.m_functionsByName;
    byName.Reserve(byName.GetSize() + static_cast<std::size_t>(count));
    CNameEntries names(byName);
    for (std::int32_t number = 0; number < count; ++number) {
        FunctionDesc& function = functions.emplace_back();
        function.number = number;
        if (!ReadFunction(function)) {
            return false;
        }
        names.Add(functions, static_cast<std::size_t>(number), CNameIndex::Hash(function.name));
        if (inAddressOrder && number > 0 && function.address <= functions[number - 1].address) {
            inAddressOrder = false;
            byAddress.reserve(static_cast<std::size_t>(count));
            listAddresses(functions, static_cast<std::size_t>(number));
        }
        if (!inAddressOrder) {
            byAddress.emplace_back(function.address, number);
        }
        // Made now, while the function is in the cache, unless it needs the other tables.
        const std::span<const VariableDesc> slots(m_slots.data(), function.argumentSlotCount);
        if (NamesOtherTables(slots)) {
            m_signaturesLeft.push_back(number);
        } else if (!AddSignature(function, slots)) {
            return false;
        }
    }
    m_image.m_functionsInAddressOrder = inAddressOrder;
    for (std::string_view shared : names.Finish(functions)) {
        byName.Erase(shared);
    }
    return true;
}

bool CProgramFileReader::ReadStructs()
{
    std::int32_t count = 0;
    if (!m_reader.ReadInt(count)) {
        return false;
    }
    auto& structs = m_image.m_structs;
    structs.clear();
    if (count <= 0) {
        return true;
    }
    if (!FitsCount(m_reader, static_cast<std::uint32_t>(count), kMinStructRecord)) {
        return false;
    }
    structs.resize(static_cast<std::size_t>(count));
    for (std::int32_t number = 0; number < count; ++number) {
        StructDesc& desc = structs[number];
        std::uint32_t pairCount = 0;
        if (!m_reader.ReadString(desc.name) || !m_reader.ReadUInt(pairCount) ||
            !FitsCount(m_reader, pairCount, kMinPairRecord)) {
            return false;
        }
        desc.interfacePairs.resize(pairCount);
        for (auto& pair : desc.interfacePairs) {
            if (!m_reader.ReadInt(pair.first) || !m_reader.ReadInt(pair.second)) {
                return false;
            }
        }
        std::int32_t memberCount = 0;
        if (!m_reader.ReadInt(desc.constructor) || !m_reader.ReadInt(desc.destructor) ||
            !m_reader.ReadInt(memberCount)) {
            return false;
        }
        if (memberCount > 0 && !ReadVariables(desc.members, static_cast<std::uint32_t>(memberCount))) {
            return false;
        }
        m_image.m_structsByName[desc.name] = number;
    }
    return true;
}

bool CProgramFileReader::ReadMain()
{
    return m_reader.ReadInt(m_image.m_mainFunction);
}

bool CProgramFileReader::ReadGlobals()
{
    std::int32_t count = 0;
    if (!m_reader.ReadInt(count)) {
        return false;
    }
    auto& globals = m_image.m_globals;
    globals.clear();
    if (count <= 0) {
        return true;
    }
    if (!FitsCount(m_reader, static_cast<std::uint32_t>(count), kMinGlobalRecord)) {
        return false;
    }
    globals.resize(static_cast<std::size_t>(count));
    for (GlobalDesc& global : globals) {
        if (!m_reader.ReadString(global.name) || !m_reader.ReadString(global.secondName) ||
            !global.type.Read(m_reader) || !m_reader.ReadInt(global.group)) {
            return false;
        }
    }
    return true;
}

bool CProgramFileReader::ReadLibraries()
{
    std::int32_t count = 0;
    if (!m_reader.ReadInt(count)) {
        return false;
    }
    if (count <= 0) {
        return true;
    }
    if (!FitsCount(m_reader, static_cast<std::uint32_t>(count), kMinLibraryRecord)) {
        return false;
    }
    auto& libraries = m_image.m_libraries;
    libraries.clear();
    libraries.resize(static_cast<std::size_t>(count));
    for (LibraryDesc& library : libraries) {
        std::int32_t functionCount = 0;
        if (!m_reader.ReadString(library.name) || !m_reader.ReadInt(functionCount)) {
            return false;
        }
        if (functionCount <= 0) {
            continue;
        }
        if (!FitsCount(m_reader, static_cast<std::uint32_t>(functionCount), kMinLibraryFunctionRecord)) {
            return false;
        }
        library.functions.resize(static_cast<std::size_t>(functionCount));
        for (std::int32_t number = 0; number < functionCount; ++number) {
            LibraryFunctionDesc& function = library.functions[number];
            function.number = number;
            std::int32_t argumentCount = 0;
            if (!m_reader.ReadString(function.name) || !function.returnType.Read(m_reader) ||
                !m_reader.ReadInt(argumentCount)) {
                return false;
            }
            if (argumentCount <= 0) {
                continue;
            }
            if (!FitsCount(m_reader, static_cast<std::uint32_t>(argumentCount), kMinArgumentRecord)) {
                return false;
            }
            function.argumentTypes.resize(static_cast<std::size_t>(argumentCount));
            std::string argumentName;
            for (CObjType& type : function.argumentTypes) {
                if (!m_reader.ReadString(argumentName) || !type.Read(m_reader)) {
                    return false;
                }
            }
        }
    }
    std::string overflow;
    for (const LibraryDesc& library : libraries) {
        for (const LibraryFunctionDesc& function : library.functions) {
            const auto argumentCount = static_cast<std::int32_t>(function.argumentTypes.size());
            if (argumentCount > kMaxLibraryArguments) {
                overflow += common::Format(kTooManyArguments, library.name, function.name, argumentCount);
            }
        }
    }
    if (!overflow.empty()) {
        return Fail(overflow);
    }
    return true;
}

bool CProgramFileReader::ReadSwitches()
{
    std::int32_t count = 0;
    if (!m_reader.ReadInt(count)) {
        return false;
    }
    if (count <= 0) {
        return true;
    }
    if (!FitsCount(m_reader, static_cast<std::uint32_t>(count), kMinSwitchRecord)) {
        return false;
    }
    auto& switches = m_image.m_switches;
    switches.clear();
    switches.resize(static_cast<std::size_t>(count));
    for (SwitchTable& table : switches) {
        std::int32_t caseCount = 0;
        if (!m_reader.ReadInt(table.caseType) || !m_reader.ReadInt(table.defaultAddress) ||
            !m_reader.ReadInt(caseCount)) {
            return false;
        }
        if (caseCount <= 0) {
            continue;
        }
        if (!FitsCount(m_reader, static_cast<std::uint32_t>(caseCount), kMinCaseRecord)) {
            return false;
        }
        table.cases.reserve(static_cast<std::size_t>(caseCount));
        for (std::int32_t i = 0; i < caseCount; ++i) {
            std::int32_t value = 0;
            std::int32_t address = 0;
            if (!m_reader.ReadInt(value) || !m_reader.ReadInt(address)) {
                return false;
            }
            table.cases[value] = address;
        }
    }
    return true;
}

bool CProgramFileReader::ReadStrings()
{
    std::uint32_t count = 0;
    if (!m_reader.ReadUInt(count)) {
        return false;
    }
    if (count == 0) {
        return true;
    }
    if (!FitsCount(m_reader, count, kMinStringRecord)) {
        return false;
    }
    auto& offsets = m_image.m_stringOffsets;
    auto& buffer = m_image.m_stringBuffer;
    offsets.clear();
    buffer.clear();
    offsets.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        const void* terminator = std::memchr(m_reader.cursor, 0, m_reader.GetRemaining());
        if (terminator == nullptr) {
            return false;
        }
        const auto* begin = reinterpret_cast<const char*>(m_reader.cursor);
        const auto* end = static_cast<const char*>(terminator) + 1;
        offsets.push_back(static_cast<std::uint32_t>(buffer.size()));
        buffer.insert(buffer.end(), begin, end);
        m_reader.Skip(static_cast<std::int32_t>(end - begin));
    }
    return true;
}

bool CProgramFileReader::ReadGameVersion()
{
    return m_reader.ReadUInt(m_image.m_gameVersion);
}

bool CProgramFileReader::ReadVersion()
{
    std::uint32_t version = 0;
    if (!m_reader.ReadUInt(version)) {
        return false;
    }
    if (version != kSupportedVersion) {
        return Fail(common::Format(kBadVersion, version));
    }
    return true;
}

bool CProgramFileReader::ReadDelegates()
{
    std::uint32_t skipped = 0;
    std::int32_t count = 0;
    if (!m_reader.ReadUInt(skipped) || !m_reader.ReadInt(count)) {
        return false;
    }
    if (count <= 0) {
        return true;
    }
    if (!FitsCount(m_reader, static_cast<std::uint32_t>(count), kMinDelegateRecord)) {
        return false;
    }
    auto& delegates = m_image.m_delegates;
    delegates.clear();
    delegates.resize(static_cast<std::size_t>(count));
    for (std::int32_t number = 0; number < count; ++number) {
        FunctionDesc& desc = delegates[number];
        desc.number = number;
        if (!ReadText(desc.name) || !desc.returnType.Read(m_reader) ||
            !m_reader.ReadUInt(desc.argumentSlotCount) || !m_reader.ReadUInt(desc.variableCount) ||
            desc.argumentSlotCount > desc.variableCount ||
            !ReadVariables(desc.variables, desc.variableCount)) {
            return false;
        }
    }
    return true;
}

bool CProgramFileReader::ReadNameList(std::vector<std::string>& names, bool emptyOnlyWhenRead)
{
    std::uint32_t count = 0;
    if (!m_reader.ReadUInt(count) || !FitsCount(m_reader, count, kMinStringRecord)) {
        return false;
    }
    if (count == 0 && emptyOnlyWhenRead) {
        return true;
    }
    names.clear();
    names.resize(count);
    for (std::string& name : names) {
        if (!m_reader.ReadString(name)) {
            return false;
        }
    }
    return true;
}

bool CProgramFileReader::ReadGroups()
{
    return ReadNameList(m_image.m_groupNames, false);
}

bool CProgramFileReader::ReadEnums()
{
    return ReadNameList(m_image.m_enumNames, true);
}

bool CProgramFileReader::BuildStringSwitches()
{
    const auto stringCount = static_cast<std::uint32_t>(m_image.m_stringOffsets.size());
    for (SwitchTable& table : m_image.m_switches) {
        if (table.caseType != kStringSwitch) {
            continue;
        }
        table.stringCases.clear();
        for (const auto& [value, address] : table.cases) {
            if (static_cast<std::uint32_t>(value) >= stringCount) {
                return Fail(kSwitchFailed);
            }
            table.stringCases[std::string(m_image.GetString(value))] = address;
        }
    }
    return true;
}

bool CProgramFileReader::CheckAddresses()
{
    const std::size_t codeSize = m_image.m_code.size();
    const auto inCode = [codeSize](std::int64_t address) {
        return address >= 0 && static_cast<std::uint64_t>(address) < codeSize;
    };
    for (const FunctionDesc& function : m_image.m_functions) {
        if (!inCode(function.address)) {
            return Fail(
                common::Format(kBadFunctionAddress, m_shownName, function.name.c_str(), function.address));
        }
    }
    for (std::size_t number = 0; number < m_image.m_switches.size(); ++number) {
        const SwitchTable& table = m_image.m_switches[number];
        const auto reportBad = [&](std::int32_t address) {
            return Fail(
                common::Format(kBadSwitchAddress, m_shownName, static_cast<std::int32_t>(number), address));
        };
        if (table.defaultAddress != -1 && !inCode(table.defaultAddress)) {
            return reportBad(table.defaultAddress);
        }
        for (const auto& entry : table.cases) {
            if (!inCode(entry.second)) {
                return reportBad(entry.second);
            }
        }
    }
    const auto functionCount = static_cast<std::int32_t>(m_image.m_functions.size());
    const auto validFunction = [functionCount](std::int32_t number) {
        return number == -1 || (number >= 0 && number < functionCount);
    };
    for (const StructDesc& desc : m_image.m_structs) {
        if (!validFunction(desc.constructor)) {
            return Fail(common::Format(kBadConstructor, m_shownName, desc.name, desc.constructor));
        }
        if (!validFunction(desc.destructor)) {
            return Fail(common::Format(kBadDestructor, m_shownName, desc.name, desc.destructor));
        }
    }
    return true;
}

void CProgramFileReader::BuildAddressIndex()
{
    auto& byAddress = m_image.m_functionsByAddress;
    const auto byOffset = [](const auto& a, const auto& b) { return a.first < b.first; };
    // Compilers lay functions out in number order, so the sort is usually not needed.
    if (!std::is_sorted(byAddress.begin(), byAddress.end(), byOffset)) {
        std::stable_sort(byAddress.begin(), byAddress.end(), byOffset);
    }
    byAddress.erase(std::unique(byAddress.begin(), byAddress.end(),
                                [](const auto& a, const auto& b) { return a.first == b.first; }),
                    byAddress.end());
}

bool CProgramFileReader::AddSignature(FunctionDesc& function, std::span<const VariableDesc> variables)
{
    // A signature repeats a type's name once per argument slot, so a small packed file could
    // ask for gigabytes of them; no real program comes near these limits.
    m_signature.clear();
    if (!AppendSignature(m_signature, function.name, function.argumentSlotCount, variables,
                         kMaxSignatureBytes) ||
        m_signatureBytes + m_signature.size() > kMaxSignatureTotalBytes) {
        return Fail(common::Format(kTagFailed, m_shownName));
    }
    m_signatureBytes += m_signature.size();
    function.signature = m_image.m_signatureText.Add(m_signature);
    return true;
}

bool CProgramFileReader::BuildSignatures()
{
    auto& functions = m_image.m_functions;
    for (const std::int32_t number : m_signaturesLeft) {
        FunctionDesc& function = functions[static_cast<std::size_t>(number)];
        if (!AddSignature(function, function.variables.span())) {
            return false;
        }
    }
    m_image.m_signaturesBuilt = true;
    return true;
}

void CElementTypeLists::Share(CObjType& type)
{
    if (type.GetElements().empty()) {
        return;
    }
    std::vector<CObjType>& known = m_types[HashType(type)];
    for (const CObjType& other : known) {
        if (other.Equals(type)) {
            type = other;
            return;
        }
    }
    known.push_back(type);
}

const VariableDesc* CVariableRecords::Make(std::uint32_t offset, std::size_t count,
                                           std::atomic<const VariableDesc*>& made) const
{
    std::lock_guard lock(m_mutex);
    if (const VariableDesc* first = made.load(std::memory_order_acquire)) {
        return first;
    }
    VariableDesc* first = m_store.Add(count);
    // The loader read these records when it loaded the program, so they read again in full.
    fileimage::CFileImageAnalyser reader(m_body + std::min<std::size_t>(offset, m_size),
                                         m_size - std::min<std::size_t>(offset, m_size));
    for (std::size_t i = 0; i < count; ++i) {
        if (!ReadVariableRecord(reader, m_elementTypes, first[i])) {
            break;
        }
    }
    made.store(first, std::memory_order_release);
    return first;
}

void CVariableRecords::Clear() noexcept
{
    std::lock_guard lock(m_mutex);
    m_store.Clear();
    m_elementTypes.Clear();
    m_body = nullptr;
    m_size = 0;
}

bool CProgramImage::LoadProgram(const std::uint8_t* data, std::size_t size, const std::string& fileName,
                                const LibraryBinder& binder)
{
    // Views into an earlier body and its tables must not outlive them.
    Clear();
    CProgramFileReader reader(*this, fileName);
    return reader.Load(data, size, binder);
}

bool CProgramImage::LoadProgramFile(const std::string& fileName, const LibraryBinder& binder)
{
    // A packed body never needs more than the unpacked cap, so a larger file is no program. The packed
    // bytes are read into a block of their own: a large one is whole huge pages, and a freed one serves
    // the next load. (Viewing the file's cached pages instead costs more: unmapping a view of megabytes
    // takes longer than the copy.) A file that cannot be read whole loads as an empty one and is refused
    // with the same message.
    platform::CLargeBlock bytes;
    std::size_t size = 0;
    filesystem::CFile file;
    if (file.Open(fileName) && file.GetSize() <= kMaxUnpackedSize && bytes.Allocate(file.GetSize()) &&
        (file.GetSize() == 0 || file.Read(bytes.Data(), file.GetSize())) && file.Close()) {
        size = file.GetSize();
    }
    return LoadProgram(size != 0 ? bytes.Data() : nullptr, size, fileName, binder);
}

}  // namespace ryn3vm
