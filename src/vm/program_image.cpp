/*
 * Holds a loaded compiled program in memory and answers look-ups into it by number, name,
 * signature or code offset. Descriptor texts and variable lists are mostly views into blocks the
 * image keeps, so copying a descriptor is cheap but its texts live only as long as those blocks;
 * the block stores hand out runs that stay put until they are cleared. Variable lists may also be
 * deferred: the first read makes them from their records, and the first change turns them into
 * vectors of their own. Name searches yield numbers, with -1 for a miss, and numbers go through a
 * checked index that can answer null. Clear empties all of it together, since the parts point into
 * each other.
 */
#include "vm/program_image.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <ostream>

#include "base/checked_index.h"
#include "vm/message_scramble.h"

namespace ryn3vm {

namespace {

// Images alive, newest last; the newest answers the by-name lookups of type descriptors.
std::vector<const CProgramImage*>& LiveImages()
{
    // Built on the first call, which an image's constructor makes, so the list is complete before
    // that constructor ends and outlives even an image with static storage.
    static std::vector<const CProgramImage*> images;
    return images;
}

// Scans from the front, so of several entries with the same name the lowest number wins. `nameOf`
// picks the text to compare; callers that hold std::string return it by reference, which keeps the
// scan from copying each name.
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

DescText::DescText(const DescText& other)
{
    // Only an owned text is duplicated. Copying a view copies just the pointer, so the copy
    // depends on the same outside memory as the original.
    if (other.m_owned) {
        Assign(other.view());
    } else {
        m_data = other.m_data;
        m_size = other.m_size;
    }
}

DescText& DescText::operator=(const DescText& other)
{
    if (this != &other) {
        // The copy is made before anything here is released, so a failed allocation leaves this
        // text as it was.
        DescText copy(other);
        *this = std::move(copy);
    }
    return *this;
}

DescText& DescText::operator=(DescText&& other) noexcept
{
    // Without this test a self-move would release the text first and then take over the emptied
    // remains.
    if (this != &other) {
        Release();
        m_data = other.m_data;
        m_size = other.m_size;
        m_owned = other.m_owned;
        other.Forget();
    }
    return *this;
}

DescText& DescText::operator=(std::string_view text)
{
    // The text may lie inside this one's own copy.
    DescText copy(text);
    return *this = std::move(copy);
}

DescText DescText::View(const char* text, std::size_t size) noexcept
{
    DescText view;
    // m_owned stays false, which is what keeps Release from deleting memory that belongs to
    // someone else.
    view.m_data = text;
    view.m_size = static_cast<std::uint32_t>(size);
    return view;
}

// Overwrites the pointer without freeing it, so it may be called only while this object owns
// nothing, as in the constructors.
void DescText::Assign(std::string_view text)
{
    // An empty text keeps the initial pointer to a literal "", so c_str() still works and nothing
    // is allocated.
    if (text.empty()) {
        return;
    }
    char* copy = new char[text.size() + 1];
    std::memcpy(copy, text.data(), text.size());
    copy[text.size()] = '\0';
    m_data = copy;
    m_size = static_cast<std::uint32_t>(text.size());
    m_owned = true;
}

void DescText::Release() noexcept
{
    if (m_owned) {
        delete[] m_data;
    }
    // Forgetting the pointer makes a second Release harmless, as when the destructor runs after
    // clear().
    Forget();
}

void DescText::clear() noexcept
{
    Release();
}

std::string operator+(const DescText& a, std::string_view b)
{
    std::string text;
    text.reserve(a.size() + b.size());
    text.append(a.view()).append(b);
    return text;
}

std::string operator+(std::string_view a, const DescText& b)
{
    std::string text;
    text.reserve(a.size() + b.size());
    text.append(a).append(b.view());
    return text;
}

std::ostream& operator<<(std::ostream& stream, const DescText& text)
{
    return stream << text.view();
}

// m_data mirrors the vector's storage, so whatever may reallocate the vector must store the
// pointer again, as Change does. Relaxed order is enough because no other thread can see the list
// yet.
VariableList::VariableList(std::vector<VariableDesc> variables)
    : m_owned(new std::vector<VariableDesc>(std::move(variables)))
{
    m_data.store(m_owned->data(), std::memory_order_relaxed);
    m_size = static_cast<std::uint32_t>(m_owned->size());
}

VariableList::VariableList(const VariableList& other) : m_size(other.m_size), m_record(other.m_record)
{
    // m_record must be looked at first: it tells which member of the union is in use, and m_owned
    // means something only when it is 0.
    if (m_record != 0) {
        m_records = other.m_records;
        // Acquire, because another thread may be making the source list right now. If it is not
        // made yet, null is copied and this copy asks the records itself when first read.
        m_data.store(other.m_data.load(std::memory_order_acquire), std::memory_order_relaxed);
    } else if (other.m_owned != nullptr) {
        m_owned = new std::vector<VariableDesc>(*other.m_owned);
        m_data.store(m_owned->data(), std::memory_order_relaxed);
    } else {
        m_data.store(other.m_data.load(std::memory_order_relaxed), std::memory_order_relaxed);
    }
}

// Takes over the storage and leaves the source an ordinary empty list, with m_record 0 and nothing
// to delete.
VariableList::VariableList(VariableList&& other) noexcept
    : m_size(std::exchange(other.m_size, 0)), m_record(std::exchange(other.m_record, 0))
{
    m_owned = std::exchange(other.m_owned, nullptr);
    m_data.store(other.m_data.exchange(nullptr, std::memory_order_acq_rel), std::memory_order_relaxed);
}

VariableList& VariableList::operator=(const VariableList& other)
{
    if (this != &other) {
        VariableList copy(other);
        *this = std::move(copy);
    }
    return *this;
}

VariableList& VariableList::operator=(VariableList&& other) noexcept
{
    if (this != &other) {
        // What this list owned goes first, as the fields that lead to it are overwritten next. The
        // self-test above keeps a self-move from emptying the list.
        Release();
        m_size = std::exchange(other.m_size, 0);
        m_record = std::exchange(other.m_record, 0);
        m_owned = std::exchange(other.m_owned, nullptr);
        m_data.store(other.m_data.exchange(nullptr, std::memory_order_acq_rel), std::memory_order_relaxed);
    }
    return *this;
}

VariableList VariableList::View(const VariableDesc* first, std::size_t count) noexcept
{
    // A non-null m_data with m_owned null and m_record 0 marks a view: Release then deletes
    // nothing, and Own knows it has to copy.
    VariableList view;
    view.m_data.store(first, std::memory_order_relaxed);
    view.m_size = static_cast<std::uint32_t>(count);
    return view;
}

VariableList VariableList::Deferred(const CVariableRecords* records, std::uint32_t offset,
                                    std::size_t count) noexcept
{
    VariableList list;
    // An empty list is left undeferred, so reading it never calls on the records.
    if (count != 0) {
        list.m_size = static_cast<std::uint32_t>(count);
        // Stored one higher so that records at offset 0 differ from "not deferred": offset 0 is
        // kept as 1, offset 52 as 53. Make takes the one off again.
        list.m_record = offset + 1;
        list.m_records = records;
    }
    return list;
}

const VariableDesc* VariableList::Make() const
{
    // Reached from data() only while the list is deferred and its pointer null. m_data is handed
    // over to be filled in, so later reads skip this call.
    return m_records->Make(m_record - 1, m_size, m_data);
}

void VariableList::Release() noexcept
{
    // For a deferred list the union holds the records' address, which is not this list's to
    // delete. For a view m_owned is null and the delete does nothing.
    if (m_record == 0) {
        delete m_owned;
    }
    m_owned = nullptr;
    m_record = 0;
    m_size = 0;
    m_data.store(nullptr, std::memory_order_relaxed);
}

void VariableList::clear() noexcept
{
    Release();
}

std::vector<VariableDesc>& VariableList::Own()
{
    if (m_record != 0 || m_owned == nullptr) {
        // Must come before m_record is zeroed, since data() may have to make the deferred list
        // first. The fields change only after the new vector is complete, so a throw while copying
        // leaves the list as it was.
        const VariableDesc* first = data();
        auto* own = new std::vector<VariableDesc>(first, first + m_size);
        m_record = 0;
        m_owned = own;
        m_data.store(own->data(), std::memory_order_relaxed);
    }
    return *m_owned;
}

bool operator==(const VariableList& a, const VariableList& b)
{
    // Works through the const begin and end, so comparing may make a deferred list but never gives
    // it a vector of its own. Lists of different length are unequal.
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

DescText CTextStore::Add(std::string_view text)
{
    // The first block is small, for the many small programs; a large program's next blocks are a huge page
    // each, faulted in at once.
    constexpr std::size_t kFirstBlock = std::size_t{16} << 10;
    // One byte more for the NUL. Only the last block is tried, and a text that does not fit leaves
    // the rest of it unused. A first text of 20000 characters asks for 20001 bytes instead of the
    // usual 16384.
    const std::size_t bytes = text.size() + 1;
    if (m_blocks.empty() || m_blocks.back().bytes.Size() - m_blocks.back().used < bytes) {
        Block block;
        if (!block.bytes.Allocate(
                std::max(bytes, m_blocks.empty() ? kFirstBlock : platform::kLargePageBytes))) {
            throw std::bad_alloc();
        }
        m_blocks.push_back(std::move(block));
    }
    Block& block = m_blocks.back();
    char* copy = reinterpret_cast<char*>(block.bytes.Data()) + block.used;
    std::memcpy(copy, text.data(), text.size());
    copy[text.size()] = '\0';
    block.used += bytes;
    return DescText::View(copy, text.size());
}

VariableDesc* CVariableStore::Add(std::size_t count)
{
    // The first block is small, for the many small programs; a large program's next blocks are a huge
    // page each, faulted in at once, so that the last one leaves little faulted in and unused.
    constexpr std::size_t kFirstBlock = 2048;
    constexpr std::size_t kLargeBlock =
        std::max(kFirstBlock, platform::kLargePageBytes / sizeof(VariableDesc));
    if (count == 0) {
        return nullptr;
    }
    if (m_blocks.empty() || m_blocks.back().capacity - m_blocks.back().used < count) {
        // Room for the entry is made before the block is allocated, so push_back cannot throw and
        // lose the raw memory.
        m_blocks.reserve(m_blocks.size() + 1);
        Block block;
        // A list must lie in one block, so a long one raises the capacity: 3000 variables asked
        // for first get a block of 3000, not 2048.
        block.capacity = std::max(m_blocks.empty() ? kFirstBlock : kLargeBlock, count);
        block.first = platform::LargeBlockAllocator<VariableDesc>().allocate(block.capacity);
        m_blocks.push_back(block);
    }
    Block& block = m_blocks.back();
    VariableDesc* first = block.first + block.used;
    // Counted one by one, so that a throw leaves the block's made part exact.
    for (std::size_t i = 0; i < count; ++i) {
        std::construct_at(first + i);
        ++block.used;
    }
    return first;
}

void CVariableStore::Clear() noexcept
{
    for (Block& block : m_blocks) {
        // Only the first `used` places hold constructed variables; the memory behind them goes
        // back by the full capacity it was allocated with.
        std::destroy_n(block.first, block.used);
        platform::LargeBlockAllocator<VariableDesc>().deallocate(block.first, block.capacity);
    }
    m_blocks.clear();
}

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
    // Removed by value, as images need not die in reverse order of creation. When the newest goes,
    // the one before it becomes current again.
    images.erase(std::remove(images.begin(), images.end(), this), images.end());
}

namespace {

// `typeAt(i)` gives the type of argument slot i. False once the text passes `limit`.
template <typename TypeAt>
bool AppendSlotSignature(std::string& signature, std::string_view name, std::size_t slotCount, TypeAt typeAt,
                         std::size_t limit = std::numeric_limits<std::size_t>::max())
{
    // A function F with slots of type A, void and B gives "F(A, B)".
    signature += name;
    signature += '(';
    bool first = true;
    for (std::size_t i = 0; i < slotCount; ++i) {
        // Tested before each slot, so the text overshoots the limit by little more than one type
        // name. The size includes whatever the buffer held before this signature.
        if (signature.size() > limit) {
            return false;
        }
        const CObjType& type = typeAt(i);
        if (type.GetCode() == typecode::kVoid) {
            continue;
        }
        // A flag rather than `i == 0`, because the leading slots may be void and skipped.
        if (!first) {
            signature += ", ";
        }
        type.AppendTypeName(signature);
        first = false;
    }
    signature += ')';
    return signature.size() <= limit;
}

// Room for typical type names.
std::size_t SignatureGuess(std::size_t nameSize, std::size_t slotCount)
{
    // Two for the parentheses and twelve per slot: a name of 6 with 3 slots reserves 44. A low
    // guess costs only a reallocation.
    return nameSize + 2 + 12 * slotCount;
}

}  // namespace

std::string BuildSignature(std::string_view name, const std::vector<CObjType>& slotTypes)
{
    std::string signature;
    signature.reserve(SignatureGuess(name.size(), slotTypes.size()));
    AppendSlotSignature(signature, name, slotTypes.size(),
                        [&](std::size_t i) -> const CObjType& { return slotTypes[i]; });
    return signature;
}

bool AppendSignature(std::string& text, std::string_view name, std::size_t slotCount,
                     std::span<const VariableDesc> variables, std::size_t limit)
{
    // Never reads past the variables given: 3 slots with 2 variables yields a signature of 2.
    const std::size_t slots = std::min(slotCount, variables.size());
    return AppendSlotSignature(
        text, name, slots, [&](std::size_t i) -> const CObjType& { return variables[i].type; }, limit);
}

bool AppendSignature(std::string& text, const FunctionDesc& function, std::size_t limit)
{
    // Reading the span makes a deferred variable list, so asking for a signature has that cost the
    // first time.
    return AppendSignature(text, function.name, function.argumentSlotCount, function.variables.span(), limit);
}

std::string BuildSignature(const FunctionDesc& function)
{
    std::string signature;
    signature.reserve(SignatureGuess(
        function.name.size(), std::min<std::size_t>(function.argumentSlotCount, function.variables.size())));
    AppendSignature(signature, function);
    return signature;
}

// Returns every field to its value in a new image, so one object can load again; a field added to
// the class needs its reset here too. The image stays registered as alive.
void CProgramImage::Clear()
{
    m_code = {};
    m_body.Reset();
    m_messages.clear();
    m_stringOffsets.clear();
    m_stringBuffer.clear();
    m_functions.clear();
    m_delegates.clear();
    m_variables.Clear();
    m_variableRecords.Clear();
    m_signatureText.Clear();
    m_structs.clear();
    m_enumNames.clear();
    m_libraries.clear();
    m_globals.clear();
    m_switches.clear();
    m_groupNames.clear();
    m_replacedFunctions.clear();
    m_functionsByName = CNameIndex();
    m_functionsBySignature = CNameIndex();
    // A once_flag cannot be reset, so a new one takes its place. With the old one, the next
    // program's signature index would never be made.
    m_signatureIndexMade = std::make_unique<std::once_flag>();
    m_signaturesBuilt = false;
    m_structsByName.clear();
    m_functionsByAddress.clear();
    m_functionsInAddressOrder = false;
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
        // The position takes part in the unscrambling, so a byte can be decoded only together with
        // its index in the message.
        text[i] = static_cast<char>(UnscrambleMessageByte((*stored)[i], i));
    }
    return text;
}

const std::vector<std::uint8_t>* CProgramImage::GetScrambledMessage(int number) const
{
    return common::ElementAt(m_messages, number);
}

const FunctionDesc* CProgramImage::GetFunction(int number) const
{
    return common::ElementAt(m_functions, number);
}

const FunctionDesc* CProgramImage::FindFunction(const std::string& name) const
{
    return GetFunction(m_functionsByName.Find(name));
}

int CProgramImage::FindFunctionBySignature(const std::string& signature) const
{
    // Threads that ask at the same time wait for one of them to make the index; later calls go
    // straight to the search.
    std::call_once(*m_signatureIndexMade, [this] { MakeSignatureIndex(); });
    return m_functionsBySignature.Find(signature);
}

void CProgramImage::MakeSignatureIndex() const
{
    // Returning here still uses up the once_flag, so a look-up made before the signatures are
    // ready leaves the index empty until Clear. Look up by signature only after loading.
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
    // Finds the first function that starts beyond `offset` and steps back one. With starts at 0,
    // 40 and 100, offset 39 gives the first, 40 the second and 250 the third, as no end address is
    // checked. An offset before the first start gives null.
    if (m_functionsInAddressOrder) {
        const auto after = std::upper_bound(
            m_functions.begin(), m_functions.end(), offset,
            [](std::uint32_t value, const FunctionDesc& function) { return value < function.address; });
        return after == m_functions.begin() ? nullptr : &*std::prev(after);
    }
    const auto after = std::upper_bound(
        m_functionsByAddress.begin(), m_functionsByAddress.end(), offset,
        [](std::uint32_t value, const std::pair<std::uint32_t, int>& entry) { return value < entry.first; });
    if (after == m_functionsByAddress.begin()) {
        return nullptr;
    }
    // The address list holds function numbers rather than pointers, so the entry is resolved
    // through the table.
    return GetFunction(std::prev(after)->second);
}

const FunctionDesc* CProgramImage::GetDelegate(int number) const
{
    return common::ElementAt(m_delegates, number);
}

int CProgramImage::FindDelegate(std::string_view name) const
{
    return FindFirst(m_delegates, name, [](const FunctionDesc& desc) { return desc.name.view(); });
}

const StructDesc* CProgramImage::GetStruct(int number) const
{
    return common::ElementAt(m_structs, number);
}

const StructDesc* CProgramImage::FindStruct(const std::string& name) const
{
    // A miss is passed on as -1, leaving it to the checked index to turn it into null.
    return GetStruct(FindStructNumber(name));
}

int CProgramImage::FindStructNumber(const std::string& name) const
{
    const auto found = m_structsByName.find(name);
    return found != m_structsByName.end() ? found->second : -1;
}

const std::string* CProgramImage::GetEnumName(int number) const
{
    return common::ElementAt(m_enumNames, number);
}

int CProgramImage::FindEnum(std::string_view name) const
{
    return FindFirst(m_enumNames, name, [](const std::string& text) -> const std::string& { return text; });
}

const std::string* CProgramImage::GetGroupName(int number) const
{
    return common::ElementAt(m_groupNames, number);
}

int CProgramImage::FindGroup(std::string_view name) const
{
    return FindFirst(m_groupNames, name, [](const std::string& text) -> const std::string& { return text; });
}

const GlobalDesc* CProgramImage::GetGlobal(int number) const
{
    return common::ElementAt(m_globals, number);
}

int CProgramImage::FindGlobal(std::string_view secondName) const
{
    return FindFirst(m_globals, secondName,
                     [](const GlobalDesc& desc) -> const std::string& { return desc.secondName; });
}

const LibraryDesc* CProgramImage::GetLibrary(int number) const
{
    return common::ElementAt(m_libraries, number);
}

LibraryDesc* CProgramImage::GetLibrary(int number)
{
    // The checked index yields a pointer to const; the library belongs to this non-const image, so
    // the caller may change it.
    return const_cast<LibraryDesc*>(common::ElementAt(m_libraries, number));
}

const LibraryFunctionDesc* CProgramImage::GetLibraryFunction(int library, int function) const
{
    const LibraryDesc* desc = GetLibrary(library);
    // The library is tested first, so a bad library number gives null before its function table is
    // touched.
    return desc != nullptr ? common::ElementAt(desc->functions, function) : nullptr;
}

const SwitchTable* CProgramImage::GetSwitch(int number) const
{
    return common::ElementAt(m_switches, number);
}

bool CProgramImage::FindStringCase(const SwitchTable& table, const std::string& text,
                                   std::int32_t& address) const
{
    // Each false return leaves `address` untouched. With "a" at 120 and a default of 300, "a"
    // gives 120 and "b" gives 300; with a default of -1, "b" gives false.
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
