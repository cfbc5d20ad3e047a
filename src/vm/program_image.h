// The loaded compiled program: code bytes, descriptors and the lookup maps.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <iosfwd>
#include <limits>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/large_pages.h"
#include "vm/name_index.h"
#include "vm/obj_type.h"

namespace ryn3vm {

class ScriptValue;
class ScriptArgument;

// A script library's entry point: fills the result for function `function` of the library.
using HllDispatcher = ScriptValue* (*)(ScriptValue* result, int function, std::vector<ScriptArgument>* frame);

// A descriptor's text. A loaded program's descriptors view the texts their image keeps
// (names in its unpacked body, signatures in one buffer), so that a hundred thousand
// functions cost no allocation per text; a descriptor made by hand, or given a text
// by assignment, keeps a copy of its own. Always followed by a NUL, so c_str() holds.
class DescText {
public:
    DescText() noexcept = default;
    DescText(const char* text) { Assign(std::string_view(text)); }
    explicit DescText(std::string_view text) { Assign(text); }
    explicit DescText(const std::string& text) { Assign(text); }
    DescText(const DescText& other);
    DescText(DescText&& other) noexcept : m_data(other.m_data), m_size(other.m_size), m_owned(other.m_owned)
    {
        other.Forget();
    }
    DescText& operator=(const DescText& other);
    DescText& operator=(DescText&& other) noexcept;
    DescText& operator=(std::string_view text);
    DescText& operator=(const std::string& text) { return *this = std::string_view(text); }
    DescText& operator=(const char* text) { return *this = std::string_view(text); }
    ~DescText() { Release(); }

    // A view of `size` bytes at `text`, which must outlive every copy of it and be
    // followed by a NUL.
    static DescText View(const char* text, std::size_t size) noexcept;

    const char* c_str() const noexcept { return m_data; }
    const char* data() const noexcept { return m_data; }
    std::size_t size() const noexcept { return m_size; }
    std::size_t length() const noexcept { return m_size; }
    bool empty() const noexcept { return m_size == 0; }
    const char* begin() const noexcept { return m_data; }
    const char* end() const noexcept { return m_data + m_size; }
    char operator[](std::size_t i) const noexcept { return m_data[i]; }
    std::string_view view() const noexcept { return {m_data, m_size}; }
    operator std::string_view() const noexcept { return view(); }
    operator std::string() const { return std::string(view()); }
    std::string str() const { return std::string(view()); }
    int compare(std::string_view text) const noexcept { return view().compare(text); }
    int compare(std::size_t position, std::size_t count, std::string_view text) const
    {
        return view().compare(position, count, text);
    }
    bool starts_with(std::string_view text) const noexcept { return view().starts_with(text); }
    bool ends_with(std::string_view text) const noexcept { return view().ends_with(text); }
    std::size_t find(std::string_view text, std::size_t position = 0) const noexcept
    {
        return view().find(text, position);
    }
    std::size_t find(char c, std::size_t position = 0) const noexcept { return view().find(c, position); }
    std::size_t rfind(std::string_view text, std::size_t position = std::string_view::npos) const noexcept
    {
        return view().rfind(text, position);
    }
    std::size_t rfind(char c, std::size_t position = std::string_view::npos) const noexcept
    {
        return view().rfind(c, position);
    }
    std::string substr(std::size_t position = 0, std::size_t count = std::string_view::npos) const
    {
        return std::string(view().substr(position, count));
    }
    void clear() noexcept;

    friend bool operator==(const DescText& a, const DescText& b) noexcept { return a.view() == b.view(); }
    friend bool operator==(const DescText& a, std::string_view b) noexcept { return a.view() == b; }
    friend bool operator==(const DescText& a, const std::string& b) noexcept { return a.view() == b; }
    friend bool operator==(const DescText& a, const char* b) noexcept { return a.view() == b; }
    friend auto operator<=>(const DescText& a, const DescText& b) noexcept { return a.view() <=> b.view(); }
    friend auto operator<=>(const DescText& a, std::string_view b) noexcept { return a.view() <=> b; }
    friend auto operator<=>(const DescText& a, const std::string& b) noexcept
    {
        return a.view() <=> std::string_view(b);
    }
    friend auto operator<=>(const DescText& a, const char* b) noexcept
    {
        return a.view() <=> std::string_view(b);
    }

    friend std::string operator+(const DescText& a, std::string_view b);
    friend std::string operator+(std::string_view a, const DescText& b);
    friend std::string operator+(const DescText& a, const std::string& b) { return a + std::string_view(b); }
    friend std::string operator+(const std::string& a, const DescText& b) { return std::string_view(a) + b; }
    friend std::string operator+(const DescText& a, const char* b) { return a + std::string_view(b); }
    friend std::string operator+(const char* a, const DescText& b) { return std::string_view(a) + b; }
    friend std::string operator+(const DescText& a, char b) { return a + std::string_view(&b, 1); }
    friend std::string operator+(const DescText& a, const DescText& b) { return a + b.view(); }

private:
    void Assign(std::string_view text);
    void Release() noexcept;
    void Forget() noexcept
    {
        m_data = "";
        m_size = 0;
        m_owned = false;
    }

    const char* m_data = "";
    std::uint32_t m_size = 0;
    bool m_owned = false;
};

std::ostream& operator<<(std::ostream& stream, const DescText& text);

struct VariableDesc {
    DescText name;
    DescText secondName;
    CObjType type;
    bool hasDefault = false;
    std::int32_t defaultInt = 0;
    float defaultFloat = 0.0f;
    DescText defaultString;

    bool operator==(const VariableDesc&) const = default;
};

class CVariableRecords;

// A function's variables, arguments first. A loaded program's lists are runs of one
// store its image keeps, made from the program's records the first time they are read;
// a list made by hand, or changed, keeps a vector of its own (a changed view first copies
// what it views). Reading a list already made costs one test of its pointer.
class VariableList {
public:
    using value_type = VariableDesc;
    using iterator = VariableDesc*;
    using const_iterator = const VariableDesc*;

    VariableList() noexcept = default;
    VariableList(std::initializer_list<VariableDesc> variables) : VariableList(std::vector(variables)) {}
    VariableList(std::vector<VariableDesc> variables);
    VariableList(const VariableList& other);
    VariableList(VariableList&& other) noexcept;
    VariableList& operator=(const VariableList& other);
    VariableList& operator=(VariableList&& other) noexcept;
    ~VariableList() { Release(); }

    // A view of `count` variables at `first`, which must outlive every copy of it.
    static VariableList View(const VariableDesc* first, std::size_t count) noexcept;
    // The `count` variables whose records begin `offset` bytes into a loaded program's body,
    // made by `records` when first read. The records must outlive every copy of the list.
    static VariableList Deferred(const CVariableRecords* records, std::uint32_t offset,
                                 std::size_t count) noexcept;

    std::size_t size() const noexcept { return m_size; }
    bool empty() const noexcept { return m_size == 0; }
    const VariableDesc* data() const
    {
        const VariableDesc* first = m_data.load(std::memory_order_acquire);
        return first != nullptr || m_record == 0 ? first : Make();
    }
    const VariableDesc& operator[](std::size_t i) const { return data()[i]; }
    const VariableDesc& front() const { return data()[0]; }
    const VariableDesc& back() const { return data()[m_size - 1]; }
    const VariableDesc* begin() const { return data(); }
    const VariableDesc* end() const { return data() + m_size; }
    std::span<const VariableDesc> span() const { return {data(), m_size}; }

    // Changing access: a view becomes a copy of its own first.
    VariableDesc& operator[](std::size_t i) { return Own()[i]; }
    VariableDesc& front() { return Own().front(); }
    VariableDesc& back() { return Own().back(); }
    VariableDesc* begin() { return Own().data(); }
    VariableDesc* end() { return Own().data() + m_size; }
    void push_back(const VariableDesc& variable)
    {
        Change([&](auto& v) { v.push_back(variable); });
    }
    void push_back(VariableDesc&& variable)
    {
        Change([&](auto& v) { v.push_back(std::move(variable)); });
    }
    VariableDesc& emplace_back()
    {
        Change([](auto& v) { v.emplace_back(); });
        return back();
    }
    void resize(std::size_t count)
    {
        Change([&](auto& v) { v.resize(count); });
    }
    void reserve(std::size_t count)
    {
        Change([&](auto& v) { v.reserve(count); });
    }
    void clear() noexcept;

    friend bool operator==(const VariableList& a, const VariableList& b);

private:
    const VariableDesc* Make() const;
    std::vector<VariableDesc>& Own();
    void Release() noexcept;
    template <typename F>
    void Change(F&& change)
    {
        std::vector<VariableDesc>& own = Own();
        change(own);
        m_data.store(own.data(), std::memory_order_relaxed);
        m_size = static_cast<std::uint32_t>(own.size());
    }

    // Null until a deferred list is made.
    mutable std::atomic<const VariableDesc*> m_data{nullptr};
    std::uint32_t m_size = 0;
    // One past the offset of a deferred list's records, 0 for any other list.
    std::uint32_t m_record = 0;
    union {
        // A list of its own (m_record is 0), null for a view.
        std::vector<VariableDesc>* m_owned = nullptr;
        // What makes a deferred list.
        const CVariableRecords* m_records;
    };
};

// Functions and delegate types share this layout. The words lie together, so that a large program's
// table of them holds no padding.
struct FunctionDesc {
    DescText signature;
    DescText name;
    CObjType returnType;
    std::uint32_t address = 0;
    std::uint32_t argumentSlotCount = 0;
    std::uint32_t variableCount = 0;
    std::int32_t number = -1;
    std::uint32_t checkValue = 0;
    bool nested = false;
    VariableList variables;

    bool operator==(const FunctionDesc&) const = default;
};

struct StructDesc {
    std::string name;
    std::vector<std::pair<std::int32_t, std::int32_t>> interfacePairs;
    std::int32_t constructor = -1;
    std::int32_t destructor = -1;
    std::vector<VariableDesc> members;

    bool operator==(const StructDesc&) const = default;
};

struct GlobalDesc {
    std::string name;
    std::string secondName;
    CObjType type;
    std::int32_t group = -1;

    bool operator==(const GlobalDesc&) const = default;
};

struct LibraryFunctionDesc {
    std::int32_t number = -1;
    std::string name;
    CObjType returnType;
    std::vector<CObjType> argumentTypes;
    // Set only when the library is bound to a loaded shared library.
    void* dllAddress = nullptr;

    bool operator==(const LibraryFunctionDesc&) const = default;
};

struct LibraryDesc {
    std::string name;
    std::vector<LibraryFunctionDesc> functions;
    HllDispatcher dispatcher = nullptr;

    bool operator==(const LibraryDesc&) const = default;
};

inline constexpr std::int32_t kIntSwitch = 2;
inline constexpr std::int32_t kStringSwitch = 4;

struct SwitchTable {
    std::int32_t caseType = kIntSwitch;
    std::int32_t defaultAddress = -1;
    std::unordered_map<std::int32_t, std::int32_t> cases;
    // Filled for a switch on strings once the string table is known.
    std::unordered_map<std::string, std::int32_t> stringCases;

    bool operator==(const SwitchTable&) const = default;
};

// Where a loaded program's variable lists live: blocks that never move, each list a
// run inside one block, so that a list is made without an allocation of its own.
class CVariableStore {
public:
    CVariableStore() = default;
    CVariableStore(const CVariableStore&) = delete;
    CVariableStore& operator=(const CVariableStore&) = delete;
    ~CVariableStore() { Clear(); }

    // `count` fresh variables in a row, valid until Clear.
    VariableDesc* Add(std::size_t count);
    void Clear() noexcept;

private:
    struct Block {
        VariableDesc* first = nullptr;
        std::size_t used = 0;
        std::size_t capacity = 0;
    };
    std::vector<Block> m_blocks;
};

// Types with element types (arrays, references, optionals) repeat by the thousand in a large program:
// each one read that equals one read before takes over that one's element list, which copies already
// share, and its own allocations go straight back. The program's memory then holds each distinct list
// once, instead of two small blocks per declaration.
class CElementTypeLists {
public:
    void Share(CObjType& type);
    void Clear() noexcept { m_types.clear(); }

private:
    std::unordered_map<std::size_t, std::vector<CObjType>> m_types;
};

// Makes a loaded program's function variables from their records in its body, each list the first time
// it is read: a large program has hundreds of thousands, most of whose functions a session never runs or
// looks into, and making them all at load wrote tens of megabytes of fresh memory. The loader checks
// every record when it reads the program, so making a list cannot fail. Any thread may read.
class CVariableRecords {
public:
    CVariableRecords() = default;
    CVariableRecords(const CVariableRecords&) = delete;
    CVariableRecords& operator=(const CVariableRecords&) = delete;

    // The records lie in these `size` bytes, which stay until Clear.
    void SetBody(const std::uint8_t* body, std::size_t size) noexcept
    {
        m_body = body;
        m_size = size;
    }
    // The element lists types share, the loader's and those of the lists made later.
    CElementTypeLists& ElementTypes() { return m_elementTypes; }
    void Clear() noexcept;

    // The list's variables, made once whichever threads ask; `made` holds them once made.
    const VariableDesc* Make(std::uint32_t offset, std::size_t count,
                             std::atomic<const VariableDesc*>& made) const;

private:
    const std::uint8_t* m_body = nullptr;
    std::size_t m_size = 0;
    mutable std::mutex m_mutex;
    mutable CVariableStore m_store;
    mutable CElementTypeLists m_elementTypes;
};

// Where a loaded program's signatures live: blocks that never move, each text followed by its NUL, so
// that a function views its signature from the moment it is made.
class CTextStore {
public:
    // A view of a copy of `text`, valid until Clear.
    DescText Add(std::string_view text);
    void Clear() noexcept { m_blocks.clear(); }

private:
    struct Block {
        platform::CLargeBlock bytes;
        std::size_t used = 0;
    };
    std::vector<Block> m_blocks;
};

// A loaded program's function table: a large one is whole huge pages.
using FunctionTable = std::vector<FunctionDesc, platform::LargeBlockAllocator<FunctionDesc>>;

class CProgramImage;

// Binds the script libraries of a freshly read image; shows its own message and answers false on failure.
using LibraryBinder = std::function<bool(CProgramImage&)>;

class CProgramImage {
public:
    // The newest image is published for the by-name lookups of type descriptors.
    CProgramImage();
    ~CProgramImage();
    CProgramImage(const CProgramImage&) = delete;
    CProgramImage& operator=(const CProgramImage&) = delete;

    // Reads and builds the whole program into an emptied image; shows the failure
    // with a user notice and answers false.
    bool LoadProgramFile(const std::string& fileName, const LibraryBinder& binder = {});
    // The same from bytes already in memory; `fileName` is only used in messages.
    bool LoadProgram(const std::uint8_t* data, std::size_t size, const std::string& fileName,
                     const LibraryBinder& binder = {});
    // The last failure message shown by a load, empty when none.
    const std::string& GetLoadError() const { return m_loadError; }

    // The code is read in place inside the unpacked body; empty until a CODE chunk is read.
    std::span<const std::uint8_t> GetCode() const { return m_code; }
    std::size_t GetCodeSize() const { return m_code.size(); }

    int GetMessageCount() const { return static_cast<int>(m_messages.size()); }
    std::string GetMessage(int number) const;
    const std::vector<std::uint8_t>* GetScrambledMessage(int number) const;

    int GetStringCount() const { return static_cast<int>(m_stringOffsets.size()); }
    // The text of string `number`, empty out of range. Inline and without a scan for
    // its end: the machine makes a page of one for nearly every string expression.
    std::string_view GetString(int number) const
    {
        const auto i = static_cast<std::size_t>(static_cast<unsigned>(number));
        if (i >= m_stringOffsets.size()) {
            return {};
        }
        // The texts lie one after another, each ending in its NUL, so one ends a byte
        // before the next begins.
        const std::size_t begin = m_stringOffsets[i];
        const std::size_t end =
            i + 1 < m_stringOffsets.size() ? m_stringOffsets[i + 1] : m_stringBuffer.size();
        return std::string_view(m_stringBuffer.data() + begin, end - begin - 1);
    }

    int GetFunctionCount() const { return static_cast<int>(m_functions.size()); }
    const FunctionDesc* GetFunction(int number) const;
    const FunctionDesc* FindFunction(const std::string& name) const;
    int FindFunctionBySignature(const std::string& signature) const;
    const FunctionDesc* FindFunctionAt(std::uint32_t offset) const;
    const FunctionTable& GetFunctions() const { return m_functions; }

    int GetDelegateCount() const { return static_cast<int>(m_delegates.size()); }
    const FunctionDesc* GetDelegate(int number) const;
    int FindDelegate(std::string_view name) const;

    int GetStructCount() const { return static_cast<int>(m_structs.size()); }
    const StructDesc* GetStruct(int number) const;
    const StructDesc* FindStruct(const std::string& name) const;
    int FindStructNumber(const std::string& name) const;

    int GetEnumCount() const { return static_cast<int>(m_enumNames.size()); }
    const std::string* GetEnumName(int number) const;
    int FindEnum(std::string_view name) const;

    int GetGroupCount() const { return static_cast<int>(m_groupNames.size()); }
    const std::string* GetGroupName(int number) const;
    int FindGroup(std::string_view name) const;

    int GetGlobalCount() const { return static_cast<int>(m_globals.size()); }
    const GlobalDesc* GetGlobal(int number) const;
    int FindGlobal(std::string_view secondName) const;
    const std::vector<GlobalDesc>& GetGlobals() const { return m_globals; }

    int GetLibraryCount() const { return static_cast<int>(m_libraries.size()); }
    const LibraryDesc* GetLibrary(int number) const;
    LibraryDesc* GetLibrary(int number);
    const LibraryFunctionDesc* GetLibraryFunction(int library, int function) const;

    int GetSwitchCount() const { return static_cast<int>(m_switches.size()); }
    const SwitchTable* GetSwitch(int number) const;
    // The address for `text` in a switch on strings, else its default unless that is -1.
    bool FindStringCase(const SwitchTable& table, const std::string& text, std::int32_t& address) const;

    std::int32_t GetMainFunction() const { return m_mainFunction; }
    std::uint32_t GetGameVersion() const { return m_gameVersion; }

private:
    friend class CProgramFileReader;

    void Clear();
    void MakeSignatureIndex() const;

    platform::CLargeBlock m_body;
    std::span<const std::uint8_t> m_code;
    std::vector<std::vector<std::uint8_t>> m_messages;
    std::vector<std::uint32_t> m_stringOffsets;
    // The texts in order, each with its NUL: GetString takes a text's length from
    // where the next begins.
    std::vector<char> m_stringBuffer;
    FunctionTable m_functions;
    std::vector<FunctionDesc> m_delegates;
    // The variables of every delegate type read.
    CVariableStore m_variables;
    // The functions' variables, made as they are first read.
    CVariableRecords m_variableRecords;
    // Every function's signature; the functions view them.
    CTextStore m_signatureText;
    std::vector<StructDesc> m_structs;
    std::vector<std::string> m_enumNames;
    std::vector<LibraryDesc> m_libraries;
    std::vector<GlobalDesc> m_globals;
    std::vector<SwitchTable> m_switches;
    std::vector<std::string> m_groupNames;
    // A FUNC chunk that replaces an earlier table keeps that table here, since
    // the name map goes on naming its functions' texts.
    std::vector<FunctionTable> m_replacedFunctions;
    // Keys view the names and signatures held by the function tables.
    CNameIndex m_functionsByName;
    // Made at the first look-up by signature (loading a resume file, a debugger),
    // which most runs never make, instead of at every load.
    mutable CNameIndex m_functionsBySignature;
    mutable std::unique_ptr<std::once_flag> m_signatureIndexMade = std::make_unique<std::once_flag>();
    // Set once every function has its signature.
    bool m_signaturesBuilt = false;
    std::unordered_map<std::string, int> m_structsByName;
    // Sorted by address; of equal addresses the first function read comes first and alone.
    std::vector<std::pair<std::uint32_t, int>, platform::LargeBlockAllocator<std::pair<std::uint32_t, int>>>
        m_functionsByAddress;
    // Set when the one table's addresses rise with the numbers: the list above is then empty, and the
    // functions themselves are searched.
    bool m_functionsInAddressOrder = false;
    std::int32_t m_mainFunction = -1;
    std::uint32_t m_gameVersion = 100;
    std::string m_loadError;
};

// The image published last, null when none lives.
const CProgramImage* GetCurrentProgramImage();

// Signature of a function: its name and the type names of its argument slots, void slots skipped.
std::string BuildSignature(std::string_view name, const std::vector<CObjType>& slotTypes);
std::string BuildSignature(const FunctionDesc& function);
// The same appended to `text`, for many signatures in one buffer. False, with the text
// stopped part-way, once the text has grown past `limit` bytes: a program's type names
// can be long and its argument slots many, and their product is not bounded by its size.
bool AppendSignature(std::string& text, const FunctionDesc& function,
                     std::size_t limit = std::numeric_limits<std::size_t>::max());
// The same for a function named `name` whose argument slots are the first `slotCount` of `variables`.
bool AppendSignature(std::string& text, std::string_view name, std::size_t slotCount,
                     std::span<const VariableDesc> variables,
                     std::size_t limit = std::numeric_limits<std::size_t>::max());

}  // namespace ryn3vm
